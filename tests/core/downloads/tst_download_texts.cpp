/*
 * Pins the exact user-facing strings for download progress and download errors, mostly Persian
 * text with Latin digits and units. Each check is table-driven: a slot ending in _data fills named
 * rows, and Qt Test then runs the slot of the same base name once per row, fetching the inputs and
 * the expected string. The rows share no state, so they can be added or reordered freely. Expected
 * values are compared character for character, so a change to spacing, rounding or wording shows
 * up as a failing row.
 */
#include "core/downloads/download_errors.h"
#include "core/downloads/download_progress_texts.h"

#include <QtTest>

using namespace DownloadProgressTexts;
using Status = DesktopDownloadStatus;

// Lets the errorMessages table store exception pointers in a column. The macro specialises a Qt
// template, so it has to stay outside any namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Builds a task from only the fields the text functions are tested on. The defaults describe an
// idle transfer: no speed, an ETA of -1 for unknown, and no error message.
DesktopDownloadTask task(Status status, qint64 downloaded, qint64 total, qint64 speed = 0, qint64 eta = -1,
                         std::optional<QString> error = std::nullopt)
{
    DesktopDownloadTask t;
    t.status = status;
    t.downloadedBytes = downloaded;
    t.totalBytes = total;
    t.speedBytesPerSec = speed;
    t.etaSeconds = eta;
    t.errorMessage = error;
    return t;
}

} // namespace

// Qt Test finds these slots through the meta-object and pairs them by name, so renaming a test
// means renaming its _data slot as well.
class TestDownloadTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatters_data();
    void formatters();
    void infoLine_data();
    void infoLine();
    void summary_data();
    void summary();
    void httpMessages_data();
    void httpMessages();
    void errorMessages_data();
    void errorMessages();
    void safeUserMessage_data();
    void safeUserMessage();
};

void TestDownloadTexts::formatters_data()
{
    QTest::addColumn<QString>("kind");
    // Row values must match the column types exactly, which is why the numbers below carry the LL
    // suffix; a plain int would not fit a qint64 column.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    // A negative size means unknown and gets a word, while zero is a real size.
    QTest::newRow("bytes -1") << "bytes" << -1LL << "نامشخص";
    QTest::newRow("bytes 0") << "bytes" << 0LL << "0 B";
    QTest::newRow("bytes 1023") << "bytes" << 1023LL << "1023 B";
    QTest::newRow("bytes 1024") << "bytes" << 1024LL << "1 KB";
    // 2560 / 1024 is exactly 2.5, so this row tells rounding half up (3) from rounding half to
    // even (2).
    QTest::newRow("bytes 2560 rounds half up") << "bytes" << 2560LL << "3 KB";
    // The unit is chosen from the raw byte count before rounding: 1048575 is still below 1 MiB, so
    // it prints as 1024 KB and not 1.0 MB.
    QTest::newRow("bytes just below a MiB") << "bytes" << 1048575LL << "1024 KB";
    QTest::newRow("bytes 1.5 MiB") << "bytes" << 1572864LL << "1.5 MB";
    QTest::newRow("bytes 1 GiB") << "bytes" << 1073741824LL << "1.00 GB";
    // Gigabytes keep two decimals where megabytes keep one: 5000000000 / 1073741824 is about
    // 4.657, giving 4.66.
    QTest::newRow("bytes 5e9") << "bytes" << 5000000000LL << "4.66 GB";
    QTest::newRow("speed 0") << "speed" << 0LL << "0 B/s";
    QTest::newRow("speed negative") << "speed" << -5LL << "0 B/s";
    QTest::newRow("speed 512") << "speed" << 512LL << "512 B/s";
    // Scaled speeds keep one decimal even in the K range, unlike sizes, which show whole KB.
    QTest::newRow("speed 1536") << "speed" << 1536LL << "1.5 K/s";
    QTest::newRow("speed 3 MiB") << "speed" << 3145728LL << "3.0 M/s";
    QTest::newRow("speed 1 GiB") << "speed" << 1073741824LL << "1.0 G/s";
    QTest::newRow("eta -1") << "eta" << -1LL << "\u2014";
    QTest::newRow("eta 0") << "eta" << 0LL << "0s";
    QTest::newRow("eta 59") << "eta" << 59LL << "59s";
    QTest::newRow("eta 60") << "eta" << 60LL << "01:00";
    QTest::newRow("eta 600") << "eta" << 600LL << "10:00";
    // Minutes are not carried into hours: 3725 = 62 * 60 + 5, hence 62:05.
    QTest::newRow("eta 3725") << "eta" << 3725LL << "62:05";
    // The percent input is in tenths, so 457 means 45.7%. Values are clamped to 0..1000, and both
    // ends print without a decimal.
    QTest::newRow("percent -3") << "percent" << -3LL << "0%";
    QTest::newRow("percent 0") << "percent" << 0LL << "0%";
    QTest::newRow("percent 5") << "percent" << 5LL << "0.5%";
    QTest::newRow("percent 457") << "percent" << 457LL << "45.7%";
    QTest::newRow("percent 999") << "percent" << 999LL << "99.9%";
    QTest::newRow("percent 1000") << "percent" << 1000LL << "100%";
    QTest::newRow("percent 1200") << "percent" << 1200LL << "100%";
}

