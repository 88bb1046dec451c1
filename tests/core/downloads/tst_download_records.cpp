#include "core/json/json_text.h"
#include "core/downloads/desktop_download_models.h"
#include "core/downloads/download_file_names.h"
#include "core/downloads/download_stream.h"
#include "manual_scheduler.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace json = boost::json;
using Status = DesktopDownloadStatus;

namespace {

// Takes QString so that rows and raw literals, which may hold Persian text, can be passed as they
// are.
json::value parse(const QString &text)
{
    return JsonText::parse(text);
}

// Expected paths are put together with this rather than a fixed "/", so the same rows hold where
// the platform separates folders with a backslash.
QString sep()
{
    return QDir::separator();
}

// A task with all optional texts filled, so that a field lost on the way through JSON or copyWith
// shows up as a difference. The title carries a backslash, quotes, a line break and a zero-width
// non-joiner, which are the characters most likely to be damaged by escaping.
DesktopDownloadTask sampleTask()
{
    DesktopDownloadTask t;
    t.taskId = "dl_1765000000123000_00ab12";
    t.url = "https://cdn.example/f/Film.2024.mkv?token=a\"b";
    t.title = "فیلم \u200cنمونه \\ \"quoted\"\nدوم";
    t.posterUrl = "https://cdn.example/p.jpg";
    t.status = Status::failed;
    // Above 4,294,967,295, so a count squeezed into 32 bits anywhere on the way would come back
    // changed.
    t.downloadedBytes = 5'000'000'000;
    t.totalBytes = 9'000'000'000;
    t.speedBytesPerSec = 1'073'741'824;
    t.etaSeconds = 3725;
    t.manualPaused = true;
    t.localPath = "/d/Film.mkv";
    t.fileName = "Film.mkv";
    t.errorMessage = "زمان پاسخ سرور به پایان رسید.";
    // 89 ms needs a leading zero when written (".089"); without it the time would read back as 890
    // ms. Local time is used because the file form carries no offset.
    t.updatedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::LocalTime);
    // The quotes belong to the entity tag itself and must survive storage, since the tag is later
    // compared and sent with them.
    t.validator = "\"5f3a-400000\"";
    t.weakEtag = "W/\"5f3a\"";
    return t;
}

} // namespace

// QtTest runs each private slot as a test, except that a name ending in _data is called first to
// supply rows for its partner. The two names must therefore stay in step: after renaming only one
// of them, the test would run without a table and its QFETCH calls would fail.
class TestDownloadRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileKeepsKeyOrderAndReadsBackExactly();
    void lenientTaskReading_data();
    void lenientTaskReading();
    void requiredTextsDropOnlyTheirTask();
    void snapshotReading_data();
    void snapshotReading();
    void timesAcceptedWhenReading_data();
    void timesAcceptedWhenReading();
    void writtenTimesReadBack_data();
    void writtenTimesReadBack();
    void progress_data();
    void progress();
    void copyWithKeepsWhatIsNotGiven();
    void copyWithTakesEachGivenField();
    void counts();
    void filePlaces_data();
    void filePlaces();
    void joinPath_data();
    void joinPath();
    void taskId();
    void sanitizeFileName_data();
    void sanitizeFileName();
    void fileNames_data();
    void fileNames();
    void splitters_data();
    void splitters();
    void uniquePath();
    void namesWithinTheByteBound_data();
    void namesWithinTheByteBound();
    void contentRange_data();
    void contentRange();
    void validators_data();
    void validators();
};

// Encodes a snapshot of two tasks, looks at the parsed JSON for key order, nulls and number kinds,
// then looks at the raw bytes for layout and escaping, and at last reads the value back and
// expects the same snapshot. Two kinds of check are needed: a round trip alone would also pass if
// writer and reader changed together, which would leave files already on disk unreadable.
void TestDownloadRecords::fileKeepsKeyOrderAndReadsBackExactly()
{
    DesktopDownloadSnapshot s;
    s.config.downloadDirectory = "/home/u/Downloads/TarvioDownloads";
    s.tasks = {sampleTask(), sampleTask()};
    // The second task has its own id and no optional texts, so one file covers both the filled and
    // the null form of those keys.
    s.tasks[1].taskId = "dl_2_000000";
    s.tasks[1].posterUrl.reset();
    s.tasks[1].localPath.reset();
    s.tasks[1].errorMessage.reset();
    s.tasks[1].validator.reset();
    s.tasks[1].weakEtag.reset();
    s.tasks[1].status = Status::downloading;
    s.lastUpdatedAt = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 5), Qt::LocalTime);

    const QByteArray bytes = s.encodeFile();
    const json::value v = JsonText::parse(bytes.toStdString());
    // A boost::json object keeps its keys in the order they were read, so walking it gives the
    // order in the file.
    QStringList top;
    for (const auto &kv : v.get_object())
        top << JsonText::toQString(kv.key());
    QCOMPARE(top, QStringList({"config", "tasks", "lastUpdatedAt"}));
    QStringList keys;
    for (const auto &kv : v.at("tasks").at(0).get_object())
        keys << JsonText::toQString(kv.key());
    QCOMPARE(keys,
             QStringList({"taskId", "url", "title", "posterUrl", "status", "downloadedBytes", "totalBytes",
                          "speedBytesPerSec", "etaSeconds", "manualPaused", "localPath", "fileName", "errorMessage",
                          "updatedAt", "validator", "weakEtag"}));
    // at() throws on a missing key, so these checks ask for more than an absent value: the key has
    // to be written, with null in it.
    const json::object &second = v.at("tasks").at(1).get_object();
    QVERIFY(second.at("posterUrl").is_null() && second.at("localPath").is_null()
            && second.at("errorMessage").is_null());
    // The version of the file kept with the task: written, and null when none.
    QCOMPARE(JsonText::toQString(v.at("tasks").at(0).at("validator").get_string()), QStringLiteral("\"5f3a-400000\""));
    QVERIFY(second.at("validator").is_null());
    QCOMPARE(JsonText::toQString(v.at("tasks").at(0).at("weakEtag").get_string()), QStringLiteral("W/\"5f3a\""));
    QVERIFY(second.at("weakEtag").is_null());
    // The file holds the bare name of the status; the longer form with the type in front comes
    // from desktopDownloadStatusText, checked at the end.
    QCOMPARE(JsonText::toQString(second.at("status").get_string()), QStringLiteral("downloading"));
    // 5,000,000,000 has to be written as a whole number; a form such as 5e9 would be parsed as a
    // double and fail here.
    QVERIFY(v.at("tasks").at(0).at("downloadedBytes").is_int64());
    // 5 ms is padded to three digits, and there is neither "Z" nor an offset after it.
    QCOMPARE(JsonText::toQString(v.at("lastUpdatedAt").get_string()), QStringLiteral("2026-12-31T23:59:59.005"));
    // Two-space indent, Persian written as it is.
    QVERIFY(bytes.startsWith("{\n  \"config\": {\n    \"downloadDirectory\""));
    QVERIFY(bytes.contains(QStringLiteral("زمان پاسخ سرور").toUtf8()));
    // In the file this reads \"quoted\"\n, with the quotes and the line break of the title
    // escaped.
    QVERIFY(bytes.contains("\\\"quoted\\\"\\n"));

    QCOMPARE(DesktopDownloadSnapshot::fromJson(v), s);
    QCOMPARE(desktopDownloadStatusText(Status::paused), QStringLiteral("DesktopDownloadStatus.paused"));
}

