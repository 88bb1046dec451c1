#include "download_manager_fixture.h"
#include "core/downloads/download_stream.h"
#include "small_disk.h"
#include "wait_for.h"

#include "core/platform/kernel_file_lock.h"

#include <QProcess>
#include <QStandardPaths>

// What a task says against what is on disk and on the server: a file changed on the server between
// two runs, a folder removed under a running download, a disk that fills up, the bytes a stopped
// task really holds.
class TestDownloadFilesOnDisk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void changedFileOnTheServerStartsAgain_data();
    void changedFileOnTheServerStartsAgain();
    void wholeFileOfAnotherVersionStartsAgain_data();
    void wholeFileOfAnotherVersionStartsAgain();
    void keptNameStaysInTheFolder_data();
    void keptNameStaysInTheFolder();
    void folderRemovedWhileDownloadingFails();
    void oneRunWritesAFileAtATime();
    void leftLocksLeaveTheFileFree_data();
    void leftLocksLeaveTheFileFree();
    void bytesWrittenByAnotherProgramStartAgain();
    void fullDiskIsNamed_data();
    void fullDiskIsNamed();
    void stoppedTasksShowTheBytesOnDisk();
};

void TestDownloadFilesOnDisk::changedFileOnTheServerStartsAgain_data()
{
    // The file is 4 MiB when the task begins; the task is paused at 1 MiB; the server's file then
    // changes (or not) before the resume.
    // What the server names versions by: "etag", "date", "weak" (a weak ETag alone) or "none";
    // "etag, whole answers only" (and "weak, …"): an ETag on its 200 answers and nothing on its 206
    // ones.
    QTest::addColumn<QString>("validator");
    QTest::addColumn<bool>("honoursIfRange");
    QTest::addColumn<qint64>("newSize"); // 0: the file does not change
    QTest::addColumn<bool>("storedByAnEarlierVersion"); // the task comes from a list without validators
    QTest::addColumn<int>("requests");
    QTest::newRow("ETag, If-Range honoured: the whole new file") << "etag" << true << 3 * kMiB << false << 2;
    QTest::newRow("Last-Modified, If-Range honoured") << "date" << true << 3 * kMiB << false << 2;
    QTest::newRow("If-Range ignored: a 206 of another total") << "etag" << false << 3 * kMiB << false << 3;
    QTest::newRow("If-Range ignored: a 206 of another ETag, same length") << "etag" << false << 4 * kMiB << false << 3;
    // A part that does not name its version may be of any file of that length.
    QTest::newRow("If-Range ignored: a 206 without the kept ETag, same length")
        << "etag, whole answers only" << false << 4 * kMiB << false << 3;
    QTest::newRow("a 206 without the kept ETag of an unchanged file starts again")
        << "etag, whole answers only" << false << 0LL << false << 3;
    QTest::newRow("no validator: a 206 of another total") << "none" << false << 3 * kMiB << false << 3;
    // A weak ETag cannot go out as If-Range: the resumed answer's own tag tells the change.
    QTest::newRow("weak ETag alone: a 206 of another weak ETag, same length")
        << "weak" << false << 4 * kMiB << false << 3;
    QTest::newRow("weak ETag alone: unchanged file resumes") << "weak" << false << 0LL << false << 2;
    // The same for a kept weak ETag as for a kept strong one.
    QTest::newRow("weak ETag alone: a 206 without the kept weak ETag, same length")
        << "weak, whole answers only" << false << 4 * kMiB << false << 3;
    QTest::newRow("a 206 without the kept weak ETag of an unchanged file starts again")
        << "weak, whole answers only" << false << 0LL << false << 3;
    QTest::newRow("list of an earlier version: a 206 of another total") << "etag" << false << 3 * kMiB << true << 2;
    QTest::newRow("unchanged file resumes") << "etag" << true << 0LL << false << 2;
}

