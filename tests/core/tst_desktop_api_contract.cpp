// Drives each account operation once against the in-process sample service, so that the sample and
// the client agree on routes, keys and shapes.
#include "features/sections/services/desktop_api_service.h"
#include "run_task.h"
#include "sample_api.h"

#include <QNetworkRequest>
#include <QtTest>

namespace {

// Lets a missing text take part in QCOMPARE and show up as "none" in a failure message.
QString shown(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}

} // namespace

// All cases share one sample server and one service, so what a case saves is still there for the
// next. A case that changes the password has to restore it, because signIn() relies on the
// ready-made one.
class TestDesktopApiContract : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void passwordRecovery();
    void easyLoginEndToEnd();
    void profileAndPassword();
    void userPanel();
    void playSettings();
    void plansAndDiscounts();

private:
    Session signIn(const QString &password = QStringLiteral("tarvio123"));
    // Plays the other device that confirms an easy-login offer (an unsigned helper route).
    int confirmOnOtherDevice(const QString &code);

    // Members are destroyed in reverse order, so the service goes before the server it talks to.
    std::unique_ptr<SampleApi::Server> m_sample;
    QString m_base;
    std::unique_ptr<DesktopApiService> m_service;
};

void TestDesktopApiContract::initTestCase()
{
    SampleApi::Options options;
    options.quiet = true;
    m_sample = std::make_unique<SampleApi::Server>(options);
    // The base address is asked for after the start has succeeded; a failed start ends the set-up
    // here.
    QVERIFY(m_sample->start() > 0);
    m_base = QString::fromStdString(m_sample->baseUrl());
    m_service = std::make_unique<DesktopApiService>();
}

void TestDesktopApiContract::cleanupTestCase()
{
    // The service finishes its shutdown while the server still answers; stopping the server comes
    // second.
    TestTasks::run(m_service->dispose());
    m_sample->stop();
}

Session TestDesktopApiContract::signIn(const QString &password)
{
    const AuthLoginResult r = TestTasks::run(m_service->login(m_base, QStringLiteral("demo"), password));
    // A refused login gives an empty Session with user id 0, not a failed check, so that a case
    // can also expect the refusal.
    if (!r.ok || !r.session)
        return Session();
    return *r.session;
}

