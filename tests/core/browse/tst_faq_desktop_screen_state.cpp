/*
 * Checks how the questions' state loads its entries from a list of paths and keeps track of which
 * answers are open. Handing over inputs starts a load: the view turns to the spinner at once and
 * later to the list or the error, so the tests compare the first step directly and wait for the
 * second. Open answers are kept by question text and not by position, which is why entries with
 * the same question open and close together. A new load clears both the entries and the open
 * answers, and only the newest load may fill the list.
 */
#include "features/browse/faq_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"
#include "faq_fixtures.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "settle.h"

#include <QtTest>

using namespace std::chrono_literals;
using Reply = ScriptedServer::Reply;
using View = FaqDesktopScreenState::View;

// The questions' state against a scripted server: nothing before the first inputs, the answers
// opened by trimmed question, the inputs that load again and the loads that overtake each other.
namespace {

using namespace FaqFixtures;

struct Fixture
{
    // The state is declared last and so destroyed first, before the service whose address the
    // inputs carry.
    ScriptedServer server;
    DesktopApiService api;
    FaqDesktopScreenState state;

    // The default paths are tried in order, the second when the first fails. Tests pass another
    // list to make the inputs differ while the base stays the same.
    PublicScreenInputs inputs(const QString &base,
                              QStringList paths = {QStringLiteral("/faqs"), QStringLiteral("/faq")})
    {
        return {base, &api, std::move(paths)};
    }
    void start() { state.setInputs(inputs(server.baseUrl())); }
    // Whether each entry's answer is open, in order.
    QList<bool> answersShown() const
    {
        QList<bool> out;
        for (const FaqEntry &entry : state.entries())
            out << state.isExpanded(entry.question);
        return out;
    }
};

} // namespace

class TestFaqDesktopScreenState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingBeforeTheFirstInputs();
    void duplicateQuestionsToggleTogether();
    void reloadClosesAnswersAndBlanksDoNotReload();
    void failureAndRetry();
    void overtakenLoadIsDropped();
};

void TestFaqDesktopScreenState::nothingBeforeTheFirstInputs()
{
    Fixture f;
    f.server.script("GET", "/faqs", {Reply::json(200, kFaqs)});
    QCOMPARE(f.state.view(), View::empty);
    // Loading without inputs must do nothing: no request on any path, and the view stays empty
    // instead of showing a spinner that would never end.
    f.state.load();
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.requests().size(), 0);
    QCOMPARE(f.state.view(), View::empty);
    f.start();
    // Compared without waiting: the spinner has to be set inside setInputs, before any reply can
    // have come.
    QCOMPARE(f.state.view(), View::spinner);
    WAIT_FOR(f.state.view() == View::list);
    QCOMPARE(f.state.entries().size(), 3);
}

void TestFaqDesktopScreenState::duplicateQuestionsToggleTogether()
{
    Fixture f;
    f.server.script("GET", "/faqs", {Reply::json(200, kFaqs)});
    f.start();
    WAIT_FOR(f.state.entries().size() == 3);
    QCOMPARE(f.answersShown(), (QList<bool>{false, false, false}));
    f.state.toggle(f.state.entries().first().question);
    // The first two entries share their question, so one toggle opens both and the third stays
    // closed.
    QCOMPARE(f.answersShown(), (QList<bool>{true, true, false}));
    f.state.toggle(f.state.entries().first().question);
    QCOMPARE(f.answersShown(), (QList<bool>{false, false, false}));
    // Two toggles of the same question cancel out, although they come from different entries: the
    // first opens both answers and the second closes both.
    f.state.toggle(f.state.entries().at(0).question);
    f.state.toggle(f.state.entries().at(1).question);
    QCOMPARE(f.answersShown(), (QList<bool>{false, false, false}));
    // The questions are public: their request carries no session header value.
    QCOMPARE(f.server.requestsTo("/faqs").value(0).header("x-qz-session"), QByteArray());
}

void TestFaqDesktopScreenState::reloadClosesAnswersAndBlanksDoNotReload()
{
    Fixture f;
    f.server.script("GET", "/faqs", {Reply::json(200, kFaqs)});
    f.start();
    WAIT_FOR(f.state.entries().size() == 3);
    f.state.toggle(QStringLiteral("دانلود کجا ذخیره می‌شود؟"));
    QCOMPARE(f.answersShown(), (QList<bool>{false, false, true}));
    // The base is compared trimmed, so this counts as the same input: no second request, and the
    // open answer stays open.
    f.state.setInputs(f.inputs(QStringLiteral("  ") + f.server.baseUrl() + QStringLiteral("  ")));
    QVERIFY(TestTasks::settle());
    QCOMPARE(f.server.count("/faqs"), 1);
    QCOMPARE(f.answersShown(), (QList<bool>{false, false, true}));
    // Other paths load again, and every answer is closed after it.
    f.state.setInputs(f.inputs(f.server.baseUrl(), {QStringLiteral("/faqs")}));
    // Both conditions are needed: the server counts the request before its answer is read, so the
    // count alone could let the check run on a list that is still empty. The single scripted reply
    // serves both loads.
    WAIT_FOR(f.server.count("/faqs") == 2 && f.state.entries().size() == 3);
    QCOMPARE(f.answersShown(), (QList<bool>{false, false, false}));
}

// A failure is worded for the error view; its retry starts from nothing again.
void TestFaqDesktopScreenState::failureAndRetry()
{
    Fixture f;
    // Both routes 404 the first time.
    f.server.script("GET", "/faqs", {Reply::json(404, "{}"), Reply::json(200, kFaqs)});
    f.server.script("GET", "/faq", {Reply::json(404, "{}")});
    f.start();
    WAIT_FOR(f.state.view() == View::error);
    QCOMPARE(
        f.state.error().value_or(QString()),
        QStringLiteral(
            "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید."));
    f.state.load();
    // The retry drops the old error and shows the spinner at once, before its reply arrives.
    QCOMPARE(f.state.view(), View::spinner);
    QVERIFY(!f.state.error());
    WAIT_FOR(f.state.view() == View::list);
    QCOMPARE(f.state.entries().size(), 3);
}

// A load started while another runs clears the list again; the earlier answer, arriving later, is
// dropped.
void TestFaqDesktopScreenState::overtakenLoadIsDropped()
{
    Fixture f;
    ScriptedServer other;
    Reply slow = Reply::json(200, R"([{"question":"old","answer":"old"}])");
    // Long enough for the second load, which has no delay, to finish first.
    slow.delayBeforeHead = 400ms;
    f.server.script("GET", "/faqs", {slow});
    other.script("GET", "/faqs", {Reply::json(200, kFaqs)});
    f.start();
    // The slow request must have reached its server before the inputs change, or no earlier load
    // would be there to overtake.
    WAIT_FOR(f.server.count("/faqs") == 1);
    f.state.setInputs(f.inputs(other.baseUrl()));
    WAIT_FOR(f.state.view() == View::list);
    QCOMPARE(f.state.entries().size(), 3);
    const quint64 revision = f.state.entriesRevision();
    // The earlier answer's time passes: nothing changes.
    QTest::qWait(600);
    QCOMPARE(f.state.entriesRevision(), revision);
    QCOMPARE(f.state.entries().size(), 3);
}

QTEST_GUILESS_MAIN(TestFaqDesktopScreenState)
#include "tst_faq_desktop_screen_state.moc"
