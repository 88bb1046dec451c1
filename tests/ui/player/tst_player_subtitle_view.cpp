// A subtitle stands wholly in the picture or wholly in the band under it, never across the edge
// between them, never under the controls while they show and never cut by the page's edge: at
// both window sizes, for every size of the text and every distance from the bottom the sheet
// offers, with the controls shown and hidden.
#include "features/player/views/player_subtitle_view.h"
#include "features/player/views/single_player_screen.h"
#include "ui/theme/app_theme.h"

#include <QImage>
#include <QTest>

namespace {

// The box and the text in colours of their own, to be told apart in the drawing.
const QColor kBox(255, 0, 0);
const QColor kInk(0, 255, 0);

struct Drawn
{
    int boxTop = -1, boxBottom = -1; // rows holding the box, bottom exclusive
    int inkTop = -1, inkBottom = -1;
};

Drawn drawnRows(QWidget &view)
{
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Drawn d;
    for (int y = 0; y < image.height(); ++y) {
        bool box = false, ink = false;
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 200)
                continue;
            box = box || (qRed(line[x]) > 200 && qGreen(line[x]) < 60);
            ink = ink || qGreen(line[x]) > 120;
        }
        if (box) {
            d.boxTop = d.boxTop < 0 ? y : d.boxTop;
            d.boxBottom = y + 1;
        }
        if (ink) {
            d.inkTop = d.inkTop < 0 ? y : d.inkTop;
            d.inkBottom = y + 1;
        }
    }
    return d;
}

} // namespace

class TestPlayerSubtitleView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void standsInThePictureOrInTheBand_data();
    void standsInThePictureOrInTheBand();
};

void TestPlayerSubtitleView::standsInThePictureOrInTheBand_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("controls"); // the controls' height while they show, 0 when hidden
    for (const QSize window : {QSize(1280, 800), QSize(1000, 700)})
        for (const int controls : {0, 120})
            QTest::addRow("%dx%d, controls %s", window.width(), window.height(), controls ? "shown" : "hidden")
                << window << controls;
}

void TestPlayerSubtitleView::standsInThePictureOrInTheBand()
{
    QFETCH(QSize, window);
    QFETCH(int, controls);
    // The sample clip's picture, 16:9, fitted in the window: a band above and below it.
    const QRect picture = SinglePlayerScreen::pictureRect(window, QSize(1280, 720), false);
    QVERIFY(picture.height() < window.height());
    PlayerSubtitleView view;
    view.resize(window);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setPicture(picture);
    view.setLift(controls, false);
    view.setText(QStringLiteral("پس از آن شب، پدرم دیگر هرگز به آن خانه برنگشت"));
    for (const double size : {18.1, 28.96, 45.0, 65.0}) {
        PlayerSubtitleView::Style style;
        style.visible = true;
        style.size = size;
        style.color = kInk;
        style.background = kBox;
        view.setStyle(style);
        for (int offset = 0; offset <= 80; offset += 5) {
            view.setBottomInset(offset, false);
            const Drawn d = drawnRows(view);
            const QString what = QStringLiteral("size %1, %2 px: box %3..%4, text %5..%6, picture %7..%8")
                                     .arg(size)
                                     .arg(offset)
                                     .arg(d.boxTop)
                                     .arg(d.boxBottom)
                                     .arg(d.inkTop)
                                     .arg(d.inkBottom)
                                     .arg(picture.top())
                                     .arg(picture.top() + picture.height());
            QVERIFY2(d.boxTop >= 0 && d.inkTop >= 0, qPrintable(what));
            const int pictureBottom = picture.top() + picture.height();
            const bool inPicture = d.boxTop >= picture.top() && d.boxBottom <= pictureBottom;
            const bool inBand = d.boxTop >= pictureBottom && d.boxBottom <= window.height();
            QVERIFY2(inPicture || inBand, qPrintable(what));
            // Not under the controls, and the whole text inside its box.
            QVERIFY2(d.boxBottom <= window.height() - controls, qPrintable(what));
            QVERIFY2(d.inkTop > d.boxTop && d.inkBottom < d.boxBottom, qPrintable(what));
            // The distance asked for, from the edge of the part it stands in (or the controls' top).
            const int floor = std::min(inBand ? window.height() : pictureBottom, window.height() - controls);
            QVERIFY2(std::abs(floor - d.boxBottom - offset) <= 1, qPrintable(what));
        }
    }
}

QTEST_MAIN(TestPlayerSubtitleView)
#include "tst_player_subtitle_view.moc"
