/*
 * Exercises the small UI helpers one by one: icons, easing curves and animations, hover tracking,
 * right-to-left geometry, text measuring, tooltips and the state view. The tests build their own
 * widgets, and several take their cases from a _data slot. What they share is Motion's duration
 * scale: zeroScaleLandsAtOnce changes it and ends by setting it to 0. QtTest runs the slots in the
 * order they are declared, so the tests after it run with that scale.
 */
#include "ui/hover_region.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/state_view.h"
#include "ui/svg_icon.h"
#include "wait_for.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVariantAnimation>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

class TestUiHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyNamedIconIsCompiledIn_data()
    {
        QTest::addColumn<QString>("path");
        // Every icon file in the source tree is in the resources under the name the screens use.
        const QDir dir(QStringLiteral(TARVIO_SOURCE_DIR "/assets/icons"));
        const QStringList files = dir.entryList({QStringLiteral("*.svg")}, QDir::Files);
        // A wrong or empty folder would give no rows and so test nothing. The floor of 40 has to
        // come down if the icon set ever shrinks below it.
        QVERIFY(files.size() >= 40);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << QStringLiteral("assets/icons/") + f;
    }
    void everyNamedIconIsCompiledIn()
    {
        QFETCH(QString, path);
        QVERIFY(SvgIcon::exists(path));
        const QPixmap pm = SvgIcon::pixmap(path, QSize(24, 24), QColor(0xD7, 0x96, 0x08), 2.0);
        // 24 logical pixels at a device ratio of 2.0 are 48 real ones; QPixmap::size() counts the
        // real ones.
        QCOMPARE(pm.size(), QSize(48, 48));
        // Some pixels are drawn, all of them in the tint.
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        int drawn = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Only fully opaque pixels are compared. On soft edges the colour is stored
                // multiplied by its alpha, and rounding can move it off the exact tint.
                if (c.alpha() == 255) {
                    ++drawn;
                    QCOMPARE(c.rgb(), QColor(0xD7, 0x96, 0x08).rgb());
                }
            }
        }
        // Out of 48 x 48 = 2304 pixels; enough to tell a drawn icon from a blank one, for which
        // the loop above would compare nothing.
        QVERIFY(drawn > 20);
    }

    void missingIconIsNull()
    {
        QVERIFY(!SvgIcon::exists(QStringLiteral("assets/icons/nope.svg")));
        QVERIFY(SvgIcon::pixmap(QStringLiteral("assets/icons/nope.svg"), QSize(24, 24), Qt::white).isNull());
    }

    void curves()
    {
        const QEasingCurve e = Motion::easeInOutCubicEmphasized();
        QCOMPARE(e.valueForProgress(0.0), 0.0);
        QCOMPARE(e.valueForProgress(1.0), 1.0);
        // The curve rises early: after a sixth of the time it has covered about 0.4 of the way.
        QVERIFY(qAbs(e.valueForProgress(0.166666) - 0.4) < 0.01);
        double last = 0;
        for (int i = 1; i <= 100; ++i) {
            const double v = e.valueForProgress(i / 100.0);
            // Sampled at each hundredth, the curve must not fall back; 1e-9 only allows for
            // rounding.
            QVERIFY(v >= last - 1e-9);
            last = v;
        }
        // Ease-out is 1 - (1 - t)^3, so t = 0.5 gives 1 - 0.125 = 0.875; ease-in is t^3, which
        // gives 0.125.
        QVERIFY(qAbs(Motion::easeOutCubic().valueForProgress(0.5) - 0.875) < 1e-6);
        QVERIFY(qAbs(Motion::easeInCubic().valueForProgress(0.5) - 0.125) < 1e-6);
    }

    void zeroScaleLandsAtOnce()
    {
        Motion::setDurationScale(0);
        QObject owner;
        QVariant seen;
        bool done = false;
        // At scale 0 no animation object is made: the end value and the done callback are
        // delivered before the call returns, and the result is null. A caller that keeps the
        // pointer has to allow for that.
        QVERIFY(!Motion::animate(
            &owner, 0.0, 10.0, 300ms, Motion::easeOutCubic(), [&seen](const QVariant &v) { seen = v; },
            [&done] { done = true; }));
        QCOMPARE(seen.toDouble(), 10.0);
        QVERIFY(done);

        Motion::Tween tween(0.0, 300ms, Motion::easeOutCubic(), &owner);
        QSignalSpy finished(&tween, &Motion::Tween::finished);
        // A tween behaves the same way: value() is already the target and finished has been
        // emitted when set() returns.
        tween.set(1.0);
        QCOMPARE(tween.value(), 1.0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(Motion::scaled(430ms), 0ms);

        Motion::setDurationScale(1);
        QCOMPARE(Motion::scaled(430ms), 430ms);
        QVariantAnimation *running = Motion::animate(&owner, 0.0, 1.0, 50ms, Motion::linear(), {}, {});
        QVERIFY(running);
        WAIT_FOR(seen.isValid());
        Motion::setDurationScale(0);
    }

    void hoverRegionReportsEnterAndLeave()
    {
        HoverRegion region;
        auto *child = new QWidget;
        region.setContent(child);
        region.resize(100, 50);
        region.show();
        // The content is stretched over the whole region, but its geometry may be set only after
        // show(), hence the wait.
        WAIT_FOR_COMPARE(child->geometry(), QRect(0, 0, 100, 50));
        QSignalSpy entered(&region, &HoverRegion::entered);
        QSignalSpy exited(&region, &HoverRegion::exited);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&region, &enter);
        // A second Enter without a Leave between them must not be reported again; the count of 1
        // below depends on it.
        QApplication::sendEvent(&region, &enter);
        QVERIFY(region.isHovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&region, &leave);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(exited.count(), 1);
        QVERIFY(!region.isHovered());
    }

    void rightToLeftHelpers()
    {
        // The start edge is the right one in a right-to-left layout, so a 20 px piece of a 100 px
        // rectangle begins at 100 - 20 = 80.
        QCOMPARE(Rtl::atStart(QRect(0, 0, 100, 10), 20, Qt::RightToLeft), QRect(80, 0, 20, 10));
        QCOMPARE(Rtl::atStart(QRect(0, 0, 100, 10), 20, Qt::LeftToRight), QRect(0, 0, 20, 10));
        // Mirrors a span inside its container: 100 - 10 - 20 = 70.
        QCOMPARE(Rtl::visualX(10, 20, 100, Qt::RightToLeft), 70);
        QWidget row;
        row.setLayoutDirection(Qt::RightToLeft);
        Rtl::forceLeftToRight(&row);
        QVERIFY(!Rtl::isRightToLeft(&row));
        QLabel *label = makePlainLabel(QStringLiteral("<b>x</b>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        delete label;
    }

    // A text block measured and then changed measures what it shows now, as a plain label with the
    // same settings, measured and changed the same way, does.
    void textBlockMeasuresItsCurrentText_data()
    {
        using Change = std::function<void(QLabel *)>;
        // The column holds a function, so a row can apply the very same change to the text block
        // and to the label it is compared with.
        QTest::addColumn<Change>("change");
        QTest::newRow("longer text") << Change([](QLabel *l) {
            setPlainText(
                l,
                QStringLiteral(
                    "خلاصه داستان که از یک خط بیشتر است و در عرض کم به چند خط می‌شکند و باز "
                    "ادامه دارد"));
        });
        QTest::newRow("shorter text") << Change([](QLabel *l) { setPlainText(l, QStringLiteral("کوتاه")); });
        QTest::newRow("larger font") << Change([](QLabel *l) {
            QFont f = l->font();
            // QFont::pixelSize() is -1 for a font set in points. The test gives both labels 16 px
            // first, so this row makes it 32.
            f.setPixelSize(f.pixelSize() * 2);
            l->setFont(f);
        });
        QTest::newRow("margins") << Change([](QLabel *l) { l->setContentsMargins(10, 30, 10, 30); });
        QTest::newRow("margin") << Change([](QLabel *l) { l->setMargin(12); });
        QTest::newRow("indent") << Change([](QLabel *l) { l->setIndent(60); });
        QTest::newRow("no wrapping") << Change([](QLabel *l) { l->setWordWrap(false); });
        QTest::newRow("minimum width") << Change([](QLabel *l) { l->setMinimumWidth(400); });
    }
    void textBlockMeasuresItsCurrentText()
    {
        QFETCH(std::function<void(QLabel *)>, change);
        const QString text = QStringLiteral("یک متن کوتاه که در عرض کم می‌شکند");
        QFont font = QApplication::font();
        font.setPixelSize(16);
        const std::unique_ptr<QLabel> block(makeTextBlock(text, font, Qt::white));
        const std::unique_ptr<QLabel> plain(makePlainLabel(text));
        plain->setFont(font);
        plain->setWordWrap(true);
        // Copied from the block, so that a difference in alignment cannot account for a difference
        // in size.
        plain->setAlignment(block->alignment());
        const QList<int> widths = {80, 160, 600};
        // The first round measures both labels as built, so a size the block might keep is already
        // there when the change comes. The second round then fails if that old size is returned.
        // The change made at the end of the second round is no longer measured.
        for (int round = 0; round < 2; ++round) {
            for (int w : widths)
                QCOMPARE(block->heightForWidth(w), plain->heightForWidth(w));
            QCOMPARE(block->sizeHint(), plain->sizeHint());
            QCOMPARE(block->minimumSizeHint(), plain->minimumSizeHint());
            change(block.get());
            change(plain.get());
        }
    }

    // A tooltip reads markup as rich text: server text in one shows as the characters it holds.
    void plainToolTips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << QStringLiteral("<b>فیلم</b> <img src=\"file:///etc/passwd\">");
        // The five characters of "&amp;" must come out as they are, not as a single ampersand.
        QTest::newRow("entity and tag") << QStringLiteral("a &amp; <i>b</i>");
        QTest::newRow("plain") << QStringLiteral("فیلم 2013 & more");
    }
    void plainToolTips()
    {
        QFETCH(QString, text);
        QTextDocument shown; // what the tooltip's label makes of the tip
        const QString tip = Rtl::plainToolTip(text);
        // QLabel makes the same choice for its automatic text format, so the helper may return
        // either plain text or escaped markup and still pass.
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QCOMPARE(shown.toPlainText(), text);
        // toHtml() writes a literal "<" of the text as an entity, so "<img" can appear here only
        // if a real image element was made.
        QVERIFY(!shown.toHtml().contains(u"<img"));
    }

    // A state view of the browse screens takes the place's width up to 520 px for its message,
    // centred, and a narrower place all of its width.
    void pageStateViewWrapsAtItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::newRow("1100") << 1100 << 520;
        QTest::newRow("760") << 760 << 520;
        QTest::newRow("400") << 400 << 400 - 40;
    }
    void pageStateViewWrapsAtItsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        host.resize(width, 600);
        // The sentence is repeated eight times so that the message is long enough to fill the
        // column; a short one would say little about the width limit.
        auto *view = new StateView(StateView::Look::page, StateView::Kind::failed,
                                   {QStringLiteral("خطا در دریافت اطلاعات ").repeated(8).trimmed(),
                                    QStringLiteral("تلاش دوباره"), [] {}, QStringLiteral("باکس آفیس")},
                                   &host);
        // The host has no layout, so the view is given its full area by hand.
        view->setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *message = view->findChild<QLabel *>(QStringLiteral("stateMessage"));
        QVERIFY(message);
        QWidget *box = message->parentWidget();
        // At 1100 and 760 both bounds are 520, so the width must be exact. At 400 the lower bound
        // is 360, which leaves room for up to 40 px of side margin.
        QVERIFY2(box->width() >= column && box->width() <= 520,
                 qPrintable(QStringLiteral("%1 of %2").arg(box->width()).arg(width)));
        // Centred.
        const int left = box->mapTo(view, QPoint()).x();
        // Compares the gaps on the two sides: with a 520 px box in 1100 they are 290 and 1100 -
        // 290 - 520 = 290. Two pixels are allowed for rounding.
        QVERIFY(std::abs(left - (view->width() - left - box->width())) <= 2);
        // The box keeps 32 px of its width for itself, so 520 leaves the text 488.
        QCOMPARE(message->width(), box->width() - 32);
    }
};

QTEST_MAIN(TestUiHelpers)
#include "tst_ui_helpers.moc"
