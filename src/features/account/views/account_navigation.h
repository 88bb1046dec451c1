#pragma once

#include "core/async/detached.h"
#include "core/models/title_ref.h"
#include "ui/navigation/screen_context.h"

#include <QWidget>

// The account screens' ways out through their context's navigator (nothing once it has gone).
namespace AccountNavigation {

// The shell's sign-in page for `owner`, not waited for.
inline void requireLogin(const QObject *owner, const ScreenContext &context)
{
    if (Navigator *navigator = context.navigator)
        Detached::run(owner, navigator->requireLogin(false));
}

// A title page over the shell, asked for by `from`.
inline void showTitle(QWidget *from, const ScreenContext &context, const TitleRef &title)
{
    if (Navigator *navigator = context.navigator)
        navigator->showTitle(from, title);
}

} // namespace AccountNavigation
