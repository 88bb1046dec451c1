// Coloured texts keep their colour under the application's style sheet: the title page's own
// colour rules, and labels coloured through their palette as the other screens do.
#include "ui/theme/app_theme.h"
#include "features/title/views/title_controls.h"
#include "ui/rtl.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>
#include <memory>

namespace {

// Pixels of the label's drawing that carry the colour (glyph cores, at full coverage).
int pixelsOf(QLabel *label, QColor color)
{
    // The label is never shown, so it is polished here, which lets the application's style sheet
    // act on it before its size hint is read.
    label->ensurePolished();
    label->resize(label->sizeHint());
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may be off by 6, so a red of 200 matches 194 to 206. Glyph edges
            // blended further towards the background are not counted.
            if (std::abs(c.red() - color.red()) <= 6 && std::abs(c.green() - color.green()) <= 6
                && std::abs(c.blue() - color.blue()) <= 6)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestTitleLabelInk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row added here.
    void drawnInTheColourAsked_data();
    void drawnInTheColourAsked();
};

void TestTitleLabelInk::drawnInTheColourAsked_data()
{
    // 0: a label coloured with setTextColor, 1: textBlock, 2: makeTextBlock (its palette)
    QTest::addColumn<int>("way");
    QTest::addColumn<QColor>("color");
    QTest::newRow("muted label") << 0 << AppTheme::color(TitleControls::kMuted);
    QTest::newRow("amber label") << 0 << AppTheme::color(TitleControls::kAmber);
    QTest::newRow("muted block") << 1 << AppTheme::color(TitleControls::kMuted);
    QTest::newRow("primary block") << 1 << AppTheme::color(AppTheme::Colors::primary);
    QTest::newRow("muted palette block") << 2 << AppTheme::color(TitleControls::kMuted);
    QTest::newRow("amber palette block") << 2 << AppTheme::color(TitleControls::kAmber);
}

void TestTitleLabelInk::drawnInTheColourAsked()
{
    QFETCH(int, way);
    QFETCH(QColor, color);
    QFont font = AppTheme::font(AppTheme::TextRole::bodyLarge);
    // Large bold strokes leave many pixels at full coverage, which the colour count depends on.
    font.setPixelSize(40);
    font.setBold(true);
    const QString text = QStringLiteral("IIII ـــــ");
    // The labels have no parent, so this pointer owns whichever one the branches below create.
    std::unique_ptr<QLabel> label;
    if (way == 1) {
        label.reset(TitleControls::textBlock(text, font, color));
    } else if (way == 2) {
        label.reset(makeTextBlock(text, font, color));
    } else {
        label = std::make_unique<QLabel>(text);
        label->setFont(font);
        TitleControls::setTextColor(label.get(), color);
    }
    const int asked = pixelsOf(label.get(), color);
    // A row's colour must differ from the plain text colour by more than 6 in some channel, or its
    // own pixels would be counted here too.
    const int plain = pixelsOf(label.get(), AppTheme::color(AppTheme::Colors::text));
    QVERIFY2(
        asked > 50,
        qPrintable(
            QStringLiteral("%1 pixels of %2, %3 of the plain text colour").arg(asked).arg(color.name()).arg(plain)));
    // Enough pixels of the asked colour do not suffice: a single one in the plain text colour
    // fails the row.
    QCOMPARE(plain, 0);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The theme goes on before the test creates its labels, so they are drawn under the
    // application's style sheet.
    AppTheme::apply(app);
    TestTitleLabelInk test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_title_label_ink.moc"
