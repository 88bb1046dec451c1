/*
 * Turns a launch seed, raw query parameters and the user's picks into one set of archive filters.
 * A seed is applied in layers: an optional clear, then its raw JSON parameters, then its own
 * fields, which win over the raw ones. The raw parameters are kept beside the filters; a section
 * pick or a new draft drops them, while a rating band is written into them. The state also
 * remembers which taxonomy values came from a seed, and the apply methods return whether they
 * changed something.
 */
#include "features/browse/archive/archive_filters.h"

#include "core/json/json_text.h"
#include "core/json/lenient.h"
#include "features/browse/archive/archive_query.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <boost/json/object.hpp>
#include <map>

namespace json = boost::json;
using namespace ArchiveSeedRules;

// Equal filters must hash alike, so a field hashed here has to count in their equality too.
// Leaving a field out only costs collisions.
size_t qHash(const ExploreFilters &f, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    // An unset value adds 0; the xor moves a set value whose own hash is 0 away from that.
    const auto opt = [](const std::optional<QString> &v) { return v ? qHash(*v) ^ 0x9e3779b9u : size_t(0); };
    seed = combine(seed, f.listId ? qHash(*f.listId) ^ 0x9e3779b9u : size_t(0));
    seed = combine(seed, opt(f.categorySlug));
    seed = combine(seed, f.order);
    seed = combine(seed, opt(f.imdbRate));
    seed = combine(seed, f.postType);
    seed = combine(seed, f.str);
    seed = combine(seed, f.actor);
    seed = combine(seed, f.director);
    seed = combine(seed, f.writer);
    seed = combine(seed, opt(f.genre));
    seed = combine(seed, opt(f.genreSeries));
    seed = combine(seed, opt(f.country));
    seed = combine(seed, opt(f.language));
    seed = combine(seed, f.minYear);
    seed = combine(seed, f.maxYear);
    seed = combine(seed, f.dubbed);
    seed = combine(seed, f.k4);
    return seed;
}

namespace ArchiveSeedRules {

QString normalizeSeed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Blank text counts as not given: " drama " becomes "drama", while spaces alone come out unset, so
// callers keep the value they have.
std::optional<QString> normalizeNullableSeed(const std::optional<QString> &text)
{
    const QString t = normalizeSeed(text);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Case and outer spaces don't matter, so " Series " gives "series". Any other word comes out unset
// and leaves the caller's type as it was.
std::optional<QString> normalizePostType(const std::optional<QString> &text)
{
    const QString t = normalizeSeed(text).toLower();
    if (t == QLatin1String("post") || t == QLatin1String("series"))
        return t;
    return std::nullopt;
}

// Collects the digits 0 to 9 wherever they stand and stops at four: "2019-2021" gives "2019" and
// "c. 98" gives "98". The result can therefore be shorter than four digits, or empty.
QString normalizeYear(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        if (digits.size() == 4)
            break;
    }
    return digits;
}

// A list or an object counts as absent, so it is turned away before the lenient reader sees it.
std::optional<QString> readQueryStringParam(const QueryParamMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->is_array() || it->is_object())
        return std::nullopt;
    return Lenient::readText(&*it);
}

std::optional<bool> readQueryBoolParam(const QueryParamMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->is_array() || it->is_object())
        return std::nullopt;
    return Lenient::readYesNo(&*it);
}

namespace {

QStringList listItems(const QueryParamMap &map, const QString &key)
{
    QStringList out;
    const auto it = map.constFind(key);
    if (it == map.constEnd() || !it->is_array())
        return out;
    for (const json::value &item : it->get_array()) {
        if (const auto t = Lenient::readText(&item))
            out.append(*t);
    }
    return out;
}

} // namespace

