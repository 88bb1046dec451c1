/*
 * Puts the shared controls through an accessibility check and a keyboard check, both fed from one
 * table of factories. A data row carries only an index into that table; the test builds the table
 * again, calls the factory at that index and shows the new widget in a Host window. The first test
 * hands the widget to AccessibilityCheck, the second tabs into it, presses a key and counts the
 * calls of the callback given to the factory. The table must therefore have the same order on each
 * call.
 */
#include "accessibility_check.h"

#include "ui/browse_controls.h"
#include "ui/browse_painted.h"
#include "ui/chrome/window_caption_bar.h"
#include "ui/focus_ring.h"
#include "ui/list_screen_parts.h"
#include "ui/live_search_dialog_parts.h"
#include "ui/panel/panel_buttons.h"
#include "ui/state_view.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

#include <functional>

// The parts the screens share, as a screen reader and a keyboard user meet them: each control
// named and with a role; the painted ones taken by Tab, pressed by Return and Space, ringed.
class TestSharedPartsAccessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // QtTest pairs a test with the slot of the same name ending in _data and runs it once per row,
    // so the two names must change together.
    void everyControlHasANameAndARole_data();
    void everyControlHasANameAndARole();
    void paintedControlsAnswerTheKeyboard_data();
    void paintedControlsAnswerTheKeyboard();
};

namespace {

using Make = std::function<QWidget *(std::function<void()> onTap)>;

// A card of a screen: named by what it shows.
class NamedCard final : public BrowseParts::TapCard
{
public:
    // The card is given no content here to take a name or a size from, so both are set by hand.
    explicit NamedCard(std::function<void()> onTap) : TapCard(std::move(onTap))
    {
        setAccessibleName(QStringLiteral("فیلم"));
        setFixedSize(120, 80);
    }
};

// Each factory makes a new widget without a parent; the caller takes it over, here by putting it
// in a Host. The text becomes part of the row's name, and "caption bar" is also matched by text
// further down, so renaming that entry would bring it into the keyboard test.
QList<std::pair<const char *, Make>> parts()
{
    return {
        {"failed state with retry",
         [](std::function<void()> onTap) -> QWidget * {
             StateContent c;
             c.message = QStringLiteral("دریافت انجام نشد");
             c.actionLabel = QStringLiteral("تلاش مجدد");
             c.action = onTap;
             return new StateView(StateView::Look::page, StateView::Kind::failed, c);
         }},
        {"refused state with its action",
         [](std::function<void()> onTap) -> QWidget * {
             StateContent c;
             c.message = QStringLiteral("ابتدا وارد حساب شوید");
             c.actionLabel = QStringLiteral("ورود");
             c.action = onTap;
             return new StateView(StateView::Look::card, StateView::Kind::refused, c);
         }},
        {"panel action button",
         [](std::function<void()> onTap) -> QWidget * {
             return new PanelActionButton(QStringLiteral("ذخیره"), onTap);
         }},
        {"panel tab chip",
         [](std::function<void()> onTap) -> QWidget * {
             // The escape is the zero-width non-joiner, which could not be seen if it stood in the
             // source as itself.
             return new PanelTabChip(QStringLiteral("تیکت\u200Cها"), true, onTap);
         }},
        {"close mark", [](std::function<void()> onTap) -> QWidget * { return new ListScreenParts::CloseMark(onTap); }},
        {"label button",
         [](std::function<void()> onTap) -> QWidget * {
             return new BrowseParts::LabelButton(QStringLiteral("همه"), BrowseParts::LabelButton::primary(), onTap);
         }},
        {"tap card", [](std::function<void()> onTap) -> QWidget * { return new NamedCard(onTap); }},
        {"glyph button",
         [](std::function<void()> onTap) -> QWidget * {
             return new LiveSearchParts::GlyphButton(LiveSearchParts::Glyph::close, true, QStringLiteral("بستن"),
                                                     onTap);
         }},
        {"search result row",
         [](std::function<void()> onTap) -> QWidget * {
             return new LiveSearchParts::ResultRow(7, QStringLiteral("فیلم"), QStringLiteral("۱۴۰۲"), std::nullopt,
                                                   onTap);
         }},
        {"caption bar", [](std::function<void()>) -> QWidget * { return new WindowCaptionBar; }},
    };
}

// The part shown in a window of its own, after a plain field that holds the focus first.
struct Host
{
    // Held by value and the parent of both widgets below, so destroying the Host deletes them; the
    // two pointers own nothing.
    QWidget window;
    QWidget *before = nullptr;
    QWidget *part = nullptr;
    explicit Host(QWidget *made)
    {
        auto *row = new QHBoxLayout(&window);
        // Becomes a child of the window before the part does, which puts it ahead of the part in
        // the default Tab order.
        before = new QPushButton(QStringLiteral("قبلی"), &window);
        row->addWidget(before);
        part = made;
        // The layout already belongs to the window, so adding the part also makes the window its
        // parent.
        row->addWidget(part);
        window.resize(700, 240);
        window.show();
    }
};

} // namespace

