/*
 * Checks the hero slider: its sizes for a given width, which title is selected over time and under
 * the pointer, and what the panel, cards and backdrop then show. Time is driven by a manual clock
 * created before the slider, so the eight-second advance and the 120 ms hover delay can be tested
 * to the millisecond. Pointer movement is imitated by events sent to single widgets, which means a
 * test must enter or leave each widget it cares about. Text order is checked by laying the text
 * out again and comparing where its parts are drawn. Motion runs at scale 0 except in the
 * cross-fade test, which sets the scale to 1 and restores it.
 */
#include "features/home/views/top_hero_slider.h"
#include "ui/elided_text.h"
#include "ui/cards/imdb_rating_label.h"
#include "ui/cards/network_cover_image.h"
#include "ui/cards/poster_tile.h"
#include "ui/cards/top_hero_slider_parts.h"
#include "line_ink.h"
#include "manual_scheduler.h"
#include "wait_for.h"
#include "ui/motion.h"
#include "ui/network_image_loader.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QGraphicsOpacityEffect>
#include <QScopeGuard>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Without a backdrop argument the item gets an address of its own built from the id, so
// neighbouring titles differ in background. An item with no backdrop at all has to be made by
// resetting the field afterwards.
HomeMediaItem makeItem(int id, std::optional<QString> backdrop = std::nullopt)
{
    HomeMediaItem item;
    item.id = QStringLiteral("rail-0-%1").arg(id);
    item.title = QStringLiteral("Title %1").arg(id);
    item.posterUrl = QStringLiteral("http://127.0.0.1:1/media/poster-%1.png").arg(id);
    item.postId = id;
    item.backdropUrl = backdrop ? backdrop : QStringLiteral("http://127.0.0.1:1/media/backdrop-%1.png").arg(id);
    return item;
}

// Ids start at 100, so the title "Title 102" or the id "rail-0-102" belongs to card index 2 and
// can't be confused with the index itself.
QList<HomeMediaItem> makeItems(int count)
{
    QList<HomeMediaItem> items;
    for (int i = 0; i < count; ++i)
        items.append(makeItem(100 + i));
    return items;
}

// findChildren follows the object tree, which need not be the order on screen, so the cards are
// sorted by their cardIndex property. Tests can then use cards[i] for title i.
QList<QWidget *> cardsOf(QWidget *slider)
{
    QList<QWidget *> cards = slider->findChildren<QWidget *>(QStringLiteral("heroRailCard"));
    std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) {
        return a->property("cardIndex").toInt() < b->property("cardIndex").toInt();
    });
    return cards;
}

// Delivered at once and to this widget alone; its parents hear nothing. Tests that need the
// slider, the rail and a card to be entered send an event to each of them.
void enter(QWidget *w)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

QString elidedText(QWidget *slider, const QString &name)
{
    // A missing child gives a null pointer, which the cast passes on, so the caller sees an empty
    // string and a failed comparison, not a crash.
    auto *text = dynamic_cast<ElidedText *>(slider->findChild<QWidget *>(name));
    return text ? text->text() : QString();
}

QString panelTitle(QWidget *slider)
{
    return elidedText(slider, QStringLiteral("heroTitle"));
}

// Finds a single caption, so it is used with sliders that hold one title.
QString cardCaption(QWidget *slider)
{
    return elidedText(slider, QStringLiteral("heroCardCaption"));
}

// The backdrop layers of a slider, once those it let go are deleted.
QList<QWidget *> backdropLayers(QWidget *slider)
{
    // deleteLater only posts an event. Flushing those events here keeps a discarded layer from
    // being counted, and it also clears the QPointers that tests hold to such layers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return slider->findChildren<QWidget *>(QStringLiteral("heroBackdrop"));
}

// Where the cursor before text[at] is drawn when the text is laid out on one line in the given
// base direction.
double cursorX(const QString &text, const QFont &font, Qt::LayoutDirection direction, qsizetype at)
{
    // The base direction is set explicitly because it decides the order of mixed runs: the same
    // Latin and Persian text places its parts differently in the two directions.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.cursorToX(int(at));
}

// Where the middle of text[from, from + length) is drawn on one line in the given base direction.
double drawnCentre(const QString &text, const QFont &font, Qt::LayoutDirection direction, qsizetype from,
                   qsizetype length)
{
    // In a right-to-left run the first cursor is the right edge and the last the left one. The
    // mean is the same either way: edges at 0 and 40 give 20 in both directions.
    return (cursorX(text, font, direction, from) + cursorX(text, font, direction, from + length)) / 2;
}

