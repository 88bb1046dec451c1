/*
 * Tracks which files currently fail to save and announces a failure only when it is the first in
 * an empty set. With A and B both failing, saving A leaves B in the set, so a new failure of C is
 * not announced. The mutex guards the set; texts go out through the announced signal.
 */
#include "core/storage/kept_file_notices.h"

#include <QFileInfo>

namespace {

QString keyOf(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

KeptFileNotices *KeptFileNotices::stream()
{
    // Created on first use and never deleted, so a late save can still report.
    static auto *notices = new KeptFileNotices();
    return notices;
}

void KeptFileNotices::saveFailed(const QString &path, bool noSpace)
{
    KeptFileNotices *self = stream();
    {
        const std::lock_guard lock(self->m_mutex);
        const bool first = self->m_failing.isEmpty();
        self->m_failing.insert(keyOf(path));
        if (!first)
            return;
    }
    // Emitted after the lock is released, so a directly connected slot can call failingFiles
    // without deadlock.
    Q_EMIT self->announced(noSpace ? kDiskFullText : kNotSavedText);
}

void KeptFileNotices::saveSucceeded(const QString &path)
{
    KeptFileNotices *self = stream();
    const std::lock_guard lock(self->m_mutex);
    self->m_failing.remove(keyOf(path));
}

void KeptFileNotices::setAside(const QString &text)
{
    Q_EMIT stream()->announced(text);
}

QSet<QString> KeptFileNotices::failingFiles()
{
    KeptFileNotices *self = stream();
    const std::lock_guard lock(self->m_mutex);
    return self->m_failing;
}

QMetaObject::Connection KeptFileNotices::listen(const QObject *context, std::function<void(const QString &)> listener)
{
    // Queued: saves run on worker threads too, and a listener hears the news from its own.
    return connect(
        stream(), &KeptFileNotices::announced, context,
        [listener = std::move(listener)](const QString &text) { listener(text); }, Qt::QueuedConnection);
}
