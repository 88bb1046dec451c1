/*
 * Checks the look that AppTheme gives the whole application: its palette, its fonts and its hidden
 * scroll bars. The theme is applied once, before the first test, and the tests then read it back
 * from the application or from plain widgets made afterwards, so they share that state and none of
 * them undoes it. The tests of real font faces need the bundled font and are skipped without it;
 * those of sizes and weights read the requested font and run in either build.
 */
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

class TestAppTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void colours()
    {
        const QPalette p = QApplication::palette();
        // The values are written as alpha, red, green, blue: the leading FF means that the colour
        // must be fully opaque.
        QCOMPARE(p.color(QPalette::Window).rgba(), 0xFF0A0D10u);
        QCOMPARE(p.color(QPalette::Highlight).rgba(), 0xFFD79608u);
        QCOMPARE(p.color(QPalette::WindowText).rgba(), 0xFFF8FBFFu);
        QCOMPARE(p.color(QPalette::Base).rgba(), 0xFF0E1318u);
    }

    void bundledFontIsUsed()
    {
#ifndef TARVIO_BUNDLED_FONT
        // QSKIP returns from the test, so the lines below are still compiled in such a build but
        // not run.
        QSKIP("this build carries no bundled font: the system font is used");
#endif
        QVERIFY(AppTheme::registerFonts());
        QCOMPARE(AppTheme::fontFamilies(), (QStringList{"IranSansX", "Vazirmatn"}));
        QLabel label(QStringLiteral("سلام"));
        // QFontInfo tells which font was really matched, not which was asked for. The label sets
        // no font of its own, so this follows the application's font past the first family in the
        // list to the second.
        QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("Vazirmatn"));
        QCOMPARE(QFontInfo(AppTheme::font(AppTheme::TextRole::titleLarge)).family(), QStringLiteral("Vazirmatn"));
    }

    // Each weight of the text styles is drawn with its own face, not the nearest of two.
    void weightsHaveTheirOwnFaces_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("styleName");
        QTest::newRow("400") << 400 << "Regular";
        QTest::newRow("500") << 500 << "Medium";
        QTest::newRow("600") << 600 << "SemiBold";
        QTest::newRow("700") << 700 << "Bold";
    }
    void weightsHaveTheirOwnFaces()
    {
        QFETCH(int, weight);
        QFETCH(QString, styleName);
#ifndef TARVIO_BUNDLED_FONT
        QSKIP("this build carries no bundled font: the system font is used");
#endif
        // If a weight had no face of its own, the nearest one would be matched and its style name
        // reported: 500 could come back as Regular instead of Medium.
        const QFontInfo info(AppTheme::font(16, weight));
        QCOMPARE(info.family(), QStringLiteral("Vazirmatn"));
        QCOMPARE(info.styleName(), styleName);
        QCOMPARE(info.weight(), weight);
    }

    void textRoles_data()
    {
        // The role travels as an int and is cast back in the test, so the enum needs no
        // registration as a metatype.
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        using R = AppTheme::TextRole;
        QTest::newRow("headlineLarge") << int(R::headlineLarge) << 34 << 600;
        QTest::newRow("headlineMedium") << int(R::headlineMedium) << 28 << 600;
        QTest::newRow("titleLarge") << int(R::titleLarge) << 22 << 600;
        QTest::newRow("titleMedium") << int(R::titleMedium) << 19 << 500;
        QTest::newRow("titleSmall") << int(R::titleSmall) << 17 << 500;
        QTest::newRow("bodyLarge") << int(R::bodyLarge) << 16 << 400;
        QTest::newRow("bodyMedium") << int(R::bodyMedium) << 14 << 400;
        QTest::newRow("bodySmall") << int(R::bodySmall) << 12 << 400;
        QTest::newRow("labelLarge") << int(R::labelLarge) << 15 << 500;
        QTest::newRow("labelMedium") << int(R::labelMedium) << 13 << 500;
        QTest::newRow("labelSmall") << int(R::labelSmall) << 12 << 500;
    }
    void textRoles()
    {
        QFETCH(int, role);
        QFETCH(int, size);
        QFETCH(int, weight);
        const QFont f = AppTheme::font(AppTheme::TextRole(role));
        QCOMPARE(f.pixelSize(), size);
        QCOMPARE(int(f.weight()), weight);
        // A derived style keeps what it does not override.
        const QFont d = AppTheme::font(AppTheme::TextRole(role), 18);
        // With headlineLarge, for example, 34 pixels become 18 while the weight stays 600.
        QCOMPARE(d.pixelSize(), 18);
        QCOMPARE(int(d.weight()), weight);
    }

    // A widget's own font is not overridden by the application style sheet.
    void ownFontsSurviveTheSheet()
    {
        QLabel label(QStringLiteral("x"));
        label.setFont(AppTheme::font(AppTheme::TextRole::headlineLarge));
        // Polishing applies the style sheet now, without showing the label. Without it the font
        // would be read before the sheet had a chance to replace it, and the test would prove
        // nothing.
        label.ensurePolished();
        QCOMPARE(label.font().pixelSize(), 34);
    }

    void noScrollbarsButWheelScrolls()
    {
        QScrollArea area;
        auto *content = new QWidget;
        // The content is ten times as high as the area, so there is plenty to scroll.
        content->setMinimumSize(200, 3000);
        area.setWidget(content);
        area.resize(200, 300);
        area.show();
        // The scroll range and the viewport's size are settled once the window is up, so the
        // checks wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!area.verticalScrollBar()->isVisible());
        // The viewport has the full 200 pixels less the frame on both sides: no strip is kept free
        // for a hidden bar.
        QCOMPARE(area.viewport()->width(), 200 - 2 * area.frameWidth());

        QCOMPARE(area.verticalScrollBar()->value(), 0);
        const QPointF at(50, 50);
        // An angle of -120 is one notch of a common mouse wheel, turned towards the user, which
        // scrolls down.
        QWheelEvent wheel(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers at once, so the bar's value can be read on the next line. Though
        // hidden, the bar still holds the scroll position.
        QApplication::sendEvent(area.viewport(), &wheel);
        QVERIFY(area.verticalScrollBar()->value() > 0);
    }
};

QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
