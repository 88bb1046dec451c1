/*
 * Computes what the archive shows from fetched rows and taxonomy data. A page goes through
 * mergePage, which appends the rows with unknown post ids and then cuts the list from the front
 * down to its cap. GridLayout derives tile sizes and scroll height from a width, and
 * toHomeMediaItem builds a card whose year and rating are read out of the row's subtitle. Taxonomy
 * data becomes one option list per section; shownOptions and pruneSelections compare these lists
 * with the filter state, and both spare a value that a seed set.
 */
#include "features/browse/archive/archive_results.h"

#include "core/text/digits.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace ArchiveResults {

// The set grows while the page is read, so repeats within the page are dropped too: held ids 1, 2
// and page ids 2, 3, 3 give one row, 3. A held row is not refreshed by its newer copy.
QList<QueryMediaItem> newRows(const QList<QueryMediaItem> &held, const QList<QueryMediaItem> &page)
{
    QSet<qint64> seen;
    seen.reserve(held.size() + page.size());
    for (const QueryMediaItem &row : held)
        seen.insert(row.postId);
    QList<QueryMediaItem> rows;
    for (const QueryMediaItem &row : page) {
        if (seen.contains(row.postId))
            continue;
        seen.insert(row.postId);
        rows.append(row);
    }
    return rows;
}

// The oldest rows are at the front because mergePage appends at the end. The returned count tells
// how many positions the remaining rows moved up.
int dropOldest(QList<QueryMediaItem> &held)
{
    const qsizetype over = held.size() - kMaxRows;
    if (over <= 0)
        return 0;
    held.remove(0, over);
    return int(over);
}

// Returns the rows added, counted before the cut, so 0 means that the page brought nothing new.
// Ids cut from the front are no longer known, and such a row counts as new if a later page holds
// it.
int mergePage(QList<QueryMediaItem> &held, const QList<QueryMediaItem> &page)
{
    const QList<QueryMediaItem> rows = newRows(held, page);
    held.append(rows);
    dropOldest(held);
    return int(rows.size());
}

GridLayout GridLayout::forWidth(double width)
{
    GridLayout g;
    // A negative, infinite or NaN width is read as 0, since converting a non-finite value to int
    // is undefined.
    const double w = std::isfinite(width) ? std::max(0.0, width) : 0.0;
    // A width of 1000 gives 5 columns; 400 would give 2 and is raised to 3, 2000 would give 10 and
    // is held at 7.
    g.columns = std::clamp(int(std::floor(w / 190.0)), 3, 7);
    // The lower bound of 1 keeps the tile size positive when margins and gaps use up the whole
    // width.
    g.tileWidth = std::max(1.0, w - 2 * kSideMargin - (g.columns - 1) * double(kColumnGap)) / g.columns;
    g.posterHeight = g.tileWidth * 1.5957446808510638;
    g.rowHeight = g.posterHeight + kCaptionHeight;
    return g;
}

double GridLayout::contentHeight(qsizetype count) const
{
    // Rounds up to whole rows: 11 items in 5 columns make (11 + 4) / 5 = 3 rows with 2 gaps
    // between them.
    const qsizetype rows = (count + columns - 1) / columns;
    // Without this case an empty grid would subtract one row gap from the margins.
    if (rows <= 0)
        return kTopMargin + kBottomMargin;
    return kTopMargin + rows * rowHeight + (rows - 1) * double(kRowGap) + kBottomMargin;
}

std::optional<QString> extractReleaseYear(const std::optional<QString> &subtitle)
{
    static const QRegularExpression year(QStringLiteral("سال\\s*:\\s*([0-9۰-۹]{4})"));
    const QRegularExpressionMatch m = year.match(subtitle.value_or(QString()));
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern accepts Persian digits but normalizeYear drops them, so they have to be
    // converted first; "۲۰۱۰" becomes "2010".
    const QString y = ArchiveSeedRules::normalizeYear(Digits::toAscii(m.captured(1), Digits::kPersianOnly));
    return y.isEmpty() ? std::nullopt : std::optional<QString>(y);
}

std::optional<QString> extractImdbRate(const std::optional<QString> &subtitle)
{
    static const QRegularExpression rate(QStringLiteral("IMDB\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)"));
    // Here the whole subtitle is converted before matching, because this pattern knows only ASCII
    // digits. "IMDB: ۷.۵" gives "7.5".
    const QRegularExpressionMatch m = rate.match(Digits::toAscii(subtitle.value_or(QString()), Digits::kPersianOnly));
    if (!m.hasMatch())
        return std::nullopt;
    const QString r = m.captured(1).trimmed();
    return r.isEmpty() ? std::nullopt : std::optional<QString>(r);
}

HomeMediaItem toHomeMediaItem(const QueryMediaItem &row)
{
    HomeMediaItem item;
    item.id = QStringLiteral("archive-") + QString::number(row.postId);
    item.title = row.title;
    item.posterUrl = row.imageUrl.value_or(QString()).trimmed();
    item.postId = row.postId;
    // Without a rating in the subtitle ratingText keeps its default, so no bare "/10" appears.
    if (const auto rate = extractImdbRate(row.subtitle))
        item.ratingText = *rate + QStringLiteral("/10");
    item.releaseYear = extractReleaseYear(row.subtitle);
    return item;
}

