/*
 * Runs the live search dialog alone against a scripted server and checks its pages, its rows and
 * what it hands to its owner. Time is a manual clock: typing starts a pause, and the search begins
 * only when a test advances the clock past it. Answers still arrive through the event loop, so
 * tests wait for those. Most tests share a fixture that records the titles and texts handed over
 * and counts closings; the last ones also check the dialog's place in a window and the look of its
 * field.
 */
#include "features/home/views/live_search_dialog.h"

#include "live_search_fixtures.h"
#include "ui/elided_text.h"
#include "manual_scheduler.h"
#include "ui/motion.h"
#include "ui/network_image_loader.h"
#include "ui/overlay_host.h"
#include "run_task.h"
#include "wait_for.h"
#include "overlay_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

using namespace LiveSearchFixtures;

// The server, the clock and the count of finished queries come from the base. The dialog is the
// last member and so is destroyed first, while the lists and the counter its callbacks write to
// still exist.
struct Fixture : SearchServer
{
    // The titles handed over: id, title and poster of the card.
    QList<QPair<qint64, QPair<QString, QString>>> opened;
    QStringList archived;
    int closes = 0;
    std::unique_ptr<LiveSearchDialog> dialog;

    // Only a null base is replaced by the server's address. A string of blanks is not null and
    // reaches the dialog as it is, which the blank address test relies on.
    explicit Fixture(QString base = QString())
    {
        if (base.isNull())
            base = server.baseUrl();
        // The title callback comes before the archive one here; showDesktopLiveSearchDialog takes
        // them the other way round.
        dialog = std::make_unique<LiveSearchDialog>(
            base, countedQuery(),
            [this](const TitleRef &title) {
                // The dialog has closed itself before it hands the title over.
                QCOMPARE(closes, 1);
                opened.append({title.postId(), {title.card.title, title.card.posterUrl}});
            },
            [this](QString text) {
                QCOMPARE(closes, 1);
                archived.append(text);
            });
        dialog->setCloseHandler([this] { ++closes; });
        dialog->resize(760, 620);
    }

    QLineEdit *input() const { return dialog->findChild<QLineEdit *>(QStringLiteral("liveSearchInput")); }
    // The visible page is told by its object name, so tests compare names such as liveSearchHint
    // or liveSearchResults.
    QString page() const
    {
        return dialog->findChild<QStackedWidget *>(QStringLiteral("liveSearchArea"))->currentWidget()->objectName();
    }
    // Sorted from top to bottom, because findChildren does not promise the order on screen.
    QList<QWidget *> rows() const
    {
        QList<QWidget *> out;
        for (QWidget *w : dialog->findChildren<QWidget *>(QStringLiteral("liveSearchRow")))
            out.append(w);
        std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return out;
    }
    // A row without a title label gives an empty string, so the list keeps one entry per row and a
    // missing label shows up in the comparison.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (QWidget *row : rows()) {
            auto *t = dynamic_cast<ElidedText *>(row->findChild<QWidget *>(QStringLiteral("liveSearchRowTitle")));
            titles.append(t ? t->text() : QString());
        }
        return titles;
    }
    // Sent key by key, so each letter is a separate change of the text.
    void type(const QString &text) { QTest::keyClicks(input(), text); }
    // Types and lets the pause before a search pass.
    void search(const QString &text)
    {
        type(text);
        // Moves the manual clock, so no real time passes.
        clock.advance(260ms);
    }
    bool waitForRows(int count)
    {
        // Widgets released with deleteLater are still found as children until their deferred
        // delete is handled. Flushing these first keeps old rows out of the count; otherwise 3 old
        // and 3 new rows would read as 6.
        return TestTasks::waitUntil([this, count] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !dialog->state().loading() && rows().size() == count
                && page() == QStringLiteral("liveSearchResults");
        });
    }
};

} // namespace

class TestLiveSearchDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Motion::setDurationScale(0);
        // Shared by the dialogs of all tests and owned by this class. Only a raw pointer is
        // registered, so the loader has to outlive every dialog that uses it.
        m_loader = std::make_unique<NetworkImageLoader>(QString());
        NetworkImageLoader::setShared(m_loader.get());
    }
    void oneCharacterShowsTheHint();
    void searchShowsTheSpinnerThenTheRows();
    void thirtyAnswersShowTwelve();
    void shortTextClearsResults();
    void enterHandsBackQuery();
    void archiveButtonHandsBackQuery();
    void clickHandsBackTitle();
    void failureAndEmptyAnswer();
    void blankApiBaseShowsWhy();
    void box_data();
    void box();
    void overlayClosesByBarrier();
    void hintKeepsClearOfTheCaret();

private:
    std::unique_ptr<NetworkImageLoader> m_loader;
};

void TestLiveSearchDialog::oneCharacterShowsTheHint()
{
    Fixture f;
    // An answer is ready on purpose: if one letter did start a search, rows would replace the hint
    // and the test would notice.
    f.answerWith(answer(3, "T"));
    QCOMPARE(f.page(), QStringLiteral("liveSearchHint"));
    QCOMPARE(f.dialog->findChild<QLabel *>(QStringLiteral("liveSearchHint"))->text(),
             QStringLiteral("حداقل ۲ کاراکتر وارد کنید."));
    f.type(QStringLiteral("a"));
    // Far longer than the 260 ms that let a search start elsewhere, so the hint does not stay
    // merely for lack of time.
    f.clock.advance(5s);
    QCOMPARE(f.page(), QStringLiteral("liveSearchHint"));
    QVERIFY(f.dialog->findChild<QPushButton *>(QStringLiteral("liveSearchArchive"))->isHidden());
}

