#pragma once

#include "core/models/home_models.h"
#include "ui/chrome/top_command_bar_types.h"

#include <QList>
#include <QString>
#include <functional>

#include <QCoroTask>

// What every page pushed over the home shell carries and hands on unchanged to the pages it pushes:
// the shell's sign-in opener (its task completes when the sign-in page has closed), its section and
// menu handlers, and the five lists of the category menu.
struct PushedPageBundle
{
    std::function<QCoro::Task<>()> onRequireLogin;
    std::function<void(int)> onSidebarSelected;
    std::function<void(TopCommandMenuAction)> onTopMenuAction;
    std::function<void(const TopCommandArchiveSelection &)> onTopArchiveSelection;
    QList<TopCommandArchiveSelection> categoryItems;
    QList<TopCommandArchiveSelection> movieGenreItems;
    QList<TopCommandArchiveSelection> seriesGenreItems;
    QList<TopCommandArchiveSelection> countryItems;
    QList<TopCommandArchiveSelection> languageItems;
};

// How a title page is opened: the API base (untrimmed), the card, the opener's account view and
// the bundle.
struct MediaSingleParams
{
    QString apiBase;
    HomeMediaItem item;
    bool hasSession = false;
    QString accountLabel;
    PushedPageBundle bundle;
};
