// The title page's hand-offs and hero actions over a scripted service: the purchase page with the
// page's account view, its notice and delay, the purchase page's sign-in request, the sign-in that
// reloads the page; play and its access decision, the trailer, the episodes sheet's pick, the title
// vote and the bookmark.
#include "ui/theme/app_theme.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/episodes_sheet.h"
#include "episodes_sheet_probe.h"
#include "features/title/views/title_page_actions.h"
#include "features/account/views/purchase_standalone_screen.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/chrome/right_sidebar.h"
#include "core/async/detached.h"
#include "manual_scheduler.h"
#include "page_test_env.h"
#include "recording_navigator.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "ui/motion.h"
#include "ui/page_stack.h"
#include "features/title/views/horizontal_strip.h"
#include "features/title/views/title_controls.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QVariantAnimation>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using namespace std::chrono_literals;

namespace {

using TitleFixtures::titleFixture;

constexpr const char *kFilmLinks =
    R"({"status":true,"data":{"playonline":{"720p":[{"link":"http://127.0.0.1:1/a.mp4"}]}}})";
constexpr const char *kLockedLinks =
    R"({"status":true,"data":{"playonline":{"720p":[{"link":"http://127.0.0.1:1/a.mp4","access":"0"}]}}})";
constexpr const char *kNothingLinks = R"({"status":true,"message":" به زودی ","data":[]})";
constexpr const char *kTrailerDetail =
    R"({"data":{"type":"post","title":"Dune","trailer_url":"http://127.0.0.1:1/t.mp4"}})";

// The window's navigator, recording what the page asked of the shell; while onOpenPlayer is set
// the players asked for go there in place of the player page.
class PlayerRecordingNavigator : public RecordingNavigator
{
public:
    std::function<QCoro::Task<>(SinglePlayerParams)> onOpenPlayer;

    QCoro::Task<> openPlayer(QWidget *from, SinglePlayerParams params) override
    {
        if (onOpenPlayer) {
            QCoro::Task<> recorded = onOpenPlayer(std::move(params));
            co_await std::move(recorded);
            co_return;
        }
        QCoro::Task<> shown = ShellNavigator::openPlayer(from, std::move(params));
        co_await std::move(shown);
    }
};

// The shell's side of a title page: a stack with a root page, what the page asked of the shell,
// and a sign-in page that stores signInAs (when set) before it closes.
struct Shell
{
    PlayerRecordingNavigator navigator;
    PageStack stack;
    int logins = 0;
    std::optional<Session> signInAs;

    Shell()
    {
        navigator.onRequireLogin = [this]() -> QCoro::Task<> {
            ++logins;
            if (signInAs)
                TitleFixtures::storeSession(signInAs->userId, signInAs->sessionToken);
            co_return;
        };
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1400, 900);
        stack.push(new QWidget);
        stack.show();
    }

    MediaSingleScreen *open(const QString &apiBase, qint64 postId, bool hasSession = false)
    {
        MediaSingleParams p;
        p.title.card.id = QStringLiteral("rail-%1").arg(postId);
        p.title.card.title = QStringLiteral("Card");
        p.title.card.postId = postId;
        p.opener = navigator.shellOpener();
        p.opener.apiBase = apiBase;
        p.opener.hasSession = hasSession;
        p.opener.accountLabel = QStringLiteral("مهمان");
        auto *page = new MediaSingleScreen(std::move(p));
        stack.push(page);
        return page;
    }
    // A page whose detail has arrived (nullptr when it does not).
    MediaSingleScreen *openLoaded(const QString &apiBase, qint64 postId, bool hasSession = false)
    {
        MediaSingleScreen *page = open(apiBase, postId, hasSession);
        return TestTasks::waitUntil([&] { return page->state().detail().has_value(); }) ? page : nullptr;
    }
    template<typename T>
    T *top() const
    {
        return qobject_cast<T *>(stack.top());
    }
};

// The players the page asked for, in place of the player page.
struct Players
{
    QList<SinglePlayerParams> opened;

