#pragma once

#include "core/models/navigation_types.h"

#include <QStackedWidget>
#include <QString>
#include <QWidget>

// The home shell's hosted sections as its view holds them: the stack named "sections", one page
// per section in their order.
namespace HomeSections {

inline QStackedWidget *stack(const QWidget *shell)
{
    return shell ? shell->findChild<QStackedWidget *>(QStringLiteral("sections")) : nullptr;
}

// The section the shell shows now.
inline Section shown(const QWidget *shell)
{
    return Section(stack(shell)->currentIndex());
}

// The widget hosted for a section.
inline QWidget *widget(const QWidget *shell, Section section)
{
    return stack(shell)->widget(int(section));
}

} // namespace HomeSections
