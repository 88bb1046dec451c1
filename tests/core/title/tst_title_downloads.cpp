// The title page's download box as its state loads it: one request per session key, a reload
// after a failure, a new key after a sign-in or sign-out, and answers that arrive too late.
#include "features/title/media_single_screen_state.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"
#include "test_home.h"
#include "title_fixtures.h"

#include <QFile>
#include <QtTest>

using Reply = ScriptedServer::Reply;

namespace {

QByteArray titleFixture(const QString &name)
{
    QFile f(QStringLiteral(TARVIO_FIXTURES_DIR "/title/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

MediaSingleStateParams params(const QString &base)
{
    MediaSingleStateParams p;
    p.apiBase = base;
    p.item.id = QStringLiteral("rail-101");
    p.item.title = QStringLiteral("The Long Road");
    p.item.posterUrl = QStringLiteral(" http://img/card.png ");
    p.item.postId = 101;
    p.accountLabel = QStringLiteral("مهمان");
    return p;
}

// The film box with its first file's quality replaced, so that two answers can be told apart.
QByteArray filmBox(const QByteArray &quality)
{
    QByteArray body = titleFixture(QStringLiteral("download-film.json"));
    body.replace(" 1080p ", quality);
    return body;
}

OptionalText firstQuality(const MediaSingleScreenState &state)
{
    const auto &box = state.downloadLinks();
    return box && !box->movieItems.isEmpty() ? box->movieItems.first().quality : std::nullopt;
}

} // namespace

class TestTitleDownloads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Held data is reused while the key holds; a failure is shown and the next selection loads
    // again; a session change drops the box and loads it for the new key.
    void loadsOncePerSessionKey()
    {
        TestHome home;
        ScriptedServer server;
        server.script("POST", "/downloadLinks", {Reply::json(200, filmBox("A"))});
        MediaSingleScreenState state(params(server.baseUrl()));

        const auto first = TestTasks::run(state.loadDownloadLinks(false));
        QVERIFY(first);
        QCOMPARE(first->movieItems.size(), 3);
        QCOMPARE(state.downloadLinksSessionKey(), QStringLiteral("guest"));
        state.handleSelectTab(SingleTab::download);
        state.handleSelectTab(SingleTab::download);
        TestTasks::run(state.loadDownloadLinks(false));
        QVERIFY(TestTasks::settle());
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 1);

        // A failure: the service's message, kept with its key; selecting the tab asks again.
        server.script("POST", "/downloadLinks", {Reply::json(500, "{}"), Reply::json(200, filmBox("B"))});
        QVERIFY(!TestTasks::run(state.loadDownloadLinks(true)));
        QVERIFY(state.downloadLinksError() && !state.downloadLinksError()->isEmpty());
        QVERIFY(!state.downloadLinks());
        QCOMPARE(TestTasks::run(state.loadDownloadLinks(false))->movieItems.first().quality,
                 OptionalText(QStringLiteral("B")));
        QVERIFY(!state.downloadLinksError());
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 3);

        // Signed in: the guest box is gone before the new one arrives, and the request is the user's.
        auto hold = std::make_shared<ReplyHold>();
        server.handle("POST", "/downloadLinks", ReplyHold::answer(hold, Reply::json(200, filmBox("C"))));
        TitleFixtures::storeSession(42, QStringLiteral("tok-42"));
        QCoro::Task<std::optional<SingleDownloadsData>> signedIn = state.loadDownloadLinks(false);
        WAIT_FOR(hold->arrived() == 1);
        QVERIFY(state.downloadLinksLoading());
        QVERIFY(!state.downloadLinks());
        // Asked again meanwhile: what is held (nothing), at once, without a second request.
        QVERIFY(!TestTasks::run(state.loadDownloadLinks(true)));
        hold->open();
        QCOMPARE(TestTasks::run(std::move(signedIn))->movieItems.first().quality, OptionalText(QStringLiteral("C")));
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 4);
        QCOMPARE(server.requestsTo(QStringLiteral("/downloadLinks")).last().header("x-qz-user-id"), QByteArray("42"));
        QVERIFY(state.downloadLinksSessionKey().startsWith(QStringLiteral("42:")));

