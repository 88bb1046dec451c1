/*
 * Checks how DesktopApiService builds its account requests and how it reads the replies, by
 * pointing it at a ScriptedServer loaded with canned answers. A test scripts a route, runs the
 * service call to completion through TestTasks::run, then compares the parsed result and, in many
 * cases, the exact body, query or headers that reached the server. Table-driven tests flatten a
 * parsed result into one string, so a single comparison covers several fields along with their
 * order. The script has to be in place before the call, and the recorded requests are read after
 * it.
 */
#include "core/services/desktop_api_service.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "scripted_server.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

// The id 42 and the token tok-42 reappear literally in the expected queries, bodies and headers
// below, so changing them here means changing those texts too.
const Session kSession{42, QStringLiteral("tok-42"), QString()};

// Keeps a missing value apart from an empty one: nullopt becomes "none", while a present empty
// string stays empty. A real value of "none" would look the same as a missing one.
QString shown(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}

// Looks at the first request on the path. If nothing was sent, value(0) yields a default entry
// with an empty body, so the caller's comparison fails instead of reading out of bounds.
QString sentBody(const ScriptedServer &server, const QString &path)
{
    return QString::fromUtf8(server.requestsTo(path).value(0).body);
}

// One service against one scripted route.
struct Fixture
{
    // Declared before the service so that it is constructed first and destroyed last; the service
    // never outlives the server it talks to.
    ScriptedServer server;
    DesktopApiService service;
    Fixture(const QString &method, const QString &path, const QByteArray &reply, int status = 200)
    {
        // The path must equal the route the service requests for the call under test. A status
        // other than 200 can be passed for error replies.
        server.script(method, path, {Reply::json(status, reply)});
    }
    // The service is built without an address, so this has to be handed to the calls made on it.
    QString base() const { return server.baseUrl(); }
};

// Joins the keys in list order, so one comparison proves which items exist, how many there are and
// how they are ordered.
QString menuKeys(const QList<PanelMenuItem> &items)
{
    QStringList keys;
    for (const auto &i : items)
        keys << i.key;
    return keys.join(u',');
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs them by name: X_data fills the
// table, then X runs once per row, fetching columns by their string names. Renaming a test means
// renaming its _data slot as well, and a column name must match its QFETCH variable.
class TestDesktopApiAccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recoveryCodesGoOutAsNumbers_data();
    void recoveryCodesGoOutAsNumbers();
    void recoveryRepliesReadAsActions();
    void easyLoginOffers_data();
    void easyLoginOffers();
    void easyLoginPollBodies_data();
    void easyLoginPollBodies();
    void easyLoginPollReplies_data();
    void easyLoginPollReplies();
    void profileReplies_data();
    void profileReplies();
    void profileSavesSendBothSpellings();
    void panelGauge_data();
    void panelGauge();
    void panelMenusAndNotices();
    void panelFallsBackToUserDataOnNotFound();
    void playsetReplies_data();
    void playsetReplies();
    void playsetSaves_data();
    void playsetSaves();
    void subscriberOffers_data();
    void subscriberOffers();
    void subscribersSendSessionOnlyWhenValid();
    void discounts_data();
    void discounts();
};

// The code is expected to leave as a JSON number, so "01234" turns into 1234, and text that does
// not convert as a whole turns into 0 rather than stopping the request.
void TestDesktopApiAccount::recoveryCodesGoOutAsNumbers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("sent");
    QTest::newRow("leading zero dropped") << "01234"
                                          << "1234";
    QTest::newRow("padded") << " 54321 "
                            << "54321";
    QTest::newRow("not a number") << "12a45"
                                  << "0";
    // Persian digits are not converted in outgoing codes, whereas replies do accept them: the
    // gauge table below reads "۱۵" as 15.
    QTest::newRow("Persian digits") << "۱۲۳۴۵"
                                    << "0";
}

