#pragma once

#include "ui/chrome/chrome_page_frame.h"

#include <utility>

class QWidget;

// What a page pushed over the home shell passes on unchanged: the shell's section and menu
// handlers and the five lists of the category menu, between any two of the pages' parameter sets
// (and the top bar's) that carry them under these names.
namespace ShellHandOn {

template<typename From, typename To>
void categoryLists(const From &from, To &to)
{
    to.categoryItems = from.categoryItems;
    to.movieGenreItems = from.movieGenreItems;
    to.seriesGenreItems = from.seriesGenreItems;
    to.countryItems = from.countryItems;
    to.languageItems = from.languageItems;
}

template<typename From, typename To>
void handlersAndLists(const From &from, To &to)
{
    to.onSidebarSelected = from.onSidebarSelected;
    to.onTopMenuAction = from.onTopMenuAction;
    to.onTopArchiveSelection = from.onTopArchiveSelection;
    categoryLists(from, to);
}

// One of the shell's handlers, when the opener gave it, and then back to the shell.
template<typename Handler, typename... Args>
void toShell(const QWidget *page, const Handler &handler, Args &&...args)
{
    if (handler)
        handler(std::forward<Args>(args)...);
    ChromePageFrame::popToFirst(page);
}

} // namespace ShellHandOn
