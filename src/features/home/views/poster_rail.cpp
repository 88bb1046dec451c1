/*
 * Lays out a titled rail of poster tiles and works out its measures from the rail's own width. The
 * static functions turn a width into a tile width and a scroll step, and the members apply them to
 * the current size. The constructor gives the row a factory that makes tiles on request from
 * m_items, and each resize passes the new tile size to the row. Arrow clicks go through shift(),
 * while taps and the see-all button go to the opener's callbacks.
 */
#include "features/home/views/poster_rail.h"

#include "features/home/views/lazy_tile_row.h"
#include "ui/cards/poster_tile.h"
#include "features/home/views/rail_header_parts.h"
#include "ui/motion.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {

double usableWidth(double width)
{
    return std::isfinite(width) ? width : 0.0;
}

} // namespace

double PosterRail::visibleTileCount(double width)
{
    return usableWidth(width) >= 1080 ? 7.5 : 6.2;
}

double PosterRail::tileWidthFor(double width)
{
    const double w = usableWidth(width);
    const double n = visibleTileCount(w);
    const double tile = w > 0 ? (w - (n - 1) * kGap) / n : 188.0;
    return tile < 140 ? 140.0 : tile;
}

double PosterRail::scrollStepFor(double width)
{
    return (tileWidthFor(width) + kGap) * 2.75;
}

PosterRail::PosterRail(const QString &title, QList<HomeMediaItem> items,
                       std::function<void(const HomeMediaItem &)> onItemTap, std::function<void()> onMore,
                       QWidget *parent)
    : QWidget(parent), m_title(title), m_items(std::move(items)), m_onItemTap(std::move(onItemTap)),
      m_onMore(std::move(onMore)), m_row(new LazyTileRow(this))
{
    setObjectName(QStringLiteral("posterRail"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // `_RailHeader`, in reading order: title, left arrow, right arrow, see-all.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("railHeader"));
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *titleView = new RailHeaderParts::ElidedTitle(m_title, header);
    auto *previous = new RailHeaderParts::ArrowCircle(QStringLiteral("assets/icons/ic_chevron_left.svg"), header);
    previous->setObjectName(QStringLiteral("railPrevious"));
    previous->setAccessibleName(QStringLiteral("قبلی"));
    auto *next = new RailHeaderParts::ArrowCircle(QStringLiteral("assets/icons/ic_chevron_right.svg"), header);
    next->setObjectName(QStringLiteral("railNext"));
    next->setAccessibleName(QStringLiteral("بعدی"));
    auto *more = new RailHeaderParts::HeaderActionButton(QStringLiteral("مشاهده کل"), header);
    more->setObjectName(QStringLiteral("railMore"));
    h->addWidget(titleView, 1);
    h->addWidget(previous);
    h->addWidget(next);
    h->addWidget(more);
    // The step is worked out at the click, so it follows the rail's present width.
    connect(previous, &QAbstractButton::clicked, this, [this] { shift(-scrollStep()); });
    connect(next, &QAbstractButton::clicked, this, [this] { shift(scrollStep()); });
    connect(more, &QAbstractButton::clicked, this, [this] {
        if (m_onMore) {
            // Called through a copy, so the callable survives if the callback destroys the rail.
            auto onMore = m_onMore;
            onMore();
        }
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    column->addWidget(header);
    m_row->setFixedHeight(kListHeight);
    column->addWidget(m_row);

    // The tap handler keeps the index and looks the item up when tapped. It copies both callback
    // and item first, for the same reason as the see-all button.
    m_row->setModel(int(m_items.size()), [this](int index, QWidget *parent) -> QWidget * {
        const HomeMediaItem &item = m_items.at(index);
        auto onTap = [this, index] {
            if (m_onItemTap && index < m_items.size()) {
                auto onItemTap = m_onItemTap;
                const HomeMediaItem tapped = m_items.at(index);
                onItemTap(tapped);
            }
        };
        return new PosterTile(item, onTap, tileWidth(), kPosterHeight, parent);
    });
    applyWidth();
}

PosterRail::~PosterRail() = default;

double PosterRail::tileWidth() const
{
    return tileWidthFor(width());
}

double PosterRail::scrollStep() const
{
    return scrollStepFor(width());
}

void PosterRail::shift(double delta)
{
    // A row without a position has no offset to count from, so the click is dropped.
    if (!m_row->hasPosition())
        return;
    m_row->animateTo(m_row->offset() + delta, std::chrono::milliseconds(kShiftMs), Motion::easeOutCubic());
}

void PosterRail::applyWidth()
{
    const double tile = tileWidth();
    m_row->setTileSize(tile, kPosterHeight + PosterTile::kCaptionGap + PosterTile::kCaptionHeight, kGap);
}

void PosterRail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // width() already holds the new value when the event arrives.
    applyWidth();
}
