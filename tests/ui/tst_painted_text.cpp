/*
 * Compares painting that keeps or skips work with plain painting of the same thing, pixel by
 * pixel. A Line describes one text and how to draw it; byDrawText() renders it with QPainter alone
 * and byShapedLine() through a ShapedLine, on equal canvases, while an observer counts the
 * shapings. The rounded box and the rating label are likewise held against a full or direct
 * repaint. For the poster card the pixels do not matter: it is rendered into TextLog, a device
 * that only records which strings were painted. The theme must be applied before fonts are taken
 * from it, which initTestCase() does.
 */
#include "ui/browse_painted.h"
#include "ui/cards/imdb_rating_label.h"
#include "ui/cards/poster_tile.h"
#include "ui/rtl.h"
#include "ui/shaped_line.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <climits>
#include <functional>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>

// The painted lines that keep their shaped text: drawn as QPainter::drawText draws the same text in
// the same box, shaped again only when the text, the font, the box or the direction changes; and
// the rounded boxes that repaint only the fill under a changed line.
namespace {

// Large enough for the boxes used on it: the widest ends at x = 430 (10 + 420) and the lowest at y
// = 44.
const QSize kCanvas(460, 60);
const QColor kInk(0xF0, 0xE6, 0xD2);
const QColor kGround(0x11, 0x16, 0x1C);

// How a line is drawn: by flags and the painter's direction, by a text option, by a text option
// after the ellipsis, or from a point on its baseline.
enum class Way { flags, option, elided, baseline };

// Bundles the inputs so that both renderers get exactly the same ones. Way::baseline starts from a
// point and makes no use of the alignment.
struct Line
{
    Way way = Way::option;
    QString text;
    QFont font;
    QRectF box;
    int alignment = Qt::AlignRight | Qt::AlignVCenter;
    Qt::LayoutDirection direction = Qt::RightToLeft;
};

// Both renderers start from this same opaque image, so any differing pixel comes from the text.
QImage canvas()
{
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(kGround);
    return image;
}

// The direction is set on the painter as well because Way::flags and Way::baseline pass no text
// option that could carry it.
void prepare(QPainter &p, const Line &line)
{
    p.setFont(line.font);
    p.setPen(kInk);
    p.setLayoutDirection(line.direction);
}

// The point a line drawn from its baseline starts at: three quarters down its box.
QPointF baselineOf(const QRectF &box)
{
    // For the box (10, 8, 420, 24) this is (10, 26); for (3.5, 5.25, 301.5, 21) it is (3.5, 21),
    // which keeps the fraction in x.
    return QPointF(box.x(), box.y() + box.height() * 0.75);
}

QTextOption optionOf(const Line &line)
{
    QTextOption option{Qt::Alignment(line.alignment)};
    option.setTextDirection(line.direction);
    // Keeps a long title on one line, so that it overruns a narrow box instead of wrapping to a
    // second line.
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

// What the painted lines drew before they kept their shaping.
QImage byDrawText(const Line &line)
{
    QImage image = canvas();
    QPainter p(&image);
    prepare(p, line);
    switch (line.way) {
    case Way::flags:
        // The box is rounded to whole pixels here and in byShapedLine() alike; rounding on one
        // side only could shift the text and fail the comparison.
        p.drawText(line.box.toRect(), line.alignment | Qt::TextSingleLine, line.text);
        break;
    case Way::option:
        p.drawText(line.box, line.text, optionOf(line));
        break;
    case Way::elided:
        // The cut is measured with the painter's font against the box width. A text that fits
        // comes back unchanged, which is what the "fits, not elided" row relies on.
        p.drawText(line.box, QFontMetricsF(p.font()).elidedText(line.text, Qt::ElideRight, line.box.width()),
                   optionOf(line));
        break;
    case Way::baseline:
        p.drawText(baselineOf(line.box), line.text);
        break;
    }
    return image;
}

// Takes the ShapedLine from the caller, so that drawing twice with the same object shows whether
// the kept shaping is reused. Its cases have to mirror those of byDrawText() one for one.
QImage byShapedLine(ShapedLine &shaped, const Line &line)
{
    QImage image = canvas();
    QPainter p(&image);
    prepare(p, line);
    switch (line.way) {
    case Way::flags:
        shaped.draw(p, QRectF(line.box.toRect()), line.alignment | Qt::TextSingleLine, line.text);
        break;
    case Way::option:
        shaped.draw(p, line.box, line.text, optionOf(line));
        break;
    case Way::elided:
        shaped.drawElided(p, line.box, line.text, optionOf(line));
        break;
    case Way::baseline:
        shaped.drawAt(p, baselineOf(line.box), line.text);
        break;
    }
    return image;
}

// Guards the comparisons: two empty canvases would be equal too, and a row that paints nothing
// would prove nothing.
bool drewSomething(const QImage &image)
{
    return image != canvas();
}

// A widget of the given size that paints with the given function.
class WidgetDrawing final : public QWidget
{
public:
    WidgetDrawing(QSize size, std::function<void(QWidget *, QPainter &)> paint) : m_paint(std::move(paint))
    {
        resize(size);
    }

protected:
    // Painting happens inside a real paint event, so the painter starts from the widget's own
    // font, palette and direction, as a label's painter does.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(this, p);
    }

private:
    std::function<void(QWidget *, QPainter &)> m_paint;
};

// A paint device that draws nothing and keeps the texts painted on it, item by item.
class TextLog final : public QPaintDevice
{
public:
    // The engine gets `this` before the log is fully built; it only stores the pointer and uses it
    // later, when text is drawn.
    explicit TextLog(QSize size) : m_size(size), m_engine(this) { }
    // One entry per text item, in the order painted. A check with contains() therefore matches a
    // whole item, not part of a longer string.
    QStringList texts;
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
        case PdmHeightMM:
            // Millimetres at 96 dots per inch: size × 25.4 / 96, written in integers as 254 / 960.
            // A width of 180 gives 47, the fraction being cut off.
            return (metric == PdmWidthMM ? m_size.width() : m_size.height()) * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // Qt asks for this value multiplied by its fixed scale factor; for a ratio of 1 that is
        // the factor itself.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        // Reached for any metric not named above.
        return 0;
    }

private:
    class Engine final : public QPaintEngine
    {
    public:
        explicit Engine(TextLog *log) : m_log(log) { }
        // Must return true, or the painter would not become active and nothing would be recorded.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // State changes are ignored, the clip included, so text painted outside the clip is still
        // recorded.
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawPath(const QPainterPath &) override { }
        // Overridden because the base class would turn the text into a path, and drawPath() here
        // discards paths.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_log->texts.append(item.text()); }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextLog *m_log;
    };
    QSize m_size;
    // Mutable because paintEngine() is const but has to hand out a non-const engine.
    mutable Engine m_engine;
};

} // namespace

