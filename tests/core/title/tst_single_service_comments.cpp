// Comments, sending comments and replies, and comment and title votes.
#include "core/json/json_text.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/title/single_service.h"
#include "title_fixtures.h"
#include "run_task.h"
#include "sample_api.h"
#include "scripted_server.h"
#include "test_home.h"

#include <QFile>
#include <QtTest>

using Reply = ScriptedServer::Reply;

// Hands a raw response body straight to the SingleService payload parsers, so the table tests for
// comments, sending and votes can check parsing with no server, session or task in between. Each
// method returns the parser's result unchanged.
struct SingleServiceProbe
{
    static QList<SingleCommentItem> comments(const QString &body) { return SingleService::_parseCommentsPayload(body); }
    static SingleSendCommentResult send(const QString &body) { return SingleService::_parseSendCommentPayload(body); }
    static SingleCommentVoteResult commentVote(const QString &body)
    {
        return SingleService::_parseCommentVotePayload(body);
    }
    static SinglePostVoteResult postVote(const QString &body) { return SingleService::_parsePostVotePayload(body); }
};

namespace {

using TitleFixtures::checkFailure;
using TitleFixtures::fixtureCase;
using TitleFixtures::storeSession;

// An absent value prints as "-" while a present but empty string prints as nothing, so the
// expected strings can tell the two apart.
QString opt(const OptionalText &t)
{
    return t ? *t : QStringLiteral("-");
}

// Renders a comment list as one string, id:author:date:text:liked/disliked:spoiler[replies],
// calling itself for the replies and joining siblings with commas. An empty list gives an empty
// string, which is why a comment without replies ends in "[]". One string comparison can then
// check a whole thread, nesting included.
QString tree(const QList<SingleCommentItem> &list)
{
    QStringList out;
    // The first arg call fills %1 to %4 in a single pass, and each later call fills the lowest
    // markers still left, so the order of the calls has to match %5 to %8. Fixture texts should
    // not hold a percent sign followed by a digit, because the later calls would take it for a
    // marker.
    for (const auto &c : list)
        out << QStringLiteral("%1:%2:%3:%4:%5/%6:%7[%8]")
                   .arg(c.id, opt(c.author), opt(c.date), opt(c.text))
                   .arg(c.likedCount)
                   .arg(c.dislikedCount)
                   .arg(c.spoiler ? QStringLiteral("T") : QStringLiteral("F"), tree(c.replies));
    return out.join(u',');
}

QString flag(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

} // namespace

// Qt Test runs the private slots in the order declared here and, before a test, calls the slot of
// the same name ending in _data to fill its table; the test then runs once per row. The parser
// tests go through the probe, the request and failure tests talk to a scripted server, and
// sampleApiContract runs a whole conversation with the sample API.
class TestSingleServiceComments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commentsPayload_data();
    void commentsPayload();
    void deepThreadIsRead();
    void sendAnswers_data();
    void sendAnswers();
    void voteAnswers_data();
    void voteAnswers();
    void requests_data();
    void requests();
    void failuresUseTheirTexts_data();
    void failuresUseTheirTexts();
    void sampleApiContract();
};

void TestSingleServiceComments::commentsPayload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Read from the outside in: comment 1 by A is a spoiler with 0 likes and 1000000000 dislikes,
    // its reply 2 by B is a spoiler too, and reply 3 below that has no author and no spoiler mark.
    QTest::newRow("bare array") << "bare array"
                                << "1:A:-:one:0/1000000000:T[2:B:-:reply:0/0:T[3:-:-:deep:0/0:F[]]]";
    QTest::newRow("data, result, comments") << "nested data result comments"
                                            << "4:-:1403/01/01:c:0/0:F[]";
    QTest::newRow("result then data") << "result then data"
                                      << "5:-:-:-:0/0:F[]";
    // Only comment 6 is expected, so the parser stops at the first list it accepts and does not
    // merge several.
    QTest::newRow("first array wins") << "root data list first"
                                      << "6:-:-:-:0/0:F[]";
    // JSON that holds no comment list reads as an empty list, not as a failure. A body that is not
    // JSON at all is a different case, covered by failuresUseTheirTexts.
    QTest::newRow("no list") << "no list"
                             << "";
    QTest::newRow("not an object") << "not an object"
                                   << "";
}

