/*
 * Checks the account panel's widgets by building them in the test process and reading back pixels,
 * sizes, child widgets and tap counts. Slots ending in "_data" fill a table, and Qt Test runs the
 * slot of the same base name once for each row, which reads its values with QFETCH. Pixel checks
 * go through small helpers that paint a widget to an image and sample or count its colours. The
 * tests share one piece of state, the motion scale: it is zero by default, and a test about a fade
 * raises it to 1 and then puts it back.
 */
#include "ui/theme/app_theme.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_screen.h"
#include "features/account/views/panel_tone.h"
#include "ui/state_view.h"
#include "ui/motion.h"
#include "painted_pixels.h"
#include "run_task.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

// The data tables carry these types through QVariant, so the meta-type system must know them. The
// macros have to stand at global scope, outside the unnamed namespace below; declaring the segment
// type also makes a QList of it usable as a column.
Q_DECLARE_METATYPE(PanelDashSegment)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The opacity a button draws its box with now: a point of its fill left of the label.
double boxOpacity(QWidget *button)
{
    return paintedOpacity(button, QPoint(3, button->height() / 2));
}
bool near(double a, double b)
{
    // An 8-bit colour channel moves in steps of 1/255, about 0.004, so this tolerance allows
    // roughly two steps of rounding and no visible difference.
    return qAbs(a - b) < 0.01;
}
// How many pixels of a primary button are nearer its dark ink than its amber fill: the label's
// and the icon's strokes.
int inkedPixels(QWidget *button)
{
    const QImage image = paintedAlone(button);
    // The midpoint in grey between fill and ink; a pixel darker than this counts as ink.
    const int middle = (qGray(AppTheme::Colors::highlight) + qGray(AppTheme::Colors::onHighlightButton)) / 2;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255 && qGray(image.pixel(x, y)) < middle;
    return count;
}
} // namespace

