/*
 * Feeds text to the live search state and moves a manual clock, so each search begins at a chosen
 * moment. A long enough text arms a pause; when it runs out the serial rises, loading turns on and
 * a request goes out, and the answer then fills the results or the error. Gates hold an answer
 * back until the test releases it, which makes overlapping searches repeatable. The change counter
 * stands in for dialog redraws, so the tests also check when nothing should be redrawn.
 */
#include "features/home/live_search_dialog_state.h"

#include "live_search_fixtures.h"
#include "run_task.h"
#include "wait_for.h"
#include "settle.h"

#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

// The live search's state against a scripted server and the manual clock: the debounce, the query
// it sends, the latest search winning, failures and the closing of the dialog.
namespace {

using namespace LiveSearchFixtures;

QStringList titlesOf(const QList<QueryMediaItem> &items)
{
    QStringList out;
    for (const QueryMediaItem &item : items)
        out << item.title;
    return out;
}

// Adds the state and a change counter to the server fixture. The state is the last member, so it
// is destroyed before the counter its callback writes to and before everything in the base.
struct Fixture : SearchServer
{
    int changes = 0;
    std::unique_ptr<LiveSearchDialogState> state;

    explicit Fixture(QString base = QString())
    {
        // Only a null string selects the server's address. A string of blanks is not null and
        // reaches the state as given, which the blank base test relies on.
        if (base.isNull())
            base = server.baseUrl();
        state = std::make_unique<LiveSearchDialogState>(base, countedQuery());
        // The state is also the context object, so the connection ends with it and the callback
        // cannot run after a reset.
        QObject::connect(state.get(), &LiveSearchDialogState::changed, state.get(), [this] { ++changes; });
    }
    // Types at the end of the field, one change per character, as the field reports them.
    void type(const QString &text)
    {
        for (QChar c : text)
            state->setText(state->text() + c);
    }
    // Types and lets the pause before a search pass.
    void search(const QString &text)
    {
        type(text);
        // This is exactly the length of the pause: 259 ms does not start a search and 260 ms does.
        clock.advance(260ms);
    }
    bool answered() const
    {
        // Before the first search loading is already false, so the serial check keeps this from
        // succeeding too early.
        return TestTasks::waitUntil([this] { return !state->loading() && state->searchSerial() > 0; });
    }
};

} // namespace

class TestLiveSearchDialogState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneCharacterSendsNothing();
    void debouncedSearchSendsLatestText();
    void lateAnswerForOlderTextIsDropped();
    void thirtyAnswersKeepTwelve();
    void shortTextClearsResults();
    void failureThenEmptyAnswer();
    void blankApiBaseSendsNothing();
    void closingDropsPendingAndUnderWay_data();
    void closingDropsPendingAndUnderWay();
    void metaSubtitle_data();
    void metaSubtitle();
};

void TestLiveSearchDialogState::oneCharacterSendsNothing()
{
    Fixture f;
    f.answerWith(answer(3, "T"));
    f.type(QStringLiteral("a"));
    QVERIFY(!f.state->canSearch());
    QVERIFY(!f.state->searchPending());
    f.clock.advance(5s);
    // No timer is armed for one character, so the missing search is not just a matter of waiting
    // longer.
    QCOMPARE(f.clock.pending(), 0);
    QCOMPARE(f.state->searchSerial(), 0);
    QCOMPARE(f.changes, 0);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count(QStringLiteral("/query")), 0);
}