// Lets Way be used as a test data column. It has to stand at global scope and before the first
// addColumn<Way>() or QFETCH of that type.
Q_DECLARE_METATYPE(Way)

class TestPaintedText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any data function, so the AppTheme::font() calls in the rows already see
    // the applied theme.
    void initTestCase() { AppTheme::apply(*qApp); }

    void drawsWhatDrawTextDraws_data();
    void drawsWhatDrawTextDraws();
    void shapesAgainOnlyWhenItsInputsChange_data();
    void shapesAgainOnlyWhenItsInputsChange();
    void insideOfARoundedBoxIsFilledAlone_data();
    void insideOfARoundedBoxIsFilledAlone();
    void ratingDrawsWhatItDrewBeforeItKeptItsShaping_data();
    void ratingDrawsWhatItDrewBeforeItKeptItsShaping();
    void aCardRepaintedAwayFromItsCaptionDrawsNoCaption_data();
    void aCardRepaintedAwayFromItsCaptionDrawsNoCaption();
};

void TestPaintedText::drawsWhatDrawTextDraws_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<Qt::LayoutDirection>("direction");

    const QRectF wide(10, 8, 420, 24);
    // Fractions in position and width show whether a kept line lands on the same subpixel offsets
    // as drawText.
    const QRectF odd(3.5, 5.25, 301.5, 21);
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int centre = Qt::AlignCenter;
    // AlignAbsolute stops Qt from mirroring left and right by direction. Without it, AlignLeft in
    // right-to-left text means the right edge, as in the "logical left in right to left" row.
    const int absoluteLeft = Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter;
    const QString persian = QStringLiteral("دانلود ۱ — میان ستاره ای");
    const QString info = Rtl::isolateLeftToRight(QStringLiteral("40.0 M/s + 7.8%")) + QStringLiteral("   ")
        + Rtl::isolateLeftToRight(QStringLiteral("01:15"));
    const QString path = Rtl::pathForDisplay(QStringLiteral(".../series/دانلودها/2.bin"));
    const QString long_ = QStringLiteral(
        "عنوان بسیار بلندی که در یک خط جا نمی‌شود و باید با سه نقطه کوتاه شود تا آخر");

    QTest::newRow("persian, right") << Way::option << persian << wide << right << Qt::RightToLeft;
    QTest::newRow("status line with isolates") << Way::option << info << wide << right << Qt::RightToLeft;
    QTest::newRow("path, left to right, absolute left")
        << Way::option << path << wide << absoluteLeft << Qt::LeftToRight;
    QTest::newRow("latin, centred, odd box")
        << Way::option << QStringLiteral("Interstellar 2014") << odd << centre << Qt::LeftToRight;
    QTest::newRow("logical left in right to left") << Way::option << persian << odd << left << Qt::RightToLeft;
    QTest::newRow("elided persian") << Way::elided << long_ << QRectF(4, 8, 180, 24) << right << Qt::RightToLeft;
    QTest::newRow("elided latin, centred") << Way::elided << QStringLiteral("A Separation of a very long caption")
                                           << QRectF(0, 20, 150.5, 24) << centre << Qt::LeftToRight;
    QTest::newRow("fits, not elided") << Way::elided << persian << wide << right << Qt::RightToLeft;
    QTest::newRow("button label") << Way::flags << QStringLiteral("توقف دانلود") << QRectF(0, 0, 120, 34) << centre
                                  << Qt::RightToLeft;
    QTest::newRow("button label, start edge")
        << Way::flags << QStringLiteral("حذف") << QRectF(14, 4, 200, 40) << left << Qt::RightToLeft;
    // A box 9 pixels high is lower than a line of text, so the overflow above and below must be
    // treated as drawText treats it.
    QTest::newRow("taller than its box: clipped")
        << Way::option << persian << QRectF(10, 10, 300, 9) << right << Qt::RightToLeft;
    QTest::newRow("wider than its box: clipped")
        << Way::option << long_ << QRectF(10, 10, 120, 30) << right << Qt::RightToLeft;
    // What drawText rewrites or measures apart is left to it.
    QTest::newRow("line break") << Way::option << QStringLiteral("سطر یک\nسطر دو") << wide << right << Qt::RightToLeft;
    QTest::newRow("line break on a button")
        << Way::flags << QStringLiteral("یک\nدو") << wide << centre << Qt::RightToLeft;
    QTest::newRow("tab") << Way::option << QStringLiteral("a\tb") << wide << left << Qt::LeftToRight;
    QTest::newRow("edge blanks") << Way::option << QStringLiteral("  عنوان  ") << wide << right << Qt::RightToLeft;
    QTest::newRow("from a baseline, a rating")
        << Way::baseline << QStringLiteral("7.5") << odd << left << Qt::LeftToRight;
    // The x is a fraction of a pixel, as it is when a suffix starts where the measured advance of
    // the value before it ends.
    QTest::newRow("from a baseline, after a fraction")
        << Way::baseline << QStringLiteral("/10") << QRectF(37.265625, 9, 60, 30) << left << Qt::LeftToRight;
    QTest::newRow("from a baseline, persian") << Way::baseline << persian << wide << left << Qt::RightToLeft;
    QTest::newRow("from a baseline, edge blanks")
        << Way::baseline << QStringLiteral(" 8 ") << wide << left << Qt::LeftToRight;
}