// Takes the pairs in two spellings: the lists meta_key and meta_value, matched by position, and
// single entries such as meta_key[2] with meta_value[2], matched by number. The list pairs come
// first, which matters to applyRawQueryParamsToFilters, where a later pair replaces an earlier one
// for the same field.
QList<QPair<QString, QString>> readQueryMetaPairs(const QueryParamMap &map)
{
    QStringList keys = listItems(map, QStringLiteral("meta_key"));
    QStringList values = listItems(map, QStringLiteral("meta_value"));

    static const QRegularExpression indexed(QStringLiteral("^meta_(key|value)\\[(\\d+)\\]$"));
    // Sorted by number, not by text, so index 2 comes before index 10 whatever order the map gives
    // its keys in.
    std::map<qulonglong, QString> indexedKeys, indexedValues;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QRegularExpressionMatch m = indexed.match(it.key());
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qulonglong index = m.captured(2).toULongLong(&ok);
        const auto t = Lenient::readText(&*it);
        // A number too large for qulonglong clears ok, and the entry is passed over.
        if (!ok || !t)
            continue;
        (m.captured(1) == QLatin1String("key") ? indexedKeys : indexedValues)[index] = *t;
    }
    // A key whose number has no value is skipped, and a value without a key is never looked up.
    for (const auto &[index, key] : indexedKeys) {
        const auto value = indexedValues.find(index);
        if (value == indexedValues.end())
            continue;
        keys.append(key);
        values.append(value->second);
    }

    QList<QPair<QString, QString>> pairs;
    // The shorter list sets the count: three keys with two values give two pairs.
    for (qsizetype i = 0; i < qMin(keys.size(), values.size()); ++i)
        pairs.append({keys.at(i), values.at(i)});
    return pairs;
}

} // namespace ArchiveSeedRules

