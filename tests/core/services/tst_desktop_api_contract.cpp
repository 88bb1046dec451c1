// Drives each account operation once against the in-process sample service, so that the sample and
// the client agree on routes, keys and shapes.
#include "core/services/desktop_api_service.h"
#include "quiet_sample.h"
#include "run_task.h"
#include "sample_api.h"

#include <QNetworkRequest>
#include <QtTest>

namespace {

// Gives the word none for an absent value, so that a comparison reports it instead of
// dereferencing an empty optional.
QString shown(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}

} // namespace

// The cases share one sample service and one client, and Qt Test runs them in the order of
// declaration. What one case stores on the sample is therefore seen by those after it, so a case
// that changes the demo password or a list that others count has to put it back.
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
    void archiveQueryAndTaxonomy();
    void watchlistAndHistory();
    void userLists();

private:
    Session signIn(const QString &password = QStringLiteral("tarvio123"));
    // Plays the other device that confirms an easy-login offer (an unsigned helper route).
    int confirmOnOtherDevice(const QString &code);

    // Declared before m_service, so that the client is destroyed first and the server it talks to
    // last.
    std::unique_ptr<SampleApi::Server> m_sample;
    QString m_base;
    std::unique_ptr<DesktopApiService> m_service;
};

void TestDesktopApiContract::initTestCase()
{
    // If the sample does not start, Qt Test runs none of the cases. The address is read only after
    // this point, because it comes from the running sample.
    QVERIFY(startQuietSample(m_sample));
    m_base = QString::fromStdString(m_sample->baseUrl());
    m_service = std::make_unique<DesktopApiService>();
}

void TestDesktopApiContract::cleanupTestCase()
{
    // The client is shut down before the sample stops, in the reverse order of the setup.
    TestTasks::run(m_service->dispose());
    m_sample->stop();
}

// Signs in the demo user. A refused login gives a default Session with user id 0 and does not fail
// the test by itself, so a case can also use it to show that a password no longer works. Callers
// that need a session check isValid.
Session TestDesktopApiContract::signIn(const QString &password)
{
    const AuthLoginResult r = TestTasks::run(m_service->login(m_base, QStringLiteral("demo"), password));
    if (!r.ok || !r.session)
        return Session();
    return *r.session;
}