void TestPaintedText::drawsWhatDrawTextDraws()
{
    QFETCH(Way, way);
    QFETCH(QString, text);
    QFETCH(QRectF, box);
    QFETCH(int, alignment);
    QFETCH(Qt::LayoutDirection, direction);
    // Each row runs with two fonts, and with a new ShapedLine and counter for each, so the
    // expected count is one per font.
    for (const QFont &font : {AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 400),
                              AppTheme::font(AppTheme::TextRole::titleSmall, 16, 700)}) {
        const Line line{way, text, font, box, alignment, direction};
        ShapedLine shaped;
        int shapings = 0;
        shaped.setShapedObserver([&shapings] { ++shapings; });
        const QImage expected = byDrawText(line);
        QVERIFY(drewSomething(expected));
        QCOMPARE(byShapedLine(shaped, line), expected);
        // Drawn again from what it kept.
        QCOMPARE(byShapedLine(shaped, line), expected);
        // Two draws, one shaping. This is also asked of the rows with line breaks, tabs and edge
        // blanks.
        QCOMPARE(shapings, 1);
    }
}

void TestPaintedText::shapesAgainOnlyWhenItsInputsChange_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("shapedAgain");

    const QFont body = AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 400);
    const QString title = QStringLiteral("دانلود ۲ — میان ستاره ای و یک عنوان دیگر");
    const QRectF box(10, 8, 200, 24);
    QTest::newRow("nothing changed") << Way::elided << title << body << box << Qt::RightToLeft << false;
    // Same size at another place, (40, 12) instead of (10, 8): the position must not count as a
    // changed input.
    QTest::newRow("moved, same size") << Way::elided << title << body << box.translated(30, 4) << Qt::RightToLeft
                                      << false;
    QTest::newRow("new text") << Way::elided << QStringLiteral("دانلود ۳") << body << box << Qt::RightToLeft << true;
    QTest::newRow("new size") << Way::elided << title << AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 400) << box
                              << Qt::RightToLeft << true;
    QTest::newRow("new weight") << Way::elided << title << AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 700)
                                << box << Qt::RightToLeft << true;
    // At 120 instead of 200 the ellipsis falls earlier, so the kept glyphs no longer fit the box.
    QTest::newRow("narrower: cut elsewhere")
        << Way::elided << title << body << QRectF(10, 8, 120, 24) << Qt::RightToLeft << true;
    // The text itself stays the same, but right-aligned in 400 instead of 200 it starts at another
    // offset inside the box.
    QTest::newRow("wider: offset elsewhere")
        << Way::option << title << body << QRectF(10, 8, 400, 24) << Qt::RightToLeft << true;
    QTest::newRow("other direction") << Way::option << title << body << box << Qt::LeftToRight << true;
    QTest::newRow("button, other direction") << Way::flags << title << body << box << Qt::LeftToRight << true;
}