void TestDesktopApiAccount::recoveryCodesGoOutAsNumbers()
{
    QFETCH(QString, code);
    QFETCH(QString, sent);
    ScriptedServer server;
    // Both recovery steps run against one server, because they must encode the same code in the
    // same way.
    server.script(QStringLiteral("POST"), QStringLiteral("/confrimCode"), {Reply::json(200, R"({"status":true})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/changePass"), {Reply::json(200, R"({"status":true})")});
    DesktopApiService service;
    TestTasks::run(service.verifyRecoveryCode(server.baseUrl(), code, QStringLiteral("a@b.c")));
    TestTasks::run(service.changePassword(server.baseUrl(), code, QStringLiteral("a@b.c"), QStringLiteral(" pw ")));
    // The body is compared as text, not as parsed JSON, so key order counts and quotes around the
    // number would fail the test.
    QCOMPARE(sentBody(server, QStringLiteral("/confrimCode")),
             QStringLiteral(R"({"email":"a@b.c","code":)") + sent + u'}');
    // The password keeps its outer spaces, unlike the code, since trimming it would set a
    // different password from the one typed.
    QCOMPARE(sentBody(server, QStringLiteral("/changePass")),
             QStringLiteral(R"({"email":"a@b.c","code":)") + sent + QStringLiteral(R"(,"password":" pw "})"));
}

void TestDesktopApiAccount::recoveryRepliesReadAsActions()
{
    // The reply is loosely typed on purpose: "yes" has to count as success and the text "8" has to
    // become the number 8.
    Fixture f(QStringLiteral("POST"), QStringLiteral("/forgetPass"),
              R"({"status":"yes","message":"sent","userID":"8"})");
    const SimpleActionResult r = TestTasks::run(f.service.sendRecoveryEmail(f.base(), QStringLiteral("a@b.c")));
    QVERIFY(r.ok);
    QCOMPARE(shown(r.message), QStringLiteral("sent"));
    QCOMPARE(r.userId, std::optional<qint64>(8));
    const auto sent = f.server.requestsTo(QStringLiteral("/forgetPass")).value(0);
    QCOMPARE(QString::fromUtf8(sent.body), QStringLiteral(R"({"email":"a@b.c"})"));
    // Recovery happens without a session, so neither the session header nor user id parameters may
    // appear.
    QVERIFY(sent.header("x-qz-session").isEmpty());
    QVERIFY(sent.rawQuery.isEmpty());

    // A 200 reply that is not JSON gives a failed result with a fixed message instead of an
    // exception.
    Fixture bad(QStringLiteral("POST"), QStringLiteral("/forgetPass"), "<html>");
    const SimpleActionResult unreadable =
        TestTasks::run(bad.service.sendRecoveryEmail(bad.base(), QStringLiteral("a@b.c")));
    QVERIFY(!unreadable.ok);
    QCOMPARE(shown(unreadable.message), QStringLiteral("پاسخ نامعتبر است"));
}

// An offer needs a url that is not blank after trimming. In rows expecting "none", the seconds and
// token columns are placeholders that the test does not compare.
void TestDesktopApiAccount::easyLoginOffers_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("token");
    QTest::newRow("in data, seconds as text")
        << R"({"data":{"url":" https://x/q ","code":"123","token":" t ","expires_in":"90"}})"
        << "https://x/q" << 90 << "t";
    // Zero, negative and missing lifetimes all fall back to 180 seconds, so an offer is never
    // handed out already expired.
    QTest::newRow("expires_in 0") << R"({"url":"u","expires_in":0})"
                                  << "u" << 180 << "";
    QTest::newRow("expires_in -5") << R"({"url":"u","expires_in":-5})"
                                   << "u" << 180 << "";
    QTest::newRow("no expiry") << R"({"url":"u","token":"k"})"
                               << "u" << 180 << "k";
    // "data" is used as a wrapper when it is an object; a list there leaves the root fields in
    // charge.
    QTest::newRow("data list, root read") << R"({"url":"root","data":[1]})"
                                          << "root" << 180 << "";
    // This route does not look inside "result", although the playset route below does.
    QTest::newRow("result not read") << R"({"result":{"url":"r"}})"
                                     << "none" << 0 << "";
    QTest::newRow("blank url") << R"({"data":{"url":"  "}})"
                               << "none" << 0 << "";
    QTest::newRow("not JSON") << "nope"
                              << "none" << 0 << "";
}

void TestDesktopApiAccount::easyLoginOffers()
{
    QFETCH(QString, reply);
    QFETCH(QString, url);
    QFETCH(int, seconds);
    QFETCH(QString, token);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/Qrdata"), reply.toUtf8());
    const auto offer = TestTasks::run(f.service.fetchEasyLoginQr(f.base()));
    QCOMPARE(offer ? offer->url : QStringLiteral("none"), url);
    // Guards the dereference: without an offer there is no lifetime or token to check.
    if (offer) {
        QCOMPARE(offer->expiresInSeconds, seconds);
        QCOMPARE(offer->token, token);
    }
}

// Each part is trimmed and then left out if blank, so two blank inputs still send a valid empty
// object. The expected text also fixes the token ahead of the code.
void TestDesktopApiAccount::easyLoginPollBodies_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("body");
    QTest::newRow("both blank") << " "
                                << ""
                                << "{}";
    QTest::newRow("token first, trimmed") << " 12 "
                                          << " tk "
                                          << R"({"token":"tk","code":"12"})";
    QTest::newRow("code only") << "12"
                               << "  "
                               << R"({"code":"12"})";
}