int TestDesktopApiContract::confirmOnOtherDevice(const QString &code)
{
    // A client of its own keeps this request apart from the service under test. Only the content
    // type is set on it, no session.
    HttpClient http;
    QNetworkRequest request(QUrl(m_base + QStringLiteral("/dev/easyLogin/confirm")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // The code is put into the JSON as it stands, so callers must pass one without quotes or
    // backslashes.
    const QByteArray body = QByteArray(R"({"code":")") + code.toUtf8() + QByteArray(R"("})");
    return TestTasks::run(http.send(request, "POST", body)).status;
}

// Goes through the whole recovery: ask for a code, have a wrong one refused, use the right one to
// set a password and see the old password fail. If the case stops halfway, newpass1 stays in force
// and later calls to signIn with the default password fail.
void TestDesktopApiContract::passwordRecovery()
{
    const QString email = QStringLiteral("demo@example.com");
    const SimpleActionResult sent = TestTasks::run(m_service->sendRecoveryEmail(m_base, email));
    QVERIFY(sent.ok);
    QCOMPARE(sent.userId, std::optional<qint64>(42));
    QString code;
    {
        // No mail is read; the code comes straight from the sample's stored state, looked up by
        // address. That state is guarded by a mutex, so it is read under the lock. The inner block
        // releases the lock before the next request, which would hang if its handler needed the
        // same mutex.
        auto &state = m_sample->state();
        std::lock_guard lock(state.mutex);
        code = QString::fromStdString(
            std::string(state.extra["account"].as_object()["recovery"].as_object()[email.toStdString()].as_string()));
    }
    QCOMPARE(code.size(), 5);
    // Picks a code that surely differs from the real one: 99999, unless that happens to be the
    // real code, and then 11111.
    QVERIFY(!TestTasks::run(m_service->verifyRecoveryCode(m_base,
                                                          QStringLiteral("99999") == code ? QStringLiteral("11111")
                                                                                          : QStringLiteral("99999"),
                                                          email))
                 .ok);
    QVERIFY(TestTasks::run(m_service->verifyRecoveryCode(m_base, code, email)).ok);
    QVERIFY(TestTasks::run(m_service->changePassword(m_base, code, email, QStringLiteral("newpass1"))).ok);
    // With the old password refused, signIn returns the default Session, recognised by user id 0.
    QVERIFY(signIn().userId == 0);
    QCOMPARE(signIn(QStringLiteral("newpass1")).userId, qint64(42));
    // Put the ready-made password back for the other cases.
    TestTasks::run(m_service->sendRecoveryEmail(m_base, email));
    {
        // The second request may have stored a different code, so it is read again rather than
        // reused.
        auto &state = m_sample->state();
        std::lock_guard lock(state.mutex);
        code = QString::fromStdString(
            std::string(state.extra["account"].as_object()["recovery"].as_object()[email.toStdString()].as_string()));
    }
    QVERIFY(TestTasks::run(m_service->changePassword(m_base, code, email, QStringLiteral("tarvio123"))).ok);
    QVERIFY(signIn().isValid());
}

// Follows one offer through its states: pending while nobody has confirmed it, confirmed once the
// other device has, and used after the session was handed out. The same code and token serve for
// each check.
void TestDesktopApiContract::easyLoginEndToEnd()
{
    const auto offer = TestTasks::run(m_service->fetchEasyLoginQr(m_base));
    // Leaves the test when there is no offer, before it is dereferenced below.
    QVERIFY(offer);
    QVERIFY(offer->url.startsWith(m_base));
    QVERIFY(!offer->code.isEmpty());
    QVERIFY(!offer->token.isEmpty());
    QCOMPARE(offer->expiresInSeconds, 180);

    // Polls twice to show that asking neither uses up the offer nor changes its state.
    for (int poll = 0; poll < 2; ++poll) {
        const EasyLoginCheckResult pending =
            TestTasks::run(m_service->checkEasyLogin(m_base, offer->code, offer->token));
        QVERIFY(!pending.ok);
        QCOMPARE(shown(pending.status), QStringLiteral("pending"));
        QVERIFY(!pending.session);
    }
    // The confirmation has to fall between the polls: before it a check brings no session, after
    // it the same check does.
    QCOMPARE(confirmOnOtherDevice(offer->code), 200);
    const EasyLoginCheckResult confirmed = TestTasks::run(m_service->checkEasyLogin(m_base, offer->code, offer->token));
    QVERIFY(confirmed.ok);
    QVERIFY(confirmed.session && confirmed.session->isValid());
    QCOMPARE(confirmed.session->userId, qint64(42));
    // The session must also hold on the server, not just look valid in the reply.
    QVERIFY(TestTasks::run(m_service->probeSession(m_base, *confirmed.session)));

    // An offer signs in once. The same code and token sent again are refused with the status used.
    const EasyLoginCheckResult again = TestTasks::run(m_service->checkEasyLogin(m_base, offer->code, offer->token));
    QVERIFY(!again.ok);
    QCOMPARE(shown(again.status), QStringLiteral("used"));
    // An unknown code gets a 404, so the 200 above shows that the helper route really matched the
    // offer.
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
    // The call takes the full set of fields, so those that stay the same are passed back as they
    // were read; the display name and the mobile number are the ones that change.
    const SimpleActionResult saved = TestTasks::run(m_service->saveProfileDetails(
        m_base, QStringLiteral("سارا م"), before->email, before->firstName, QStringLiteral("female"), before->lastName,
        QStringLiteral("09121111111"), session));
    QVERIFY(saved.ok);
    // Fetched anew, because a successful save alone does not show what the sample stored.
    const auto after = TestTasks::run(m_service->fetchProfileDetails(m_base, session));
    QCOMPARE(after->displayName, QStringLiteral("سارا م"));
    QCOMPARE(after->mobile, QStringLiteral("09121111111"));

    // The two entries differ in their last letter, so the change must be refused.
    QVERIFY(!TestTasks::run(
                 m_service->changeProfilePassword(m_base, QStringLiteral("abcdef"), QStringLiteral("abcdeg"), session))
                 .ok);
    // Sets the password to the one already in force. This covers the accepted path and leaves the
    // password that signIn uses by default.
    QVERIFY(TestTasks::run(m_service->changeProfilePassword(m_base, QStringLiteral("tarvio123"),
                                                            QStringLiteral("tarvio123"), session))
                .ok);
}

void TestDesktopApiContract::userPanel()
{
    // The session is not checked first, so a failed sign-in shows up only in the checks that
    // follow.
    const auto panel = TestTasks::run(m_service->fetchUserPanel(m_base, signIn()));
    QVERIFY(panel);
    QCOMPARE(shown(panel->userName), QStringLiteral("demo"));
    QVERIFY(panel->isSubscriber);
    QCOMPARE(panel->daysLeft, 15);
    QCOMPARE(panel->progressPercent, 50);
    // An exact count, so adding an entry to the sample's menu means changing this number too.
    QCOMPARE(panel->menuItems.size(), 9);
    QCOMPARE(panel->menuItems[0].label, QStringLiteral("تمدید اشتراک"));
    QCOMPARE(panel->socialLinks.size(), 2);
    QVERIFY(!panel->notifications.isEmpty());
}

void TestDesktopApiContract::playSettings()
{
    const Session session = signIn();
    const auto before = TestTasks::run(m_service->fetchPlayset(m_base, session));
    QVERIFY(before);
    // An account without saved settings must report the same values as a default PlaysetState.
    // This holds only while nothing has been saved, so no earlier case may write a setting.
    QCOMPARE(*before, PlaysetState());
    // Each call saves one key, with the value as text; the quality sent as the text 2 is read back
    // below as a number.
    QVERIFY(
        TestTasks::run(m_service->savePlaysetByKey(m_base, QStringLiteral("quality"), QStringLiteral("2"), session)));
    QVERIFY(TestTasks::run(
        m_service->savePlaysetByKey(m_base, QStringLiteral("color_subtitle"), QStringLiteral("#FFFF00"), session)));
    // A key that is not accepted gives false as the result, not an exception.
    QVERIFY(
        !TestTasks::run(m_service->savePlaysetByKey(m_base, QStringLiteral("volume"), QStringLiteral("1"), session)));
    const auto after = TestTasks::run(m_service->fetchPlayset(m_base, session));
    QCOMPARE(after->quality, 2);
    QCOMPARE(after->subtitleColor, QStringLiteral("#FFFF00"));
}

void TestDesktopApiContract::plansAndDiscounts()
{
    const Session session = signIn();
    const SubscribersResponse offer = TestTasks::run(m_service->fetchSubscribers(m_base, session));
    QCOMPARE(offer.plans.size(), 4);
    // Position and id are different things: the second plan has id 3, and that id is what the
    // discount calls below pass.
    QCOMPARE(offer.plans[1].planId, qint64(3));
    QCOMPARE(offer.plans[1].price, qint64(400000));
    QCOMPARE(offer.plans[1].discountPrice, qint64(360000));
    // The payment address must arrive complete, under the same base address as the other routes.
    QCOMPARE(offer.payUrl, m_base + QStringLiteral("/pay"));
    QCOMPARE(offer.daysLeft, std::optional<qint64>(15));
    QVERIFY(offer.topMessage);
    // Without a session the plans are still listed, but the days left are absent rather than 0, as
    // there is no account to count them for.
    const SubscribersResponse anonymous = TestTasks::run(m_service->fetchSubscribers(m_base, std::nullopt));
    QCOMPARE(anonymous.plans.size(), 4);
    QCOMPARE(anonymous.daysLeft, std::nullopt);

    // The code is sent with spaces around it and must still be recognised.
    const DiscountApplyResult good =
        TestTasks::run(m_service->applyDiscount(m_base, QStringLiteral(" TARVIO20 "), 3, session));
    QVERIFY(good.ok);
    QCOMPARE(good.percent, 20);
    // The request names plan 3 only, but the result lists the plans that the code covers, here 3
    // and 5.
    QCOMPARE(good.planIds, QList<qint64>({3, 5}));
    // A refused code comes back as a result with a message to show, not as an exception.
    const DiscountApplyResult bad =
        TestTasks::run(m_service->applyDiscount(m_base, QStringLiteral("NOPE"), 3, session));
    QVERIFY(!bad.ok);
    QVERIFY(bad.message);
}

void TestDesktopApiContract::archiveQueryAndTaxonomy()
{
    const OrderedTextMap newest{{QStringLiteral("page"), QStringLiteral("1")},
                                {QStringLiteral("per_page"), QStringLiteral("4")},
                                {QStringLiteral("order"), QStringLiteral("newest")},
                                {QStringLiteral("post_type"), QStringLiteral("post")}};
    const auto films = TestTasks::run(m_service->fetchArchiveQuery(m_base, newest));
    QCOMPARE(films.size(), 4);
    // With four per page and the newest first, post 105 must lead.
    QCOMPARE(films[0].postId, qint64(105));
    QVERIFY(films[0].subtitle && films[0].subtitle->startsWith(QStringLiteral("سال: 2019")));
    // The picture address must be absolute, beginning with the base address, so that it can be
    // loaded as it is.
    QVERIFY(films[0].imageUrl && films[0].imageUrl->startsWith(m_base));

    const OrderedTextMap search{{QStringLiteral("str"), QStringLiteral("Dark")},
                                {QStringLiteral("post_type"), QStringLiteral("any")}};
    const auto found = TestTasks::run(m_service->fetchArchiveQuery(m_base, search));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].postId, qint64(202));

    const auto taxonomy = TestTasks::run(m_service->fetchTaxonomy(m_base));
    // Checks each group before any is dereferenced below.
    QVERIFY(taxonomy && taxonomy->category && taxonomy->genre && taxonomy->seriesGenre && taxonomy->country
            && taxonomy->language);
    // The slug is taken from the taxonomy reply and not written out, which ties the two routes
    // together: a genre that the server offers must also work as an archive filter.
    const QString drama = *taxonomy->genre->options.value(0).slug;
    // A filter is a pair of keys with the same index: meta_key[0] names the field and
    // meta_value[0] holds the wanted value.
    const OrderedTextMap byGenre{{QStringLiteral("post_type"), QStringLiteral("post")},
                                 {QStringLiteral("compare"), QStringLiteral("like")},
                                 {QStringLiteral("meta_key[0]"), QStringLiteral("genre")},
                                 {QStringLiteral("meta_value[0]"), drama}};
    const auto inGenre = TestTasks::run(m_service->fetchArchiveQuery(m_base, byGenre));
    QVERIFY(!inGenre.isEmpty());
    // Together with the line above this brackets the result, so a filter that matches nothing
    // fails, and so does one that lets too much through.
    QVERIFY(inGenre.size() < 8);
}

