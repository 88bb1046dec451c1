// A press on the player's time bar away from the knob brings the knob there: its centre, as drawn,
// stands under the pointer, near either end of the bar as well as in between. The bar tells
// assistive technology where the video is and how long it runs, and its keys seek at once.
#include "features/player/views/player_controls.h"
#include "ui/theme/app_theme.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <optional>

namespace {

// The drawn knob's centre along the bar: the middle of the pixels in the knob's colour on a line
// above the groove, which only the knob reaches.
std::optional<double> drawnKnobCentre(QSlider *slider)
{
    const QImage image = slider->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio();
    const int y = int(std::lround((slider->height() / 2.0 - 5) * ratio));
    const QColor knob = AppTheme::color(AppTheme::Colors::highlight);
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - knob.red()) + std::abs(c.green() - knob.green()) + std::abs(c.blue() - knob.blue())
            < 60) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    if (left < 0)
        return std::nullopt;
    return (left + right + 1) / 2.0 / ratio;
}

} // namespace

class TestPlayerTimeBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void pressPutsTheKnobUnderThePointer_data();
    void pressPutsTheKnobUnderThePointer();
    void tellsItsPlaceAndLength();
    void keysSeek_data();
    void keysSeek();
};

void TestPlayerTimeBar::pressPutsTheKnobUnderThePointer_data()
{
    QTest::addColumn<double>("along"); // share of the bar's width from its left end
    QTest::addColumn<int>("fromEnd"); // or pixels from its right end (when along is below 0)
    QTest::newRow("a quarter") << 0.25 << 0;
    QTest::newRow("the middle") << 0.5 << 0;
    QTest::newRow("three quarters") << 0.75 << 0;
    QTest::newRow("near the start") << 0.012 << 0;
    QTest::newRow("near the end") << -1.0 << 12;
}

void TestPlayerTimeBar::pressPutsTheKnobUnderThePointer()
{
    QFETCH(double, along);
    QFETCH(int, fromEnd);
    PlayerControls::BottomBlock block;
    block.resize(1280, block.preferredHeight());
    block.show();
    QVERIFY(QTest::qWaitForWindowExposed(&block));
    QSlider *slider = block.slider();
    slider->setRange(0, 180'000); // a clip of three minutes
    slider->setValue(0);
    QCoreApplication::processEvents();
    const std::optional<double> atStart = drawnKnobCentre(slider);
    QVERIFY(atStart && *atStart < 12);

    const int x = along >= 0 ? int(std::lround(along * slider->width())) : slider->width() - fromEnd;
    const QPoint press(x, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, press);
    QVERIFY(slider->isSliderDown()); // held as a drag from the knob's new place
    QCoreApplication::processEvents();
    const std::optional<double> centre = drawnKnobCentre(slider);
    QVERIFY(centre);
    QVERIFY2(std::abs(*centre - x) <= 2.0,
             qPrintable(QStringLiteral("knob at %1, pointer at %2 of %3").arg(*centre).arg(x).arg(slider->width())));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, press);
}

void TestPlayerTimeBar::tellsItsPlaceAndLength()
{
    PlayerControls::BottomBlock block;
    QSlider *slider = block.slider();
    slider->setRange(0, 180'000);
    slider->setValue(45'000);
    block.setTimes(QStringLiteral("00:45"), QStringLiteral("03:00"));
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(slider);
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::Slider);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("نوار زمان"));
    QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("00:45 از 03:00"));
    QAccessibleValueInterface *value = bar->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 45'000);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 180'000);
    QVERIFY(bar->state().focusable);
}

void TestPlayerTimeBar::keysSeek_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected"); // where the seek goes, -1 for none
    QTest::newRow("right: a step on") << 60'000 << int(Qt::Key_Right) << 70'000;
    QTest::newRow("left: a step back") << 60'000 << int(Qt::Key_Left) << 50'000;
    QTest::newRow("up: a step on") << 60'000 << int(Qt::Key_Up) << 70'000;
    QTest::newRow("down: a step back") << 60'000 << int(Qt::Key_Down) << 50'000;
    QTest::newRow("page up: a minute on") << 60'000 << int(Qt::Key_PageUp) << 120'000;
    QTest::newRow("page down: a minute back") << 90'000 << int(Qt::Key_PageDown) << 30'000;
    QTest::newRow("home: the start") << 60'000 << int(Qt::Key_Home) << 0;
    QTest::newRow("end: the end") << 60'000 << int(Qt::Key_End) << 180'000;
    QTest::newRow("left near the start: the start") << 4'000 << int(Qt::Key_Left) << 0;
    QTest::newRow("right near the end: the end") << 175'000 << int(Qt::Key_Right) << 180'000;
    QTest::newRow("another key: no seek") << 60'000 << int(Qt::Key_A) << -1;
}

void TestPlayerTimeBar::keysSeek()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, expected);
    PlayerControls::BottomBlock block;
    QList<int> seeks;
    block.setKeySeek([&seeks](int valueMs) { seeks << valueMs; });
    QSlider *slider = block.slider();
    slider->setRange(0, 180'000);
    slider->setSingleStep(10'000);
    slider->setPageStep(60'000);
    slider->setValue(from);
    QTest::keyClick(slider, Qt::Key(key));
    QCOMPARE(seeks, expected < 0 ? QList<int>() : QList<int>{expected});
    if (expected >= 0)
        QCOMPARE(slider->value(), expected);
}

QTEST_MAIN(TestPlayerTimeBar)
#include "tst_player_time_bar.moc"