void TestPaintedText::shapesAgainOnlyWhenItsInputsChange()
{
    QFETCH(Way, way);
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(QRectF, box);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, shapedAgain);

    // First the line as it was; then as it is now, drawn by the same kept line.
    const QFont body = AppTheme::font(AppTheme::TextRole::bodyMedium, 13, 400);
    // Text, font and box repeat those of the data function. If one side is edited alone, the
    // "nothing changed" row differs from this line and gets shaped twice.
    const Line before{way,
                      QStringLiteral("دانلود ۲ — میان ستاره ای و یک عنوان دیگر"),
                      body,
                      QRectF(10, 8, 200, 24),
                      Qt::AlignRight | Qt::AlignVCenter,
                      Qt::RightToLeft};
    const Line now{way, text, font, box, Qt::AlignRight | Qt::AlignVCenter, direction};
    ShapedLine shaped;
    int shapings = 0;
    shaped.setShapedObserver([&shapings] { ++shapings; });
    QCOMPARE(byShapedLine(shaped, before), byDrawText(before));
    QCOMPARE(byShapedLine(shaped, now), byDrawText(now));
    // The first draw always shapes once, so 2 means shaped again and 1 means reused. The image
    // comparisons above also catch a reuse that should not have happened.
    QCOMPARE(shapings, shapedAgain ? 2 : 1);
}

void TestPaintedText::insideOfARoundedBoxIsFilledAlone_data()
{
    QTest::addColumn<QRect>("part");
    QTest::addColumn<bool>("filledAlone");

    // The box of a card: 400 × 120 at (6.5, 4.5), corners of 16.
    QTest::newRow("a line in the middle") << QRect(120, 40, 200, 20) << true;
    // Same rectangle as the row before; the test adds the second line when it sees this row's
    // name.
    QTest::newRow("two lines") << QRect(120, 40, 200, 20) << true;
    // Stays 2.5 inside the sides and 2.5 clear of the corners: 6.5 + 2.5 = 9 and 406.5 - 2.5 = 404
    // across, 4.5 + 16 + 2.5 = 23 and 124.5 - 16 - 2.5 = 106 down.
    QTest::newRow("as far as the flat inside goes") << QRect(9, 23, 395, 83) << true;
    // The pen is 1 wide around x = 6.5, so it covers 6 to 7, and a part starting at x = 6 touches
    // it.
    QTest::newRow("on the pen") << QRect(6, 40, 40, 20) << false;
    // The top left corner reaches from (6.5, 4.5) to (22.5, 20.5), and this part begins inside it.
    QTest::newRow("into a corner") << QRect(8, 8, 30, 30) << false;
    QTest::newRow("outside the box") << QRect(0, 0, 4, 4) << false;
}