void TestDownloadTexts::formatters()
{
    QFETCH(QString, kind);
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    // Any kind other than the first three ends up in formatPercent, so a new formatter needs its
    // own branch here.
    const QString actual = kind == u"bytes" ? formatBytes(value)
        : kind == u"speed"                  ? formatSpeed(value)
        : kind == u"eta"                    ? formatEta(value)
                                            : formatPercent(value);
    QCOMPARE(actual, expected);
}

void TestDownloadTexts::infoLine_data()
{
    QTest::addColumn<DesktopDownloadTask>("task");
    QTest::addColumn<QString>("expected");
    // 457 of 1000 bytes is 457 tenths of a percent, and 75 seconds is 01:15.
    QTest::newRow("downloading") << task(Status::downloading, 457, 1000, 1536, 75) << "1.5 K/s + 45.7%   01:15";
    QTest::newRow("downloading, total unknown")
        << task(Status::downloading, 4096, -1, 512, -1) << "512 B/s + 0%   \u2014";
    QTest::newRow("completed") << task(Status::completed, 1572864, 1572864) << "1.5 MB   تکمیل شد";
    // Without a known total, the size shown comes from the downloaded bytes.
    QTest::newRow("completed, total unknown") << task(Status::completed, 2048, -1) << "2 KB   تکمیل شد";
    QTest::newRow("paused") << task(Status::paused, 1024, 1048576) << "1 KB / 1.0 MB   متوقف";
    // A total of 0 counts as unknown, just like -1, so the "/ total" part is dropped.
    QTest::newRow("paused, total unknown") << task(Status::paused, 10, 0) << "10 B   متوقف";
    // A failure message replaces the whole line after trimming; the byte count is not shown.
    QTest::newRow("failed with message") << task(Status::failed, 10, 20, 0, -1, QString("  دانلود ناموفق بود. "))
                                         << "دانلود ناموفق بود.";
    // A message of only spaces is treated like a missing one, falling back to the downloaded size
    // and the status word.
    QTest::newRow("failed, blank message") << task(Status::failed, 10, 20, 0, -1, QString("  ")) << "10 B   ناموفق";
    QTest::newRow("failed, no message") << task(Status::failed, 0, -1) << "0 B   ناموفق";
}

void TestDownloadTexts::infoLine()
{
    QFETCH(DesktopDownloadTask, task);
    QFETCH(QString, expected);
    QCOMPARE(desktopDownloadInfoLine(task), expected);
}

void TestDownloadTexts::summary_data()
{
    // Statuses are stored as enum numbers and cast back in summary(), so these rows depend on the
    // enum's order: 0 counts as active, 1 as completed, and both 2 and 3 as stopped.
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QList<int>{} << "هنوز دانلودی شروع نشده است.";
    // Groups with a zero count are left out, here the active one.
    QTest::newRow("two done, one failed") << QList<int>{1, 1, 3} << "2 دانلود تکمیل شده \u2022 1 متوقف";
    QTest::newRow("active") << QList<int>{0, 0, 1, 2, 3} << "2 دانلود فعال \u2022 1 دانلود تکمیل شده \u2022 2 متوقف";
}

void TestDownloadTexts::summary()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QString, expected);
    DesktopDownloadSnapshot s;
    for (int st : statuses)
        s.tasks.append(task(Status(st), 0, -1));
    QCOMPARE(desktopDownloadSummaryText(s), expected);
}

void TestDownloadTexts::httpMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("401") << 401 << "دسترسی دانلود ندارید (401/403).";
    QTest::newRow("403") << 403 << "دسترسی دانلود ندارید (401/403).";
    QTest::newRow("404") << 404 << "لینک دانلود پیدا نشد (404).";
    QTest::newRow("429") << 429 << "تعداد درخواست زیاد است؛ کمی بعد دوباره تلاش کنید (429).";
    // Shows the 5xx class instead of the exact code, whereas unlisted codes such as 416 and 302
    // fall through to a generic text carrying the number.
    QTest::newRow("503") << 503 << "سرور دانلود پاسخ\u200cگو نیست (5xx).";
    QTest::newRow("416") << 416 << "خطای دانلود (HTTP 416)";
    QTest::newRow("302") << 302 << "خطای دانلود (HTTP 302)";
}

void TestDownloadTexts::httpMessages()
{
    QFETCH(int, status);
    QFETCH(QString, expected);
    QCOMPARE(DownloadErrorTexts::httpErrorMessage(status), expected);
}

