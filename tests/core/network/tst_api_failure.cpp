// The one failure type of a failed call and the one code-to-message map: the kind a code gives, the
// text its service chose travelling with the failure, and each caller's wording of the same code.
#include "core/network/failure_messages.h"
#include "core/network/tarvio_api_exception.h"
#include "core/services/desktop_api_service.h"
#include "features/bootstrap/bootstrap_service.h"

#include <QtTest>

using Kind = TarvioApiException::Kind;
using FailureMessages::TitleTopic;
// QTest::addColumn accepts only types known to Qt's meta-type system, since each cell is stored by
// type. The macro has to stand at global scope and ahead of the addColumn<Kind> call below.
Q_DECLARE_METATYPE(TarvioApiException::Kind)

namespace {

const QString kNoServer = QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.");
const QString kNoNetwork =
    QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید.");
const QString kTls = QStringLiteral("اتصال امن به سرور برقرار نشد.");
const QString kPermission =
    QStringLiteral("دسترسی شبکه برای اپ غیرفعال است. لطفا اپ را کامل ببندید و دوباره اجرا کنید.");
const QString kNoAddress = QStringLiteral("آدرس سرور در دسترس نیست. چند دقیقه دیگر تلاش کنید.");
// Stands in for the text a caller passes as its own. It differs from the mapped texts above, so
// getting it back shows that the mapping had nothing for the code.
const QString kFallback = QStringLiteral("خطای صفحه");

} // namespace

class TestApiFailure : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest pairs a slot with its data by name: the slot with the _data suffix runs first, then
    // the plain one once per row. Renaming one without the other breaks the pair.
    void kindOfCode_data();
    void kindOfCode();
    // One code, the wording of each caller: the screens of the account and library services, the
    // start-up, and the title service's download topic.
    void wordingPerCaller_data();
    void wordingPerCaller();
    void fixedTexts_data();
    void fixedTexts();
    void serviceTextTravelsWithTheFailure();
};

void TestApiFailure::kindOfCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("timeout") << "NETWORK_TIMEOUT" << Kind::network;
    QTest::newRow("tls") << "NETWORK_TLS_ERROR" << Kind::network;
    QTest::newRow("address unreachable") << "BOOTSTRAP_ADDRESS_UNAVAILABLE" << Kind::network;
    QTest::newRow("404") << "HTTP_404" << Kind::httpStatus;
    // The prefix BOOTSTRAP_ADDRESS_ does not settle the kind: _UNAVAILABLE is network, _FAIL_503
    // is httpStatus and _INVALID is unreadableAnswer.
    QTest::newRow("address 503") << "BOOTSTRAP_ADDRESS_FAIL_503" << Kind::httpStatus;
    QTest::newRow("parse") << "COMMENTS_PARSE_ERROR" << Kind::unreadableAnswer;
    QTest::newRow("address invalid") << "BOOTSTRAP_ADDRESS_INVALID" << Kind::unreadableAnswer;
    QTest::newRow("home unusable") << "BOOTSTRAP_UNKNOWN" << Kind::unreadableAnswer;
    QTest::newRow("no base") << "API_BASE_REQUIRED" << Kind::serviceCode;
    QTest::newRow("no route") << "ENDPOINT_UNAVAILABLE" << Kind::serviceCode;
    QTest::newRow("no address") << "BOOTSTRAP_UNAVAILABLE" << Kind::serviceCode;
    // Codes are matched with their case: HTTP_404 is an httpStatus, while the same letters in
    // lower case fall through to serviceCode.
    QTest::newRow("lower case") << "http_404" << Kind::serviceCode;
}

// Checks the static lookup and the constructor against the same row, so a failure built from a
// code alone must carry the kind that the lookup gives.
void TestApiFailure::kindOfCode()
{
    QFETCH(QString, code);
    QFETCH(Kind, kind);
    QCOMPARE(TarvioApiException::kindOfCode(code), kind);
    const TarvioApiException failure(code);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(QString::fromUtf8(failure.what()), code);
    // A failure starts without a text; this flag is what separates it from one that a service has
    // worded through shownAs.
    QVERIFY(!failure.hasMessage);
}

void TestApiFailure::wordingPerCaller_data()
{
    // friendlyMessageForCode takes no fallback argument, so for codes without a wording the
    // start-up column expects this text where the screens expect kFallback.
    const QString home = BootstrapService::kUnknownMessage;
    const QString titleNetwork = QStringLiteral("دریافت باکس دانلود با خطای شبکه مواجه شد. دوباره تلاش کنید.");
    const QString titleHttp = QStringLiteral("سرور در دریافت باکس دانلود پاسخ مناسب نداد.");
    const QString titleOther = QStringLiteral("دریافت لینک\u200Cهای دانلود انجام نشد.");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("startUp");
    QTest::addColumn<QString>("title");
    QTest::newRow("permission") << "NETWORK_PERMISSION_DENIED" << kPermission << kPermission << titleOther;
    QTest::newRow("tls") << "NETWORK_TLS_ERROR" << kTls << kTls << titleNetwork;
    QTest::newRow("timeout") << "NETWORK_TIMEOUT" << kNoNetwork << kNoNetwork << titleNetwork;
    QTest::newRow("retries") << "NETWORK_RETRY_EXHAUSTED" << kNoNetwork << kNoNetwork << titleNetwork;
    QTest::newRow("no address") << "BOOTSTRAP_UNAVAILABLE" << kNoAddress << kNoAddress << titleOther;
    // The wording follows the code, not the kind: this code is an unreadableAnswer and
    // BOOTSTRAP_UNAVAILABLE a serviceCode, yet both read as a missing address.
    QTest::newRow("address invalid") << "BOOTSTRAP_ADDRESS_INVALID" << kNoAddress << kNoAddress << titleOther;
    QTest::newRow("503") << "HTTP_503" << kNoServer << kNoServer << titleHttp;
    // The prefix is enough for the server text; no digits need to follow it.
    QTest::newRow("bare HTTP_") << "HTTP_" << kNoServer << kNoServer << titleHttp;
    // For the screens and the start-up this reads like an HTTP status, but the title topic gives
    // its general text, not titleHttp.
    QTest::newRow("address 403") << "BOOTSTRAP_ADDRESS_FAIL_403" << kNoServer << kNoServer << titleOther;
    QTest::newRow("no base") << "API_BASE_REQUIRED" << kFallback << home << titleOther;
    QTest::newRow("lower case") << "http_404" << kFallback << home << titleOther;
}