// The labels of a row of pills, as a screen reader gets them (one a line).
QStringList pillLabels(const QWidget *row)
{
    // Empty parts are skipped so that a row without pills gives an empty list; a plain split would
    // return one empty label.
    return row->accessibleName().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The slots run in declaration order. Each test builds its own slider, and tests that depend on
// time declare their clock ahead of it, so the clock is destroyed after the slider that uses it.
class TestTopHeroSlider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void geometry_data();
    void geometry();
    void heightFollowsWidth();
    void advancesEveryEightSeconds();
    void fewTitlesNeverAdvance();
    void hoverPausesAdvance();
    void railExitResumesAdvanceOverStage();
    void restingPointerSelectsAfterDelay();
    void sweepSelectsOnlyLastCard();
    void clickSelectsThenReports();
    void clickCancelsPendingHoverSelection();
    void newTitlesKeepOrClampSelection();
    void captions_data();
    void captions();
    void panelTexts();
    void backgroundFallsBackToPoster();
    void sameBackgroundDoesNotCrossFade();
    void backdropsCrossFadeBothWays();
    void hostileTitleDoesNotRunIntoTheYear();
    void panelTitleKeepsItsYearAfterIt_data();
    void panelTitleKeepsItsYearAfterIt();
    void pillsReadInTheirOwnDirection_data();
    void pillsReadInTheirOwnDirection();

private:
    // Owns the loader whose plain pointer is handed out as the shared one; it lives as long as the
    // test object and so through every test.
    std::unique_ptr<NetworkImageLoader> m_loader;
};

void TestTopHeroSlider::initTestCase()
{
    // Fades end at once at this scale, so tests can look at the finished state right after moving
    // the clock. The cross-fade test changes it for its own run.
    Motion::setDurationScale(0);
    m_loader = std::make_unique<NetworkImageLoader>(QString());
    NetworkImageLoader::setShared(m_loader.get());
}

void TestTopHeroSlider::geometry_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<double>("inset");
    QTest::addColumn<double>("panel");
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("card");
    QTest::addColumn<double>("height");
    // card: (w - 2 inset - gap - panel - (c - 1) * 12) / c, clamped to 92..190
    QTest::newRow("1000 compact") << 1000.0 << true << 30.0 << 280.0 << 10.0 << (650.0 - 48) / 5 << 340.0;
    // Insets of 40, a gap of 12, a panel of 440 and five card gaps leave 1600 - 80 - 12 - 440 - 60
    // = 1008, or 168 for each of six cards. Most later tests use this width.
    QTest::newRow("1600 wide") << 1600.0 << false << 40.0 << 440.0 << 12.0 << 168.0 << 464.0;
    // The last compact width: five cards of about 146. One pixel more brings six cards, a larger
    // gap and another panel width, and the card drops to about 113.9.
    QTest::newRow("1179 still compact") << 1179.0 << true << 35.37 << 320.0 << 10.0
                                        << (1179 - 70.74 - 10 - 320 - 48) / 5 << 377.28;
    QTest::newRow("1180 wide") << 1180.0 << false << 35.4 << 354.0 << 12.0 << (1180 - 70.8 - 12 - 354 - 60) / 6
                               << 380.0;
    // (600 - 36 - 10 - 220 - 48) / 5 = 57.2, which the lower limit raises to 92.
    QTest::newRow("600 small cards raised to 92") << 600.0 << true << 18.0 << 220.0 << 10.0 << 92.0 << 340.0;
    // What is left is 200 - 32 - 10 - 220 - 48 = -110. A negative remainder is not clamped to 92
    // like a small one but replaced by a fixed 120.
    QTest::newRow("no room gives 120") << 200.0 << true << 16.0 << 220.0 << 10.0 << 120.0 << 340.0;
    // 1808 / 6 is about 301, cut to 190. Inset, panel and height are at their upper limits as
    // well.
    QTest::newRow("2400 capped") << 2400.0 << false << 40.0 << 440.0 << 12.0 << 190.0 << 540.0;
}

void TestTopHeroSlider::geometry()
{
    QFETCH(double, width);
    QFETCH(bool, compact);
    QFETCH(double, inset);
    QFETCH(double, panel);
    QFETCH(double, gap);
    QFETCH(double, card);
    QFETCH(double, height);
    // The second argument is the window width. It is 0 here because each row has a finite width,
    // which must be enough by itself.
    const TopHeroSlider::Geometry g = TopHeroSlider::geometryFor(width, 0);
    QCOMPARE(g.compact, compact);
    QCOMPARE(g.cardsInView, compact ? 5 : 6);
    QVERIFY(std::abs(g.sideInset - inset) < 1e-9);
    QVERIFY(std::abs(g.panelWidth - panel) < 1e-9);
    QCOMPARE(g.panelGap, gap);
    QVERIFY2(std::abs(g.cardWidth - card) < 1e-9, qPrintable(QString::number(g.cardWidth)));
    // Posters are 2 : 3, and the rail adds 44 to the poster's height: a card of 168 gives 252 and
    // a rail of 296.
    QVERIFY(std::abs(g.posterHeight - 1.5 * card) < 1e-9);
    QVERIFY(std::abs(g.railHeight - (44 + 1.5 * card)) < 1e-9);
    QVERIFY2(std::abs(g.height - height) < 1e-9, qPrintable(QString::number(g.height)));
}