// Each row adds keys to an otherwise minimal task and lists what must come out. The first row
// shows the defaults the others fall back to: status paused, 0 bytes downloaded, -1 for an unknown
// total and remaining time, not paused by hand. A bad optional value costs only that value, never
// the task.
void TestDownloadRecords::lenientTaskReading_data()
{
    QTest::addColumn<QString>("extra"); // keys added to a task with the four required texts
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("downloaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("eta");
    QTest::addColumn<bool>("manualPaused");
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QString>("weakEtag");
    // A list of an earlier version has no "validator" nor "weakEtag".
    QTest::newRow("nothing else") << ""
                                  << "paused" << 0LL << -1LL << -1LL << false << "none"
                                  << "none";
    // The blanks around the tag are trimmed, the quotes inside stay: " \"v1\" " in JSON becomes
    // "v1" with its quotes.
    QTest::newRow("validator") << "\"validator\":\" \\\"v1\\\" \""
                               << "paused" << 0LL << -1LL << -1LL << false << "\"v1\""
                               << "none";
    QTest::newRow("weak ETag") << "\"weakEtag\":\" W/\\\"v1\\\" \""
                               << "paused" << 0LL << -1LL << -1LL << false << "none"
                               << "W/\"v1\"";
    QTest::newRow("blank validator") << R"("validator":"  ")"
                                     << "paused" << 0LL << -1LL << -1LL << false << "none"
                                     << "none";
    // Status names are matched with their case, so "Downloading" is unknown and falls back to
    // paused; the next row shows that blanks around a known name do no harm.
    QTest::newRow("capital status") << R"("status":"Downloading")"
                                    << "paused" << 0LL << -1LL << -1LL << false << "none"
                                    << "none";
    QTest::newRow("status with blanks") << R"("status":" completed ")"
                                        << "completed" << 0LL << -1LL << -1LL << false << "none"
                                        << "none";
    // A whole number inside a text is accepted after trimming.
    QTest::newRow("total as text") << R"("totalBytes":" 1200 ")"
                                   << "paused" << 0LL << 1200LL << -1LL << false << "none"
                                   << "none";
    // Reals are cut towards zero: 12.9 gives 12 and -3.7 gives -3, where rounding down would give
    // -4.
    QTest::newRow("total as real") << R"("totalBytes":12.9,"etaSeconds":-3.7)"
                                   << "paused" << 0LL << 12LL << -3LL << false << "none"
                                   << "none";
    // A sign is allowed in a text, and a negative number is taken as it stands rather than
    // replaced by the default.
    QTest::newRow("signed texts") << R"("downloadedBytes":"+42","etaSeconds":"-5")"
                                  << "paused" << 42LL << -1LL << -5LL << false << "none"
                                  << "none";
    // A text must be a whole number. "4.5" is refused and gives 0, although the JSON number 4.5
    // would be cut to 4 by the rule above.
    QTest::newRow("fraction text and word") << R"("downloadedBytes":"4.5","totalBytes":"many")"
                                            << "paused" << 0LL << -1LL << -1LL << false << "none"
                                            << "none";
    QTest::newRow("array and null") << R"("downloadedBytes":[1],"totalBytes":null)"
                                    << "paused" << 0LL << -1LL << -1LL << false << "none"
                                    << "none";
    QTest::newRow("paused true") << R"("manualPaused":true)"
                                 << "paused" << 0LL << -1LL << -1LL << true << "none"
                                 << "none";
    // Only the JSON value true counts; the text "true" and the number 1 both leave the flag off.
    QTest::newRow("paused as text") << R"("manualPaused":"true")"
                                    << "paused" << 0LL << -1LL << -1LL << false << "none"
                                    << "none";
    QTest::newRow("paused as 1") << R"("manualPaused":1)"
                                 << "paused" << 0LL << -1LL << -1LL << false << "none"
                                 << "none";
}

// Puts the row's keys behind the four required texts and reads the task. The base object is itself
// untidy: the id has blanks around it and the title is the number 7, so each row also checks that
// texts are trimmed and that a number is taken as text.
void TestDownloadRecords::lenientTaskReading()
{
    QFETCH(QString, extra);
    QFETCH(QString, status);
    QFETCH(qint64, downloaded);
    QFETCH(qint64, total);
    QFETCH(qint64, eta);
    QFETCH(bool, manualPaused);
    ManualScheduler clock;
    QString text = R"({"taskId":" dl_1 ","url":"u","title":7,"fileName":"b.bin")";
    // The comma goes in only with something after it; a trailing comma would make the JSON invalid
    // and the row would fail for the wrong reason.
    if (!extra.isEmpty())
        text += u',' + extra;
    text += u'}';
    const auto t = DesktopDownloadTask::fromJson(parse(text));
    QVERIFY(t);
    QCOMPARE(t->taskId, QStringLiteral("dl_1"));
    QCOMPARE(t->title, QStringLiteral("7"));
    QCOMPARE(desktopDownloadStatusName(t->status), status);
    QCOMPARE(t->downloadedBytes, downloaded);
    QCOMPARE(t->totalBytes, total);
    QCOMPARE(t->etaSeconds, eta);
    QCOMPARE(t->speedBytesPerSec, 0);
    QCOMPARE(t->manualPaused, manualPaused);
    // With no "updatedAt" in the JSON the reader puts in the current time. That time is taken
    // inside fromJson and compared with a second reading here, so the clock must not move on
    // between the two.
    QCOMPARE(t->updatedAt, DesktopDownloadFiles::nowLocal());
    QCOMPARE(t->localPath, std::nullopt);
    QFETCH(QString, validator);
    // "none" stands for an absent text. It cannot be mistaken for a tag, since the tags in the
    // table carry quotes.
    QCOMPARE(t->validator.value_or(QStringLiteral("none")), validator);
    QFETCH(QString, weakEtag);
    QCOMPARE(t->weakEtag.value_or(QStringLiteral("none")), weakEtag);
}

// Of the six entries only "a" and "e" survive, in their order. "b" lacks its file name, "c" has a
// blank one, "d" has null for its address, and the fifth entry is no object at all. One unusable
// entry must not cost the user the rest of the list.
void TestDownloadRecords::requiredTextsDropOnlyTheirTask()
{
    const auto s = DesktopDownloadSnapshot::fromJson(parse(R"({"tasks":[
        {"taskId":"a","url":"u","title":"t","fileName":"f","posterUrl":"  ","errorMessage":" e "},
        {"taskId":"b","url":"u","title":"t"},
        {"taskId":"c","url":"u","title":"t","fileName":"  "},
        {"taskId":"d","url":null,"title":"t","fileName":"f"},
        "not a task",
        {"taskId":"e","url":"u","title":"t","fileName":"f","localPath":" /x/f "}]})"));
    QCOMPARE(s.tasks.size(), 2);
    QCOMPARE(s.tasks.at(0).taskId, QStringLiteral("a"));
    // Optional texts follow a milder rule than required ones: a blank one becomes absent and the
    // task stays, and others are trimmed, so " e " is read as "e".
    QCOMPARE(s.tasks.at(0).posterUrl, std::nullopt);
    QCOMPARE(s.tasks.at(0).errorMessage, QString("e"));
    QCOMPARE(s.tasks.at(1).taskId, QStringLiteral("e"));
    QCOMPARE(s.tasks.at(1).localPath, QString("/x/f"));
}

