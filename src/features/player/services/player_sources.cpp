/*
 * Turns a title's play links into the ordered list of streams the player can open. The post and
 * series resolvers skip items without access, resolve the link addresses against the service base
 * and fill one record per usable item; both finish in dedupePlayerSources(). The rank read from
 * the quality text ties the steps together: it settles duplicates, orders the list and is what
 * sourceIndexForQualityPreference() compares. Nothing but constant tables and patterns is kept
 * between calls.
 */
#include "features/player/services/player_sources.h"
#include "core/json/lenient.h"

#include "core/text/digits.h"
#include "core/services/title/download_labels.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace PlayerSources {

namespace {

bool startsWithScheme(const QString &text)
{
    return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        || text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

OptionalText playableOrNone(const OptionalText &text, const QString &apiBase)
{
    return text ? resolvePlayableUrl(*text, apiBase) : std::nullopt;
}

// Episode progress wins even when it is 0, which is why it is tested for presence and not for
// value. Without it, a link time of at least 1 is capped at kMaxSeconds, and a smaller one gives
// way to the context's resume point.
qint64 resumeOf(qint64 currentTime, const Context &context)
{
    if (context.episodeProgress)
        return *context.episodeProgress >= 1 ? std::min(*context.episodeProgress, kMaxSeconds) : 0;
    return currentTime >= 1 ? std::min(currentTime, kMaxSeconds) : context.resumeSeconds;
}

// The label and rank of a quality text, the label numbered by the sources built so far.
void setQuality(DesktopPlayerSource &source, const OptionalText &quality, qsizetype builtSoFar)
{
    // With two sources built, an item without a quality text gets number 3. Numbers are given
    // before duplicates are merged, so the final list can have gaps in them.
    source.label =
        compactPlayerQualityLabel(quality).value_or(QStringLiteral("کیفیت ") + QString::number(builtSoFar + 1));
    source.qualityRank = sourceQualityRank(quality);
}

DesktopPlayerSource seriesSource(const SingleSeriesQualityItem &item, const SingleEpisodeDownloadLink &link,
                                 const QString &url, qsizetype builtSoFar, const Context &context)
{
    DesktopPlayerSource source;
    source.url = url;
    setQuality(source, item.quality, builtSoFar);
    source.dubbed = DownloadLabels::isDubbedPlayerVariant(item.dubbed, item.labelSubtitle, std::nullopt, item.version);
    source.resumeSeconds = resumeOf(item.currentTime, context);
    // Each language is chosen on its own: the Persian file can come from the episode's link while
    // the English one comes from the quality item.
    const OptionalText fa = Lenient::firstNonBlank({link.faSubtitleUrl}) ? link.faSubtitleUrl : item.faSubtitle;
    const OptionalText en = Lenient::firstNonBlank({link.enSubtitleUrl}) ? link.enSubtitleUrl : item.enSubtitle;
    source.faSubtitleUrl = playableOrNone(fa, context.apiBase);
    source.enSubtitleUrl = playableOrNone(en, context.apiBase);
    source.subtitleColor = item.subtitleColor;
    source.subtitleSize = item.subtitleSize;
    source.subtitleBackground = item.subtitleBackground;
    source.subtitleFont = item.subtitleFont;
    return source;
}

// The season of the episode: the one the answer numbers so (the episode list's numbers, which
// need not start at 0 nor be without gaps); where the answer numbers none, the position, a
// position outside the list taking the last season. Without a season, the first.
const SingleSeasonDownloadGroup *seasonOf(const QList<SingleSeasonDownloadGroup> &seasons, std::optional<qint64> number)
{
    if (seasons.isEmpty())
        return nullptr;
    if (!number)
        return &seasons.first();
    const bool numbered =
        std::any_of(seasons.begin(), seasons.end(), [](const auto &s) { return s.number.has_value(); });
    // A single numbered season is enough to rule out positions: with seasons numbered 3 and 4,
    // asking for 1 gives null, not the second entry. The pointer returned here points into the
    // caller's list and is valid only as long as that list is unchanged.
    if (numbered) {
        const auto it =
            std::find_if(seasons.begin(), seasons.end(), [number](const auto &s) { return s.number == number; });
        return it != seasons.end() ? &*it : nullptr;
    }
    // With three unnumbered seasons, 1 gives the second, while 3 or -1 gives the last.
    return *number >= 0 && *number < seasons.size() ? &seasons[*number] : &seasons.last();
}

// The episode's link among a quality's links, by the same rule (without a position fallback to
// another episode).
const SingleEpisodeDownloadLink *episodeLinkOf(const QList<SingleEpisodeDownloadLink> &links,
                                               std::optional<qint64> part)
{
    if (links.isEmpty())
        return nullptr;
    if (!part)
        return &links.first();
    const bool numbered = std::any_of(links.begin(), links.end(), [](const auto &l) { return l.episode.has_value(); });
    if (numbered) {
        const auto it = std::find_if(links.begin(), links.end(), [part](const auto &l) { return l.episode == part; });
        return it != links.end() ? &*it : nullptr;
    }
    // Unlike in seasonOf(), a position outside the list gives null: with four links, part 3 is the
    // fourth and part 4 has none.
    return *part >= 0 && *part < links.size() ? &links[*part] : nullptr;
}

} // namespace

OptionalText resolvePlayableUrl(const QString &text, const QString &apiBase)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString address;
    // This test must come before the join below, which would otherwise take "//host/a.mp4" for a
    // path under the base.
    if (trimmed.startsWith(QStringLiteral("//"))) {
        address = QStringLiteral("https:") + trimmed;
    } else if (startsWithScheme(trimmed)) {
        address = trimmed;
    } else {
        QString base = apiBase.trimmed();
        if (base.isEmpty())
            return std::nullopt;
        while (base.endsWith(u'/'))
            base.chop(1);
        address = base + (trimmed.startsWith(u'/') ? trimmed : QStringLiteral("/") + trimmed);
    }
    // Checked on the assembled address, so a base without an http or https scheme also ends in
    // none.
    if (!isWebAddress(address))
        return std::nullopt;
    return address;
}

