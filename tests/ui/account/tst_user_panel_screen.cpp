/*
 * Drives the real user panel screen in a shown window against a scripted HTTP server, checking
 * what it loads, shows, hands to the shell and keeps across session changes. Fixture scripts the
 * default replies, builds the panel's context and stands in for the shell, with its sign-in page
 * and session store as callbacks. A test adjusts the script or the params, calls open(), waits for
 * the load, acts through clicks or the screen's state, then compares widgets, requests and
 * recorded navigation. Checks that nothing more happened first let pending work settle, because
 * replies arrive asynchronously.
 */
#include "ui/theme/app_theme.h"
#include "message_bar_view.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "features/account/edit_profile_desktop_screen_state.h"
#include "features/account/views/edit_profile_desktop_screen.h"
#include "features/account/views/subscription_overview_card.h"
#include "features/account/views/ticket_create_dialog.h"
#include "features/account/views/ticket_support_desktop_screen.h"
#include "features/account/user_panel_desktop_screen_state.h"
#include "features/account/views/user_panel_desktop_screen.h"
#include "manual_scheduler.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/message_bar.h"
#include "ui/overlay_host.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_content.h"
#include "ui/state_view.h"
#include "ui/motion.h"
#include "settle.h"
#include "overlay_view.h"
#include "user_panel_fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using TestTasks::waitUntil;
using namespace std::chrono_literals;
using PanelSection = UserPanelDesktopScreen::Section;

namespace {

using namespace UserPanelFixtures;

// What the shell hands the panel: its context and where a new session goes.
struct PanelParams : ScreenContext
{
    // Given to the panel's constructor beside the context. Left empty, nothing calls setContext()
    // during sign-out, so the panel keeps its session.
    UserPanelDesktopScreen::SessionHandOver onSessionChanged;
};

// Members are destroyed in reverse order, so server and api, declared ahead of window, outlive the
// panel that window owns as its child. The callbacks capture this, which ties them to one Fixture
// at a fixed address.
struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    // Null until open(); state(), named() and the other lookups dereference it, so they need
    // open() first.
    UserPanelDesktopScreen *panel = nullptr;
    RecordingNavigator nav;
    // An alias for the navigator's own counter, not a copy; it binds to nav and so has to be
    // declared after it.
    int &logins = nav.loginRequests;
    // One log shared by the session store, the logout handler and the sign-in page, so a test can
    // compare their order and not just their counts.
    QStringList events;

    // Scripts a working default for the panel and its hosted sections. A test that needs another
    // answer to the first load scripts the same path again before open().
    Fixture()
    {
        nav.onRequireLogin = [this] { return signInPage(this); };
        server.script("GET", "/userPanelData", {Reply::json(200, panelBody())});
        server.script("GET", "/tickets", {Reply::json(200, ticketsBody(10))});
        server.script("GET", "/getTicket", {Reply::json(200, "[]")});
        server.script("GET", "/paymentHistory", {Reply::json(200, R"({"items":[]})")});
        server.script("GET", "/profile", {Reply::json(200, R"({"first_name":"سارا","email":"demo@tarvio.example"})")});
        // Logout fails by default, so a plain sign-out test also shows that the server's refusal
        // does not stop the remaining steps. The event is logged when the request reaches the
        // server.
        server.handle("POST", "/logout", [this](const ScriptedServer::Request &) {
            events << QStringLiteral("logout request");
            return Reply::json(500, "{}");
        });
    }

