#pragma once

#include "core/models/home_models.h"

#include <QList>
#include <QWidget>
#include <functional>

class LazyTileRow;
class QLabel;
class QAbstractButton;

// The ordinary home rail: a header (title, two arrows, the see-all button "مشاهده کل") over a
// horizontal row of poster tiles, 7.5 tiles across from 1,080 pixels up and 6.2 below. The
// arrows move the row by 2.75 tiles (220 ms, ease-out cubic), the see-all button calls onMore,
// a tile calls onItemTap with its title. Only the tiles near the view are built.
class PosterRail final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kListHeight = 372;
    static constexpr int kPosterHeight = 300;
    static constexpr int kShiftMs = 220;

    PosterRail(const QString &title, QList<HomeMediaItem> items, std::function<void(const HomeMediaItem &)> onItemTap,
               std::function<void()> onMore, QWidget *parent = nullptr);
    ~PosterRail() override;

    // The layout rules, from the width the rail is given (infinite or not a number counts as 0).
    static double visibleTileCount(double width);
    static double tileWidthFor(double width);
    static double scrollStepFor(double width);

    QString title() const { return m_title; }
    const QList<HomeMediaItem> &items() const { return m_items; }
    double tileWidth() const;
    double scrollStep() const;
    LazyTileRow *row() const { return m_row; }
    // Moves the row by delta (clamped to its extent, animated); nothing before it is laid out.
    void shift(double delta);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth();

    QString m_title;
    QList<HomeMediaItem> m_items;
    std::function<void(const HomeMediaItem &)> m_onItemTap;
    std::function<void()> m_onMore;
    LazyTileRow *m_row;
};