OptionalText compactPlayerQualityLabel(const OptionalText &quality)
{
    if (!quality)
        return std::nullopt;
    const QString trimmed = quality->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The pattern is not anchored: "WEB 1080p" becomes "1080", while "HD" stays as it is. Only
    // ASCII digits match, so a quality written in Persian digits keeps its whole text as the label
    // although its rank is read as a number.
    static const QRegularExpression known(QStringLiteral("(2160|1080|720|480|360)"));
    const QRegularExpressionMatch match = known.match(trimmed);
    return match.hasMatch() ? match.captured(1) : trimmed;
}

int sourceQualityRank(const OptionalText &text)
{
    if (!text)
        return 0;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return 0;
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(Digits::toAscii(trimmed, Digits::kPersianAndArabicIndic));
    if (!match.hasMatch())
        return 0;
    // A run of digits too long for an int, such as 99999999999, fails the conversion and ranks 0.
    bool ok = false;
    const int value = match.captured(0).toInt(&ok);
    return ok ? value : 0;
}

QList<DesktopPlayerSource> dedupePlayerSources(const QList<DesktopPlayerSource> &sources)
{
    QList<DesktopPlayerSource> kept;
    // Maps each trimmed address to its index in the kept list. An index stays right when append()
    // moves the elements, which a pointer would not.
    QHash<QString, qsizetype> slotOf;
    for (const DesktopPlayerSource &source : sources) {
        const QString key = source.url.trimmed();
        if (key.isEmpty())
            continue;
        const auto it = slotOf.constFind(key);
        if (it == slotOf.cend()) {
            slotOf.insert(key, kept.size());
            kept.append(source);
            continue;
        }
        DesktopPlayerSource &held = kept[*it];
        // A 1080 dubbed source replaces a 720 undubbed one at the same address, since rank is
        // compared first. When rank and dubbing are both equal, the earlier source stays.
        if (source.qualityRank > held.qualityRank
            || (source.qualityRank == held.qualityRank && held.dubbed && !source.dubbed))
            held = source;
    }
    // Dubbing outweighs rank here: dubbed 1080, undubbed 480 and undubbed 720 come out as 720,
    // 480, then the dubbed 1080. The sort has to be stable to keep equal sources in walk order.
    std::stable_sort(kept.begin(), kept.end(), [](const DesktopPlayerSource &a, const DesktopPlayerSource &b) {
        if (a.dubbed != b.dubbed)
            return !a.dubbed;
        return a.qualityRank > b.qualityRank;
    });
    return kept;
}