void TestDesktopApiAccount::easyLoginPollBodies()
{
    QFETCH(QString, code);
    QFETCH(QString, token);
    QFETCH(QString, body);
    Fixture f(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), R"({"status":"pending"})");
    // The result is dropped because this test is about the request; the pending reply just lets
    // the call finish.
    TestTasks::run(f.service.checkEasyLogin(f.base(), code, token));
    QCOMPARE(sentBody(f.server, QStringLiteral("/qrLoginCheck")), body);
}

void TestDesktopApiAccount::easyLoginPollReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("pending") << R"({"flag":false,"status":"pending"})" << false << "pending"
                             << "none";
    // The status is lower-cased while reading, so callers can compare against "expired" however
    // the server writes it.
    QTest::newRow("expired, lower-cased")
        << R"({"flag":false,"status":"Expired","message":"gone"})" << false << "expired"
        << "gone";
    QTest::newRow("used") << R"({"status":"used"})" << false << "used"
                          << "none";
    // Success takes a true flag together with a user id and a session token. The id arrives as
    // text here and must still become 42.
    QTest::newRow("confirmed") << R"({"flag":true,"userID":"42","session_token":"s","status":"ok","message":"hi"})"
                               << true << "ok"
                               << "hi";
    // A true flag alone is not enough: without a token no session can be built, so the result is
    // not ok, but the server's message is still passed on.
    QTest::newRow("confirmed without token") << R"({"flag":true,"userID":42,"message":"m"})" << false << "none"
                                             << "m";
    QTest::newRow("refused without message") << R"({"flag":0})" << false << "none"
                                             << "none";
    // Valid JSON that is not an object is treated like unreadable text and gets the same fixed
    // message.
    QTest::newRow("unreadable") << "[]" << false << "none"
                                << "پاسخ نامعتبر است";
}

void TestDesktopApiAccount::easyLoginPollReplies()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(QString, status);
    QFETCH(QString, message);
    Fixture f(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"), reply.toUtf8());
    const EasyLoginCheckResult r =
        TestTasks::run(f.service.checkEasyLogin(f.base(), QStringLiteral("1"), QStringLiteral("t")));
    QCOMPARE(r.ok, ok);
    QCOMPARE(shown(r.status), status);
    QCOMPARE(shown(r.message), message);
    // The session is present exactly when ok is true, so callers may use it after testing ok
    // alone.
    QCOMPARE(r.session.has_value(), ok);
    if (ok)
        QCOMPARE(r.session->userId, qint64(42));
}

// The "read" column holds first name, last name, mobile, gender, display name and email joined by
// "|". Five bare separators therefore mean a profile whose fields are all empty, while "none"
// means no profile was returned.
void TestDesktopApiAccount::profileReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("read");
    QTest::newRow("full")
        << R"({"first_name":" Sara ","last_name":"M","mobile":"0912","gender":"Woman","nickname":"S","Email":"s@x"})"
        << "Sara|M|0912|female|S|s@x";
    // Gender is normalised to "male" or "female" from English or Persian words, and an unknown
    // word becomes empty. The display name and email are also accepted under alternative keys, as
    // the row above shows with "nickname" and "Email".
    QTest::newRow("Persian gender") << R"({"gender":"مرد","display_name":"D","email":"e"})"
                                    << "|||male|D|e";
    QTest::newRow("unknown gender") << R"({"gender":"x"})"
                                    << "|||||";
    // A "code" key marks an error object, so the name beside it is ignored.
    QTest::newRow("error code") << R"({"code":"rest_forbidden","first_name":"A"})"
                                << "none";
    QTest::newRow("false status") << R"({"status":false,"first_name":"A"})"
                                  << "none";
    // A null status counts as a refusal, while a reply with no status key at all is accepted, as
    // in the first row.
    QTest::newRow("null status") << R"({"status":null,"first_name":"A"})"
                                 << "none";
    // The fields are read from the root alone, so wrapped data gives an empty profile and not a
    // missing one.
    QTest::newRow("wrapper not read") << R"({"data":{"first_name":"A"}})"
                                      << "|||||";
    QTest::newRow("not an object") << "[1]"
                                   << "none";
}

void TestDesktopApiAccount::profileReplies()
{
    QFETCH(QString, reply);
    QFETCH(QString, read);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/profile"), reply.toUtf8());
    const auto p = TestTasks::run(f.service.fetchProfileDetails(f.base(), kSession));
    const QString got = p
        ? QStringList{p->firstName, p->lastName, p->mobile, p->gender, p->displayName, p->email}.join(u'|')
        : QStringLiteral("none");
    QCOMPARE(got, read);
    const auto sent = f.server.requestsTo(QStringLiteral("/profile")).value(0);
    // The id travels under both spellings in the query and once more in a header.
    QCOMPARE(sent.rawQuery, QStringLiteral("userID=42&userId=42"));
    QCOMPARE(sent.header("x-qz-user-id"), QByteArray("42"));
}