void TestSingleServiceComments::commentsPayload()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(tree(SingleServiceProbe::comments(JsonText::compact(fixtureCase(QStringLiteral("comments.json"), name)))),
             expected);
}

void TestSingleServiceComments::sendAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The fixture name doubles as the row label, so a failing row points directly at its case in
    // comment-actions.json.
    const auto row = [](const char *name, const QString &expected) {
        QTest::newRow(name) << QString::fromUtf8(name) << expected;
    };
    // Expected strings read ok flag, message, then the id of the returned comment, or "-" when
    // there is none. Here the success wording outweighs the false status.
    row("send status false but success words", "T|نظر شما با موفقیت ثبت شد|-");
    // With no message in the answer, the parser supplies its own success text; the next row
    // expects the same text along with comment 77.
    row("send status true no message", "T|دیدگاه ارسال شد.|-");
    row("send stored comment under data", "T|دیدگاه ارسال شد.|77");
    row("send comment inside result", "T|ارسال شد|78");
    // A failure wording that only contains the word for success is no success.
    row("send failure word", "F|ارسال دیدگاه ناموفق بود|-");
    // This phrase contains the plain word for success but negates it, so searching for that word
    // alone would wrongly give T.
    row("send failure phrase", "F|عدم موفقیت در ارسال|-");
    // When a message holds both a failure word and the full success phrase, the success phrase
    // decides.
    row("send failure and success", "T|ناموفق بود، دوباره با موفقیت ثبت شد|-");
    row("send not object", "F|ارسال دیدگاه انجام نشد.|-");
}

void TestSingleServiceComments::sendAnswers()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const auto r =
        SingleServiceProbe::send(JsonText::compact(fixtureCase(QStringLiteral("comment-actions.json"), name)));
    // The comment is optional in the result, so it is tested before its id is read.
    QCOMPARE(flag(r.ok) + u'|' + r.message + u'|' + (r.comment ? r.comment->id : QStringLiteral("-")), expected);
}

void TestSingleServiceComments::voteAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("expected");
    const QString commentOk = QStringLiteral("ثبت رای دیدگاه انجام شد.");
    const QString postOk = QStringLiteral("ثبت رای انجام شد.");
    const auto row = [](const char *name, bool post, const QString &expected) {
        // Some fixtures, such as "vote empty object", run through both vote parsers. The suffix
        // keeps their row labels distinct, while the name column keeps the bare fixture key.
        QTest::newRow(qPrintable(QString::fromUtf8(name) + (post ? " (title)" : " (comment)")))
            << QString::fromUtf8(name) << post << expected;
    };
    // Comment votes read ok|vote|liked/disliked|message. Title votes have two more numbers,
    // ok|vote|liked/disliked/total/satisfaction|message.
    row("vote success in data", false, "T|like|5/0|" + commentOk);
    row("vote auth message", false, "F|none|0/0|برای رای دادن باید وارد حساب شوید");
    // The login wording is matched whatever its case, and it turns the result into a refusal that
    // keeps the server's own message.
    row("vote login english", true, "F|none|0/0/0/0|Please LOGIN first");
    // An empty object counts as a successful vote, with zero counts and the default text, whereas
    // a body that is not an object counts as failed.
    row("vote empty object", false, "T|none|0/0|" + commentOk);
    row("vote empty object", true, "T|none|0/0/0/0|" + postOk);
    row("vote status true only", false, "T|none|0/0|" + commentOk);
    row("vote status word", false, "F|dislike|0/3|" + commentOk);
    row("vote not object", false, "F|none|0/0|ثبت رای دیدگاه انجام نشد.");
    row("vote not object", true, "F|none|0/0/0/0|ثبت رای انجام نشد.");
    // Satisfaction is a percentage capped at 100, so 250 comes out as 100.
    row("vote satisfaction 250", true, "T|none|1/0/1/100|" + postOk);
    // The total and the percentage are worked out from the counts: 1 like and 2 dislikes make 3
    // votes, and 1 of 3 is 33 percent with the fraction dropped.
    row("vote totals computed", true, "T|none|1/2/3/33|" + postOk);
    // Negative counts are raised to 0, and with a total of 0 the satisfaction stays 0 too.
    row("vote negative counts", true, "T|none|0/0/0/0|" + postOk);
}

