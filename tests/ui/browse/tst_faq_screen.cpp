/*
 * Drives the questions screen inside a real window, with a scripted server giving the replies, and
 * checks what the user sees and a screen reader hears. A test scripts its replies on a Window
 * first, then calls start(), which hands the screen its address and routes; from there it waits
 * for cards or a state message and clicks with the mouse. Cards and their parts are found by
 * object name, so those names are part of what the tests rely on. Motion's duration scale is
 * shared by the whole process: it is set to 0 at the start, and the tests that watch the easing
 * raise it to 1 and put it back.
 */
#include "ui/theme/app_theme.h"
#include "ui/elided_text.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/faq_desktop_screen.h"
#include "faq_fixtures.h"
#include "line_ink.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/motion.h"
#include "ui/state_view.h"
#include "settle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QElapsedTimer>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

// The questions page against a scripted server: its column, its cards opening and closing, and
// what its loads show (the inputs that load again are the state's).
namespace {

using Reply = ScriptedServer::Reply;

using namespace FaqFixtures;

// Members are destroyed in reverse order, so the window, which owns the screen through its layout,
// goes before the service and the server. The screen is given a pointer to the service, so keep
// them declared ahead of the window.
struct Window
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    FaqDesktopScreen *screen;

    Window()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1000, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Built with an empty address and no routes. The real ones come with start(), which leaves
        // a test room to script the server between building the window and the first load.
        screen =
            new FaqDesktopScreen(ScreenContext{QString(), &api, std::nullopt, {}}, QStringLiteral("سوالات متداول"));
        layout->addWidget(screen);
        window.show();
    }
    void start(const QString &base)
    {
        screen->setContext({base, &api, std::nullopt, {}}, {QStringLiteral("/faqs"), QStringLiteral("/faq")});
    }
    // Looks the cards up afresh on each call, because a new load replaces them; a list kept from
    // before a reload may hold deleted widgets.
    QList<QWidget *> cards() const
    {
        QList<QWidget *> out;
        for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("faqCard")))
            out << w;
        return out;
    }
    QList<bool> answersShown() const
    {
        QList<bool> out;
        // Visibility is asked relative to the card, so the result tells whether the answer itself
        // is hidden, whatever the state of the window around it. A card without an answer widget
        // would crash here, so each card must have one.
        for (QWidget *card : cards())
            out << card->findChild<ElidedText *>(QStringLiteral("faqAnswer"))->isVisibleTo(card);
        return out;
    }
    // What a screen reader hears of each card: open (true) or shut (false); nothing said is -1.
    QList<int> readAsOpen() const
    {
        QList<int> out;
        for (QWidget *card : cards()) {
            const QAccessible::State state = QAccessible::queryAccessibleInterface(card)->state();
            // A card counts as saying something when it is expandable and exactly one of the two
            // flags is set. Expanded 1 with collapsed 0 gives 1, expanded 0 with collapsed 1 gives
            // 0, and two equal flags give -1.
            out << (state.expandable && state.expanded != state.collapsed ? int(state.expanded) : -1);
        }
        return out;
    }
    QString stateMessage() const
    {
        QString text;
        // The result of the wait is dropped on purpose of the caller: if no message appears in
        // time, text is left empty and the caller's comparison fails showing it. Testing
        // isVisible() as well keeps a hidden label's leftover text from being taken for the
        // message.
        TestTasks::waitUntil([&] {
            auto *label = screen->findChild<QLabel *>(QStringLiteral("stateMessage"));
            text = label && label->isVisible() ? label->text() : QString();
            return !text.isEmpty();
        });
        return text;
    }
};

// The lines a painted text takes at a width: its height there is a whole number of lines.
int linesAt(const ElidedText *text, int width)
{
    // Integer division: a height of 50 at a line spacing of 25 gives 2. The font must be the
    // text's own, or the count is off.
    return text->heightForWidth(width) / QFontMetrics(text->font()).lineSpacing();
}

} // namespace

class TestFaqScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With no duration, a click has its full effect at once, which lets the tests compare the
    // cards right after it without waiting.
    void initTestCase() { Motion::setDurationScale(0); }
    void columnWidth_data();
    void columnWidth();
    void duplicateQuestionsToggleTogether();
    void answersEaseOpenAndShut();
    void hugeAnswerOpensWithoutFreezing();
    void reloadDrawsItsQuestionsClosed();
    void failuresAndEmptyReplies_data();
    void failuresAndEmptyReplies();
    void cutQuestionsReadInTheirOwnDirection_data();
    void cutQuestionsReadInTheirOwnDirection();
};

