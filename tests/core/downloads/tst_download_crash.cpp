// A client that is killed again and again while it saves its state and downloads: a child process
// (this program started with "--download-child <url>") downloads a large file from a server in
// this process, rewrites config.json and appends pending bug reports all the while, and is killed
// with SIGKILL at random moments; a new child resumes each time. Every file it keeps must parse
// after every kill, no stored report may be lost, and the final file must equal the source.

#include "core/async/detached.h"
#include "core/json/json_text.h"
#include "core/logging/bug_report_service.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "core/downloads/desktop_download_manager.h"
#include "range_reply.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kSize = 48 * 1024 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr int kKills = 20;
const QString kApiBase = QStringLiteral("http://127.0.0.1:1/api");

// The child's state saves, one every few milliseconds: config.json with a home payload of about
// 512 KiB (so that a kill often lands inside a write) and a fatal report stored as pending.
void startSaving(QObject *context)
{
    auto *timer = new QTimer(context);
    auto n = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, context, [n] {
        const int i = ++*n;
        if (i % 2) {
            PersistedState state;
            state.apiBase = kApiBase;
            state.session = Session{i, QStringLiteral("tok-%1").arg(i), std::nullopt};
            state.homePayload = QStringLiteral("{\"n\":%1,\"pad\":\"%2\"}").arg(i).arg(QString(256 * 1024, u'ب'));
            PersistedStateStore().saveNow(state);
        } else {
            BugReportService::instance().storeFatalNow(
                std::make_exception_ptr(std::runtime_error("report " + std::to_string(i))),
                QStringLiteral("#0 crash test"), QStringLiteral("crash_test"));
        }
    });
    timer->start(3);
}

// The child: resume what the list holds, add the address once, and end when it is complete.
QCoro::Task<> childRun(QString url)
{
    DesktopDownloadManager &m = DesktopDownloadManager::instance();
    startSaving(&m);
    co_await m.ensureInitialized();
    co_await m.ensureAutoResume();
    const auto task = co_await m.enqueue(std::nullopt, QStringLiteral("Crash test"), url);
    if (!task) {
        QCoreApplication::exit(2);
        co_return;
    }
    const QString id = task->taskId;
    auto *poll = new QTimer(&m);
    QObject::connect(poll, &QTimer::timeout, &m, [&m, id, poll] {
        for (const auto &t : m.snapshot().tasks) {
            if (t.taskId != id)
                continue;
            if (t.status == DesktopDownloadStatus::completed || t.status == DesktopDownloadStatus::failed) {
                poll->stop();
                const int code = t.status == DesktopDownloadStatus::completed ? 0 : 3;
                if (code)
                    std::fprintf(stderr, "download failed: %s\n", qPrintable(t.errorMessage.value_or(QString())));
                auto finish = [](DesktopDownloadManager *manager, int exitCode) -> QCoro::Task<> {
                    co_await manager->waitForPendingWrites();
                    QCoreApplication::exit(exitCode);
                };
                Detached::run(&m, finish(&m, code));
            }
        }
    });
    poll->start(20);
}

int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Detached::run(childRun(QString::fromLocal8Bit(argv[2])));
    return app.exec();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// config.json is one of the states the child wrote, whole.
void checkConfig()
{
    const QString path = DesktopAppPaths::configFile();
    QVERIFY(QFileInfo::exists(path));
    QVERIFY_THROWS_NO_EXCEPTION(JsonText::parse(readFile(path).toStdString()));
    const PersistedState state = PersistedStateStore().loadNow();
    QCOMPARE(state.apiBase, std::optional<QString>(kApiBase));
    QVERIFY(state.session && state.session->isValid());
    QVERIFY(state.homePayload && state.homePayload->startsWith(u"{\"n\":"));
}

// Every whole line of the pending reports parses; only a last line the kill cut short may not.
// Returns the number of whole reports.
int checkPendingReports(int atLeast)
{
    const QByteArray bytes = readFile(DesktopAppPaths::pendingBugReportsFile());
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // what follows the last line feed: empty, or a line cut short
    int reports = 0;
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const auto value = JsonText::tryParse(QString::fromUtf8(line));
        if (!value || !value->is_object()) {
            qWarning("unreadable pending report: %s", line.left(120).constData());
            return -1;
        }
        ++reports;
    }
    if (reports < atLeast) {
        qWarning("pending reports went from %d to %d", atLeast, reports);
        return -1;
    }
    return reports;
}

