#include "download_manager_fixture.h"
#include "fault_server.h"

#include "core/async/detached.h"
#include "core/storage/kept_file_notices.h"
#include "wait_for.h"

#include <QScopeGuard>
#include <QTimer>
#include <QTemporaryDir>

#include <condition_variable>

class TestDownloadManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void progressIsPublishedAtMostEveryInterval();
    void resumeFromPartialFile_data();
    void resumeFromPartialFile();
    void pauseKeepsFileLengthAndResumeContinues();
    void deleteRemovesTaskAndFile();
    void requestsActAtOnceInEveryPhase_data();
    void requestsActAtOnceInEveryPhase();
    void quittingEndsTheDownloadThreadsAndKeepsTheList();
    void twoRestartsMakeOneRun();
    void failures_data();
    void failures();
    void rangePastTheEndOfAWholeFileCompletes();
    void completedTaskIsNotResumed();
    void enqueueRules();
    void autoResumeContinuesStoredDownload();
    void listFileKeepsLatestSnapshotAndSetsBadFileAside();
    void everyDamagedListIsKeptAside_data();
    void everyDamagedListIsKeptAside();
    void unusableFolderDoesNotLockTheManager();
    void typedFolders_data();
    void typedFolders();
    void uniquePathConsultsTasksAndDisk();
    void linksInTheFolderAreNeitherFreeNorFollowed_data();
    void linksInTheFolderAreNeitherFreeNorFollowed();
    void followsRedirectToAnotherHost();
    void partialAnswerToAFreshRequestIsResumed();
    void overlongLengthOnResumeIsUnknown();
    void queueOfOneHostHasNoClockWhileItWaits();
    void seasonHandedOverInOneEventIsPublishedWhole();
    void everyConnectionAttemptHasItsLimit();
};

void TestDownloadManager::progressIsPublishedAtMostEveryInterval()
{
    const qint64 chunk = 64 * 1024;
    GatedDownload d("/film.mkv", kMiB, chunk);
    DesktopDownloadManager &m = *d.manager;
    QList<DesktopDownloadTask> published;
    connect(&m, &DesktopDownloadManager::snapshots, this, [&](const DesktopDownloadSnapshot &s) {
        if (!s.tasks.isEmpty())
            published.append(s.tasks.first());
    });
    QVERIFY(d.start("Film"));
    const QString id = d.id;
    QVERIFY(d.server.requestsTo("/film.mkv").first().header("Range").isEmpty());
    const QString path = d.path;

    // One 64 KiB chunk every 100 ms of the worker's d.clock.
    for (int i = 1; i <= kMiB / chunk; ++i) {
        d.clock.advance(100ms);
        d.gate.release();
        WAIT_FOR(fileSize(path) == i * chunk || taskOf(m, id)->status != Status::downloading);
    }
    WAIT_FOR(taskOf(m, id)->status == Status::completed);
    TestTasks::run(m.waitForPendingWrites());
    QCoreApplication::processEvents();

    QList<DesktopDownloadTask> progress;
    for (const auto &t : published)
        if (t.status == Status::downloading && t.downloadedBytes > 0)
            progress.append(t);
    // Published with the 7th and the 14th chunk (a chunk may reach the worker in pieces).
    QCOMPARE(progress.size(), 2);
    QVERIFY(progress.at(0).downloadedBytes > 6 * chunk && progress.at(0).downloadedBytes <= 7 * chunk);
    QVERIFY(progress.at(1).downloadedBytes > 13 * chunk && progress.at(1).downloadedBytes <= 14 * chunk);
    QCOMPARE(progress.at(0).updatedAt.msecsTo(progress.at(1).updatedAt), 700);
    // The speed over the span since the last publication, and the time left at that speed.
    const qint64 speed =
        std::llround(double(progress.at(1).downloadedBytes - progress.at(0).downloadedBytes) * 1000.0 / 700.0);
    QCOMPARE(progress.at(1).speedBytesPerSec, speed);
    QCOMPARE(progress.at(1).etaSeconds,
             qint64(std::llround(double(kMiB - progress.at(1).downloadedBytes) / double(speed))));
    QCOMPARE(progress.at(1).totalBytes, kMiB);

    const auto done = *taskOf(m, id);
    QCOMPARE(done.downloadedBytes, kMiB);
    QCOMPARE(done.totalBytes, kMiB);
    QCOMPARE(done.etaSeconds, 0);
    QCOMPARE(fileSize(path), kMiB);
    QCOMPARE(readFile(path), *d.content);
}

void TestDownloadManager::resumeFromPartialFile_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("completes");
    QTest::addColumn<QString>("message");
    QTest::newRow("206 appends") << "range" << true << QString();
    QTest::newRow("200 starts over") << "whole" << true << QString();
    QTest::newRow("206 from zero starts over") << "fromZero" << true << QString();
    QTest::newRow("206 at another offset is refused") << "wrongOffset" << false << "پاسخ سرور دانلود نامعتبر بود.";
    // The answer to a range request need not name its range.
    QTest::newRow("206 without its range appends") << "noRange" << true << QString();
}

void TestDownloadManager::resumeFromPartialFile()
{
    QFETCH(QString, server);
    QFETCH(bool, completes);
    QFETCH(QString, message);
    TestHome home;
    ScriptedServer http;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(300'000));
    const qint64 partial = 123'457;
    const QString mode = server;
    http.handle("GET", "/f.mkv", [content, mode](const ScriptedServer::Request &req) {
        if (mode == u"range")
            return RangeReply::make(req, content, 50'000);
        Reply r;
        r.contentType = "application/octet-stream";
        if (mode == u"whole") {
            r.body = *content;
        } else if (mode == u"noRange") {
            r.status = 206;
            r.body = content->mid(123'457);
        } else if (mode == u"fromZero") {
            r.status = 206;
            r.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("bytes 0-299999/300000")));
            r.body = *content;
        } else {
            r.status = 206;
            r.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("bytes 100-299999/300000")));
            r.body = content->mid(100);
        }
        return r;
    });
    const QString dir = home.path() + "/dl";
    const QString path = dir + "/f.mkv";
    writeFile(path, content->left(partial));
    storeList(dir, http.baseUrl() + "/f.mkv", path, "paused", partial);

    DesktopDownloadManager m(shortOptions());
    QVERIFY(TestTasks::run(m.resumeTask("dl_1_000001")));
    WAIT_FOR(!m.isRunning("dl_1_000001"));
    TestTasks::run(m.waitForPendingWrites());

    QCOMPARE(http.requestsTo("/f.mkv").first().header("Range"), QByteArray("bytes=123457-"));
    const auto t = *taskOf(m, "dl_1_000001");
    if (completes) {
        QCOMPARE(t.status, Status::completed);
        QCOMPARE(t.downloadedBytes, content->size());
        QCOMPARE(t.totalBytes, content->size());
        QCOMPARE(readFile(path), *content);
    } else {
        QCOMPARE(t.status, Status::failed);
        QCOMPARE(*t.errorMessage, message);
        QCOMPARE(readFile(path), content->left(partial));
    }
}