void TestDesktopApiAccount::profileSavesSendBothSpellings()
{
    ScriptedServer server;
    // The reply carries id 7 on purpose: the result must keep the session's 42, not the id the
    // server echoes.
    server.script(QStringLiteral("POST"), QStringLiteral("/editProfile"),
                  {Reply::json(200, R"({"status":true,"userID":7})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/changeProfilePassword"), {Reply::json(200, "not json")});
    DesktopApiService service;
    const SimpleActionResult saved = TestTasks::run(service.saveProfileDetails(
        server.baseUrl(), QStringLiteral(" D "), QStringLiteral(" e@x "), QStringLiteral("F"), QStringLiteral("female"),
        QStringLiteral("L"), QStringLiteral(" 09 "), kSession));
    QVERIFY(saved.ok);
    QCOMPARE(saved.userId, std::optional<qint64>(42));
    // Display name, email and mobile are trimmed before sending, and the email goes out under two
    // spellings of its key.
    QCOMPARE(sentBody(server, QStringLiteral("/editProfile")),
             QStringLiteral(R"({"userID":42,"first_name":"F","last_name":"L","mobile":"09","gender":"female",)"
                            R"("display_name":"D","Email":"e@x","email":"e@x"})"));
    QCOMPARE(server.requestsTo(QStringLiteral("/editProfile")).value(0).rawQuery,
             QStringLiteral("userID=42&userId=42"));

    // Passwords are sent untrimmed, and the repeated one is written under two keys.
    const SimpleActionResult changed = TestTasks::run(
        service.changeProfilePassword(server.baseUrl(), QStringLiteral(" new "), QStringLiteral(" new "), kSession));
    QVERIFY(!changed.ok);
    QCOMPARE(shown(changed.message), QStringLiteral("پاسخ نامعتبر است"));
    // The session's id is filled in even when the reply is unreadable and the action has failed.
    QCOMPARE(changed.userId, std::optional<qint64>(42));
    QCOMPARE(sentBody(server, QStringLiteral("/changeProfilePassword")),
             QStringLiteral(R"({"userID":42,"password":" new ","repeat_password":" new ","password_repeat":" new "})"));
}

// Without an explicit percentage the gauge measures days against 30: 15 days give 50, 3 give 10,
// and 45 would give 150 but stop at 100. Rows marked flat keep the fields beside each other; rows
// marked nested mostly put them in a subscription object.
void TestDesktopApiAccount::panelGauge_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("subscriber");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("percent");
    QTest::newRow("flat, Persian 15 days") << R"({"subscriberStatus":true,"dayLeft":"۱۵"})" << true << 15 << 50;
    // Without a subscription the gauge stays at 0, though the days are still reported.
    QTest::newRow("flat, not subscribed") << R"({"data":{"subscriberStatus":false,"dayLeft":15}})" << false << 15 << 0;
    QTest::newRow("flat, 45 days") << R"({"isSubscriber":"yes","dayLeft":45})" << true << 45 << 100;
    // 1 * 100 / 30 is 3.33, which ends up as 3. The days come from the alternative key
    // "expaireDayLeft", spelled as the server sends it.
    QTest::newRow("flat, 1 day") << R"({"isSubscriber":1,"expaireDayLeft":"1"})" << true << 1 << 3;
    // Negative days are raised to 0 before the percentage is worked out.
    QTest::newRow("flat, -3 days") << R"({"subscriberStatus":true,"dayLeft":-3})" << true << 0 << 0;
    // Thousands separators are removed first, giving 200000, which is then capped at 99999 days.
    QTest::newRow("flat, 200,000 days") << R"({"subscriberStatus":true,"dayLeft":"200,000"})" << true << 99999 << 100;
    QTest::newRow("nested, 3 days") << R"({"data":{"subscription":{"status":true,"dayLeft":3}}})" << true << 3 << 10;
    // An explicit progressPercent replaces the value derived from the days (10 for 3 days) and is
    // limited to 0 to 100, so 250 becomes 100 and, in the next row, -5 becomes 0.
    QTest::newRow("nested, percent 250") << R"({"subscription":{"status":true,"dayLeft":3,"progressPercent":250}})"
                                         << true << 3 << 100;
    QTest::newRow("nested, percent -5") << R"({"subscription":{"status":true,"dayLeft":3,"progressPercent":-5}})"
                                        << true << 3 << 0;
    QTest::newRow("nested, days at source")
        << R"({"menu":[],"subscriberStatus":true,"dayLeft":"30"})" << true << 30 << 100;
}

void TestDesktopApiAccount::panelGauge()
{
    QFETCH(QString, reply);
    QFETCH(bool, subscriber);
    QFETCH(int, days);
    QFETCH(int, percent);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/userPanelData"), reply.toUtf8());
    const auto o = TestTasks::run(f.service.fetchUserPanel(f.base(), kSession));
    // QVERIFY returns from the test on failure, so the dereferences below are not reached without
    // a panel.
    QVERIFY(o);
    QCOMPARE(o->isSubscriber, subscriber);
    QCOMPARE(o->daysLeft, days);
    QCOMPARE(o->progressPercent, percent);
}