void TestTopHeroSlider::heightFollowsWidth()
{
    ManualScheduler clock;
    // An unbounded width takes the window's.
    const auto fromWindow = TopHeroSlider::geometryFor(std::numeric_limits<double>::infinity(), 1600);
    // The same card as in the row for 1600, so the window's width has gone through the whole
    // calculation.
    QCOMPARE(fromWindow.cardWidth, 168.0);
    QCOMPARE(TopHeroSlider::geometryFor(std::nan(""), 1000).height, 340.0);

    TopHeroSlider slider(makeItems(3), nullptr);
    // The widget is 10 taller than the height in its geometry. This is where the 474 used for
    // resizing in the later tests comes from.
    QCOMPARE(slider.heightForWidth(1600), 464 + 10);
    slider.resize(1600, slider.heightForWidth(1600));
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    const QList<QWidget *> cards = cardsOf(&slider);
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards[0]->width(), 168);
    QVERIFY(cards[1]->x() - cards[0]->x() == 168 + 12);
    // The rail sits on the left and the panel on the right, whatever the application's direction.
    QWidget *rail = slider.findChild<QWidget *>(QStringLiteral("heroRail"));
    QWidget *panel = slider.findChild<QWidget *>(QStringLiteral("heroInfoPanel"));
    QCOMPARE(rail->x(), 40);
    QCOMPARE(panel->geometry().right() + 1, 1600 - 40);
    QCOMPARE(panel->width(), 440);
    // The panel is as high as the rail, 296, and the next check puts its lower edge at 464, so the
    // extra 10 lie below it.
    QCOMPARE(panel->height(), 44 + 252);
    QCOMPARE(panel->geometry().bottom() + 1, 464);

    // Without titles the slider asks for no height and has no selection, which is reported as -1
    // rather than 0.
    TopHeroSlider empty({}, nullptr);
    QCOMPARE(empty.heightForWidth(1600), 0);
    QCOMPARE(empty.state().selectedIndex(), -1);
}

void TestTopHeroSlider::advancesEveryEightSeconds()
{
    ManualScheduler clock;
    TopHeroSlider slider(makeItems(3), nullptr);
    slider.resize(1600, 474);
    QCOMPARE(slider.state().selectedIndex(), 0);
    QCOMPARE(panelTitle(&slider), QStringLiteral("Title 100"));
    // One millisecond before the period ends nothing may have changed; the next one brings the
    // step.
    clock.advance(7999ms);
    QCOMPARE(slider.state().selectedIndex(), 0);
    clock.advance(1ms);
    QCOMPARE(slider.state().selectedIndex(), 1);
    QCOMPARE(panelTitle(&slider), QStringLiteral("Title 101"));
    QCOMPARE(slider.state().backgroundUrl(), QStringLiteral("http://127.0.0.1:1/media/backdrop-101.png"));
    clock.advance(8s);
    QCOMPARE(slider.state().selectedIndex(), 2);
    // The third step goes from the last title back to the first, so the advance runs in a circle.
    clock.advance(8s);
    QCOMPARE(slider.state().selectedIndex(), 0);
}

void TestTopHeroSlider::fewTitlesNeverAdvance()
{
    ManualScheduler clock;
    TopHeroSlider one(makeItems(1), nullptr);
    TopHeroSlider none({}, nullptr);
    // Five periods pass. A single title must stay selected, and an empty slider must not turn its
    // -1 into an index.
    clock.advance(40s);
    QCOMPARE(one.state().selectedIndex(), 0);
    QCOMPARE(none.state().selectedIndex(), -1);
}

void TestTopHeroSlider::hoverPausesAdvance()
{
    ManualScheduler clock;
    TopHeroSlider slider(makeItems(3), nullptr);
    slider.resize(1600, 474);
    QWidget *stage = slider.findChild<QWidget *>(QStringLiteral("heroStage"));
    enter(&slider);
    enter(stage);
    // Three whole periods pass under the pointer, which would have brought the selection round to
    // 0 again, so the check shows less than it seems; the rail part below uses two periods, after
    // which a running advance would show.
    clock.advance(24s);
    QCOMPARE(slider.state().selectedIndex(), 0);
    leave(stage);
    leave(&slider);
    clock.advance(8s);
    QCOMPARE(slider.state().selectedIndex(), 1);
    // Entering the rail from outside pauses too.
    QWidget *rail = slider.findChild<QWidget *>(QStringLiteral("heroRail"));
    enter(&slider);
    enter(rail);
    clock.advance(16s);
    QCOMPARE(slider.state().selectedIndex(), 1);
}

