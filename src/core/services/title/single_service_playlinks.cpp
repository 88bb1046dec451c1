// The play links: "/PlayLinks" for a film or a series, read as a tree of rows.
#include "core/services/title/single_service_readers.h"

#include "core/json/json_text.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

using namespace Lenient;
using namespace SingleReaders;

namespace {

// The routes, as data.
const DesktopApiService::Endpoint kPlayLinks{QStringLiteral("POST"), {QStringLiteral("/PlayLinks")}};

} // namespace

// Builds the request for films, series and trailers alike; only the type differs. It is sent
// exactly as given, whereas _parsePlayLinksPayload trims and lowercases its kind before comparing.
SingleService::Request SingleService::_playLinksInput(const QString &apiBase, const Caller &caller, qint64 postId,
                                                      const QString &type)
{
    Object body = userAndPostIds(caller.userId, postId);
    body["type"] = JsonText::toJsonString(type);
    return _input(apiBase, kPlayLinks, caller, {}, std::move(body));
}

QCoro::Task<SingleDownloadsData> SingleService::_fetchPlayLinks(SingleService self, QString apiBase, qint64 postId,
                                                                QString kind)
{
    const Caller caller = co_await self._caller();
    Request input = _playLinksInput(apiBase, caller, postId, kind);
    // The kind is captured by value because _request hands the reader nothing but the text, and
    // the parser needs the kind to choose between film and series.
    auto read = [kind](const QString &text) { return _parsePlayLinksPayload(text, kind); };
    co_return co_await self._request(std::move(input), Topic::downloads, std::move(read), "PLAYLINKS_PARSE_ERROR");
}

// A kind of "post", ignoring case and outer spaces, is read as a film and everything else as a
// series. The top notice and resume position are filled in before the status check, so a refused
// answer still carries them. The server's message is kept only for a refused or empty result, with
// a fixed text when there is none; next to usable links it is dropped.
SingleDownloadsData SingleService::_parsePlayLinksPayload(const QString &body, const QString &kind)
{
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    const bool film = kind.trimmed().toLower() == u"post";
    const QString fallback =
        film ? QStringLiteral("لینک پخش پیدا نشد.") : QStringLiteral("لیست قسمت\u200Cها در دسترس نیست.");

    SingleDownloadsData out;
    out.topMessage = topNotice(root);
    const OptionalText message = answerMessage(root);
    out.resumeSeconds = _extractTopResumeSeconds(root);
    if (statusSaysNo(root)) {
        out.message = message.value_or(fallback);
        return out;
    }

    const Value *node = payloadNode(decoded, {"data", "result", "playonline"});
    if (film)
        out.movieItems = _parsePlayLinksMovieItems(node);
    else
        out.seasons = _parsePlayLinksSeasons(node);
    if (out.isEmpty())
        out.message = message.value_or(fallback);
    return out;
}

// Returns the first position above zero, or 0 for none. The root is asked only for "currentTime",
// "data" for both spellings. A zero doesn't end the search: a root "currentTime" of 0 with a
// "current_time" of 95 in "data" gives 95.
qint64 SingleService::_extractTopResumeSeconds(const Object *root)
{
    if (!root)
        return 0;
    // Caps an oversized position at kMaxPlaybackSeconds instead of rejecting it.
    const auto bounded = [](double t) { return std::min<qint64>(truncateToInt(t), kMaxPlaybackSeconds); };
    if (auto t = pickDoubleAnyMap(*root, {"currentTime"}); t && truncateToInt(*t) > 0)
        return bounded(*t);
    if (const Object *data = asMap(*root, "data")) {
        if (auto t = pickDoubleAnyMap(*data, {"currentTime", "current_time"}); t && truncateToInt(*t) > 0)
            return bounded(*t);
    }
    return 0;
}

// Steps through wrapper objects until it meets a list, a scalar or an object with no wrapper key,
// taking at most four steps. {"data": {"result": [...]}} ends at the list after two. A wrapper key
// holding neither list nor object stops the descent, so the result is the enclosing object. Null
// in gives null out.
const SingleService::Value *SingleService::_unwrapPlayLinksNode(const Value *node)
{
    for (int i = 0; i < 4 && node && node->is_object(); ++i) {
        const Value *inner = firstPresent(node->get_object(), {"playonline", "data", "result"});
        if (!inner || !(inner->is_array() || inner->is_object()))
            break;
        node = inner;
    }
    return node;
}

