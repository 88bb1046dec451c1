// Every kept file (config.json, downloads.json and its set-aside copy, the pending reports, an update
// installer) survives a save that cannot be written: on a full disk (a small tmpfs filled up as a
// full home disk is) and past a file-size limit (always runs), the old file stays byte for byte,
// the user is told once, and the next save that has room writes the whole new state.
#include "core/json/json_text.h"
#include "core/logging/bug_report_service.h"
#include "core/storage/desktop_app_paths.h"
#include "file_size_limit.h"
#include "core/storage/file_system_error.h"
#include "core/storage/kept_file_notices.h"
#include "core/storage/persisted_state_store.h"
#include "core/downloads/desktop_download_manager.h"
#include "core/services/update/app_update_service.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "small_disk.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

enum class Kept { config, downloads, downloadsSetAside, pendingAppend, pendingRewrite, installer };

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

PersistedState stateWith(const QString &token, const QString &base, qsizetype payloadSize)
{
    PersistedState s;
    s.apiBase = base;
    s.session = Session{42, token, QStringLiteral("2030-01-01")};
    s.homePayload = QStringLiteral("{\"home\":\"%1\"}").arg(QString(payloadSize, u'h'));
    return s;
}

// A stored list of three tasks with long titles.
QByteArray storedList(const QString &downloadDir)
{
    DesktopDownloadSnapshot s;
    s.config.downloadDirectory = downloadDir;
    s.lastUpdatedAt = DesktopDownloadFiles::nowLocal();
    for (int i = 1; i <= 3; ++i) {
        DesktopDownloadTask t;
        t.taskId = QStringLiteral("dl_1_00000%1").arg(i);
        t.url = QStringLiteral("http://127.0.0.1:1/file%1.mkv").arg(i);
        t.title = QStringLiteral("Stored %1 ").arg(i) + QString(400, u'ت');
        t.localPath = downloadDir + QStringLiteral("/file%1.mkv").arg(i);
        t.fileName = QStringLiteral("file%1.mkv").arg(i);
        t.status = DesktopDownloadStatus::paused;
        t.downloadedBytes = 41'900'000;
        t.totalBytes = 90'000'000;
        t.updatedAt = s.lastUpdatedAt;
        s.tasks.append(t);
    }
    return s.encodeFile();
}

// Every route of the reporter refuses the lines that hold marker, and acknowledges the rest.
void refuseLinesWith(ScriptedServer &server, const QByteArray &marker)
{
    for (const char *route : {"/clientLog", "/clientErrorLog", "/mobileErrorLog", "/bugReport"})
        server.handle(QStringLiteral("POST"), QString::fromLatin1(route), [marker](const ScriptedServer::Request &req) {
            return req.body.contains(marker) ? Reply::json(503, "{}") : Reply::json(200, "{\"status\":true}");
        });
}

// One kept file: how its old copy is stored while there is room, how one save of new contents is
// made (the product's own way: a failure is whatever the product does with it), and whether the
// file holds the whole new state after a save that had room.
struct KeptFileCase
{
    explicit KeptFileCase(Kept kept, const TestHome &home) : kept(kept), home(home) { }

    const Kept kept;
    const TestHome &home;
    QString file;
    std::optional<ScriptedServer> server;
    std::optional<DesktopDownloadManager> manager;
    std::optional<AppUpdateService> updates;
    int saves = 0;
    // The unreadable list that the load set aside.
    QByteArray damaged;
    // What the failed saves threw, when they threw.
    QList<bool> thrownNoSpace;