namespace {

// Writes value into field when it differs; whether it did.
template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Unset for missing, blank or broken text and for JSON that isn't an object; "{}" still gives a
// map, an empty one. Keys are trimmed, so " slug " is found as "slug", and of two keys that trim
// to the same name the later stays.
std::optional<ArchiveSeedRules::QueryParamMap> readParamMap(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const auto parsed = JsonText::tryParse(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    ArchiveSeedRules::QueryParamMap map;
    for (const auto &entry : parsed->get_object()) {
        const QString key = JsonText::toQString(entry.key()).trimmed();
        if (!key.isEmpty())
            map.insert(key, entry.value());
    }
    return map;
}

// The raw query of a home rail with the rating band in place of its own rating key; the rail's
// other keys stay. Raw parameters that are not in force (no query of their own) are left alone:
// the filters make the query, the band among them.
std::optional<QString> rawWithBand(const std::optional<QString> &raw, const std::optional<QString> &band)
{
    // Also the guard for what follows: past it, raw is taken to hold a JSON object, and both it
    // and the parsed value are read without another check.
    if (ArchiveQuery::buildQueryMapFromRawParamsJson(raw).isEmpty())
        return raw;
    const auto parsed = JsonText::tryParse(*raw);
    const QString value = band.value_or(QString()).trimmed();
    const QString key = QStringLiteral("imdbRate");
    json::object out;
    bool placed = false;
    for (const auto &entry : parsed->get_object()) {
        if (JsonText::toQString(entry.key()).trimmed() != key) {
            out.emplace(entry.key(), entry.value());
            continue;
        }
        // The first rating key takes the new band in its old place and further ones are dropped.
        // With band "7", {"imdbRate":"5","slug":"x"} becomes {"imdbRate":"7","slug":"x"}; with a
        // blank band only the slug is left.
        if (!placed && !value.isEmpty())
            out[entry.key()] = JsonText::toJsonString(value);
        placed = true;
    }
    // The rail had no rating key of its own, so the band is added at the end.
    if (!placed && !value.isEmpty())
        out["imdbRate"] = JsonText::toJsonString(value);
    return JsonText::compact(out);
}

} // namespace

// The order must follow the values of ArchiveTaxSection, which index both this array and seeded.
std::array<std::optional<QString>, kArchiveTaxSectionCount> ArchiveFilterState::taxonomyValues() const
{
    const ExploreFilters &f = filters;
    return {f.categorySlug, f.genre, f.genreSeries, f.country, f.language};
}

// Compares the value in force with the one remembered from the seed. A value changed through
// applyDraft, which leaves seeded alone, thus stops counting without being cleared there.
bool ArchiveFilterState::isSeeded(ArchiveTaxSection which) const
{
    const std::optional<QString> value = taxonomyValues()[size_t(which)];
    return value && !value->isEmpty() && seeded[size_t(which)] == value;
}

// Fields the seed leaves out or blank keep the current filter, so without clearFilters a seed adds
// to what is set. Where both name a category, say "a" in the raw parameters and "b" in the seed,
// "b" stays. A clear is reported as a change even if there was nothing to clear.
bool ArchiveFilterState::applyLaunchSeed(const std::optional<ArchiveLaunchSeed> &maybeSeed)
{
    if (!maybeSeed)
        return false;
    const ArchiveLaunchSeed &seed = *maybeSeed;
    bool changed = false;
    ExploreFilters &f = filters;

    if (seed.clearFilters) {
        clearFiltersForLaunchSeed();
        changed = true;
    }
    // Taken after the clear. Taken earlier, a seed asking again for the genre already set would
    // show no difference below and lose its mark, which the clear has just wiped.
    const auto before = taxonomyValues();

    // Assigned even when unset: a seed without raw parameters drops those of an earlier one.
    const std::optional<QString> raw = normalizeNullableSeed(seed.rawParamsJson);
    changed |= assign(rawParamsJson, raw);
    changed |= applyRawQueryParamsToFilters(raw);

    // An id below 1 clears the list, while an absent id keeps it: 0 gives unset, 12 gives 12.
    if (seed.listId) {
        std::optional<qint64> list;
        if (*seed.listId >= 1)
            list = seed.listId;
        changed |= assign(f.listId, list);
    }
    if (const auto slug = normalizeNullableSeed(seed.categorySlug))
        changed |= assign(f.categorySlug, slug);
    if (const auto type = normalizePostType(seed.postType))
        changed |= assign(f.postType, *type);

    const auto text = [&changed](QString &field, const std::optional<QString> &value) {
        const QString t = normalizeSeed(value);
        if (!t.isEmpty())
            changed |= assign(field, t);
    };
    text(f.str, seed.str);
    text(f.actor, seed.actor);
    text(f.director, seed.director);
    text(f.writer, seed.writer);

    // The two genre fields exclude each other, so setting one empties the other. If a seed carries
    // both, genreSeries is applied last and stays.
    if (const auto genre = normalizeNullableSeed(seed.genre)) {
        changed |= assign(f.genre, genre);
        changed |= assign(f.genreSeries, std::optional<QString>());
    }
    if (const auto genreSeries = normalizeNullableSeed(seed.genreSeries)) {
        changed |= assign(f.genreSeries, genreSeries);
        changed |= assign(f.genre, std::optional<QString>());
    }
    if (const auto country = normalizeNullableSeed(seed.country))
        changed |= assign(f.country, country);
    if (const auto language = normalizeNullableSeed(seed.language))
        changed |= assign(f.language, language);

    const auto year = [&changed](QString &field, const std::optional<QString> &value) {
        const QString y = normalizeYear(value.value_or(QString()));
        if (!y.isEmpty())
            changed |= assign(field, y);
    };
    year(f.minYear, seed.minYear);
    year(f.maxYear, seed.maxYear);

    // After the raw parameters, which may have moved the section too, so that the seed's own
    // choice wins.
    if (seed.section)
        changed |= assign(section, *seed.section);
    // The taxonomy values the seed (or its raw parameters) set are the seed's asking.
    const auto after = taxonomyValues();
    // Only values that differ are marked; one the seed merely repeats keeps the mark it had, or
    // none.
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            seeded[i] = after[i];
    }
    return changed;
}

