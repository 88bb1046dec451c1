#pragma once

#include "core/models/home_models.h"
#include "features/browse/archive/archive_filters.h"
#include "features/browse/archive/archive_query.h"
#include "core/models/library_models.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

// The archive's result rules without widgets: how a page of rows is merged into the held rows, the
// grid's layout for a width, a row's poster tile data, and the chip lists the taxonomy fills.
namespace ArchiveResults {

// At most this many rows are held; the oldest go first.
inline constexpr int kMaxRows = 1400;

// The rows of a page whose title ids are new (to the held rows and within the page), in its order.
QList<QueryMediaItem> newRows(const QList<QueryMediaItem> &held, const QList<QueryMediaItem> &page);
// Drops the oldest rows beyond kMaxRows; how many were dropped.
int dropOldest(QList<QueryMediaItem> &held);
// Appends the new rows of a page (newRows), then drops the oldest rows beyond kMaxRows. Returns how
// many rows were taken.
int mergePage(QList<QueryMediaItem> &held, const QList<QueryMediaItem> &page);
// Whether another page may follow a merge.
inline bool hasMoreAfter(int taken, qsizetype held)
{
    return taken > 0 && held < kMaxRows;
}

// The grid for the width the body has.
struct GridLayout
{
    int columns = 3;
    double tileWidth = 1;
    double posterHeight = 1;
    // A grid row: the poster and the caption below it.
    double rowHeight = 1;

    static constexpr int kColumnGap = 10;
    static constexpr int kRowGap = 14;
    static constexpr int kSideMargin = 12;
    static constexpr int kTopMargin = 6;
    static constexpr int kBottomMargin = 20;
    static constexpr int kCaptionHeight = 34;

    static GridLayout forWidth(double width);
    // The height of the whole grid for a number of rows (margins included).
    double contentHeight(qsizetype count) const;
};

// "سال: 1399" in a subtitle, as an ASCII four-digit year.
std::optional<QString> extractReleaseYear(const std::optional<QString> &subtitle);
// "IMDB: 7.5" in a subtitle.
std::optional<QString> extractImdbRate(const std::optional<QString> &subtitle);
// The poster tile's card: "archive-" and the title id, title, trimmed poster, rating and year.
HomeMediaItem toHomeMediaItem(const QueryMediaItem &row);

// The five chip sections' titles and option lists ("همه" first in each).
struct TaxonomyLists
{
    std::array<QString, kArchiveTaxSectionCount> titles;
    std::array<QList<ArchiveChoiceOption>, kArchiveTaxSectionCount> options;

    // The default titles, and "همه" alone in each list.
    TaxonomyLists();
    // The lists of a taxonomy reply.
    static TaxonomyLists fromTaxonomy(const TaxonomyData &data);

    const QString &title(ArchiveTaxSection section) const { return titles[size_t(section)]; }
    const QList<ArchiveChoiceOption> &optionsOf(ArchiveTaxSection section) const { return options[size_t(section)]; }
    bool offers(ArchiveTaxSection section, const QString &value) const;
};

QString defaultSectionTitle(ArchiveTaxSection section);
// Drops the selections picked from sheets that the lists no longer offer (a seeded value stays);
// whether a filter changed.
bool pruneSelections(ArchiveFilterState &state, const TaxonomyLists &lists);
// The option chips of the state's section: the lists' options, and a seeded value they lack.
QList<ArchiveChoiceOption> shownOptions(const TaxonomyLists &lists, const ArchiveFilterState &state);

} // namespace ArchiveResults