// The two flags tell which parts fall back: defaultFolder for the standard download folder,
// nowTime for the current time as lastUpdatedAt. None of the rows yields a task.
void TestDownloadRecords::snapshotReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("defaultFolder");
    QTest::addColumn<bool>("nowTime");
    QTest::newRow("not an object") << "[1,2]" << true << true;
    // The parts are read independently: a missing config and a "tasks" that is an object instead
    // of a list do not stop the valid time from being kept.
    QTest::newRow("no config") << R"({"tasks":{},"lastUpdatedAt":"2026-01-02T03:04:05.006"})" << true << false;
    // A blank folder counts as not given, and a time that cannot be read is replaced by the
    // current one.
    QTest::newRow("empty folder") << R"({"config":{"downloadDirectory":"  "},"lastUpdatedAt":"yesterday"})" << true
                                  << true;
    QTest::newRow("config not an object") << R"({"config":"x"})" << true << true;
    // The only row whose folder is kept: absolute once its blanks are trimmed.
    QTest::newRow("folder kept") << R"({"config":{"downloadDirectory":" /m/d "}})" << false << true;
    // Typed as they were by an earlier version: they would lie wherever the client was started.
    QTest::newRow("relative folder") << R"({"config":{"downloadDirectory":"relfolder"}})" << true << true;
    // The tilde is not expanded on reading. As plain text it begins a relative path, so it is
    // refused like the row before.
    QTest::newRow("folder under a literal tilde") << R"({"config":{"downloadDirectory":"~/Movies"}})" << true << true;
}

// Whatever the text holds, reading gives a usable snapshot rather than an error. The default
// folder is derived from the home folder, so TestHome has to exist before fromJson runs.
void TestDownloadRecords::snapshotReading()
{
    QFETCH(QString, text);
    QFETCH(bool, defaultFolder);
    QFETCH(bool, nowTime);
    TestHome home;
    ManualScheduler clock;
    const auto s = DesktopDownloadSnapshot::fromJson(parse(text));
    QVERIFY(s.tasks.isEmpty());
    QCOMPARE(s.config.downloadDirectory, defaultFolder ? home.path() + "/Downloads/TarvioDownloads" : QString("/m/d"));
    if (nowTime)
        QCOMPARE(s.lastUpdatedAt, DesktopDownloadFiles::nowLocal());
    else
        QCOMPARE(s.lastUpdatedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime));
}

// Forms that parseTime must take or refuse; an invalid QDateTime stands for refusal. Expected
// values are built in local time or converted to it, so the rows hold in whatever time zone the
// tests run.
void TestDownloadRecords::timesAcceptedWhenReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime base(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    QTest::newRow("written form") << "2026-01-02T03:04:05.006" << base;
    // Digits beyond milliseconds are cut, not rounded: .006789 stays 6 ms, where rounding would
    // give 7.
    QTest::newRow("microseconds") << "2026-01-02T03:04:05.006789" << base;
    // The base time has 6 ms; taking them off gives the full second meant by a text without a
    // fraction.
    QTest::newRow("no fraction") << "2026-01-02T03:04:05" << base.addMSecs(-6);
    QTest::newRow("date alone") << "2026-01-02" << QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::LocalTime);
    // A "Z" or an offset fixes the moment, and the result is that moment in local time, not the
    // same clock reading taken as local.
    QTest::newRow("utc") << "2026-01-02T03:04:05.006Z"
                         << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc()).toLocalTime();
    // 12600 seconds are 3 h 30 min.
    QTest::newRow("offset") << "2026-01-02T03:04:05.006+03:30"
                            << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone(12600)).toLocalTime();
    QTest::newRow("word") << "yesterday" << QDateTime();
    QTest::newRow("bad month") << "2026-13-02T03:04:05" << QDateTime();
    // 14 hours is the widest offset accepted. The three rows after it are refused: half an hour
    // more, an offset of whole hours past the bound, and minutes above 59.
    QTest::newRow("offset +14:00")
        << "2026-01-02T03:04:05.006+14:00"
        << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), QTimeZone(14 * 3600)).toLocalTime();
    QTest::newRow("offset beyond 14 h") << "2026-01-02T03:04:05.006+14:30" << QDateTime();
    QTest::newRow("offset -15") << "2026-01-02T03:04:05-15" << QDateTime();
    QTest::newRow("offset minutes 75") << "2026-01-02T03:04:05+03:75" << QDateTime();
}

// The text form has room for years 1 to 9999 only. A time outside is moved to the nearest end
// before it is written: June of year 10000 reads back as the last millisecond of 9999, and a year
// before 1 as the first moment of year 1.
void TestDownloadRecords::writtenTimesReadBack_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QDateTime>("read");
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::LocalTime);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    QTest::newRow("ordinary") << now << now;
    QTest::newRow("year 10000") << QDateTime(QDate(10000, 6, 1), QTime(12, 0), Qt::LocalTime) << last;
    QTest::newRow("year -1") << QDateTime(QDate(-1, 6, 1), QTime(12, 0), Qt::LocalTime) << first;
    // The bound itself passes through unchanged, down to its last millisecond.
    QTest::newRow("year 9999") << last << last;
}

void TestDownloadRecords::writtenTimesReadBack()
{
    // A time is never written in a form the reader cannot read.
    QFETCH(QDateTime, time);
    QFETCH(QDateTime, read);
    // If parseTime refused the text, value_or would give an invalid time, which equals none of the
    // expected ones, so a refusal fails the row.
    QCOMPARE(DesktopDownloadFiles::parseTime(DesktopDownloadFiles::formatTime(time)).value_or(QDateTime()), read);
}

// The invalid time from value_or lets one comparison serve both accepted and refused texts.
void TestDownloadRecords::timesAcceptedWhenReading()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto t = DesktopDownloadFiles::parseTime(text);
    QCOMPARE(t.value_or(QDateTime()), expected);
}