OptionalText SingleService::_resolvePlayableUrl(const OptionalText &text)
{
    return playableAddress(text);
}

// Works in two passes: the walk gathers candidate rows of any shape, then _parseMovieDownloadItem
// turns each into an item and repeated addresses are dropped.
QList<SingleMovieDownloadItem> SingleService::_parsePlayLinksMovieItems(const Value *node)
{
    node = _unwrapPlayLinksNode(node);
    if (!node)
        return {};
    // collect: every object with an address becomes a row; resolution keys above it lend their quality.
    std::vector<Object> rows;
    RecordWalk rules;
    rules.depthLimit = 7;
    rules.childKeys = {"qualities", "links", "playLink", "sources", "items", "data", "result", "playonline"};
    rules.resolutionKeys = true;
    // Answers true even for an object that has just become a row, unlike addEntry in
    // _coercePlayLinksQualityRows, which answers false there.
    const WalkVisitor collect = [&rows](const WalkStep &step) {
        if (step.value.is_object()) {
            const Object &o = step.value.get_object();
            if (firstNonBlank(o, {"link", "url", "src", "file", "linkonplay", "subscribed_link"})) {
                // The quality is written into a copy, since the decoded tree is read-only here. A
                // readable quality of the row's own wins over the one lent by the key above it.
                Object copy = o;
                if (step.forcedQuality && !readText(copy, "quality"))
                    copy["quality"] = JsonText::toJsonString(*step.forcedQuality);
                rows.push_back(std::move(copy));
            }
            return true;
        }
        // A bare text counts as a link only below a resolution key; elsewhere it could be a title
        // or any other field, so it is ignored.
        if (step.forcedQuality) {
            if (auto text = readText(&step.value)) {
                Object row;
                row["link"] = JsonText::toJsonString(*text);
                row["quality"] = JsonText::toJsonString(*step.forcedQuality);
                rows.push_back(std::move(row));
            }
        }
        return true;
    };
    walkRecords(*node, rules, collect);

    QList<SingleMovieDownloadItem> items;
    QSet<QString> seen;
    for (const Object &row : rows) {
        auto item = _parseMovieDownloadItem(row);
        if (!item)
            continue;
        // Compares resolved addresses, so two spellings that resolve alike count as one film link.
        // The raw text stands in when resolving fails, and a blank one is dropped. The first row
        // wins, and the order of the walk is kept.
        const QString key = _resolvePlayableUrl(item->url).value_or(item->url).trimmed();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        items.append(*item);
    }
    return items;
}

QList<SingleSeasonDownloadGroup> SingleService::_parsePlayLinksSeasons(const Value *node)
{
    node = _unwrapPlayLinksNode(node);
    // Seasons are numbered as the episode list numbers them, by the same reading of the season
    // keys, so that an episode picked there finds its own links here: a list by position; one
    // season of episodes keyed by number is season 0; an object of seasons by its keys ("2",
    // "season 2", "S02"); an object with no season in it is one season of its own and carries no
    // number.
    std::vector<std::pair<qint64, const Value *>> pairs;
    // Becomes false only for an object in which no season is found. The 0 paired with that object
    // then serves its display name and is not reported as a season number.
    bool numbered = true;
    if (node && node->is_object()) {
        const Object &object = node->get_object();
        if (_looksLikeSingleSeasonPayload(object)) {
            pairs.emplace_back(0, node);
        } else {
            for (const SeriesSeasonKey &season : _seriesSeasonKeys(object))
                pairs.emplace_back(season.index, season.value);
        }
        if (pairs.empty()) {
            numbered = false;
            pairs.emplace_back(0, node);
        }
    } else {
        pairs = indexedNodes(node);
    }
    QList<SingleSeasonDownloadGroup> seasons;
    // A season without a playable link is left out, but the others keep their keys: if 0, 1 and 2
    // arrive and 1 is empty, the list holds numbers 0 and 2. Use the number, not the list
    // position, to match a season.
    for (const auto &[key, value] : pairs) {
        if (auto season = _parsePlayLinksSeason(key, value)) {
            if (numbered)
                season->number = key;
            seasons.append(*season);
        }
    }
    return seasons;
}

