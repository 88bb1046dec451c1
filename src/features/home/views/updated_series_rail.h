#pragma once

#include "core/models/home_models.h"

#include <QList>
#include <QWidget>
#include <functional>

class LazyTileRow;

// The home rail of recently updated series: the title across the full width over a row of wide
// cards (the backdrop, or else the poster, with the episode and season badges in the top right
// corner and the rating in the lower left), 4.5 cards across from 1,080 pixels up and 3.6 below,
// 260 to 420 pixels wide. No arrows and no see-all action.
class UpdatedSeriesRail final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kListHeight = 240;
    static constexpr int kPictureHeight = 200;

    UpdatedSeriesRail(const QString &title, QList<HomeMediaItem> items,
                      std::function<void(const HomeMediaItem &)> onItemTap, QWidget *parent = nullptr);
    ~UpdatedSeriesRail() override;

    static double visibleCardCount(double width);
    static double cardWidthFor(double width);
    // The card's picture: the backdrop when it is not blank, else the poster.
    static QString pictureUrlOf(const HomeMediaItem &item);
    // The two badges: the episode label ("قسمت -" when absent), the season label ("فصل -").
    static QString episodeBadgeOf(const HomeMediaItem &item);
    static QString seasonBadgeOf(const HomeMediaItem &item);

    QString title() const { return m_title; }
    double cardWidth() const;
    LazyTileRow *row() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_title;
    QList<HomeMediaItem> m_items;
    std::function<void(const HomeMediaItem &)> m_onItemTap;
    LazyTileRow *m_row;
};