void TestDesktopApiAccount::panelMenusAndNotices()
{
    // The built-in menu, expected when a reply offers no usable entry. The index checks below
    // depend on this order: 0 is the purchase entry, 2 the tickets, 8 the logout.
    const QString defaults = QStringLiteral("buy_subscription,purchase_history,tickets,watch_history,requests,lists,"
                                            "play_settings,edit_profile,logout");
    {
        // Neither menu entry is usable: the first is switched off, the second has no label or
        // status. The whole default menu replaces them. A notifications status of 0 hides the list
        // even though it holds a valid item.
        Fixture f(QStringLiteral("GET"), QStringLiteral("/userPanelData"),
                  R"({"data":{"subscription":{"status":true},"menu":[{"label":"x","status":false},{"key":"k"}],)"
                  R"("notifications":{"status":0,"items":[{"label":"a"}]}}})");
        const auto o = TestTasks::run(f.service.fetchUserPanel(f.base(), kSession));
        QVERIFY(o);
        QCOMPARE(menuKeys(o->menuItems), defaults);
        // The first default entry is worded as a renewal for a subscriber; the last block below,
        // with no subscription, expects the wording for a first purchase.
        QCOMPARE(o->menuItems[0].label, QStringLiteral("تمدید اشتراک"));
        QCOMPARE(o->menuItems[0].screen, std::optional<QString>(QStringLiteral("purchase")));
        QCOMPARE(o->menuItems[0].style, std::optional<QString>(QStringLiteral("primary")));
        QCOMPARE(o->menuItems[2].label, QStringLiteral("تیکت ها"));
        QCOMPARE(o->menuItems[8].style, std::optional<QString>(QStringLiteral("danger")));
        QVERIFY(o->notifications.isEmpty());
        QVERIFY(o->socialLinks.isEmpty());
    }
    {
        // A menu key falls back from "key" to "screen" to "item_" plus a position, giving kd, sc
        // and item_0. B is dropped because menu entries need a status that is on. Social links and
        // notifications without a status are kept; a notification is dropped when it is switched
        // off or has neither label nor value.
        Fixture f(
            QStringLiteral("GET"), QStringLiteral("/userPanelData"),
            R"({"summary":{},"profile":{"username":"u1","name":"N"},"email":"e@x",)"
            R"("menu":[{"label":"A","status":"on"},{"label":"B"},{"label":"C","screen":"sc","status":1},{"label":"D","key":"kd","icon":"i"}],)"
            R"("social":[{"key":"telegram","label":"T","url":"https://t"}],)"
            R"("notifications":{"items":[{"value":"only value"},{"label":"off","status":false},{},{"label":"L","value":"V"}]}})");
        const auto o = TestTasks::run(f.service.fetchUserPanel(f.base(), kSession));
        QVERIFY(o);
        QCOMPARE(shown(o->userName), QStringLiteral("u1"));
        QCOMPARE(shown(o->displayName), QStringLiteral("N"));
        QCOMPARE(shown(o->email), QStringLiteral("e@x"));
        QCOMPARE(menuKeys(o->menuItems), QStringLiteral("item_0,sc,kd"));
        QCOMPARE(o->menuItems[2].icon, std::optional<QString>(QStringLiteral("i")));
        QCOMPARE(o->socialLinks.size(), 1);
        QCOMPARE(o->socialLinks[0].url, std::optional<QString>(QStringLiteral("https://t")));
        QCOMPARE(o->notifications.size(), 2);
        QCOMPARE(o->notifications[0].label, std::nullopt);
        QCOMPARE(shown(o->notifications[0].value), QStringLiteral("only value"));
        QCOMPARE(shown(o->notifications[1].label), QStringLiteral("L"));
    }
    {
        Fixture f(QStringLiteral("GET"), QStringLiteral("/userPanelData"), R"({"summary":{"x":1},"username":"u"})");
        const auto o = TestTasks::run(f.service.fetchUserPanel(f.base(), kSession));
        QVERIFY(o);
        QCOMPARE(menuKeys(o->menuItems), defaults);
        QCOMPARE(o->menuItems[0].label, QStringLiteral("خرید اشتراک"));
        QVERIFY(o->socialLinks.isEmpty());
    }
    // A refusal inside a 200 reply, or text that is not JSON, yields no panel. An HTTP error
    // behaves differently and throws, as the next test shows.
    for (const char *refused : {R"({"flag":false,"data":{"username":"u"}})", R"({"status":"no"})", "oops"}) {
        Fixture f(QStringLiteral("GET"), QStringLiteral("/userPanelData"), refused);
        // Passing the reply as the message shows which of the three failed, since this loop has no
        // data rows to name it.
        QVERIFY2(!TestTasks::run(f.service.fetchUserPanel(f.base(), kSession)), refused);
    }
}