// Progress exists only with a total above zero; otherwise it is absent and the tenths are 0. With
// a total it is the share of bytes, held to at most 1: 9 of 3 bytes gives 1.0 and 1000.
void TestDownloadRecords::progress_data()
{
    QTest::addColumn<qint64>("downloaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("progress"); // -1: none
    QTest::addColumn<int>("tenths");
    QTest::newRow("total zero") << 5LL << 0LL << -1.0 << 0;
    QTest::newRow("total unknown") << 5LL << -1LL << -1.0 << 0;
    QTest::newRow("more than total") << 9LL << 3LL << 1.0 << 1000;
    // progressTenths counts tenths of a percent and rounds to the nearest: 1/3 is 333.3 and gives
    // 333, 2/3 is 666.7 and gives 667.
    QTest::newRow("one of three") << 1LL << 3LL << 1.0 / 3.0 << 333;
    QTest::newRow("two of three") << 2LL << 3LL << 2.0 / 3.0 << 667;
}

void TestDownloadRecords::progress()
{
    QFETCH(qint64, downloaded);
    QFETCH(qint64, total);
    QFETCH(double, progress);
    QFETCH(int, tenths);
    DesktopDownloadTask t;
    t.downloadedBytes = downloaded;
    t.totalBytes = total;
    // QCOMPARE compares doubles with a small tolerance, so the thirds need not match to the last
    // bit.
    QCOMPARE(t.progress().value_or(-1.0), progress);
    QCOMPARE(t.progressTenths(), tenths);
}

// A change left unset keeps the old value, and the time is always passed on its own. For
// errorMessage that leaves "keep it" and "remove it" to be told apart: unset keeps the text,
// noError() removes it.
void TestDownloadRecords::copyWithKeepsWhatIsNotGiven()
{
    const DesktopDownloadTask t = sampleTask();
    const QDateTime later = t.updatedAt.addSecs(5);
    const auto same = t.copyWith(later);
    QCOMPARE(same.errorMessage, t.errorMessage);
    QCOMPARE(same.updatedAt, later);
    DesktopDownloadTask::Changes c;
    c.errorMessage = DesktopDownloadTask::noError();
    c.status = Status::paused;
    const auto cleared = t.copyWith(later, c);
    QCOMPARE(cleared.errorMessage, std::nullopt);
    // Clearing the error must not touch the stored version of the file, which is still needed to
    // resume.
    QCOMPARE(cleared.validator, t.validator);
    QCOMPARE(cleared.status, Status::paused);
    QCOMPARE(cleared.posterUrl, t.posterUrl);
    QCOMPARE(cleared.localPath, t.localPath);
    QCOMPARE(cleared.fileName, t.fileName);
}

// Gives a value different from the sample's to the fields a change can name, so one that copyWith
// forgot would still show the old value. The same change object is altered further on, which does
// not affect the copy already made in "changed".
void TestDownloadRecords::copyWithTakesEachGivenField()
{
    const DesktopDownloadTask t = sampleTask();
    DesktopDownloadTask::Changes c;
    c.title = QStringLiteral("Other");
    c.posterUrl = QStringLiteral("https://cdn.example/q.jpg");
    c.status = Status::downloading;
    c.downloadedBytes = 1;
    c.totalBytes = 2;
    c.speedBytesPerSec = 3;
    c.etaSeconds = 4;
    c.manualPaused = false;
    c.localPath = QStringLiteral("/e/Film.mkv");
    // The explicit inner optional matters for the clearable fields: the outer level says whether a
    // change is given, the inner one what the new value is, possibly nothing.
    c.errorMessage = std::optional<QString>(QStringLiteral("x"));
    c.validator = std::optional<QString>(QStringLiteral("\"v2\""));
    const auto changed = t.copyWith(t.updatedAt, c);
    QCOMPARE(changed.validator, std::optional<QString>(QStringLiteral("\"v2\"")));
    // A given but empty value: it removes the validator, where an unset change would have kept it.
    c.validator = std::optional<QString>();
    QCOMPARE(t.copyWith(t.updatedAt, c).validator, std::nullopt);
    // Set only after "changed" was made, so it is checked on a fresh copy. A new weak tag replaces
    // the one in the sample.
    c.weakEtag = std::optional<QString>(QStringLiteral("W/\"v2\""));
    QCOMPARE(t.copyWith(t.updatedAt, c).weakEtag, std::optional<QString>(QStringLiteral("W/\"v2\"")));
    QCOMPARE(changed.title, QStringLiteral("Other"));
    QCOMPARE(changed.posterUrl, std::optional<QString>(QStringLiteral("https://cdn.example/q.jpg")));
    QCOMPARE(changed.status, Status::downloading);
    QCOMPARE(changed.downloadedBytes, 1);
    QCOMPARE(changed.totalBytes, 2);
    QCOMPARE(changed.speedBytesPerSec, 3);
    QCOMPARE(changed.etaSeconds, 4);
    QCOMPARE(changed.manualPaused, false);
    QCOMPARE(changed.localPath, std::optional<QString>(QStringLiteral("/e/Film.mkv")));
    QCOMPARE(changed.errorMessage, std::optional<QString>(QStringLiteral("x")));
    // What a change cannot name stays.
    QCOMPARE(changed.taskId, t.taskId);
    QCOMPARE(changed.url, t.url);
    QCOMPARE(changed.fileName, t.fileName);

    // The snapshot follows the same rule as the task: nullopt keeps the config or the list, and a
    // given value replaces it.
    DesktopDownloadSnapshot s;
    s.tasks = {t};
    const QDateTime later = t.updatedAt.addSecs(5);
    const auto kept = s.copyWith(later, std::nullopt, std::nullopt);
    QCOMPARE(kept.tasks, s.tasks);
    QCOMPARE(kept.config, s.config);
    QCOMPARE(kept.lastUpdatedAt, later);
    // An empty list is a given value, so it empties the tasks; it must not be taken for "nothing
    // given".
    const auto replaced = s.copyWith(later, DesktopDownloadConfig{QStringLiteral("/d")}, QList<DesktopDownloadTask>{});
    QVERIFY(replaced.tasks.isEmpty());
    QCOMPARE(replaced.config.downloadDirectory, QStringLiteral("/d"));
}

// Active means downloading, done means completed, and stopped covers both paused and failed: 1 + 2
// + 2 make up the total of 5.
void TestDownloadRecords::counts()
{
    DesktopDownloadSnapshot s;
    for (Status st : {Status::downloading, Status::completed, Status::completed, Status::paused, Status::failed}) {
        DesktopDownloadTask t;
        t.status = st;
        // Set on the downloading task, so that a count which looked at the flag would move it from
        // active to stopped and fail.
        t.manualPaused = st == Status::downloading; // plays no part
        s.tasks.append(t);
    }
    QCOMPARE(s.totalCount(), 5);
    QCOMPARE(s.activeCount(), 1);
    QCOMPARE(s.doneCount(), 2);
    QCOMPARE(s.stoppedCount(), 2);
}

// A null QByteArray means the variable is unset, while a blank one means it is set to blanks.
// "root" is the folder that holds the settings folder, "downloads" the one that holds the standard
// download folder.
void TestDownloadRecords::filePlaces_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("root"); // relative to the current directory when not absolute
    QTest::addColumn<QString>("downloads");
    // HOME goes before USERPROFILE; its blanks and its trailing slash are dropped.
    QTest::newRow("home trimmed") << QByteArray(" /h/u/ ") << QByteArray("/p") << "/h/u"
                                  << "/h/u";
    // A blank HOME counts as missing, and of the profile path the whole run of trailing slashes
    // goes.
    QTest::newRow("blank home uses profile") << QByteArray("  ") << QByteArray("/p/a//") << "/p/a"
                                             << "/p/a";
    // Without either variable the two places differ: the state file becomes relative, while the
    // download folder is made absolute from the current directory.
    QTest::newRow("neither") << QByteArray() << QByteArray() << "" << QDir::currentPath();
    // Here the single slash is the whole path and must stay; trimmed like other trailing slashes
    // it would leave a relative path.
    QTest::newRow("root folder") << QByteArray("/") << QByteArray() << "/"
                                 << "/";
}