// Nothing but the state files is left in the state folder, and at most the unfinished copy of a
// save the kill cut short beside one of them (a later run removes it once it is stale); the state
// files themselves are checked whole above.
void checkNoLeftovers()
{
    static const QRegularExpression cutSave(
        QStringLiteral("^(config\\.json|downloads\\.json|pending_bug_reports\\.jsonl)\\.[A-Za-z0-9]{6}$"));
    const QStringList names =
        QDir(QFileInfo(DesktopAppPaths::configFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        QVERIFY2(name == u"config.json" || name == u"downloads.json" || name == u"pending_bug_reports.jsonl"
                     || cutSave.match(name).hasMatch(),
                 qPrintable(name));
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestDownloadCrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedWhileSavingKeepsEveryFileWhole();
};

void TestDownloadCrash::killedWhileSavingKeepsEveryFileWhole()
{
    TestHome home;
    ScriptedServer server;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(kSize, 11));
    // About six seconds for the whole file while the kills go on, so that they land in the
    // middle; the last child gets it at full speed.
    auto paced = std::make_shared<std::atomic<bool>>(true);
    const auto slow = [paced] {
        if (*paced)
            std::this_thread::sleep_for(8ms);
        return true;
    };
    server.handle("GET", "/big.mkv", RangeReply::handler(content, kChunk, slow));
    const QString url = server.baseUrl() + "/big.mkv";
    const QString listFile = home.path() + "/.tarvio-desktop/downloads.json";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("USERPROFILE");
    const auto start = [&](QProcess &child) {
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--download-child", url});
        QVERIFY(child.waitForStarted());
    };

    QString localPath;
    qint64 lastSize = 0;
    int grew = 0;
    int reports = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess child;
        const int before = server.count("/big.mkv");
        start(child);
        // Killed at a random moment once its request is out and the files it keeps are there
        // (the first child may be slow to write them on a loaded machine).
        WAIT_FOR_WITH_LIMIT(server.count("/big.mkv") > before && QFileInfo::exists(listFile)
                                && QFileInfo::exists(DesktopAppPaths::configFile()),
                            20s);
        // From the second child on, once it has added to the file: each kill then lands inside a
        // running download, however slow the machine.
        WAIT_FOR_WITH_LIMIT(localPath.isEmpty() || QFileInfo(localPath).size() > lastSize, 20s);
        // The kill lands at a random point of the body: after a random share more of it has been
        // written (counted in the download's own progress, so a slow machine moves it the same).
        if (!localPath.isEmpty()) {
            const qint64 further = QFileInfo(localPath).size() + kChunk * QRandomGenerator::global()->bounded(1, 30);
            WAIT_FOR_WITH_LIMIT(QFileInfo(localPath).size() >= further || child.state() != QProcess::Running, 20s);
        }
        QVERIFY2(child.state() == QProcess::Running, "the download ended before it was killed");
        child.kill();
        QVERIFY(child.waitForFinished(10'000));

        // The list survives every kill whole.
        QFile file(listFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto value = JsonText::parse(file.readAll().toStdString());
        const auto snapshot = DesktopDownloadSnapshot::fromJson(value);
        QCOMPARE(snapshot.tasks.size(), 1);
        // Running, or still as it was added (a new task is kept paused until its resume is
        // written; on a loaded machine the request can be out before that write is on disk).
        const DesktopDownloadStatus status = snapshot.tasks.first().status;
        QVERIFY2(status == DesktopDownloadStatus::downloading || status == DesktopDownloadStatus::paused,
                 qPrintable(desktopDownloadStatusName(status)));
        localPath = *snapshot.tasks.first().localPath;
        const qint64 size = QFileInfo(localPath).size();
        QVERIFY(snapshot.tasks.first().downloadedBytes <= size);
        if (size > lastSize)
            ++grew;
        lastSize = size;

        checkConfig();
        if (QTest::currentTestFailed())
            return;
        reports = checkPendingReports(reports);
        QVERIFY(reports >= 0);
        checkNoLeftovers();
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(lastSize < kSize);
    QVERIFY(grew >= kKills / 2);
    QVERIFY(reports > 0);

    *paced = false;
    QProcess last;
    start(last);
    QVERIFY(last.waitForFinished(40'000));
    QCOMPARE(last.exitStatus(), QProcess::NormalExit);
    QCOMPARE(last.exitCode(), 0);

    QFile result(localPath);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(sha256(result.readAll()), sha256(*content));
    int ranged = 0;
    for (const auto &r : server.requestsTo("/big.mkv"))
        if (r.header("Range").startsWith("bytes="))
            ++ranged;
    QVERIFY(ranged >= 3);

    QFile list(listFile);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const auto done = DesktopDownloadSnapshot::fromJson(JsonText::parse(list.readAll().toStdString()));
    QCOMPARE(done.tasks.first().status, DesktopDownloadStatus::completed);
    QCOMPARE(done.tasks.first().downloadedBytes, kSize);
    QCOMPARE(done.tasks.size(), 1);
    checkConfig();
    QVERIFY(checkPendingReports(reports) >= reports);
    checkNoLeftovers();
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--download-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestDownloadCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download_crash.moc"
