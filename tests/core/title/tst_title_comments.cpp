// The title page's comment thread: the flat rows and their insets, comment ids, the vote update,
// and the state's paging, sending and voting against a scripted service.
#include "features/title/title_comments.h"
#include "features/title/media_single_screen_state.h"
#include "reply_hold.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "title_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <optional>

using Reply = ScriptedServer::Reply;
using namespace TitleComments;

namespace {

SingleCommentItem comment(const QString &id, QList<SingleCommentItem> replies = {})
{
    SingleCommentItem c;
    c.id = id;
    c.replies = std::move(replies);
    return c;
}

QStringList rowsOf(const QList<DisplayRow> &rows)
{
    QStringList out;
    for (const DisplayRow &r : rows)
        out << QStringLiteral("%1@%2").arg(r.comment.id).arg(r.depth);
    return out;
}

// A page of comments with ids from `first`, as the service answers.
QByteArray page(int first, int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"commentID", first + i},
                                {"comment_author", QStringLiteral("کاربر %1").arg(first + i)},
                                {"comment_text", QStringLiteral("متن %1").arg(first + i)},
                                {"likedCount", 2},
                                {"dislikedCount", 1}});
    return QJsonDocument(QJsonObject{{"data", list}}).toJson();
}

QStringList idsOf(const MediaSingleScreenState &state)
{
    QStringList out;
    for (const SingleCommentItem &c : state.commentThread().items)
        out << c.id;
    return out;
}

// Asks for the next page of comments and waits until its answer is in (or its failure told).
bool loadMore(MediaSingleScreenState &state)
{
    state.loadMoreComments();
    return TestTasks::waitUntil([&] { return !state.commentThread().loadingMore; });
}

MediaSingleStateParams params(const QString &base)
{
    MediaSingleStateParams p;
    p.apiBase = base;
    p.item.id = QStringLiteral("rail-101");
    p.item.title = QStringLiteral("T");
    p.item.postId = 101;
    return p;
}

} // namespace