void TestSingleServiceComments::voteAnswers()
{
    QFETCH(QString, name);
    QFETCH(bool, post);
    QFETCH(QString, expected);
    const QString body = JsonText::compact(fixtureCase(QStringLiteral("comment-actions.json"), name));
    QString got;
    if (post) {
        const auto r = SingleServiceProbe::postVote(body);
        // The message goes in last so that no later arg call can fill a marker that happens to
        // stand in its text.
        got = QStringLiteral("%1|%2|%3/%4/%5/%6|%7")
                  .arg(flag(r.ok), r.vote)
                  .arg(r.likedCount)
                  .arg(r.dislikedCount)
                  .arg(r.totalVote)
                  .arg(r.satisfaction)
                  .arg(r.message);
    } else {
        const auto r = SingleServiceProbe::commentVote(body);
        got = QStringLiteral("%1|%2|%3/%4|%5")
                  .arg(flag(r.ok), r.vote)
                  .arg(r.likedCount)
                  .arg(r.dislikedCount)
                  .arg(r.message);
    }
    QCOMPARE(got, expected);
}

void TestSingleServiceComments::requests_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("query");
    // The query is compared as raw text, so parameter order counts. The test passes only page 2,
    // title 7 and the sort; parent_id=0 and per_page=10 are added by the service.
    QTest::newRow("comments page") << "fetch"
                                   << "/SingleComments" << QByteArray()
                                   << "postID=7&postId=7&parent_id=0&sort=newest&page=2&per_page=10";
    QTest::newRow("send reply")
        << "send"
        << "/SendComments"
        << QByteArray("{\"postID\":7,\"postId\":7,\"userID\":42,\"userId\":42,\"parent_id\":3,\"parentID\":3,"
                      "\"parent\":3,\"contentText\":\"سلام \\\"x\\\"\",\"comment_text\":\"سلام \\\"x\\\"\","
                      "\"comment_content\":\"سلام \\\"x\\\"\",\"content\":\"سلام \\\"x\\\"\",\"spoil\":0}")
        << QString();
    QTest::newRow("comment vote")
        << "voteComment"
        << "/likeDislikeComments"
        << QByteArray("{\"postID\":7,\"postId\":7,\"commentID\":9,\"comment_id\":9,\"userID\":42,\"userId\":42,"
                      "\"type\":\"like\",\"action\":\"like\",\"vote\":\"like\",\"status\":\"like\"}")
        << QString();
    // A title vote carries the choice under three keys, without the status key of a comment vote
    // and without a comment id.
    QTest::newRow("title vote") << "votePost"
                                << "/likeDislike"
                                << QByteArray(
                                       "{\"postID\":7,\"postId\":7,\"userID\":42,\"userId\":42,\"type\":\"dislike\","
                                       "\"action\":\"dislike\",\"vote\":\"dislike\"}")
                                << QString();
}

void TestSingleServiceComments::requests()
{
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, query);
    TestHome home;
    // Both values must come back in the requests: 42 as the user id in the POST bodies, and "tok"
    // in the x-qz-session header checked at the end.
    storeSession(42, QStringLiteral("tok"));
    ScriptedServer server;
    server.script("*", path, {Reply::json(200, "{}")});
    SingleService service;
    const QString base = server.baseUrl();
    // The numeric arguments are easy to swap without a compile error: page before title, parent
    // comment before title, voted comment before title. The numbers differ within each call, so a
    // swap would show up in the query or the body.
    if (op == u"fetch")
        TestTasks::run(service.fetchComments(base, 2, 7, QStringLiteral("newest")));
    else if (op == u"send")
        TestTasks::run(service.sendComment(base, QStringLiteral("سلام \"x\""), 3, 7));
    else if (op == u"voteComment")
        TestTasks::run(service.voteComment(base, 9, 7, QStringLiteral("like")));
    else
        TestTasks::run(service.votePost(base, 7, QStringLiteral("dislike")));
    const auto reqs = server.requestsTo(path);
    // Exactly one request is allowed, so a retry or an additional call fails here. A failed
    // QCOMPARE leaves the test, which also keeps reqs[0] below from reading an empty list.
    QCOMPARE(reqs.size(), 1);
    QCOMPARE(reqs[0].method, op == u"fetch" ? QStringLiteral("GET") : QStringLiteral("POST"));
    QCOMPARE(reqs[0].body, body);
    QCOMPARE(reqs[0].rawQuery, query);
    QCOMPARE(reqs[0].header("x-qz-session"), QByteArray("tok"));
}