// Sets both variables as the row says, then asks for the two places. The guard is created before
// the environment is touched and lives to the end of the row.
void TestDownloadRecords::filePlaces()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, profile);
    QFETCH(QString, root);
    QFETCH(QString, downloads);
    TestHome guard;
    // isNull rather than isEmpty: only a null value unsets the variable, which keeps "unset" and
    // "set to something empty" apart.
    if (home.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", home);
    if (profile.isNull())
        qunsetenv("USERPROFILE");
    else
        qputenv("USERPROFILE", profile);
    // The separator is added only where the root does not end in one: "/h/u" gives
    // "/h/u/.tarvio-desktop", and "/" gives "/.tarvio-desktop" without doubling the slash.
    const QString configRoot = root.isEmpty() ? QStringLiteral(".tarvio-desktop")
                                              : (root.endsWith(sep()) ? root : root + sep()) + ".tarvio-desktop";
    QCOMPARE(DesktopDownloadFiles::stateFile(), configRoot + sep() + "downloads.json");
    QCOMPARE(DesktopDownloadFiles::defaultDownloadDirectory(),
             (downloads.endsWith(sep()) ? downloads : downloads + sep()) + "Downloads" + sep() + "TarvioDownloads");
}

// Separators at the end of a part are removed, whichever kind and however many, before one of the
// platform's is put between the parts.
void TestDownloadRecords::joinPath_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("expected"); // with "/" for the platform's separator
    QTest::newRow("trailing runs of both kinds") << QStringList{"a\\/", "b//", "c"} << "a/b/c";
    QTest::newRow("blank parts dropped") << QStringList{"a", "  ", "", "c"} << "a/c";
    // Blanks decide only whether a part is dropped. Inside a part that stays they are kept, since
    // a folder name may really contain them.
    QTest::newRow("not trimmed otherwise") << QStringList{" a ", "b"} << " a /b";
    QTest::newRow("nothing left") << QStringList{" ", ""} << "";
}

void TestDownloadRecords::joinPath()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, expected);
    QCOMPARE(DesktopDownloadFiles::joinPath(parts), QString(expected).replace(u'/', sep()));
}

// An id is "dl_", the first number in decimal, and the second as six lower-case hexadecimal digits
// padded with zeros: 10 becomes 00000a and 16,777,214 becomes fffffe.
void TestDownloadRecords::taskId()
{
    QCOMPARE(DownloadFileNames::buildTaskId(1765000000123456, 10), QStringLiteral("dl_1765000000123456_00000a"));
    QCOMPARE(DownloadFileNames::buildTaskId(1, 16'777'214), QStringLiteral("dl_1_fffffe"));
    static const QRegularExpression form(QStringLiteral("^dl_[0-9]+_[0-9a-f]{6}$"));
    // Without arguments the two numbers are chosen by the function itself, so only the form can be
    // checked.
    QVERIFY(form.match(DownloadFileNames::buildTaskId()).hasMatch());
}

// Together the rows fix the order of the steps: forbidden characters turn into spaces, runs of
// white space shrink to one, the text is cut at 120 UTF-16 units on a whole character, dots and
// spaces at the end are trimmed, and only then is the name compared with the reserved device
// names. Several rows fail if two of these steps change places.
void TestDownloadRecords::sanitizeFileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // The colon, the question mark and the angle brackets each become a space, and the runs this
    // makes shrink to one space. In the next row the literal is split after \x01, because the
    // following "d" would otherwise be read as part of the hexadecimal escape.
    QTest::newRow("forbidden characters") << "Film: Part 2?  <Final>"
                                          << "Film Part 2 Final";
    // White space controls count as spaces; the other controls (C0, DEL, C1) are left out.
    QTest::newRow("control characters") << "a\tb\nc\x01"
                                           "d\x7f\u0085e\u009bf"
                                        << "a b cd ef";
    QTest::newRow("marks and embeddings removed") << "\u061Ca\u200Eb\u200Fc\u202Ad\u202Be"
                                                  << "abcde";
    // Both kinds of slash become spaces, so a title cannot put the file into another folder.
    QTest::newRow("path separators") << "Season 1/Episode 2\\Final"
                                     << "Season 1 Episode 2 Final";
    // Nothing usable is left, and the result is empty. buildFileName has to supply a name of its
    // own in that case.
    QTest::newRow("only forbidden") << " :?*|"
                                    << "";
    // The direction controls can make a name display in another order than it is stored, hiding
    // its real extension. The zero-width non-joiner is invisible too, but Persian spelling needs
    // it.
    QTest::newRow("bidi controls removed, ZWNJ kept") << "\u202Egpj.exe\u202C می\u200Cشود\u2066x\u2069"
                                                      << "gpj.exe می\u200Cشودx";
    // Windows reserves names such as CON, AUX and LPT1, in any case and also with an extension
    // behind them; an underscore in front makes an ordinary name.
    QTest::newRow("device name") << "con"
                                 << "_con";
    QTest::newRow("device name with dot") << "LPT1.backup"
                                          << "_LPT1.backup";
    // Only a single digit after COM is reserved, so COM10 keeps its name.
    QTest::newRow("not a device name") << "COM10"
                                       << "COM10";
    // The underscore counts towards the bound: 1 + 5 for "CON. " + 114 letters make 120.
    QTest::newRow("device name of a long title stays within 120")
        << "CON. " + QString(200, u'a') << "_CON. " + QString(114, u'a');
    // The title is no device name until its dots and spaces are trimmed, so the comparison has to
    // come after the trimming.
    QTest::newRow("device name left after trimming") << "AUX. . "
                                                     << "_AUX";
    // The 200 accents attach to the space and form one character with it, too long to fit. The cut
    // drops it whole and leaves "AUX", so the comparison must also come after the cut.
    QTest::newRow("device name left by the cut") << "AUX " + QString(200, QChar(0x301)) << "_AUX";
    QTest::newRow("trailing dots and spaces") << "Movie. . ."
                                              << "Movie";
    QTest::newRow("dots alone") << "..."
                                << "";
    // The two spaces become one, which lands on unit 120 and is the last to fit; trimming then
    // takes it off and leaves 119 letters. In the next row an emoji would need units 120 and 121,
    // so it is dropped whole.
    QTest::newRow("cut at 120 then trimmed") << QString(119, u'a') + "  bbbbbbbbb" << QString(119, u'a');
    // The cut falls on whole characters.
    QTest::newRow("no half pair at the cut")
        << QString(119, u'a') + QStringLiteral("\U0001F600b") << QString(119, u'a');
    // 118 letters and the two units of the emoji make exactly 120, so the pair stays and only the
    // "b" goes.
    QTest::newRow("a pair that fits") << QString(118, u'a') + QStringLiteral("\U0001F600b")
                                      << QString(118, u'a') + QStringLiteral("\U0001F600");
    // The boundary finder breaks inside some pairs that follow a replaced character.
    QTest::newRow("no half pair after U+FFFD at the cut")
        << QString(118, u'a') + QStringLiteral("\uFFFD\U00011FC0b") << QString(118, u'a') + QStringLiteral("\uFFFD");
    // Again 118 units and the replacement character make 119, and the pair would reach 121. The
    // result must end before the pair, not in the middle of it.
    QTest::newRow("no half pair of U+2FC00 after U+FFFD at the cut") << QString(118, QChar(0x0E33))
            + QStringLiteral("\uFFFD\U0002FC00b") << QString(118, QChar(0x0E33)) + QStringLiteral("\uFFFD");
    // The letter and its two marks need three units, and 118 + 3 is 121. The letter goes with its
    // marks; keeping it without them would change what the title says.
    QTest::newRow("marks stay with their letter")
        << QString(118, u'a') + QStringLiteral("\u0628\u064E\u0651c") << QString(118, u'a');
    // A high and a low surrogate, each without its partner, do not form a character and cannot be
    // encoded as UTF-8.
    QTest::newRow("half a pair alone is left out")
        << QString(u'a') + QChar(0xD83D) + u'b' + QChar(0xDE00) + u'c' << "abc";
    // Were the cut made first, the 120 units kept would all be spaces and nothing would be left of
    // the title.
    QTest::newRow("white space collapsed before the cut")
        << QString(100'000, u' ') + "x" + QString(100'000, u'\t') + "y"
        << "x y";
}