void TestDownloadTexts::errorMessages_data()
{
    using Kind = DownloadTransportError::Kind;
    // An exception_ptr column lets unrelated exception types share one table.
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("expected");
    QTest::newRow("host lookup") << std::make_exception_ptr(
        DownloadTransportError(Kind::Socket, "failed host lookup", "Host x not found"))
                                 << "ارتباط اینترنت برقرار نیست.";
    QTest::newRow("refused") << std::make_exception_ptr(DownloadTransportError(Kind::Socket, "connection refused"))
                             << "اتصال به سرور دانلود برقرار نشد.";
    QTest::newRow("connect timed out") << std::make_exception_ptr(
        DownloadTransportError(Kind::Socket, "connection timed out"))
                                       << "زمان پاسخ سرور به پایان رسید.";
    QTest::newRow("unreachable") << std::make_exception_ptr(DownloadTransportError(Kind::Socket, "Network unreachable"))
                                 << "ارتباط اینترنت برقرار نیست.";
    QTest::newRow("other socket") << std::make_exception_ptr(DownloadTransportError(Kind::Socket, "broken"))
                                  << "اتصال به سرور دانلود برقرار نشد.";
    // The text "x" holds no clue, so the Tls kind alone must select the message.
    QTest::newRow("tls") << std::make_exception_ptr(DownloadTransportError(Kind::Tls, "x"))
                         << "اتصال امن دانلود برقرار نشد.";
    // The cause sits in the third argument, the system's text; the next row expects the same
    // result from the error number 28.
    QTest::newRow("no space") << std::make_exception_ptr(
        DownloadFileSystemError("Cannot write file", "/d/f", "No space left on device"))
                              << "فضای کافی برای دانلود ندارید.";
    QTest::newRow("errno 28") << std::make_exception_ptr(DownloadFileSystemError("write failed", "/d/f", "OS error 28"))
                              << "فضای کافی برای دانلود ندارید.";
    QTest::newRow("permission") << std::make_exception_ptr(
        DownloadFileSystemError("Cannot open file", "/d/f", "Permission denied"))
                                << "دسترسی لازم برای ذخیره فایل وجود ندارد.";
    QTest::newRow("missing folder") << std::make_exception_ptr(
        DownloadFileSystemError("Cannot open", "/d/f", "No such file or directory"))
                                    << "مسیر ذخیره دانلود در دسترس نیست.";
    QTest::newRow("other file error") << std::make_exception_ptr(
        DownloadFileSystemError("Cannot create directory", "/d", "Not a directory"))
                                      << "خطا در ذخیره فایل دانلود.";
    // The body arrived but the file is not at its path.
    QTest::newRow("file gone at the end")
        << std::make_exception_ptr(DownloadFileMissingError("/d/f")) << "فایل دانلود در مسیر ذخیره پیدا نشد.";
    QTest::newRow("http") << std::make_exception_ptr(DownloadHttpError("  ")) << "خطا در دانلود";
    // Other exceptions show their own text with the address removed. The spaces on both sides of
    // it stay, hence the double space in the expected string.
    QTest::newRow("other error") << std::make_exception_ptr(
        std::runtime_error("Unknown failure at https://h/x?token=1 now"))
                                 << "Unknown failure at  now";
    // Permission wording is recognised even when the exception is not a file system error.
    QTest::newRow("other permission error")
        << std::make_exception_ptr(std::runtime_error("EACCES")) << "دسترسی لازم برای ذخیره فایل وجود ندارد.";
    QTest::newRow("blank error") << std::make_exception_ptr(std::runtime_error(" ")) << "دانلود ناموفق بود.";
}

void TestDownloadTexts::errorMessages()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, expected);
    QCOMPARE(DownloadErrorTexts::mapDownloadError(error), expected);
}

void TestDownloadTexts::safeUserMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The address is removed and the leftover leading space trimmed before the 88-character cut;
    // otherwise that space would use up one place and only 87 letters would remain.
    const QString longText = "https://secret.example/path?x=1 " + QString(88, u'e') + " tail " + QString(100, u'f');
    QTest::newRow("long text with an address") << longText << QString(88, u'e') + "...";
    QTest::newRow("collapsed") << "  a \n\t b  "
                               << "a b";
    // Nothing is left once the address is gone, so the caller's fallback is returned.
    QTest::newRow("address alone") << "http://x/y"
                                   << "fallback";
    QTest::newRow("exactly 88") << QString(88, u'g') << QString(88, u'g');
    // The first 88 characters are 87 letters and a space; the space is trimmed before the dots are
    // added.
    QTest::newRow("cut then trimmed") << QString(87, u'g') + " h" + QString(10, u'i') << QString(87, u'g') + "...";
}

void TestDownloadTexts::safeUserMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(DownloadErrorTexts::safeUserMessage(text, "fallback"), expected);
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDownloadTexts)
#include "tst_download_texts.moc"
