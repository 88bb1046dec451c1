// The download box: "/downloadLinks" and its reader.
#include "core/services/title/single_service_readers.h"

#include "core/json/json_text.h"

#include <algorithm>

using namespace Lenient;
using namespace SingleReaders;

namespace {

// The routes, as data.
const DesktopApiService::Endpoint kDownloadLinks{QStringLiteral("POST"), {QStringLiteral("/downloadLinks")}};

// The order is the priority for naming a season. _looksLikeSeason repeats these names and adds
// "ctitle" and "title", so those two can mark an object as a season without supplying its name
// here.
constexpr Keys kSeasonNameKeys = {"name",       "season",     "name_season",  "season_name",
                                  "nameSeason", "seasonName", "season_title", "seasonTitle"};

// Passes over keys that hold something other than an array, but an empty array counts as found and
// ends the search. The pointer refers into the object given, so it is valid only as long as the
// parsed document is.
const boost::json::array *firstList(const Object &o, Keys keys)
{
    for (const auto key : keys) {
        if (const Value *v = at(o, key); v && v->is_array())
            return &v->get_array();
    }
    return nullptr;
}

} // namespace

// The ids travel in the request body and the query stays empty. The reader needs isSeries as well
// as the text, so a lambda carries it; the copy matters because the reader is handed on to
// _request.
QCoro::Task<SingleDownloadsData> SingleService::_fetchDownloadLinks(SingleService self, QString apiBase, bool isSeries,
                                                                    qint64 postId)
{
    const Caller caller = co_await self._caller();
    Request input = _input(apiBase, kDownloadLinks, caller, {}, userAndPostIds(caller.userId, postId));
    auto read = [isSeries](const QString &text) { return _parseDownloadLinksPayload(text, isSeries); };
    co_return co_await self._request(std::move(input), Topic::downloads, std::move(read), "DOWNLOAD_PARSE_ERROR");
}

// Sorts the rows of the answer into seasons and single items. A refusal is handled first, then the
// list is located, then each object in it is classified by its shape, and last the result is
// adjusted for a series that came without seasons.
SingleDownloadsData SingleService::_parseDownloadLinksPayload(const QString &body, bool isSeries)
{
    // root, node and elements point into this value, so it must outlive the whole reading.
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    SingleDownloadsData out;
    out.topMessage = topNotice(root);
    const OptionalText message = answerMessage(root);
    // On a refusal the links are not read at all. The answer's own message is shown if there is
    // one, otherwise the fixed Persian text.
    if (statusSaysNo(root)) {
        out.message = message.value_or(QStringLiteral("دسترسی به لینک\u200Cها امکان\u200Cپذیر نیست."));
        return out;
    }

    // The rows may be the payload itself or sit one level lower under one of three keys. If
    // neither holds an array, elements stays null and the result ends up empty, with the message
    // set below.
    const Value *node = payloadNode(decoded, {"data", "result"});
    const boost::json::array *elements = node->is_array() ? &node->get_array() : nullptr;
    if (!elements && node->is_object())
        elements = firstList(node->get_object(), {"links", "data", "result"});

    if (elements) {
        qint64 position = 0;
        for (const auto &element : *elements) {
            // The position advances before any row is skipped, so the index given to a season is
            // its place in the answer, not its place among the accepted rows.
            const qint64 index = position++;
            const Object *o = asMap(&element);
            if (!o)
                continue;
            // "qualities" marks a season even when the title was not asked for as a series. The
            // looser test by shape is used for series only, because a film row may also carry a
            // list.
            if (o->contains("qualities") || (isSeries && _looksLikeSeason(*o))) {
                out.seasons.append(_parseSeasonGroup(*o, index));
                continue;
            }
            if (auto item = _parseMovieDownloadItem(*o))
                out.movieItems.append(*item);
        }
    }
    // A series may arrive as flat rows. They are folded into one season and then cleared, so the
    // same links do not appear in both lists. If real seasons were found, the flat rows stay
    // beside them.
    if (isSeries && out.seasons.isEmpty() && !out.movieItems.isEmpty()) {
        if (auto season = _makeSyntheticSeason(out.movieItems))
            out.seasons.append(*season);
        out.movieItems.clear();
    }
    if (out.isEmpty())
        out.message = message;
    return out;
}

// An object without any list is no season. With a list, a name settles it; failing that, the
// object counts as a season only if it has no link of its own. So {"links": [...]} is a season,
// while the same object with a "url" and no name is read as a single item.
bool SingleService::_looksLikeSeason(const Object &object)
{
    if (!firstList(object, {"links", "episodes", "data", "result"}))
        return false;
    if (firstNonBlank(object,
                      {"name", "season", "name_season", "season_name", "nameSeason", "seasonName", "season_title",
                       "seasonTitle", "ctitle", "title"}))
        return true;
    return !firstNonBlank(object, {"link", "url", "src"});
}

// Handles two shapes: a non-empty "qualities" array, where every object in it becomes one quality,
// or an object that is itself the only quality. In the second shape the quality is kept only if it
// offers something.
SingleSeasonDownloadGroup SingleService::_parseSeasonGroup(const Object &object, qint64 index)
{
    SingleSeasonDownloadGroup season;
    season.name = _formatSeasonName(firstNonBlank(object, kSeasonNameKeys), index);
    const Value *qualities = at(object, "qualities");
    if (qualities && qualities->is_array() && !qualities->get_array().empty()) {
        for (const auto &q : qualities->get_array()) {
            if (const Object *qo = asMap(&q))
                season.items.append(_parseSeriesQuality(*qo));
        }
        return season;
    }
    SingleSeriesQualityItem item = _parseSeriesQuality(object);
    // A quality without episode links is still worth showing when it carries a subscription link.
    if (!item.links.isEmpty() || (item.subscribedLink && !item.subscribedLink->trimmed().isEmpty()))
        season.items.append(item);
    return season;
}