void TestDownloadFilesOnDisk::changedFileOnTheServerStartsAgain()
{
    QFETCH(QString, validator);
    QFETCH(bool, honoursIfRange);
    QFETCH(qint64, newSize);
    QFETCH(bool, storedByAnEarlierVersion);
    QFETCH(int, requests);
    TestHome home;
    ScriptedServer server;
    const qint64 chunk = 256 * 1024;
    const bool weak = validator.startsWith(u"weak");
    const bool etag = validator.startsWith(u"etag");
    const auto version = [&](qint64 size, quint32 seed, const char *tag, const char *date) {
        return ChangingFile::Version{std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(size, seed)),
                                     etag       ? QByteArray(tag)
                                         : weak ? "W/" + QByteArray(tag)
                                                : QByteArray(),
                                     validator == u"date" ? QByteArray(date) : QByteArray()};
    };
    const ChangingFile::Version before = version(4 * kMiB, 7, "\"v1\"", "Sat, 01 Mar 2025 10:00:00 GMT");
    const ChangingFile::Version after =
        newSize ? version(newSize, 8, "\"v2\"", "Sun, 02 Mar 2025 10:00:00 GMT") : before;
    // What the task keeps of a version: the validator a resume sends, or the weak ETag it never sends.
    const auto keptOf = [&](const ChangingFile::Version &v) {
        return weak ? std::pair{QByteArray(), v.etag} : std::pair{v.etag + v.lastModified, QByteArray()};
    };
    const QByteArray keptBefore = keptOf(before).first;
    ChangingFile file(storedByAnEarlierVersion ? after : before, honoursIfRange, chunk,
                      !validator.endsWith(u"whole answers only"));
    server.handle("GET", "/c.mkv", file.handler());
    const QString url = server.baseUrl() + "/c.mkv";

    std::optional<DesktopDownloadManager> m;
    QString id = QStringLiteral("dl_1_000001");
    QString path;
    if (storedByAnEarlierVersion) {
        // A list written before tasks kept a validator: the first MiB on disk, the old total.
        const QString dir = home.path() + "/dl";
        path = dir + "/c.mkv";
        writeFile(path, before.content->left(kMiB));
        storeList(dir, url, path, "paused", kMiB, 4 * kMiB);
        m.emplace(shortOptions());
        file.gate.open();
    } else {
        m.emplace(shortOptions());
        const auto task = TestTasks::run(m->enqueue(std::nullopt, "Changing", url));
        QVERIFY(task);
        id = task->taskId;
        path = *task->localPath;
        file.gate.release(4);
        WAIT_FOR(fileSize(path) == kMiB);
        TestTasks::run(m->pauseTask(id));
        const auto paused = *taskOf(*m, id);
        QCOMPARE(paused.status, Status::paused);
        QCOMPARE(paused.downloadedBytes, kMiB);
        QCOMPARE(paused.totalBytes, 4 * kMiB);
        // The first answer's ETag or Last-Modified stays with the task.
        QCOMPARE(paused.validator.value_or(QString()).toLatin1(), keptBefore);
        QCOMPARE(paused.weakEtag.value_or(QString()).toLatin1(), keptOf(before).second);
        file.change(after);
        file.gate.open();
    }

    QVERIFY(TestTasks::run(m->resumeTask(id)));
    WAIT_FOR(!m->isRunning(id));
    TestTasks::run(m->waitForPendingWrites());

    // The file on disk is the server's file as it is now, byte for byte.
    QVERIFY2(readFile(path) == *after.content, "the file on disk is not the server's file");
    const auto t = *taskOf(*m, id);
    QCOMPARE(t.status, Status::completed);
    QCOMPARE(t.totalBytes, after.content->size());
    QCOMPARE(t.downloadedBytes, after.content->size());
    const QList<ScriptedServer::Request> asked = server.requestsTo("/c.mkv");
    QCOMPARE(asked.size(), requests);
    const ScriptedServer::Request &resumed = asked.at(storedByAnEarlierVersion ? 0 : 1);
    QCOMPARE(resumed.header("Range"), QByteArray("bytes=1048576-"));
    QCOMPARE(resumed.header("If-Range"), storedByAnEarlierVersion ? QByteArray() : keptBefore);
    if (requests > (storedByAnEarlierVersion ? 1 : 2)) {
        // The 206 was of another file: the whole file is asked for again.
        QVERIFY(asked.last().header("Range").isEmpty());
        QVERIFY(asked.last().header("If-Range").isEmpty());
    }
    QCOMPARE(t.validator.value_or(QString()).toLatin1(), keptOf(after).first);
    QCOMPARE(t.weakEtag.value_or(QString()).toLatin1(), keptOf(after).second);
    // The list file keeps the validator of the file now on disk.
    const auto stored =
        DesktopDownloadSnapshot::fromJson(JsonText::parse(readFile(DesktopDownloadFiles::stateFile()).toStdString()));
    QCOMPARE(stored.tasks.first().validator, t.validator);
    QCOMPARE(stored.tasks.first().weakEtag, t.weakEtag);
}