int sourceIndexForQualityPreference(const QList<DesktopPlayerSource> &sources, int preference)
{
    // 0 is also the answer for an empty list, so callers must check for emptiness before indexing
    // with it.
    if (sources.isEmpty())
        return 0;
    QList<int> candidates;
    for (int i = 0; i < sources.size(); ++i) {
        if (!sources[i].dubbed)
            candidates << i;
    }
    // Dubbed sources are considered only when there is no undubbed one: an undubbed 480 is chosen
    // over a dubbed 1080 even when 1080 is preferred.
    if (candidates.isEmpty()) {
        for (int i = 0; i < sources.size(); ++i)
            candidates << i;
    }
    // Each row is a full order of fallbacks: preference 1 with only 1080 and 480 on offer picks
    // 480. Preferences outside 0 to 2 are clamped to the nearest row.
    static const int orders[3][3] = {{1080, 720, 480}, {720, 480, 1080}, {480, 720, 1080}};
    for (const int quality : orders[std::clamp(preference, 0, 2)]) {
        for (const int i : candidates) {
            if (sources[i].qualityRank == quality)
                return i;
        }
    }
    // Reached when no candidate has one of the three ranks, for example only 2160 and 360. In a
    // list from dedupePlayerSources() the first candidate is the one with the highest rank.
    return candidates.first();
}

QList<DesktopPlayerSource> resolvePostSources(const SingleDownloadsData &links, const Context &context)
{
    QList<DesktopPlayerSource> built;
    // Seasons are read only when there are no film items at all; if both came, the film items win.
    if (links.movieItems.isEmpty() && !links.seasons.isEmpty()) {
        for (const SingleSeasonDownloadGroup &season : links.seasons) {
            for (const SingleSeriesQualityItem &item : season.items) {
                if (!item.access)
                    continue;
                for (const SingleEpisodeDownloadLink &link : item.links) {
                    if (const OptionalText url = resolvePlayableUrl(link.url, context.apiBase)) {
                        built.append(seriesSource(item, link, *url, built.size(), context));
                        // The first link that resolves stands for the whole quality item, so
                        // further episodes do not become extra sources.
                        break;
                    }
                }
            }
        }
        return dedupePlayerSources(built);
    }
    for (const SingleMovieDownloadItem &item : links.movieItems) {
        if (!item.access)
            continue;
        const OptionalText url = resolvePlayableUrl(item.url, context.apiBase);
        if (!url)
            continue;
        DesktopPlayerSource source;
        source.url = *url;
        setQuality(source, item.quality, built.size());
        source.dubbed =
            DownloadLabels::isDubbedPlayerVariant(item.dubbed, item.labelSubtitle, item.subtitleType, item.version);
        source.resumeSeconds = resumeOf(item.currentTime, context);
        source.faSubtitleUrl = playableOrNone(item.faSubtitle, context.apiBase);
        source.enSubtitleUrl = playableOrNone(item.enSubtitle, context.apiBase);
        source.subtitleColor = item.subtitleColor;
        source.subtitleSize = item.subtitleSize;
        source.subtitleBackground = item.subtitleBackground;
        source.subtitleFont = item.subtitleFont;
        built.append(source);
    }
    return dedupePlayerSources(built);
}

QList<DesktopPlayerSource> resolveSeriesSources(const SingleDownloadsData &links, const Context &context)
{
    const SingleSeasonDownloadGroup *season = seasonOf(links.seasons, context.season);
    if (!season)
        return {};
    QList<DesktopPlayerSource> built;
    for (const SingleSeriesQualityItem &item : season->items) {
        if (!item.access)
            continue;
        // Only the chosen episode's own link: another episode's stream must never play under this
        // episode's name and be reported at its position.
        const SingleEpisodeDownloadLink *link = episodeLinkOf(item.links, context.part);
        if (!link)
            continue;
        // When the episode's link does not resolve, the item is dropped; no other link is tried,
        // unlike in resolvePostSources().
        if (const OptionalText url = resolvePlayableUrl(link->url, context.apiBase))
            built.append(seriesSource(item, *link, *url, built.size(), context));
    }
    return dedupePlayerSources(built);
}

QList<DesktopPlayerSource> trailerSources(const OptionalText &serviceLink, const OptionalText &detailLink,
                                          const QString &apiBase)
{
    const OptionalText chosen = serviceLink ? serviceLink : detailLink;
    const OptionalText url = resolvePlayableUrl(chosen.value_or(QString()), apiBase);
    if (!url)
        return {};
    // Rank and resume point keep their default of 0, so a trailer has no saved position to start
    // from.
    DesktopPlayerSource source;
    source.url = *url;
    source.label = QStringLiteral("تریلر");
    return {source};
}

int reportedQuality(const DesktopPlayerSource &source)
{
    // The label goes first because it may hold a known quality that the rank missed: "DDP5 1080p"
    // has the label 1080 but the rank 5, and 1080 is reported.
    const int fromLabel = sourceQualityRank(source.label);
    return fromLabel >= 1 ? fromLabel : source.qualityRank;
}

} // namespace PlayerSources