void TestDownloadRecords::sanitizeFileName()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(DownloadFileNames::sanitizeFileName(title), expected);
}

// The name is the cleaned title plus an extension taken from the last path segment of the address,
// in lower case. An extension of one letter, of six letters or with a character other than a
// letter or digit is not believed, and "bin" is used instead.
void TestDownloadRecords::fileNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper-case extension") << "Film"
                                          << "https://h/x/Film.MKV"
                                          << "Film.mkv";
    // Both the query and the fragment end in something like an extension, yet only the path
    // counts, which gives "html".
    QTest::newRow("query and fragment") << "Page"
                                        << "https://h/a/index.html?x=1.zip#frag.mp4"
                                        << "Page.html";
    // A search for the last dot in the whole address would find "com/file"; the dot must lie in
    // the last path segment.
    QTest::newRow("dot only in host") << "F"
                                      << "https://cdn.example.com/file"
                                      << "F.bin";
    QTest::newRow("too long") << "F"
                              << "https://h/file.abcdef"
                              << "F.bin";
    QTest::newRow("not a letter or digit") << "F"
                                           << "https://h/file.mp-4"
                                           << "F.bin";
    QTest::newRow("one letter") << "F"
                                << "https://h/file.a"
                                << "F.bin";
    // The open bracket makes the host invalid, so a URL parser would refuse the address. The
    // extension is still found from the text.
    QTest::newRow("unparsable address") << "F"
                                        << "http://[x/a.mp4?q"
                                        << "F.mp4";
    // The title cleans down to nothing, so the name is a fixed Persian word followed by the given
    // time in milliseconds since the epoch.
    QTest::newRow("title of forbidden characters") << "??"
                                                   << "https://h/a.mp4"
                                                   << "دانلود_1800000000000.mp4";
}

void TestDownloadRecords::fileNames()
{
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // A fixed time, so that the name made for an unusable title can be written out in the table.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    QCOMPARE(DownloadFileNames::buildFileName(time, title, url), expected);
}

// Both slash kinds separate folders on every platform, since the same functions are used on
// addresses and on paths. The last dot starts the extension, so "Movie.part.mkv" has the stem
// "Movie.part".
void TestDownloadRecords::splitters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("ext");
    QTest::newRow("windows path") << "C:\\d\\Movie.part.mkv"
                                  << "Movie.part.mkv"
                                  << "Movie.part"
                                  << "mkv";
    QTest::newRow("no extension") << "/d/stem"
                                  << "stem"
                                  << "stem"
                                  << "";
    // A dot at the very start marks a hidden file, not an extension, so the whole name is the
    // stem.
    QTest::newRow("dot first") << "/d/.profile"
                               << ".profile"
                               << ".profile"
                               << "";
    // The final dot belongs to neither the stem nor the extension, so joining those two does not
    // give back the full name.
    QTest::newRow("dot last") << "a/b."
                              << "b."
                              << "b"
                              << "";
    QTest::newRow("ends in separator") << "a/b/"
                                       << ""
                                       << ""
                                       << "";
}

void TestDownloadRecords::splitters()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(QString, stem);
    QFETCH(QString, ext);
    QCOMPARE(DownloadFileNames::basename(path), base);
    QCOMPARE(DownloadFileNames::basenameWithoutExtension(path), stem);
    QCOMPARE(DownloadFileNames::extensionOf(path), ext);
}

// The number goes before the extension and counts up from 1 until the callback reports a free
// path. "Movie.mkv" and "Movie (1).mkv" are taken, so "Movie (2).mkv" is returned; a free name
// comes back without a number.
void TestDownloadRecords::uniquePath()
{
    const QString dir = "/d";
    // The callback receives whole paths, so the taken ones are built with joinPath to match them
    // character for character.
    const auto at = [&](const QString &name) { return DesktopDownloadFiles::joinPath(dir, name); };
    const QStringList taken = {at("Movie.mkv"), at("Movie (1).mkv"), at("stem"), at("stem (1)")};
    const auto isTaken = [&](const QString &p) { return taken.contains(p); };
    QCOMPARE(DownloadFileNames::resolveUniquePath(dir, "Movie.mkv", isTaken), at("Movie (2).mkv"));
    QCOMPARE(DownloadFileNames::resolveUniquePath(dir, "stem", isTaken), at("stem (2)"));
    QCOMPARE(DownloadFileNames::resolveUniquePath(dir, "Other.mp4", isTaken), at("Other.mp4"));
}

