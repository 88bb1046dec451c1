// A download that is killed again and again: a child process (this program started with
// "--download-child <url>") downloads a large file from a server in this process and is killed
// with SIGKILL at random moments; a new child resumes each time. The list file must stay readable
// after every kill and the final file must equal the source.

#include "core/async/detached.h"
#include "core/json/json_text.h"
#include "features/downloads/desktop_download_manager.h"
#include "range_reply.h"
#include "run_task.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

namespace {

// In 64 KiB pieces this makes 768 chunks, so a 5 ms pause per chunk adds up to at least 3.84 s for
// the whole file.
constexpr qint64 kSize = 48 * 1024 * 1024;
constexpr qint64 kChunk = 64 * 1024;

// The child: resume what the list holds, add the address once, and end when it is complete.
QCoro::Task<> childRun(QString url)
{
    DesktopDownloadManager &m = DesktopDownloadManager::instance();
    co_await m.ensureInitialized();
    co_await m.ensureAutoResume();
    // Every child enqueues the same address, so after a restart this has to lead back to the task
    // already in the list; the parent checks that there is still exactly one.
    const auto task = co_await m.enqueue(std::nullopt, QStringLiteral("Crash test"), url);
    if (!task) {
        QCoreApplication::exit(2);
        co_return;
    }
    // Copied out because the coroutine ends right after starting the timer, while the timer's
    // lambda still needs the id on each tick.
    const QString id = task->taskId;
    auto *poll = new QTimer(&m);
    QObject::connect(poll, &QTimer::timeout, &m, [&m, id, poll] {
        for (const auto &t : m.snapshot().tasks) {
            if (t.taskId != id)
                continue;
            if (t.status == DesktopDownloadStatus::completed || t.status == DesktopDownloadStatus::failed) {
                // Stopped first, since waiting for the writes can return to the event loop, where
                // another tick would start a second finish.
                poll->stop();
                // Exit codes: 0 for completed, 3 for failed, and 2 above when nothing could be
                // enqueued.
                const int code = t.status == DesktopDownloadStatus::completed ? 0 : 3;
                if (code)
                    std::fprintf(stderr, "download failed: %s\n", qPrintable(t.errorMessage.value_or(QString())));
                // Takes its values as parameters, not captures: parameters are kept in the
                // coroutine frame, while captures would die with this local lambda at the first
                // suspension.
                auto finish = [](DesktopDownloadManager *manager, int exitCode) -> QCoro::Task<> {
                    // The parent reads the list once the process has ended, so the final status
                    // must be on disk before the exit.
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

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestDownloadCrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedDownloadResumesToTheSameBytes();
};

void TestDownloadCrash::killedDownloadResumesToTheSameBytes()
{
    TestHome home;
    ScriptedServer server;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(kSize, 11));
    // About four seconds for the whole file, so that kills land in the middle.
    const auto slow = [] {
        std::this_thread::sleep_for(5ms);
        return true;
    };
    server.handle("GET", "/big.mkv", RangeReply::handler(content, kChunk, slow));
    const QString url = server.baseUrl() + "/big.mkv";
    const QString listFile = home.path() + "/.tarvio-desktop/downloads.json";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All children share the test's home, so each finds the list its predecessor left, at the path
    // the parent reads.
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
    for (int kill = 0; kill < 5; ++kill) {
        QProcess child;
        // Taken before the start, so that the wait below sees this child's request and not one
        // from an earlier round.
        const int before = server.count("/big.mkv");
        start(child);
        // Killed at a random moment once its request is out.
        QVERIFY(TestTasks::waitUntil([&] { return server.count("/big.mkv") > before; }, 10s));
        // Waits 100 to 599 ms; five rounds stay under 3 s in total, less than the 3.84 s the whole
        // file needs.
        QTest::qWait(100 + QRandomGenerator::global()->bounded(500));
        QVERIFY2(child.state() == QProcess::Running, "the download ended before it was killed");
        child.kill();
        QVERIFY(child.waitForFinished(10'000));

        // The list survives every kill whole.
        QFile file(listFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto value = JsonText::parse(file.readAll().toStdString());
        const auto snapshot = DesktopDownloadSnapshot::fromJson(value);
        QCOMPARE(snapshot.tasks.size(), 1);
        // SIGKILL leaves the child no chance to record another status.
        QCOMPARE(snapshot.tasks.first().status, DesktopDownloadStatus::downloading);
        localPath = *snapshot.tasks.first().localPath;
        const qint64 size = QFileInfo(localPath).size();
        // The recorded count may lag behind the file but not lead it, or it would claim bytes that
        // are not there.
        QVERIFY(snapshot.tasks.first().downloadedBytes <= size);
        // Compares with the previous round only: sizes 3, 5, 5, 8, 9 would count four growths. One
        // short round may add nothing, so three of five are enough.
        if (size > lastSize)
            ++grew;
        lastSize = size;
    }
    QVERIFY(lastSize < kSize);
    QVERIFY(grew >= 3);

    QProcess last;
    start(last);
    QVERIFY(last.waitForFinished(40'000));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(last.exitStatus(), QProcess::NormalExit);
    QCOMPARE(last.exitCode(), 0);

    QFile result(localPath);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(sha256(result.readAll()), sha256(*content));
    int ranged = 0;
    for (const auto &r : server.requestsTo("/big.mkv"))
        if (r.header("Range").startsWith("bytes="))
            ++ranged;
    // Equal bytes alone would also result from starting over each time; the Range headers show
    // that downloads were continued.
    QVERIFY(ranged >= 3);

    QFile list(listFile);
    QVERIFY(list.open(QIODevice::ReadOnly));
    const auto done = DesktopDownloadSnapshot::fromJson(JsonText::parse(list.readAll().toStdString()));
    QCOMPARE(done.tasks.first().status, DesktopDownloadStatus::completed);
    QCOMPARE(done.tasks.first().downloadedBytes, kSize);
    QCOMPARE(done.tasks.size(), 1);
}

int main(int argc, char **argv)
{
    // Decided before the application object below, since runChild creates its own and a process
    // may have only one.
    if (argc >= 3 && qstrcmp(argv[1], "--download-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestDownloadCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download_crash.moc"
