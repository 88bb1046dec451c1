/*
 * Covers the keyboard focus ring and the accessibility helpers. For the ring, the test moves the
 * focus by Tab and then by mouse, and compares the number of ring-coloured pixels in the control's
 * picture with the number taken before it had the focus. The other tests build small windows with
 * known gaps or a known Tab order and compare what AccessibilityCheck reports. Focus needs an
 * active window, so the tests that move it wait for that first.
 */
#include "ui/focus_ring.h"
#include "ui/theme/app_theme.h"

#include "accessibility_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// A control that paints itself and calls the shared ring, as the program's painted controls do.
class PaintedControl : public QAbstractButton
{
public:
    explicit PaintedControl(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        // Accepts the focus from Tab and from a click; the tests use both ways.
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(80, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The background goes first, since filling it after the ring would cover the ring.
        p.fillRect(rect(), AppTheme::color(AppTheme::Colors::surface));
        FocusRing::paintIfShown(p, this, 8);
    }
};

// How many pixels of a widget's picture are the ring's amber.
int ringPixels(QWidget *widget)
{
    // Draws the widget into an image as it is now, so the count reflects the focus state at the
    // time of the call.
    const QImage shot = widget->grab().toImage();
    const QColor ring = AppTheme::color(AppTheme::Colors::focusRing);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Each channel may differ by at most 11, which lets slightly blended edge pixels
            // count: a ring red of 200 would accept 189 to 211.
            if (qAbs(c.red() - ring.red()) < 12 && qAbs(c.green() - ring.green()) < 12
                && qAbs(c.blue() - ring.blue()) < 12)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestFocusRing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Applied before the tests build their widgets, as the painted control and the pixel count
    // both take their colours from AppTheme.
    void initTestCase() { AppTheme::apply(*qApp); }

    // The ring shows on a control reached by Tab, on the toolkit's own controls and on painted ones
    // alike, and not on one given the focus by a click.
    void ringFollowsKeyboardFocusOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("painted control") << "painted";
        QTest::newRow("push button") << "push";
        QTest::newRow("check box") << "check";
    }
    void ringFollowsKeyboardFocusOnly()
    {
        QFETCH(QString, kind);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        // Created before the control, because Qt's default Tab order follows creation: one Tab
        // from here lands on the control.
        auto *first = new QLineEdit(&window);
        row->addWidget(first);
        QWidget *control = nullptr;
        if (kind == QLatin1String("painted")) {
            control = new PaintedControl(&window);
        } else if (kind == QLatin1String("push")) {
            // A dark one: the style sheet's amber buttons would hide the amber line in the count.
            auto *button = new QPushButton(QStringLiteral("پخش"), &window);
            button->setStyleSheet(QStringLiteral("background-color: #0E1318;"));
            control = button;
        } else {
            control = new QCheckBox(QStringLiteral("زیرنویس"), &window);
        }
        // Gives the three kinds the same policy, so that neither the Tab nor the click below
        // depends on a widget's or platform's default.
        control->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(control);
        window.resize(320, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus(Qt::OtherFocusReason);
        // The baseline: pixels near the ring's colour that the control draws without any focus.
        const int unfocused = ringPixels(control);

        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(control->hasFocus());
        QVERIFY(FocusRing::shown(control));
        // The margin is taken over the baseline, so amber that belongs to the control itself does
        // not pass for a ring. With a baseline of 0, at least 61 pixels are needed.
        QVERIFY2(ringPixels(control) > unfocused + 60, "no ring after Tab");

        // Takes the focus away first. A click on a control that already has it would not change
        // the focus, and the reason would stay that of the Tab.
        QTest::mouseClick(first, Qt::LeftButton);
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(10, control->height() / 2));
        QVERIFY(control->hasFocus());
        QVERIFY(!FocusRing::shown(control));
        // Equality with the baseline also rules out a part of the ring left behind.
        QCOMPARE(ringPixels(control), unfocused);
    }

    // The walk of the accessibility tree reports what a screen reader cannot name, and only that.
    void problemsNameUnnamedControls()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("fixture"));
        auto *row = new QHBoxLayout(&window);
        auto *named = new PaintedControl(&window);
        named->setObjectName(QStringLiteral("named"));
        named->setAccessibleName(QStringLiteral("پخش"));
        auto *iconOnly = new PaintedControl(&window);
        iconOnly->setObjectName(QStringLiteral("iconOnly"));
        // Has a name and takes the focus, but a plain QWidget has no more specific role than
        // Client, so the role is its only gap.
        auto *bare = new QWidget(&window);
        bare->setObjectName(QStringLiteral("bare"));
        bare->setFocusPolicy(Qt::TabFocus);
        bare->setAccessibleName(QStringLiteral("ردیف"));
        auto *hidden = new PaintedControl(&window);
        hidden->setObjectName(QStringLiteral("hidden"));
        // Gets no accessible name set: its text has to serve as the name, and it must stay out of
        // the report.
        auto *label = new QPushButton(QStringLiteral("ورود"), &window);
        label->setObjectName(QStringLiteral("labelled"));
        for (QWidget *w : {static_cast<QWidget *>(named), static_cast<QWidget *>(iconOnly), bare,
                           static_cast<QWidget *>(hidden), static_cast<QWidget *>(label)})
            row->addWidget(w);
        window.show();
        // Unnamed like iconOnly, yet not expected in the report, because it is not visible.
        hidden->hide();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QList<AccessibilityCheck::Problem> found = AccessibilityCheck::problems(&window);
        const QString text = AccessibilityCheck::report(found);
        // Two of the five are expected, iconOnly and bare. The exact count is what catches a false
        // report about the other three; the text checks below only prove that these two are there.
        QCOMPARE(found.size(), 2);
        QVERIFY2(text.contains(QLatin1String("#iconOnly (Button): no name")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("#bare (Client): no role")), qPrintable(text));
    }

    // The Tab walk records each press's focus, forwards and back.
    void tabWalkRecordsTheFocus()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        QList<QWidget *> controls;
        // Creation order sets the Tab order: c0, c1, c2.
        for (int i = 0; i < 3; ++i) {
            auto *c = new PaintedControl(&window);
            c->setObjectName(QStringLiteral("c%1").arg(i));
            row->addWidget(c);
            controls << c;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        controls[0]->setFocus(Qt::OtherFocusReason);
        // Starts at c0, which is not recorded itself: three presses give c1, c2 and, round the
        // end, c0.
        const auto forwards = AccessibilityCheck::tabWalk(&window, 3);
        QCOMPARE(forwards.size(), 3);
        QCOMPARE(forwards[0].data(), controls[1]);
        QCOMPARE(forwards[1].data(), controls[2]);
        QCOMPARE(forwards[2].data(), controls[0]);
        // Carries on from where the first walk left the focus, on c0, so one step back wraps round
        // to c2. A change to the length of the first walk changes this result.
        const auto back = AccessibilityCheck::tabWalk(&window, 1, true);
        QCOMPARE(back[0].data(), controls[2]);
        QVERIFY(AccessibilityCheck::describe(forwards).contains(QLatin1String("1: ")));
    }
};

QTEST_MAIN(TestFocusRing)
#include "tst_focus_ring.moc"
