/*
 * Tells assistive technology about widgets through Qt's accessibility tree. A role, a selected
 * value and an expanded value are kept as dynamic properties on the widget, so they live and die
 * with it. Setting the first role installs a factory, which builds an interface for widgets that
 * carry a role property; that interface reads the other two properties each time its state is
 * asked for. The selected and expanded setters also send a state-change event when the value is
 * new.
 */
#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace Accessibility {

namespace {

constexpr const char *kRoleProperty = "tarvioAccessibleRole";
constexpr const char *kSelectedProperty = "tarvioAccessibleSelected";
constexpr const char *kExpandedProperty = "tarvioAccessibleExpanded";

bool pressable(QAccessible::Role role)
{
    return role == QAccessible::Button || role == QAccessible::ButtonMenu || role == QAccessible::ListItem
        || role == QAccessible::PageTab || role == QAccessible::Link || role == QAccessible::MenuItem;
}

// A widget of a given role; its press action sends Space to it.
class RoleWidget final : public QAccessibleWidget
{
public:
    RoleWidget(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) { }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant selected = widget()->property(kSelectedProperty);
        // A property never set reads as invalid, which is not the same as false: unset leaves the
        // base state alone, false makes the widget selectable but not selected.
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        const QVariant expanded = widget()->property(kExpandedProperty);
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        return s;
    }

    // A button of this kind is named by its text when it has no name of its own.
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
                s = button->text();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled widget offers no press; otherwise press comes before the base class's
        // actions.
        if (pressable(role()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QWidget *w = widget();
        // Both events are posted, so this returns before the widget handles them, and they arrive
        // in the order press, release. The event queue owns and deletes them, which is why they
        // are made on the heap.
        QCoreApplication::postEvent(
            w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        QCoreApplication::postEvent(
            w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    // Null hands the object on to Qt's other factories, so widgets without a role keep their usual
    // interface.
    if (!role.isValid())
        return nullptr;
    return new RoleWidget(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void setRole(QWidget *widget, QAccessible::Role role)
{
    if (!widget)
        return;
    installFactory();
    // The property goes in before the query below, because that query may build the interface
    // through the factory, which reads the role from it.
    widget->setProperty(kRoleProperty, int(role));
    // An element the tree made before (a name set first makes one) is dropped, so the next one asked
    // for has the role.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
        made && !dynamic_cast<RoleWidget *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setSelected(QWidget *widget, bool selected)
{
    if (!widget)
        return;
    const QVariant old = widget->property(kSelectedProperty);
    widget->setProperty(kSelectedProperty, selected);
    // The first call sends the event even for false, since the widget becomes selectable then;
    // repeating a value sends nothing.
    if (old.isValid() && old.toBool() == selected)
        return;
    QAccessible::State changed;
    // These flags name what changed, not the new value, so selected is true here when the widget
    // is deselected too.
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setExpanded(QWidget *widget, bool expanded)
{
    if (!widget)
        return;
    const QVariant old = widget->property(kExpandedProperty);
    widget->setProperty(kExpandedProperty, expanded);
    if (old.isValid() && old.toBool() == expanded)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void announce(QWidget *widget, const QString &text)
{
    if (!widget)
        return;
    setRole(widget, QAccessible::AlertMessage);
    widget->setAccessibleName(text);
    // Sent last, so a reader that asks for the name on hearing the alert gets the new text.
    QAccessibleEvent event(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace Accessibility