// Keys that are absent or can't be read leave their filter alone. The section moves to a taxonomy
// value found here, and since the meta pairs are read after the slug, a new value among them
// decides it.
bool ArchiveFilterState::applyRawQueryParamsToFilters(const std::optional<QString> &rawText)
{
    const auto map = readParamMap(rawText);
    if (!map)
        return false;
    bool changed = false;
    ExploreFilters &f = filters;

    if (const auto slug = readQueryStringParam(*map, QStringLiteral("slug"))) {
        changed |= assign(f.categorySlug, slug);
        changed |= assign(section, ArchiveTaxSection::category);
    }
    // Has to come before the meta pairs, where the post type decides which genre field a "genre"
    // pair fills.
    if (const auto type = normalizePostType(readQueryStringParam(*map, QStringLiteral("post_type"))))
        changed |= assign(f.postType, *type);
    if (const auto order = readQueryStringParam(*map, QStringLiteral("order")))
        changed |= assign(f.order, *order);
    if (const auto rate = readQueryStringParam(*map, QStringLiteral("imdbRate")))
        changed |= assign(f.imdbRate, rate);
    if (const auto list = readQueryStringParam(*map, QStringLiteral("listID"))) {
        bool ok = false;
        const qint64 id = list->toLongLong(&ok);
        // Unlike in a seed, an id below 1 is ignored here and doesn't clear the list.
        if (ok && id >= 1)
            changed |= assign(f.listId, std::optional<qint64>(id));
    }
    const auto person = [&](QString &field, const char *key) {
        if (const auto v = readQueryStringParam(*map, QString::fromLatin1(key)))
            changed |= assign(field, *v);
    };
    person(f.str, "str");
    person(f.actor, "actor");
    person(f.director, "director");
    person(f.writer, "writer");
    // The service spells the year keys this way.
    const auto year = [&](QString &field, const char *key) {
        const QString y = normalizeYear(readQueryStringParam(*map, QString::fromLatin1(key)).value_or(QString()));
        if (!y.isEmpty())
            changed |= assign(field, y);
    };
    year(f.minYear, "min_yaer");
    year(f.maxYear, "max_yaer");
    // A readable "no" is written as well and turns the filter off; only an absent or unreadable
    // value leaves it.
    if (const auto dubbed = readQueryBoolParam(*map, QStringLiteral("dubbing")))
        changed |= assign(f.dubbed, *dubbed);
    if (const auto k4 = readQueryBoolParam(*map, QStringLiteral("k4")))
        changed |= assign(f.k4, *k4);

    for (const auto &[key, value] : readQueryMetaPairs(*map)) {
        const std::optional<QString> v(value);
        if (key == QLatin1String("genre")) {
            // With post type "series", a pair genre = "drama" sets genreSeries to "drama", empties
            // genre and opens the series section; with another type the same pair goes to genre. A
            // value already in force moves nothing, not even the section.
            if (f.postType == QLatin1String("series")) {
                if (f.genreSeries == v)
                    continue;
                f.genreSeries = v;
                f.genre.reset();
                section = ArchiveTaxSection::genreSeries;
            } else {
                if (f.genre == v)
                    continue;
                f.genre = v;
                f.genreSeries.reset();
                section = ArchiveTaxSection::genre;
            }
            changed = true;
        } else if (key == QLatin1String("country") || key == QLatin1String("language")) {
            const bool country = key == QLatin1String("country");
            std::optional<QString> &field = country ? f.country : f.language;
            if (field == v)
                continue;
            field = v;
            section = country ? ArchiveTaxSection::country : ArchiveTaxSection::language;
            changed = true;
        }
    }
    return changed;
}

// resetFilters leaves the section where it is, so a launch puts it back to the first one itself.
void ArchiveFilterState::clearFiltersForLaunchSeed()
{
    resetFilters();
    section = ArchiveTaxSection::category;
}