    // Builds a fresh context pointing at this fixture's server, api and navigator. Without an
    // argument the session is kUser; an explicit std::nullopt means signed out.
    PanelParams params(std::optional<Session> session = kUser)
    {
        PanelParams p;
        p.apiBase = server.baseUrl();
        p.api = &api;
        p.session = std::move(session);
        p.navigator = &nav;
        // The lambda is not itself a coroutine: it passes this on as an argument. Arguments are
        // copied into the coroutine's frame, while captures would live only as long as the lambda
        // object.
        p.onSessionChanged = [this](std::optional<Session> s) { return storeSession(this, s); };
        return p;
    }
    static QCoro::Task<> signInPage(Fixture *f)
    {
        f->events << QStringLiteral("sign-in page");
        co_return;
    }
    // Plays the shell's part in a session change: it logs the change, then feeds the session back
    // through setContext(). Logging first keeps this event ahead of anything the new context sets
    // off.
    static QCoro::Task<> storeSession(Fixture *f, std::optional<Session> s)
    {
        f->events << (s ? QStringLiteral("session stored") : QStringLiteral("session dropped"));
        // The shell hands the panel its new session.
        f->panel->setContext(f->params(s));
        co_return;
    }
    // No layout ties the panel to the window, so both are given the same size by hand. The width
    // tests rely on this to reach exact pixel thresholds.
    void open(PanelParams p, int width = 1400)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        panel = new UserPanelDesktopScreen(p, p.onSessionChanged, &window);
        window.resize(width, 1000);
        panel->resize(width, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    UserPanelDesktopScreenState &state() const { return panel->state(); }
    // Both halves matter: the overview of an earlier load stays in place while a reload runs, so
    // its presence alone does not show that loading has ended.
    bool loaded() const { return state().overview().has_value() && !state().isLoading(); }
    // The hosted tickets screen (none without a usable session).
    TicketSupportDesktopScreen *tickets() const { return panel->findChild<TicketSupportDesktopScreen *>(); }
    // Gives the first descendant with that object name, or null; tests use the null to show that a
    // part is absent.
    QWidget *named(const QString &name) const { return panel->findChild<QWidget *>(name); }
    // The overview actions' labels, in order, as the cards show them.
    QStringList actionLabels() const
    {
        QStringList labels;
        // Cards are numbered from 0 and the walk stops at the first missing number, so a gap in
        // the numbering would cut the list short.
        for (int i = 0; QWidget *card = named(QStringLiteral("userPanelAction%1").arg(i)); ++i)
            labels << card->findChild<QLabel *>(QStringLiteral("userPanelActionLabel"))->text();
        return labels;
    }
    // How many action cards stand in the grid's first row.
    int actionColumns() const
    {
        // Card 0 must exist. With three columns, cards 0, 1 and 2 share its y and each adds 1,
        // while card 3 sits lower and adds 0, giving 3.
        const int top = named(QStringLiteral("userPanelAction0"))->y();
        int n = 0;
        for (int i = 0; QWidget *card = named(QStringLiteral("userPanelAction%1").arg(i)); ++i)
            n += card->y() == top;
        return n;
    }
    SubscriptionOverviewCard *subscriptionCard() const
    {
        return panel->findChild<SubscriptionOverviewCard *>(QStringLiteral("subscriptionCard"));
    }
    // Counts the /tickets requests that ask for three per page, the number the overview shows.
    // Requests to the same path with another page size are left out, so this follows overview
    // loads and not all ticket traffic.
    int panelTicketLoads() const
    {
        int n = 0;
        for (const auto &r : server.requestsTo("/tickets"))
            n += r.queryValue("per_page") == "3";
        return n;
    }
};

} // namespace

// Both types serve as test data columns, which QTest stores by metatype. The macro specialises a
// Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Session)

Q_DECLARE_METATYPE(std::optional<Session>)

class TestUserPanelScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // With durations scaled to zero, checks of geometry and visibility need not allow for
        // running animations.
        Motion::setDurationScale(0);
    }

    void withoutUsableSession_data() { UserPanelFixtures::addUnusableSessionRows(); }
    // Each unusable session must leave the panel idle: no request, no hosted tickets screen, no
    // header, just a prompt whose button asks the navigator for sign-in.
    void withoutUsableSession()
    {
        QFETCH(std::optional<Session>, session);
        Fixture f;
        f.open(f.params(session));
        // A request sent late would be missed by an immediate count, so pending work is drained
        // before the zero is checked.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.requests().size(), 0);
        QVERIFY(!f.tickets());
        QVERIFY(!f.named(QStringLiteral("userPanelHeader")));
        auto *state = f.panel->findChild<StateView *>();
        QCOMPARE(state->message(), QStringLiteral("برای ورود به پنل کاربری، ابتدا وارد حساب شوید."));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        // There is no wait between click and check: the login request has to be made within the
        // click itself.
        QCOMPARE(f.logins, 1);
    }

    void loadsOverviewAndTheFirstThreeTickets()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        // The scripted body is built with 10, yet the state keeps three tickets; the tile check
        // below confirms the same cut on screen.
        QCOMPARE(f.state().recentTickets().size(), 3);
        QVERIFY(f.named(QStringLiteral("recentTicket3")) && !f.named(QStringLiteral("recentTicket4")));
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("userPanelName"))->text(), QStringLiteral("سارا"));
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("userPanelSecondLine"))->text(),
                 QStringLiteral("demo@tarvio.example"));
        // The avatar shows the first letter of the displayed name.
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("userPanelAvatar"))->text(), QStringLiteral("س"));
        // Every hosted part started its own first load.
        WAIT_FOR(f.server.count("/paymentHistory") == 1 && f.server.count("/profile") == 1);
        // At most three notices and none about TV.
        QStringList notices;
        for (auto *n : f.panel->findChildren<PanelParagraphs *>(QStringLiteral("userPanelNoticeText")))
            notices << n->accessibleName();
        QCOMPARE(notices, QStringList{QStringLiteral("به نسخه جدید خوش آمدید")});
        // The default menu, with the watchlist's fallback.
        QCOMPARE(f.actionLabels(),
                 (QStringList{"تمدید اشتراک", "سوابق خرید", "تیکت ها", "درخواست ها", "لیست ها", "سابقه تماشا",
                              "لیست تماشا", "تنظیمات پخش آنلاین", "ویرایش اطلاعات"}));
    }

    // The overview's ways to other sections are the shell's: its own ways into the purchase and
    // play settings sections, and the history and watchlist as chosen in the sidebar.
    void overviewActionsAskTheNavigator()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        // Finds a card by its accessible name and clicks its centre. It returns false when nothing
        // matches, so the caller can report the missing label.
        const auto tap = [&](const QString &label) {
            for (QWidget *card : f.panel->findChildren<QWidget *>())
                if (card->accessibleName() == label) {
                    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
                    return true;
                }
            return false;
        };
        for (const char *label : {"تمدید اشتراک", "سابقه تماشا", "لیست تماشا", "تنظیمات پخش آنلاین"})
            QVERIFY2(tap(QString::fromUtf8(label)), label);
        // Two separate records: sections the shell opens its own way, and sections chosen as in
        // the sidebar. Each list keeps the order of the taps, so purchase precedes playSettings
        // although two other taps came between them.
        QCOMPARE(f.nav.shellOpened, (QList<::Section>{::Section::purchase, ::Section::playSettings}));
        QCOMPARE(f.nav.sections, (QList<::Section>{::Section::history, ::Section::watchlist}));
        // None of the four actions may move the panel's own section, a different enum from the
        // shell's.
        QCOMPARE(f.state().section(), PanelSection::overview);
    }

    void aFailedTicketRequestFailsTheLoadAndKeepsTheData()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        // The reload gets a good overview with another name but a failed ticket list. Since the
        // old name and tiles must remain, the two answers have to be applied together or not at
        // all.
        f.server.script("GET", "/tickets", {Reply::json(404, "{}")});
        f.server.script("GET", "/userPanelData", {Reply::json(200, panelBody("دیگری"))});
        TestTasks::run(f.state().refreshOverview());
        QCOMPARE(
            f.state().errorMessage(),
            std::optional<QString>(QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")));
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("userPanelName"))->text(), QStringLiteral("سارا"));
        QVERIFY(f.named(QStringLiteral("recentTicket3")));
        // The overview stays on screen; the error is not shown over it.
        QVERIFY(f.subscriptionCard() && f.subscriptionCard()->isVisible());
    }

    void firstLoadFailureOffersRetry()
    {
        Fixture f;
        // Replies are used in order: the first load gets the 404, the retry gets the 200.
        f.server.script("GET", "/userPanelData", {Reply::json(404, "{}"), Reply::json(200, panelBody())});
        f.open(f.params());
        WAIT_FOR(f.state().errorMessage().has_value());
        // The search starts at the overview, since a hosted section could have a StateView of its
        // own.
        auto *state = f.named(QStringLiteral("userPanelOverview"))->findChild<StateView *>();
        QVERIFY(state);
        QCOMPARE(state->actionButton()->text(), QStringLiteral("تلاش دوباره"));
        QTest::mouseClick(state->actionButton(), Qt::LeftButton);
        WAIT_FOR(f.loaded());
    }

    void reloadsOnlyOnAnotherBaseUserOrToken()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        QCOMPARE(f.panelTicketLoads(), 1);
        // User and token stay the same and only the third session field changes; the base merely
        // gains spaces at both ends. Neither may count as a new context.
        PanelParams p = f.params(Session{kUser.userId, kUser.sessionToken, QStringLiteral("2030-01-01")});
        p.apiBase = QStringLiteral("  ") + p.apiBase + QStringLiteral("  ");
        f.panel->setContext(p);
        QTest::mouseClick(f.named(QStringLiteral("userPanelChip2")), Qt::LeftButton);
        QCOMPARE(f.state().section(), PanelSection::payments);
        QVERIFY(f.named(QStringLiteral("paymentHistoryScreen"))->isVisible());
        // An unwanted reload would arrive late, so the count of 1 is compared after settling.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.panelTicketLoads(), 1);
        // The same user with another token is a different session, so here a second load must
        // follow.
        f.panel->setContext(f.params(Session{kUser.userId, QStringLiteral("tok-b"), std::nullopt}));
        WAIT_FOR(f.panelTicketLoads() == 2 && f.loaded());
    }

    // The header shows what the profile section saved, without loading the overview again; a
    // refused save leaves it as it was.
    void headerShowsTheSavedProfile_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("secondLine");
        // The padded name is shown trimmed. A blank one falls back to the user name, demo. A
        // refusal comes as HTTP 200 with a false status, so the header has to go by the body and
        // not by the status code.
        QTest::newRow("accepted") << QStringLiteral(" نیما ") << QByteArray(R"({"status":true})")
                                  << QStringLiteral("نیما") << QStringLiteral("nima@tarvio.example");
        QTest::newRow("blank display name: the user name")
            << QStringLiteral("  ") << QByteArray(R"({"status":true})") << QStringLiteral("demo")
            << QStringLiteral("nima@tarvio.example");
        QTest::newRow("refused") << QStringLiteral(" نیما ") << QByteArray(R"({"status":false})")
                                 << QStringLiteral("سارا") << QStringLiteral("demo@tarvio.example");
    }
    void headerShowsTheSavedProfile()
    {
        QFETCH(QString, displayName);
        QFETCH(QByteArray, answer);
        QFETCH(QString, name);
        QFETCH(QString, secondLine);
        Fixture f;
        f.server.script("POST", "/editProfile", {Reply::json(200, answer)});
        f.open(f.params());
        WAIT_FOR(f.loaded());
        auto *profile = f.panel->findChild<EditProfileDesktopScreen *>();
        // The form is edited after its own load has ended, or the arriving profile could overwrite
        // the typed values. The request count is needed too, as isLoading() alone would also be
        // false before the load began.
        WAIT_FOR(f.server.count("/profile") == 1 && !profile->state().isLoading());
        QTest::mouseClick(f.named(QStringLiteral("userPanelChip5")), Qt::LeftButton);
        profile->state().form.displayName = displayName;
        profile->state().form.email = QStringLiteral("nima@tarvio.example");
        TestTasks::run(profile->state().saveProfile());
        QCOMPARE(f.server.count("/editProfile"), 1);
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("userPanelName"))->text(), name);
        QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("userPanelSecondLine"))->text(), secondLine);
        QVERIFY(TestTasks::settle());
        // Still the one request from opening, so the header took its new text from the save and
        // not from a reload.
        QCOMPARE(f.server.count("/userPanelData"), 1);
    }

    void signOut()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        auto *button = f.panel->findChild<PanelActionButton *>(QStringLiteral("userPanelLogout"));
        button->click();
        // The flag must be set within the click, before any reply, because it is what holds off a
        // second sign-out.
        QVERIFY(f.state().isLoggingOut());
        WAIT_FOR(f.logins == 1);
        // The local session goes first; the failing request changes nothing; then the sign-in page.
        QCOMPARE(f.events, (QStringList{"session dropped", "logout request", "sign-in page"}));
        // The request still carries the old token although the local session was dropped before it
        // was sent, so sign-out has to take the token first. If no request came, value(0) yields a
        // default one and the comparison fails without an index error.
        QCOMPARE(f.server.requestsTo("/logout").value(0).header("x-qz-session"), QByteArray("tok-a"));
        QVERIFY(!f.tickets());
        QVERIFY(!f.state().overview());
        QCOMPARE(f.panel->findChild<StateView *>()->message(),
                 QStringLiteral("برای ورود به پنل کاربری، ابتدا وارد حساب شوید."));
    }

    // With a base of spaces there is no server to tell, yet the local session is still dropped and
    // the sign-in page still follows.
    void signOutWithBlankBaseSendsNothing()
    {
        Fixture f;
        PanelParams p = f.params();
        p.apiBase = QStringLiteral("  ");
        f.open(p);
        TestTasks::run(f.state().logout());
        QCOMPARE(f.server.count("/logout"), 0);
        QCOMPARE(f.events, (QStringList{"session dropped", "sign-in page"}));
    }

    void secondSignOutClickDoesNothing()
    {
        Fixture f;
        Reply slow = Reply::json(200, R"({"status":true})");
        // The delay keeps the first sign-out pending while the second is attempted; a quick reply
        // could finish it before then.
        slow.delayBeforeHead = 300ms;
        f.server.script("POST", "/logout", {slow});
        PanelParams p = f.params();
        p.onSessionChanged = {}; // the shell keeps the session: the button stays on screen
        f.open(p);
        WAIT_FOR(f.loaded());
        auto *button = f.panel->findChild<PanelActionButton *>(QStringLiteral("userPanelLogout"));
        button->click();
        QCOMPARE(button->text(), QStringLiteral("در حال خروج..."));
        QVERIFY(!button->isEnabled());
        button->click();
        // Goes past the disabled button straight to the state, so the state's own guard is tested
        // as well. It runs detached because the first sign-out is still waiting for its reply.
        Detached::run(f.panel, f.state().logout());
        WAIT_FOR(f.logins == 1);
        // Gives a wrongly started second sign-out time to send its request or ask for sign-in
        // before the counts are compared.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count("/logout"), 1);
        QCOMPARE(f.logins, 1);
    }

    // Opening a ticket from the overview passes its id with a serial that rises on each hand-over.
    // The tickets screen can thereby tell a repeated request for the same ticket from an unchanged
    // context.
    void recentTicketHandOff()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        QWidget *tile = f.panel->findChild<QWidget *>(QStringLiteral("recentTicket2"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(f.state().section(), PanelSection::tickets);
        QCOMPARE(f.state().ticketRequestSerial(), 1);
        QVERIFY(f.tickets()->isVisible());
        QTest::mouseClick(f.named(QStringLiteral("userPanelChip0")), Qt::LeftButton);
        QVERIFY(!f.tickets()->isVisible());
        // The same ticket again: the id stays 2 and the serial goes from 1 to 2.
        QTest::mouseClick(f.named(QStringLiteral("recentTicket2")), Qt::LeftButton);
        QCOMPARE(f.state().ticketRequestSerial(), 2);
        QCOMPARE(f.state().section(), PanelSection::tickets);
        QCOMPARE(f.tickets()->params().externalTicketId, std::optional<qint64>(2));
        QCOMPARE(f.tickets()->params().ticketRequestSerial, 2);
        // The params arrive with the click, but the selection follows asynchronously, hence the
        // wait.
        WAIT_FOR(f.tickets()->state().selectedTicketId() == 2);
        // "مشاهده همه" selects the part without handing a ticket over.
        QTest::mouseClick(f.named(QStringLiteral("userPanelChip0")), Qt::LeftButton);
        f.panel->findChild<PanelActionButton *>(QStringLiteral("recentTicketsViewAll"))->click();
        QCOMPARE(f.state().section(), PanelSection::tickets);
        QCOMPARE(f.state().ticketRequestSerial(), 2);
    }

    void headerThreshold_data()
    {
        QTest::addColumn<int>("inner");
        QTest::addColumn<bool>("row");
        // One pixel on either side of the switch: 1080 keeps the header in a row, 1079 stacks it.
        QTest::newRow("1080") << 1080 << true;
        QTest::newRow("1079") << 1079 << false;
    }
    void headerThreshold()
    {
        QFETCH(int, inner);
        QFETCH(bool, row);
        Fixture f;
        // Works outwards from the wanted inner width: 1080 plus 22 on each side makes a 1124 pixel
        // header, and the page margins come on top.
        f.open(f.params(), inner + 2 * 22 + 2 * UserPanelDesktopScreen::kPageMargin);
        WAIT_FOR(f.loaded());
        QVERIFY(TestTasks::settle());
        // Side by side, the chips start above the avatar's bottom; stacked, they start below it.
        QWidget *header = f.named(QStringLiteral("userPanelHeader"));
        QWidget *avatar = f.named(QStringLiteral("userPanelAvatar"));
        QWidget *controls = f.named(QStringLiteral("userPanelControls"));
        // Guards the sum used for the window width; if the header's padding changed, this fails
        // rather than letting the test quietly measure another width.
        QCOMPARE(header->width() - 2 * 22, inner);
        // The avatar's bottom is mapped into header coordinates so it can be compared with the
        // controls' top, which geometry() gives relative to their parent.
        const int avatarBottom = avatar->mapTo(header, QPoint(0, avatar->height())).y();
        QCOMPARE(controls->geometry().top() < avatarBottom, row);
    }

    void overviewThresholds_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cardsRow");
        QTest::addColumn<bool>("socialRow");
        QTest::addColumn<int>("columns");
        // The rows come in pairs one pixel apart, each pair flipping one value: 1320 to 1319 drops
        // from three columns to two, 1220 to 1219 stacks the cards, 980 to 979 stacks the social
        // tiles, and 860 to 859 leaves one column.
        QTest::newRow("1320") << 1320 << true << true << 3;
        QTest::newRow("1319") << 1319 << true << true << 2;
        QTest::newRow("1220") << 1220 << true << true << 2;
        QTest::newRow("1219") << 1219 << false << true << 2;
        QTest::newRow("980") << 980 << false << true << 2;
        QTest::newRow("979") << 979 << false << false << 2;
        QTest::newRow("860") << 860 << false << false << 2;
        QTest::newRow("859") << 859 << false << false << 1;
    }
    void overviewThresholds()
    {
        QFETCH(int, width);
        QFETCH(bool, cardsRow);
        QFETCH(bool, socialRow);
        QFETCH(int, columns);
        Fixture f;
        f.open(f.params(), width + 2 * UserPanelDesktopScreen::kPageMargin);
        WAIT_FOR(f.loaded());
        QCOMPARE(f.named(QStringLiteral("userPanelOverview"))->width(), width);
        QVERIFY(TestTasks::settle());
        const QList<QWidget *> social = f.panel->findChildren<QWidget *>(QStringLiteral("userPanelSocial"));
        QCOMPARE(social.size(), 2);
        QCOMPARE(social[0]->y() == social[1]->y(), socialRow);
        QCOMPARE(f.actionColumns(), columns);
        QWidget *card = f.subscriptionCard();
        QWidget *tickets = f.panel->findChild<QWidget *>(QStringLiteral("recentTicketsCard"));
        // Tops less than two pixels apart count as one row, which leaves room for a rounding
        // difference between the two cards.
        QCOMPARE(qAbs(card->y() - tickets->y()) < 2, cardsRow);
        QWidget *first = f.panel->findChild<QWidget *>(QStringLiteral("userPanelAction0"));
        QWidget *second = f.panel->findChild<QWidget *>(QStringLiteral("userPanelAction1"));
        QCOMPARE(first->y() == second->y(), columns > 1);
        // The height is fixed, so it must not change with the number of columns.
        QCOMPARE(first->height(), UserPanelDesktopScreen::kActionCardHeight);
    }

    void unsentTicketTextsOutliveTheSession_data()
    {
        // The service forgets the session while the user is typing; the next sign-in brings the
        // reply and the new ticket back to the same user only.
        QTest::addColumn<Session>("next");
        QTest::addColumn<bool>("restored");
        // The first row's user id has to equal that of kUser, which the test opens with; the new
        // token shows that texts are kept by user and not by session.
        QTest::newRow("same user, new session") << Session{1001, QStringLiteral("tok-b"), std::nullopt} << true;
        QTest::newRow("another user") << Session{2002, QStringLiteral("tok-c"), std::nullopt} << false;
    }
    void unsentTicketTextsOutliveTheSession()
    {
        QFETCH(Session, next);
        QFETCH(bool, restored);
        Fixture f;
        f.open(f.params());
        // The tickets screen loads apart from the overview, so its reply field needs its own
        // condition.
        WAIT_FOR(f.loaded() && f.tickets()->findChild<PanelTextField *>(QStringLiteral("ticketReply")));
        OverlayHost *overlays = OverlayHost::of(&f.window);
        // Starts the dialog detached, so the test can go on to work it, and returns null if none
        // appears. QVERIFY cannot be used in here, since on failure it returns without a value;
        // callers check the pointer instead.
        const auto openDialog = [&]() -> CreateTicketDialog * {
            Detached::run(f.tickets(), f.tickets()->openCreateDialog());
            if (!waitUntil([&] { return OverlayView::openCount(overlays) == 1; }))
                return nullptr;
            return qobject_cast<CreateTicketDialog *>(OverlayView::topContent(overlays));
        };
        const QString reply = QStringLiteral("پاسخی که هنوز فرستاده نشده");
        f.tickets()->findChild<PanelTextField *>(QStringLiteral("ticketReply"))->setText(reply);
        CreateTicketDialog *dialog = openDialog();
        QVERIFY(dialog);
        dialog->findChild<PanelTextField *>(QStringLiteral("createTicketTitle"))
            ->setText(QStringLiteral("پخش قطع می‌شود"));
        dialog->findChild<PanelTextField *>(QStringLiteral("createTicketText"))
            ->setText(QStringLiteral("در دقیقه دهم هر قسمت پخش متوقف می‌شود."));
        // Differs from the department a fresh dialog starts with, 1, so the later check can tell a
        // restored choice from the default.
        dialog->state().setDepartment(2);

        f.panel->setContext(f.params(std::nullopt)); // the session is gone, and the screens with it
        // The dialog closes along with the session, so the old pointer must not be used until
        // openDialog() supplies a new one.
        WAIT_FOR(OverlayView::openCount(overlays) == 0);
        f.panel->setContext(f.params(next));
        // The tickets screen does not exist while signed out, so it is tested for null before its
        // field is looked up.
        WAIT_FOR(f.tickets() && f.tickets()->findChild<PanelTextField *>(QStringLiteral("ticketReply")));
        QCOMPARE(f.tickets()->findChild<PanelTextField *>(QStringLiteral("ticketReply"))->text(),
                 restored ? reply : QString());
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<PanelTextField *>(QStringLiteral("createTicketTitle"))->text(),
                 restored ? QStringLiteral("پخش قطع می‌شود") : QString());
        QCOMPARE(dialog->findChild<PanelTextField *>(QStringLiteral("createTicketText"))->text(),
                 restored ? QStringLiteral("در دقیقه دهم هر قسمت پخش متوقف می‌شود.")
                          : QString());
        QCOMPARE(dialog->state().department(), restored ? 2 : 1);

        // Cancelled by the user, the new ticket is done with; the reply stays until it is sent.
        QTest::mouseClick(dialog->findChild<PanelActionButton *>(QStringLiteral("createTicketCancel")), Qt::LeftButton);
        WAIT_FOR(OverlayView::openCount(overlays) == 0);
        // Reopening shows the difference between the two endings: a dialog lost with its session
        // comes back filled in, a cancelled one comes back empty.
        dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<PanelTextField *>(QStringLiteral("createTicketTitle"))->text().isEmpty());
        QCOMPARE(f.tickets()->findChild<PanelTextField *>(QStringLiteral("ticketReply"))->text(),
                 restored ? reply : QString());
        // The last dialog is still open here and is closed before the fixture is torn down.
        overlays->close(dialog, QVariant());
    }

    void socialTileReportsTheOutcome()
    {
        Fixture f;
        f.open(f.params());
        WAIT_FOR(f.loaded());
        // No desktop host answers here, so the address does not open.
        TestTasks::run(f.panel->openExternalLink(QStringLiteral("تلگرام"), QStringLiteral("https://t.me/x")));
        QCOMPARE(MessageBarView::shownText(f.panel), QStringLiteral("باز کردن لینک تلگرام انجام نشد."));
        // Clears the first message, so the empty text expected below speaks for the second call
        // alone.
        MessageBar::of(f.panel)->clear();
        // An address of spaces is passed over silently: no attempt to open it and no failure
        // message.
        TestTasks::run(f.panel->openExternalLink(QStringLiteral("تلگرام"), QStringLiteral("   ")));
        QCOMPARE(MessageBarView::shownText(f.panel), QString());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUserPanelScreen)
#include "tst_user_panel_screen.moc"