void TestTopHeroSlider::railExitResumesAdvanceOverStage()
{
    ManualScheduler clock;
    TopHeroSlider slider(makeItems(3), nullptr);
    slider.resize(1600, 474);
    QWidget *rail = slider.findChild<QWidget *>(QStringLiteral("heroRail"));
    // Both widgets are entered because an event sent to the rail does not reach the slider. Later
    // only the rail is left, as when the pointer moves back onto the stage.
    enter(&slider);
    enter(rail);
    QVERIFY(slider.state().hovering());
    // Back onto the stage: only the rail reports its exit, and the advance resumes.
    leave(rail);
    QVERIFY(!slider.state().hovering());
    clock.advance(8s);
    QCOMPARE(slider.state().selectedIndex(), 1);
}

void TestTopHeroSlider::restingPointerSelectsAfterDelay()
{
    ManualScheduler clock;
    TopHeroSlider slider(makeItems(4), nullptr);
    slider.resize(1600, 474);
    const QList<QWidget *> cards = cardsOf(&slider);
    enter(&slider);
    enter(cards[2]);
    // The hover delay is 120 ms, tested on both sides of its end: nothing at 119, the selection at
    // 120.
    clock.advance(119ms);
    QCOMPARE(slider.state().selectedIndex(), 0);
    clock.advance(1ms);
    QCOMPARE(slider.state().selectedIndex(), 2);
    QCOMPARE(panelTitle(&slider), QStringLiteral("Title 102"));
    // Entering the selected card again starts nothing.
    const int armed = int(clock.requestedDelays.size());
    leave(cards[2]);
    enter(cards[2]);
    // Counts the timers asked for so far. An equal count proves that no new delay was started,
    // which the unchanged selection alone would not show.
    QCOMPARE(int(clock.requestedDelays.size()), armed);
}

void TestTopHeroSlider::sweepSelectsOnlyLastCard()
{
    ManualScheduler clock;
    TopHeroSlider slider(makeItems(4), nullptr);
    slider.resize(1600, 474);
    const QList<QWidget *> cards = cardsOf(&slider);
    enter(&slider);
    enter(cards[1]);
    clock.advance(60ms);
    leave(cards[1]);
    enter(cards[3]);
    // Card 1 was entered at 0 ms and left at 60, card 3 entered at 60. Now, at 120 ms, card 1
    // would have been selected had leaving it not cancelled its delay.
    clock.advance(60ms); // card 1's 120 ms have passed
    QCOMPARE(slider.state().selectedIndex(), 0);
    clock.advance(59ms);
    QCOMPARE(slider.state().selectedIndex(), 0);
    // 180 ms in total, exactly 120 after card 3 was entered.
    clock.advance(1ms);
    QCOMPARE(slider.state().selectedIndex(), 3);
    clock.advance(1s);
    QCOMPARE(slider.state().selectedIndex(), 3);
}