void TestPaintedText::insideOfARoundedBoxIsFilledAlone()
{
    QFETCH(QRect, part);
    QFETCH(bool, filledAlone);
    const QRectF box(6.5, 4.5, 400, 120);
    const QColor fill(0x11, 0x16, 0x1C);
    const auto wholeBox = [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is translucent, so drawing it over an earlier pen would add up; a full repaint
        // has to start from the ground colour.
        p.setPen(QPen(QColor(255, 255, 255, 20), 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 16, 16);
    };
    QImage whole(420, 140, QImage::Format_ARGB32_Premultiplied);
    whole.fill(QColor(0x0A, 0x0D, 0x10));
    {
        // The block ends the painter before the finished image is copied.
        QPainter p(&whole);
        wholeBox(p);
    }
    // The part spoiled, then painted alone the way a paint event for it paints it.
    QImage parted = whole;
    QRegion region(part);
    // Gives a region of two separate rectangles, rows 40 to 59 and 70 to 87, whose bounding
    // rectangle also takes in the gap between them.
    if (QTest::currentDataTag() == QByteArray("two lines"))
        region = region.united(QRect(120, 70, 150, 18));
    {
        QPainter p(&parted);
        // Any pixel of the region that the repaint misses stays magenta and shows up in the final
        // comparison.
        for (const QRect &r : region)
            p.fillRect(r, Qt::magenta);
        // Stands in for the clip of a paint event, so the fallback below can paint the whole box
        // and still change only the region.
        p.setClipRegion(region);
        const bool alone = BrowseParts::fillInsideOnly(p, region, box, 16, fill);
        QCOMPARE(alone, filledAlone);
        if (!alone) {
            // Under the box is what the parent paints first.
            p.fillRect(whole.rect(), QColor(0x0A, 0x0D, 0x10));
            wholeBox(p);
        }
    }
    // Compares the full image: the region must be restored and everything outside it left
    // untouched.
    QCOMPARE(parted, whole);
}

void TestPaintedText::ratingDrawsWhatItDrewBeforeItKeptItsShaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("value and scale") << QStringLiteral("7.5/10");
    QTest::newRow("no rating") << QStringLiteral("-/10");
    QTest::newRow("no slash") << QStringLiteral("8");
    QTest::newRow("two slashes") << QStringLiteral("10/10/x");
    QTest::newRow("persian digits") << QStringLiteral("۷٫۵/۱۰");
}