QString defaultSectionTitle(ArchiveTaxSection section)
{
    switch (section) {
    case ArchiveTaxSection::category:
        return QStringLiteral("دسته\u200Cبندی");
    case ArchiveTaxSection::genre:
        return QStringLiteral("ژانر فیلم");
    case ArchiveTaxSection::genreSeries:
        return QStringLiteral("ژانر سریال");
    case ArchiveTaxSection::country:
        return QStringLiteral("کشور");
    case ArchiveTaxSection::language:
        return QStringLiteral("زبان");
    }
    return QString();
}

namespace {

const QString kAll = QStringLiteral("همه");

QList<ArchiveChoiceOption> allOnly()
{
    return {ArchiveChoiceOption{std::nullopt, kAll}};
}

// "همه", then one entry per option with a value not seen before: the category options by slug
// (labelled by name, both needed), the others by name.
QList<ArchiveChoiceOption> uniqueOptions(const std::optional<TaxonomySection> &section, bool bySlug)
{
    // The entry without value comes first even when the section is absent; shownOptions relies on
    // this position.
    QList<ArchiveChoiceOption> out = allOnly();
    QSet<QString> seen;
    if (!section)
        return out;
    for (const TaxonomyOption &o : section->options) {
        const QString name = o.name.value_or(QString()).trimmed();
        const QString value = bySlug ? o.slug.value_or(QString()).trimmed() : name;
        // For repeated values the first option wins and its label is kept.
        if (value.isEmpty() || name.isEmpty() || seen.contains(value))
            continue;
        seen.insert(value);
        out.append({value, name});
    }
    return out;
}

} // namespace

// The cast needs the section enumerators to run from 0 without gaps. Starting with complete
// defaults lets fromTaxonomy replace only what the data provides.
TaxonomyLists::TaxonomyLists()
{
    for (int i = 0; i < kArchiveTaxSectionCount; ++i) {
        titles[size_t(i)] = defaultSectionTitle(ArchiveTaxSection(i));
        options[size_t(i)] = allOnly();
    }
}

TaxonomyLists TaxonomyLists::fromTaxonomy(const TaxonomyData &data)
{
    TaxonomyLists lists;
    // The order must match the section enumerators, as the position selects the list to fill;
    // position 0 is the category, the one section keyed by slug.
    const std::array<const std::optional<TaxonomySection> *, kArchiveTaxSectionCount> sections{
        &data.category, &data.genre, &data.seriesGenre, &data.country, &data.language};
    for (int i = 0; i < kArchiveTaxSectionCount; ++i) {
        const std::optional<TaxonomySection> &section = *sections[size_t(i)];
        lists.options[size_t(i)] = uniqueOptions(section, i == 0);
        const QString title = section ? section->title.trimmed() : QString();
        // A blank title leaves the default from the constructor in place.
        if (!title.isEmpty())
            lists.titles[size_t(i)] = title;
    }
    return lists;
}

QList<ArchiveChoiceOption> shownOptions(const TaxonomyLists &lists, const ArchiveFilterState &state)
{
    QList<ArchiveChoiceOption> out = lists.optionsOf(state.section);
    const std::optional<QString> value = state.sectionValue();
    // A seeded value the lists do not hold gets a chip of its own, labelled by itself, after "همه".
    if (state.isSeeded(state.section) && !lists.offers(state.section, *value))
        out.insert(out.isEmpty() ? 0 : 1, ArchiveChoiceOption{value, *value});
    return out;
}

bool TaxonomyLists::offers(ArchiveTaxSection section, const QString &value) const
{
    const QList<ArchiveChoiceOption> &list = optionsOf(section);
    // An entry without value never equals a text, so "همه" does not count as offering an empty
    // one.
    return std::any_of(list.cbegin(), list.cend(), [&value](const ArchiveChoiceOption &o) { return o.value == value; });
}

// Call this with lists made from loaded taxonomy data: default lists offer no value, so every
// non-empty selection that no seed set would be reset. The result is true only when a field was
// reset.
bool pruneSelections(ArchiveFilterState &state, const TaxonomyLists &lists)
{
    ExploreFilters &f = state.filters;
    bool changed = false;
    // What a seed asked for stays: the user opened a filtered archive, not an unfiltered one.
    if (f.categorySlug && !state.isSeeded(ArchiveTaxSection::category)
        && !lists.offers(ArchiveTaxSection::category, *f.categorySlug)) {
        f.categorySlug.reset();
        changed = true;
    }
    const auto prune = [&](std::optional<QString> &field, ArchiveTaxSection section) {
        if (field && !field->isEmpty() && !state.isSeeded(section) && !lists.offers(section, *field)) {
            field.reset();
            changed = true;
        }
    };
    prune(f.genre, ArchiveTaxSection::genre);
    prune(f.genreSeries, ArchiveTaxSection::genreSeries);
    prune(f.country, ArchiveTaxSection::country);
    prune(f.language, ArchiveTaxSection::language);
    return changed;
}

} // namespace ArchiveResults