void TestSharedPartsAccessibility::everyControlHasANameAndARole_data()
{
    QTest::addColumn<int>("index");
    const auto all = parts();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].first) << i;
}

void TestSharedPartsAccessibility::everyControlHasANameAndARole()
{
    QFETCH(int, index);
    Host host(parts()[index].second([] {}));
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Only the part is handed over, not the window, so the helper button is not what is being
    // checked.
    const auto found = AccessibilityCheck::problems(host.part);
    QVERIFY2(found.isEmpty(), qPrintable(AccessibilityCheck::report(found)));
}

void TestSharedPartsAccessibility::paintedControlsAnswerTheKeyboard_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("key");
    const auto all = parts();
    for (int i = 0; i < all.size(); ++i) {
        // QByteArray compares the characters; a plain == on two const char pointers would compare
        // addresses.
        if (QByteArray(all[i].first)
            == "caption bar") // its buttons are for the pointer (the window's own keys stand in)
            continue;
        QTest::newRow(qPrintable(QStringLiteral("%1, Return").arg(all[i].first))) << i << int(Qt::Key_Return);
        QTest::newRow(qPrintable(QStringLiteral("%1, Space").arg(all[i].first))) << i << int(Qt::Key_Space);
    }
}

void TestSharedPartsAccessibility::paintedControlsAnswerTheKeyboard()
{
    QFETCH(int, index);
    QFETCH(int, key);
    // Declared before the Host, so it outlives the widgets whose callback refers to it.
    int taps = 0;
    Host host(parts()[index].second([&taps] { ++taps; }));
    // Being exposed is not enough here: a widget gets the keyboard focus only in the active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    host.before->setFocus(Qt::OtherFocusReason);
    QWidget *focus = nullptr;
    // One Tab at a time, six at most, stopping once the focus is on the part or on a widget inside
    // it. The limit ends the walk when the part cannot be reached, and the check after it then
    // fails.
    for (int i = 0; i < 6 && !(focus && host.part->isAncestorOf(focus)) && focus != host.part; ++i)
        focus = AccessibilityCheck::tabWalk(&host.window, 1).first();
    QVERIFY2(focus && (focus == host.part || host.part->isAncestorOf(focus)),
             qPrintable(AccessibilityCheck::describe(focus)));
    QVERIFY(FocusRing::shown(focus));
    // The key goes to the widget that took the focus, which may be a child of the part, such as a
    // button inside a state view.
    QTest::keyClick(focus, Qt::Key(key));
    // Exactly one: 0 means the key was ignored, 2 that it was acted on twice, for example on both
    // the press and the release that keyClick sends.
    QCOMPARE(taps, 1);
}

QTEST_MAIN(TestSharedPartsAccessibility)
#include "tst_shared_parts_accessibility.moc"