// Two bounds apply together: 120 UTF-16 units for the title and 255 bytes of UTF-8 for the whole
// file name, including number and extension. Which one is reached first depends on the script. An
// ASCII title stops at 120 units, far below 255 bytes, while 120 CJK characters would need 360
// bytes.
void TestDownloadRecords::namesWithinTheByteBound_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("taken"); // names in use (the name, " (1)", …): the free one is " (taken)"
    QTest::addColumn<QString>("expectedStart");
    const QString cjk = QString(120, QChar(0x6F22)); // 3 bytes each
    const QString persian = QString("فیلم‌های • ").repeated(12); // 2 and 3 byte characters
    const QString faces = QString("😀").repeated(60); // 4 bytes and 2 units each
    // 83 characters take 249 bytes and ".mkv" 4 more, 253 in all; an 84th would make 256.
    QTest::newRow("CJK title") << cjk << "https://h/a.mkv" << 0 << QString(83, QChar(0x6F22));
    // The number " (12)" needs 5 bytes, so one more character has to go: 82 * 3 + 5 + 4 is exactly
    // 255.
    QTest::newRow("CJK title numbered") << cjk << "https://h/a.mkv" << 12 << QString(82, QChar(0x6F22));
    QTest::newRow("non-joiners and bullets") << persian << "https://h/a.mp4" << 0 << persian.left(100);
    // 60 emoji are 120 units and 240 bytes; with " (3)" and ".m4v" the name has 248 bytes, so none
    // is lost.
    QTest::newRow("pairs stay whole") << faces << "https://h/a.m4v" << 3 << QString("😀").repeated(60);
    // The address gives no extension, so ".bin" is added: 246 + 4 + 4 make 254 bytes, and one more
    // character would make 257.
    QTest::newRow("no extension") << cjk << "https://h/a" << 1 << QString(82, QChar(0x6F22));
    // Where 120 units are the shorter bound they still hold.
    QTest::newRow("ASCII keeps 120 units") << QString(300, u'a') << "https://h/a.mkv" << 2 << QString(120, u'a');
}

// Builds a name, then asks for a free path while the first names of the series are reported as
// taken. The stem may have to shrink a second time to make room for the number, so the bounds are
// checked on both results.
void TestDownloadRecords::namesWithinTheByteBound()
{
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(int, taken);
    QFETCH(QString, expectedStart);
    const QString name = DownloadFileNames::buildFileName(QDateTime::fromMSecsSinceEpoch(1), title, url);
    // Acts as a folder in which the name and its numbers up to taken - 1 exist. With taken at 12,
    // " (11)" is in use and " (12)" is free; with 0 the plain name is free at once. The number is
    // read after the last " (", and a text without one gives 0, which counts as free.
    const auto isTaken = [&](const QString &p) {
        const QString n = DownloadFileNames::basename(p);
        if (n == name)
            return taken > 0;
        const int number = n.section(" (", -1).section(')', 0, 0).toInt();
        return number >= 1 && number < taken;
    };
    const QString path = DownloadFileNames::resolveUniquePath("/d", name, isTaken);
    const QString chosen = DownloadFileNames::basename(path);
    // The size is that of the UTF-8 form, since common file systems limit a name to 255 bytes, not
    // to a number of characters.
    QVERIFY2(name.toUtf8().size() <= 255, qPrintable(QString::number(name.toUtf8().size())));
    QVERIFY2(chosen.toUtf8().size() <= 255, qPrintable(QString::number(chosen.toUtf8().size())));
    QVERIFY2(chosen.startsWith(expectedStart), qPrintable(chosen));
    // The same fallback as in buildFileName, needed for the row whose address has no extension.
    const QString ext = DownloadFileNames::extensionOf(url).isEmpty() ? "bin" : DownloadFileNames::extensionOf(url);
    QCOMPARE(DownloadFileNames::extensionOf(chosen), ext);
    if (taken > 0)
        QVERIFY2(chosen.endsWith(QString(" (%1).%2").arg(taken).arg(ext)), qPrintable(chosen));
    // Whole characters: the stem is the start of the title, with no half pair.
    const QString stem = DownloadFileNames::basenameWithoutExtension(chosen).section(" (", 0, 0);
    QVERIFY(title.startsWith(stem));
    // startsWith alone would accept a stem that ends halfway through a pair, because the title has
    // the same unit there; hence the separate look at the last unit.
    QVERIFY(!stem.isEmpty() && !stem.back().isHighSurrogate());
}

// In valid rows -1 stands for a part the header leaves open with "*". In the refused rows the
// three numbers are fillers and are not compared.
void TestDownloadRecords::contentRange_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");
    QTest::newRow("range of a known total") << QByteArray("bytes 100-299/300") << true << 100LL << 299LL << 300LL;
    // The unit is matched without regard to case, and blanks around the header are ignored.
    QTest::newRow("unknown total") << QByteArray(" Bytes 0-0/* ") << true << 0LL << 0LL << -1LL;
    // The form a server sends with status 416 when it cannot serve the range asked for: no range,
    // only the size of the whole.
    QTest::newRow("total alone") << QByteArray("bytes */4096") << true << -1LL << -1LL << 4096LL;
    QTest::newRow("ends before it starts") << QByteArray("bytes 9-3/10") << false << 0LL << 0LL << 0LL;
    // A range must end inside the whole: its last byte is below the total.
    QTest::newRow("last byte at the total") << QByteArray("bytes 0-100/100") << false << 0LL << 0LL << 0LL;
    QTest::newRow("last byte past the total") << QByteArray("bytes 0-99/1") << false << 0LL << 0LL << 0LL;
    // A number too large for qint64 makes the header invalid; it must not wrap round to a smaller
    // position.
    QTest::newRow("beyond 64 bits") << QByteArray("bytes 0-99999999999999999999/*") << false << 0LL << 0LL << 0LL;
    QTest::newRow("no unit") << QByteArray("0-1/2") << false << 0LL << 0LL << 0LL;
    // With neither a range nor a total the header says nothing, so it counts as invalid.
    QTest::newRow("neither bytes nor total") << QByteArray("bytes */*") << false << 0LL << 0LL << 0LL;
}

void TestDownloadRecords::contentRange()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, valid);
    const auto range = DownloadStream::parseContentRange(header);
    QCOMPARE(range.has_value(), valid);
    // A refused header has no numbers to compare, and reading through the empty optional would be
    // undefined.
    if (!range)
        return;
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    QCOMPARE(range->first, first);
    QCOMPARE(range->last, last);
    QCOMPARE(range->total, total);
}