        // Signed out again: the guest's box is asked for anew.
        server.script("POST", "/downloadLinks", {Reply::json(200, filmBox("D"))});
        PersistedStateStore().saveNow(PersistedState());
        TestTasks::run(state.loadDownloadLinks(false));
        QCOMPARE(firstQuality(state), OptionalText(QStringLiteral("D")));
        QCOMPARE(state.downloadLinksSessionKey(), QStringLiteral("guest"));
    }

    // A sign-in or sign-out while the page is open: the box of the account before goes as soon as the
    // page reads the new session (as it does when the sign-in page closes), and selecting the tab
    // then loads the new account's box with nothing of the old one shown meanwhile.
    void oldBoxDroppedOnSessionChange_data()
    {
        QTest::addColumn<qint64>("before"); // user id, 0 for a guest
        QTest::addColumn<qint64>("after");
        QTest::newRow("sign-in") << qint64(0) << qint64(42);
        QTest::newRow("sign-out") << qint64(42) << qint64(0);
        QTest::newRow("another account") << qint64(42) << qint64(43);
    }
    void oldBoxDroppedOnSessionChange()
    {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        const auto signInAs = [](qint64 user) {
            if (user)
                TitleFixtures::storeSession(user, QStringLiteral("tok-%1").arg(user));
            else
                PersistedStateStore().saveNow(PersistedState());
        };
        TestHome home;
        signInAs(before);
        ScriptedServer server;
        server.script("POST", "/downloadLinks", {Reply::json(200, filmBox("old"))});
        MediaSingleScreenState state(params(server.baseUrl()));
        QVERIFY(TestTasks::run(state.loadDownloadLinks(false)));
        QCOMPARE(firstQuality(state), OptionalText(QStringLiteral("old")));

        auto hold = std::make_shared<ReplyHold>();
        server.handle("POST", "/downloadLinks", ReplyHold::answer(hold, Reply::json(200, filmBox("new"))));
        signInAs(after);
        QVERIFY(TestTasks::run(state.refreshSessionState()));
        QVERIFY(!state.downloadLinks());
        QVERIFY(state.downloadLinksSessionKey().isEmpty());

        state.handleSelectTab(SingleTab::moreInfo);
        state.handleSelectTab(SingleTab::download);
        WAIT_FOR(hold->arrived() == 1);
        QVERIFY(state.downloadLinksLoading());
        QVERIFY(!state.downloadLinks());
        hold->open();
        WAIT_FOR(!state.downloadLinksLoading());
        QCOMPARE(firstQuality(state), OptionalText(QStringLiteral("new")));
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 2);
        QCOMPARE(server.requestsTo(QStringLiteral("/downloadLinks")).last().header("x-qz-user-id"),
                 after ? QByteArray::number(after) : QByteArray());
    }

    // A guest answer that arrives after a sign-in is not kept for the new account: the tab, still
    // shown, asks for the signed-in box instead.
    void guestAnswerAfterSignInIsDropped()
    {
        TestHome home;
        ScriptedServer server;
        auto hold = std::make_shared<ReplyHold>();
        server.handle("POST", "/downloadLinks", [hold](const ScriptedServer::Request &request) {
            if (request.header("x-qz-user-id").isEmpty())
                return ReplyHold::answer(hold, Reply::json(200, filmBox("guest")))(request);
            return Reply::json(200, filmBox("member"));
        });
        MediaSingleScreenState state(params(server.baseUrl()));
        QCoro::Task<std::optional<SingleDownloadsData>> guest = state.loadDownloadLinks(false);
        WAIT_FOR(hold->arrived() == 1);

        // The sign-in page closes with a session: the page reads it and asks again (in vain: a load runs).
        TitleFixtures::storeSession(7, QStringLiteral("tok-7"));
        QVERIFY(TestTasks::run(state.refreshSessionState()));
        QVERIFY(!TestTasks::run(state.loadDownloadLinks(true)));
        hold->open();
        const auto shown = TestTasks::run(std::move(guest));
        QVERIFY(shown);
        QCOMPARE(shown->movieItems.first().quality, OptionalText(QStringLiteral("member")));
        QCOMPARE(firstQuality(state), OptionalText(QStringLiteral("member")));
        QVERIFY(state.downloadLinksSessionKey().startsWith(QStringLiteral("7:")));
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 2);
    }

    // With another tab shown, the late guest answer is dropped and nothing is asked for.
    void guestAnswerAfterSignInOnAnotherTab()
    {
        TestHome home;
        ScriptedServer server;
        auto hold = std::make_shared<ReplyHold>();
        server.handle("POST", "/downloadLinks", ReplyHold::answer(hold, Reply::json(200, filmBox("guest"))));
        MediaSingleScreenState state(params(server.baseUrl()));
        QCoro::Task<std::optional<SingleDownloadsData>> guest = state.loadDownloadLinks(false);
        WAIT_FOR(hold->arrived() == 1);
        state.handleSelectTab(SingleTab::moreInfo);
        TitleFixtures::storeSession(7, QStringLiteral("tok-7"));
        QVERIFY(TestTasks::run(state.refreshSessionState()));
        hold->open();
        QVERIFY(!TestTasks::run(std::move(guest)));
        QVERIFY(!state.downloadLinks());
        QVERIFY(!state.downloadLinksLoading());
        QCOMPARE(state.downloadLinksSessionKey(), QString());
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 1);
    }

    // The poster that goes with a downloaded file: the detail's, else the card's, else none.
    void posterOfDownloads()
    {
        TestHome home;
        MediaSingleScreenState withCard(params(QString()));
        QCOMPARE(withCard.downloadPosterUrl(), std::optional<QString>(QStringLiteral("http://img/card.png")));
        MediaSingleStateParams bare = params(QString());
        bare.item.posterUrl = QStringLiteral("  ");
        MediaSingleScreenState none(bare);
        QCOMPARE(none.downloadPosterUrl(), std::optional<QString>());

        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        server.script("POST", "/downloadLinks", {Reply::json(200, filmBox("A"))});
        MediaSingleScreenState loaded(params(server.baseUrl()));
        TestTasks::run(loaded.loadSingle());
        QCOMPARE(loaded.downloadPosterUrl(),
                 std::optional<QString>(QStringLiteral("http://127.0.0.1:1/media/poster-101.png")));
        // The detail's load asked for the box once (the download tab is active at start).
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), 1);
        QVERIFY(loaded.downloadLinks());
    }
};

QTEST_GUILESS_MAIN(TestTitleDownloads)
#include "tst_title_downloads.moc"