void TestDownloadFilesOnDisk::wholeFileOfAnotherVersionStartsAgain_data()
{
    // The whole file is on disk and the task not yet marked completed (the run ended between its
    // last write and the list's): the resume asks for the bytes past the end, and the server, which
    // has a file of the same length, answers 416 with the ETag of what it has now.
    QTest::addColumn<QByteArray>("firstTag"); // the ETag of the answer that began the task
    QTest::addColumn<QByteArray>("laterTag");
    QTest::addColumn<bool>("startsAgain");
    QTest::newRow("strong, a later ETag that is no entity tag") << QByteArray("\"a1\"") << QByteArray("a2") << true;
    QTest::newRow("weak, a later ETag that is no entity tag") << QByteArray("W/\"a1\"") << QByteArray("a2") << true;
    QTest::newRow("strong, another tag") << QByteArray("\"a1\"") << QByteArray("\"a2\"") << true;
    QTest::newRow("weak, another weak tag") << QByteArray("W/\"a1\"") << QByteArray("W/\"a2\"") << true;
    QTest::newRow("strong, the same tag: whole already") << QByteArray("\"a1\"") << QByteArray("\"a1\"") << false;
    QTest::newRow("weak, the same tag: whole already") << QByteArray("W/\"a1\"") << QByteArray("W/\"a1\"") << false;
}

void TestDownloadFilesOnDisk::wholeFileOfAnotherVersionStartsAgain()
{
    QFETCH(QByteArray, firstTag);
    QFETCH(QByteArray, laterTag);
    QFETCH(bool, startsAgain);
    TestHome home;
    ScriptedServer server;
    const qint64 size = 200'000;
    const QByteArray before = RangeReply::pseudoRandomBytes(size, 7);
    const auto now = std::make_shared<const QByteArray>(startsAgain ? RangeReply::pseudoRandomBytes(size, 8) : before);
    server.handle("GET", "/w.mkv", [now, laterTag](const ScriptedServer::Request &request) {
        ScriptedServer::Reply r = RangeReply::make(request, now, 64 * 1024);
        r.headers.append({"ETag", laterTag});
        return r;
    });
    const QString dir = home.path() + "/dl";
    const QString path = dir + "/w.mkv";
    writeFile(path, before);
    DesktopDownloadSnapshot s;
    s.config.downloadDirectory = dir;
    s.lastUpdatedAt = DesktopDownloadFiles::nowLocal();
    DesktopDownloadTask t;
    t.taskId = QStringLiteral("dl_1_000001");
    t.url = server.baseUrl() + "/w.mkv";
    t.title = QStringLiteral("Whole");
    t.localPath = path;
    t.fileName = QStringLiteral("w.mkv");
    t.status = Status::downloading;
    t.downloadedBytes = size;
    t.totalBytes = size;
    t.validator = DownloadStream::validatorOf(firstTag, std::nullopt);
    t.weakEtag = DownloadStream::weakEtagOf(firstTag);
    t.updatedAt = s.lastUpdatedAt;
    s.tasks.append(t);
    writeFile(DesktopDownloadFiles::stateFile(), s.encodeFile());

    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureAutoResume());
    WAIT_FOR(taskOf(m, t.taskId)->status == Status::completed);
    TestTasks::run(m.waitForPendingWrites());
    QVERIFY2(readFile(path) == *now, "the file on disk is not the server's file");
    const QList<ScriptedServer::Request> asked = server.requestsTo("/w.mkv");
    QCOMPARE(asked.size(), startsAgain ? 2 : 1);
    QCOMPARE(asked.first().header("Range"), QByteArray("bytes=200000-"));
    if (startsAgain)
        QVERIFY(asked.last().header("Range").isEmpty());
}