// The field's spinner and the loading page while the search runs, the rows once it answers.
void TestLiveSearchDialog::searchShowsTheSpinnerThenTheRows()
{
    Fixture f;
    // The answer is held until the gate is released, so the loading state can be looked at without
    // a race.
    const std::shared_ptr<Gate> gate = f.holdAnswer(answer(2, "T"));
    f.search(QStringLiteral("abc"));
    QCOMPARE(f.page(), QStringLiteral("liveSearchLoading"));
    QVERIFY(!f.dialog->findChild<QWidget *>(QStringLiteral("liveSearchInputSpinner"))->isHidden());
    QVERIFY(f.dialog->findChild<QWidget *>(QStringLiteral("liveSearchIcon"))->isHidden());
    gate->release();
    QVERIFY(f.waitForRows(2));
    QCOMPARE(f.rowTitles(), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
    QVERIFY(f.dialog->findChild<QWidget *>(QStringLiteral("liveSearchInputSpinner"))->isHidden());
    QVERIFY(!f.dialog->findChild<QWidget *>(QStringLiteral("liveSearchIcon"))->isHidden());
}

void TestLiveSearchDialog::thirtyAnswersShowTwelve()
{
    Fixture f;
    // The answer's order must be kept as well as the limit: T1 to T12 are expected, and T13 to T30
    // are left out.
    f.answerWith(answer(30, "T"));
    f.search(QStringLiteral("star"));
    QVERIFY(f.waitForRows(12));
    QStringList expected;
    for (int i = 1; i <= 12; ++i)
        expected.append(QStringLiteral("T%1").arg(i));
    QCOMPARE(f.rowTitles(), expected);
}

void TestLiveSearchDialog::shortTextClearsResults()
{
    Fixture f;
    f.answerWith(answer(3, "T"));
    f.search(QStringLiteral("ab"));
    QVERIFY(f.waitForRows(3));
    // Leaves "a", one letter below the minimum. The hint is expected at once, without moving the
    // clock.
    QTest::keyClick(f.input(), Qt::Key_Backspace);
    QCOMPARE(f.page(), QStringLiteral("liveSearchHint"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.rows().isEmpty());
    QVERIFY(f.dialog->findChild<QPushButton *>(QStringLiteral("liveSearchArchive"))->isHidden());
    // The clear button empties the field.
    f.search(QStringLiteral("b"));
    // The field still held "a", so typing "b" made it "ab" again and the same three rows return.
    QVERIFY(f.waitForRows(3));
    QWidget *clear = f.dialog->findChild<QWidget *>(QStringLiteral("liveSearchClear"));
    QVERIFY(!clear->isHidden());
    QTest::mouseClick(clear, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.input()->text(), QString());
    QCOMPARE(f.page(), QStringLiteral("liveSearchHint"));
    QVERIFY(clear->isHidden());
}

void TestLiveSearchDialog::enterHandsBackQuery()
{
    Fixture f;
    // Held back so that Enter can be pressed while the search is still running.
    const std::shared_ptr<Gate> gate = f.holdAnswer(answer(1, "T"));
    f.type(QStringLiteral("a"));
    QTest::keyClick(f.input(), Qt::Key_Return);
    QCOMPARE(f.closes, 0);
    // Before the search has started, the dialog has not redrawn for the longer text.
    f.type(QStringLiteral("b "));
    // Replaces the whole text. The blanks around it are there to show that they are cut off: "ab"
    // is handed over below.
    f.input()->setText(QStringLiteral("  ab  "));
    QTest::keyClick(f.input(), Qt::Key_Return);
    QCOMPARE(f.closes, 0);
    // Once the pause has passed the search runs and the dialog accepts Enter, without waiting for
    // the answer.
    f.clock.advance(260ms);
    QVERIFY(f.dialog->state().loading());
    QTest::keyClick(f.input(), Qt::Key_Return);
    QCOMPARE(f.closes, 1);
    QCOMPARE(f.archived, QStringList{QStringLiteral("ab")});
    // The answer now comes after the dialog has closed. It must neither build rows nor hand the
    // text over again.
    gate->release();
    WAIT_FOR(f.finished == 1);
    QCoreApplication::processEvents();
    QVERIFY(f.rows().isEmpty());
    QCOMPARE(f.archived.size(), 1);
}

void TestLiveSearchDialog::archiveButtonHandsBackQuery()
{
    Fixture f;
    f.answerWith(answer(2, "T"));
    f.search(QStringLiteral(" matrix"));
    QVERIFY(f.waitForRows(2));
    auto *button = f.dialog->findChild<QPushButton *>(QStringLiteral("liveSearchArchive"));
    QVERIFY(!button->isHidden());
    QCOMPARE(button->text(), QStringLiteral("نمایش همه نتایج در آرشیو"));
    // The button checks the text again when pressed.
    f.input()->setText(QStringLiteral("m"));
    // The clock is not moved, so the rows shown still belong to "matrix". The text handed over
    // must be the field's present one, "ma".
    f.input()->setText(QStringLiteral("ma"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.archived, QStringList{QStringLiteral("ma")});
}

void TestLiveSearchDialog::clickHandsBackTitle()
{
    Fixture f;
    // The second record has a blank title, no year, no rating and no picture, and its number
    // stands under id. It covers the fallbacks, while the first has everything.
    const QByteArray body = "[{\"postID\":7,\"title\":\"Dune\",\"release\":\"2021\",\"imdb_rate\":\"8.0\","
                            "\"thumbnail\":\"http:/"
                            "/127.0.0.1:1/p7.png\"},{\"id\":8,\"title\":\"   \"}]";
    f.answerWith(body);
    f.search(QStringLiteral("du"));
    QVERIFY(f.waitForRows(2));
    QCOMPARE(f.rowTitles(), (QStringList{QStringLiteral("Dune"), QStringLiteral("بدون عنوان")}));
    const QList<QWidget *> rows = f.rows();
    auto *meta = dynamic_cast<ElidedText *>(rows[0]->findChild<QWidget *>(QStringLiteral("liveSearchRowSubtitle")));
    QVERIFY(meta);
    // Built from the release and imdb_rate of the record. The second row has neither, so it gets
    // no subtitle at all.
    QCOMPARE(meta->text(), QStringLiteral("سال: 2021   IMDb: 8.0"));
    QVERIFY(!rows[1]->findChild<QWidget *>(QStringLiteral("liveSearchRowSubtitle")));
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(f.opened.size(), 1);
    // With no postID in the record, its id 8 serves as the post id.
    QCOMPARE(f.opened[0].first, 8);
    // The service's record, as a picked title: a blank title reads «بدون عنوان», no image no poster.
    QCOMPARE(f.opened[0].second.first,
             TitleRef::picked(8, f.dialog->state().results()[1].title, std::nullopt).card.title);
    QCOMPARE(f.opened[0].second.second, QString());
    // Only once: the dialog is closed.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(f.opened.size(), 1);

    // The first dialog has closed and hands over nothing more, so the complete record is checked
    // in a new one.
    Fixture g;
    g.answerWith(body);
    g.search(QStringLiteral("du"));
    QVERIFY(g.waitForRows(2));
    QTest::mouseClick(g.rows()[0], Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(g.opened.size(), 1);
    QCOMPARE(g.opened[0].first, 7);
    QCOMPARE(g.opened[0].second.first, QStringLiteral("Dune"));
    QCOMPARE(g.opened[0].second.second, QStringLiteral("http://127.0.0.1:1/p7.png"));
}

void TestLiveSearchDialog::failureAndEmptyAnswer()
{
    Fixture f;
    // Replies are used in order: the first search gets the 404, the second the empty list.
    f.server.script(QStringLiteral("GET"), QStringLiteral("/query"),
                    {ScriptedServer::Reply::json(404, "{}"), ScriptedServer::Reply::json(200, "[]")});
    f.search(QStringLiteral("xy"));
    WAIT_FOR(!f.dialog->state().loading());
    QCOMPARE(f.page(), QStringLiteral("liveSearchError"));
    QCOMPARE(f.dialog->findChild<QLabel *>(QStringLiteral("liveSearchError"))->text(),
             QStringLiteral("جستجو انجام نشد. دوباره تلاش کنید."));
    // The next change searches again.
    f.search(QStringLiteral("z"));
    WAIT_FOR(!f.dialog->state().loading());
    QCOMPARE(f.page(), QStringLiteral("liveSearchEmpty"));
    QCOMPARE(f.dialog->findChild<QLabel *>(QStringLiteral("liveSearchEmpty"))->text(),
             QStringLiteral("نتیجه\u200Cای پیدا نشد."));
}

void TestLiveSearchDialog::blankApiBaseShowsWhy()
{
    Fixture f(QStringLiteral("   "));
    f.search(QStringLiteral("abc"));
    // Read straight after the pause, with no wait for an answer: the error has to come without a
    // request being answered.
    QCOMPARE(f.page(), QStringLiteral("liveSearchError"));
    QCOMPARE(f.dialog->findChild<QLabel *>(QStringLiteral("liveSearchError"))->text(),
             QStringLiteral("آدرس سرویس آماده نیست."));
}

void TestLiveSearchDialog::box_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("box");
    // A large window shows the full 760 by 620 box in the middle: (1600 - 760) / 2 = 420 and (900
    // - 620) / 2 = 140.
    QTest::newRow("large window") << QSize(1600, 900) << QRect(420, 140, 760, 620);
    // Here the margins decide: 600 - 2 * 18 = 564 wide and 400 - 2 * 24 = 352 high.
    QTest::newRow("narrow and short") << QSize(600, 400) << QRect(18, 24, 564, 352);
    // The same margins would leave 260 - 48 = 212, below the least height, so the box keeps 250
    // and sits at (260 - 250) / 2 = 5.
    QTest::newRow("very short keeps 250") << QSize(800, 260) << QRect(20, 5, 760, 250);
}

void TestLiveSearchDialog::box()
{
    QFETCH(QSize, window);
    QFETCH(QRect, box);
    QCOMPARE(LiveSearchDialog::boxFor(QRect(QPoint(0, 0), window)), box);
}

void TestLiveSearchDialog::overlayClosesByBarrier()
{
    ManualScheduler clock;
    QWidget window;
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // One counter for both callbacks, as neither may run when the dialog is dismissed.
    int calls = 0;
    ResultCompletion done = showDesktopLiveSearchDialog(
        QStringLiteral("http://127.0.0.1:1"), nullptr, &window, [&calls](QString) { ++calls; },
        [&calls](const TitleRef &) { ++calls; });
    OverlayHost *host = OverlayHost::of(&window);
    QCOMPARE(OverlayView::openCount(host), 1);
    QWidget *dialog = OverlayView::topContent(host);
    QCOMPARE(dialog->objectName(), QStringLiteral("liveSearchDialog"));
    // Centred in 1280 by 800: (1280 - 760) / 2 = 260 and (800 - 620) / 2 = 90.
    QCOMPARE(dialog->geometry(), QRect(260, 90, 760, 620));
    QVERIFY(!done.isDone());
    // A pending search dies with the dialog.
    auto *input = dialog->findChild<QLineEdit *>(QStringLiteral("liveSearchInput"));
    QTest::keyClicks(input, QStringLiteral("abc"));
    // Three letters leave a single wait pending, so each change replaces the wait of the one
    // before.
    QCOMPARE(clock.pending(), 1);
    QWidget *barrier = dialog->parentWidget();
    // The point (10, 10) lies outside the dialog, whose box starts at (260, 90), so the barrier
    // gets the click.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(done.isDone());
    QCOMPARE(clock.pending(), 0);
    WAIT_FOR_COMPARE(OverlayView::openCount(host), 0);
    // Goes well past the search pause, to show that nothing left over fires after closing.
    clock.advance(1s);
    QCOMPARE(calls, 0);
}

namespace {

// The rightmost column of a picture with ink (a colour other than the background's at its
// left end); -1 when there is none.
int rightmostInk(const QImage &image)
{
    // Sampled near the left end at half height, which must be free of ink; in this field both hint
    // and text stand at the right.
    const QRgb background = image.pixel(2, image.height() / 2);
    // Scans columns from the right and stops at the first with a pixel more than 24 grey levels
    // from the background, so faint shades do not count as ink.
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 24)
                return x;
    return -1;
}

} // namespace

// The empty field's caret stands at its right end, where typed text starts; the hint starts a
// small gap further left, so that the caret does not cover its first letter. Measured on the
// hint's first letter typed: it starts at the caret.
void TestLiveSearchDialog::hintKeepsClearOfTheCaret()
{
    Fixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
    QLineEdit *input = f.input();
    // Without focus the blinking caret is left out of the pictures; the hint and the text stand
    // where they stand with it.
    input->clearFocus();
    // The field's place in the dialog's coordinates, because the dialog is what gets grabbed. Both
    // pictures use the same area, so their columns can be compared.
    const QRect area(input->mapTo(f.dialog.get(), QPoint(0, 0)), input->size());
    // Taken while the field is empty and shows its hint; the letter inserted next replaces the
    // hint.
    const int hintEnd = rightmostInk(f.dialog->grab(area).toImage());
    input->insert(QStringLiteral("ن"));
    const int textEnd = rightmostInk(f.dialog->grab(area).toImage());
    QVERIFY(hintEnd >= 0 && textEnd >= 0);
    // Confirms the reference itself: the letter must end within 16 pixels of the right edge. In a
    // field 400 wide that means column 384 or beyond.
    QVERIFY2(textEnd >= input->width() - 16,
             qPrintable(QStringLiteral("text to %1 of %2").arg(textEnd).arg(input->width())));
    // The hint must end at least 4 columns left of the letter: with the letter at 390, the hint
    // may reach 386 at most.
    QVERIFY2(textEnd - hintEnd >= 4, qPrintable(QStringLiteral("text to %1, hint to %2").arg(textEnd).arg(hintEnd)));
}

QTEST_MAIN(TestLiveSearchDialog)
#include "tst_live_search_dialog.moc"
