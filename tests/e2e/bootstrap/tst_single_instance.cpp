#include "app/tarvio_app.h"
#include "client_process.h"
#include "core/downloads/desktop_download_models.h"
#include "core/json/json_text.h"
#include "core/platform/single_instance_guard.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "demo_session.h"
#include "range_reply.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "test_home.h"
#include "wait_for.h"
#include "x_windows.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kSize = 24 * 1024 * 1024;
constexpr qint64 kOnDisk = 3 * 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;
const QString kTaskId = QStringLiteral("dl_1_000001");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A home folder as a user leaves it: signed in to the sample service, and a film of 24 MiB kept
// "downloading" with its first 3 MiB on disk, served by a loopback file server that sends it at a
// pace that keeps the download running for some seconds.
struct DownloadingHome
{
    TestHome home;
    SampleApi::Server sample{quietOptions()};
    ScriptedServer files;
    std::shared_ptr<const QByteArray> content =
        std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(kSize, 23));
    QString apiBase;
    QString localPath;
    std::optional<Session> session;

    static SampleApi::Options quietOptions()
    {
        SampleApi::Options o;
        o.quiet = true;
        return o;
    }

    bool setUp()
    {
        if (sample.start() <= 0)
            return false;
        apiBase = QString::fromStdString(sample.baseUrl());
        if (!storeDemoSession(apiBase))
            return false;
        session = PersistedStateStore().loadNow().session;
        files.handle("GET", "/film.mkv", RangeReply::handler(content, kChunk, [] {
                         std::this_thread::sleep_for(60ms);
                         return true;
                     }));
        const QString folder = home.path() + QStringLiteral("/dl");
        localPath = folder + QStringLiteral("/film.mkv");
        if (!writeAll(localPath, content->left(kOnDisk)))
            return false;
        DesktopDownloadSnapshot s;
        s.config.downloadDirectory = folder;
        s.lastUpdatedAt = QDateTime::currentDateTime();
        DesktopDownloadTask t;
        t.taskId = kTaskId;
        t.url = files.baseUrl() + QStringLiteral("/film.mkv");
        t.title = QStringLiteral("فیلم");
        t.localPath = localPath;
        t.fileName = QStringLiteral("film.mkv");
        t.status = DesktopDownloadStatus::downloading;
        t.downloadedBytes = kOnDisk;
        t.totalBytes = kSize;
        t.updatedAt = s.lastUpdatedAt;
        s.tasks.append(t);
        return writeAll(DesktopDownloadFiles::stateFile(), s.encodeFile());
    }

    DesktopDownloadSnapshot list() const
    {
        const QByteArray bytes = readAll(DesktopDownloadFiles::stateFile());
        const auto value = JsonText::tryParse(QString::fromUtf8(bytes));
        return value ? DesktopDownloadSnapshot::fromJson(*value) : DesktopDownloadSnapshot();
    }

    qint64 onDisk() const { return QFileInfo(localPath).size(); }

    // The download has ended as far as the list tells, or the file has outgrown the served one.
    bool settled() const
    {
        if (onDisk() > kSize)
            return true;
        const DesktopDownloadSnapshot s = list();
        for (const DesktopDownloadTask &t : s.tasks)
            if (t.status == DesktopDownloadStatus::completed || t.status == DesktopDownloadStatus::failed)
                return true;
        return false;
    }

    int fileRequests() const { return files.count(QStringLiteral("/film.mkv")); }
};

// Every file below a folder with its bytes and its time of change.
QMap<QString, QPair<QByteArray, qint64>> treeOf(const QString &root)
{
    QMap<QString, QPair<QByteArray, qint64>> tree;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        tree.insert(path,
                    {info.isDir() ? QByteArray("<dir>") : readAll(path), info.lastModified().toMSecsSinceEpoch()});
    }
    return tree;
}

QString socketPathOf(const QString &configDir)
{
    return QDir::temp().filePath(SingleInstanceGuard::serverName(QFileInfo(configDir).canonicalFilePath()));
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondLaunchLeavesTheFirstAlone_data();
    void secondLaunchLeavesTheFirstAlone();
    void secondLaunchBringsTheWindowForward();
    void killedClientLeavesNextStartWhole();
    void holderThatDoesNotAnswer_data();
    void holderThatDoesNotAnswer();
    void broughtForwardFromMinimised_data();
    void broughtForwardFromMinimised();
};