void TestDesktopApiAccount::panelFallsBackToUserDataOnNotFound()
{
    ManualScheduler clock(true);
    ScriptedServer server;
    // Both primary routes answer 404, so the panel and the playset must each be rebuilt from the
    // shared /userData route.
    server.script(QStringLiteral("GET"), QStringLiteral("/userPanelData"), {Reply::json(404, "{}")});
    server.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {Reply::json(404, "{}")});
    server.script(QStringLiteral("GET"), QStringLiteral("/userData"),
                  {Reply::json(200, R"({"status":true,"data":{"username":"u","quality":"1"}})")});
    DesktopApiService service;
    const auto panel = TestTasks::run(service.fetchUserPanel(server.baseUrl(), kSession));
    QVERIFY(panel);
    QCOMPARE(shown(panel->userName), QStringLiteral("u"));
    const auto playset = TestTasks::run(service.fetchPlayset(server.baseUrl(), kSession));
    QVERIFY(playset);
    QCOMPARE(playset->quality, 1);
    // One fallback request per call: one for the panel and one for the playset.
    QCOMPARE(server.count(QStringLiteral("/userData")), 2);
    for (const auto &r : server.requestsTo(QStringLiteral("/userData")))
        QCOMPARE(r.rawQuery, QStringLiteral("userID=42&userId=42"));

    // Clears the scripted routes and the recorded requests; the zero count at the end relies on
    // the two earlier /userData requests being gone.
    server.reset();
    server.script(QStringLiteral("GET"), QStringLiteral("/userPanelData"), {Reply::json(400, "{}")});
    // Other HTTP errors must reach the caller as an exception carrying the status. Falling back on
    // a 400 would hide a rejected request behind older data.
    try {
        TestTasks::run(service.fetchUserPanel(server.baseUrl(), kSession));
        QFAIL("a 400 must not move to the second route");
    } catch (const TarvioApiException &e) {
        QCOMPARE(e.code, QStringLiteral("HTTP_400"));
    }
    QCOMPARE(server.count(QStringLiteral("/userData")), 0);
}

// The "read" column is quality, subtitle size, colour and background joined by "|". Settings that
// are missing or unusable take the defaults 0, 28.96, #FFFFFF and rgba(0, 0, 0, 0.5).
void TestDesktopApiAccount::playsetReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("read");
    QTest::newRow("data playset, Persian quality") << R"({"data":{"playset":{"quality":"۲"}}})"
                                                   << "2|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // A quality of 5 is not accepted and falls back to 0, without affecting the colour next to it.
    QTest::newRow("root keys, quality out of range") << R"({"flag":true,"app_quality":5,"subtitle_color":"#FFFF00"})"
                                                     << "0|28.96|#FFFF00|rgba(0, 0, 0, 0.5)";
    // A blank size does not count as set, so reading moves on to "subtitle_size" and finds 45. The
    // "none" at the end is the background's own value, not the marker for a missing playset.
    QTest::newRow("blank first size") << R"({"size_subtitle":" ","subtitle_size":"45","bg_subtitle":"none"})"
                                      << "0|45|#FFFFFF|none";
    QTest::newRow("numbers as text") << R"({"playset":{"quality":1,"size_subtitle":28.96,"app_size_subtitle":"x"}})"
                                     << "1|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    QTest::newRow("result playset") << R"({"result":{"playset":{"app_quality":"1"}}})"
                                    << "1|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // The object under "quality" cannot be read as a number, so the default is used, but the key's
    // presence is enough for a playset to be returned.
    QTest::newRow("value objects not unwrapped") << R"({"quality":{"value":2}})"
                                                 << "0|28.96|#FFFFFF|rgba(0, 0, 0, 0.5)";
    // With no recognised setting key the result is nothing at all, so defaults are not mistaken
    // for saved settings.
    QTest::newRow("no setting key") << R"({"flag":true})"
                                    << "none";
    QTest::newRow("not JSON") << "<b>"
                              << "none";
}

void TestDesktopApiAccount::playsetReplies()
{
    QFETCH(QString, reply);
    QFETCH(QString, read);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), reply.toUtf8());
    const auto p = TestTasks::run(f.service.fetchPlayset(f.base(), kSession));
    const QString got = p
        ? QStringList{QString::number(p->quality), p->subtitleSize, p->subtitleColor, p->subtitleBackground}.join(u'|')
        : QStringLiteral("none");
    QCOMPARE(got, read);
}