class TestTitleComments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Depth capped at 8 (a 9th level hidden), ancestor cycles skipped, repeated siblings kept.
    void flattening()
    {
        SingleCommentItem deep = comment(QStringLiteral("9"));
        for (int id = 8; id >= 0; --id)
            deep = comment(QString::number(id), {deep});
        QStringList expected;
        for (int d = 0; d <= 8; ++d)
            expected << QStringLiteral("%1@%1").arg(d);
        QCOMPARE(rowsOf(flattenComments({deep})), expected);

        const QList<SingleCommentItem> cyclic = {
            comment(QStringLiteral("1"),
                    {comment(QStringLiteral(" 1 "), {comment(QStringLiteral("x"))}), comment(QStringLiteral("2"))}),
            comment(QStringLiteral("1")), comment(QString(), {comment(QString())})};
        QCOMPARE(rowsOf(flattenComments(cyclic)), (QStringList{"1@0", "2@1", "1@0", "@0", "@1"}));

        QList<SingleCommentItem> many;
        for (int i = 0; i < 3000; ++i)
            many.append(comment(QString::number(i), {comment(QStringLiteral("r%1").arg(i))}));
        QCOMPARE(flattenComments(many).size(), kMaxRows);

        QCOMPARE(cardInset(0), 0);
        QCOMPARE(cardInset(3), 36);
        QCOMPARE(cardInset(6), 64);
        QCOMPARE(cardInset(8), 64);
    }

    void commentIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("persian") << "۱۲۳" << qint64(123);
        QTest::newRow("arabic-indic") << "٤٥" << qint64(45);
        QTest::newRow("inside text") << "c-77x" << qint64(77);
        QTest::newRow("no digits") << "last-comment" << qint64(0);
    }
    void commentIds()
    {
        QFETCH(QString, id);
        QFETCH(qint64, expected);
        QCOMPARE(parseCommentId(id), expected);
    }

    // Only the comment with the key changes, at any depth; the others keep their counts.
    void voteUpdate()
    {
        SingleCommentItem a = comment(QStringLiteral("1"), {comment(QStringLiteral("2"))});
        a.likedCount = 5;
        const QList<SingleCommentItem> updated =
            updateCommentVotes({a, comment(QStringLiteral("3"))}, QStringLiteral("2"), 7, 8);
        QCOMPARE(updated[0].likedCount, 5);
        QCOMPARE(updated[0].replies[0].likedCount, 7);
        QCOMPARE(updated[0].replies[0].dislikedCount, 8);
        QCOMPARE(updated[1].likedCount, 0);
        QVERIFY(!lastCommentCard(QStringLiteral(" "), std::nullopt));
        QCOMPARE(lastCommentCard(QStringLiteral("Ali"), std::nullopt)->id, QStringLiteral("last-comment"));
    }

    // A failed further page says so and leaves the thread as it was: the same comments, the same
    // next page, and the button there to try again.
    void loadMoreFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        QTest::newRow("server error") << 500 << QByteArray("{}") << "سرور در دریافت/ارسال دیدگاه پاسخ مناسب نداد.";
        QTest::newRow("not json") << 200 << QByteArray("<html>")
                                  << "پاسخ دیدگاه‌ها قابل پردازش نبود.";
    }
    void loadMoreFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        TestHome home;
        ScriptedServer server;
        server.handle("GET", "/SingleComments", [status, answer](const ScriptedServer::Request &r) {
            if (r.queryValue(QStringLiteral("page")).toInt() == 1)
                return Reply::json(200, page(1, 10));
            return Reply::json(status, answer);
        });
        MediaSingleScreenState state(params(server.baseUrl()));
        TestTasks::run(state.loadComments(false));
        QCOMPARE(state.commentThread().items.size(), 10);
        QSignalSpy notices(&state, &MediaSingleScreenState::noticeRequested);
        QVERIFY(loadMore(state));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
        QCOMPARE(state.commentThread().items.size(), 10);
        QCOMPARE(state.commentThread().page, 1);
        QVERIFY(state.commentThread().hasMore);
        QVERIFY(!state.commentThread().loadingMore);
        QVERIFY(!state.commentThread().error);
        // The next try asks for the same page again.
        QVERIFY(loadMore(state));
        QCOMPARE(server.requestsTo(QStringLiteral("/SingleComments")).last().queryValue(QStringLiteral("page")),
                 QStringLiteral("2"));
    }

    // 10 leave more; 9 end the paging; a page of known comments ends it without moving the page.
    void paging()
    {
        TestHome home;
        ScriptedServer server;
        server.handle("GET", "/SingleComments", [](const ScriptedServer::Request &r) {
            const int n = r.queryValue(QStringLiteral("page")).toInt();
            if (r.queryValue(QStringLiteral("sort")) == u"oldest")
                return Reply::json(200, page(500, 3));
            return Reply::json(200, n == 1 ? page(1, 10) : n == 2 ? page(11, 10) : page(5, 9));
        });
        MediaSingleScreenState state(params(server.baseUrl()));
        TestTasks::run(state.loadComments(false));
        QCOMPARE(state.commentThread().items.size(), 10);
        QVERIFY(state.commentThread().hasMore);
        QCOMPARE(state.commentThread().page, 1);
        // An unforced load keeps what is shown.
        TestTasks::run(state.loadComments(false));
        QCOMPARE(server.count(QStringLiteral("/SingleComments")), 1);
        QVERIFY(loadMore(state));
        QCOMPARE(state.commentThread().items.size(), 20);
        QCOMPARE(state.commentThread().page, 2);
        QVERIFY(state.commentThread().hasMore);
        QVERIFY(loadMore(state));
        QCOMPARE(state.commentThread().items.size(), 20);
        QCOMPARE(state.commentThread().page, 2);
        QVERIFY(!state.commentThread().hasMore);
        QVERIFY(loadMore(state));
        QCOMPARE(server.count(QStringLiteral("/SingleComments")), 3);

        // Another sort reloads page 1 with its key; the same sort does nothing.
        state.setCommentsSort(CommentSort::newest);
        QCOMPARE(server.count(QStringLiteral("/SingleComments")), 3);
        state.setCommentsSort(CommentSort::oldest);
        QVERIFY(state.commentThread().items.isEmpty());
        WAIT_FOR(!state.commentThread().loading);
        QCOMPARE(state.commentThread().items.size(), 3);
        QVERIFY(!state.commentThread().hasMore);
        QCOMPARE(server.requestsTo(QStringLiteral("/SingleComments")).last().queryValue(QStringLiteral("sort")),
                 QStringLiteral("oldest"));
    }

    void failedLoad()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/SingleComments", {Reply::json(200, page(1, 0)), Reply::json(500, "{}")});
        MediaSingleScreenState state(params(server.baseUrl()));
        TestTasks::run(state.loadComments(true));
        QCOMPARE(state.commentThread().page, 1);
        QVERIFY(!state.commentThread().hasMore);
        TestTasks::run(state.loadComments(true));
        QVERIFY(state.commentThread().error && !state.commentThread().error->isEmpty());
        QVERIFY(!state.commentThread().loading);
    }

    // The same failures on the first page are shown in place of the thread, and the tab chosen
    // again (an unforced load) asks again while the error stands.
    void firstPageFailure_data() { loadMoreFailure_data(); }
    void firstPageFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        TestHome home;
        ScriptedServer server;
        // The service tries a failed page again by itself: it fails until the test says otherwise.
        auto failing = std::make_shared<std::atomic<bool>>(true);
        server.handle("GET", "/SingleComments", [failing, status, answer](const ScriptedServer::Request &) {
            return *failing ? Reply::json(status, answer) : Reply::json(200, page(1, 3));
        });
        MediaSingleScreenState state(params(server.baseUrl()));
        TestTasks::run(state.loadComments(false));
        QCOMPARE(state.commentThread().error, std::optional<QString>(notice));
        QVERIFY(state.commentThread().items.isEmpty());
        QVERIFY(!state.commentThread().loading);
        *failing = false;
        TestTasks::run(state.loadComments(false));
        QVERIFY(!state.commentThread().error);
        QCOMPARE(idsOf(state), (QStringList{"1", "2", "3"}));
    }

    // A forced load while another load runs starts over: the thread shows the new first page, and
    // the earlier answer, coming late, is dropped. So for a sort chosen while the first sort's page
    // is on its way, a comment sent meanwhile, and a retry while a further page loads.
    void forcedLoadStartsOver_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("duringMore");
        QTest::addColumn<QString>("sort");
        QTest::newRow("sort change during page 1") << "sort" << false << "oldest";
        QTest::newRow("send during page 1") << "send" << false << "newest";
        QTest::newRow("retry during a further page") << "retry" << true << "newest";
    }
    void forcedLoadStartsOver()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, duringMore);
        QFETCH(QString, sort);
        TestHome home;
        TitleFixtures::storeSession(42, QStringLiteral("tok"));
        ScriptedServer server;
        // The page under way when the forced load comes is held back (the first page 1, or the
        // page 2 after it); every later page 1 is the new thread.
        auto hold = std::make_shared<ReplyHold>();
        auto asked = std::make_shared<std::atomic<int>>(0);
        server.handle("GET", "/SingleComments", [hold, asked, duringMore](const ScriptedServer::Request &r) {
            const bool first = ++*asked == 1;
            if (first && !duringMore)
                return ReplyHold::answer(hold, Reply::json(200, page(1, 10)))(r);
            if (first)
                return Reply::json(200, page(1, 10));
            if (r.queryValue(QStringLiteral("page")) != u"1")
                return ReplyHold::answer(hold, Reply::json(200, page(11, 10)))(r);
            return Reply::json(200, page(500, 3));
        });
        server.script("POST", "/SendComments", {Reply::json(200, R"({"status":true,"message":"ok"})")});
        const auto release = qScopeGuard([hold] { hold->open(); });
        MediaSingleScreenState state(params(server.baseUrl()));
        std::optional<QCoro::Task<>> earlier;
        if (duringMore) {
            TestTasks::run(state.loadComments(false));
            state.loadMoreComments();
        } else {
            earlier.emplace(state.loadComments(false));
        }
        WAIT_FOR(hold->arrived() == 1);

        if (trigger == u"sort")
            state.setCommentsSort(CommentSort::oldest);
        else if (trigger == u"send")
            QVERIFY(TestTasks::run(state.sendComment(QStringLiteral("A fine film"), 0)));
        else
            TestTasks::run(state.loadComments(true));
        const QStringList fresh{"500", "501", "502"};
        WAIT_FOR(idsOf(state) == fresh && !state.commentThread().loading && !state.commentThread().loadingMore);
        QCOMPARE(server.requestsTo(QStringLiteral("/SingleComments")).last().queryValue(QStringLiteral("sort")), sort);

        hold->open();
        if (earlier)
            TestTasks::run(std::move(*earlier));
        QCOMPARE(idsOf(state), fresh);
        QVERIFY(!state.commentThread().hasMore);
    }

    // One character is refused before any request; a reply to "۱۲۳" goes with parent 123 under every
    // key, and the list reloads after the answer.
    void sending()
    {
        TestHome home;
        TitleFixtures::storeSession(42, QStringLiteral("tok"));
        ScriptedServer server;
        server.script("GET", "/SingleComments", {Reply::json(200, page(1, 2))});
        server.script("POST", "/SendComments",
                      {Reply::json(200, R"({"status":true,"message":"دیدگاه شما ثبت شد."})"),
                       Reply::json(200, R"({"status":false,"message":""})")});
        MediaSingleScreenState state(params(server.baseUrl()));
        QSignalSpy notices(&state, &MediaSingleScreenState::noticeRequested);
        QVERIFY(!TestTasks::run(state.sendComment(QStringLiteral("  a  "), 0)));
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("متن دیدگاه کوتاه است."));
        QCOMPARE(server.count(QStringLiteral("/SendComments")), 0);

        QVERIFY(
            TestTasks::run(state.sendComment(QStringLiteral("  پاسخ من  "), parseCommentId(QStringLiteral("۱۲۳")))));
        const QJsonObject body =
            QJsonDocument::fromJson(server.requestsTo(QStringLiteral("/SendComments")).last().body).object();
        for (const char *key : {"parent_id", "parentID", "parent"})
            QCOMPARE(body.value(QLatin1String(key)).toInteger(), 123);
        for (const char *key : {"contentText", "comment_text", "comment_content", "content"})
            QCOMPARE(body.value(QLatin1String(key)).toString(), QStringLiteral("پاسخ من"));
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("دیدگاه شما ثبت شد."));
        QCOMPARE(server.count(QStringLiteral("/SingleComments")), 1);
        QVERIFY(!state.comments().sending);

        // Refused: false, the service's text for it, the list reloaded all the same.
        QVERIFY(!TestTasks::run(state.sendComment(QStringLiteral("دوباره"), 0)));
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("ارسال دیدگاه انجام نشد."));
        QCOMPARE(server.count(QStringLiteral("/SingleComments")), 2);
    }

    // A second tap while the first vote runs sends nothing; a refusal without counts keeps the
    // comment's counts; an accepted vote applies the answer's.
    void voting()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/SingleComments", {Reply::json(200, page(1, 2))});
        server.script("POST", "/likeDislikeComments",
                      {Reply::json(200, R"({"status":true,"vote":"like","likedCount":3,"dislikedCount":1})"),
                       Reply::json(200, R"({"status":false,"message":"برای رای دادن باید وارد شوید."})")});
        MediaSingleScreenState state(params(server.baseUrl()));
        TestTasks::run(state.loadComments(true));
        const SingleCommentItem first = state.commentThread().items.first();
        QCoro::Task<> a = state.voteComment(first, CommentVoteChoice::like);
        QVERIFY(state.comments().votesInFlight.contains(QStringLiteral("1")));
        TestTasks::run(state.voteComment(first, CommentVoteChoice::like));
        TestTasks::run(std::move(a));
        QCOMPARE(server.count(QStringLiteral("/likeDislikeComments")), 1);
        QCOMPARE(state.commentThread().items.first().likedCount, 3);
        QCOMPARE(state.comments().voteChoices.value(QStringLiteral("1")), CommentVoteChoice::like);
        QVERIFY(state.comments().votesInFlight.isEmpty());

        QSignalSpy notices(&state, &MediaSingleScreenState::noticeRequested);
        const SingleCommentItem second = state.commentThread().items.at(1);
        TestTasks::run(state.voteComment(second, CommentVoteChoice::dislike));
        QCOMPARE(state.commentThread().items.at(1).likedCount, 2);
        QCOMPARE(state.commentThread().items.at(1).dislikedCount, 1);
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("برای رای دادن باید وارد شوید."));

        SingleCommentItem noId = first;
        noId.id = QStringLiteral("last-comment");
        TestTasks::run(state.voteComment(noId, CommentVoteChoice::like));
        QCOMPARE(server.count(QStringLiteral("/likeDislikeComments")), 2);
    }

    // The user's vote stays shown when the list is loaded again: after a send, a sort and a retry.
    void votesOutliveTheReloads()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/SingleComments", {Reply::json(200, page(1, 2))});
        server.script("POST", "/SendComments", {Reply::json(200, R"({"status":true,"message":"ثبت شد."})")});
        server.script("POST", "/likeDislikeComments",
                      {Reply::json(200, R"({"status":true,"vote":"like","likedCount":3,"dislikedCount":1})")});
        MediaSingleScreenState state(params(server.baseUrl()));
        TestTasks::run(state.loadComments(true));
        TestTasks::run(state.voteComment(state.commentThread().items.first(), CommentVoteChoice::like));
        QCOMPARE(state.comments().voteChoices.value(QStringLiteral("1")), CommentVoteChoice::like);
        QVERIFY(TestTasks::run(state.sendComment(QStringLiteral("یک دیدگاه"), 0)));
        QCOMPARE(server.count(QStringLiteral("/SingleComments")), 2);
        QCOMPARE(state.comments().voteChoices.value(QStringLiteral("1")), CommentVoteChoice::like);
        state.setCommentsSort(CommentSort(int(state.comments().sort) == 0 ? 1 : 0));
        WAIT_FOR(server.count(QStringLiteral("/SingleComments")) == 3 && !state.commentThread().loading);
        QCOMPARE(state.comments().voteChoices.value(QStringLiteral("1")), CommentVoteChoice::like);
        TestTasks::run(state.loadComments(true));
        QCOMPARE(state.comments().voteChoices.value(QStringLiteral("1")), CommentVoteChoice::like);
        QCOMPARE(state.comments().voteChoices.value(QStringLiteral("2")), CommentVoteChoice::none);
    }
};

QTEST_GUILESS_MAIN(TestTitleComments)
#include "tst_title_comments.moc"