    void storeOld()
    {
        switch (kept) {
        case Kept::config:
            file = DesktopAppPaths::configFile();
            PersistedStateStore().saveNow(
                stateWith(QStringLiteral("old-token"), QStringLiteral("https://old.example"), 10'000));
            break;
        case Kept::downloads:
        case Kept::downloadsSetAside:
            file = DesktopDownloadFiles::stateFile();
            if (kept == Kept::downloadsSetAside)
                damaged = "{\"tasks\": [{\"taskId\":";
            writeFile(file, kept == Kept::downloads ? storedList(home.path() + QStringLiteral("/dl")) : damaged);
            manager.emplace(DesktopDownloadManager::Options());
            TestTasks::run(manager->ensureInitialized());
            break;
        case Kept::pendingAppend:
            file = DesktopAppPaths::pendingBugReportsFile();
            writeFile(file, "{\"m\":\"old\"}\n");
            break;
        case Kept::pendingRewrite:
            file = DesktopAppPaths::pendingBugReportsFile();
            server.emplace();
            refuseLinesWith(*server, "L2");
            PersistedStateStore().saveNow(stateWith(QStringLiteral("t"), server->baseUrl(), 10));
            writeFile(file,
                      "{\"m\":\"L1\"}\n{\"m\":\"L2 " + QByteArray(1500, '2') + "\"}\n{\"m\":\"L3 "
                          + QByteArray(1500, '3') + "\"}\n");
            break;
        case Kept::installer:
            server.emplace();
            server->script("GET", "/dl/app-setup.exe",
                           {Reply::text(200, QByteArray(16'000, 'n'), "application/octet-stream")});
            updates.emplace();
            updates->setApiBase(server->baseUrl());
            file = DesktopAppPaths::join(DesktopAppPaths::updatesDirectory(), QStringLiteral("app-setup.exe"));
            writeFile(file, "the installer of the version before");
            break;
        }
    }

    void save()
    {
        ++saves;
        try {
            switch (kept) {
            case Kept::config:
                PersistedStateStore().saveNow(stateWith(QStringLiteral("new-token-%1").arg(saves),
                                                        QStringLiteral("https://new.example"), 12'000));
                break;
            case Kept::downloads:
            case Kept::downloadsSetAside:
                TestTasks::run(manager->setDownloadDirectory(home.path() + QStringLiteral("/dl-%1").arg(saves)));
                TestTasks::run(manager->waitForPendingWrites());
                break;
            case Kept::pendingAppend: {
                // Each report its own (the reporter drops one that repeats the one before it).
                static int reported = 0;
                const std::string what = "full disk " + std::to_string(++reported);
                BugReportService::instance().storeFatalNow(std::make_exception_ptr(std::runtime_error(what)),
                                                           QStringLiteral("0# ") + QString(8000, u's'),
                                                           QStringLiteral("platform_dispatcher"));
                break;
            }
            case Kept::pendingRewrite:
                server->reset();
                refuseLinesWith(*server, "L2");
                TestTasks::run(BugReportService::instance().flushPending(QString()));
                break;
            case Kept::installer: {
                AppUpdateInfo info;
                info.updateAvailable = true;
                info.versionCode = 10600;
                info.updateUrl = server->baseUrl() + QStringLiteral("/dl/app-setup.exe");
                TestTasks::run(updates->downloadUpdate(info, {}));
                break;
            }
            }
        } catch (const FileSystemError &e) {
            thrownNoSpace.append(e.noSpace());
        }
    }

    // After the last save (the one with room), with the failures before it.
    bool holdsNew(const QByteArray &old)
    {
        const QByteArray now = readFile(file);
        switch (kept) {
        case Kept::config: {
            const PersistedState loaded = PersistedStateStore().loadNow();
            return loaded
                == PersistedStateStore::sanitize(stateWith(QStringLiteral("new-token-%1").arg(saves),
                                                           QStringLiteral("https://new.example"), 12'000));
        }
        case Kept::downloads:
        case Kept::downloadsSetAside: {
            if (kept == Kept::downloads)
                manager->shutdown(); // the last write failed: quitting writes the list again
            const auto stored = DesktopDownloadSnapshot::fromJson(JsonText::parse(now.toStdString()));
            return stored == manager->snapshot()
                && stored.config.downloadDirectory.endsWith(QStringLiteral("/dl-%1").arg(saves));
        }
        case Kept::pendingAppend: {
            const QStringList lines = BugReportService::pendingLines(now);
            return now.startsWith(old) && lines.size() == 2 && lines[1].contains(QStringLiteral("full disk"));
        }
        case Kept::pendingRewrite:
            return BugReportService::pendingLines(now) == BugReportService::pendingLines(old).mid(1);
        case Kept::installer:
            return now == QByteArray(16'000, 'n');
        }
        return false;
    }

    // After the failed saves: the folder holds what it held (no unfinished copy, no partial
    // installer, nothing set aside).
    QStringList folderEntries() const
    {
        QStringList names = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }
};

// What the window would show: the texts announced since it began listening.
struct Announcements
{
    Announcements()
    {
        KeptFileNotices::listen(&context, [this](const QString &text) { texts.append(text); });
    }
    QObject context;
    QStringList texts;
};

} // namespace

Q_DECLARE_METATYPE(Kept)

class TestKeptFilesFullDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void fullDiskKeepsTheOldFile_data() { rows(true); }
    void fullDiskKeepsTheOldFile();
    void writeLimitKeepsTheOldFile_data() { rows(false); }
    void writeLimitKeepsTheOldFile();
    void noticeIsAnnouncedOnceUntilTheSavesSucceed();

private:
    // withRoomInPart: also rows whose disk keeps room for part of a write.
    void rows(bool withRoomInPart);
    // Stores the old file, runs two saves inside fault, checks the old file and the one notice,
    // then a save with room and the whole new state.
    // fault runs the saves with the fault in place; false when it could not be put in place.
    void run(const std::function<bool(const std::function<void()> &)> &fault, const std::function<void()> &makeRoom,
             const QString &expectedText, bool expectedNoSpace);

    const TestHome *m_home = nullptr;
};

void TestKeptFilesFullDisk::cleanup()
{
    // A row that failed half-way leaves no standing failure to the next.
    for (const QString &f : KeptFileNotices::failingFiles())
        KeptFileNotices::saveSucceeded(f);
}

void TestKeptFilesFullDisk::rows(bool withRoomInPart)
{
    QTest::addColumn<Kept>("kept");
    QTest::addColumn<qint64>("leftFree"); // bytes the full disk still has
    QTest::newRow("config.json") << Kept::config << 0LL;
    QTest::newRow("downloads.json") << Kept::downloads << 0LL;
    QTest::newRow("downloads.json set aside") << Kept::downloadsSetAside << 0LL;
    QTest::newRow("pending reports, a report added") << Kept::pendingAppend << 0LL;
    QTest::newRow("pending reports, rewritten after a flush") << Kept::pendingRewrite << 0LL;
    QTest::newRow("update installer") << Kept::installer << 0LL;
    // The system cuts the write short before it says the disk is full.
    if (withRoomInPart)
        QTest::newRow("update installer, room for part of a write") << Kept::installer << 4096LL;
}

void TestKeptFilesFullDisk::run(const std::function<bool(const std::function<void()> &)> &fault,
                                const std::function<void()> &makeRoom, const QString &expectedText,
                                bool expectedNoSpace)
{
    QFETCH(Kept, kept);
    KeptFileCase c(kept, *m_home);
    c.storeOld();
    // An unreadable list has been set aside at the load: no list is there until a save has room.
    const QByteArray old = readFile(c.file);
    QVERIFY(!old.isEmpty() && (old != "<missing>") == (kept != Kept::downloadsSetAside));
    const QStringList entriesBefore = c.folderEntries();
    Announcements announced;

    QVERIFY(fault([&] {
        c.save();
        c.save();
    }));
    // The old file as it was, and nothing else left beside it.
    QCOMPARE(readFile(c.file), old);
    QCOMPARE(c.folderEntries(), entriesBefore);
    QVERIFY2(KeptFileNotices::failingFiles().contains(QFileInfo(c.file).absoluteFilePath()), qPrintable(c.file));
    for (const bool noSpace : std::as_const(c.thrownNoSpace))
        QCOMPARE(noSpace, expectedNoSpace);
    // Told once, for both failures.
    WAIT_FOR_COMPARE(announced.texts, QStringList{expectedText});
    // Whatever else was announced is queued by now: delivered, it must not be a second notice.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(announced.texts, QStringList{expectedText});

    makeRoom();
    c.save();
    QVERIFY(c.holdsNew(old));
    QVERIFY(!KeptFileNotices::failingFiles().contains(QFileInfo(c.file).absoluteFilePath()));
    if (kept == Kept::downloadsSetAside) {
        // The unreadable list set aside at the load, under a dated name, stayed as it was.
        const QStringList aside =
            QDir(QFileInfo(c.file).absolutePath()).entryList({QStringLiteral("downloads.json.bad-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(QFileInfo(c.file).absolutePath() + u'/' + aside.first()), c.damaged);
    }
    QCoreApplication::processEvents();
    QCOMPARE(announced.texts.size(), 1);
}

void TestKeptFilesFullDisk::fullDiskKeepsTheOldFile()
{
    TestHome home;
    m_home = &home;
    SMALL_DISK_OR_SKIP(disk, home.configDir(), 128 * 1024);
    QFETCH(qint64, leftFree);
    run(
        [&](const std::function<void()> &saves) {
            if (!disk.fill(leftFree))
                return false;
            saves();
            return true;
        },
        [&] { disk.release(); }, KeptFileNotices::kDiskFullText, true);
}

void TestKeptFilesFullDisk::writeLimitKeepsTheOldFile()
{
    TestHome home;
    m_home = &home;
    run(
        [](const std::function<void()> &saves) {
            const FileSizeLimit limit(64);
            saves();
            return true;
        },
        [] {}, KeptFileNotices::kNotSavedText, false);
}

void TestKeptFilesFullDisk::noticeIsAnnouncedOnceUntilTheSavesSucceed()
{
    Announcements announced;
    KeptFileNotices::saveFailed(QStringLiteral("/a/config.json"), true);
    KeptFileNotices::saveFailed(QStringLiteral("/a/config.json"), true);
    KeptFileNotices::saveFailed(QStringLiteral("/a/downloads.json"), false);
    WAIT_FOR_COMPARE(announced.texts, QStringList{KeptFileNotices::kDiskFullText});
    // One file saved again: the other still stands failed, nothing new to say.
    KeptFileNotices::saveSucceeded(QStringLiteral("/a/config.json"));
    KeptFileNotices::saveFailed(QStringLiteral("/a/config.json"), true);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(announced.texts.size(), 1);
    // Every file saved again: the next failure is news.
    KeptFileNotices::saveSucceeded(QStringLiteral("/a/config.json"));
    KeptFileNotices::saveSucceeded(QStringLiteral("/a/downloads.json"));
    QVERIFY(KeptFileNotices::failingFiles().isEmpty());
    KeptFileNotices::saveFailed(QStringLiteral("/a/downloads.json"), false);
    WAIT_FOR_COMPARE(announced.texts, (QStringList{KeptFileNotices::kDiskFullText, KeptFileNotices::kNotSavedText}));
    KeptFileNotices::saveSucceeded(QStringLiteral("/a/downloads.json"));
}

QTEST_GUILESS_MAIN(TestKeptFilesFullDisk)
#include "tst_kept_files_full_disk.moc"