void TestLiveSearchDialogState::debouncedSearchSendsLatestText()
{
    Fixture f;
    f.answerWith(answer(2, "T"));
    f.type(QStringLiteral("ab"));
    // Part of the pause is used up before "c" is typed. The next 259 ms still start nothing, 459
    // ms after "b", which shows that each character restarts the full pause.
    f.clock.advance(200ms);
    f.type(QStringLiteral("c"));
    // Typing alone tells nothing: the dialog does not redraw for it.
    QCOMPARE(f.changes, 0);
    f.clock.advance(259ms);
    QCOMPARE(f.state->searchSerial(), 0);
    QVERIFY(f.state->searchPending());
    f.clock.advance(1ms);
    QCOMPARE(f.state->searchSerial(), 1);
    QVERIFY(f.state->loading());
    // This change announces the start of the search; the answer is still outstanding.
    QCOMPARE(f.changes, 1);
    QVERIFY(f.answered());
    QCOMPARE(titlesOf(f.state->results()), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
    QVERIFY(!f.state->error());
    const auto requests = f.server.requestsTo(QStringLiteral("/query"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("GET"));
    // A list comparison, so the order of the parameters counts as well as their values, and an
    // extra one would fail.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("page"), QStringLiteral("1")},          {QStringLiteral("per_page"), QStringLiteral("12")},
        {QStringLiteral("postsperpage"), QStringLiteral("12")}, {QStringLiteral("order"), QStringLiteral("newest")},
        {QStringLiteral("post_type"), QStringLiteral("any")},   {QStringLiteral("str"), QStringLiteral("abc")},
    };
    QCOMPARE(requests[0].queryItems, expected);
    // No session headers go with the search.
    QVERIFY(requests[0].header("x-qz-session").isEmpty());
}

void TestLiveSearchDialogState::lateAnswerForOlderTextIsDropped()
{
    Fixture f;
    auto gate = std::make_shared<Gate>();
    // Only the search for "ab" waits at the gate; any other text is answered at once. The handler
    // holds its own share of the gate, which keeps it alive for as long as the handler exists.
    f.server.handle(QStringLiteral("GET"), QStringLiteral("/query"), [gate](const ScriptedServer::Request &r) {
        if (r.queryValue(QStringLiteral("str")) == QStringLiteral("ab")) {
            gate->wait();
            return ScriptedServer::Reply::json(200, answer(5, "Old"));
        }
        return ScriptedServer::Reply::json(200, answer(1, "New"));
    });
    f.search(QStringLiteral("ab"));
    WAIT_FOR(f.server.count(QStringLiteral("/query")) == 1);
    // The field still holds "ab", so this searches for "abc" while the first request is held.
    f.search(QStringLiteral("c"));
    QCOMPARE(f.state->searchSerial(), 2);
    WAIT_FOR(!f.state->loading());
    QCOMPARE(titlesOf(f.state->results()), QStringList{QStringLiteral("New1")});
    // The held answer for "ab" arrives last and is dropped.
    const int changes = f.changes;
    gate->release();
    // Both queries have to finish before the checks below, or they would pass simply because the
    // old answer had not arrived.
    WAIT_FOR(f.finished == 2);
    QVERIFY(TestTasks::settle());
    QCOMPARE(titlesOf(f.state->results()), QStringList{QStringLiteral("New1")});
    QVERIFY(!f.state->loading());
    QCOMPARE(f.changes, changes);
}

void TestLiveSearchDialogState::thirtyAnswersKeepTwelve()
{
    Fixture f;
    // The server sends more than the 12 asked for, so the state itself must cut the list, keeping
    // the first twelve in order.
    f.answerWith(answer(30, "T"));
    f.search(QStringLiteral("star"));
    QVERIFY(f.answered());
    QStringList expected;
    for (int i = 1; i <= 12; ++i)
        expected.append(QStringLiteral("T%1").arg(i));
    QCOMPARE(titlesOf(f.state->results()), expected);
}

void TestLiveSearchDialogState::shortTextClearsResults()
{
    Fixture f;
    f.answerWith(answer(3, "T"));
    f.search(QStringLiteral("ab"));
    QVERIFY(f.answered());
    QCOMPARE(f.state->results().size(), 3);
    const int changes = f.changes;
    f.state->setText(QStringLiteral("a"));
    // Checked without moving the clock: clearing happens as the text changes, not after the pause.
    QVERIFY(f.state->results().isEmpty());
    QVERIFY(!f.state->loading());
    QCOMPARE(f.changes, changes + 1);
    // Nothing left to clear: no redraw.
    f.state->setText(QString());
    QCOMPARE(f.changes, changes + 1);
    QCOMPARE(f.clock.pending(), 0);
}

void TestLiveSearchDialogState::failureThenEmptyAnswer()
{
    Fixture f;
    // The first search gets the 404 and the second the empty list.
    f.server.script(QStringLiteral("GET"), QStringLiteral("/query"),
                    {ScriptedServer::Reply::json(404, "{}"), ScriptedServer::Reply::json(200, "[]")});
    f.search(QStringLiteral("xy"));
    QVERIFY(f.answered());
    QCOMPARE(f.state->error(), std::optional<QString>(QStringLiteral("جستجو انجام نشد. دوباره تلاش کنید.")));
    QVERIFY(f.state->results().isEmpty());
    // The next change searches again.
    f.search(QStringLiteral("z"));
    QCOMPARE(f.state->searchSerial(), 2);
    // The old error goes as soon as the new search starts, before its answer is in.
    QVERIFY(!f.state->error());
    WAIT_FOR(!f.state->loading());
    // An empty list is a valid answer and must not be shown as a failure.
    QVERIFY(!f.state->error());
    QVERIFY(f.state->results().isEmpty());
    QCOMPARE(f.server.count(QStringLiteral("/query")), 2);
}

void TestLiveSearchDialogState::blankApiBaseSendsNothing()
{
    Fixture f(QStringLiteral("   "));
    f.search(QStringLiteral("abc"));
    QCOMPARE(f.state->error(), std::optional<QString>(QStringLiteral("آدرس سرویس آماده نیست.")));
    QVERIFY(!f.state->loading());
    // No search starts, so the serial stays at 0 and the answered helper could never succeed here;
    // the state is read directly instead.
    QCOMPARE(f.state->searchSerial(), 0);
    QCOMPARE(f.changes, 1);
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count(QStringLiteral("/query")), 0);
}