void TestDesktopApiContract::watchlistAndHistory()
{
    const Session session = signIn();
    const auto before = TestTasks::run(m_service->fetchWatchlist(m_base, 1, session));
    QCOMPARE(before.items.size(), 2);
    // Given false, the toggle ends with the title in the list, as inWatchlist confirms.
    const WatchlistToggleResult added = TestTasks::run(m_service->toggleWatchlist(m_base, false, 106, session));
    QVERIFY(added.ok);
    QVERIFY(added.inWatchlist);
    // The title just added must come first, ahead of the two that were there.
    QCOMPARE(TestTasks::run(m_service->fetchWatchlist(m_base, 1, session)).items.value(0).postId, qint64(106));
    // Takes the added title out again, which brings the watchlist back to its two entries.
    QVERIFY(TestTasks::run(m_service->removeFromWatchlist(m_base, 106, session)).ok);
    QCOMPARE(TestTasks::run(m_service->fetchWatchlist(m_base, 1, session)).items.size(), 2);

    const auto history = TestTasks::run(m_service->fetchHistory(m_base, 1, session));
    QCOMPARE(history.items.size(), 2);
    QCOMPARE(history.items[0].progressPercent, 46);
    QCOMPARE(history.items[1].progressPercent, 25);
    QVERIFY(!history.hasMore);
    // Removal goes by the objectId of the entry. The entry is not put back, so a later case on
    // this sample can no longer count on two.
    QVERIFY(TestTasks::run(m_service->removeFromHistory(m_base, history.items[0].objectId, session)).ok);
    QCOMPARE(TestTasks::run(m_service->fetchHistory(m_base, 1, session)).items.size(), 1);
}