void TestTopHeroSlider::clickSelectsThenReports()
{
    ManualScheduler clock;
    QList<QPair<QString, int>> taps;
    TopHeroSlider *raw = nullptr;
    // The callback reads the selection at the moment it is called, which is what proves the order.
    // It goes through raw because the slider does not exist yet when the lambda is created.
    auto slider = std::make_unique<TopHeroSlider>(makeItems(4), [&taps, &raw](const HomeMediaItem &item) {
        taps.append({item.id, raw->state().selectedIndex()});
    });
    raw = slider.get();
    slider->resize(1600, 474);
    slider->show();
    QVERIFY(QTest::qWaitForWindowExposed(slider.get()));
    const QList<QWidget *> cards = cardsOf(slider.get());
    QTest::mouseClick(cards[2], Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(taps.size(), 1);
    QCOMPARE(taps[0].first, QStringLiteral("rail-0-102"));
    QCOMPARE(taps[0].second, 2); // selected before the title was handed over
    QCOMPARE(slider->state().selectedIndex(), 2);
    // The stage and the panel are not clickable.
    QTest::mouseClick(slider->findChild<QWidget *>(QStringLiteral("heroInfoPanel")), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(taps.size(), 1);
}

void TestTopHeroSlider::clickCancelsPendingHoverSelection()
{
    ManualScheduler clock;
    int tapped = 0;
    TopHeroSlider slider(makeItems(4), [&tapped](const HomeMediaItem &) { ++tapped; });
    slider.resize(1600, 474);
    const QList<QWidget *> cards = cardsOf(&slider);
    enter(cards[3]);
    clock.advance(50ms);
    // Card 3 was entered 50 ms ago and its delay is still running. The click must end it, or the
    // selection would jump from 1 to 3 at 120 ms.
    QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(slider.state().selectedIndex(), 1);
    clock.advance(500ms);
    QCOMPARE(slider.state().selectedIndex(), 1);
    QCOMPARE(tapped, 1);
    // A hover or click selection does not restart the period: the tick at 8 s still comes.
    clock.advanceTo(8000);
    // The clock was at 550 ms. The step at 8000 starts from the clicked title, so it goes from 1
    // to 2 and not from the 0 selected at the start.
    QCOMPARE(slider.state().selectedIndex(), 2);
}

void TestTopHeroSlider::newTitlesKeepOrClampSelection()
{
    ManualScheduler clock;
    TopHeroSlider slider(makeItems(4), nullptr);
    slider.resize(1600, 474);
    // Three steps: 0, 1, 2, 3.
    clock.advance(24s);
    QCOMPARE(slider.state().selectedIndex(), 3);
    slider.setItems(makeItems(5));
    QCOMPARE(slider.state().selectedIndex(), 3);
    // Index 3 no longer exists among two titles, so the selection moves to the last one, 1. With
    // five titles it could stay where it was.
    slider.setItems(makeItems(2));
    QCOMPARE(slider.state().selectedIndex(), 1);
    QCOMPARE(cardsOf(&slider).size(), 2);
    slider.setItems({});
    QCOMPARE(slider.state().selectedIndex(), -1);
    QCOMPARE(slider.heightForWidth(1600), 0);
    // Two periods pass with no titles. The selection must then begin at 0 when titles arrive, with
    // no steps saved up from the empty time.
    clock.advance(16s);
    slider.setItems(makeItems(3));
    QCOMPARE(slider.state().selectedIndex(), 0);
}

void TestTopHeroSlider::captions_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariant>("year");
    QTest::addColumn<QVariant>("season");
    QTest::addColumn<QVariant>("episode");
    QTest::addColumn<QString>("caption");
    // An invalid QVariant stands for an absent field. A QVariant holding a null QString is still
    // valid, which is how the empty season label row sets the field to an empty text.
    const QVariant none;
    // Title and year are each isolated.
    QTest::newRow("year appended") << "Dune" << QVariant(QStringLiteral(" 2021 ")) << none << none
                                   << "\u2068Dune\u2069 \u20682021\u2069";
    QTest::newRow("title holds the year")
        << "Dune 2021" << QVariant(QStringLiteral("2021")) << none << none << "Dune 2021";
    QTest::newRow("no year") << "Dune" << none << none << none << "Dune";
    QTest::newRow("blank year") << "Dune" << QVariant(QStringLiteral("  ")) << none << none << "Dune";
    QTest::newRow("series with season") << "Dark" << QVariant(QStringLiteral("2017"))
                                        << QVariant(QStringLiteral("فصل 2")) << none << "Dark";
    QTest::newRow("empty season label still counts")
        << "Dark" << QVariant(QStringLiteral("2017")) << QVariant(QString()) << none << "Dark";
    QTest::newRow("episode label without year")
        << "Dark" << none << none << QVariant(QStringLiteral("قسمت 3")) << "Dark";
}

void TestTopHeroSlider::captions()
{
    QFETCH(QString, title);
    QFETCH(QVariant, year);
    QFETCH(QVariant, season);
    QFETCH(QVariant, episode);
    QFETCH(QString, caption);
    HomeMediaItem item = makeItem(1);
    item.title = title;
    if (year.isValid())
        item.releaseYear = year.toString();
    if (season.isValid())
        item.seasonLabel = season.toString();
    if (episode.isValid())
        item.episodeLabel = episode.toString();
    // The caption is checked three times: from the function, on the card and on the panel, so the
    // widgets can't drift apart from the function or from each other.
    QCOMPARE(HeroSliderParts::titleWithRelease(item), caption);

    ManualScheduler clock;
    TopHeroSlider slider({item}, nullptr);
    slider.resize(1600, 474);
    QCOMPARE(cardCaption(&slider), caption);
    QCOMPARE(panelTitle(&slider), caption);
}

void TestTopHeroSlider::panelTexts()
{
    HomeMediaItem item = makeItem(7);
    item.title = QStringLiteral("Inception");
    item.faName = QStringLiteral(" تلقین ");
    item.ratingText = QStringLiteral("7.4/10");
    item.vote = QStringLiteral("2300");
    item.genre = QStringLiteral(" علمی تخیلی ");
    item.description = QStringLiteral("  خلاصه  ");
    // The Persian name is trimmed before it is used. It serves as a subtitle because it differs
    // from the title.
    QCOMPARE(HeroSliderParts::heroSubtitle(item), QStringLiteral("تلقین"));
    // The rating pill leaves out "/10", and the numbers are isolated so that they keep their place
    // beside Persian text. The order is rating, votes, genre.
    QCOMPARE(HeroSliderParts::heroPills(item),
             (QStringList{QStringLiteral("IMDb \u20687.4\u2069"), QStringLiteral("(\u20682300\u2069 رای)"),
                          QStringLiteral("علمی تخیلی")}));

    HomeMediaItem bare = makeItem(8);
    bare.title = QStringLiteral("Same");
    // Equal to the title once the trailing blank is gone, so it would only repeat the title and no
    // subtitle is made.
    bare.faName = QStringLiteral("Same ");
    bare.vote = QString();
    bare.genre = QStringLiteral("  ");
    bare.description = QStringLiteral("   ");
    QCOMPARE(HeroSliderParts::heroSubtitle(bare), QString());
    QVERIFY(HeroSliderParts::heroPills(bare).isEmpty());

    ManualScheduler clock;
    TopHeroSlider slider({item, bare}, nullptr);
    slider.resize(1600, 474);
    slider.show();
    auto *body = slider.findChild<QWidget *>(QStringLiteral("heroPills"))->parentWidget();
    auto *info = dynamic_cast<HeroSliderParts::InfoBody *>(body);
    QVERIFY(info);
    auto *title = info->findChild<QWidget *>(QStringLiteral("heroTitle"));
    auto *subtitle = info->findChild<QWidget *>(QStringLiteral("heroSubtitle"));
    auto *pills = info->findChild<QWidget *>(QStringLiteral("heroPills"));
    auto *plot = info->findChild<QLabel *>(QStringLiteral("heroPlot"));
    QVERIFY(title && subtitle && pills && plot);
    QVERIFY(!subtitle->isHidden());
    QCOMPARE(subtitle->accessibleName(), QStringLiteral("تلقین"));
    QVERIFY(!pills->isHidden());
    QCOMPARE(pillLabels(pills).size(), 3);
    QVERIFY(!plot->isHidden());
    QCOMPARE(plot->text(), QStringLiteral("  خلاصه  ")); // the plot unchanged
    // The widgets found above are read again after the step: the panel updates them in place and
    // hides those without text, so no text of the first title may remain.
    clock.advance(8s);
    QCOMPARE(title->accessibleName(), QStringLiteral("Same"));
    QVERIFY(subtitle->isHidden());
    QVERIFY(pills->isHidden());
    QVERIFY(pillLabels(pills).isEmpty());
    QVERIFY(plot->isHidden());

    // Each card: the shared cover of its poster with the rating label ("-/10" without a rating).
    const QList<QWidget *> cards = cardsOf(&slider);
    QCOMPARE(cards.size(), 2);
    const QStringList ratings{QStringLiteral("7.4/10"), QStringLiteral("-/10")};
    const QStringList posters{item.posterUrl, bare.posterUrl};
    for (int i = 0; i < 2; ++i) {
        auto *poster = cards[i]->findChild<NetworkCoverImage *>(QStringLiteral("heroCardPoster"));
        QVERIFY(poster);
        QCOMPARE(poster->accessibleDescription(), posters[i]);
        auto *rating = poster->findChild<ImdbRatingLabel *>();
        QVERIFY(rating);
        QCOMPARE(rating->text(), ratings[i]);
        // In the poster's lower left corner.
        QCOMPARE(rating->x(), 8);
        // The label's lower edge must lie inside the poster and within 12 pixels of its bottom.
        QVERIFY(rating->geometry().bottom() < poster->height() && rating->geometry().bottom() > poster->height() - 12);
    }
}

void TestTopHeroSlider::backgroundFallsBackToPoster()
{
    ManualScheduler clock;
    HomeMediaItem blank = makeItem(1, QStringLiteral("  "));
    HomeMediaItem absent = makeItem(2);
    // makeItem always fills in a backdrop, so the field is emptied here to get the absent case, as
    // opposed to the blank one above.
    absent.backdropUrl.reset();
    HomeMediaItem padded = makeItem(3, QStringLiteral(" http://127.0.0.1:1/b.png "));
    TopHeroSlider slider({blank, absent, padded}, nullptr);
    QCOMPARE(slider.state().backgroundUrl(), blank.posterUrl);
    clock.advance(8s);
    QCOMPARE(slider.state().backgroundUrl(), absent.posterUrl);
    clock.advance(8s);
    // The address is used without the blanks around it.
    QCOMPARE(slider.state().backgroundUrl(), QStringLiteral("http://127.0.0.1:1/b.png"));
}

void TestTopHeroSlider::sameBackgroundDoesNotCrossFade()
{
    ManualScheduler clock;
    const QString shared = QStringLiteral("http://127.0.0.1:1/media/shared.png");
    TopHeroSlider slider({makeItem(1, shared), makeItem(2, shared), makeItem(3)}, nullptr);
    slider.resize(1600, 474);
    const auto layers = [&slider] { return backdropLayers(&slider); };
    QCOMPARE(layers().size(), 1);
    // A QPointer, because the layer is expected to be deleted later in the test: it turns null by
    // itself, while a plain pointer would dangle.
    const QPointer<QWidget> first = layers().constFirst();
    clock.advance(8s);
    QCOMPARE(slider.state().selectedIndex(), 1);
    QCOMPARE(layers().size(), 1);
    QCOMPARE(layers().constFirst(), first.data()); // the same picture stays, no fade
    clock.advance(8s);
    QCOMPARE(slider.state().selectedIndex(), 2);
    // A new address fades in over the old picture, which goes once covered.
    QCOMPARE(layers().size(), 1);
    // The layers() call just above has flushed the posted deletions; without it the old layer
    // could still be waiting to be deleted.
    QVERIFY(first.isNull());
}

void TestTopHeroSlider::backdropsCrossFadeBothWays()
{
    // Halfway through the 540 ms, the new picture has faded in as far as the old one has faded out.
    Motion::setDurationScale(1);
    // Runs on every way out, including the early return of a failed check, so the tests that
    // follow find the scale at 0 again.
    const auto restore = qScopeGuard([] { Motion::setDurationScale(0); });
    ManualScheduler clock;
    TopHeroSlider slider({makeItem(1), makeItem(2)}, nullptr);
    slider.resize(1600, 474);
    const auto layers = [&slider] { return backdropLayers(&slider); };
    const QPointer<QWidget> old = layers().constFirst();
    clock.advance(8s);
    QCOMPARE(layers().size(), 2);
    // The old layer is known by its pointer, so the test does not depend on the order in which the
    // two are listed.
    const QPointer<QWidget> fresh = layers().constLast() == old.data() ? layers().constFirst() : layers().constLast();
    QList<QVariantAnimation *> animations;
    for (QWidget *layer : layers())
        animations += layer->findChildren<QVariantAnimation *>();
    // One animation for each layer. They are paused and set by hand to 270 of 540 ms, so real time
    // has no influence on the values read.
    QCOMPARE(animations.size(), 2);
    for (QVariantAnimation *a : animations) {
        QCOMPARE(a->duration(), 540);
        a->pause();
        a->setCurrentTime(270);
    }
    const auto opacity = [](QWidget *w) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
        // No opacity can be -1, so a layer without an effect fails the comparisons below instead
        // of passing as fully visible.
        return effect ? effect->opacity() : -1.0;
    };
    const double eased = Motion::easeOutCubic().valueForProgress(0.5);
    QVERIFY2(qAbs(opacity(fresh) - eased) < 1e-6, qPrintable(QString::number(opacity(fresh))));
    // The two opacities add up to 1 on the same curve. The old layer fades along with the new one
    // rather than staying solid beneath it.
    QVERIFY2(qAbs(opacity(old) - (1 - eased)) < 1e-6, qPrintable(QString::number(opacity(old))));
    // Setting the time to the full duration ends the animations even though they are paused, and
    // that lets the old layer go.
    for (QVariantAnimation *a : animations)
        a->setCurrentTime(540);
    WAIT_FOR(layers().size() == 1);
    QVERIFY(old.isNull());
    // The effect is removed once the fade is over, so the remaining layer is drawn directly.
    QVERIFY(!fresh->graphicsEffect());
}