void TestDownloadFilesOnDisk::keptNameStaysInTheFolder_data()
{
    // A kept task without a path (a list edited by hand, or written by another program): its file
    // name is cleaned as a new one is, and the file is made inside the download folder.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("madeAs");
    QTest::newRow("parent folders") << "../../outside.mp4"
                                    << "outside.mp4";
    QTest::newRow("parent folders, backslashes") << "..\\..\\outside.mp4"
                                                 << "outside.mp4";
    QTest::newRow("a whole path") << "/elsewhere/outside.mp4"
                                  << "outside.mp4";
    QTest::newRow("forbidden characters") << "a:b?*|c.mp4"
                                          << "a b c.mp4";
    QTest::newRow("the parent folder itself: a name from the title") << ".."
                                                                     << "Kept.mkv";
    QTest::newRow("a plain name") << "Episode 1.mp4"
                                  << "Episode 1.mp4";
}

void TestDownloadFilesOnDisk::keptNameStaysInTheFolder()
{
    QFETCH(QString, fileName);
    QFETCH(QString, madeAs);
    TestHome home;
    ScriptedServer server;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(50'000));
    server.handle("GET", "/k.mkv", RangeReply::handler(content, 16 * 1024));
    const QString dir = home.path() + "/a/b/dl";
    QVERIFY(QDir().mkpath(dir));
    // downloads.json with the task as kept: no path, the name as it stands.
    DesktopDownloadSnapshot kept;
    kept.config.downloadDirectory = dir;
    kept.lastUpdatedAt = DesktopDownloadFiles::nowLocal();
    DesktopDownloadTask task;
    task.taskId = QStringLiteral("dl_1_000001");
    task.url = server.baseUrl() + "/k.mkv";
    task.title = QStringLiteral("Kept");
    task.fileName = fileName;
    task.status = Status::paused;
    task.updatedAt = kept.lastUpdatedAt;
    kept.tasks.append(task);
    const QByteArray list = kept.encodeFile();
    QVERIFY(!list.contains("localPath\": \""));
    writeFile(DesktopDownloadFiles::stateFile(), list);

    DesktopDownloadManager m(shortOptions());
    TestTasks::run(m.ensureInitialized());
    QCOMPARE(m.snapshot().tasks.size(), 1);
    QVERIFY(TestTasks::run(m.resumeTask("dl_1_000001")));
    WAIT_FOR(!m.isRunning("dl_1_000001"));
    TestTasks::run(m.waitForPendingWrites());
    const auto t = *taskOf(m, "dl_1_000001");
    QCOMPARE(t.status, Status::completed);
    QCOMPARE(t.localPath.value_or(QString()), dir + u'/' + madeAs);
    QCOMPARE(readFile(dir + u'/' + madeAs), *content);
    // Nothing was made beside or above the folder.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{madeAs});
    QCOMPARE(QDir(home.path() + "/a").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"b"});
    QVERIFY(!QFileInfo::exists(home.path() + "/outside.mp4"));
}

void TestDownloadFilesOnDisk::folderRemovedWhileDownloadingFails()
{
    GatedDownload d("/gone.mkv", 200'000, 20'000);
    DesktopDownloadManager &m = *d.manager;
    QVERIFY(d.start("Gone"));
    QVERIFY(d.receiveFirstChunks(3));
    // The folder goes while the body is written into the open file.
    QVERIFY(QDir(QFileInfo(d.path).absolutePath()).removeRecursively());
    d.gate.open();
    WAIT_FOR(!m.isRunning(d.id));
    auto t = *taskOf(m, d.id);
    QCOMPARE(t.status, Status::failed);
    QCOMPARE(t.errorMessage.value_or(QString()), QStringLiteral("فایل دانلود در مسیر ذخیره پیدا نشد."));
    QCOMPARE(t.downloadedBytes, 0);
    QVERIFY(!QFileInfo::exists(d.path));

    // A resume makes the folder again and starts from zero.
    QVERIFY(TestTasks::run(m.resumeTask(d.id)));
    WAIT_FOR(!m.isRunning(d.id));
    t = *taskOf(m, d.id);
    QCOMPARE(t.status, Status::completed);
    QVERIFY(d.server.requestsTo("/gone.mkv").last().header("Range").isEmpty());
    QCOMPARE(readFile(d.path), *d.content);
    TestTasks::run(m.waitForPendingWrites());
}