void TestDesktopApiContract::userLists()
{
    const Session session = signIn();
    const auto lists = TestTasks::run(m_service->fetchUserManagedLists(m_base, 1, session));
    QCOMPARE(lists.items.size(), 1);
    QCOMPARE(lists.items[0].itemCount, 2);
    QVERIFY(!lists.hasMore);
    // The title is sent with spaces around it and must come back trimmed, as the comparison below
    // expects.
    QVERIFY(TestTasks::run(m_service->createUserManagedList(m_base, QStringLiteral("d"),
                                                            QStringLiteral(" سریال‌ها "),
                                                            UserManagedListType::series, session))
                .ok);
    const auto more = TestTasks::run(m_service->fetchUserManagedLists(m_base, 1, session));
    QCOMPARE(more.items.size(), 2);
    // The new list stands after the existing one, at index 1. The steps below all work on its id.
    const UserManagedList created = more.items[1];
    QCOMPARE(created.title, QStringLiteral("سریال‌ها"));
    QCOMPARE(created.type, UserManagedListType::series);
    QVERIFY(
        TestTasks::run(m_service->editUserManagedList(m_base, QStringLiteral("new"), created.listId,
                                                      QStringLiteral("Shows"), UserManagedListType::series, session))
            .ok);
    // Adds two titles and removes the first, so that the one left, 203, shows that the removal
    // took the title named and not the last one added.
    QVERIFY(TestTasks::run(m_service->addUserManagedListItem(m_base, 202, created.listId, session)).ok);
    QVERIFY(TestTasks::run(m_service->addUserManagedListItem(m_base, 203, created.listId, session)).ok);
    QVERIFY(TestTasks::run(m_service->removeUserManagedListItem(m_base, 202, created.listId, session)).ok);
    const auto items = TestTasks::run(m_service->fetchUserManagedListItems(m_base, created.listId, session));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].postId, qint64(203));
    // If the list were missing, value(1) would give a default one and the comparison would fail,
    // where an index would be out of range.
    QCOMPARE(TestTasks::run(m_service->fetchUserManagedLists(m_base, 1, session)).items.value(1).title,
             QStringLiteral("Shows"));
    // Deleting the list brings the count back to one, as the case found it.
    QVERIFY(TestTasks::run(m_service->deleteUserManagedList(m_base, created.listId, session)).ok);
    QCOMPARE(TestTasks::run(m_service->fetchUserManagedLists(m_base, 1, session)).items.size(), 1);
}

QTEST_GUILESS_MAIN(TestDesktopApiContract)
#include "tst_desktop_api_contract.moc"
