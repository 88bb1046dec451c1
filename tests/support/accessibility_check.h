#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QList>
#include <QMetaEnum>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// What a screen reader and a keyboard user meet, read the way they meet it.
//
// problems(root): walks the accessibility tree (QAccessible) under root and returns every interactive
// element that has no name or no role, each described so a failure message says which one it is:
//   QVERIFY2(AccessibilityCheck::problems(screen).isEmpty(),
//            qPrintable(AccessibilityCheck::report(AccessibilityCheck::problems(screen))));
// An element is interactive when Tab reaches it (a widget that takes the focus from Tab; an item of
// a view that takes the focus), offers an action besides taking the focus, or has a role a user acts
// on (buttons, tabs, check boxes, list items, sliders, edit fields, menu items, links). What is
// hidden is not walked: nobody meets it.
//
// tabWalk(window, presses): presses Tab (or Shift+Tab) that many times and returns which widget held
// the focus after each press; describe() names a widget for a failure message.
namespace AccessibilityCheck {

inline QString roleName(QAccessible::Role role)
{
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = roles.valueToKey(role);
    return key ? QString::fromLatin1(key) : QStringLiteral("role %1").arg(int(role));
}

inline bool isInteractiveRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::MenuItem:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// A role that says nothing of what the element is: a bare widget's.
inline bool isMissingRole(QAccessible::Role role)
{
    return role == QAccessible::NoRole || role == QAccessible::Client;
}

// A widget named for a failure message: its class, its object name, and its place among its
// ancestors' object names ("HomeScreen#home > PosterRail#rail > PosterTile#card").
inline QString describe(const QObject *object)
{
    if (!object)
        return QStringLiteral("(nothing)");
    const auto one = [](const QObject *o) {
        QString text = QString::fromLatin1(o->metaObject()->className());
        if (!o->objectName().isEmpty())
            text += QLatin1Char('#') + o->objectName();
        return text;
    };
    QStringList path{one(object)};
    for (const QObject *up = object->parent(); up && path.size() < 5; up = up->parent()) {
        if (!up->objectName().isEmpty())
            path.prepend(one(up));
    }
    return path.join(QStringLiteral(" > "));
}

struct Problem
{
    QString what; // "no name", "no role", or both
    QString element; // the element, as describe() and its role say
};

inline QString report(const QList<Problem> &problems)
{
    QStringList lines;
    for (const Problem &p : problems)
        lines << p.element + QStringLiteral(": ") + p.what;
    return QStringLiteral("%1 interactive element(s) without a name or role:\n  ").arg(problems.size())
        + lines.join(QStringLiteral("\n  "));
}

namespace detail {

inline QString describeElement(QAccessibleInterface *iface)
{
    // A child of a view (a list item, a cell) has no object of its own, or shares its view's: it is
    // told apart by its index in the nearest element that has one.
    QAccessibleInterface *owner = iface;
    QString index;
    while (owner->parent() && (!owner->object() || owner->parent()->object() == owner->object())) {
        index.prepend(QStringLiteral(" [child %1]").arg(owner->parent()->indexOfChild(owner)));
        owner = owner->parent();
    }
    return describe(owner->object()) + index + QStringLiteral(" (") + roleName(iface->role()) + QLatin1Char(')');
}

inline bool offersAction(QAccessibleInterface *iface)
{
    QAccessibleActionInterface *actions = iface->actionInterface();
    if (!actions)
        return false;
    QStringList names = actions->actionNames();
    names.removeAll(QAccessibleActionInterface::setFocusAction());
    return !names.isEmpty();
}

inline bool takesFocus(QAccessibleInterface *iface)
{
    if (auto *widget = qobject_cast<QWidget *>(iface->object());
        widget && iface->parent() && iface->parent()->object() != widget)
        return widget->focusPolicy() & Qt::TabFocus;
    return iface->state().focusable;
}

inline void walk(QAccessibleInterface *iface, QList<Problem> &found, QSet<QAccessibleInterface *> &seen, int depth)
{
    if (!iface || !iface->isValid() || seen.contains(iface) || depth > 64)
        return;
    seen.insert(iface);
    const QAccessible::State state = iface->state();
    if (state.invisible || state.offscreen)
        return;
    const QAccessible::Role role = iface->role();
    const bool interactive = takesFocus(iface) || offersAction(iface) || isInteractiveRole(role);
    if (interactive) {
        QStringList what;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            what << QStringLiteral("no name");
        if (isMissingRole(role))
            what << QStringLiteral("no role");
        if (!what.isEmpty())
            found.append({what.join(QStringLiteral(", ")), describeElement(iface)});
    }
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        walk(iface->child(i), found, seen, depth + 1);
}

} // namespace detail

// Every shown interactive element under root (root included) that lacks a name or a role.
inline QList<Problem> problems(QWidget *root)
{
    QList<Problem> found;
    QSet<QAccessibleInterface *> seen;
    detail::walk(QAccessible::queryAccessibleInterface(root), found, seen, 0);
    return found;
}

// The accessibility tree's element for a widget (nullptr when it has none).
inline QAccessibleInterface *element(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// Presses Tab (Shift+Tab when backwards) `presses` times in the window and records which widget holds
// the focus after each press (nullptr when none does).
inline QList<QPointer<QWidget>> tabWalk(QWidget *window, int presses, bool backwards = false)
{
    QList<QPointer<QWidget>> order;
    for (int i = 0; i < presses; ++i) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        order.append(QApplication::focusWidget());
    }
    return order;
}

// A walk's widgets described, one a line, for a failure message.
inline QString describe(const QList<QPointer<QWidget>> &order)
{
    QStringList lines;
    for (int i = 0; i < order.size(); ++i)
        lines << QStringLiteral("%1: %2").arg(i + 1).arg(describe(order[i].data()));
    return lines.join(QLatin1Char('\n'));
}

} // namespace AccessibilityCheck