// Two clients started on the same folders (two managers on one list file): while the first
// downloads a file, the second's run of that task is refused and leaves the file alone.
void TestDownloadFilesOnDisk::oneRunWritesAFileAtATime()
{
    GatedDownload d("/one.mkv", 200'000, 20'000);
    DesktopDownloadManager &first = *d.manager;
    QVERIFY(d.start("One"));
    QVERIFY(d.receiveFirstChunks(3));
    TestTasks::run(first.waitForPendingWrites());

    DesktopDownloadManager second(shortOptions());
    TestTasks::run(second.ensureInitialized());
    QCOMPARE(taskOf(second, d.id)->status, Status::downloading);
    TestTasks::run(second.ensureAutoResume());
    WAIT_FOR(!second.isRunning(d.id));
    const auto refused = *taskOf(second, d.id);
    QCOMPARE(refused.status, Status::failed);
    QCOMPARE(refused.errorMessage.value_or(QString()),
             QStringLiteral("این فایل در حال دانلود در اجرای دیگری از برنامه است."));
    QCOMPARE(d.server.requestsTo("/one.mkv").size(), 1);
    QCOMPARE(readFile(d.path), d.content->left(60'000));

    // The first run goes on to the end; the file is the server's, byte for byte.
    d.gate.open();
    WAIT_FOR(!first.isRunning(d.id));
    QCOMPARE(taskOf(first, d.id)->status, Status::completed);
    QVERIFY2(readFile(d.path) == *d.content, "the file on disk is not the server's file");
    // Once it has ended the file is free again: the second client may run the task.
    QVERIFY(TestTasks::run(second.resumeTask(d.id)));
    WAIT_FOR(!second.isRunning(d.id));
    QCOMPARE(taskOf(second, d.id)->status, Status::completed);
    QVERIFY2(readFile(d.path) == *d.content, "the file on disk is not the server's file");
    TestTasks::run(second.waitForPendingWrites());
    TestTasks::run(first.waitForPendingWrites());
}

void TestDownloadFilesOnDisk::leftLocksLeaveTheFileFree_data()
{
    // What lies beside the download when its task is resumed: a file named "<name>.lock" (left by a
    // run killed while it made its lock, or the user's own), the program's own lock file, or that
    // lock held by a live process. busy: the run is refused as another run's.
    QTest::addColumn<QString>("left");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("busy");
    QTest::newRow("a 0-byte .lock of a run killed while it made it") << ".lock" << QByteArray() << 0 << false;
    QTest::newRow("a .lock and a .lock.rmlock of a run killed while it broke it")
        << ".lock+rmlock" << QByteArray("4711\ntarvio\nhost\n") << 0 << false;
    QTest::newRow("the user's own .lock, new") << ".lock" << QByteArray("my notes on the film\n") << 0 << false;
    QTest::newRow("the user's own .lock, an hour old")
        << ".lock" << QByteArray("my notes on the film\n") << 3600 << false;
    QTest::newRow("the program's lock file, left by a killed run") << "own" << QByteArray() << 0 << false;
    QTest::newRow("the program's lock, held by a live process") << "held" << QByteArray() << 0 << true;
}

// A file beside a download that no live run holds never keeps its task from running, and a user's
// file is left as it is, whatever its age; only a lock that a live process holds refuses the run.
void TestDownloadFilesOnDisk::leftLocksLeaveTheFileFree()
{
    QFETCH(QString, left);
    QFETCH(QByteArray, bytes);
    QFETCH(int, ageSeconds);
    QFETCH(bool, busy);
    TestHome home;
    ManualScheduler clock;
    ScriptedServer server;
    const auto content = std::make_shared<const QByteArray>(RangeReply::pseudoRandomBytes(kMiB, 11));
    server.handle("GET", "/l.mkv", RangeReply::handler(content, 64 * 1024));
    const QString dir = home.path() + "/dl";
    const QString path = dir + "/l.mkv";
    const qint64 partial = 300'000;
    writeFile(path, content->left(partial));
    storeList(dir, server.baseUrl() + "/l.mkv", path, "paused", partial, content->size());
    const QString id = QStringLiteral("dl_1_000001");
    const QString userLock = path + ".lock";
    const QString ownLock = dir + "/.l.mkv.tarvio-lock";

    QProcess holder;
    const auto endHolder = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished();
    });
    if (left.startsWith(u".lock")) {
        writeFile(userLock, bytes);
        if (left.endsWith(u"rmlock"))
            writeFile(userLock + ".rmlock", QByteArray());
        if (ageSeconds > 0) {
            QFile f(userLock);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
    } else if (left == u"own") {
        writeFile(ownLock, QByteArray());
    } else {
        // Another process of the program, as far as the lock tells: flock(1) holds the same lock.
        const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flock.isEmpty())
            QSKIP("no flock program to hold the lock from another process");
        // -o: the command it runs holds no copy of the lock, so that ending flock lets go of it.
        holder.start(flock, {QStringLiteral("-o"), ownLock, QStringLiteral("sleep"), QStringLiteral("120")});
        QVERIFY(holder.waitForStarted());
        WAIT_FOR(KernelFileLock(ownLock).tryLock() == KernelFileLock::Result::heldElsewhere);
    }
    const QFileInfo userBefore(userLock);
    const QDateTime userTime = userBefore.exists() ? userBefore.lastModified() : QDateTime();

    DesktopDownloadManager m(shortOptions());
    QVERIFY(TestTasks::run(m.resumeTask(id)));
    WAIT_FOR(!m.isRunning(id));
    TestTasks::run(m.waitForPendingWrites());
    if (busy) {
        const auto refused = *taskOf(m, id);
        QCOMPARE(refused.status, Status::failed);
        QCOMPARE(refused.errorMessage.value_or(QString()),
                 QStringLiteral("این فایل در حال دانلود در اجرای دیگری از برنامه است."));
        QCOMPARE(server.requestsTo("/l.mkv").size(), 0);
        QCOMPARE(readFile(path), content->left(partial));
        // Once that process has ended, the file is free.
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(TestTasks::run(m.resumeTask(id)));
        WAIT_FOR(!m.isRunning(id));
        TestTasks::run(m.waitForPendingWrites());
    }
    const auto t = *taskOf(m, id);
    QCOMPARE(t.status, Status::completed);
    QVERIFY2(readFile(path) == *content, "the file on disk is not the server's file");
    QCOMPARE(server.requestsTo("/l.mkv").first().header("Range"),
             QByteArray("bytes=") + QByteArray::number(partial) + "-");
    // The user's file as it was; a lock file the run made itself is gone.
    if (left.startsWith(u".lock")) {
        QCOMPARE(readFile(userLock), bytes);
        QCOMPARE(QFileInfo(userLock).lastModified(), userTime);
        QVERIFY(!QFileInfo::exists(ownLock));
    }
}