void TestDownloadManager::pauseKeepsFileLengthAndResumeContinues()
{
    GatedDownload d("/e.mp4", 200'000, 20'000);
    DesktopDownloadManager &m = *d.manager;
    QVERIFY(d.start("Episode", QString("http://p/1.jpg")));
    const QString id = d.id;
    const QString path = d.path;
    QVERIFY(d.receiveFirstChunks(3));

    // The run has ended by the time the pause returns, without the server's next chunk.
    TestTasks::run(m.pauseTask(id));
    QVERIFY(!m.isRunning(id));
    auto t = *taskOf(m, id);
    QCOMPARE(t.status, Status::paused);
    QVERIFY(t.manualPaused);
    QCOMPARE(t.downloadedBytes, 60'000);
    QCOMPARE(fileSize(path), 60'000);
    QCOMPARE(t.speedBytesPerSec, 0);
    QCOMPARE(t.etaSeconds, -1);

    d.gate.open();
    QVERIFY(TestTasks::run(m.resumeTask(id)));
    WAIT_FOR(taskOf(m, id)->status == Status::completed);
    QCOMPARE(d.server.requestsTo("/e.mp4").last().header("Range"), QByteArray("bytes=60000-"));
    QCOMPARE(readFile(path), *d.content);
    QVERIFY(!taskOf(m, id)->manualPaused);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::deleteRemovesTaskAndFile()
{
    GatedDownload d("/a.mkv", 100'000, 10'000);
    d.server.handle("GET", "/b.mkv", RangeReply::handler(d.content, 10'000));
    DesktopDownloadManager &m = *d.manager;

    // A running download: removed with its file by the time the delete returns, without the
    // server's next chunk.
    QVERIFY(d.start("A"));
    const QString a = d.id;
    const QString pathA = d.path;
    QVERIFY(d.receiveFirstChunks(2));
    TestTasks::run(m.deleteTask(a));
    QVERIFY(!taskOf(m, a));
    QVERIFY(!QFileInfo::exists(pathA));

    // A finished one: removed at once.
    const QString b = TestTasks::run(m.enqueue(std::nullopt, "B", d.server.baseUrl() + "/b.mkv"))->taskId;
    WAIT_FOR(taskOf(m, b)->status == Status::completed);
    const QString pathB = *taskOf(m, b)->localPath;
    QVERIFY(QFileInfo::exists(pathB));
    TestTasks::run(m.deleteTask(b));
    QVERIFY(!taskOf(m, b));
    QVERIFY(!QFileInfo::exists(pathB));
    TestTasks::run(m.deleteTask("dl_unknown"));
    QCOMPARE(m.snapshot().totalCount(), 0);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::requestsActAtOnceInEveryPhase_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("request");
    for (const char *phase : {"connecting", "before the head", "mid-head", "mid-body"})
        for (const char *request : {"pause", "delete"})
            QTest::addRow("%s, %s", phase, request) << phase << request;
    QTest::newRow("mid-body, restart") << "mid-body"
                                       << "restart";
}

void TestDownloadManager::requestsActAtOnceInEveryPhase()
{
    // The server (or the connection) never goes on by itself and the test's clock never reaches a
    // time limit: only the request can end the run.
    QFETCH(QString, phase);
    QFETCH(QString, request);
    TestHome home;
    FaultServer server;
    UnansweredListener unanswered;
    ManualScheduler clock;
    const QByteArray content = RangeReply::pseudoRandomBytes(10'000);
    const qint64 onDisk = 1000;
    const qint64 sent = 3000; // the body's part the server sends before it stalls
    const QByteArray head = "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: 9000\r\nContent-Range: bytes 1000-9999/10000\r\nConnection: close\r\n\r\n";
    if (phase == u"before the head")
        server.setScripts({{FaultServer::hold()}});
    else if (phase == u"mid-head")
        server.setScripts({{FaultServer::write(head.left(40)), FaultServer::hold()}});
    else if (phase == u"mid-body")
        server.setScripts({{FaultServer::write(head + content.mid(onDisk, sent)), FaultServer::hold()}});
    const QString url = phase == u"connecting" ? unanswered.baseUrl() + "/f.mkv" : server.baseUrl() + "/f.mkv";
    const QString dir = home.path() + "/dl";
    const QString path = dir + "/f.mkv";
    writeFile(path, content.left(onDisk));
    storeList(dir, url, path, "paused", onDisk, content.size());
    const QString id = QStringLiteral("dl_1_000001");

    DesktopDownloadManager m(shortOptions());
    QVERIFY(TestTasks::run(m.resumeTask(id)));
    const qint64 kept = phase == u"mid-body" ? onDisk + sent : onDisk;
    if (phase == u"mid-body")
        WAIT_FOR(fileSize(path) == kept && server.waiting() == 1);
    else if (phase != u"connecting")
        WAIT_FOR(server.waiting() == 1);

    if (request == u"pause")
        TestTasks::run(m.pauseTask(id));
    else if (request == u"delete")
        TestTasks::run(m.deleteTask(id));
    else
        TestTasks::run(m.restartTask(id));
    // A pause or delete returns once the run has ended; a restart does not wait for it.
    WAIT_FOR(!m.isRunning(id));
    // The connection is closed, not left to the server's silence.
    if (phase != u"connecting")
        WAIT_FOR(server.waiting() == 0);
    QCOMPARE(server.connections(), phase == u"connecting" ? 0 : 1);

    if (request == u"delete") {
        QVERIFY(!taskOf(m, id));
        QVERIFY(!QFileInfo::exists(path));
    } else if (request == u"pause") {
        const auto t = *taskOf(m, id);
        QCOMPARE(t.status, Status::paused);
        QVERIFY(t.manualPaused);
        QCOMPARE(t.errorMessage, std::nullopt);
        QCOMPARE(t.downloadedBytes, kept);
        QCOMPARE(readFile(path), content.left(kept));
        if (phase != u"connecting") {
            // Resuming asks for the rest from the bytes on disk (an answer at another offset fails).
            server.comeBack({FaultServer::write(FaultServer::answer(
                206, content.mid(kept), "Content-Range: bytes " + QByteArray::number(kept) + "-9999/10000\r\n",
                "application/octet-stream"))});
            QVERIFY(TestTasks::run(m.resumeTask(id)));
            WAIT_FOR(!m.isRunning(id));
            QCOMPARE(taskOf(m, id)->status, Status::completed);
            QCOMPARE(readFile(path), content);
        }
    } else {
        // The restart watcher's next look finds the run ended and starts again from zero.
        server.comeBack(
            {FaultServer::write(FaultServer::answer(200, content, QByteArray(), "application/octet-stream"))});
        clock.advance(100ms);
        WAIT_FOR(taskOf(m, id)->status == Status::completed);
        QCOMPARE(server.connections(), 2);
        QCOMPARE(readFile(path), content);
    }
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::quittingEndsTheDownloadThreadsAndKeepsTheList()
{
    TestHome home;
    ScriptedServer server;
    ChunkGate gateA;
    ChunkGate gateB;
    ManualScheduler clock;
    const qint64 chunk = 20'000;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(200'000));
    server.handle("GET", "/a.mkv", RangeReply::handler(content, chunk, gateA.gate()));
    server.handle("GET", "/b.mkv", RangeReply::handler(content, chunk, gateB.gate()));
    const int threadsBefore = downloadThreadCount();
    QStringList ids;
    QStringList paths;
    {
        DesktopDownloadManager m(shortOptions());
        for (const char *name : {"a", "b"}) {
            const auto task = TestTasks::run(m.enqueue(std::nullopt, name, server.baseUrl() + "/" + name + ".mkv"));
            QVERIFY(task);
            ids.append(task->taskId);
            paths.append(*task->localPath);
        }
        gateA.release();
        gateB.release();
        WAIT_FOR(fileSize(paths[0]) == chunk && fileSize(paths[1]) == chunk);
        QVERIFY(downloadThreadCount() > threadsBefore);

        // The window closes: the application quits with both downloads mid-body.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        // Joined threads leave the process's task list a moment after they are joined.
        WAIT_FOR(downloadThreadCount() == threadsBefore);
        for (const QString &id : ids)
            QVERIFY(!m.isRunning(id));
        // The list file is whole and holds the list as it was: both still downloading.
        const auto stored = DesktopDownloadSnapshot::fromJson(
            JsonText::parse(readFile(DesktopDownloadFiles::stateFile()).toStdString()));
        QCOMPARE(stored, m.snapshot());
        QCOMPARE(stored.activeCount(), 2);
        QCOMPARE(fileSize(paths[0]), chunk);
        QCOMPARE(fileSize(paths[1]), chunk);
    }
    // The next start resumes both from the bytes on disk.
    gateA.open();
    gateB.open();
    DesktopDownloadManager next(shortOptions());
    TestTasks::run(next.ensureAutoResume());
    WAIT_FOR(next.snapshot().doneCount() == 2);
    for (const char *route : {"/a.mkv", "/b.mkv"})
        QCOMPARE(server.requestsTo(route).last().header("Range"), QByteArray("bytes=20000-"));
    QCOMPARE(readFile(paths[0]), *content);
    QCOMPARE(readFile(paths[1]), *content);
    TestTasks::run(next.waitForPendingWrites());
}

void TestDownloadManager::twoRestartsMakeOneRun()
{
    GatedDownload d("/r.mkv", 80'000, 10'000);
    DesktopDownloadManager &m = *d.manager;
    QVERIFY(d.start("R"));
    const QString id = d.id;
    const QString path = d.path;
    QVERIFY(d.receiveFirstChunks(3));

    TestTasks::run(m.restartTask(id));
    TestTasks::run(m.restartTask(id));
    d.gate.release();
    WAIT_FOR(!m.isRunning(id));
    d.clock.advance(100ms);
    WAIT_FOR(d.server.count("/r.mkv") == 2);
    d.gate.open();
    WAIT_FOR(taskOf(m, id)->status == Status::completed);
    d.clock.advance(20s);
    QCoreApplication::processEvents();
    QCOMPARE(d.server.count("/r.mkv"), 2);
    QVERIFY(d.server.requestsTo("/r.mkv").last().header("Range").isEmpty());
    QCOMPARE(readFile(path), *d.content);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << "404"
                         << "لینک دانلود پیدا نشد (404).";
    QTest::newRow("403") << "403"
                         << "دسترسی دانلود ندارید (401/403).";
    QTest::newRow("503") << "503"
                         << "سرور دانلود پاسخ\u200cگو نیست (5xx).";
    QTest::newRow("416 of another length") << "416"
                                           << "خطای دانلود (HTTP 416)";
    QTest::newRow("closed port") << "closed"
                                 << "اتصال به سرور دانلود برقرار نشد.";
    // The network layer tells a reset and a close alike: before any answer the connection failed, as
    // the API client says of it; once the head has come, the body was cut short.
    QTest::newRow("reset before the answer") << "reset"
                                             << "اتصال به سرور دانلود برقرار نشد.";
    QTest::newRow("reset in the body") << "resetInBody"
                                       << "پاسخ سرور دانلود نامعتبر بود.";
    QTest::newRow("stall between chunks") << "stall"
                                          << "زمان پاسخ سرور به پایان رسید.";
    // A chunk 30 s into the body: the silence is counted from it.
    QTest::newRow("stall after a later chunk") << "lateStall"
                                               << "زمان پاسخ سرور به پایان رسید.";
    QTest::newRow("no connection made") << "unanswered"
                                        << "زمان پاسخ سرور به پایان رسید.";
    QTest::newRow("no head") << "nohead"
                             << "زمان پاسخ سرور به پایان رسید.";
    QTest::newRow("body shorter than its length") << "short"
                                                  << "پاسخ سرور دانلود نامعتبر بود.";
    QTest::newRow("other scheme") << "ftp"
                                  << "لینک دانلود نامعتبر است.";
    QTest::newRow("unparsable address") << "bad"
                                        << "لینک دانلود نامعتبر است.";
}

void TestDownloadManager::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestHome home;
    ScriptedServer server;
    ChunkGate gate;
    ManualScheduler clock;
    FaultServer faults;
    UnansweredListener unanswered;
    QString url = server.baseUrl() + "/x.mkv";
    const QString dir = home.path() + "/dl";
    const QString path = dir + "/x.mkv";
    if (kind == u"404" || kind == u"403" || kind == u"503") {
        server.script("GET", "/x.mkv", {Reply::text(kind.toInt(), "no")});
    } else if (kind == u"416") {
        writeFile(path, "12345");
        server.handle("GET", "/x.mkv", RangeReply::handler(std::make_shared<const QByteArray>("123"), 10));
    } else if (kind == u"closed") {
        url = QStringLiteral("http://127.0.0.1:%1/x.mkv").arg(ScriptedServer::closedPort());
    } else if (kind == u"reset") {
        faults.setScripts({{FaultServer::reset()}});
        url = faults.baseUrl() + "/x.mkv";
    } else if (kind == u"resetInBody") {
        faults.setScripts({{FaultServer::write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                               "Content-Length: 1000\r\n\r\n"
                                               + QByteArray(400, 'x')),
                            FaultServer::pause(20ms), FaultServer::reset()}});
        url = faults.baseUrl() + "/x.mkv";
    } else if (kind == u"stall" || kind == u"lateStall") {
        server.handle("GET", "/x.mkv",
                      RangeReply::handler(std::make_shared<const QByteArray>(QByteArray(1500, 'x')), 500, gate.gate()));
        gate.release();
    } else if (kind == u"unanswered") {
        url = unanswered.baseUrl() + "/x.mkv";
    } else if (kind == u"nohead") {
        Reply r = Reply::text(200, "late");
        r.delayBeforeHead = 60s;
        server.script("GET", "/x.mkv", {r});
    } else if (kind == u"short") {
        Reply r = Reply::text(200, QByteArray(), "application/octet-stream");
        r.declaredLength = 1000;
        ScriptedServer::Chunk part;
        part.bytes = QByteArray(400, 'x');
        r.chunks = {part};
        server.script("GET", "/x.mkv", {r});
    } else if (kind == u"ftp") {
        url = QStringLiteral("ftp://127.0.0.1/x.mkv");
    } else {
        url = QStringLiteral("http://[::1/x.mkv");
    }
    storeList(dir, url, path, "paused", kind == u"416" ? 5 : 0);
    DesktopDownloadManager m(shortOptions());
    QVERIFY(TestTasks::run(m.resumeTask("dl_1_000001")));
    const auto stillRunningAfter = [&](std::chrono::milliseconds by) {
        clock.advance(by);
        // A limit that had passed would have ended the run by now.
        return !TestTasks::waitUntil([&] { return !m.isRunning("dl_1_000001"); }, 1s);
    };
    if (kind == u"stall" || kind == u"lateStall" || kind == u"nohead") {
        // The request is out and the client has seen it go: its connect limit is no longer armed,
        // the one of the head (or of the body's silence) is.
        WAIT_FOR(server.count("/x.mkv") == 1 && clock.pendingOf(shortOptions().connectTimeout) == 0
                 && clock.pendingOf(shortOptions().headTimeout) == 1);
        if (kind != u"nohead")
            WAIT_FOR(fileSize(path) == 500);
        if (kind == u"lateStall") {
            QVERIFY(stillRunningAfter(30s));
            gate.release();
            WAIT_FOR(fileSize(path) == 1000);
        }
        QVERIFY2(stillRunningAfter(44'999ms), "ended before 45 s");
        clock.advance(1ms);
    } else if (kind == u"unanswered") {
        // The connection is being made (the listener never takes it): 25 s from the attempt.
        WAIT_FOR(clock.pendingOf(shortOptions().connectTimeout) == 1);
        QVERIFY2(stillRunningAfter(24'999ms), "ended before 25 s");
        clock.advance(1ms);
    }
    WAIT_FOR(!m.isRunning("dl_1_000001"));
    const auto t = *taskOf(m, "dl_1_000001");
    QCOMPARE(t.status, Status::failed);
    QCOMPARE(t.errorMessage.value_or(QString()), message);
    QCOMPARE(t.speedBytesPerSec, 0);
    QCOMPARE(t.etaSeconds, -1);
    if (kind == u"416")
        QCOMPARE(readFile(path), QByteArray("12345"));
    if (kind == u"stall" || kind == u"lateStall")
        QCOMPARE(t.downloadedBytes, kind == u"stall" ? 500 : 1000); // what the file holds, not the last report
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::rangePastTheEndOfAWholeFileCompletes()
{
    TestHome home;
    ScriptedServer server;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(4096));
    server.handle("GET", "/w.mkv", RangeReply::handler(content, 1024));
    const QString dir = home.path() + "/dl";
    writeFile(dir + "/w.mkv", *content);
    storeList(dir, server.baseUrl() + "/w.mkv", dir + "/w.mkv", "downloading", 1000, 4096);
    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    TestTasks::run(m.ensureAutoResume());
    WAIT_FOR(!m.isRunning("dl_1_000001"));
    QCOMPARE(server.requestsTo("/w.mkv").first().header("Range"), QByteArray("bytes=4096-"));
    const auto t = *taskOf(m, "dl_1_000001");
    QCOMPARE(t.status, Status::completed);
    QCOMPARE(t.downloadedBytes, 4096);
    QCOMPARE(t.totalBytes, 4096);
    QCOMPARE(readFile(dir + "/w.mkv"), *content);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::completedTaskIsNotResumed()
{
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/c.mkv", {Reply::text(416, "")});
    const QString dir = home.path() + "/dl";
    writeFile(dir + "/c.mkv", "whole");
    storeList(dir, server.baseUrl() + "/c.mkv", dir + "/c.mkv", "completed", 5, 5);
    DesktopDownloadManager m(shortOptions());
    QVERIFY(!TestTasks::run(m.resumeTask("dl_1_000001")));
    QVERIFY(!m.isRunning("dl_1_000001"));
    QVERIFY(!TestTasks::run(m.resumeTask("dl_nothing")));
    QCoreApplication::processEvents();
    QCOMPARE(server.count("/c.mkv"), 0);
    QCOMPARE(taskOf(m, "dl_1_000001")->status, Status::completed);

    // Pausing a completed task without a worker marks it paused by the user.
    TestTasks::run(m.pauseTask("dl_1_000001"));
    QCOMPARE(taskOf(m, "dl_1_000001")->status, Status::paused);
    QVERIFY(taskOf(m, "dl_1_000001")->manualPaused);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::enqueueRules()
{
    TestHome home;
    ScriptedServer server;
    server.script("GET", "/gone.mkv", {Reply::text(404, "")});
    server.handle("GET", "/Movie.mkv", RangeReply::handler(std::make_shared<const QByteArray>("movie"), 10));
    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    const QString dir = m.snapshot().config.downloadDirectory;
    QCOMPARE(dir, home.path() + "/Downloads/TarvioDownloads");
    QVERIFY(QFileInfo(dir).isDir());

    QVERIFY(!TestTasks::run(m.enqueue(std::nullopt, "X", "   ")));
    QCOMPARE(m.snapshot().totalCount(), 0);

    // A blank title; a failed task is reused by the same address with its error cleared.
    const auto first = TestTasks::run(m.enqueue(std::nullopt, "  ", " " + server.baseUrl() + "/gone.mkv "));
    QVERIFY(first);
    QCOMPARE(first->title, QStringLiteral("دانلود"));
    QCOMPARE(first->fileName, QStringLiteral("دانلود.mkv"));
    QCOMPARE(first->status, Status::paused);
    WAIT_FOR(taskOf(m, first->taskId)->status == Status::failed);
    const auto again = TestTasks::run(m.enqueue(QString("http://p/2.jpg"), "Renamed", server.baseUrl() + "/gone.mkv"));
    QCOMPARE(again->taskId, first->taskId);
    QCOMPARE(again->title, QStringLiteral("Renamed"));
    QCOMPARE(again->posterUrl, QString("http://p/2.jpg"));
    QCOMPARE(again->errorMessage, std::nullopt);
    WAIT_FOR(!m.isRunning(first->taskId));
    QCOMPARE(server.count("/gone.mkv"), 2);

    // A file on disk that no task made is never taken; a completed task's path neither.
    writeFile(dir + "/Movie.mkv", "not ours");
    const auto movie = TestTasks::run(m.enqueue(std::nullopt, "Movie", server.baseUrl() + "/Movie.mkv"));
    QCOMPARE(movie->fileName, QStringLiteral("Movie (1).mkv"));
    WAIT_FOR(taskOf(m, movie->taskId)->status == Status::completed);
    QCOMPARE(readFile(dir + "/Movie.mkv"), QByteArray("not ours"));
    const auto movieAgain = TestTasks::run(m.enqueue(std::nullopt, "Movie", server.baseUrl() + "/Movie.mkv"));
    QVERIFY(movieAgain->taskId != movie->taskId);
    QCOMPARE(movieAgain->fileName, QStringLiteral("Movie (2).mkv"));
    QCOMPARE(m.snapshot().tasks.first().taskId, movieAgain->taskId);
    WAIT_FOR(taskOf(m, movieAgain->taskId)->status == Status::completed);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::autoResumeContinuesStoredDownload()
{
    TestHome home;
    ScriptedServer server;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(64'000));
    server.handle("GET", "/auto.mkv", RangeReply::handler(content, 8000));
    const QString dir = home.path() + "/dl";
    writeFile(dir + "/auto.mkv", content->left(10'000));
    storeList(dir, server.baseUrl() + "/auto.mkv", dir + "/auto.mkv", "downloading", 8000, 64'000);
    DesktopDownloadManager m(shortOptions());
    QSignalSpy loaded(&m, &DesktopDownloadManager::snapshots);
    TestTasks::run(m.ensureInitialized());
    QCOMPARE(m.snapshot().tasks.first().status, Status::downloading);
    TestTasks::run(m.ensureAutoResume());
    TestTasks::run(m.ensureAutoResume()); // a second caller starts nothing more
    WAIT_FOR(taskOf(m, "dl_1_000001")->status == Status::completed);
    QCOMPARE(server.count("/auto.mkv"), 1);
    QCOMPARE(server.requestsTo("/auto.mkv").first().header("Range"), QByteArray("bytes=10000-"));
    QCOMPARE(readFile(dir + "/auto.mkv"), *content);
    QVERIFY(!loaded.isEmpty());
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::listFileKeepsLatestSnapshotAndSetsBadFileAside()
{
    TestHome home;
    const QString file = DesktopDownloadFiles::stateFile();
    QCOMPARE(file, home.path() + "/.tarvio-desktop/downloads.json");
    writeFile(file, "{\"tasks\": [");
    QObject context;
    QStringList told;
    KeptFileNotices::listen(&context, [&told](const QString &text) { told.append(text); });
    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    QCOMPARE(m.snapshot().totalCount(), 0);
    // Set aside at the load, before anything is written, and the user told once.
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(QDir(home.configDir()).entryList({"downloads.json.bad-*"}, QDir::Files).size(), 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(told, QStringList{KeptFileNotices::kDownloadListSetAsideText});

    TestTasks::run(m.setDownloadDirectory(" " + home.path() + "/first "));
    TestTasks::run(m.setDownloadDirectory(home.path() + "/second/deeper"));
    TestTasks::run(m.setDownloadDirectory("   "));
    TestTasks::run(m.waitForPendingWrites());
    const QStringList aside = QDir(home.configDir()).entryList({"downloads.json.bad-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(home.configDir() + '/' + aside.first()), QByteArray("{\"tasks\": ["));
    const auto stored = DesktopDownloadSnapshot::fromJson(JsonText::parse(readFile(file).toStdString()));
    QCOMPARE(stored, m.snapshot());
    QCOMPARE(stored.config.downloadDirectory, home.path() + "/second/deeper");
    QVERIFY(QFileInfo(home.path() + "/second/deeper").isDir());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(told.size(), 1);
}

// Each damaged list is set aside under its own dated name, owner-only, so that a second damage keeps
// the first copy (the tasks and their partial files are found there); a list that starts with a
// byte order mark is read.
void TestDownloadManager::everyDamagedListIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<qsizetype>("cut");
    QTest::addColumn<bool>("reads");
    QTest::newRow("truncated") << QByteArray() << qsizetype(120) << false;
    QTest::newRow("garbage") << (QByteArray(1, '\0') + "\x01\xff garbage ") << qsizetype(0) << false;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") << qsizetype(-1) << true;
}

void TestDownloadManager::everyDamagedListIsKeptAside()
{
    QFETCH(QByteArray, prefix);
    QFETCH(qsizetype, cut);
    QFETCH(bool, reads);
    TestHome home;
    const QString file = DesktopDownloadFiles::stateFile();
    const QString dir = home.path() + "/dl";
    storeList(dir, "http://127.0.0.1:1/a.mkv", dir + "/a.mkv", "paused", 41'900'000, 90'000'000);
    const QByteArray whole = readFile(file);
    const auto damage = [&](const QByteArray &marker) {
        const QByteArray bytes = prefix + (cut < 0 ? whole : whole.left(cut)) + (cut == 0 ? marker : QByteArray());
        writeFile(file, bytes);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        return bytes;
    };
    const auto copies = [&] {
        QStringList names = QDir(home.configDir()).entryList({"downloads.json.bad-*"}, QDir::Files | QDir::Hidden);
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return names;
    };
    const QByteArray first = damage("one");
    {
        DesktopDownloadManager m(shortOptions());
        TestTasks::run(m.ensureInitialized());
        QCOMPARE(m.snapshot().totalCount(), reads ? 1 : 0);
        TestTasks::run(m.setDownloadDirectory(home.path() + "/other"));
        TestTasks::run(m.waitForPendingWrites());
        QCOMPARE(DesktopDownloadSnapshot::fromJson(JsonText::parse(readFile(file).toStdString())), m.snapshot());
    }
    if (reads) {
        QCOMPARE(copies(), QStringList());
        return;
    }
    QCOMPARE(copies().size(), 1);
    const QString firstCopy = home.configDir() + '/' + copies().first();
    QVERIFY2(QRegularExpression("^downloads\\.json\\.bad-\\d{8}-\\d{6}$").match(copies().first()).hasMatch(),
             qPrintable(copies().first()));
    QCOMPARE(readFile(firstCopy), first);
    const auto perms = QFile::permissions(firstCopy);
    QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));

    // Damaged again: a second copy beside the first, which stays as it was.
    const QByteArray second = damage("two") + "\n#2";
    writeFile(file, second);
    {
        DesktopDownloadManager m(shortOptions());
        TestTasks::run(m.ensureInitialized());
        TestTasks::run(m.setDownloadDirectory(home.path() + "/third"));
        TestTasks::run(m.waitForPendingWrites());
    }
    const QStringList both = copies();
    QCOMPARE(both.size(), 2);
    QCOMPARE(readFile(firstCopy), first);
    QCOMPARE(readFile(home.configDir() + '/' + both[1]), second);
}

void TestDownloadManager::unusableFolderDoesNotLockTheManager()
{
    TestHome home;
    ScriptedServer server;
    server.handle("GET", "/u.mkv", RangeReply::handler(std::make_shared<const QByteArray>("data"), 10));
    writeFile(home.path() + "/plain-file", "x");
    const QString blocked = home.path() + "/plain-file/sub";
    DesktopDownloadSnapshot s = DesktopDownloadSnapshot::defaultSnapshot(DesktopDownloadFiles::nowLocal());
    s.config.downloadDirectory = blocked;
    writeFile(DesktopDownloadFiles::stateFile(), s.encodeFile());

    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    QCOMPARE(m.snapshot().config.downloadDirectory, blocked);
    const QString id = TestTasks::run(m.enqueue(std::nullopt, "U", server.baseUrl() + "/u.mkv"))->taskId;
    WAIT_FOR(!m.isRunning(id));
    QCOMPARE(taskOf(m, id)->status, Status::failed);
    QCOMPARE(*taskOf(m, id)->errorMessage, QStringLiteral("خطا در ذخیره فایل دانلود."));

    try {
        TestTasks::run(m.setDownloadDirectory(blocked + "/again"));
        QFAIL("no failure");
    } catch (const DownloadFileSystemError &e) {
        QCOMPARE(e.message(), QStringLiteral("مسیر انتخاب\u200cشده معتبر نیست."));
        QCOMPARE(e.path(), blocked + "/again");
    }
    QCOMPARE(m.snapshot().config.downloadDirectory, blocked);
    TestTasks::run(m.setDownloadDirectory(home.path() + "/fixed"));
    QCOMPARE(m.snapshot().config.downloadDirectory, home.path() + "/fixed");

    // A stored task placed in the old folder keeps its path.
    QVERIFY(taskOf(m, id)->localPath->startsWith(blocked));
    TestTasks::run(m.waitForPendingWrites());
}

// A typed folder: "~" is the home folder; any other path that is not whole is refused, the folder
// stays and nothing is made where the client was started from.
void TestDownloadManager::typedFolders_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken"); // below the home folder; "-" when refused
    QTest::newRow("home folder") << " ~ "
                                 << "";
    QTest::newRow("below the home folder") << "~/Movies"
                                           << "/Movies";
    QTest::newRow("below the home folder, trailing separator") << "~/Movies/Tarvio/"
                                                               << "/Movies/Tarvio";
    QTest::newRow("whole path") << "$HOME/chosen"
                                << "/chosen";
    QTest::newRow("relative") << "relfolder"
                              << "-";
    QTest::newRow("relative below the current folder") << "./relfolder/x"
                                                       << "-";
    QTest::newRow("another user's home") << "~someone/Movies"
                                         << "-";
}

void TestDownloadManager::typedFolders()
{
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    TestHome home;
    // Started from a folder of its own, so that anything made in it shows.
    const QTemporaryDir startedFrom;
    const QString previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(startedFrom.path()));
    const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(previousCurrent); });
    typed.replace(QStringLiteral("$HOME"), home.path());

    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    const QString before = m.snapshot().config.downloadDirectory;
    const bool refused = taken == u"-";
    try {
        TestTasks::run(m.setDownloadDirectory(typed));
        QVERIFY2(!refused, "a folder that is not a whole path was taken");
    } catch (const DownloadFileSystemError &e) {
        QVERIFY2(refused, qPrintable(e.fullDescription()));
        QCOMPARE(e.message(), QStringLiteral("مسیر انتخاب\u200cشده معتبر نیست."));
        QCOMPARE(e.path(), typed.trimmed());
    }
    TestTasks::run(m.waitForPendingWrites());
    const QString expected = refused ? before : home.path() + taken;
    QCOMPARE(m.snapshot().config.downloadDirectory, expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(QDir(startedFrom.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(home.path()).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestDownloadManager::uniquePathConsultsTasksAndDisk()
{
    TestHome home;
    const QString dir = home.path() + "/dl";
    DesktopDownloadSnapshot s = DesktopDownloadSnapshot::defaultSnapshot(DesktopDownloadFiles::nowLocal());
    for (const auto &[id, path, status] : {std::tuple{"dl_a", QString(" " + dir + "/Movie.mkv "), Status::paused},
                                           std::tuple{"dl_b", QString(dir + "/Movie (1).mkv"), Status::completed}}) {
        DesktopDownloadTask t;
        t.taskId = id;
        t.url = "http://h/" + QString(id);
        t.title = "Movie";
        t.fileName = "Movie.mkv";
        t.localPath = path;
        t.status = status;
        s.tasks.append(t);
    }
    writeFile(DesktopDownloadFiles::stateFile(), s.encodeFile());
    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    QCOMPARE(m.resolveUniqueTaskPath(dir, "Movie.mkv", std::nullopt), dir + "/Movie (2).mkv");
    QCOMPARE(m.resolveUniqueTaskPath(dir, "Movie.mkv", QString("dl_a")), dir + "/Movie.mkv");
    // A name that differs in letter case is another path; a file on disk is taken all the same.
    QCOMPARE(m.resolveUniqueTaskPath(dir, "movie.mkv", std::nullopt), dir + "/movie.mkv");
    writeFile(dir + "/Movie (2).mkv", "left by the user");
    QCOMPARE(m.resolveUniqueTaskPath(dir, "Movie.mkv", std::nullopt), dir + "/Movie (3).mkv");
}

void TestDownloadManager::linksInTheFolderAreNeitherFreeNorFollowed_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to nothing") << false;
    QTest::newRow("link to a file") << true;
}

void TestDownloadManager::linksInTheFolderAreNeitherFreeNorFollowed()
{
    QFETCH(bool, targetExists);
    TestHome home;
    ScriptedServer http;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(50'000));
    http.handle("GET", "/f.mkv", RangeReply::handler(content, 10'000));
    const QString dir = home.path() + "/dl";
    const QString target = home.path() + "/elsewhere/victim.mkv";
    QDir().mkpath(dir);
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (targetExists)
        writeFile(target, "the user's own");
    const QString link = dir + "/f.mkv";
    QVERIFY(QFile::link(target, link));

    // A link counts as a taken name, whether or not it points anywhere.
    storeList(dir, http.baseUrl() + "/f.mkv", link, "paused");
    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    QCOMPARE(m.resolveUniqueTaskPath(dir, "f.mkv", QString("dl_1_000001")), dir + "/f (1).mkv");

    // A task whose file was replaced by a link never writes through it.
    QVERIFY(TestTasks::run(m.resumeTask("dl_1_000001")));
    WAIT_FOR(!m.isRunning("dl_1_000001"));
    TestTasks::run(m.waitForPendingWrites());
    if (targetExists)
        QCOMPARE(readFile(target), QByteArray("the user's own"));
    else
        QVERIFY(!QFileInfo::exists(target));
    const QFileInfo written(link);
    if (!written.isSymLink()) {
        QCOMPARE(readFile(link), *content);
        QCOMPARE(taskOf(m, "dl_1_000001")->status, Status::completed);
    } else {
        QCOMPARE(taskOf(m, "dl_1_000001")->status, Status::failed);
    }
}

QTEST_GUILESS_MAIN(TestDownloadManager)
#include "tst_download_manager.moc"

void TestDownloadManager::followsRedirectToAnotherHost()
{
    // Files live on other hosts (CDNs); the download carries no header of the signed API.
    TestHome home;
    ScriptedServer server;
    ScriptedServer cdn;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(100'000));
    Reply moved = Reply::text(302, "");
    moved.headers.append({"Location", (cdn.baseUrl() + "/cdn/m.mkv").toUtf8()});
    server.script("GET", "/m.mkv", {moved});
    cdn.handle("GET", "/cdn/m.mkv", RangeReply::handler(content, 16 * 1024));
    DesktopDownloadManager m(shortOptions());
    const auto task = TestTasks::run(m.enqueue(std::nullopt, "Moved", server.baseUrl() + "/m.mkv"));
    QVERIFY(task);
    WAIT_FOR(taskOf(m, task->taskId)->status == Status::completed);
    QCOMPARE(readFile(*taskOf(m, task->taskId)->localPath), *content);
    QCOMPARE(taskOf(m, task->taskId)->totalBytes, content->size());
    QCOMPARE(cdn.count("/cdn/m.mkv"), 1);
    for (const auto &r : server.requests() + cdn.requests())
        for (const auto &h : r.headers)
            QVERIFY2(!h.first.toLower().startsWith("x-qz-"), h.first.constData());
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::partialAnswerToAFreshRequestIsResumed()
{
    // A 206 with only the first half to a request without a range: the file is not complete; it
    // keeps its bytes and total, and a resume asks for the rest.
    TestHome home;
    ScriptedServer server;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(1000));
    Reply half;
    half.status = 206;
    half.contentType = "application/octet-stream";
    half.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("bytes 0-499/1000")));
    half.body = content->left(500);
    server.script("GET", "/h.mkv", {half});
    DesktopDownloadManager m(shortOptions());
    const auto task = TestTasks::run(m.enqueue(std::nullopt, "Half", server.baseUrl() + "/h.mkv"));
    QVERIFY(task);
    const QString id = task->taskId;
    WAIT_FOR(!m.isRunning(id) && taskOf(m, id)->status != Status::downloading);
    auto t = *taskOf(m, id);
    QCOMPARE(t.status, Status::failed);
    QCOMPARE(t.totalBytes, 1000);
    QCOMPARE(readFile(*t.localPath), content->left(500));

    server.handle("GET", "/h.mkv", RangeReply::handler(content, 100));
    QVERIFY(TestTasks::run(m.resumeTask(id)));
    WAIT_FOR(!m.isRunning(id));
    t = *taskOf(m, id);
    QCOMPARE(server.requestsTo("/h.mkv").last().header("Range"), QByteArray("bytes=500-"));
    QCOMPARE(t.status, Status::completed);
    QCOMPARE(readFile(*t.localPath), *content);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::overlongLengthOnResumeIsUnknown()
{
    // A resumed answer declaring the largest length: its end would pass every file size.
    TestHome home;
    ScriptedServer server;
    Reply r = Reply::text(206, QByteArray(), "application/octet-stream");
    r.declaredLength = std::numeric_limits<qint64>::max();
    r.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("bytes 50-149/*")));
    r.chunks = {ScriptedServer::Chunk{QByteArray(100, 'y'), 0ms}};
    r.resetAfterChunks = true;
    server.script("GET", "/l.mkv", {r});
    const QString dir = home.path() + "/dl";
    writeFile(dir + "/l.mkv", QByteArray(50, 'x'));
    storeList(dir, server.baseUrl() + "/l.mkv", dir + "/l.mkv", "paused", 50);
    DesktopDownloadManager m(shortOptions());
    QList<qint64> totals;
    connect(&m, &DesktopDownloadManager::snapshots, this, [&](const DesktopDownloadSnapshot &s) {
        for (const auto &t : s.tasks)
            totals.append(t.totalBytes);
    });
    QVERIFY(TestTasks::run(m.resumeTask("dl_1_000001")));
    WAIT_FOR(!m.isRunning("dl_1_000001"));
    TestTasks::run(m.waitForPendingWrites());
    QVERIFY(!totals.isEmpty());
    // While it runs the length is unknown. Whether the reset after the body reads as a failure or
    // as the end of an answer of unknown length depends on when the network layer sees it; a
    // completed task then knows its size from the bytes on disk. Never the overflowed sum.
    const std::optional<DesktopDownloadTask> task = taskOf(m, "dl_1_000001");
    QVERIFY(task);
    const bool completed = task->status == DesktopDownloadStatus::completed;
    for (qint64 total : totals)
        QVERIFY2(total == -1 || (completed && total == 150), qPrintable(QString::number(total)));
    QCOMPARE(task->totalBytes, completed ? 150 : -1);
}

void TestDownloadManager::seasonHandedOverInOneEventIsPublishedWhole()
{
    // A season's 200 files handed over in one event, as the title page does: the views get the
    // whole list in one snapshot, never one per file (each a new list of up to 200 tasks, and a
    // screen that follows each), and every file still downloads whole, in the order handed over.
    TestHome home;
    ScriptedServer server;
    constexpr int kTasks = 200;
    std::vector<std::shared_ptr<const QByteArray>> contents;
    for (int i = 0; i < kTasks; ++i) {
        contents.push_back(std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(2000 + i, quint32(i + 1))));
        server.handle("GET", QStringLiteral("/season/e%1.mkv").arg(i), RangeReply::handler(contents.back(), 1000));
    }
    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    QCoreApplication::processEvents();
    QList<DesktopDownloadSnapshot> published;
    connect(&m, &DesktopDownloadManager::snapshots, this,
            [&](const DesktopDownloadSnapshot &s) { published.append(s); });
    QStringList ids;
    bool handedOver = false;
    QTimer::singleShot(0, &m, [&] {
        Detached::run(&m, [](DesktopDownloadManager *m, QString base, QStringList *ids, bool *done) -> QCoro::Task<> {
            for (int i = 0; i < kTasks; ++i) {
                const auto task = co_await m->enqueue(std::nullopt, QStringLiteral("E%1").arg(i),
                                                      base + QStringLiteral("/season/e%1.mkv").arg(i));
                if (task)
                    ids->prepend(task->taskId); // newest first, as the list holds them
            }
            *done = true;
        }(&m, server.baseUrl(), &ids, &handedOver));
        QVERIFY(handedOver); // all of it in this one event
    });
    WAIT_FOR(handedOver && !published.isEmpty());
    QCOMPARE(ids.size(), kTasks);
    const auto idsOf = [](const DesktopDownloadSnapshot &s) {
        QStringList out;
        for (const DesktopDownloadTask &t : s.tasks)
            out << t.taskId;
        return out;
    };
    QCOMPARE(idsOf(published.first()), ids);
    for (const DesktopDownloadTask &t : published.first().tasks)
        QCOMPARE(t.status, Status::downloading);

    const auto allCompleted = [&] {
        return std::all_of(ids.cbegin(), ids.cend(), [&](const QString &id) {
            const auto t = taskOf(m, id);
            return t && t->status == Status::completed;
        });
    };
    WAIT_FOR_CALL_WITH_LIMIT(allCompleted, 60s);
    TestTasks::run(m.waitForPendingWrites());
    QCoreApplication::processEvents();
    // No snapshot ever held part of the season.
    for (const DesktopDownloadSnapshot &s : std::as_const(published))
        QCOMPARE(s.tasks.size(), kTasks);
    for (int i = 0; i < kTasks; ++i)
        QCOMPARE(readFile(taskOf(m, ids.at(kTasks - 1 - i))->localPath.value_or(QString())), *contents[size_t(i)]);
    // The list file holds the season in the same order.
    QFile stored(DesktopDownloadFiles::stateFile());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(
        idsOf(DesktopDownloadSnapshot::fromJson(JsonText::parse(std::string_view(stored.readAll().toStdString())))),
        ids);
}

void TestDownloadManager::queueOfOneHostHasNoClockWhileItWaits()
{
    // A season from one host: more tasks than the network layer runs at once (a few per host on
    // each download thread), so most wait in its queue. The server answers no head until the test
    // lets the requests that reached it go, a wave at a time. The clock passes the connect limit
    // while the first wave waits, then the head limit (counted from the start) while the second
    // does: a task that waited in the queue has used none of its limits.
    TestHome home;
    ScriptedServer server;
    ManualScheduler clock;
    constexpr int kTasks = 60;
    struct Waves
    {
        std::mutex mutex;
        std::condition_variable changed;
        int wave = 0;
        bool open = false;
        int held = 0;
    };
    const auto waves = std::make_shared<Waves>();
    const auto letGo = [&waves](bool all) {
        {
            const std::lock_guard lock(waves->mutex);
            ++waves->wave;
            waves->open = all;
        }
        waves->changed.notify_all();
    };
    const auto openOnExit = qScopeGuard([&letGo] { letGo(true); });
    const auto held = [&waves] {
        const std::lock_guard lock(waves->mutex);
        return waves->held;
    };
    std::vector<std::shared_ptr<const QByteArray>> contents;
    for (int i = 0; i < kTasks; ++i) {
        auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(16 * 1024 + i, quint32(i + 1)));
        contents.push_back(content);
        server.handle(
            "GET", QStringLiteral("/season/e%1.mkv").arg(i), [waves, content](const ScriptedServer::Request &r) {
                {
                    std::unique_lock lock(waves->mutex);
                    const int arrivedIn = waves->wave;
                    ++waves->held;
                    waves->changed.wait_for(lock, 30s, [&] { return waves->open || waves->wave > arrivedIn; });
                    --waves->held;
                }
                return RangeReply::make(r, content, 4096);
            });
    }
    DesktopDownloadManager m(shortOptions());
    const DesktopDownloadManager::Options limits = shortOptions();
    QStringList ids;
    for (int i = 0; i < kTasks; ++i) {
        const auto task = TestTasks::run(m.enqueue(std::nullopt, QStringLiteral("E%1").arg(i),
                                                   server.baseUrl() + QStringLiteral("/season/e%1.mkv").arg(i)));
        QVERIFY(task);
        ids.append(task->taskId);
    }
    const auto completed = [&] {
        return int(std::count_if(ids.cbegin(), ids.cend(), [&](const QString &id) {
            const auto t = taskOf(m, id);
            return t && t->status == Status::completed;
        }));
    };
    // Every request that has left the queue has reached the server, which holds it: no connection
    // is being made and each request out waits for its head (a connect limit that still runs, as
    // one armed at the queueing does, leaves the clock where a move would be no fair test).
    const auto settled = [&] {
        const int n = held();
        return n > 0 && clock.pendingOf(limits.connectTimeout) == 0 && clock.pendingOf(limits.headTimeout) == n;
    };
    TestTasks::waitUntil(settled, 5s);
    const int firstWave = held();
    QVERIFY2(firstWave < kTasks, "every task ran at once: nothing waited in the queue");
    // Tasks still waiting for their turn (the last ones of each thread) stop at once when paused
    // or deleted, and never ask.
    const int pausedAt = kTasks - 1;
    const int deletedAt = kTasks - 2;
    TestTasks::run(m.pauseTask(ids.at(pausedAt)));
    TestTasks::run(m.deleteTask(ids.at(deletedAt)));
    QVERIFY(!m.isRunning(ids.at(pausedAt)) && !m.isRunning(ids.at(deletedAt)));
    QCOMPARE(taskOf(m, ids.at(pausedAt))->status, Status::paused);
    QVERIFY(!taskOf(m, ids.at(deletedAt)));
    clock.advance(30s); // past the connect limit
    letGo(false);
    TestTasks::waitUntil([&] { return completed() >= firstWave && settled(); }, 10s);
    clock.advance(30s); // the head limit, counted from the start
    letGo(true);
    QVERIFY(TestTasks::run(m.resumeTask(ids.at(pausedAt))));

    WAIT_FOR_WITH_LIMIT(std::none_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return m.isRunning(id); }),
                        60s);
    for (int i = 0; i < kTasks; ++i) {
        if (i == deletedAt)
            continue;
        const auto t = *taskOf(m, ids.at(i));
        QVERIFY2(t.status == Status::completed,
                 qPrintable(QStringLiteral("task %1 of %2 (first wave %3): %4")
                                .arg(i)
                                .arg(kTasks)
                                .arg(firstWave)
                                .arg(t.errorMessage.value_or(QStringLiteral("not completed")))));
        QVERIFY2(readFile(*t.localPath) == *contents.at(size_t(i)), qPrintable(QStringLiteral("task %1").arg(i)));
    }
    // One request each: none was given up and asked again (and none for the deleted task).
    for (int i = 0; i < kTasks; ++i)
        QCOMPARE(server.count(QStringLiteral("/season/e%1.mkv").arg(i)), i == deletedAt ? 0 : 1);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadManager::everyConnectionAttemptHasItsLimit()
{
    // Six kept downloads from a host that never takes a connection (as many as a download thread
    // runs to one host), resumed together at the start: each one's attempt has its own 25 s,
    // however the network layer tells of the connections it makes for a burst of requests.
    TestHome home;
    UnansweredListener unanswered;
    ManualScheduler clock;
    DesktopDownloadSnapshot kept;
    kept.config.downloadDirectory = home.path() + "/dl";
    kept.lastUpdatedAt = DesktopDownloadFiles::nowLocal();
    QStringList ids;
    for (int i = 0; i < 6; ++i) {
        DesktopDownloadTask t;
        t.taskId = QStringLiteral("dl_1_00000%1").arg(i);
        t.url = unanswered.baseUrl() + QStringLiteral("/u%1.mkv").arg(i);
        t.title = QStringLiteral("U%1").arg(i);
        t.localPath = kept.config.downloadDirectory + QStringLiteral("/u%1.mkv").arg(i);
        t.fileName = QStringLiteral("u%1.mkv").arg(i);
        t.status = Status::downloading;
        t.updatedAt = kept.lastUpdatedAt;
        kept.tasks.append(t);
        ids.append(t.taskId);
    }
    writeFile(DesktopDownloadFiles::stateFile(), kept.encodeFile());
    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureAutoResume());
    WAIT_FOR(clock.pendingOf(shortOptions().connectTimeout) == 6);
    clock.advance(24'999ms);
    QVERIFY2(
        !TestTasks::waitUntil(
            [&] { return std::any_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return !m.isRunning(id); }); },
            1s),
        "ended before 25 s");
    clock.advance(1ms);
    WAIT_FOR(std::none_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return m.isRunning(id); }));
    for (const QString &id : ids) {
        const auto t = *taskOf(m, id);
        QCOMPARE(t.status, Status::failed);
        QCOMPARE(t.errorMessage.value_or(QString()), QStringLiteral("زمان پاسخ سرور به پایان رسید."));
    }
    TestTasks::run(m.waitForPendingWrites());
}