void TestLiveSearchDialogState::closingDropsPendingAndUnderWay_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

// A search under way when the dialog closes is not cancelled but its answer is dropped; a pending
// debounce goes at once.
void TestLiveSearchDialogState::closingDropsPendingAndUnderWay()
{
    QFETCH(bool, destroy);
    Fixture f;
    const std::shared_ptr<Gate> gate = f.holdAnswer(answer(3, "T"));
    f.search(QStringLiteral("ab"));
    WAIT_FOR(f.server.count(QStringLiteral("/query")) == 1);
    // Leaves two things open at once: the held request for "ab" and a fresh pause for "abc".
    f.type(QStringLiteral("c"));
    QCOMPARE(f.clock.pending(), 1);
    // In the destroyed row the state is gone from here on, so the shared checks use only the
    // fixture's own counters.
    if (destroy)
        f.state.reset();
    else
        f.state->markClosed();
    QCOMPARE(f.clock.pending(), 0);
    const int changes = f.changes;
    gate->release();
    WAIT_FOR(f.finished == 1);
    QVERIFY(TestTasks::settle());
    f.clock.advance(1s);
    QCOMPARE(f.changes, changes);
    QCOMPARE(f.server.count(QStringLiteral("/query")), 1);
    if (!destroy) {
        // The dropped answer does not touch a closed state, so loading stays as it was at the
        // moment of closing.
        QVERIFY(f.state->loading());
        QVERIFY(f.state->results().isEmpty());
        // Typing on after the close searches nothing.
        f.type(QStringLiteral("d"));
        f.clock.advance(1s);
        QCOMPARE(f.state->searchSerial(), 1);
    }
}

void TestLiveSearchDialogState::metaSubtitle_data()
{
    // A variant can be invalid, which stands for an absent subtitle and is turned into nullopt,
    // while a blank one stays a real string.
    QTest::addColumn<QVariant>("subtitle");
    QTest::addColumn<QString>("line");
    QTest::newRow("year and rating") << QVariant(QStringLiteral("سال: 2019   IMDB: 7.8"))
                                     << QStringLiteral("سال: 2019   IMDb: 7.8");
    QTest::newRow("year alone") << QVariant(QStringLiteral(" سال: 2019 ")) << QStringLiteral("سال: 2019");
    // Case and the space before the colon do not matter on input; the output has one fixed form.
    QTest::newRow("rating alone, any case") << QVariant(QStringLiteral("imdb :8")) << QStringLiteral("IMDb: 8");
    // A missing space after the colon is added, but the Persian digits are kept as written.
    QTest::newRow("persian year stays persian") << QVariant(QStringLiteral("سال:۱۳۹۸")) << QStringLiteral("سال: ۱۳۹۸");
    // Unlike the year, the rating is converted: ۷ becomes 7. Reading stops at the Persian
    // separator, so the fraction is lost.
    QTest::newRow("persian rating with persian separator")
        << QVariant(QStringLiteral("سال: 2019   IMDB: ۷٫۸")) << QStringLiteral("سال: 2019   IMDb: 7");
    // With no rating recognised the text is returned as it came, so even "IMDB" keeps its
    // capitals.
    QTest::newRow("arabic-indic digits are not read")
        << QVariant(QStringLiteral("IMDB: ٧.٨")) << QStringLiteral("IMDB: ٧.٨");
    QTest::newRow("neither") << QVariant(QStringLiteral("  Drama  ")) << QStringLiteral("Drama");
    // Three digits do not match as a year, so this too is the trimmed input and not a composed
    // line.
    QTest::newRow("three-digit year is no year") << QVariant(QStringLiteral("سال: 201")) << QStringLiteral("سال: 201");
    QTest::newRow("blank") << QVariant(QStringLiteral("   ")) << QString();
    QTest::newRow("absent") << QVariant() << QString();
}

void TestLiveSearchDialogState::metaSubtitle()
{
    QFETCH(QVariant, subtitle);
    QFETCH(QString, line);
    const std::optional<QString> text = subtitle.isValid() ? std::optional<QString>(subtitle.toString()) : std::nullopt;
    QCOMPARE(LiveSearchDialogState::composeMetaSubtitle(text), line);
}

QTEST_GUILESS_MAIN(TestLiveSearchDialogState)
#include "tst_live_search_dialog_state.moc"
