/*
 * Tables of inputs and expected results for the pure functions of PurchaseRules: the price of a
 * plan under a discount code, the texts shown for it, and the address a payment goes to. Qt Test
 * runs a test slot once for each row of the slot named after it with _data, so a new case is
 * usually one more row. The rows build their plans with plan() and share no changing state, so
 * they can run in any order. The last test chains two functions: the address found in the stored
 * payload must also come out of buildPaymentUrl when the offer has none.
 */
#include "features/account/rules/purchase_rules.h"

#include <QtTest>

// The purchase section's prices, texts and payment addresses.
using namespace PurchaseRules;

namespace {

// Fields not set here keep the defaults of SubscriptionPlan. A discountPrice of 0 stands for a
// plan without a discount of its own.
SubscriptionPlan plan(qint64 id, qint64 price, qint64 discountPrice = 0, qint64 days = 30, QString name = QString())
{
    SubscriptionPlan p;
    p.planId = id;
    p.name = std::move(name);
    p.durationDays = days;
    p.price = price;
    p.discountPrice = discountPrice;
    return p;
}

const Session kUser{42, QStringLiteral("tok"), std::nullopt};

} // namespace

class TestPurchaseRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void prices_data();
    void prices();
    void toman_data();
    void toman();
    void texts();
    void paymentAddress_data();
    void paymentAddress();
    void fallbackFromTheStoredPayload_data();
    void fallbackFromTheStoredPayload();
};

void TestPurchaseRules::prices_data()
{
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("discountPrice");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("covered");
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("final");
    QTest::newRow("price alone") << qint64(100000) << qint64(0) << 0 << false << qint64(100000) << qint64(100000);
    QTest::newRow("zero price") << qint64(0) << qint64(0) << 0 << false << qint64(0) << qint64(0);
    // The code covers the plan here, so the row also shows that half of a negative price does not
    // leak through: both prices are 0.
    QTest::newRow("negative price reads 0") << qint64(-500) << qint64(0) << 50 << true << qint64(0) << qint64(0);
    QTest::newRow("discount price not below the price is ignored")
        << qint64(1000) << qint64(1000) << 0 << false << qint64(1000) << qint64(1000);
    QTest::newRow("plan's own discount") << qint64(100000) << qint64(80000) << 0 << false << qint64(100000)
                                         << qint64(80000);
    // The percentage is taken from the plan's discounted price, not from the base: 25 % of 80,000
    // is 20,000, which leaves 60,000. Taken from the base it would leave 55,000.
    QTest::newRow("25 % code on the discounted price")
        << qint64(100000) << qint64(80000) << 25 << true << qint64(100000) << qint64(60000);
    QTest::newRow("code on a plan it does not cover")
        << qint64(100000) << qint64(80000) << 25 << false << qint64(100000) << qint64(80000);
    QTest::newRow("100 % code") << qint64(99000) << qint64(0) << 100 << true << qint64(99000) << qint64(0);
    // The reduction is cut to a whole number before it is subtracted: 33 % of 999 is 329.67, cut
    // to 329, and 999 - 329 = 670. Cutting the final price instead would give 669.
    QTest::newRow("reduction truncated") << qint64(999) << qint64(0) << 33 << true << qint64(999) << qint64(670);
    // Without the cap a 140 % reduction of 5,000 would be 7,000 and the final price -2,000.
    QTest::newRow("percentage above 100 counts as 100")
        << qint64(5000) << qint64(0) << 140 << true << qint64(5000) << qint64(0);
}

void TestPurchaseRules::prices()
{
    QFETCH(qint64, price);
    QFETCH(qint64, discountPrice);
    QFETCH(int, percent);
    QFETCH(bool, covered);
    QFETCH(qint64, base);
    QFETCH(qint64, final);
    // The plan priced below has id 3, so a code listing only plan 9 leaves its price alone,
    // whatever the percentage.
    AppliedDiscount discount{QStringLiteral("X"), percent, covered ? QList<qint64>{3} : QList<qint64>{9}};
    const PriceInfo info = calculatePrice(plan(3, price, discountPrice), discount);
    QCOMPARE(info.basePrice, base);
    QCOMPARE(info.finalPrice, final);
}

void TestPurchaseRules::toman_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("1,250,000") << qint64(1250000) << "1,250,000";
    QTest::newRow("100000") << qint64(100000) << "100,000";
    // An amount below zero is shown as 0, without a minus sign.
    QTest::newRow("negative") << qint64(-25000) << "0";
}

void TestPurchaseRules::toman()
{
    QFETCH(qint64, amount);
    QFETCH(QString, text);
    QCOMPARE(formatToman(amount), text);
}

