#pragma once

#include "core/models/archive_launch_seed.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <array>
#include <boost/json/value.hpp>
#include <optional>

// The archive's filter state: the filter record, the raw query parameters of the last seed and the
// chip section, and how a launch seed, a home rail's raw parameters and the filter bar's choices are
// written into it. Plain values without widgets; the archive screen owns one for its whole life, the
// tests drive it directly.

// Which chip section the archive shows; one to one, by name, with ArchiveSeedSection.
using ArchiveTaxSection = ArchiveSeedSection;
inline constexpr int kArchiveTaxSectionCount = 5;

// The archive's mutable filter record; the defaults are the values a reset gives.
struct ExploreFilters
{
    std::optional<qint64> listId;
    std::optional<QString> categorySlug;
    QString order = QStringLiteral("newest");
    std::optional<QString> imdbRate;
    QString postType = QStringLiteral("post");
    QString str;
    QString actor;
    QString director;
    QString writer;
    std::optional<QString> genre;
    std::optional<QString> genreSeries;
    std::optional<QString> country;
    std::optional<QString> language;
    QString minYear;
    QString maxYear;
    bool dubbed = false;
    bool k4 = false;

    friend bool operator==(const ExploreFilters &, const ExploreFilters &) = default;
};
size_t qHash(const ExploreFilters &filters, size_t seed = 0) noexcept;

// The readers a seed and raw parameters go through.
namespace ArchiveSeedRules {

// Trimmed; absent gives empty.
QString normalizeSeed(const std::optional<QString> &text);
// Trimmed; absent or empty gives none.
std::optional<QString> normalizeNullableSeed(const std::optional<QString> &text);
// Trimmed and lower-cased "post" or "series"; anything else none.
std::optional<QString> normalizePostType(const std::optional<QString> &text);
// Only ASCII digits kept, at most the first four (Persian digits are dropped too).
QString normalizeYear(const QString &text);

// Raw parameters as a map: keys trimmed, entries with an empty key dropped (a later duplicate wins).
using QueryParamMap = QMap<QString, boost::json::value>;
// The value under key as trimmed text; absent, null, empty, a list or an object give none.
std::optional<QString> readQueryStringParam(const QueryParamMap &map, const QString &key);
// "1", "true", "yes" true; "0", "false", "no" false (any case); anything else none.
std::optional<bool> readQueryBoolParam(const QueryParamMap &map, const QString &key);
// The meta conditions: the "meta_key"/"meta_value" lists, then the indexed "meta_key[N]" and
// "meta_value[N]" entries by ascending N (an index needs both), paired up to the shorter list.
QList<QPair<QString, QString>> readQueryMetaPairs(const QueryParamMap &map);

} // namespace ArchiveSeedRules

class ArchiveFilterState
{
public:
    ExploreFilters filters;
    std::optional<QString> rawParamsJson;
    ArchiveTaxSection section = ArchiveTaxSection::category;
    // The category, film genre, series genre, country and language values that launch seeds set,
    // by section: such a value stays applied when the taxonomy does not list it.
    std::array<std::optional<QString>, kArchiveTaxSectionCount> seeded;

    // The five taxonomy values of the filters, by section.
    std::array<std::optional<QString>, kArchiveTaxSectionCount> taxonomyValues() const;
    // Whether the section's value is set and is the one a seed set (not one picked from a sheet).
    bool isSeeded(ArchiveTaxSection which) const;

    // Writes a seed into the state; whether the filters, the raw parameters or the section changed.
    bool applyLaunchSeed(const std::optional<ArchiveLaunchSeed> &seed);
    // Reads a home rail's raw parameters into the filters; whether a filter or the section changed.
    bool applyRawQueryParamsToFilters(const std::optional<QString> &text);
    // Raw parameters none, every filter reset (and no value seeded), section category.
    void clearFiltersForLaunchSeed();
    // Raw parameters none, every filter reset (and no value seeded); the section stays.
    void resetFilters();

    // The current section's filter field.
    std::optional<QString> sectionValue() const;
    bool isOptionSelected(const std::optional<QString> &value) const;
    // A chip of the current section: drops the raw parameters and sets the field (none for "all");
    // a film genre clears the series genre and the other way round. False when the field already
    // holds the value.
    bool applySectionSelection(const std::optional<QString> &value);
    // The sort order (none reads "newest"); the raw parameters stay, their query carries the order.
    bool applyOrder(const std::optional<QString> &order);
    // The rating band (none for every rating). Raw parameters in force keep every key but their own
    // rating, which the band replaces, so the results stay within the rail.
    bool applyImdbRate(const std::optional<QString> &band);
    // The advanced sheet's record: nothing when equal to the live one; otherwise the raw parameters
    // are dropped and the record taken whole.
    bool applyDraft(const ExploreFilters &draft);

    // A title search of at least 2 characters, a person, a year, dubbed or 4K.
    bool hasAdvancedFilters() const;
    // A list, a category, a taxonomy value, a sort order other than newest, a rating band or an
    // advanced filter (the post type and raw parameters do not count).
    bool hasAnyFilterApplied() const;

private:
    std::optional<QString> *sectionField();
};