// Turns episodes that hold qualities into qualities that hold episodes. Two episodes, each with a
// 720p and a 1080p row of the same version, become two groups of two links. Returns nullopt when
// no row has a playable address.
std::optional<SingleSeasonDownloadGroup> SingleService::_parsePlayLinksSeason(qint64 key, const Value *value)
{
    const qint64 position = std::max<qint64>(key, 0);
    const Value *unwrapped = _unwrapPlayLinksNode(value);
    const Object *season = asMap(unwrapped);

    SingleSeasonDownloadGroup group;
    group.name = _formatSeasonName(season ? firstNonBlank(*season,
                                                          {"seasonTitle", "season_title", "seasonName", "season_name",
                                                           "nameSeason", "name_season", "name", "title"})
                                          : std::nullopt,
                                   position);
    // Starts from the season node itself, which covers a season that is a plain list of episodes;
    // a dedicated episodes node inside an object replaces it.
    const Value *episodesNode = unwrapped;
    if (const Value *v = season ? seasonEpisodesNode(*season) : nullptr)
        episodesNode = v;
    auto episodes = indexedNodes(episodesNode);
    const bool numbered = !episodes.empty();
    if (episodes.empty() && season)
        episodes.emplace_back(0, unwrapped);
    if (episodes.empty())
        return std::nullopt;

    // The map sorts by text, which would put "1080p|" ahead of "720p|". The separate list
    // remembers the order in which the groups first appeared.
    std::map<QString, SingleSeriesQualityItem> groups;
    QStringList order;
    for (const auto &[episodeKey, episodeValue] : episodes) {
        const std::vector<Object> rows = _coercePlayLinksQualityRows(_unwrapPlayLinksNode(episodeValue));
        if (rows.empty())
            continue;
        const QString title = _extractPartTitleFromRows(rows, episodeKey);
        for (const Object &row : rows) {
            // Checked before the group is looked up, so a row without a playable address can't
            // create an empty group.
            const auto address = playableAddress(directRowLink(row));
            if (!address)
                continue;
            const OptionalText quality = _formatPlayLinksQuality(at(row, "quality"));
            const OptionalText version = readText(row, "version");
            const OptionalText type = readText(row, "type");
            const OptionalText subtitleType = firstNonBlank(row, {"subtitle_type", "type_subtitle"});
            // The type stands in for a missing version, both in the group key and in the item.
            const OptionalText versionWord = firstNonBlank({version, type});
            const OptionalText label = _playLinksSubtitleLabel(row);
            const bool dubbed = _isDubbedSourceVariant(readSwitch(row, "dubbed").value_or(false), label, subtitleType,
                                                       type, versionWord);
            const OptionalText encoder = firstNonBlank(row, {"encoder", "encode"});
            // Missing parts stay empty: a 720p row without version or type falls under "720p|",
            // and rows lacking all three share "|".
            const QString groupKey = quality.value_or(QString()) + u'|' + versionWord.value_or(QString());

            auto it = groups.find(groupKey);
            if (it == groups.end()) {
                order.append(groupKey);
                // The first row of a group sets its size, encoder, access, dubbing and labels.
                // Later rows don't change these, even if theirs differ. A row that says nothing
                // about access counts as accessible.
                SingleSeriesQualityItem item;
                item.quality = quality;
                item.size = readText(row, "size");
                item.encoder = encoder;
                item.access = readSwitch(row, "access").value_or(true);
                item.dubbed = dubbed;
                item.version = versionWord;
                item.versionLabel =
                    firstNonBlank({readText(row, "version_label"),
                                   _guessVersionLabel(versionWord, subtitleType, label, encoder, dubbed),
                                   _playLinksVersionLabel(type), _playLinksVersionLabel(versionWord)});
                item.labelSubtitle = label;
                readSubscription(row, item);
                _readSubtitlesAndResume(row, item);
                it = groups.emplace(groupKey, std::move(item)).first;
            } else {
                // Later rows only fill a subtitle the group still lacks. Each link below keeps the
                // subtitles of its own row regardless.
                if (!it->second.faSubtitle)
                    it->second.faSubtitle = _extractFaSubtitleUrl(row);
                if (!it->second.enSubtitle)
                    it->second.enSubtitle = _extractEnSubtitleUrl(row);
            }
            it->second.links.append(
                SingleEpisodeDownloadLink{title, _extractFaSubtitleUrl(row), _extractEnSubtitleUrl(row), *address,
                                          numbered ? std::optional<qint64>(episodeKey) : std::nullopt});
        }
    }
    for (const QString &k : order) {
        SingleSeriesQualityItem item = groups.at(k);
        // Counts links, not episodes: an episode with two playable rows of the same quality and
        // version adds two.
        item.count = item.links.size();
        group.items.append(item);
    }
    if (group.items.isEmpty())
        return std::nullopt;
    return group;
}