void TestTopHeroSlider::hostileTitleDoesNotRunIntoTheYear()
{
    // A right-to-left override in a title ends with the title: the appended year still reads
    // "2013" from left to right, on the feed's cards as on the hero.
    HomeMediaItem item = makeItem(1);
    // U+202E is left open in the title. The isolate around the title closes it; otherwise it would
    // go on into the year and draw its digits in reverse.
    item.title = QStringLiteral("فیلم \u202Egnp.exe");
    item.releaseYear = QStringLiteral("2013");
    const QString caption = HeroSliderParts::titleWithRelease(item);
    QCOMPARE(PosterTile::titleWithRelease(item), caption);
    ManualScheduler clock;
    TopHeroSlider slider({item}, nullptr);
    slider.resize(1600, 474);
    QCOMPARE(cardCaption(&slider), caption);
    QCOMPARE(panelTitle(&slider), caption);

    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        // The title holds no digits, so this finds the appended year. Both base directions are
        // tried because the digits must keep their order in either.
        const qsizetype year = caption.indexOf(QStringLiteral("2013"));
        QVERIFY(year > 0);
        // Visually, each digit of the year sits to the right of the one before it (the cursor
        // between two digits moves right; at the run's edges it may belong to the text beside).
        for (qsizetype i = year + 1; i < year + 3; ++i)
            QVERIFY2(cursorX(caption, QFont(), direction, i) < cursorX(caption, QFont(), direction, i + 1),
                     qPrintable(QString::number(i - year)));
    }
}