void TestPurchaseRules::texts()
{
    // A duration above zero wins over the name; without one the trimmed name is used, and a blank
    // name gives the general label.
    QCOMPARE(planLabel(plan(1, 1, 0, 90, QStringLiteral("x"))), QStringLiteral("اشتراک 90 روزه"));
    QCOMPARE(planLabel(plan(1, 1, 0, 0, QStringLiteral("  طلایی "))), QStringLiteral("طلایی"));
    QCOMPARE(planLabel(plan(1, 1, 0, 0, QStringLiteral("  "))), QStringLiteral("پلن اشتراک"));
    // Remaining days win over the service's message, which is trimmed; the built-in text comes
    // last.
    QCOMPARE(statusMessage(12, QStringLiteral("x")), QStringLiteral("شما تا 12 روز آینده اشتراک دارید"));
    QCOMPARE(statusMessage(0, QStringLiteral(" پیشنهاد ویژه ")), QStringLiteral("پیشنهاد ویژه"));
    QCOMPARE(statusMessage(0, QString()), QStringLiteral("با خرید اشتراک، بدون محدودیت تماشا کنید"));
}

void TestPurchaseRules::paymentAddress_data()
{
    QTest::addColumn<QString>("payUrl");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain address") << "https://pay.example/buy"
                                   << "" << true << "https://pay.example/buy?subscriptionsID=5&plan=5&userID=42";
    // An overwritten name keeps its place: plan=1 becomes plan=5 between ref and lang, while the
    // names the address lacked follow at the end. Spaces around the address are dropped.
    QTest::newRow("existing query kept in order, same names overwritten")
        << "  https://pay.example/buy?ref=app&plan=1&lang=fa  "
        << "TARVIO20" << true
        << "https://pay.example/buy?ref=app&plan=5&lang=fa&subscriptionsID=5&userID=42&code=TARVIO20";
    // The query is decoded and written again: %20 and + both mean a space and come out as +, while
    // %26 stays escaped, since a bare & would start a new parameter. The code is trimmed, then
    // encoded as UTF-8.
    QTest::newRow("values form-encoded")
        << "https://pay.example/buy?note=a%20b+c&x=%26"
        << " کد ۲ " << true
        << "https://pay.example/buy?note=a+b+c&x=%26&subscriptionsID=5&plan=5&userID=42"
           "&code=%DA%A9%D8%AF+%DB%B2";
    QTest::newRow("signed out") << "https://pay.example/buy"
                                << "" << false << "";
    QTest::newRow("no address") << "   "
                                << "" << true << "";
    // Only a web page is opened in the browser.
    QTest::newRow("script address") << "javascript:alert(1)//"
                                    << "" << true << "";
    QTest::newRow("local file") << "file:///home/u/pay.html"
                                << "" << true << "";
    // An https scheme alone is not enough; the address must name a host as well.
    QTest::newRow("no host") << "https:///buy"
                             << "" << true << "";
}

void TestPurchaseRules::paymentAddress()
{
    QFETCH(QString, payUrl);
    QFETCH(QString, code);
    QFETCH(bool, signedIn);
    QFETCH(QString, expected);
    const std::optional<Session> session = signedIn ? std::optional<Session>(kUser) : std::nullopt;
    // No stored payload is passed, so a rejected payUrl has nothing to fall back to and gives an
    // empty string.
    QCOMPARE(buildPaymentUrl(payUrl, std::nullopt, plan(5, 1000), session, code), expected);
}

void TestPurchaseRules::fallbackFromTheStoredPayload_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("address");
    // Trailing slashes are removed before "/?" is added, so the result holds a single slash after
    // the host.
    QTest::newRow("data.app_url with trailing slashes") << R"({"data":{"app_url":"https://app.example//"}})"
                                                        << "https://app.example/?buy_subscriptions_application=on";
    QTest::newRow("root appUrl first") << R"({"appUrl":"https://root.example","data":{"app_url":"https://d.example"}})"
                                       << "https://root.example/?buy_subscriptions_application=on";
    // A null at the root does not end the search; the address under data is still found.
    QTest::newRow("null skipped") << R"({"app_url":null,"data":{"appUrl":"https://d.example"}})"
                                  << "https://d.example/?buy_subscriptions_application=on";
    QTest::newRow("not an object") << R"(["https://x"])"
                                   << "";
    QTest::newRow("unreadable") << "{not json"
                                << "";
    // Once the spaces and slashes are gone nothing is left to build an address from.
    QTest::newRow("only slashes") << R"({"app_url":" // "})"
                                  << "";
    QTest::newRow("not a web address") << "{\"app_url\":\"javascript:alert(1)\"}"
                                       << "";
    QTest::newRow("custom scheme") << R"({"data":{"appUrl":"tarvio-pay://buy"}})"
                                   << "";
}

void TestPurchaseRules::fallbackFromTheStoredPayload()
{
    QFETCH(QString, payload);
    QFETCH(QString, address);
    QCOMPARE(fallbackPayUrlFromHomePayload(payload), address);
    // Without an offer address the payment goes to the stored one, its own query first.
    const QString built = buildPaymentUrl(QString(), payload, plan(3, 1000), kUser, QStringLiteral("TARVIO20"));
    // With no usable fallback the result is empty even for a signed-in user with a code. Otherwise
    // the fallback already has a query, so the payment's parameters are joined with & rather than
    // ?.
    if (address.isEmpty())
        QCOMPARE(built, QString());
    else
        QCOMPARE(built, address + QStringLiteral("&subscriptionsID=3&plan=3&userID=42&code=TARVIO20"));
}

QTEST_GUILESS_MAIN(TestPurchaseRules)
#include "tst_purchase_rules.moc"
