/*
 * Turns the archive's filter state into the ordered entries of a "/query" request and supplies the
 * choice lists shown for sort order, rating and year. buildQueryMap tries the raw parameters first
 * and falls back to the filter fields only when those give no entry. In the filter form
 * resolveCategoryPreset decides whether the request asks by slug or by post type with meta
 * conditions. The advanced draft stands beside this: it copies part of the live record, corrects
 * its year range and hands back a whole new record, so nothing here writes to the live filters.
 */
#include "features/browse/archive/archive_query.h"

#include "core/json/json_text.h"
#include "core/json/lenient.h"

#include <boost/json/object.hpp>

namespace json = boost::json;

namespace ArchiveQuery {

namespace {

// Shared by the presets and the filter fields, so a preset's genre and a chosen genre become
// separate conditions under one key.
const QString kGenre = QStringLiteral("genre");
const QString kCountry = QStringLiteral("country");

// Leaves slugQueryMode unset, which is what sends buildQueryMap into its post type and meta
// branch.
ArchiveCategoryPreset preset(std::optional<QString> postType, bool dubbed, QList<QPair<QString, QString>> meta = {})
{
    ArchiveCategoryPreset p;
    p.forcePostType = std::move(postType);
    p.forceDubbed = dubbed;
    p.metaLikePairs = std::move(meta);
    return p;
}

} // namespace

// Matching is case-sensitive: "anime" is a preset, while "Anime" falls through to the end and is
// sent as a slug.
ArchiveCategoryPreset resolveCategoryPreset(const std::optional<QString> &slug)
{
    const QString s = slug ? slug->trimmed() : QString();
    const QString post = QStringLiteral("post");
    const QString series = QStringLiteral("series");
    // An empty preset forces nothing, so the post type comes from the filter record.
    if (s.isEmpty() || s == QLatin1String("all"))
        return ArchiveCategoryPreset();
    if (s == post)
        return preset(post, false);
    if (s == series)
        return preset(series, false);
    if (s == QLatin1String("animations"))
        return preset(post, false, {{kGenre, QStringLiteral("انیمیشن")}});
    if (s == QLatin1String("anime"))
        return preset(series, false, {{kGenre, QStringLiteral("انیمیشن")}, {kCountry, QStringLiteral("ژاپن")}});
    // No forced type here, so the request keeps the post type of the filters and only the genre is
    // narrowed.
    if (s == QLatin1String("documents"))
        return preset(std::nullopt, false, {{kGenre, QStringLiteral("مستند")}});
    if (s == QLatin1String("dubbed_movies"))
        return preset(post, true);
    if (s == QLatin1String("dubbed_series"))
        return preset(series, true);
    if (s == QLatin1String("indian_movies"))
        return preset(post, false, {{kCountry, QStringLiteral("هند")}});
    if (s == QLatin1String("korean_series"))
        return preset(series, false, {{kCountry, QStringLiteral("کره")}});
    if (s == QLatin1String("korean_movies"))
        return preset(post, false, {{kCountry, QStringLiteral("کره")}});
    if (s == QLatin1String("turkish_series"))
        return preset(series, false, {{kCountry, QStringLiteral("ترکیه")}});
    // "suggestions" and every taxonomy slug.
    ArchiveCategoryPreset asked;
    asked.slugQueryMode = s;
    return asked;
}

OrderedTextMap buildQueryMapFromRawParamsJson(const std::optional<QString> &text)
{
    OrderedTextMap out;
    if (!text || text->trimmed().isEmpty())
        return out;
    const auto parsed = JsonText::tryParse(*text);
    if (!parsed || !parsed->is_object())
        return out;
    for (const auto &entry : parsed->get_object()) {
        const QString key = JsonText::toQString(entry.key()).trimmed();
        // buildQueryMap appends its own page, page size and order after these entries, so a rail's
        // copies would appear twice in the request.
        if (key.isEmpty() || key == QLatin1String("page") || key == QLatin1String("per_page")
            || key == QLatin1String("perPage") || key == QLatin1String("order"))
            continue;
        const json::value &value = entry.value();
        if (value.is_array()) {
            const json::array &items = value.get_array();
            // The index is the item's position in the list, not a running count of kept items:
            // ["a", null, "b"] under "genre" gives genre[0]=a and genre[2]=b. Parallel lists such
            // as meta_key and meta_value therefore stay matched by index.
            for (size_t i = 0; i < items.size(); ++i) {
                if (const auto item = Lenient::readText(&items[i]))
                    out.append({key + u'[' + QString::number(i) + u']', *item});
            }
            continue;
        }
        if (const auto t = Lenient::readText(&value))
            out.append({key, *t});
    }
    return out;
}

OrderedTextMap buildQueryMap(const ArchiveFilterState &state, int page)
{
    const ExploreFilters &f = state.filters;
    // Used by both forms, so the order chosen in the filter bar reaches the request even while raw
    // parameters are in force.
    const auto paging = [&](OrderedTextMap &map) {
        map.append({QStringLiteral("page"), QString::number(page)});
        map.append({QStringLiteral("per_page"), QString::number(kPageSize)});
        map.append({QStringLiteral("order"), f.order});
    };

    OrderedTextMap raw = buildQueryMapFromRawParamsJson(state.rawParamsJson);
    // In the raw form no filter field but the order is read. Raw text that holds only skipped
    // keys, such as {"page": 2}, leaves the map empty and so falls through to the filter form.
    if (!raw.isEmpty()) {
        paging(raw);
        return raw;
    }

    OrderedTextMap map;
    paging(map);
    const auto add = [&map](const char *key, const QString &value) {
        if (!value.isEmpty())
            map.append({QString::fromLatin1(key), value});
    };
    add("imdbRate", f.imdbRate.value_or(QString()).trimmed());
    if (f.listId && *f.listId > 0)
        add("listID", QString::number(*f.listId));
    // One character is too short to search for and is left out; hasAdvancedFilters is documented
    // with the same limit of 2.
    if (f.str.trimmed().size() >= 2)
        add("str", f.str.trimmed());
    add("actor", f.actor.trimmed());
    add("director", f.director.trimmed());
    add("writer", f.writer.trimmed());
    // normalizeYear keeps at most four ASCII digits, and add drops the result when none remain, so
    // an unset year sends no entry.
    add("min_yaer", ArchiveSeedRules::normalizeYear(f.minYear));
    add("max_yaer", ArchiveSeedRules::normalizeYear(f.maxYear));

    const ArchiveCategoryPreset preset = resolveCategoryPreset(f.categorySlug);
    // Asking by slug leaves out the post type and the genre, country and language conditions; the
    // entries added before this point and the dubbing and 4K flags below still apply.
    if (preset.slugQueryMode && !preset.slugQueryMode->isEmpty()) {
        add("slug", *preset.slugQueryMode);
    } else {
        const auto blank = [](const std::optional<QString> &v) { return !v || v->trimmed().isEmpty(); };
        QString postType = f.postType;
        // A preset's type wins over everything. Without one, a series genre forces "series", and
        // only then does the record's own type count.
        if (preset.forcePostType)
            postType = *preset.forcePostType;
        else if (!blank(f.genreSeries))
            postType = QStringLiteral("series");
        map.append({QStringLiteral("post_type"), postType});

        // Preset conditions come first and chosen ones follow: "anime" takes indexes 0 and 1, so a
        // chosen language lands in meta_key[2] and meta_value[2] if no genre or country is set.
        QList<QPair<QString, QString>> meta = preset.metaLikePairs;
        const auto pair = [&](const QString &key, const std::optional<QString> &v) {
            if (!blank(v))
                meta.append({key, v->trimmed()});
        };
        pair(kGenre, f.genre);
        pair(kGenre, f.genreSeries);
        pair(kCountry, f.country);
        pair(QStringLiteral("language"), f.language);
        if (!meta.isEmpty()) {
            map.append({QStringLiteral("compare"), QStringLiteral("like")});
            for (qsizetype i = 0; i < meta.size(); ++i) {
                map.append({QStringLiteral("meta_key[%1]").arg(i), meta.at(i).first});
                map.append({QStringLiteral("meta_value[%1]").arg(i), meta.at(i).second});
            }
        }
    }
    // Joined in one test so that a dubbed preset together with the user's dubbed switch still
    // gives a single entry.
    if (f.dubbed || preset.forceDubbed)
        map.append({QStringLiteral("dubbing"), QStringLiteral("1")});
    if (f.k4)
        map.append({QStringLiteral("k4"), QStringLiteral("1")});
    return map;
}

const QList<ArchiveChoiceOption> &sortOptions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. "newest" must remain first, because sortLabel falls back to the first entry.
    static const QList<ArchiveChoiceOption> options{
        {QStringLiteral("newest"), QStringLiteral("جدیدترین")},
        {QStringLiteral("modified"), QStringLiteral("بروزرسانی اخیر")},
        {QStringLiteral("imdb_rate"), QStringLiteral("بیشترین امتیاز IMDb")},
        {QStringLiteral("imdb_vote"), QStringLiteral("بیشترین رای IMDb")},
        {QStringLiteral("tarvio_vote"), QStringLiteral("بیشترین امتیاز تارویو")},
        {QStringLiteral("oldest"), QStringLiteral("قدیمی\u200Cترین")},
    };
    return options;
}