// The panel control kit: the dashed outline's pieces, the buttons' disabled state, the state view's
// width and action rules, chips, the success wording rule and the multi-line field's growth.
class TestAccountPanelUi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test. With the scale at 0 a change of look lands at
    // once, which lets the other tests paint straight after a setter without waiting.
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }

    void dashSegments_data()
    {
        QTest::addColumn<qreal>("length");
        QTest::addColumn<QList<PanelDashSegment>>("expected");
        QTest::newRow("empty") << qreal(0) << QList<PanelDashSegment>{};
        QTest::newRow("shorter than a dash") << qreal(5) << QList<PanelDashSegment>{{0, 5}};
        // A dash is 9 long and a gap 7, so a period is 16. At exactly 16 the next dash would start
        // at the end with no length, and no empty segment may be returned for it.
        QTest::newRow("exactly one period") << qreal(16) << QList<PanelDashSegment>{{0, 9}};
        // 4 units after the last full period: the last dash is cut at the end.
        QTest::newRow("short last dash") << qreal(36) << QList<PanelDashSegment>{{0, 9}, {16, 25}, {32, 36}};
        // 9 to 15 units left: a full dash and a shortened gap.
        QTest::newRow("full last dash, short gap") << qreal(44) << QList<PanelDashSegment>{{0, 9}, {16, 25}, {32, 41}};
        // The boundary between the two cases above: 41 - 32 leaves exactly 9, a whole dash with no
        // gap after it.
        QTest::newRow("nine left") << qreal(41) << QList<PanelDashSegment>{{0, 9}, {16, 25}, {32, 41}};
    }
    void dashSegments()
    {
        QFETCH(qreal, length);
        QFETCH(QList<PanelDashSegment>, expected);
        QCOMPARE(panelDashSegments(length), expected);
    }

    void successWording_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("success");
        QTest::newRow("success") << QStringLiteral("اطلاعات با موفقیت بروزرسانی شد.") << true;
        // The Persian word for "unsuccessful" contains the word for "successful", so a plain
        // search for the latter would take this failure for a success.
        QTest::newRow("failure") << QStringLiteral("ارسال پاسخ ناموفق بود.") << false;
        // With both words present, the negative one wins.
        QTest::newRow("both words") << QStringLiteral("موفق نبود، ناموفق") << false;
        QTest::newRow("neither") << QStringLiteral("خطا") << false;
    }
    void successWording()
    {
        QFETCH(QString, text);
        QFETCH(bool, success);
        QCOMPARE(PanelText::readsAsSuccess(text), success);
    }

    void buttonWithoutCallbackIsDimmedAndInert()
    {
        int taps = 0;
        PanelActionButton button(QStringLiteral("ارسال پاسخ"), {});
        button.show();
        QVERIFY2(near(boxOpacity(&button), PanelActionButton::kDisabledOpacity),
                 qPrintable(QString::number(boxOpacity(&button))));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 0);

        button.setOnTap([&taps] { ++taps; });
        QCOMPARE(boxOpacity(&button), 1.0);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 1);

        // Taking the callback away must bring back the dimmed look and also drop the old callback:
        // the click below leaves the count at 1.
        button.setOnTap({});
        QVERIFY2(near(boxOpacity(&button), PanelActionButton::kDisabledOpacity),
                 qPrintable(QString::number(boxOpacity(&button))));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void buttonFadesRatherThanJumps()
    {
        // The scale must be raised before setOnTap, or the change would land at once and there
        // would be no fade to see.
        Motion::setDurationScale(1);
        PanelActionButton button(QStringLiteral("x"), {});
        button.resize(button.sizeHint());
        button.setOnTap([] {});
        // The change plays over 140 ms: right after it the button is still dim.
        QVERIFY(boxOpacity(&button) < 1.0);
        // Only the look fades; the button accepts input as soon as it has a callback.
        QVERIFY(button.isEnabled());
        Motion::setDurationScale(0);
    }

    void buttonIcon_data()
    {
        QTest::addColumn<std::optional<QString>>("icon");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("   ")) << false;
        QTest::newRow("asset") << std::optional<QString>(QStringLiteral("assets/icons/ic_panel_support.svg")) << true;
    }
    void buttonIcon()
    {
        QFETCH(std::optional<QString>, icon);
        QFETCH(bool, shown);
        PanelActionButton plain(QStringLiteral("ثبت تیکت جدید"), [] {});
        PanelActionButton button(
            QStringLiteral("ثبت تیکت جدید"), [] {}, icon);
        // No icon, no gap: as wide as the plain label.
        QCOMPARE(button.sizeHint().width() == plain.sizeHint().width(), !shown);
        plain.resize(plain.sizeHint());
        button.resize(button.sizeHint());
        if (shown) {
            QCOMPARE(button.sizeHint().width(), plain.sizeHint().width() + 18 + 8);
            // The icon is drawn in the label's ink, beside the same label.
            QVERIFY(inkedPixels(&button) > inkedPixels(&plain) + 20);
        } else {
            // An absent, empty or blank icon name must leave no trace, so the two buttons are
            // compared pixel for pixel.
            QCOMPARE(paintedAlone(&button), paintedAlone(&plain));
        }
    }

    void stateViewAction_data()
    {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("button");
        QTest::newRow("label and action") << std::optional<QString>(QStringLiteral("تلاش دوباره")) << true << true;
        QTest::newRow("label, no action") << std::optional<QString>(QStringLiteral("تلاش دوباره")) << false << false;
        QTest::newRow("action, blank label") << std::optional<QString>(QStringLiteral("  ")) << true << false;
        QTest::newRow("action, no label") << std::optional<QString>() << true << false;
    }
    void stateViewAction()
    {
        QFETCH(std::optional<QString>, label);
        QFETCH(bool, withAction);
        QFETCH(bool, button);
        int taps = 0;
        std::function<void()> action;
        if (withAction)
            action = [&taps] { ++taps; };
        // An absent label is passed on as an empty string, and a row without an action passes an
        // empty std::function. The view offers a button only when the label has visible text and
        // the action can be called.
        StateView view(StateView::Look::card, StateView::Kind::empty,
                       {QStringLiteral("هنوز پرداختی برای این حساب ثبت نشده است."), label.value_or(QString()), action});
        QCOMPARE(view.actionButton() != nullptr, button);
        if (button) {
            view.resize(800, 400);
            view.show();
            QTest::mouseClick(view.actionButton(), Qt::LeftButton);
            QCOMPARE(taps, 1);
        }
    }

    void stateViewWidthIsCapped_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maxContent");
        QTest::newRow("wide screen") << 1800 << 460;
        // Below the cap the content takes the view's width less the card's side padding, 26 + 26 =
        // 52, which gives 248 here.
        QTest::newRow("narrow screen") << 300 << 300 - 52;
    }
    void stateViewWidthIsCapped()
    {
        QFETCH(int, width);
        QFETCH(int, maxContent);
        // The text is long enough to wrap, so the content is pushed to its greatest width and the
        // message needs several lines.
        const QString longText = QStringLiteral("برای مشاهده سوابق پرداخت، ابتدا وارد حساب شوید. ").repeated(6);
        StateView view(StateView::Look::card, StateView::Kind::refused,
                       {longText, QStringLiteral("ورود به حساب"), [] {}});
        view.resize(width, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.content()->width(), maxContent);
        // The card is centred in the view and the text is not clipped.
        const QRect card = view.card()->geometry();
        // QRect::right() is left + width - 1, hence the extra 1. A card 512 wide at 644 in a view
        // of 1800 has right() 1155, leaving 644 on both sides. One pixel of difference is allowed
        // for an odd remainder.
        QVERIFY(qAbs((width - card.right() - 1) - card.left()) <= 1);
        auto *message = view.findChild<QLabel *>(QStringLiteral("panelStateMessage"));
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
    }

    void stateViewCompactPadding()
    {
        StateView compact(StateView::Look::compactCard, StateView::Kind::empty, {QStringLiteral("متن")});
        StateView roomy(StateView::Look::card, StateView::Kind::empty, {QStringLiteral("متن")});
        QCOMPARE(compact.card()->look().padding, QMargins(18, 18, 18, 18));
        QCOMPARE(roomy.card()->look().padding, QMargins(26, 24, 26, 24));
        QVERIFY(compact.card()->look().dashed);
    }

    // Being selected is only a look, not a disabled state: a tap on the current chip still reaches
    // its callback.
    void selectedChipStillTaps()
    {
        int taps = 0;
        PanelTabChip chip(QStringLiteral("ویرایش پروفایل"), true, [&taps] { ++taps; });
        chip.show();
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void chipSelectionEases_data()
    {
        QTest::addColumn<bool>("select");
        QTest::newRow("selected") << true;
        QTest::newRow("unselected") << false;
    }
    void chipSelectionEases()
    {
        // The fill changes over 140 ms: right after the change the chip still shows the old look,
        // and it ends on the new one, the fill a chip made with that selection has (only the fill
        // tells the selected chip).
        QFETCH(bool, select);
        // Samples near the top edge at mid-width, where the fill shows above the label.
        const auto fillOf = [](PanelTabChip *chip) { return chip->grab().toImage().pixelColor(chip->width() / 2, 4); };
        PanelTabChip chip(QStringLiteral("تیکت‌ها"), !select, [] {});
        chip.resize(chip.sizeHint());
        PanelTabChip made(QStringLiteral("تیکت‌ها"), select, [] {});
        made.resize(made.sizeHint());
        const QColor before = fillOf(&chip);
        const QColor after = fillOf(&made);
        QCOMPARE(after == QColor::fromRgba(AppTheme::Colors::highlight), select);
        // Without a real difference between the two fills, the checks below would pass even if
        // nothing changed.
        QVERIFY(after != before);
        Motion::setDurationScale(1);
        chip.setSelected(select);
        QCOMPARE(fillOf(&chip), before);
        // The outcome is kept in a variable so that the scale is back at 0 before QVERIFY, which
        // returns from the test on failure.
        const bool ended = TestTasks::waitUntil([&] { return fillOf(&chip) == after; });
        Motion::setDurationScale(0);
        QVERIFY(ended);
    }

    void badgeIgnoresPointer()
    {
        PanelInlineBadge badge(QStringLiteral("باز"), PanelTone::info());
        // With this attribute mouse events pass through the badge to the widget beneath it.
        QVERIFY(badge.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void multiLineFieldGrowsWithinItsLines()
    {
        PanelTextField field(
            panelInputDecoration(QStringLiteral("پاسخ شما"), QStringLiteral("متن پاسخ را اینجا بنویس...")),
            PanelFieldLines{2, 5});
        field.resize(400, 200);
        field.show();
        // The children are looked up by object name, so renaming them in the field breaks this
        // test.
        auto *editor = field.findChild<QPlainTextEdit *>(QStringLiteral("panelFieldText"));
        QVERIFY(editor);
        QVERIFY(!field.findChild<QLineEdit *>(QStringLiteral("panelFieldLine")));
        QCOMPARE(field.findChild<QLabel *>(QStringLiteral("panelFieldHint"))->text(),
                 QStringLiteral("متن پاسخ را اینجا بنویس..."));
        // How many lines tall the editor stands now.
        const auto lines = [editor] { return editor->height() / QFontMetrics(editor->font()).lineSpacing(); };
        QCOMPARE(lines(), 2);
        field.setText(QStringLiteral("a\nb\nc\nd"));
        QCOMPARE(lines(), 4);
        field.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        // Eight lines of text stop at the upper limit of 5; beyond that the editor no longer
        // grows.
        QCOMPARE(lines(), 5);
        field.clear();
        QCOMPARE(lines(), 2);
    }

    // A paragraph cut at its last line is drawn in its own direction, as the same cut text standing
    // whole: a Latin one ends in the ellipsis at its right.
    void cutParagraphKeepsItsDirection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin")
            << QString(QStringLiteral("The ticket about the missing subtitles of the second season ")).repeated(3);
        QTest::newRow("persian")
            << QString(
                   QStringLiteral(
                       "درخواست درباره زیرنویس‌های فصل دوم که هنوز اضافه نشده‌اند "))
                   .repeated(3);
    }
    void cutParagraphKeepsItsDirection()
    {
        QFETCH(QString, text);
        const QFont font = AppTheme::font(15, 700);
        const auto ink = [](QWidget *w) {
            QImage image(w->size(), QImage::Format_RGB32);
            image.fill(Qt::black);
            // Empty render flags leave out the window background and child widgets, so the image
            // holds only what the widget itself paints over the black.
            w->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        PanelParagraphs cut(text, font, Qt::white);
        // The widget runs right to left in both rows, so the Latin row shows that the text's own
        // direction decides, not the widget's.
        cut.setLayoutDirection(Qt::RightToLeft);
        cut.setMaxLines(1);
        // The height is asked for after setMaxLines, so it is that of the single line left by the
        // cut.
        cut.resize(320, cut.heightForWidth(320));
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, 320);
        // Makes sure the text really was too long for 320 pixels; otherwise nothing would be cut
        // and the comparison would prove nothing.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        PanelParagraphs whole(shown, font, Qt::white);
        whole.setLayoutDirection(Qt::RightToLeft);
        whole.resize(cut.size());
        // The shortened text must fit on one line as well, or the two images could not be
        // compared.
        QCOMPARE(whole.heightForWidth(320), cut.height());
        QCOMPARE(ink(&cut), ink(&whole));
    }

    void dialogOptionsKeepTheFrame()
    {
        QWidget content;
        content.resize(100, 100);
        const OverlayOptions o = panelDialogOptions(&content, 920);
        // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores. 0xCC
        // is 204 of 255, a barrier 80% opaque.
        QCOMPARE(o.barrierColor, QColor::fromRgba(0xCC05070B));
        QVERIFY(o.barrierDismissible);
        QVERIFY(!o.dismissResult.isValid());
        const QRect wide = o.geometry(QRect(0, 0, 1600, 1000), QSize(600, 400));
        QCOMPARE(wide.width(), 920);
        // A frame 920 wide centred in 1600 spans 340 to 1259, and QRect::center() rounds the
        // middle down to 799.
        QCOMPARE(wide.center().x(), 800 - 1);
        const QRect small = o.geometry(QRect(0, 0, 800, 500), QSize(600, 900));
        // On a small screen the frame keeps margins of 28 at the sides and 24 above and below.
        // Both the 920 width and the 900 height give way, leaving 744 by 452.
        QCOMPARE(small, QRect(28, 24, 800 - 56, 500 - 48));
    }
};

// Supplies main() with the QApplication that initTestCase themes. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAccountPanelUi)
#include "tst_account_panel_ui.moc"