void TestSingleServiceComments::failuresUseTheirTexts_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // The zero-width non-joiner cannot be seen in source text, so it is written as an escape and
    // joined into the expected message.
    const QString zwnj = QStringLiteral("\u200C");
    QTest::newRow("comments not JSON") << "fetch" << 200 << "COMMENTS_PARSE_ERROR"
                                       << "پاسخ دیدگاه" + zwnj + "ها قابل پردازش نبود.";
    QTest::newRow("send not JSON") << "send" << 200 << "COMMENTS_SEND_PARSE_ERROR"
                                   << "پاسخ ارسال دیدگاه قابل پردازش نبود.";
    QTest::newRow("comment vote not JSON") << "voteComment" << 200 << "COMMENTS_VOTE_PARSE_ERROR"
                                           << "پاسخ ثبت رای دیدگاه قابل پردازش نبود.";
    QTest::newRow("title vote not JSON") << "votePost" << 200 << "POST_VOTE_PARSE_ERROR"
                                         << "پاسخ ثبت رای عنوان قابل پردازش نبود.";
    // The 500 rows answer with valid JSON, so the failure can come only from the status. The code
    // is built from that status, and the message depends on whether comments or a title vote were
    // asked for.
    QTest::newRow("send 500") << "send" << 500 << "HTTP_500"
                              << "سرور در دریافت/ارسال دیدگاه پاسخ مناسب نداد.";
    QTest::newRow("title vote 500") << "votePost" << 500 << "HTTP_500"
                                    << "سرور در ثبت رای پاسخ مناسب نداد.";
}

void TestSingleServiceComments::failuresUseTheirTexts()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    TestHome home;
    ScriptedServer server;
    // Status 200 gets a body that is not JSON, to reach the parse errors; other statuses get "{}",
    // so that parsing cannot be the cause.
    const Reply reply = Reply::json(status, status == 200 ? QByteArray("nope") : QByteArray("{}"));
    // All four paths give the same answer, which leaves op alone to decide which error text is
    // expected.
    for (const char *p : {"/SingleComments", "/SendComments", "/likeDislikeComments", "/likeDislike"})
        server.script("*", QString::fromLatin1(p), {reply});
    const QString base = server.baseUrl();
    checkFailure(
        [&](SingleService &service) {
            if (op == u"fetch")
                TestTasks::run(service.fetchComments(base, 1, 7, QStringLiteral("newest")));
            else if (op == u"send")
                TestTasks::run(service.sendComment(base, QStringLiteral("x"), 0, 7));
            else if (op == u"voteComment")
                TestTasks::run(service.voteComment(base, 1, 7, QStringLiteral("like")));
            else
                TestTasks::run(service.votePost(base, 7, QStringLiteral("like")));
        },
        code, message);
}