const QList<ArchiveChoiceOption> &ratingOptions()
{
    // The entry without value must stay first: ratingLabel uses its label for an absent or unknown
    // band.
    static const QList<ArchiveChoiceOption> options{
        {std::nullopt, QStringLiteral("همه امتیازها")},     {QStringLiteral("up9"), QStringLiteral("بالای 9")},
        {QStringLiteral("up8"), QStringLiteral("بالای 8")}, {QStringLiteral("up7"), QStringLiteral("بالای 7")},
        {QStringLiteral("up6"), QStringLiteral("بالای 6")}, {QStringLiteral("up5"), QStringLiteral("بالای 5")},
        {QStringLiteral("down5"), QStringLiteral("زیر 5")},
    };
    return options;
}

namespace {

// An entry without value is never matched, not even by an absent value; that case reaches the
// fallback.
QString labelOf(const QList<ArchiveChoiceOption> &options, const std::optional<QString> &value, const QString &fallback)
{
    for (const ArchiveChoiceOption &o : options) {
        if (o.value && value && *o.value == *value)
            return o.label;
    }
    return fallback;
}

} // namespace

QList<ArchiveChoiceOption> yearOptions(int currentYear)
{
    QList<ArchiveChoiceOption> out{{std::nullopt, QStringLiteral("همه")}};
    // 1890 gives 1890, 1889 and 1888; a current year before 1888 leaves only the entry without
    // value.
    for (int year = currentYear; year >= 1888; --year)
        out.append({QString::number(year), QString::number(year)});
    return out;
}