// The raw parameters have to go along with the filters, or a query made from them would outlive
// the reset.
void ArchiveFilterState::resetFilters()
{
    rawParamsJson.reset();
    filters = ExploreFilters();
    seeded = {};
}

// Points into filters, so writing through it changes the filter itself.
std::optional<QString> *ArchiveFilterState::sectionField()
{
    switch (section) {
    case ArchiveTaxSection::category:
        return &filters.categorySlug;
    case ArchiveTaxSection::genre:
        return &filters.genre;
    case ArchiveTaxSection::genreSeries:
        return &filters.genreSeries;
    case ArchiveTaxSection::country:
        return &filters.country;
    case ArchiveTaxSection::language:
        return &filters.language;
    }
    // Reached only if section holds a value outside the enum. Callers dereference the result
    // unchecked, so it must not be null.
    return &filters.categorySlug;
}

std::optional<QString> ArchiveFilterState::sectionValue() const
{
    // The cast only shares the switch with the writing side; the field is read and returned as a
    // copy.
    return *const_cast<ArchiveFilterState *>(this)->sectionField();
}

// An unset value asks whether the section has no choice at all. Unset and an empty text are
// different values here.
bool ArchiveFilterState::isOptionSelected(const std::optional<QString> &value) const
{
    return sectionValue() == value;
}

bool ArchiveFilterState::applySectionSelection(const std::optional<QString> &value)
{
    std::optional<QString> *field = sectionField();
    if (*field == value)
        return false;
    // Raw parameters still in force would make the query and hide this pick. Picking the value
    // already set returned above and keeps them.
    rawParamsJson.reset();
    *field = value;
    // Picked from the sheet: no longer the seed's value.
    seeded[size_t(section)].reset();
    // Only a real choice empties the other genre field; clearing one genre section leaves the
    // other's value in place.
    const bool chosen = value && !value->isEmpty();
    if (section == ArchiveTaxSection::genre && chosen)
        filters.genreSeries.reset();
    if (section == ArchiveTaxSection::genreSeries && chosen)
        filters.genre.reset();
    return true;
}

// No order means "newest", the value hasAnyFilterApplied treats as no filter.
bool ArchiveFilterState::applyOrder(const std::optional<QString> &order)
{
    return assign(filters.order, order.value_or(QStringLiteral("newest")));
}

// The band is patched into the raw parameters, not a reason to drop them. The filter is set first
// because the patch is made from it.
bool ArchiveFilterState::applyImdbRate(const std::optional<QString> &band)
{
    if (!assign(filters.imdbRate, band))
        return false;
    rawParamsJson = rawWithBand(rawParamsJson, filters.imdbRate);
    return true;
}

bool ArchiveFilterState::applyDraft(const ExploreFilters &draft)
{
    // Confirming an unchanged draft must not cost the raw parameters, so it returns before they
    // are dropped.
    if (draft == filters)
        return false;
    rawParamsJson.reset();
    filters = draft;
    return true;
}

// Search text counts from two characters after trimming, so "a" doesn't and " ab " does; the
// people and years count as soon as they aren't blank.
bool ArchiveFilterState::hasAdvancedFilters() const
{
    const ExploreFilters &f = filters;
    return f.str.trimmed().size() >= 2 || !f.actor.trimmed().isEmpty() || !f.director.trimmed().isEmpty()
        || !f.writer.trimmed().isEmpty() || !f.minYear.trimmed().isEmpty() || !f.maxYear.trimmed().isEmpty() || f.dubbed
        || f.k4;
}

// The post type isn't looked at, so a switch to series alone doesn't count as a filter.
bool ArchiveFilterState::hasAnyFilterApplied() const
{
    const ExploreFilters &f = filters;
    const auto set = [](const std::optional<QString> &v) { return v && !v->isEmpty(); };
    return f.listId || f.categorySlug || set(f.genre) || set(f.genreSeries) || set(f.country) || set(f.language)
        || f.order != QLatin1String("newest") || set(f.imdbRate) || hasAdvancedFilters();
}