    static QCoro::Task<> record(Players *players, SinglePlayerParams params)
    {
        players->opened.append(std::move(params));
        co_return;
    }
    // Takes the place of the player page for the page's navigator.
    explicit Players(MediaSingleScreen *page)
        : navigator(dynamic_cast<PlayerRecordingNavigator *>(page->params().opener.navigator.data()))
    {
        Q_ASSERT(navigator);
        navigator->onOpenPlayer = [this](SinglePlayerParams p) { return record(this, std::move(p)); };
    }
    ~Players()
    {
        if (navigator)
            navigator->onOpenPlayer = nullptr;
    }
    PlayerRecordingNavigator *navigator;
    Players(const Players &) = delete;
    Players &operator=(const Players &) = delete;
};

QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.first().toString();
    return out;
}

} // namespace

class TestTitlePageActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillRightToLeft(); }

    // The pill pushes the purchase page with the page's own account view (the stored session wins
    // over the opener's) and the page stays below it; its back arrow shows the title page again.
    void pillPushesPurchasePage()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        MediaSingleScreen *page = shell.open(server.baseUrl(), 101);
        TestTasks::run(page->actions().openPurchaseFromHeader());
        auto *purchase = shell.top<PurchaseStandaloneScreen>();
        QVERIFY(purchase);
        QCOMPARE(shell.stack.depth(), 3);
        QVERIFY(purchase->findChild<ChromePageFrame *>()->sidebar()->params().hasSession);
        QCOMPARE(purchase->findChild<ChromePageFrame *>()->sidebar()->params().accountLabel,
                 QStringLiteral("کاربر #7"));
        QVERIFY(ChromePageFrame::popOnce(purchase));
        QCOMPARE(shell.top<MediaSingleScreen>(), page);
    }

    // A purchase notice stands alone for 280 ms; a blank text gets the default notice. A page closed
    // in the meantime pushes nothing.
    void purchaseAfterNotice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("text") << QStringLiteral("  برای دانلود باید اشتراک بخرید.  ")
                              << QStringLiteral("برای دانلود باید اشتراک بخرید.") << false;
        QTest::newRow("blank") << QStringLiteral(" ") << QStringLiteral("باید اشتراک خریداری کنید.") << false;
        QTest::newRow("closed") << QString() << QStringLiteral("باید اشتراک خریداری کنید.") << true;
    }
    void purchaseAfterNotice()
    {
        QFETCH(QString, text);
        QFETCH(QString, notice);
        QFETCH(bool, closeFirst);
        TestHome home;
        ManualScheduler clock;
        Shell shell;
        MediaSingleScreen *page = shell.open(QString(), 5);
        QSignalSpy notices(&page->state(), &MediaSingleScreenState::noticeRequested);
        Detached::run(page, page->actions().openPurchaseWithMessage(text));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
        clock.advance(279ms);
        QVERIFY(!shell.top<PurchaseStandaloneScreen>());
        if (closeFirst)
            ChromePageFrame::popOnce(page);
        clock.advance(1ms);
        if (closeFirst) {
            QCOMPARE(shell.stack.depth(), 1);
            return;
        }
        WAIT_FOR(shell.top<PurchaseStandaloneScreen>() != nullptr);
    }

    // The purchase page's sign-in request closes it (the title page stays), opens the sign-in page,
    // and the page takes over the session stored there.
    void purchaseSignInRequest()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        Shell shell;
        shell.signInAs = Session{9, QStringLiteral("fresh"), std::nullopt};
        MediaSingleScreen *page = shell.open(server.baseUrl(), 101);
        TestTasks::run(page->actions().openPurchaseFromHeader());
        QVERIFY(shell.top<PurchaseStandaloneScreen>());
        QVERIFY(!shell.top<PurchaseStandaloneScreen>()->findChild<ChromePageFrame *>()->sidebar()->params().hasSession);
        TestTasks::run(page->actions().handlePurchaseLoginRequest());
        QCOMPARE(shell.logins, 1);
        QCOMPARE(shell.top<MediaSingleScreen>(), page);
        QCOMPARE(page->state().effectiveAccountLabel(), QStringLiteral("کاربر #9"));
    }

    // Sign-in then reload: "/single" is asked again whether or not the user signed in; the answer
    // says whether the page now holds a valid session.
    void signInAndReload_data()
    {
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("closed without") << false;
    }
    void signInAndReload()
    {
        QFETCH(bool, signsIn);
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        Shell shell;
        if (signsIn)
            shell.signInAs = Session{3, QStringLiteral("t"), std::nullopt};
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101);
        QVERIFY(page);
        QCOMPARE(TestTasks::run(page->actions().signInAndReload()), signsIn);
        QCOMPARE(shell.logins, 1);
        QCOMPARE(server.count(QStringLiteral("/single")), 2);
        QCOMPARE(server.requestsTo(QStringLiteral("/single")).last().header("x-qz-user-id").isEmpty(), !signsIn);
    }

    // Signed out, play on a film shows the sign-in notice and the purchase page 280 ms later and
    // never asks for the play links.
    void playSignedOut()
    {
        TestHome home;
        ManualScheduler clock;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        server.script("POST", "/PlayLinks", {Reply::json(200, kFilmLinks)});
        Shell shell;
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101);
        QVERIFY(page);
        Players players(page);
        QSignalSpy notices(&page->state(), &MediaSingleScreenState::noticeRequested);
        Detached::run(page, page->actions().openPrimaryPlayer());
        WAIT_FOR(notices.size() == 1);
        QCOMPARE(texts(notices),
                 QStringList{QStringLiteral("برای پخش آنلاین باید وارد حساب کاربری شوید و اشتراک خریداری کنید.")});
        clock.advance(279ms);
        QVERIFY(!shell.top<PurchaseStandaloneScreen>());
        clock.advance(1ms);
        WAIT_FOR(shell.top<PurchaseStandaloneScreen>() != nullptr);
        QCOMPARE(server.count(QStringLiteral("/PlayLinks")), 0);
        QVERIFY(players.opened.isEmpty());
    }

    // Signed in: locked sources or a subscription hint lead to the purchase page with the subscribe
    // notice; nothing playable and nothing locked gives the answer's own message; open sources
    // push the player with the links. An opener that believed in a session does not count once the
    // page has read none stored: the sign-in is asked for, and no links.
    void accessDecision_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("purchase");
        QTest::addColumn<bool>("player");
        const QString subscribe = QStringLiteral("برای پخش آنلاین باید اشتراک خریداری کنید.");
        QTest::newRow("locked only") << QByteArray(kLockedLinks) << true << subscribe << true << false;
        QTest::newRow("subscription hint") << QByteArray(R"({"status":true,"message":"VIP members only","data":[]})")
                                           << true << subscribe << true << false;
        QTest::newRow("nothing playable")
            << QByteArray(kNothingLinks) << true << QStringLiteral("به زودی") << false << false;
        QTest::newRow("open source") << QByteArray(kFilmLinks) << true << QString() << false << true;
        // The page goes by the stored session, not by what its opener believed.
        QTest::newRow("opener's session only, none stored")
            << QByteArray(kLockedLinks) << false
            << QStringLiteral("برای پخش آنلاین باید وارد حساب کاربری شوید و اشتراک خریداری کنید.") << true << false;
    }
    void accessDecision()
    {
        QFETCH(QByteArray, links);
        QFETCH(bool, stored);
        QFETCH(QString, notice);
        QFETCH(bool, purchase);
        QFETCH(bool, player);
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        server.script("POST", "/PlayLinks", {Reply::json(200, links)});
        if (stored)
            TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101, true);
        QVERIFY(page);
        Players players(page);
        QSignalSpy notices(&page->state(), &MediaSingleScreenState::noticeRequested);
        TestTasks::run(page->actions().openPrimaryPlayer());
        QCOMPARE(texts(notices), notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(shell.top<PurchaseStandaloneScreen>() != nullptr, purchase);
        QCOMPARE(players.opened.size(), player ? 1 : 0);
        // Without a stored session the play links are not asked for.
        QCOMPARE(server.count(QStringLiteral("/PlayLinks")), stored ? 1 : 0);
        if (!stored)
            return;
        const ScriptedServer::Request asked = server.requestsTo(QStringLiteral("/PlayLinks")).first();
        QCOMPARE(asked.header("x-qz-user-id"), QByteArray("7"));
        if (!player)
            return;
        const SinglePlayerParams &p = players.opened.first();
        QCOMPARE(p.apiBase, server.baseUrl());
        QCOMPARE(p.postId, 101);
        QCOMPARE(p.title, QStringLiteral("The Long Road"));
        QCOMPARE(p.launchMode, PlayerLaunchMode::online);
        QCOMPARE(p.postType, QStringLiteral("post"));
        QVERIFY(!p.season && !p.part && !p.episodeTitle && !p.seasonTitle);
        QVERIFY(p.preloadedPlayLinks && !p.preloadedPlayLinks->movieItems.isEmpty());
    }

    // A series plays the episode its progress picks, with the episode's numbers and titles; the
    // episodes sheet's pick plays that episode instead.
    void seriesEpisodes()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("series.json")))});
        server.script("POST", "/PlayLinks", {Reply::json(200, titleFixture(QStringLiteral("series-episodes.json")))});
        TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 201);
        QVERIFY(page);
        Players players(page);
        TestTasks::run(page->actions().openPrimaryPlayer());
        QCOMPARE(players.opened.size(), 1);
        SinglePlayerParams p = players.opened.first();
        // The most seconds watched: the first season's first episode (2400 s).
        QCOMPARE(p.postType, QStringLiteral("series"));
        QCOMPARE(p.seasonTitle, OptionalText(QStringLiteral("فصل اول")));
        QVERIFY(p.season && p.part && p.episodeTitle);
        const qint64 firstSeason = *p.season;
        QCOMPARE(p.title, QStringLiteral("<b>Northern Lights</b>"));
        QVERIFY(p.preloadedPlayLinks);
        // The episode starts at its own watched position, not at the links' single resume point.
        QCOMPARE(p.episodeProgressSeconds, std::optional<qint64>(2400));
        for (const ScriptedServer::Request &r : server.requestsTo(QStringLiteral("/PlayLinks")))
            QVERIFY(r.body.contains("series"));

        Detached::run(page, page->actions().openEpisodesScreen());
        SingleEpisodesSheet *sheet = nullptr;
        WAIT_FOR((sheet = page->window()->findChild<SingleEpisodesSheet *>()) && !sheet->state().loading());
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("episodesSheetTitle"))->accessibleName(),
                 QStringLiteral("<b>Northern Lights</b>"));
        EpisodeSheetTile *last = EpisodesSheetProbe::grid(sheet)->tiles().last();
        const SingleSeriesEpisode picked = last->episode();
        QVERIFY(picked.season != firstSeason || picked.episode != *p.part);
        QTest::mouseClick(last, Qt::LeftButton);
        WAIT_FOR(players.opened.size() == 2);
        p = players.opened.last();
        QCOMPARE(p.season, std::optional<qint64>(picked.season));
        QCOMPARE(p.part, std::optional<qint64>(picked.episode));
        QCOMPARE(p.episodeTitle, OptionalText(picked.displayTitle));
        QCOMPARE(p.preloadedPlayLinks->resumeSeconds, 0);
        QCOMPARE(p.episodeProgressSeconds, std::optional<qint64>(picked.currentSeconds));
    }

    // The trailer plays for everyone, without the access decision; the notices of what cannot play.
    void trailerAndNotices()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, kTrailerDetail)});
        Shell shell;
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101);
        QVERIFY(page);
        Players players(page);
        QSignalSpy notices(&page->state(), &MediaSingleScreenState::noticeRequested);
        TestTasks::run(page->actions().openTrailerPlayer());
        QCOMPARE(players.opened.size(), 1);
        QCOMPARE(players.opened.first().launchMode, PlayerLaunchMode::trailer);
        QCOMPARE(players.opened.first().trailerUrl, OptionalText(QStringLiteral("http://127.0.0.1:1/t.mp4")));
        QVERIFY(!players.opened.first().preloadedPlayLinks);
        TestTasks::run(page->actions().openEpisodesScreen());
        QCOMPARE(server.count(QStringLiteral("/PlayLinks")), 0);

        MediaSingleScreen *noDetail = shell.open(QString(), 0);
        TestTasks::run(noDetail->actions().openTrailerPlayer());
        MediaSingleScreen *noTrailer = shell.open(QString(), 5);
        QSignalSpy more(&noTrailer->state(), &MediaSingleScreenState::noticeRequested);
        TestTasks::run(noTrailer->actions().openTrailerPlayer());
        TestTasks::run(noTrailer->actions().openPrimaryPlayer());
        QCOMPARE(texts(notices), QStringList{QStringLiteral("این عنوان قسمت‌بندی ندارد.")});
        QCOMPARE(texts(more),
                 (QStringList{QStringLiteral("تریلر برای این عنوان ثبت نشده است."),
                              QStringLiteral("برای پخش آنلاین باید وارد حساب کاربری شوید و اشتراک خریداری کنید.")}));
        QCOMPARE(players.opened.size(), 1);
    }

    // The vote box after each kind of answer; the tapped kind is always sent. Tapping the vote
    // already given takes it back unless the answer names the vote that stands.
    void vote_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("counts"); // likes/dislikes/total/satisfaction after the tap
        QTest::addColumn<int>("vote"); // 1 like, 0 dislike, -1 none
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("voteAfterSecondTap");
        QTest::newRow("accepted") << QByteArray(
            R"({"status":true,"data":{"likedCount":13,"dislikedCount":3,"totalVote":16,"satisfaction":81,"vote":"like"}})")
                                  << 200 << "13/3/16/81" << 1 << QStringLiteral("ثبت رای انجام شد.") << 1;
        QTest::newRow("accepted, other vote word") << QByteArray(
            R"({"status":true,"message":"رای برداشته شد","data":{"likedCount":11,"dislikedCount":3,"vote":"none"}})")
                                                   << 200 << "11/3/14/79" << 1 << QStringLiteral("رای برداشته شد")
                                                   << -1;
        QTest::newRow("accepted, no vote word")
            << QByteArray(R"({"status":true,"data":{"likedCount":13,"dislikedCount":3}})") << 200 << "13/3/16/81" << 1
            << QStringLiteral("ثبت رای انجام شد.") << -1;
        QTest::newRow("refused, no counts") << QByteArray(R"({"status":false})") << 200 << "12/3/15/80" << -1
                                            << QStringLiteral("ثبت رای انجام نشد.") << -1;
        QTest::newRow("refused with counts") << QByteArray(
            R"({"status":false,"message":"قبلا رای داده‌اید","likedCount":20,"dislikedCount":5})")
                                             << 200 << "20/5/25/80" << -1
                                             << QStringLiteral("قبلا رای داده‌اید") << -1;
        QTest::newRow("server error") << QByteArray("{}") << 500 << "12/3/15/80" << -1
                                      << QStringLiteral("سرور در ثبت رای پاسخ مناسب نداد.") << -1;
    }
    void vote()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, counts);
        QFETCH(int, vote);
        QFETCH(QString, notice);
        QFETCH(int, voteAfterSecondTap);
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        server.script("POST", "/likeDislike", {Reply::json(status, answer)});
        TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101);
        QVERIFY(page);
        QSignalSpy notices(&page->state(), &MediaSingleScreenState::noticeRequested);
        TestTasks::run(page->actions().voteSingle(true));
        const MediaSingleScreenState::Votes &v = page->state().votes();
        QCOMPARE(QStringLiteral("%1/%2/%3/%4")
                     .arg(*v.likedCount)
                     .arg(*v.dislikedCount)
                     .arg(*v.totalVote)
                     .arg(*v.satisfaction),
                 counts);
        QCOMPARE(v.postVote ? int(*v.postVote) : -1, vote);
        QVERIFY(!v.postVoteBusy);
        QCOMPARE(texts(notices), QStringList{notice});
        QVERIFY(server.requestsTo(QStringLiteral("/likeDislike")).last().body.contains("\"vote\":\"like\""));
        // Tapping like again sends "like" again.
        TestTasks::run(page->actions().voteSingle(true));
        QCOMPARE(server.count(QStringLiteral("/likeDislike")), 2);
        QVERIFY(server.requestsTo(QStringLiteral("/likeDislike")).last().body.contains("\"vote\":\"like\""));
        QCOMPARE(page->state().votes().postVote ? int(*page->state().votes().postVote) : -1, voteAfterSecondTap);
        QVERIFY(!page->state().votes().postVoteBusy);
    }

    // Signed out the bookmark opens the sign-in page and reloads the page; without a sign-in nothing
    // is toggled. Signed in it posts the toggle and says what happened.
    void watchlist_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("signsIn");
        QTest::addColumn<int>("singles");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("added");
        const QByteArray accepted = R"({"status":true})";
        QTest::newRow("signed in") << true << false << 1 << 1
                                   << QStringList{QStringLiteral("به نشان‌شده‌ها اضافه شد.")}
                                   << 200 << accepted << true;
        QTest::newRow("signs in") << false << true << 2 << 1
                                  << QStringList{QStringLiteral("به نشان‌شده‌ها اضافه شد.")}
                                  << 200 << accepted << true;
        QTest::newRow("stays out") << false << false << 2 << 0 << QStringList() << 200 << accepted << false;
        // Refused or failed: the title stays out of the list and the notice says so.
        QTest::newRow("refused") << true << false << 1 << 1 << QStringList{QStringLiteral("ثبت نشان انجام نشد.")} << 200
                                 << QByteArray(R"({"status":false})") << false;
        QTest::newRow("refused with a message")
            << true << false << 1 << 1 << QStringList{QStringLiteral("ظرفیت لیست پر است")} << 200
            << QByteArray(R"({"status":false,"message":" ظرفیت لیست پر است "})") << false;
        QTest::newRow("failed")
            << true << false << 1 << 1
            << QStringList{QStringLiteral(
                   "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید.")}
            << 500 << QByteArray("{}") << false;
    }
    void watchlist()
    {
        QFETCH(bool, stored);
        QFETCH(bool, signsIn);
        QFETCH(int, singles);
        QFETCH(int, toggles);
        QFETCH(QStringList, notices);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, added);
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        server.script("POST", "/AddToWatchlist", {Reply::json(status, answer)});
        if (stored)
            TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        if (signsIn)
            shell.signInAs = Session{7, QStringLiteral("tok"), std::nullopt};
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101);
        QVERIFY(page);
        QSignalSpy spy(&page->state(), &MediaSingleScreenState::noticeRequested);
        TestTasks::run(page->actions().toggleWatchlist());
        QCOMPARE(shell.logins, stored ? 0 : 1);
        QCOMPARE(server.count(QStringLiteral("/single")), singles);
        QCOMPARE(server.count(QStringLiteral("/AddToWatchlist")), toggles);
        QCOMPARE(texts(spy), notices);
        QCOMPARE(page->state().votes().inWatchlist, std::optional<bool>(added));
        QVERIFY(!page->state().votes().watchlistBusy);
        QCOMPARE(page->state().displayValues().inWatchlist, added);
    }

    // The bookmark's change takes 180 ms, though the page builds a new one for every change of
    // its state: each goes on from the look of the one before.
    void watchlistToggleAnimates()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        server.script("POST", "/AddToWatchlist", {Reply::json(200, R"({"status":true})")});
        TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101);
        QVERIFY(page);
        Motion::setDurationScale(1);
        const auto restore = qScopeGuard([] { Motion::setDurationScale(0); });
        const auto toggle = [page] {
            return page->findChild<TitleControls::WatchlistToggleButton *>(QStringLiteral("watchlistToggle"));
        };
        QCOMPARE(toggle()->look().inWatchlist, 0.0);
        TestTasks::run(page->actions().toggleWatchlist());
        TitleControls::WatchlistToggleButton *now = toggle();
        QList<QVariantAnimation *> steps;
        for (QVariantAnimation *a : now->findChildren<QVariantAnimation *>())
            if (a->state() != QAbstractAnimation::Stopped)
                steps.append(a);
        QVERIFY(!steps.isEmpty());
        for (QVariantAnimation *a : steps) {
            QCOMPARE(a->duration(), 180);
            a->pause();
            a->setCurrentTime(0);
        }
        QVERIFY2(now->look().inWatchlist < 0.01, qPrintable(QString::number(now->look().inWatchlist)));
        for (QVariantAnimation *a : steps)
            a->setCurrentTime(90);
        QVERIFY(now->look().inWatchlist > 0.2 && now->look().inWatchlist < 1);
        for (QVariantAnimation *a : steps)
            a->setCurrentTime(180);
        QCOMPARE(now->look().inWatchlist, 1.0);
        QCOMPARE(now->look().busy, 0.0);
    }

    // A change of the page's state (a vote, the bookmark) builds its content anew: the cast and
    // user-list rows keep where the user scrolled them; a reload with another number of items
    // opens them at their start.
    void rowsKeepTheirScroll_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("row");
        QTest::newRow("cast") << int(SingleTab::moreInfo) << QStringLiteral("castRow");
        QTest::newRow("user lists") << int(SingleTab::userLists) << QStringLiteral("userListsRow");
    }
    void rowsKeepTheirScroll()
    {
        QFETCH(int, tab);
        QFETCH(QString, row);
        const auto detail = [](int count) {
            QJsonArray cast;
            QJsonArray lists;
            for (int i = 1; i <= count; ++i) {
                cast.append(QJsonObject{{"name", QStringLiteral("بازیگر %1").arg(i)}, {"role", QStringLiteral("نقش")}});
                lists.append(QJsonObject{{"listID", i}, {"title", QStringLiteral("لیست %1").arg(i)}});
            }
            QJsonObject data{
                {"type", "post"}, {"title", "Dune"}, {"Watchlist", false}, {"cast", cast}, {"lists_included", lists}};
            return QJsonDocument(QJsonObject{{"data", data}}).toJson();
        };
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, detail(14)), Reply::json(200, detail(9))});
        server.script("POST", "/AddToWatchlist", {Reply::json(200, R"({"status":true})")});
        server.script("POST", "/likeDislike",
                      {Reply::json(200, R"({"status":true,"data":{"likedCount":1,"vote":"like"}})")});
        TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        MediaSingleScreen *page = shell.openLoaded(server.baseUrl(), 101);
        QVERIFY(page);
        page->state().handleSelectTab(SingleTab(tab));
        const auto strip = [page, row] { return page->findChild<HorizontalStrip *>(row); };
        WAIT_FOR(strip() && strip()->isVisible() && strip()->maximumOffset() > 200);
        QCOMPARE(strip()->itemCount(), 14);
        strip()->setOffset(150);

        TestTasks::run(page->actions().toggleWatchlist());
        WAIT_FOR(strip() && strip()->isVisible());
        QCOMPARE(strip()->offset(), 150);
        TestTasks::run(page->actions().voteSingle(true));
        WAIT_FOR(strip() && strip()->isVisible());
        QCOMPARE(strip()->offset(), 150);

        // Fewer items after a reload: the row opens at its start.
        TestTasks::run(page->state().loadSingle());
        WAIT_FOR(strip() && strip()->isVisible() && strip()->itemCount() == 9);
        QCOMPARE(strip()->offset(), 0);
    }
};

QTEST_MAIN(TestTitlePageActions)
#include "tst_title_page_actions.moc"