QString sortLabel(const QString &order)
{
    return labelOf(sortOptions(), order, sortOptions().first().label);
}

QString ratingLabel(const std::optional<QString> &band)
{
    return labelOf(ratingOptions(), band, ratingOptions().first().label);
}

} // namespace ArchiveQuery

// The values are assigned by position, so this list must follow the declaration order of the
// draft's members. The writer is not carried over.
ArchiveAdvancedDraft ArchiveAdvancedDraft::from(const ExploreFilters &f)
{
    return ArchiveAdvancedDraft{f.str, f.actor, f.director, f.minYear, f.maxYear, f.dubbed, f.k4};
}

// An empty year does not parse, so a range open at either end is left alone. With 2010 as start
// and 2005 as end, the end becomes 2010.
void ArchiveAdvancedDraft::normalizeRange()
{
    bool startOk = false, endOk = false;
    const qlonglong start = minYear.toLongLong(&startOk);
    const qlonglong end = maxYear.toLongLong(&endOk);
    if (startOk && endOk && end < start)
        maxYear = minYear;
}

// Starting from the live record keeps what the draft does not hold, such as the writer, the order
// and the taxonomy values. Trimming means that added outer spaces alone do not make the record
// differ from a live one holding trimmed texts.
ExploreFilters ArchiveAdvancedDraft::appliedTo(const ExploreFilters &live) const
{
    ExploreFilters f = live;
    f.str = str.trimmed();
    f.actor = actor.trimmed();
    f.director = director.trimmed();
    f.minYear = minYear;
    f.maxYear = maxYear;
    f.dubbed = dubbed;
    f.k4 = k4;
    return f;
}

// Works on the live record and not on a draft: category, taxonomy values, order, rating and post
// type survive, and an open draft keeps its values.
ExploreFilters ArchiveAdvancedDraft::cleared(const ExploreFilters &live)
{
    ExploreFilters f = live;
    f.str.clear();
    f.actor.clear();
    f.director.clear();
    f.writer.clear();
    f.minYear.clear();
    f.maxYear.clear();
    f.dubbed = false;
    f.k4 = false;
    return f;
}