// One conversation with the sample API in which the steps build on each other: refused while
// signed out, then signed in, a comment, a reply to it, votes, and last a read of the title
// showing their effect. Moving a step changes what the later ones should see.
void TestSingleServiceComments::sampleApiContract()
{
    TestHome home;
    SampleApi::Options options;
    options.quiet = true;
    SampleApi::Server server(options);
    // The server is started before its address is read, and nothing below can work if that fails.
    QVERIFY(server.start() > 0);
    const QString base = QString::fromStdString(server.baseUrl());
    SingleService service;

    const auto firstPage = TestTasks::run(service.fetchComments(base, 1, 102, QStringLiteral("newest")));
    QCOMPARE(firstPage.size(), 10);
    const auto secondPage = TestTasks::run(service.fetchComments(base, 2, 102, QStringLiteral("newest")));
    // Pages hold 10 comments, so 10 and then 2 mean the title starts with 12 top-level comments.
    QCOMPARE(secondPage.size(), 2);
    QVERIFY(!secondPage.last().replies.isEmpty()); // the oldest comments carry replies

    // Signed out, sending and voting are refused by the sample's wording.
    const auto refused = TestTasks::run(service.sendComment(base, QStringLiteral("سلام"), 0, 102));
    // A refusal arrives as a normal result with ok false, unlike an HTTP 500, which is reported as
    // a failure with a code.
    QVERIFY(!refused.ok);
    const auto refusedVote = TestTasks::run(service.votePost(base, 102, QStringLiteral("like")));
    QVERIFY(!refusedVote.ok);

    // The same service object is used before and after this, so it has to pick up a session stored
    // after it was created.
    TitleFixtures::storeSampleSession(server, 42, "comments-token");
    const auto sent = TestTasks::run(service.sendComment(base, QStringLiteral("دیدگاه تازه"), 0, 102));
    QVERIFY(sent.ok);
    // The reply and the vote below read the id from this comment, so the test must stop here if
    // none came back.
    QVERIFY(sent.comment);
    const auto reply =
        TestTasks::run(service.sendComment(base, QStringLiteral("پاسخ تازه"), sent.comment->id.toLongLong(), 102));
    QVERIFY(reply.ok);

    const auto fresh = TestTasks::run(service.fetchComments(base, 1, 102, QStringLiteral("newest")));
    // Sorted by newest, the comment just sent comes first on page 1. Its reply must sit inside it
    // and not appear as an entry of its own.
    QCOMPARE(fresh.first().text, OptionalText(QStringLiteral("دیدگاه تازه")));
    QCOMPARE(fresh.first().replies.size(), 1);
    QCOMPARE(fresh.first().replies.first().text, OptionalText(QStringLiteral("پاسخ تازه")));

    const auto liked =
        TestTasks::run(service.voteComment(base, sent.comment->id.toLongLong(), 102, QStringLiteral("like")));
    QVERIFY(liked.ok);
    QCOMPARE(liked.vote, QStringLiteral("like"));
    // The comment was created a few steps earlier and had no votes, so one like gives exactly 1.
    QCOMPARE(liked.likedCount, qint64(1));

    const auto titleVote = TestTasks::run(service.votePost(base, 102, QStringLiteral("dislike")));
    QVERIFY(titleVote.ok);
    QCOMPARE(titleVote.vote, QStringLiteral("dislike"));
    // Compares the total with the sum of the two counts, so the check does not depend on how many
    // votes the sample starts with.
    QCOMPARE(titleVote.totalVote, titleVote.likedCount + titleVote.dislikedCount);

    const SingleDetail detail = TestTasks::run(service.fetchSingle(base, 102));
    QCOMPARE(detail.dislikedCount, titleVote.dislikedCount);
    QCOMPARE(detail.commentCount, qint64(16));
    // The last comment text is that of the new top-level comment, although the reply was sent
    // after it.
    QCOMPARE(detail.lastCommentText, OptionalText(QStringLiteral("دیدگاه تازه")));
}

void TestSingleServiceComments::deepThreadIsRead()
{
    // A thread 40 replies deep reads to its last reply.
    QString body = QStringLiteral(R"({"commentID": "40", "comment_text": "last"})");
    // Builds the thread from the inside out: the body starts as comment 40, and each pass wraps it
    // as the only child of the next lower id, ending with comment 1 outermost.
    for (int i = 39; i >= 1; --i)
        body = QStringLiteral(R"({"commentID": "%1", "childs": [%2]})").arg(i).arg(body);
    const QList<SingleCommentItem> list =
        SingleServiceProbe::comments(QStringLiteral(R"({"comments": [%1]})").arg(body));
    QCOMPARE(list.size(), 1);
    // The pointer walks down inside the list without copying any replies, so the list has to stay
    // alive and unchanged until the last check.
    const SingleCommentItem *c = &list.first();
    // Checks ids 1 to 39, each with exactly one reply, before stepping into that reply. After 39
    // steps the pointer stands on comment 40, the only one with a text.
    for (int i = 1; i < 40; ++i) {
        QCOMPARE(c->id, QString::number(i));
        QCOMPARE(c->replies.size(), 1);
        c = &c->replies.first();
    }
    QCOMPARE(c->id, QStringLiteral("40"));
    QCOMPARE(opt(c->text), QStringLiteral("last"));
}

// Provides a main function with a QCoreApplication, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSingleServiceComments)
#include "tst_single_service_comments.moc"