void TestSingleInstance::secondLaunchLeavesTheFirstAlone_data()
{
    QTest::addColumn<bool>("together");
    QTest::newRow("started together") << true;
    QTest::newRow("second while the first downloads") << false;
}

// A second launch on the same home folder hands over to the running client and ends: the kept
// download is resumed once and ends byte for byte the served file, the list says so, and the
// session stays.
void TestSingleInstance::secondLaunchLeavesTheFirstAlone()
{
    QFETCH(bool, together);
    DownloadingHome h;
    QVERIFY(h.setUp());
    ClientProcess first(h.home.path(), h.apiBase);
    ClientProcess second(h.home.path(), h.apiBase);
    QVERIFY(first.start());
    if (!together)
        WAIT_FOR2_WITH_LIMIT(h.onDisk() > kOnDisk + 2 * kChunk, first.output().constData(), 40s);
    QVERIFY(second.start());

    WAIT_FOR2_WITH_LIMIT(h.settled(), first.output().constData(), 90s);
    // Let a second writer, if there is one, go on for a moment before the file is judged.
    QTest::qWait(500);
    QCOMPARE(h.onDisk(), kSize);
    QVERIFY2(readAll(h.localPath) == *h.content, "the downloaded file differs from the served one");
    const DesktopDownloadSnapshot list = h.list();
    QCOMPARE(list.tasks.size(), 1);
    QCOMPARE(list.tasks[0].taskId, kTaskId);
    QCOMPARE(desktopDownloadStatusName(list.tasks[0].status), QStringLiteral("completed"));
    QCOMPARE(list.tasks[0].downloadedBytes, kSize);
    QCOMPARE(h.fileRequests(), 1);
    QCOMPARE(h.files.requestsTo(QStringLiteral("/film.mkv")).first().header("Range"),
             QByteArray("bytes=") + QByteArray::number(kOnDisk) + "-");

    // Started together, either may have won the folder: the other has handed over and ended.
    WAIT_FOR2(!first.running() || !second.running(), QByteArray(first.output() + second.output()).constData());
    ClientProcess &stayed = first.running() ? first : second;
    ClientProcess &ended = first.running() ? second : first;
    QVERIFY2(together || &stayed == &first, first.output().constData());
    QVERIFY2(ended.exitedWith(0), ended.output().constData());
    QVERIFY2(stayed.running(), stayed.output().constData());
    QCOMPARE(XWindows::of(stayed.pid()).size(), 1);
    QCOMPARE(PersistedStateStore().loadNow().session, h.session);
}

// The second launch raises the window of the first over whatever covered it.
void TestSingleInstance::secondLaunchBringsTheWindowForward()
{
    TestHome home;
    SampleApi::Server sample(DownloadingHome::quietOptions());
    QVERIFY(sample.start() > 0);
    const QString base = QString::fromStdString(sample.baseUrl());
    ClientProcess first(home.path(), base);
    QVERIFY(first.start());
    WAIT_FOR2_WITH_LIMIT(XWindows::of(first.pid()).size() == 1, first.output().constData(), 30s);
    const quint32 window = XWindows::of(first.pid()).first().id;

    QWidget cover;
    cover.setWindowTitle(QStringLiteral("cover"));
    cover.setGeometry(0, 0, 1280, 800);
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    cover.raise();
    WAIT_FOR(XWindows::stackingIndex(quint32(cover.winId())) > XWindows::stackingIndex(window));

    ClientProcess second(home.path(), base);
    QVERIFY(second.start());
    QVERIFY2(second.waitForExit(10s), second.output().constData());
    QVERIFY2(second.exitedWith(0), second.output().constData());
    WAIT_FOR(XWindows::stackingIndex(window) > XWindows::stackingIndex(quint32(cover.winId())));
    QVERIFY(first.running());
    QCOMPARE(XWindows::of(first.pid()).size(), 1);
}