// Another program writes into the file while it downloads: the task fails saying so (the file is
// there), and a resume does not ask for a range past the end of the file the task knows (which
// would fail for ever) but starts again from byte 0.
void TestDownloadFilesOnDisk::bytesWrittenByAnotherProgramStartAgain()
{
    GatedDownload d("/other.mkv", 200'000, 20'000);
    DesktopDownloadManager &m = *d.manager;
    QVERIFY(d.start("Other"));
    QVERIFY(d.receiveFirstChunks(3));
    {
        QFile f(d.path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(f.write(QByteArray(300'000, 'z')), 300'000);
    }
    d.gate.open();
    WAIT_FOR(!m.isRunning(d.id));
    auto t = *taskOf(m, d.id);
    QCOMPARE(t.status, Status::failed);
    QCOMPARE(t.errorMessage.value_or(QString()), QStringLiteral("فایل دانلود در مسیر ذخیره تغییر کرد."));
    QCOMPARE(t.totalBytes, 200'000);
    QCOMPARE(t.downloadedBytes, fileSize(d.path));
    QVERIFY(t.downloadedBytes > t.totalBytes);

    QVERIFY(TestTasks::run(m.resumeTask(d.id)));
    WAIT_FOR(!m.isRunning(d.id));
    t = *taskOf(m, d.id);
    QCOMPARE(t.status, Status::completed);
    const auto asked = d.server.requestsTo("/other.mkv");
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked.last().header("Range").isEmpty());
    QVERIFY2(readFile(d.path) == *d.content, "the file on disk is not the server's file");
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadFilesOnDisk::fullDiskIsNamed_data()
{
    // What is left free on the download folder's disk once the first chunk is on it.
    QTest::addColumn<qint64>("leftFree");
    QTest::newRow("no byte free") << 0LL;
    // The next write fits in part: the system cuts it short before it says why.
    QTest::newRow("room for part of a write") << 40LL * 1024;
}

void TestDownloadFilesOnDisk::fullDiskIsNamed()
{
    QFETCH(qint64, leftFree);
    const qint64 chunk = 256 * 1024;
    GatedDownload d("/big.mkv", 4 * chunk, chunk);
    const QString dir = DesktopDownloadFiles::defaultDownloadDirectory();
    SMALL_DISK_OR_SKIP(disk, dir, 2 * kMiB);
    DesktopDownloadManager &m = *d.manager;
    QVERIFY(d.start("Big"));
    QVERIFY(d.receiveFirstChunks(1));
    QVERIFY(disk.fill(leftFree));
    d.gate.open();
    WAIT_FOR(!m.isRunning(d.id));
    const auto t = *taskOf(m, d.id);
    QCOMPARE(t.status, Status::failed);
    QCOMPARE(t.errorMessage.value_or(QString()), QStringLiteral("فضای کافی برای دانلود ندارید."));
    // The file keeps what was written, and the task says so: a resume continues from there.
    QCOMPARE(t.downloadedBytes, fileSize(d.path));
    QCOMPARE(readFile(d.path), d.content->left(fileSize(d.path)));
    QVERIFY(fileSize(d.path) >= chunk);

    // Room again: the resume ends the file whole.
    disk.release();
    QVERIFY(TestTasks::run(m.resumeTask(d.id)));
    WAIT_FOR(!m.isRunning(d.id));
    QCOMPARE(taskOf(m, d.id)->status, Status::completed);
    QCOMPARE(readFile(d.path), *d.content);
    TestTasks::run(m.waitForPendingWrites());
}

void TestDownloadFilesOnDisk::stoppedTasksShowTheBytesOnDisk()
{
    // The list says what the last progress report said; the files hold more, or are gone.
    TestHome home;
    const QString dir = home.path() + "/dl";
    DesktopDownloadSnapshot s = DesktopDownloadSnapshot::defaultSnapshot(DesktopDownloadFiles::nowLocal());
    s.config.downloadDirectory = dir;
    for (const auto &[id, status, listed] :
         {std::tuple{"dl_f", Status::failed, 100}, std::tuple{"dl_p", Status::paused, 500},
          std::tuple{"dl_c", Status::completed, 5}, std::tuple{"dl_n", Status::failed, 7}}) {
        DesktopDownloadTask t;
        t.taskId = id;
        t.url = "http://127.0.0.1:1/" + QString(id);
        t.title = id;
        t.fileName = QString(id) + ".mkv";
        if (t.taskId != u"dl_n")
            t.localPath = dir + "/" + t.fileName;
        t.status = status;
        t.downloadedBytes = listed;
        t.totalBytes = 1000;
        t.updatedAt = s.lastUpdatedAt;
        s.tasks.append(t);
    }
    const QByteArray listFile = s.encodeFile();
    writeFile(DesktopDownloadFiles::stateFile(), listFile);
    writeFile(dir + "/dl_f.mkv", QByteArray(300, 'f'));

    DesktopDownloadManager m(shortOptions());
    QList<DesktopDownloadSnapshot> published;
    connect(&m, &DesktopDownloadManager::snapshots, this,
            [&](const DesktopDownloadSnapshot &snapshot) { published.append(snapshot); });
    TestTasks::run(m.ensureInitialized());
    QCOMPARE(taskOf(m, "dl_f")->downloadedBytes, 300); // the partial file's size
    QCOMPARE(taskOf(m, "dl_p")->downloadedBytes, 0); // its file is gone
    QCOMPARE(taskOf(m, "dl_c")->downloadedBytes, 5); // a finished task keeps its count
    QCOMPARE(taskOf(m, "dl_n")->downloadedBytes, 7); // no path: nothing to measure
    WAIT_FOR(!published.isEmpty() && published.last() == m.snapshot());
    // Loading writes nothing.
    QCOMPARE(readFile(DesktopDownloadFiles::stateFile()), listFile);

    // Stopping a failed task takes the size its file has then.
    writeFile(dir + "/dl_f.mkv", QByteArray(400, 'f'));
    TestTasks::run(m.pauseTask("dl_f"));
    QCOMPARE(taskOf(m, "dl_f")->status, Status::paused);
    QCOMPARE(taskOf(m, "dl_f")->downloadedBytes, 400);
    TestTasks::run(m.waitForPendingWrites());
}

QTEST_GUILESS_MAIN(TestDownloadFilesOnDisk)
#include "tst_download_files_on_disk.moc"
