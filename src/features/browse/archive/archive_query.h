#pragma once

#include "core/network/signed_request_input.h"
#include "features/browse/archive/archive_filters.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The archive's query vocabulary and the "/query" map built from the filter state: page size, the
// service's key names, the category presets that widen a slug, and the sort and rating choices.

// One entry of a choice list; an entry without value stands for no filter.
struct ArchiveChoiceOption
{
    std::optional<QString> value;
    QString label;

    friend bool operator==(const ArchiveChoiceOption &, const ArchiveChoiceOption &) = default;
};

// What a category slug stands for.
struct ArchiveCategoryPreset
{
    std::optional<QString> forcePostType;
    bool forceDubbed = false;
    // When not empty the query asks for this slug instead of a post type and meta conditions.
    std::optional<QString> slugQueryMode;
    QList<QPair<QString, QString>> metaLikePairs;

    friend bool operator==(const ArchiveCategoryPreset &, const ArchiveCategoryPreset &) = default;
};

namespace ArchiveQuery {

inline constexpr int kPageSize = 40;

// The preset of a slug (trimmed; absent reads as empty). A slug that names no preset is asked for
// as it is.
ArchiveCategoryPreset resolveCategoryPreset(const std::optional<QString> &slug);

// A home rail's raw parameters as query entries, in their order: lists as "key[i]" (i counting
// every item), blank values, nulls and the paging and order keys left out. Empty when the text is
// not a JSON object.
OrderedTextMap buildQueryMapFromRawParamsJson(const std::optional<QString> &text);

// The "/query" map of one page (from 1): the raw form (the raw entries with page, page size and
// order) while the raw parameters give any entry, else the filter form.
OrderedTextMap buildQueryMap(const ArchiveFilterState &state, int page);

// The sort orders and rating bands of the filter bar, in their order.
const QList<ArchiveChoiceOption> &sortOptions();
const QList<ArchiveChoiceOption> &ratingOptions();
// The label of the entry holding value, else the list's fallback ("جدیدترین", "همه امتیازها").
QString sortLabel(const QString &order);
QString ratingLabel(const std::optional<QString> &band);

// "همه", then every year from currentYear down to 1888, as decimal text.
QList<ArchiveChoiceOption> yearOptions(int currentYear);

} // namespace ArchiveQuery

// The advanced sheet's working values and the records its two buttons hand back.
struct ArchiveAdvancedDraft
{
    QString str;
    QString actor;
    QString director;
    QString minYear;
    QString maxYear;
    bool dubbed = false;
    bool k4 = false;

    static ArchiveAdvancedDraft from(const ExploreFilters &filters);
    // After a year was chosen: when both years read as whole numbers and the end lies before the
    // start, the end becomes the start.
    void normalizeRange();
    // "اعمال فیلتر": the live record with the three texts trimmed and the working values.
    ExploreFilters appliedTo(const ExploreFilters &live) const;
    // "پاکسازی": the live record without any advanced filter (the writer of a seed included).
    static ExploreFilters cleared(const ExploreFilters &live);
};