// A client killed in the middle of the download leaves its lock and socket behind; the next start
// clears them, resumes the download to the right end and answers later launches itself.
void TestSingleInstance::killedClientLeavesNextStartWhole()
{
    DownloadingHome h;
    QVERIFY(h.setUp());
    const QString lockPath = h.home.configDir() + u'/' + SingleInstanceGuard::kLockFileName;
    {
        ClientProcess killed(h.home.path(), h.apiBase);
        QVERIFY(killed.start());
        WAIT_FOR2_WITH_LIMIT(h.onDisk() > kOnDisk + 2 * kChunk, killed.output().constData(), 40s);
        killed.kill();
    }
    QVERIFY(QFileInfo::exists(lockPath));
    QVERIFY(QFileInfo::exists(socketPathOf(h.home.configDir())));

    ClientProcess next(h.home.path(), h.apiBase);
    QVERIFY(next.start());
    WAIT_FOR2_WITH_LIMIT(h.settled(), next.output().constData(), 90s);
    QVERIFY2(readAll(h.localPath) == *h.content, "the downloaded file differs from the served one");
    const DesktopDownloadSnapshot list = h.list();
    QCOMPARE(list.tasks.size(), 1);
    QCOMPARE(desktopDownloadStatusName(list.tasks[0].status), QStringLiteral("completed"));
    QCOMPARE(list.tasks[0].downloadedBytes, kSize);
    QCOMPARE(PersistedStateStore().loadNow().session, h.session);
    WAIT_FOR2_WITH_LIMIT(XWindows::of(next.pid()).size() == 1, next.output().constData(), 30s);

    ClientProcess later(h.home.path(), h.apiBase);
    QVERIFY(later.start());
    QVERIFY2(later.waitForExit(10s), later.output().constData());
    QVERIFY2(later.exitedWith(0), later.output().constData());
    QVERIFY(next.running());
}

void TestSingleInstance::holderThatDoesNotAnswer_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("holder not listening") << false;
    QTest::newRow("holder listening, silent") << true;
}

// The lock is held by a live process that never answers: the launch tells the user the program is
// already running and ends once the notice is closed, without a request and without touching a
// file of the home folder.
void TestSingleInstance::holderThatDoesNotAnswer()
{
    QFETCH(bool, listening);
    TestHome home;
    ScriptedServer api;
    home.write(QStringLiteral(".tarvio-desktop/config.json"),
               "{\n  \"apiBase\": null,\n  \"session\": null,\n  \"homePayload\": null\n}");
    home.write(QStringLiteral(".tarvio-desktop/downloads.json"), "{}");
    QLockFile lock(home.configDir() + u'/' + SingleInstanceGuard::kLockFileName);
    QVERIFY(lock.tryLock(0));
    QLocalServer silent;
    if (listening)
        QVERIFY(silent.listen(socketPathOf(home.configDir())));
    const auto before = treeOf(home.path());

    ClientProcess client(home.path(), api.baseUrl());
    QVERIFY(client.start());
    WAIT_FOR2_WITH_LIMIT(XWindows::of(client.pid()).size() == 1, client.output().constData(), 20s);
    QCOMPARE(XWindows::of(client.pid()).first().title, QStringLiteral("Tarvio"));
    QCOMPARE(treeOf(home.path()), before);
    QVERIFY(api.requests().isEmpty());

    // Closed as the user closes it; pressed again while it stays up (a press that came while the
    // box was still being put up on a busy machine can go unseen, as a user's can).
    for (int press = 0; press < 5 && client.running(); ++press) {
        for (const XWindows::Window &w : XWindows::of(client.pid()))
            QVERIFY(XWindows::close(w.id));
        client.waitForExit(2s);
    }
    QVERIFY2(client.waitForExit(1s), client.output().constData());
    QVERIFY2(client.exitedWith(1), client.output().constData());
    QCOMPARE(treeOf(home.path()), before);
    QVERIFY(api.requests().isEmpty());
    QVERIFY(lock.isLocked());
}

void TestSingleInstance::broughtForwardFromMinimised_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("minimised") << int(Qt::WindowMinimized) << int(Qt::WindowNoState);
    QTest::newRow("minimised while maximised")
        << int(Qt::WindowMinimized | Qt::WindowMaximized) << int(Qt::WindowMaximized);
    QTest::newRow("minimised while full screen")
        << int(Qt::WindowMinimized | Qt::WindowFullScreen) << int(Qt::WindowFullScreen);
    QTest::newRow("maximised, not minimised") << int(Qt::WindowMaximized) << int(Qt::WindowMaximized);
}

// A call from a later launch restores a minimised window to what it was before, not to its
// normal size.
void TestSingleInstance::broughtForwardFromMinimised()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowStates(before));
    TarvioStartup::bringForward(&window);
    QCOMPARE(int(window.windowState() & ~Qt::WindowActive), after);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
