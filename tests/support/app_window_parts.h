#pragma once

#include "app/tarvio_app.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "ui/page_stack.h"

#include <QStackedLayout>
#include <QWidget>

// The application window's parts as a test finds them, by their object names: its page stack, the
// start-up gate at the root of it, and the view the gate shows (the splash, the error view or the
// home view).

inline PageStack *pagesOf(const QWidget &window)
{
    return window.findChild<PageStack *>(QStringLiteral("pageStack"));
}

// The page on top of the window's stack when it is a Page; nullptr otherwise.
template<typename Page>
Page *topPageOf(const QWidget &window)
{
    PageStack *pages = pagesOf(window);
    return pages ? qobject_cast<Page *>(pages->top()) : nullptr;
}

inline AppBootstrapGate *gateOf(const QWidget &window)
{
    return window.findChild<AppBootstrapGate *>(QStringLiteral("appBootstrapGate"));
}

inline QWidget *shownView(const AppBootstrapGate &gate)
{
    const auto *views = gate.findChild<QStackedLayout *>(QStringLiteral("appBootstrapViews"));
    return views ? views->currentWidget() : nullptr;
}
