#pragma once

#include "features/title/views/episodes_sheet.h"

#include <QSet>
#include <QString>
#include <QStringList>

// What the tests of the episodes sheet read from outside its widgets.
namespace EpisodesSheetProbe {

// The grid in place: a rebuilt body hides the one before it until it is deleted (the new one
// may not be shown yet either, so only a hide asked for counts).
inline EpisodesSheetGrid *grid(QWidget *sheet)
{
    if (!sheet)
        return nullptr;
    for (EpisodesSheetGrid *g : sheet->findChildren<EpisodesSheetGrid *>(QStringLiteral("episodesGrid"))) {
        bool dropped = false;
        for (const QWidget *w = g; w && w != sheet; w = w->parentWidget())
            dropped = dropped || (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
        if (!dropped)
            return g;
    }
    return nullptr;
}

// How many columns the tiles stand in.
inline int columns(const EpisodesSheetGrid *grid)
{
    QSet<int> xs;
    for (const EpisodeSheetTile *t : grid->tiles())
        xs.insert(t->x());
    return int(xs.size());
}

// The status chip a tile paints.
inline QString chip(const EpisodeSheetTile *tile)
{
    return tile->accessibleDescription().section(QLatin1Char('\n'), 0, 0);
}

// The progress caption a tile paints (may be empty).
inline QString caption(const EpisodeSheetTile *tile)
{
    return tile->accessibleDescription().section(QLatin1Char('\n'), 1, 1);
}

// A picked tile no longer offers a click.
inline bool picked(const EpisodeSheetTile *tile)
{
    return tile->cursor().shape() != Qt::PointingHandCursor;
}

} // namespace EpisodesSheetProbe