void TestTopHeroSlider::panelTitleKeepsItsYearAfterIt_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("year");
    // true: the title is drawn to the left of the year (it reads left to right).
    QTest::addColumn<bool>("titleOnTheLeft");
    QTest::newRow("latin") << QStringLiteral("Inception") << QStringLiteral("2010") << true;
    QTest::newRow("latin words") << QStringLiteral("The Crown") << QStringLiteral("2016") << true;
    QTest::newRow("persian") << QStringLiteral("شهرزاد") << QStringLiteral("2015") << false;
    // The first strong letter is Persian, so the whole line reads from the right although its last
    // word is Latin.
    QTest::newRow("persian, latin inside") << QStringLiteral("فیلم Dune") << QStringLiteral("2021") << false;
}

void TestTopHeroSlider::panelTitleKeepsItsYearAfterIt()
{
    // The panel's title reads as the title's own language does: "Inception 2010" from the left,
    // "شهرزاد 2015" from the right; the year is never drawn before the title.
    QFETCH(QString, title);
    QFETCH(QString, year);
    QFETCH(bool, titleOnTheLeft);
    HomeMediaItem item = makeItem(1);
    item.title = title;
    item.releaseYear = year;
    ManualScheduler clock;
    TopHeroSlider slider({item}, nullptr);
    slider.resize(1600, 474);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    auto *panel = dynamic_cast<ElidedText *>(slider.findChild<QWidget *>(QStringLiteral("heroTitle")));
    QVERIFY(panel);
    // The whole caption. Title and year are located in it as text first, then the check looks at
    // where they are drawn.
    const QString shown = panel->accessibleName();
    const qsizetype titleAt = shown.indexOf(title);
    const qsizetype yearAt = shown.indexOf(year);
    QVERIFY(titleAt >= 0 && yearAt > titleAt);
    // The paragraph directions whose drawing is the panel's own (both, when the text is drawn
    // alike in either): in each the title stands on its side of the year.
    int matched = 0;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The direction the panel chose is found by its picture: a second text with the same font,
        // size and caption is drawn in each direction, and the one whose ink equals the panel's
        // tells how the panel drew it.
        ElidedText expected(shown, 2);
        expected.setFont(panel->font());
        expected.setTextDirection(direction);
        expected.resize(panel->size());
        if (inkOf(&expected) != inkOf(panel))
            continue;
        ++matched;
        const double titleX = drawnCentre(shown, panel->font(), direction, titleAt, title.size());
        const double yearX = drawnCentre(shown, panel->font(), direction, yearAt, year.size());
        QCOMPARE(titleX < yearX, titleOnTheLeft);
    }
    // Without a match the loop would have checked nothing, so a panel drawn differently from both
    // candidates has to fail here.
    QVERIFY(matched > 0);
}

