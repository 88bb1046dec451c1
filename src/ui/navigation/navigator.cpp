/*
 * Passes requests from pages and shell screens on to the navigator, and drops them when its
 * guarded pointer has become null. A page's sign-in request can be awaited, while the screen-side
 * calls start the navigator's coroutine detached and return without waiting for the page to close.
 */
#include "ui/navigation/navigator.h"
#include "ui/navigation/screen_context.h"

#include "core/async/detached.h"

#include <QWidget>

namespace {

// A plain coroutine with its own copies: the opener may be gone before the sign-in page closes.
QCoro::Task<> requireLoginThrough(std::function<QCoro::Task<>()> onRequireLogin, QPointer<Navigator> navigator)
{
    // The opener's own handler wins, and the navigator is then not asked as well.
    if (onRequireLogin) {
        QCoro::Task<> closed = onRequireLogin();
        co_await std::move(closed);
        co_return;
    }
    if (navigator) {
        QCoro::Task<> closed = navigator->requireLogin(false);
        co_await std::move(closed);
    }
}

} // namespace

QCoro::Task<> PageOpener::requireLogin() const
{
    return requireLoginThrough(onRequireLogin, navigator);
}

void PageOpener::openSection(Section section) const
{
    if (navigator)
        navigator->openSection(section);
}

void PageOpener::openMenuAction(TopCommandMenuAction action) const
{
    if (navigator)
        navigator->openMenuAction(action);
}

void PageOpener::openMenuSelection(const TopCommandArchiveSelection &entry) const
{
    if (navigator)
        navigator->openMenuSelection(entry);
}

void Navigator::showTitle(QWidget *from, TitleRef title)
{
    // Without a widget to open from there is neither a page to push over nor an owner for the
    // detached task, so nothing happens.
    if (from)
        Detached::run(from, openTitle(from, std::move(title), shellOpener()));
}

void ScreenContext::requireLogin(const QObject *owner) const
{
    if (navigator)
        Detached::run(owner, navigator->requireLogin(false));
}

void ScreenContext::showTitle(QWidget *from, TitleRef title) const
{
    if (navigator)
        navigator->showTitle(from, std::move(title));
}
