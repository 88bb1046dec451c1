// A home rail's raw query parameters and an opener's seed, written into the archive's filter state
// and turned into the "/query" map. Input: a flags line (clear filters, section), the list id, the
// category slug, the post type, the title search, the genre, the series genre, the first and the
// last year, each on its own line, then the raw parameters (the rest).
#include "features/browse/archive/archive_query.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

namespace {

std::optional<QString> field(QByteArray &rest)
{
    const QByteArray line = Fuzz::takeLine(rest);
    return line == "-" ? std::nullopt : std::optional<QString>(QString::fromUtf8(line));
}

int countKey(const OrderedTextMap &map, const QString &key)
{
    return int(std::count_if(map.begin(), map.end(), [&key](const auto &entry) { return entry.first == key; }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const QByteArray flags = Fuzz::takeLine(rest);
    ArchiveLaunchSeed seed;
    seed.clearFilters = flags.startsWith('c');
    if (flags.size() > 1 && flags.at(1) >= '0' && flags.at(1) < '0' + kArchiveTaxSectionCount)
        seed.section = ArchiveSeedSection(flags.at(1) - '0');
    bool ok = false;
    const qint64 list = Fuzz::takeLine(rest).toLongLong(&ok);
    if (ok)
        seed.listId = list;
    seed.categorySlug = field(rest);
    seed.postType = field(rest);
    seed.str = field(rest);
    seed.genre = field(rest);
    seed.genreSeries = field(rest);
    seed.minYear = field(rest);
    seed.maxYear = field(rest);
    seed.rawParamsJson = QString::fromUtf8(rest);

    for (const auto &[key, value] : ArchiveQuery::buildQueryMapFromRawParamsJson(seed.rawParamsJson))
        Fuzz::expect(!key.isEmpty() && !value.isEmpty() && value == value.trimmed(), "a raw entry blank or untrimmed",
                     key + u'=' + value);

    ArchiveFilterState state;
    state.applyLaunchSeed(seed);
    const ExploreFilters &f = state.filters;
    Fuzz::expect(!f.listId || *f.listId >= 1, "a list id below 1 from a seed", QString::number(f.listId.value_or(0)));
    Fuzz::expect(f.postType == u"post" || f.postType == u"series", "an unknown post type", f.postType);
    for (const QString &year : {f.minYear, f.maxYear})
        Fuzz::expect(year.size() <= 4
                         && std::all_of(year.begin(), year.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }),
                     "a year that is not at most four digits", year);
    // A seed that starts from cleared filters gives the same state however often it is applied (one
    // that does not builds on what is there: the raw genre goes by the post type already set).
    if (seed.clearFilters) {
        ArchiveFilterState again = state;
        again.applyLaunchSeed(seed);
        Fuzz::expect(again.filters == state.filters && again.section == state.section
                         && again.rawParamsJson == state.rawParamsJson,
                     "a clearing seed applied twice leaves another state");
    }

    const OrderedTextMap query = ArchiveQuery::buildQueryMap(state, 3);
    for (const char *key : {"page", "per_page", "order"})
        Fuzz::expect(countKey(query, QString::fromLatin1(key)) == 1, "a paging key missing or repeated",
                     QString::fromLatin1(key));
    for (const auto &[key, value] : query)
        Fuzz::expect(!key.isEmpty(), "a query entry without a name", value);
    return 0;
}
