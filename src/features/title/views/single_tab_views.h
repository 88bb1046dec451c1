#pragma once

#include "features/title/title_display.h"

#include <QList>
#include <QWidget>
#include <functional>

// The title page's tab bar and the views of the related-titles, more-information and user-lists
// tabs, plus the download and comments tabs in the states they show before their data is read.

// The bar: one entry per available tab from the right, the selected one bright and underlined.
class SingleTabBar final : public QWidget
{
    Q_OBJECT
public:
    SingleTabBar(const QList<SingleTab> &tabs, SingleTab selected, std::function<void(SingleTab)> onSelect,
                 QWidget *parent = nullptr);
};

struct SingleTabHandlers
{
    std::function<void(const SingleRelatedItem &)> onOpenRelated;
    std::function<void(const QString &label, const QString &value)> onOpenArchiveField;
    std::function<void(const SingleUserListItem &)> onOpenList;
    std::function<void()> onRetryDownloads;
    std::function<void()> onRetryComments;
};

// Tile widths of the related titles and card widths of the user lists for an offered width.
double relatedTileWidth(double offeredWidth);
double userListCardWidth(double offeredWidth);

// The view of the active tab for the values shown (offeredWidth: the band's inner width); the
// comments and download tabs are the page's own views, kept across redraws.
QWidget *buildSingleTabView(const TitleDisplay::SingleDisplayValues &values, const SingleTabHandlers &handlers,
                            bool downloadLoading, const std::optional<QString> &downloadError, double offeredWidth,
                            QWidget *commentsView, QWidget *downloadView = nullptr);