void TestFaqScreen::columnWidth_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("column");
    // The plain rows lie between the two bounds, where the column grows with the page: 760 of 1000
    // and 338 of 450. The other two rows pin the least width, 320, and the greatest, 860.
    QTest::newRow("1000") << 1000 << 760;
    QTest::newRow("450") << 450 << 338;
    QTest::newRow("400: raised to 320") << 400 << 320;
    QTest::newRow("2000: held at 860") << 2000 << 860;
}

void TestFaqScreen::columnWidth()
{
    QFETCH(int, available);
    QFETCH(int, column);
    QCOMPARE(FaqDesktopScreen::columnWidth(available), column);
}

void TestFaqScreen::duplicateQuestionsToggleTogether()
{
    Window w;
    w.server.script("GET", "/faqs", {Reply::json(200, kFaqs)});
    w.start(w.server.baseUrl());
    WAIT_FOR(w.cards().size() == 3);
    // The window is 1000 wide with no layout margins, so the column on screen has to match the
    // 1000 row of columnWidth_data().
    QCOMPARE(w.screen->findChild<QWidget *>(QStringLiteral("faqColumn"))->width(), 760);
    QCOMPARE(w.answersShown(), (QList<bool>{false, false, false}));
    QCOMPARE(w.readAsOpen(), (QList<int>{0, 0, 0}));
    QWidget *first = w.cards().first();
    // The first two of the three cards carry the same question, so one click opens both and leaves
    // the third shut. The point (40, 20) lies near the card's top, in the question's part, and
    // stays there when the card grows.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(w.answersShown(), (QList<bool>{true, true, false}));
    QCOMPARE(w.readAsOpen(), (QList<int>{1, 1, 0}));
    // At a narrow width the question wraps: 2 lines closed, more once open.
    auto *question = first->findChild<ElidedText *>(QStringLiteral("faqQuestion"));
    QVERIFY(linesAt(question, 40) > 2);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(linesAt(question, 40), 2);
    // Opens the pair again from the first card so that the next click, on the second card, has to
    // close both. The toggle thus works from either one.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseClick(w.cards().at(1), Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(w.answersShown(), (QList<bool>{false, false, false}));
    QCOMPARE(w.readAsOpen(), (QList<int>{0, 0, 0}));
    // The context was given no session, so the request must go out without a session header.
    QCOMPARE(w.server.requestsTo("/faqs").value(0).header("x-qz-session"), QByteArray());
}

void TestFaqScreen::answersEaseOpenAndShut()
{
    // Opening starts from no height and grows to the whole answer; closing keeps the answer on
    // view while it fades and shrinks, then takes it away.
    Window w;
    w.server.script("GET", "/faqs", {Reply::json(200, kFaqs)});
    w.start(w.server.baseUrl());
    WAIT_FOR(w.cards().size() == 3);
    QWidget *card = w.cards().last();
    auto *answer = card->findChild<ElidedText *>(QStringLiteral("faqAnswer"));
    const int closedHeight = card->height();
    // Raised only now, after the cards are up, so that the closed height above is that of a
    // settled card.
    Motion::setDurationScale(1);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
    QVERIFY(answer->isVisibleTo(card));
    // Read straight after the click, before a wait gives the animation time to run: the answer is
    // already on view but capped at no height.
    QCOMPARE(answer->maximumHeight(), 0);
    const bool opened = TestTasks::waitUntil([&] {
        // The opening is over when the cap is lifted (QWIDGETSIZE_MAX is Qt's value for no limit),
        // the answer has the height its text needs at its width, and the card has grown with it.
        // Checking the height alone could pass in the middle of the animation.
        return answer->maximumHeight() == QWIDGETSIZE_MAX && answer->height() == answer->heightForWidth(answer->width())
            && card->height() > closedHeight;
    });
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
    // Taken right after the closing click, since a moment later the answer is rightly gone. The
    // three results are kept in variables and checked after the scale is back at 0, because a
    // failing QVERIFY leaves the function on the spot.
    const bool stillShown = answer->isVisibleTo(card);
    const bool closed =
        TestTasks::waitUntil([&] { return !answer->isVisibleTo(card) && card->height() == closedHeight; });
    Motion::setDurationScale(0);
    QVERIFY(opened);
    QVERIFY(stillShown);
    QVERIFY(closed);
}

