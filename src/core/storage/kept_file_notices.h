#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>

// News for the user that a kept file (config.json, downloads.json, the pending reports, an update
// installer) could not be saved. One channel for the life of the process: the window listens and
// shows the text in its message bar. A failing save is announced once: a failure while some save
// already stands failed says nothing new, and a file's failure stands until a save of that file
// succeeds again (the next failure after every failing file has been saved is announced anew).
// Saves report from any thread; delivery is queued on the listener's thread and keeps nothing.
class KeptFileNotices final : public QObject
{
    Q_OBJECT
public:
    // The disk (or the user's share of it) is full.
    static inline const QString kDiskFullText = QStringLiteral("فضای دیسک پر است؛ تغییرات ذخیره نشد.");
    // Any other failure to write.
    static inline const QString kNotSavedText = QStringLiteral("تغییرات روی دیسک ذخیره نشد.");

    static void saveFailed(const QString &path, bool noSpace);
    static void saveSucceeded(const QString &path);
    // The files whose last save failed.
    static QSet<QString> failingFiles();

    // Listens until context is destroyed; the returned connection can be disconnected earlier.
    static QMetaObject::Connection listen(const QObject *context, std::function<void(const QString &text)> listener);
    static KeptFileNotices *stream();

Q_SIGNALS:
    void announced(const QString &text);

private:
    KeptFileNotices() = default;

    std::mutex m_mutex;
    QSet<QString> m_failing;
};