void TestPaintedText::ratingDrawsWhatItDrewBeforeItKeptItsShaping()
{
    QFETCH(QString, text);
    // Starts with another text and is rendered once, so that shaping kept for "1/2" would show up
    // if setText() did not replace it.
    ImdbRatingLabel label(QStringLiteral("1/2"));
    // Drawn with another text first, as a card refilled for another title is.
    {
        QImage before(label.sizeHint(), QImage::Format_ARGB32_Premultiplied);
        label.resize(before.size());
        label.render(&before);
    }
    label.setText(text);
    // Larger than the size hint, so the baseline has to follow the actual height of the widget.
    label.resize(label.sizeHint() + QSize(3, 2));
    // Both parts measured and drawn on one baseline by drawText in each paint, as the label drew
    // them before, by a widget of the same size.
    const ImdbRatingLabel::Parts parts = ImdbRatingLabel::split(text);
    WidgetDrawing before(label.size(), [&parts](QWidget *widget, QPainter &p) {
        const QFont valueFont = AppTheme::font(ImdbRatingLabel::kValueFontSize, ImdbRatingLabel::kValueFontWeight);
        const QFont suffixFont = AppTheme::font(ImdbRatingLabel::kSuffixFontSize, ImdbRatingLabel::kSuffixFontWeight);
        // main() makes the application right to left and the widget inherits that; the rating has
        // to read left to right regardless.
        p.setLayoutDirection(Qt::LeftToRight);
        p.setPen(AppTheme::color(AppTheme::Colors::onSurface));
        const QFontMetricsF v(valueFont, widget);
        const QFontMetricsF s(suffixFont, widget);
        // Both parts share one baseline, placed so that the deeper of the two descents just
        // reaches the bottom edge.
        const qreal baseline = widget->height() - qMax(v.descent(), s.descent());
        p.setFont(valueFont);
        p.drawText(QPointF(0, baseline), parts.value);
        p.setFont(suffixFont);
        p.drawText(QPointF(v.horizontalAdvance(parts.value), baseline), parts.suffix);
    });
    QImage expected(label.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    before.render(&expected);
    QVERIFY(expected != QImage(label.size(), QImage::Format_ARGB32_Premultiplied));
    {
        const QFontMetricsF v(AppTheme::font(ImdbRatingLabel::kValueFontSize, ImdbRatingLabel::kValueFontWeight),
                              &label);
        const QFontMetricsF s(AppTheme::font(ImdbRatingLabel::kSuffixFontSize, ImdbRatingLabel::kSuffixFontWeight),
                              &label);
        // The advances are added before rounding up, and one pixel is added after: 20.3 and 15.5
        // would give 36 + 1 = 37. The height is that of the taller font.
        QCOMPARE(label.sizeHint(),
                 QSize(qCeil(v.horizontalAdvance(parts.value) + s.horizontalAdvance(parts.suffix)) + 1,
                       qCeil(qMax(v.height(), s.height()))));
    }
    // The second round repaints a label that has already painted this text and must match just the
    // same.
    for (int round = 0; round < 2; ++round) {
        QImage drawn(label.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        label.render(&drawn);
        QCOMPARE(drawn, expected);
    }
}

void TestPaintedText::aCardRepaintedAwayFromItsCaptionDrawsNoCaption_data()
{
    // A card of the archive grid: a 180 × 270 poster, its caption below it.
    QTest::addColumn<QRect>("part");
    QTest::addColumn<bool>("caption");
    QTest::addColumn<bool>("rating");
    QTest::newRow("a scroll step across the poster") << QRect(0, 30, 180, 24) << false << false;
    // Rows 238 to 247 lie within the poster, so the rating is expected without the caption.
    QTest::newRow("across the rating") << QRect(0, 238, 180, 10) << false << true;
    QTest::newRow("the caption's strip") << QRect(0, 278, 180, 24) << true << false;
    // The poster ends at y = 270. Even the first four rows under it are expected to bring the
    // caption, so the card must count that margin as part of the caption's strip.
    QTest::newRow("just above the caption") << QRect(0, 270, 180, 4) << true << false;
    QTest::newRow("the whole card") << QRect(0, 0, 180, 302) << true << true;
}

void TestPaintedText::aCardRepaintedAwayFromItsCaptionDrawsNoCaption()
{
    QFETCH(QRect, part);
    QFETCH(bool, caption);
    QFETCH(bool, rating);
    HomeMediaItem item;
    item.title = QStringLiteral("Heat");
    item.ratingText = QStringLiteral("7.5/10");
    PosterTile card(item, {}, 180, 270);
    // The caption adds 32 to the poster's height: 270 + 32 = 302. The rows above are laid out for
    // this size.
    QCOMPARE(card.size(), QSize(180, 302));
    TextLog log(card.size());
    // The region limits what the card is asked to repaint. Since the log ignores clipping, a
    // caption that was painted and merely clipped away would still be found, so the card itself
    // has to skip it.
    card.render(&log, QPoint(), QRegion(part));
    QCOMPARE(log.texts.contains(QStringLiteral("Heat")), caption);
    // The value is looked for without "/10" because it is painted as an item of its own.
    QCOMPARE(log.texts.contains(QStringLiteral("7.5")), rating);
}

// Written out instead of using QTEST_MAIN so that the right-to-left direction is set before any
// test creates a widget.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    TestPaintedText test;
    // The exit code is the number of failed tests, with zero meaning success.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_painted_text.moc"
