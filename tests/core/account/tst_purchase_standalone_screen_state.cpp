#include "core/storage/persisted_state_store.h"
#include "features/account/purchase_standalone_screen_state.h"
#include "test_home.h"

#include <QSignalSpy>
#include <QtTest>

// The purchase page's own state: its sidebar's account view and the session its section acts
// for follow the stored session, whatever the opener believed, and a sidebar click that needs a
// session offers the sign-in when none is stored.
namespace {

using HandOff = PurchaseStandaloneScreenState::HandOff;

void store(std::optional<Session> session)
{
    PersistedState state;
    state.session = std::move(session);
    PersistedStateStore().saveNow(state);
}

const Session kUser{42, QStringLiteral("tok"), std::nullopt};

} // namespace

class TestPurchaseStandaloneScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Signed in from the page's own account tile (the opener had none): once the page is back in
    // view it shows the account and its section acts for it; signed out elsewhere, the guest.
    void followsTheStoredSession()
    {
        TestHome home;
        PurchaseStandaloneScreenState state(false, QStringLiteral("مهمان"), std::nullopt);
        QSignalSpy changes(&state, &PurchaseStandaloneScreenState::changed);
        QVERIFY(!state.hasSession());
        QCOMPARE(state.handOffForAccount(), HandOff::signIn);
        store(kUser);
        state.refreshSession();
        QCOMPARE(changes.size(), 1);
        QVERIFY(state.hasSession());
        QCOMPARE(state.accountLabel(), QStringLiteral("کاربر #42"));
        QCOMPARE(state.sectionSession(), std::optional<Session>(kUser));
        state.refreshSession();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(state.handOffForAccount(), HandOff::section);

        store(std::nullopt);
        state.refreshSession();
        QCOMPARE(changes.size(), 2);
        QVERIFY(!state.hasSession());
        QCOMPARE(state.accountLabel(), QStringLiteral("مهمان"));
        QCOMPARE(state.sectionSession(), std::optional<Session>());
    }

    // The opener believed in a session the service has ended since: every click is decided on
    // the stored one, read again at the click.
    void clicksReadTheSessionAgain_data()
    {
        QTest::addColumn<Section>("section");
        QTest::addColumn<bool>("storedAtClick");
        QTest::addColumn<HandOff>("handOff");
        QTest::newRow("purchase") << Section::purchase << true << HandOff::nothing;
        QTest::newRow("downloads, signed out") << Section::downloads << false << HandOff::section;
        QTest::newRow("history, signed out") << Section::history << false << HandOff::signIn;
        QTest::newRow("history, signed in") << Section::history << true << HandOff::section;
        QTest::newRow("watchlist, signed out") << Section::watchlist << false << HandOff::signIn;
        QTest::newRow("play settings, signed out") << Section::playSettings << false << HandOff::signIn;
        QTest::newRow("play settings, signed in") << Section::playSettings << true << HandOff::section;
    }
    void clicksReadTheSessionAgain()
    {
        QFETCH(Section, section);
        QFETCH(bool, storedAtClick);
        QFETCH(HandOff, handOff);
        TestHome home;
        store(kUser);
        PurchaseStandaloneScreenState state(true, QStringLiteral("کاربر #42"), std::nullopt);
        QVERIFY(state.hasSession());
        store(storedAtClick ? std::optional<Session>(kUser) : std::nullopt);
        QCOMPARE(state.handOffForSection(section), handOff);
        QCOMPARE(state.handOffForAccount(), storedAtClick ? HandOff::section : HandOff::signIn);
        QCOMPARE(state.hasSession(), storedAtClick);
    }
};

QTEST_GUILESS_MAIN(TestPurchaseStandaloneScreenState)
#include "tst_purchase_standalone_screen_state.moc"