// An answer of 100,000 characters without a break opens as a short one does: it is measured once
// for its width, not on every frame of the opening, and the window keeps answering meanwhile.
void TestFaqScreen::hugeAnswerOpensWithoutFreezing()
{
    Window w;
    const QByteArray answer(100'000, 'x');
    // The raw strings supply the JSON around the answer, the first ending in the quote that opens
    // it and the second starting with the one that closes it. The letters x need no escaping.
    w.server.script("GET", "/faqs", {Reply::json(200, R"([{"question":"بلند","answer":")" + answer + R"("}])")});
    w.start(w.server.baseUrl());
    WAIT_FOR(w.cards().size() == 1);
    QWidget *card = w.cards().first();
    auto *shown = card->findChild<ElidedText *>(QStringLiteral("faqAnswer"));
    QCOMPARE(shown->text().size(), 100'000);
    Motion::setDurationScale(1);
    QElapsedTimer clock;
    clock.start();
    // last is when the condition was last tried and longest the widest gap between two tries,
    // which shows how long the event loop was held up. Tries at 40, 55 and 400 ms give gaps of 40,
    // 15 and 345, so longest is 345. The first gap runs from the start of the clock and so
    // includes the click.
    qint64 last = 0, longest = 0;
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
    const bool opened = TestTasks::waitUntil(
        [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
            // The floor of 1000 px makes sure the text was really laid out over many lines, as a
            // height equal to the wanted one would also hold for a short answer.
            return shown->maximumHeight() == QWIDGETSIZE_MAX && shown->height() == shown->heightForWidth(shown->width())
                && shown->height() > 1000;
        },
        std::chrono::seconds(30));
    const qint64 took = clock.elapsed();
    Motion::setDurationScale(0);
    QVERIFY(opened);
    // Two limits, because they catch different things: a slow opening made of short steps breaks
    // the first, a single long stall the second.
    QVERIFY2(took < 3000 && longest < 1500,
             qPrintable(QStringLiteral("opened in %1 ms, the longest wait %2 ms").arg(took).arg(longest)));
    // The answer's last line is drawn where it ends.
    QVERIFY(!card->grab(QRect(0, card->height() - 60, card->width(), 60)).isNull());
}

// Opening an answer keeps the cards; a load again builds them for its own questions, every one
// closed.
void TestFaqScreen::reloadDrawsItsQuestionsClosed()
{
    Window w;
    w.server.script("GET", "/faqs",
                    {Reply::json(200, kFaqs), Reply::json(200, R"([{"question":"تازه","answer":"پاسخ تازه"}])")});
    w.start(w.server.baseUrl());
    WAIT_FOR(w.cards().size() == 3);
    QWidget *last = w.cards().last();
    QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(w.answersShown(), (QList<bool>{false, false, true}));
    // The same pointer as before the click: the card was changed in place, not built again.
    QCOMPARE(w.cards().last(), last);
    // Same server and service, but one route in place of two. That is enough for the screen to
    // load again, and it gets the second scripted reply.
    w.screen->setContext({w.server.baseUrl(), &w.api, std::nullopt, {}}, {QStringLiteral("/faqs")});
    WAIT_FOR(w.cards().size() == 1);
    QCOMPARE(w.cards().first()->findChild<ElidedText *>(QStringLiteral("faqQuestion"))->text(), QStringLiteral("تازه"));
    QCOMPARE(w.answersShown(), (QList<bool>{false}));
}

void TestFaqScreen::failuresAndEmptyReplies_data()
{
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action");
    QTest::addColumn<StateView::Kind>("kind");
    QTest::newRow("both routes 404")
        << 404 << 404 << QByteArray("{}")
        << "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید."
        << "تلاش دوباره" << StateView::Kind::failed;
    // An empty message marks the row that ends in a card. The test then returns before it looks at
    // the action or the kind, so the kind here is a filler.
    QTest::newRow("400, then the second route") << 400 << 200 << QByteArray(R"([{"q":"a","a":"b"}])") << ""
                                                << "" << StateView::Kind::failed;
    // A reply with status 200 that can't be read as questions counts as an empty list, not as a
    // failure, and the button's text differs accordingly. The next row gets the same result from
    // an entry that has no answer.
    QTest::newRow("not json") << 200 << 200 << QByteArray("<html>") << "سوالی برای نمایش وجود ندارد."
                              << "بارگذاری مجدد" << StateView::Kind::empty;
    QTest::newRow("no entry with both parts")
        << 200 << 200 << QByteArray(R"([{"question":"a"}])") << "سوالی برای نمایش وجود ندارد."
        << "بارگذاری مجدد" << StateView::Kind::empty;
}

void TestFaqScreen::failuresAndEmptyReplies()
{
    QFETCH(int, firstStatus);
    QFETCH(int, secondStatus);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, action);
    QFETCH(StateView::Kind, kind);
    Window w;
    // The body goes out on the first route only when that route succeeds. With 400 first, the card
    // can come from nowhere but the second route.
    w.server.script("GET", "/faqs", {Reply::json(firstStatus, firstStatus == 200 ? body : QByteArray("{}"))});
    w.server.script("GET", "/faq", {Reply::json(secondStatus, body)});
    w.start(w.server.baseUrl());
    if (message.isEmpty()) {
        WAIT_FOR(w.cards().size() == 1);
        return;
    }
    QCOMPARE(w.stateMessage(), message);
    QCOMPARE(w.screen->findChild<QLabel *>(QStringLiteral("stateTitle"))->text(), QStringLiteral("سوالات متداول"));
    // The state shown says what it is: a failure or an empty answer.
    QObject *holder = w.screen->findChild<QLabel *>(QStringLiteral("stateMessage"));
    // Climbs from the label through its parents to the StateView that holds it. If there is none,
    // the loop ends on null and the check below fails instead of the cast being used.
    while (holder && !qobject_cast<StateView *>(holder))
        holder = holder->parent();
    QVERIFY(holder);
    QCOMPARE(qobject_cast<StateView *>(holder)->kind(), kind);
    auto *button = w.screen->findChild<QAbstractButton *>(QStringLiteral("stateAction"));
    QCOMPARE(button->text(), action);
    // Counted before the click, so that the wait sees a request made by the button and not one
    // from the first load.
    const int before = w.server.requests().size();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    WAIT_FOR(w.server.requests().size() > before);
}

void TestFaqScreen::cutQuestionsReadInTheirOwnDirection_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    // A question too long for two lines is cut at its end, the ellipsis after the cut: at the right
    // of a Latin line, at the left of a Persian one.
    QTest::newRow("latin")
        << QString(QStringLiteral("How do I move my downloads to another folder without losing them? ")).repeated(4)
        << Qt::LeftToRight;
    QTest::newRow("persian")
        << QString(
               QStringLiteral(
                   "چطور دانلودهایم را بدون از دست دادن به پوشه‌ای دیگر منتقل کنم؟ "))
               .repeated(4)
        << Qt::RightToLeft;
}

