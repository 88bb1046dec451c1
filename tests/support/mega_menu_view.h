#pragma once

#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/category_mega_menu_parts.h"

#include <QList>
#include <QRectF>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

// What an open category menu shows, read from its widgets the way a user sees them.
namespace MegaMenuView {

// The menu the bar opened last, while it lives: it sits in the window's overlay layer, above the
// ones opened before it.
inline CategoryMegaMenu *openedBy(const QWidget *bar)
{
    const QList<CategoryMegaMenu *> menus =
        bar->window()->findChildren<CategoryMegaMenu *>(QStringLiteral("categoryMegaMenu"));
    return menus.isEmpty() ? nullptr : menus.last();
}

inline QWidget *panelOf(const CategoryMegaMenu *menu)
{
    return menu->findChild<QWidget *>(QStringLiteral("megaMenuPanel"));
}

// The panel's rectangle in window coordinates.
inline QRectF panelRect(const CategoryMegaMenu *menu)
{
    const QWidget *panel = panelOf(menu);
    return QRectF(QPointF(panel->mapTo(panel->window(), QPoint(0, 0))), QSizeF(panel->size()));
}

// The tab drawn as the current one.
inline TopCommandArchiveSection shownSection(const CategoryMegaMenu *menu)
{
    for (int s = 0; s <= int(TopCommandArchiveSection::languages); ++s) {
        const auto *tab = menu->findChild<MegaMenuTab *>(QStringLiteral("megaMenuTab%1").arg(s));
        if (tab && tab->selected())
            return TopCommandArchiveSection(s);
    }
    return TopCommandArchiveSection(-1);
}

// Whether the panel shows its empty state in place of the grid.
inline bool showsEmptyState(const CategoryMegaMenu *menu)
{
    const QWidget *panel = panelOf(menu);
    const QWidget *empty = panel ? panel->findChild<QWidget *>(QStringLiteral("megaMenuEmpty")) : nullptr;
    const QWidget *grid = panel ? panel->findChild<QScrollArea *>(QStringLiteral("megaMenuScroll")) : nullptr;
    return empty && grid && empty->isVisible() && !grid->isVisible();
}

// The grid's entries as shown, in order (none while the empty state shows).
inline QStringList shownLabels(const CategoryMegaMenu *menu)
{
    QStringList out;
    if (showsEmptyState(menu))
        return out;
    for (const auto *entry : menu->findChildren<MegaMenuEntryButton *>(QStringLiteral("megaMenuEntry")))
        out.append(entry->text());
    return out;
}

// The columns of the grid: the entries on its first row.
inline int shownColumns(const CategoryMegaMenu *menu)
{
    const QList<MegaMenuEntryButton *> entries =
        menu->findChildren<MegaMenuEntryButton *>(QStringLiteral("megaMenuEntry"));
    int columns = 0;
    if (entries.isEmpty())
        return columns;
    for (const auto *entry : entries)
        columns += entry->y() == entries.first()->y() ? 1 : 0;
    return columns;
}

} // namespace MegaMenuView
