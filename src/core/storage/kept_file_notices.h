#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>

// News for the user that a kept file (config.json, downloads.json, the pending reports, an update
// installer) could not be saved, or could not be read and was set aside. One channel for the life
// of the process: the window listens and shows the text in its message bar. A failing save is
// announced once: a failure while some save already stands failed says nothing new, and a file's
// failure stands until a save of that file succeeds again (the next failure after every failing
// file has been saved is announced anew). A file set aside is announced once, when it is moved
// (it is no longer there to be found again). Saves report from any thread; delivery is queued on
// the listener's thread and keeps nothing.
class KeptFileNotices final : public QObject
{
    Q_OBJECT
public:
    // The disk (or the user's share of it) is full.
    static inline const QString kDiskFullText = QStringLiteral("فضای دیسک پر است؛ تغییرات ذخیره نشد.");
    // Any other failure to write.
    static inline const QString kNotSavedText = QStringLiteral("تغییرات روی دیسک ذخیره نشد.");
    // config.json could not be read and was set aside: the session in it is lost to this start.
    static inline const QString kConfigSetAsideText =
        QStringLiteral("فایل تنظیمات خراب بود و کنار گذاشته شد؛ دوباره وارد شوید.");
    // downloads.json could not be read and was set aside: its tasks and folder are not shown.
    static inline const QString kDownloadListSetAsideText = QStringLiteral("فهرست دانلودها خراب بود و کنار گذاشته شد.");

    static void saveFailed(const QString &path, bool noSpace);
    static void saveSucceeded(const QString &path);
    // A kept file that could not be read has been set aside; text says which and what it costs.
    static void setAside(const QString &text);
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