void TestTopHeroSlider::pillsReadInTheirOwnDirection_data()
{
    QTest::addColumn<int>("pill");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // true: first is drawn to the left of second.
    QTest::addColumn<bool>("firstOnTheLeft");
    QTest::newRow("rating reads IMDb 7.4") << 0 << QStringLiteral("IMDb") << QStringLiteral("7.4") << true;
    // The number comes first in the text, but the label reads from the right, so it is drawn to
    // the right of the word.
    QTest::newRow("votes read from the right") << 1 << QStringLiteral("2300") << QStringLiteral("رای") << false;
    QTest::newRow("genre reads from the right") << 2 << QStringLiteral("علمی") << QStringLiteral("تخیلی") << false;
}

void TestTopHeroSlider::pillsReadInTheirOwnDirection()
{
    QFETCH(int, pill);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, firstOnTheLeft);
    HomeMediaItem item = makeItem(1);
    item.ratingText = QStringLiteral("7.4/10");
    item.vote = QStringLiteral("2300");
    item.genre = QStringLiteral("علمی تخیلی");
    ManualScheduler clock;
    TopHeroSlider slider({item}, nullptr);
    slider.resize(1600, 474);
    auto *row = dynamic_cast<HeroSliderParts::PillRow *>(slider.findChild<QWidget *>(QStringLiteral("heroPills")));
    QVERIFY(row);
    const QStringList labels = pillLabels(row);
    QCOMPARE(labels.size(), 3);
    const QString label = labels.at(pill);
    // The pill's own rule gives the direction for the layout, so a wrong choice there swaps the
    // two parts and fails the last check.
    const Qt::LayoutDirection direction = HeroSliderParts::PillRow::labelDirection(label);
    const qsizetype firstAt = label.indexOf(first);
    const qsizetype secondAt = label.indexOf(second);
    // The second part must also follow the first in the stored text; the drawn order then depends
    // on direction alone.
    QVERIFY(firstAt >= 0 && secondAt > firstAt);
    const double firstX = drawnCentre(label, row->font(), direction, firstAt, first.size());
    const double secondX = drawnCentre(label, row->font(), direction, secondAt, second.size());
    QCOMPARE(firstX < secondX, firstOnTheLeft);
}

QTEST_MAIN(TestTopHeroSlider)
#include "tst_top_hero_slider.moc"
