#include "app/tarvio_app.h"
#include "client_process.h"
#include "core/downloads/desktop_download_models.h"
#include "core/json/json_text.h"
#include "core/platform/kernel_file_lock.h"
#include "core/platform/single_instance_guard.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "demo_session.h"
#include "range_reply.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "small_disk.h"
#include "test_home.h"
#include "wait_for.h"
#include "x_windows.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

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
    return SingleInstanceGuard::socketPath(configDir);
}

QString lockPathOf(const TestHome &home)
{
    return home.configDir() + u'/' + SingleInstanceGuard::kLockFileName;
}

// Whether some live process holds the instance lock of the home folder (tried, and let go at once).
bool lockHeld(const TestHome &home)
{
    KernelFileLock probe(lockPathOf(home));
    return probe.tryLock() == KernelFileLock::Result::heldElsewhere;
}

// The rights of a file or folder that anyone but its owner has; -1 when it is not there.
int othersRights(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 077);
}

// Sets an environment variable for the clients the test starts next, and puts it back.
class EnvironmentValue
{
public:
    EnvironmentValue(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The client has the home folder: a later launch on it hands over and ends with 0, and the client
// goes on.
bool holdsTheFolder(ClientProcess &client, const DownloadingHome &h)
{
    ClientProcess later(h.home.path(), h.apiBase);
    if (!later.start())
        return false;
    if (!later.waitForExit(10s) || !later.exitedWith(0)) {
        qWarning("the later launch did not hand over: %s", later.output().constData());
        return false;
    }
    return client.running();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void secondLaunchLeavesTheFirstAlone_data();
    void secondLaunchLeavesTheFirstAlone();
    void secondLaunchBringsTheWindowForward_data();
    void secondLaunchBringsTheWindowForward();
    void killedClientLeavesNextStartWhole();
    void leftLockLetsTheNextStartIn_data();
    void leftLockLetsTheNextStartIn();
    void quitAsClosedOnASignal_data();
    void quitAsClosedOnASignal();
    void holderThatLetsGoWhileTheLaunchWaits();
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

void TestSingleInstance::initTestCase()
{
    // The clients this test starts choose their socket's folder as a user's session would have it.
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestSingleInstance::secondLaunchBringsTheWindowForward_data()
{
    // How the second launch spells the same home folder, and whether the session has a runtime
    // folder of its own (where the socket then is, named from the config folder).
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("the same HOME") << "same" << false;
    QTest::newRow("the same HOME, runtime folder") << "same" << true;
    QTest::newRow("HOME with a trailing slash, runtime folder") << "slash" << true;
    QTest::newRow("HOME through a link, runtime folder") << "link" << true;
    QTest::newRow("HOME through a link") << "link" << false;
}

// The second launch raises the window of the first over whatever covered it, however it spells
// the home folder; the socket it was asked through is the user's alone.
void TestSingleInstance::secondLaunchBringsTheWindowForward()
{
    QFETCH(QString, spelling);
    QFETCH(bool, runtimeFolder);
    TestHome home;
    QTemporaryDir runtime;
    const EnvironmentValue xdg("XDG_RUNTIME_DIR", runtimeFolder ? QFile::encodeName(runtime.path()) : QByteArray());
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QTemporaryDir links;
    QString secondHome = home.path();
    if (spelling == u"slash")
        secondHome += u'/';
    else if (spelling == u"link") {
        secondHome = links.path() + QStringLiteral("/home link");
        QVERIFY(QFile::link(home.path(), secondHome));
    }
    SampleApi::Server sample(DownloadingHome::quietOptions());
    QVERIFY(sample.start() > 0);
    const QString base = QString::fromStdString(sample.baseUrl());
    ClientProcess first(home.path(), base);
    QVERIFY(first.start());
    WAIT_FOR2_WITH_LIMIT(XWindows::of(first.pid()).size() == 1, first.output().constData(), 30s);
    const quint32 window = XWindows::of(first.pid()).first().id;

    // Listened on in the runtime folder when there is one, else in the config folder; nobody but
    // the user may reach it or the folder it is in.
    const QString socket = SingleInstanceGuard::socketPath(home.configDir());
    QVERIFY2(socket.startsWith(runtimeFolder ? runtime.path() : QFileInfo(home.configDir()).canonicalFilePath()),
             qPrintable(socket));
    WAIT_FOR2_WITH_LIMIT(QFileInfo::exists(socket), first.output().constData(), 10s);
    QCOMPARE(othersRights(socket), 0);
    QCOMPARE(othersRights(QFileInfo(socket).absolutePath()), 0);

    QWidget cover;
    cover.setWindowTitle(QStringLiteral("cover"));
    cover.setGeometry(0, 0, 1280, 800);
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    cover.raise();
    WAIT_FOR(XWindows::stackingIndex(quint32(cover.winId())) > XWindows::stackingIndex(window));

    ClientProcess second(secondHome, base);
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
    const QString lockPath = lockPathOf(h.home);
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

void TestSingleInstance::leftLockLetsTheNextStartIn_data()
{
    // What lies where the lock is when the next client starts; whether that client then holds the
    // folder (a folder in the lock's place leaves it unguarded: it starts all the same).
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("guarded");
    QTest::newRow("a client killed at its first write to the lock") << "killed at the write" << true;
    QTest::newRow("a lock of 0 bytes (a power cut after a start)") << "empty" << true;
    QTest::newRow("a lock of garbage") << "garbage" << true;
    QTest::newRow("a folder in its place") << "folder" << false;
}

// Nothing that no live process holds keeps a start from going on: the next start becomes the
// client within the usual start time (it resumes the kept download) and, where it holds the
// folder, answers later launches itself.
void TestSingleInstance::leftLockLetsTheNextStartIn()
{
    QFETCH(QString, left);
    QFETCH(bool, guarded);
    DownloadingHome h;
    QVERIFY(h.setUp());
    const QString lockPath = lockPathOf(h.home);
    if (left == u"killed at the write") {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("no strace to kill the client at its write to the lock");
        // Killed by the tracer at its first write to the lock; a client that takes the lock
        // without writing to it is killed once it runs.
        ClientProcess traced(h.home.path(), h.apiBase);
        QVERIFY(traced.start({strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                              QStringLiteral("/dev/null"), QStringLiteral("-P"), lockPath, QStringLiteral("-e"),
                              QStringLiteral("trace=write,pwrite64,writev"), QStringLiteral("-e"),
                              QStringLiteral("inject=write,pwrite64,writev:signal=KILL")}));
        WAIT_FOR2_WITH_LIMIT(!traced.running() || h.fileRequests() >= 1, traced.output().constData(), 40s);
        if (traced.running()) {
            QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(traced.pid()));
            QVERIFY(children.open(QIODevice::ReadOnly));
            const qint64 client = children.readAll().trimmed().split(' ').value(0).toLongLong();
            QVERIFY(client > 0);
            ::kill(pid_t(client), SIGKILL);
            QVERIFY2(traced.waitForExit(10s), traced.output().constData());
        }
        QVERIFY(QFileInfo(lockPath).isFile());
    } else if (left == u"empty") {
        QVERIFY(writeAll(lockPath, QByteArray()));
    } else if (left == u"garbage") {
        QVERIFY(writeAll(lockPath, QByteArray("\x01\xfe not a lock \n\x00\x00 12345\nhost\n", 29)));
    } else {
        QVERIFY(QDir().mkpath(lockPath));
    }
    const int requestsBefore = h.fileRequests();

    ClientProcess next(h.home.path(), h.apiBase);
    QVERIFY(next.start());
    WAIT_FOR2_WITH_LIMIT(h.fileRequests() > requestsBefore, next.output().constData(), 30s);
    WAIT_FOR2_WITH_LIMIT(XWindows::of(next.pid()).size() == 1, next.output().constData(), 30s);
    if (guarded) {
        QVERIFY(lockHeld(h.home));
        QVERIFY(holdsTheFolder(next, h));
    } else {
        QVERIFY2(next.output().contains("starting unguarded"), next.output().constData());
    }
    WAIT_FOR2_WITH_LIMIT(h.settled(), next.output().constData(), 90s);
    QVERIFY2(readAll(h.localPath) == *h.content, "the downloaded file differs from the served one");
    QCOMPARE(PersistedStateStore().loadNow().session, h.session);
}

void TestSingleInstance::quitAsClosedOnASignal_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("fullDisk"); // the config folder on a disk that is full by then
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM, config folder on a full disk") << int(SIGTERM) << true;
}

// A shut-down, a terminal's Ctrl+C or a log-out quits the client as its window's close does: it
// ends by itself, lets go of the lock, removes its socket and leaves the kept files whole; the
// next start, on a full disk too, becomes the client and resumes the download.
void TestSingleInstance::quitAsClosedOnASignal()
{
    QFETCH(int, number);
    QFETCH(bool, fullDisk);
    DownloadingHome h;
    std::unique_ptr<SmallDisk> disk;
    if (fullDisk) {
        disk = std::make_unique<SmallDisk>(h.home.configDir(), 512 * 1024);
        if (!disk->mounted()) {
            const SmallDisk::Rerun rerun = SmallDisk::rerunInOwnNamespace();
            if (rerun.ran) {
                QVERIFY2(rerun.passed, qPrintable(rerun.output));
                return;
            }
            QSKIP(qPrintable(QStringLiteral("no small disk to fill: ") + disk->reason()));
        }
    }
    QVERIFY(h.setUp());
    const QString socket = socketPathOf(h.home.configDir());
    {
        ClientProcess client(h.home.path(), h.apiBase);
        QVERIFY(client.start());
        WAIT_FOR2_WITH_LIMIT(h.onDisk() > kOnDisk + 2 * kChunk, client.output().constData(), 40s);
        WAIT_FOR2_WITH_LIMIT(XWindows::of(client.pid()).size() == 1, client.output().constData(), 30s);
        QVERIFY(QFileInfo::exists(socket));
        QVERIFY(lockHeld(h.home));
        if (disk)
            QVERIFY(disk->fill());
        client.signal(number);
        QVERIFY2(client.waitForExit(20s), client.output().constData());
        QVERIFY2(client.exitedWith(0), client.output().constData());
    }
    QVERIFY(!lockHeld(h.home));
    QVERIFY(!QFileInfo::exists(socket));
    // The kept files as the close leaves them: the task still to be resumed, its bytes no more than
    // the file holds, the session kept.
    const qint64 onDisk = h.onDisk();
    const DesktopDownloadSnapshot list = h.list();
    QCOMPARE(list.tasks.size(), 1);
    QCOMPARE(desktopDownloadStatusName(list.tasks[0].status), QStringLiteral("downloading"));
    QVERIFY(list.tasks[0].downloadedBytes >= kOnDisk && list.tasks[0].downloadedBytes <= onDisk);
    QCOMPARE(PersistedStateStore().loadNow().session, h.session);
    QVERIFY2(readAll(h.localPath) == h.content->left(onDisk), "the file is no prefix of the served one");

    ClientProcess next(h.home.path(), h.apiBase);
    QVERIFY(next.start());
    WAIT_FOR2_WITH_LIMIT(h.fileRequests() == 2, next.output().constData(), 30s);
    QCOMPARE(h.files.requestsTo(QStringLiteral("/film.mkv")).last().header("Range"),
             QByteArray("bytes=") + QByteArray::number(onDisk) + "-");
    WAIT_FOR2_WITH_LIMIT(XWindows::of(next.pid()).size() == 1, next.output().constData(), 30s);
    QVERIFY(holdsTheFolder(next, h));
    if (disk)
        return;
    WAIT_FOR2_WITH_LIMIT(h.settled(), next.output().constData(), 90s);
    QVERIFY2(readAll(h.localPath) == *h.content, "the downloaded file differs from the served one");
}

// The holder lets go of the lock while a launch waits for its answer: the launch takes the
// folder itself and becomes the client.
void TestSingleInstance::holderThatLetsGoWhileTheLaunchWaits()
{
    DownloadingHome h;
    QVERIFY(h.setUp());
    KernelFileLock held(lockPathOf(h.home));
    QVERIFY(held.tryLock() == KernelFileLock::Result::taken);
    // A holder still starting: it takes the call and has not answered when it ends.
    QLocalServer starting;
    QVERIFY(starting.listen(socketPathOf(h.home.configDir())));

    ClientProcess client(h.home.path(), h.apiBase);
    QVERIFY(client.start());
    WAIT_FOR2_WITH_LIMIT(starting.hasPendingConnections() || starting.waitForNewConnection(0),
                         client.output().constData(), 20s);
    held.unlock();
    delete starting.nextPendingConnection();
    starting.close();

    WAIT_FOR2_WITH_LIMIT(h.fileRequests() >= 1, client.output().constData(), 30s);
    WAIT_FOR2_WITH_LIMIT(XWindows::of(client.pid()).size() == 1, client.output().constData(), 30s);
    QVERIFY(holdsTheFolder(client, h));
}

void TestSingleInstance::holderThatDoesNotAnswer_data()
{
    // Who is at the socket: nobody, a silent listener, or a process of another user that says it
    // has taken the call.
    QTest::addColumn<QString>("listening");
    QTest::newRow("holder not listening") << "nobody";
    QTest::newRow("holder listening, silent") << "silent";
    QTest::newRow("another user answers at the socket") << "another user";
}

// The lock is held by a live process that never answers (an answer from another user's process is
// none): the launch tells the user the program is already running and ends once the notice is
// closed, without a request and without touching a file of the home folder.
void TestSingleInstance::holderThatDoesNotAnswer()
{
    QFETCH(QString, listening);
    TestHome home;
    ScriptedServer api;
    home.write(QStringLiteral(".tarvio-desktop/config.json"),
               "{\n  \"apiBase\": null,\n  \"session\": null,\n  \"homePayload\": null\n}");
    home.write(QStringLiteral(".tarvio-desktop/downloads.json"), "{}");
    KernelFileLock lock(lockPathOf(home));
    QVERIFY(lock.tryLock() == KernelFileLock::Result::taken);
    QLocalServer silent;
    if (listening == u"silent")
        QVERIFY(silent.listen(socketPathOf(home.configDir())));
    QProcess stranger;
    QTemporaryDir strangersFolder;
    const auto endStranger = qScopeGuard([&stranger] {
        stranger.kill();
        stranger.waitForFinished();
    });
    if (listening == u"another user") {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (::geteuid() != 0 || setpriv.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("another user's process needs root, setpriv and python3");
        // The user "nobody" listens in a folder of its reach and answers every call; its socket is
        // then put where the holder's would be (as a user who could reach that place would).
        QVERIFY(QFile::setPermissions(strangersFolder.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        const QString bound = strangersFolder.path() + QStringLiteral("/s");
        stranger.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        stranger.start(setpriv,
                       {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                        QStringLiteral("import socket, sys\n"
                                       "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                                       "s.bind(sys.argv[1]); s.listen(8)\n"
                                       "print('listening', flush=True)\n"
                                       "while True:\n"
                                       "    c, _ = s.accept(); c.recv(64); c.sendall(b'taken\\n'); c.close()\n"),
                        bound});
        QVERIFY(stranger.waitForStarted());
        WAIT_FOR_WITH_LIMIT(
            stranger.canReadLine() || stranger.waitForReadyRead(0) || stranger.state() != QProcess::Running, 20s);
        QCOMPARE(stranger.readLine().trimmed(), QByteArray("listening"));
        QVERIFY(::rename(QFile::encodeName(bound).constData(),
                         QFile::encodeName(socketPathOf(home.configDir())).constData())
                == 0);
    }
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