void TestDownloadRecords::validators_data()
{
    // The ETag and Last-Modified of an answer ("-" for none), what the task keeps of them (the
    // validator a resume sends as If-Range, and a weak ETag it never sends), and whether a later
    // answer with laterEtag and laterModified names another version than either kept one.
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("modified");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("keptWeak");
    QTest::addColumn<QByteArray>("laterEtag");
    QTest::addColumn<QByteArray>("laterModified");
    QTest::addColumn<bool>("other");
    // The two dates lie a day apart. "-" can stand for a missing header, because it is neither a
    // quoted tag nor a date.
    const QByteArray date = "Sat, 01 Mar 2025 10:00:00 GMT";
    const QByteArray later = "Sun, 02 Mar 2025 10:00:00 GMT";
    const QByteArray none = "-";
    // A strong tag is preferred to the date, and once it is kept only tags are compared: the later
    // date differs here, yet the version is the same.
    QTest::newRow("strong ETag") << QByteArray(" \"v1\" ") << date << "\"v1\""
                                 << "none" << QByteArray("\"v1\"") << later << false;
    QTest::newRow("another ETag") << QByteArray("\"v1\"") << date << "\"v1\""
                                  << "none" << QByteArray("\"v2\"") << date << true;
    // The comparison looks past the W/ prefix, so the strong and the weak form of one tag name the
    // same version. That is enough to notice a change, though not to ask for a range.
    QTest::newRow("a weak form of the same tag") << QByteArray("\"v1\"") << none << "\"v1\""
                                                 << "none" << QByteArray("W/\"v1\"") << none << false;
    QTest::newRow("a weak other tag") << QByteArray("\"v1\"") << none << "\"v1\""
                                      << "none" << QByteArray("W/\"v2\"") << none << true;
    // An answer without an ETag gives nothing to compare the kept tag with, and no evidence is not
    // taken as a change.
    QTest::newRow("no ETag in the later answer") << QByteArray("\"v1\"") << none << "\"v1\""
                                                 << "none" << none << later << false;
    // A weak ETag never matches in If-Range: the date is sent instead; the weak tag is kept beside it.
    QTest::newRow("weak ETag, date kept") << QByteArray("W/\"v1\"") << date << QString::fromLatin1(date) << "W/\"v1\""
                                          << QByteArray("W/\"v1\"") << later << true;
    // The date has stayed the same and only the weak tag shows the change. This is why the tag is
    // kept beside the date.
    QTest::newRow("weak ETag and date, the tag changed") << QByteArray("W/\"v1\"") << date << QString::fromLatin1(date)
                                                         << "W/\"v1\"" << QByteArray("W/\"v2\"") << date << true;
    // Only a date was kept, so the ETag of the later answer has nothing to be compared with and
    // the equal dates decide.
    QTest::newRow("same date") << none << date << QString::fromLatin1(date) << "none" << QByteArray("\"x\"") << date
                               << false;
    // Nothing can be sent as If-Range here, but the tag is still kept, trimmed, to notice a change
    // in a later answer.
    QTest::newRow("weak ETag alone") << QByteArray(" W/\"v1\" ") << none << "none"
                                     << "W/\"v1\"" << none << none << false;
    QTest::newRow("weak ETag alone, the same tag") << QByteArray("W/\"v1\"") << none << "none"
                                                   << "W/\"v1\"" << QByteArray("W/\"v1\"") << later << false;
    QTest::newRow("weak ETag alone, its strong form") << QByteArray("W/\"v1\"") << none << "none"
                                                      << "W/\"v1\"" << QByteArray("\"v1\"") << none << false;
    QTest::newRow("weak ETag alone, another weak tag") << QByteArray("W/\"a1\"") << none << "none"
                                                       << "W/\"a1\"" << QByteArray("W/\"b2\"") << none << true;
    QTest::newRow("weak ETag alone, another strong tag") << QByteArray("W/\"a1\"") << none << "none"
                                                         << "W/\"a1\"" << QByteArray("\"b2\"") << none << true;
    // A later ETag that is no entity tag at all names no version of ours.
    QTest::newRow("a later ETag without quotes") << QByteArray("\"a1\"") << none << "\"a1\""
                                                 << "none" << QByteArray("a2") << none << true;
    QTest::newRow("weak ETag alone, a later one without quotes") << QByteArray("W/\"a1\"") << none << "none"
                                                                 << "W/\"a1\"" << QByteArray("a2") << none << true;
    // An entity tag must be in quotes. A bare word is not kept in either place, as if the header
    // had not been sent.
    QTest::newRow("ETag without quotes") << QByteArray("v1") << none << "none"
                                         << "none" << none << none << false;
    QTest::newRow("weak ETag without quotes") << QByteArray("W/v1") << none << "none"
                                              << "none" << none << none << false;
    // A blank is not allowed inside the quotes of an entity tag, so this one is refused whole.
    QTest::newRow("ETag with a blank") << QByteArray("\"v 1\"") << none << "none"
                                       << "none" << none << none << false;
    // Only the date form used in the other rows is kept; this older one with the full weekday and
    // dashes is not, so the task is left without a validator.
    QTest::newRow("date in an old form") << none << QByteArray("Saturday, 01-Mar-25 10:00:00 GMT") << "none"
                                         << "none" << none << none << false;
    // With nothing kept there is no version to differ from, whatever the later answer says.
    QTest::newRow("neither") << none << none << "none"
                             << "none" << QByteArray("\"v2\"") << later << false;
}

// Takes what would be kept of the first answer, checks what a resume would send of it, and then
// holds a later answer against both kept texts.
void TestDownloadRecords::validators()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, modified);
    QFETCH(QString, kept);
    QFETCH(QString, keptWeak);
    QFETCH(QByteArray, laterEtag);
    QFETCH(QByteArray, laterModified);
    QFETCH(bool, other);
    // Turns the "-" of the table into an absent header, which is different from a header that is
    // present but empty.
    const auto given = [](const QByteArray &v) { return v == "-" ? std::nullopt : std::optional<QByteArray>(v); };
    const std::optional<QString> validator = DownloadStream::validatorOf(given(etag), given(modified));
    const std::optional<QString> weak = DownloadStream::weakEtagOf(given(etag));
    QCOMPARE(validator.value_or(QStringLiteral("none")), kept);
    QCOMPARE(weak.value_or(QStringLiteral("none")), keptWeak);
    // A validator that was kept goes out unchanged, as Latin-1 bytes; without one there is no
    // If-Range value at all.
    QCOMPARE(DownloadStream::ifRangeValue(validator),
             validator ? std::optional<QByteArray>(validator->toLatin1()) : std::nullopt);
    // A weak tag is never sent.
    QCOMPARE(DownloadStream::ifRangeValue(weak), std::nullopt);
    // Each kept text is asked on its own and one that sees another version is enough. The check
    // before && keeps an empty optional from being read.
    const bool validatorSays =
        validator && DownloadStream::namesOtherVersion(*validator, given(laterEtag), given(laterModified));
    const bool weakSays = weak && DownloadStream::namesOtherVersion(*weak, given(laterEtag), given(laterModified));
    QCOMPARE(validatorSays || weakSays, other);
    // A kept text that is neither form never goes out in a header, nor names a version.
    QCOMPARE(DownloadStream::ifRangeValue(QStringLiteral("\"v1\"\r\nX: y")), std::nullopt);
    QCOMPARE(DownloadStream::ifRangeValue(QStringLiteral("yesterday")), std::nullopt);
    // Holds for the later headers of every row: a text that is neither tag nor date can never
    // report a change.
    QVERIFY(!DownloadStream::namesOtherVersion(QStringLiteral("yesterday"), given(laterEtag), given(laterModified)));
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The .moc file has
// to be included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDownloadRecords)
#include "tst_download_records.moc"