// A save succeeds unless the reply says otherwise: an empty object and plain text both pass. A
// flag outranks a status, and a success key holding null counts as a refusal.
void TestDesktopApiAccount::playsetSaves_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::newRow("flag 0 wins over ok status") << R"({"status":"ok","flag":0})" << false;
    QTest::newRow("success yes") << R"({"success":"yes"})" << true;
    QTest::newRow("empty object") << "{}" << true;
    QTest::newRow("null success") << R"({"success":null})" << false;
    QTest::newRow("not JSON") << "saved" << true;
}

void TestDesktopApiAccount::playsetSaves()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    Fixture f(QStringLiteral("POST"), QStringLiteral("/SavePlaysetByKey"), reply.toUtf8());
    QCOMPARE(
        TestTasks::run(f.service.savePlaysetByKey(f.base(), QStringLiteral("quality"), QStringLiteral("2"), kSession)),
        ok);
    // The value stays text in the body, "2" and not 2, while the user id is a number.
    QCOMPARE(sentBody(f.server, QStringLiteral("/SavePlaysetByKey")),
             QStringLiteral(R"({"userID":42,"key":"quality","value":"2"})"));
}

// The "plans" column writes each plan as id:name:days:price:discount, with plans separated by
// commas. Missing names are empty and missing numbers are 0.
void TestDesktopApiAccount::subscriberOffers_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("plans");
    QTest::addColumn<QString>("payUrl");
    QTest::addColumn<QString>("days");
    QTest::newRow("bare array, Persian id, price with commas")
        << R"([{"id":"۱۲","name":"  Gold  ","days":"30","price":"150,000"}])"
        << "12:Gold:30:150000:0"
        << ""
        << "none";
    // The root "subscriptions" is an object and not a list, so it is passed over and the plans
    // come from "data". The days are still taken from the root, which shows that each field is
    // looked up separately.
    QTest::newRow("data plans, root subscriptions an object")
        << R"({"subscriptions":{"0":{"id":1}},"days":"۱۵","data":{"plans":[{"ID":3,"duration":90,"DiscountPrice":"90,000"}],"payUrl":" https://pay "}})"
        << "3::90:0:90000"
        << "https://pay"
        << "15";
    // A plan needs a usable id, so 0, a missing id and "abc" are skipped without disturbing the
    // order of the rest. The negative price is passed through unchanged.
    QTest::newRow("ids 0, missing, text skipped; order kept")
        << R"({"plans":[{"id":0},{"name":"x"},{"id":"abc"},{"planId":5,"price":-10},{"planID":"2"}],"payurl":"p"})"
        << "5::0:-10:0,2::0:0:0"
        << "p"
        << "none";
    // Replies that hold no plans, including text that is not JSON, give an empty response rather
    // than an exception.
    QTest::newRow("scalar") << "42"
                            << ""
                            << ""
                            << "none";
    QTest::newRow("not JSON") << "<html>"
                              << ""
                              << ""
                              << "none";
}

void TestDesktopApiAccount::subscriberOffers()
{
    QFETCH(QString, reply);
    QFETCH(QString, plans);
    QFETCH(QString, payUrl);
    QFETCH(QString, days);
    Fixture f(QStringLiteral("GET"), QStringLiteral("/subscribers"), reply.toUtf8());
    const SubscribersResponse r = TestTasks::run(f.service.fetchSubscribers(f.base(), std::nullopt));
    QStringList got;
    // arg() fills the lowest-numbered marker still left, so these calls must stay in the order of
    // the column format.
    for (const auto &p : r.plans)
        got << QStringLiteral("%1:%2:%3:%4:%5")
                   .arg(p.planId)
                   .arg(p.name)
                   .arg(p.durationDays)
                   .arg(p.price)
                   .arg(p.discountPrice);
    QCOMPARE(got.join(u','), plans);
    QCOMPARE(r.payUrl, payUrl);
    // Missing days print as "none", which keeps them apart from a real 0.
    QCOMPARE(r.daysLeft ? QString::number(*r.daysLeft) : QStringLiteral("none"), days);
}

void TestDesktopApiAccount::subscribersSendSessionOnlyWhenValid()
{
    // The root message wins over the one in "data", and it is trimmed.
    Fixture f(QStringLiteral("GET"), QStringLiteral("/subscribers"),
              R"({"topMessage":" hi ","data":{"topmessage":"no"}})");
    const SubscribersResponse withSession = TestTasks::run(f.service.fetchSubscribers(f.base(), kSession));
    QCOMPARE(shown(withSession.topMessage), QStringLiteral("hi"));
    // The id is valid here but the token is only spaces, which must be treated as having no
    // session.
    TestTasks::run(f.service.fetchSubscribers(f.base(), Session{42, QStringLiteral("  "), std::nullopt}));
    TestTasks::run(f.service.fetchSubscribers(f.base(), std::nullopt));
    const auto sent = f.server.requestsTo(QStringLiteral("/subscribers"));
    QCOMPARE(sent.size(), 3);
    // This route names the user once, as user_id, unlike the doubled spelling used by the profile
    // and panel calls.
    QCOMPARE(sent[0].rawQuery, QStringLiteral("platform=win&user_id=42"));
    QCOMPARE(sent[0].header("x-qz-session"), QByteArray("tok-42"));
    // The blank token and the absent session must look identical on the wire: no session header,
    // no user id header and no user id in the query.
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(sent[i].rawQuery, QStringLiteral("platform=win"));
        QVERIFY(sent[i].header("x-qz-session").isEmpty());
        QVERIFY(sent[i].header("x-qz-user-id").isEmpty());
    }
}