// Flattens one episode into rows with a link each. An object with a direct link is taken whole and
// answered with false; one without adds nothing itself and is answered with true. A bare text
// becomes a row holding only a link, so its quality stays unknown. A null node gives no rows.
std::vector<SingleService::Object> SingleService::_coercePlayLinksQualityRows(const Value *node)
{
    std::vector<Object> rows;
    if (!node)
        return rows;
    RecordWalk rules;
    rules.depthLimit = 1'000; // the reader's own nesting limit bounds this walk
    rules.childKeys = {"qualities", "links", "playLink", "data", "result"};
    rules.children = RecordWalk::Children::FirstList;
    rules.numbered = RecordWalk::Numbered::AsOrderedList;
    const WalkVisitor addEntry = [&rows](const WalkStep &step) {
        if (step.value.is_object()) {
            if (directRowLink(step.value.get_object())) {
                rows.push_back(step.value.get_object());
                return false;
            }
            return true;
        }
        if (auto text = readText(&step.value)) {
            Object row;
            row["link"] = JsonText::toJsonString(*text);
            rows.push_back(std::move(row));
        }
        return false;
    };
    walkRecords(*node, rules, addEntry);
    return rows;
}

// A positive number such as 720 becomes "720p". Otherwise the first known resolution in the text
// is used, so "Full HD 1080" gives "1080p", and text without one, such as "HD", comes back
// unchanged.
OptionalText SingleService::_formatPlayLinksQuality(const Value *value)
{
    if (auto n = readIntOrHex(value); n && *n > 0)
        return QString::number(*n) + u'p';
    const auto text = readText(value);
    if (!text)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("(2160|1080|720|480|360)"));
    // Digits are converted for the match only; when nothing matches, the text is returned as it
    // arrived.
    const auto m = pattern.match(Digits::toAscii(*text));
    if (m.hasMatch())
        return m.captured(1) + u'p';
    return text;
}

// Judges by which subtitle fields are non-blank, without checking that they hold usable addresses.
// The case with both has to be tested first, or the single-language label would win.
OptionalText SingleService::_playLinksSubtitleLabel(const Object &row)
{
    const bool fa = firstNonBlank(row, {"faSub", "fa_sub"}).has_value();
    const bool en = firstNonBlank(row, {"EnSub", "enSub"}).has_value();
    if (fa && en)
        return QStringLiteral("زیرنویس فارسی/انگلیسی");
    if (fa)
        return QStringLiteral("زیرنویس فارسی");
    if (en)
        return QStringLiteral("زیرنویس انگلیسی");
    return std::nullopt;
}

// Goes row by row, so any title key in the first row beats a better-placed key in the second.
// Without a title the zero-based key is shown counting from one: key 4 gives number 5, and a
// negative key gives 1.
QString SingleService::_extractPartTitleFromRows(const std::vector<Object> &rows, qint64 key)
{
    for (const Object &row : rows) {
        if (auto t = firstNonBlank(
                row, {"partTitle", "part_title", "episodeTitle", "episode_title", "ctitle", "title", "name"}))
            return *t;
    }
    return QStringLiteral("قسمت ") + QString::number(std::max<qint64>(key, 0) + 1);
}