namespace {

QString episodeTitle(qint64 n)
{
    return QStringLiteral("قسمت ") + QString::number(n);
}

} // namespace

// Reads the episode links first and the descriptive fields after them, because the count falls
// back to the number of links collected.
SingleSeriesQualityItem SingleService::_parseSeriesQuality(const Object &object)
{
    SingleSeriesQualityItem item;

    // Episode elements: a named list, else the values of numbered keys.
    std::vector<const Value *> elements;
    // An empty named list still counts as the list, so the numbered keys are consulted only when
    // none of the four names holds an array.
    if (const auto *list = firstList(object, {"links", "episodes", "data", "result"})) {
        for (const auto &e : *list)
            elements.push_back(&e);
    } else {
        if (auto numbered = numericObjectToList(object))
            elements = *numbered;
    }
    qint64 n = 0;
    for (const Value *element : elements) {
        // Counted before any element is skipped, so default titles keep to the position: if the
        // second of three elements has no address, the last one is still titled with 3.
        ++n;
        const Value *e = element;
        // An element may be wrapped in an array of its own; its first entry stands for the episode
        // and an empty wrapper is skipped.
        if (e->is_array()) {
            if (e->get_array().empty())
                continue;
            e = &e->get_array()[0];
        }
        if (e->is_null())
            continue;
        if (const Object *eo = asMap(e)) {
            const auto url = playableAddress(firstNonBlank(*eo, {"link", "url", "src"}));
            if (!url)
                continue;
            SingleEpisodeDownloadLink link;
            link.title = firstNonBlank(*eo, {"title", "name"}).value_or(episodeTitle(n));
            link.faSubtitleUrl = _extractFaSubtitleUrl(*eo);
            link.enSubtitleUrl = _extractEnSubtitleUrl(*eo);
            link.url = *url;
            item.links.append(link);
            continue;
        }
        // A plain value is taken as the address itself, so there are no subtitles to read and the
        // title comes from the position.
        const auto url = playableAddress(readText(e));
        if (!url)
            continue;
        item.links.append(SingleEpisodeDownloadLink{episodeTitle(n), std::nullopt, std::nullopt, *url});
    }

    const OptionalText type = readText(object, "type");
    item.version = firstNonBlank({readText(object, "version"), type});
    item.labelSubtitle = readText(object, "label_subtitle");
    const OptionalText subtitleType = firstNonBlank(object, {"subtitle_type", "type_subtitle"});
    // Has to come after the version and before the label: the version is an input here, and the
    // outcome is passed to _guessVersionLabel below.
    item.dubbed = _isDubbedSourceVariant(readSwitch(object, "dubbed").value_or(false), item.labelSubtitle, subtitleType,
                                         type, item.version);
    // Priority runs from the label given, through a guess from version, subtitles and encoder, to
    // one derived from the type.
    item.versionLabel = firstNonBlank(
        {readText(object, "version_label"),
         _guessVersionLabel(item.version, subtitleType, item.labelSubtitle, readText(object, "encoder"), item.dubbed),
         _playLinksVersionLabel(type)});
    item.quality = readText(object, "quality");
    item.size = readText(object, "size");
    item.encoder = firstNonBlank(object, {"encoder", "encode"});
    // Without a given count the collected links are counted: four elements of which one had no
    // address make 3. The range keeps out negative and absurdly large figures.
    item.count = std::clamp<qint64>(readIntOrHex(object, "count").value_or(item.links.size()), 0, 1'000'000);
    item.access = _coerceAccess(at(object, "access"));
    readSubscription(object, item);
    _readSubtitlesAndResume(object, item);
    return item;
}

// Gives flat rows the shape of a season, with every row as one quality holding exactly one link.
// No rows means no season, so the caller does not get an empty one.
std::optional<SingleSeasonDownloadGroup>
SingleService::_makeSyntheticSeason(const QList<SingleMovieDownloadItem> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    SingleSeasonDownloadGroup season;
    season.name = QStringLiteral("فصل 1");
    qint64 n = 0;
    for (const SingleMovieDownloadItem &film : items) {
        ++n;
        SingleSeriesQualityItem q;
        q.quality = film.quality;
        q.size = film.size;
        q.encoder = film.encoder;
        q.access = film.access;
        q.dubbed = film.dubbed;
        q.version = film.version;
        q.versionLabel = film.versionLabel;
        q.labelSubtitle = film.labelSubtitle;
        q.faSubtitle = film.faSubtitle;
        q.enSubtitle = film.enSubtitle;
        q.subtitleColor = film.subtitleColor;
        q.subtitleSize = film.subtitleSize;
        q.subtitleBackground = film.subtitleBackground;
        q.subtitleFont = film.subtitleFont;
        q.currentTime = film.currentTime;
        q.count = 1;
        q.subscribedText = QStringLiteral("برای دانلود این نسخه باید اشتراک تهیه کنید.");
        // The row's address serves both as the subscription link and as the address of the single
        // episode link below.
        q.subscribedLink = film.url;
        q.subscribedLinkText = film.linkButtonText;
        // The number is the row's place in the list, so the second row is titled with 2 although
        // it is the only link in its quality.
        q.links.append(SingleEpisodeDownloadLink{QStringLiteral("دانلود قسمت ") + QString::number(n), film.faSubtitle,
                                                 film.enSubtitle, film.url});
        season.items.append(q);
    }
    return season;
}