void TestApiFailure::wordingPerCaller()
{
    QFETCH(QString, code);
    QFETCH(QString, screen);
    QFETCH(QString, startUp);
    QFETCH(QString, title);
    QCOMPARE(FailureMessages::forCode(code, kFallback), screen);
    // The same code wrapped in an exception must read exactly as it does through forCode, so the
    // two ways to a screen's text cannot drift apart.
    QCOMPARE(desktopFriendlyError(std::make_exception_ptr(TarvioApiException(code)), kFallback), screen);
    QCOMPARE(BootstrapService::friendlyMessageForCode(code), startUp);
    QCOMPARE(FailureMessages::forTitleCode(TitleTopic::downloads, code), title);
}

void TestApiFailure::fixedTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("episodes") << "EPISODES_PARSE_ERROR" << QStringLiteral("پاسخ لیست قسمت\u200Cها قابل پردازش نبود.");
    QTest::newRow("trailer") << "TRAILER_PARSE_ERROR" << QStringLiteral("پاسخ لینک تریلر قابل پردازش نبود.");
    QTest::newRow("running version") << FailureMessages::kUpdateVersionUnknown
                                     << QStringLiteral("نسخه فعلی برنامه قابل تشخیص نیست.");
    QTest::newRow("installer") << FailureMessages::kUpdateLaunchFailed
                               << QStringLiteral("فایل بروزرسانی دانلود شد اما اجرای نصب\u200Cکننده انجام نشد.");
    // An empty string is the answer for a code without a fixed text, even one such as HTTP_404
    // that forCode does word.
    QTest::newRow("no fixed text") << "HTTP_404" << QString();
}

void TestApiFailure::fixedTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(FailureMessages::forFixedCode(code), text);
}

void TestApiFailure::serviceTextTravelsWithTheFailure()
{
    const TarvioApiException raw(QStringLiteral("HTTP_500"), 500, QStringLiteral("{\"message\":\"down\"}"));
    // shownAs returns a new failure and leaves raw without a text; the checks below rely on having
    // both.
    const TarvioApiException shown = raw.shownAs(QStringLiteral("متن سرویس"));
    QCOMPARE(shown.kind, Kind::httpStatus);
    QCOMPARE(shown.code, QStringLiteral("HTTP_500"));
    QCOMPARE(shown.statusCode, std::optional<int>(500));
    QCOMPARE(shown.body, raw.body);
    QVERIFY(shown.hasMessage);

    // A screen shows the text its service chose, and its own text for a failure without one.
    QCOMPARE(TarvioApiException::shownMessage(std::make_exception_ptr(shown), kFallback), QStringLiteral("متن سرویس"));
    QCOMPARE(TarvioApiException::shownMessage(std::make_exception_ptr(raw), kFallback), kFallback);
    QCOMPARE(TarvioApiException::shownMessage(std::make_exception_ptr(std::runtime_error("x")), kFallback), kFallback);
    // A null pointer holds nothing to rethrow, and std::rethrow_exception must not be given one,
    // yet the screen still gets its own text.
    QCOMPARE(TarvioApiException::shownMessage(std::exception_ptr(), kFallback), kFallback);
    // An empty text chosen by a service is still the service's.
    QCOMPARE(TarvioApiException::shownMessage(std::make_exception_ptr(raw.shownAs(QString())), kFallback), QString());

    // The account and library screens word only the client's own failures; one that another
    // service already worded gets the screen's text, as it did before the types were one.
    QCOMPARE(desktopFriendlyError(std::make_exception_ptr(raw), kFallback), kNoServer);
    QCOMPARE(desktopFriendlyError(std::make_exception_ptr(shown), kFallback), kFallback);
    // The cast picks the overload for a caught reference, which must agree with the exception_ptr
    // one above.
    QCOMPARE(desktopFriendlyError(static_cast<const std::exception &>(shown), kFallback), kFallback);

    // No text is passed here: the message comes from the code, while the kind is the one the
    // caller names.
    const TarvioApiException fixed =
        TarvioApiException::withFixedMessage(Kind::unreadableAnswer, FailureMessages::kUpdateAnswerInvalid);
    QCOMPARE(fixed.code, QStringLiteral("UPDATE_ANSWER_INVALID"));
    QCOMPARE(fixed.message, QStringLiteral("پاسخ بررسی بروزرسانی نامعتبر است."));
    QCOMPARE(fixed.kind, Kind::unreadableAnswer);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestApiFailure)
#include "tst_api_failure.moc"