int TestDesktopApiContract::confirmOnOtherDevice(const QString &code)
{
    // A client of its own, apart from m_service, so the request carries no session of the
    // signed-in device.
    HttpClient http;
    QNetworkRequest request(QUrl(m_base + QStringLiteral("/dev/easyLogin/confirm")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // The code is pasted in without JSON escaping, which holds as long as it contains no quotes or
    // backslashes.
    const QByteArray body = QByteArray(R"({"code":")") + code.toUtf8() + QByteArray(R"("})");
    return TestTasks::run(http.send(request, "POST", body)).status;
}

void TestDesktopApiContract::passwordRecovery()
{
    const QString email = QStringLiteral("demo@example.com");
    const SimpleActionResult sent = TestTasks::run(m_service->sendRecoveryEmail(m_base, email));
    QVERIFY(sent.ok);
    QCOMPARE(sent.userId, std::optional<qint64>(42));
    QString code;
    {
        // The reply does not give the code away, so it is read from the server's own state, stored
        // under the e-mail address. The lock is needed because the server may touch that state at
        // the same time, and the braces release it before the next request is sent.
        auto &state = m_sample->state();
        std::lock_guard lock(state.mutex);
        code = QString::fromStdString(std::string(state.extra["account"].as_object()["recovery"].as_object()[email.toStdString()].as_string()));
    }
    QCOMPARE(code.size(), 5);
    // The wrong code must really be wrong: 99999 is used unless that happens to be the right one,
    // and then 11111.
    QVERIFY(!TestTasks::run(m_service->verifyRecoveryCode(m_base, QStringLiteral("99999") == code ? QStringLiteral("11111") : QStringLiteral("99999"), email)).ok);
    // Checking a code does not use it up; the same code still has to work for the change of
    // password below.
    QVERIFY(TestTasks::run(m_service->verifyRecoveryCode(m_base, code, email)).ok);
    QVERIFY(TestTasks::run(m_service->changePassword(m_base, code, email, QStringLiteral("newpass1"))).ok);
    // The old password is refused now, which signIn() reports as user id 0.
    QVERIFY(signIn().userId == 0);
    QCOMPARE(signIn(QStringLiteral("newpass1")).userId, qint64(42));
    // Put the ready-made password back for the other cases.
    TestTasks::run(m_service->sendRecoveryEmail(m_base, email));
    {
        auto &state = m_sample->state();
        std::lock_guard lock(state.mutex);
        // Read again, since a second e-mail was requested after the first code had served.
        code = QString::fromStdString(std::string(state.extra["account"].as_object()["recovery"].as_object()[email.toStdString()].as_string()));
    }
    QVERIFY(TestTasks::run(m_service->changePassword(m_base, code, email, QStringLiteral("tarvio123"))).ok);
    QVERIFY(signIn().isValid());
}

void TestDesktopApiContract::easyLoginEndToEnd()
{
    const auto offer = TestTasks::run(m_service->fetchEasyLoginQr(m_base));
    QVERIFY(offer);
    QVERIFY(offer->url.startsWith(m_base));
    QVERIFY(!offer->code.isEmpty());
    QVERIFY(!offer->token.isEmpty());
    QCOMPARE(offer->expiresInSeconds, 180);

    // Asking twice shows that an early question does not use up or spoil the offer.
    for (int poll = 0; poll < 2; ++poll) {
        const EasyLoginCheckResult pending = TestTasks::run(m_service->checkEasyLogin(m_base, offer->code, offer->token));
        QVERIFY(!pending.ok);
        QCOMPARE(shown(pending.status), QStringLiteral("pending"));
        QVERIFY(!pending.session);
    }
    QCOMPARE(confirmOnOtherDevice(offer->code), 200);
    const EasyLoginCheckResult confirmed = TestTasks::run(m_service->checkEasyLogin(m_base, offer->code, offer->token));
    QVERIFY(confirmed.ok);
    // The session is tested before it is dereferenced; && stops at the first false part.
    QVERIFY(confirmed.session && confirmed.session->isValid());
    QCOMPARE(confirmed.session->userId, qint64(42));
    // The session from easy login has to be accepted by the server like one from a password.
    QVERIFY(TestTasks::run(m_service->probeSession(m_base, *confirmed.session)));

    // An offer yields one session. A later question with the same code and token is told "used"
    // and gets no second one.
    const EasyLoginCheckResult again = TestTasks::run(m_service->checkEasyLogin(m_base, offer->code, offer->token));
    QVERIFY(!again.ok);
    QCOMPARE(shown(again.status), QStringLiteral("used"));
    QCOMPARE(confirmOnOtherDevice(QStringLiteral("000000")), 404);
}

void TestDesktopApiContract::profileAndPassword()
{
    const Session session = signIn();
    QVERIFY(session.isValid());
    const auto before = TestTasks::run(m_service->fetchProfileDetails(m_base, session));
    QVERIFY(before);
    QCOMPARE(before->email, QStringLiteral("demo@example.com"));
    QCOMPARE(before->gender, QStringLiteral("female"));
    // Nearly all arguments are strings, so a swapped pair would still compile. The display name
    // comes first and the mobile number just before the session; the checks below would notice if
    // either landed elsewhere. Fields that are not being changed are sent back as they were read.
    const SimpleActionResult saved = TestTasks::run(m_service->saveProfileDetails(
        m_base, QStringLiteral("سارا م"), before->email, before->firstName, QStringLiteral("female"), before->lastName,
        QStringLiteral("09121111111"), session));
    QVERIFY(saved.ok);
    const auto after = TestTasks::run(m_service->fetchProfileDetails(m_base, session));
    QCOMPARE(after->displayName, QStringLiteral("سارا م"));
    QCOMPARE(after->mobile, QStringLiteral("09121111111"));

    // The two entries differ in their last letter, and the change is refused.
    QVERIFY(!TestTasks::run(m_service->changeProfilePassword(m_base, QStringLiteral("abcdef"), QStringLiteral("abcdeg"), session)).ok);
    // Sets the password to what it already is, so the accepted path is tested without disturbing
    // other sign-ins.
    QVERIFY(TestTasks::run(m_service->changeProfilePassword(m_base, QStringLiteral("tarvio123"), QStringLiteral("tarvio123"), session)).ok);
}

void TestDesktopApiContract::userPanel()
{
    const auto panel = TestTasks::run(m_service->fetchUserPanel(m_base, signIn()));
    QVERIFY(panel);
    QCOMPARE(shown(panel->userName), QStringLiteral("demo"));
    QVERIFY(panel->isSubscriber);
    QCOMPARE(panel->daysLeft, 15);
    QCOMPARE(panel->progressPercent, 50);
    QCOMPARE(panel->menuItems.size(), 9);
    // Items are compared by position, so the order of the sample's menu matters too.
    QCOMPARE(panel->menuItems[0].label, QStringLiteral("تمدید اشتراک"));
    QCOMPARE(panel->socialLinks.size(), 2);
    QVERIFY(!panel->notifications.isEmpty());
}

void TestDesktopApiContract::playSettings()
{
    const Session session = signIn();
    const auto before = TestTasks::run(m_service->fetchPlayset(m_base, session));
    QVERIFY(before);
    // Holds as long as nothing has been saved for this account before, so a new case that saves
    // play settings must not run ahead of this one.
    QCOMPARE(*before, PlaysetState());
    QVERIFY(TestTasks::run(m_service->savePlaysetByKey(m_base, QStringLiteral("quality"), QStringLiteral("2"), session)));
    QVERIFY(TestTasks::run(m_service->savePlaysetByKey(m_base, QStringLiteral("color_subtitle"), QStringLiteral("#FFFF00"), session)));
    // A key outside the known settings is answered with false, not an exception.
    QVERIFY(!TestTasks::run(m_service->savePlaysetByKey(m_base, QStringLiteral("volume"), QStringLiteral("1"), session)));
    const auto after = TestTasks::run(m_service->fetchPlayset(m_base, session));
    // The setting was saved as the text "2" and comes back as a number.
    QCOMPARE(after->quality, 2);
    QCOMPARE(after->subtitleColor, QStringLiteral("#FFFF00"));
}

void TestDesktopApiContract::plansAndDiscounts()
{
    const Session session = signIn();
    const SubscribersResponse offer = TestTasks::run(m_service->fetchSubscribers(m_base, session));
    QCOMPARE(offer.plans.size(), 4);
    QCOMPARE(offer.plans[1].planId, qint64(3));
    QCOMPARE(offer.plans[1].price, qint64(400000));
    // The plan carries a discount before any code is applied: 400000 less 10 percent is 360000.
    QCOMPARE(offer.plans[1].discountPrice, qint64(360000));
    QCOMPARE(offer.payUrl, m_base + QStringLiteral("/pay"));
    QCOMPARE(offer.daysLeft, std::optional<qint64>(15));
    QVERIFY(offer.topMessage);
    // Plans can be read without signing in. The days left are then absent, which is different from
    // 0 days.
    const SubscribersResponse anonymous = TestTasks::run(m_service->fetchSubscribers(m_base, std::nullopt));
    QCOMPARE(anonymous.plans.size(), 4);
    QCOMPARE(anonymous.daysLeft, std::nullopt);

    // The code is given with blanks around it and must still be recognised.
    const DiscountApplyResult good = TestTasks::run(m_service->applyDiscount(m_base, QStringLiteral(" TARVIO20 "), 3, session));
    QVERIFY(good.ok);
    QCOMPARE(good.percent, 20);
    // The code covers plan 5 as well as plan 3, the one asked about, so the answer is a list and
    // not a yes or no for one plan.
    QCOMPARE(good.planIds, QList<qint64>({3, 5}));
    const DiscountApplyResult bad = TestTasks::run(m_service->applyDiscount(m_base, QStringLiteral("NOPE"), 3, session));
    QVERIFY(!bad.ok);
    // A refusal has to bring a text that can be shown to the user.
    QVERIFY(bad.message);
}

QTEST_GUILESS_MAIN(TestDesktopApiContract)
#include "tst_desktop_api_contract.moc"