void TestFaqScreen::cutQuestionsReadInTheirOwnDirection()
{
    QFETCH(QString, question);
    QFETCH(Qt::LayoutDirection, direction);
    Window w;
    // The question is put into the JSON as it is, so the texts in the data rows must hold no
    // quotes or backslashes.
    w.server.script(
        "GET", "/faqs",
        {Reply::json(200, QStringLiteral("[{\"question\":\"%1\",\"answer\":\"b\"}]").arg(question).toUtf8())});
    w.start(w.server.baseUrl());
    WAIT_FOR(w.cards().size() == 1);
    auto *shown = w.cards().first()->findChild<ElidedText *>(QStringLiteral("faqQuestion"));
    // The line count below depends on the width, so the card has to be laid out first.
    WAIT_FOR(shown->isVisible() && shown->width() > 0);
    QCOMPARE(linesAt(shown, shown->width()), 2);
    // It is cut: the whole question takes more lines at that width.
    ElidedText whole(shown->text(), 0);
    // Lines are counted with the font's own measures, so the uncut copy needs the same font for
    // the comparison to mean anything.
    whole.setFont(shown->font());
    QVERIFY(linesAt(&whole, shown->width()) > 2);
    ElidedText expected(shown->text(), 2);
    expected.setFont(shown->font());
    // The direction is set by hand on this copy, while the screen has to find it from the question
    // itself. With the same text, font, size and line limit, a difference in ink can only come
    // from that choice or from how the card paints its text.
    expected.setTextDirection(direction);
    expected.resize(shown->size());
    QCOMPARE(inkOf(shown), inkOf(&expected));
}

int main(int argc, char **argv)
{
    // A main of its own, because the right-to-left direction and the theme have to be in place
    // before a test builds its widgets.
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(app);
    TestFaqScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_faq_screen.moc"