// The percentage is read from several keys and from numbers or text, loses its fraction and is
// kept within 0 to 100. Plan ids are expected as a comma-separated list in the order they are
// found.
void TestDesktopApiAccount::discounts_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("plans");
    QTest::addColumn<QString>("message");
    QTest::newRow("20% for 3, 5") << R"({"success":true,"percentage":"20%","subscriptions":"3, 5","message":"ok"})"
                                  << true << 20 << "3,5"
                                  << "ok";
    QTest::newRow("flag text, data discount 150") << R"({"flag":"1","data":{"discount":150}})" << true << 100 << ""
                                                  << "none";
    QTest::newRow("percent -5") << R"({"success":1,"percent":-5})" << true << 0 << ""
                                << "none";
    // The fraction is cut and not rounded: 12.5 gives 12 and, in the next row, 33.9 gives 33.
    QTest::newRow("percent 12.5 text") << R"({"success":1,"percent":"12.5"})" << true << 12 << ""
                                       << "none";
    QTest::newRow("percent real") << R"({"success":1,"discountPercent":33.9})" << true << 33 << ""
                                  << "none";
    // Both the Persian percent sign and the Persian digits have to be understood.
    QTest::newRow("Persian percent") << R"({"success":1,"off_percent":"٪۳۰"})" << true << 30 << ""
                                     << "none";
    // A false at the root does not settle the matter: a true flag inside "data" still makes the
    // discount valid.
    QTest::newRow("root false, data flag true")
        << R"({"success":false,"data":{"flag":true,"msg":"d"}})" << true << 0 << ""
        << "d";
    // Ids are gathered from the root and from "data" together. 4 occurs in both and is listed
    // once, followed by 7.
    QTest::newRow("ids from root and data, once")
        << R"({"success":true,"planID":4,"data":{"plans":[{"id":4},{"subscriptionsID":"7"}]}})" << true << 0 << "4,7"
        << "none";
    // Nested lists are walked and text is split at commas and spaces: [2,"x"] gives 2, "9,,abc 3"
    // gives 9 and 3, and the separate planId adds 6. Pieces that are not numbers are dropped.
    QTest::newRow("nested arrays and bad pieces")
        << R"({"success":true,"subscription_ids":[[2,"x"],"9,,abc 3"],"planId":"۶"})" << true << 0 << "2,9,3,6"
        << "none";
    // Without a flag the discount is not accepted, yet the percentage, id and message are still
    // filled in, so callers must check ok before using them.
    QTest::newRow("no flag anywhere") << R"({"message":"m","percent":10,"planID":1})" << false << 10 << "1"
                                      << "m";
    QTest::newRow("plain text") << "کد نامعتبر" << false << 0 << ""
                                << "پاسخ نامعتبر است";
}

void TestDesktopApiAccount::discounts()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(int, percent);
    QFETCH(QString, plans);
    QFETCH(QString, message);
    Fixture f(QStringLiteral("POST"), QStringLiteral("/discount"), reply.toUtf8());
    // The code carries outer spaces to prove that it is trimmed before sending; the body below
    // expects OFF20.
    const DiscountApplyResult r =
        TestTasks::run(f.service.applyDiscount(f.base(), QStringLiteral(" OFF20 "), 3, kSession));
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.percent, percent);
    QStringList ids;
    for (const qint64 id : r.planIds)
        ids << QString::number(id);
    QCOMPARE(ids.join(u','), plans);
    QCOMPARE(shown(r.message), message);
    const auto sent = f.server.requestsTo(QStringLiteral("/discount")).value(0);
    QCOMPARE(QString::fromUtf8(sent.body), QStringLiteral(R"({"code":"OFF20","userID":42,"planID":3})"));
    QCOMPARE(sent.header("x-qz-session"), QByteArray("tok-42"));
    // The user id goes in the body for this route, so the query must stay empty.
    QVERIFY(sent.rawQuery.isEmpty());
}

// Supplies a main() with a QCoreApplication, so the tests need no display. The .moc include after
// it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDesktopApiAccount)
#include "tst_desktop_api_account.moc"
