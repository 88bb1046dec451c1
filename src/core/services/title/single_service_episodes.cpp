// A series' episodes by season with the watch progress of each.
#include "core/services/title/single_service_readers.h"

#include "core/json/json_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <utility>

using namespace Lenient;
using namespace SingleReaders;

namespace {

// Both the tests that tell a season from an episode and the test for playability rest on this
// answer, so a change in what directRowLink accepts also changes how an answer is split into
// seasons.
bool hasDirectLink(const Object &o)
{
    return directRowLink(o).has_value();
}

// Takes a copy because remove() edits the string in place; the caller's text stays as it was.
QString withoutWhiteSpace(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    return text.remove(space);
}

const QString kNotFound = QStringLiteral("لیست فصل و قسمت پیدا نشد.");

} // namespace

// Asks through the play-links request with the kind "series" and reads the answer with
// _parseSeriesEpisodesPayload. As a coroutine it takes its parameters by value, so they live on in
// its frame while it waits.
QCoro::Task<SingleSeriesEpisodesData> SingleService::_fetchSeriesEpisodes(SingleService self, QString apiBase,
                                                                          qint64 postId)
{
    const Caller caller = co_await self._caller();
    Request input = _playLinksInput(apiBase, caller, postId, QStringLiteral("series"));
    co_return co_await self._request(std::move(input), Topic::downloads, &_parseSeriesEpisodesPayload,
                                     "EPISODES_PARSE_ERROR");
}

// A refusal ends the reading at once. Otherwise a message is set only when no episode was found,
// so a message that accompanies a usable list is not passed on.
SingleSeriesEpisodesData SingleService::_parseSeriesEpisodesPayload(const QString &body)
{
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    SingleSeriesEpisodesData out;
    const OptionalText message = answerMessage(root);
    if (statusSaysNo(root)) {
        out.message = message.value_or(kNotFound);
        return out;
    }
    const Value *node = payloadNode(decoded, {"data", "result", "playonline"});
    out.episodes = _parseSeriesEpisodes(node);
    // A second try with the whole answer, for the case where the payload node exists but the
    // seasons lie beside it. It is limited to an object root.
    if (out.episodes.isEmpty() && root)
        out.episodes = _parseSeriesEpisodes(&decoded);
    if (out.episodes.isEmpty())
        out.message = message.value_or(kNotFound);
    return out;
}

// Works in stages: the seasons are located, their episodes gathered under a season and episode
// key, repeats merged, and the list sorted and titled. The season nodes point into the parsed
// document, so the caller must keep that alive during the call.
QList<SingleSeriesEpisode> SingleService::_parseSeriesEpisodes(const Value *node)
{
    const std::vector<SeriesSeasonNode> seasons = _extractSeriesSeasonNodes(node);
    if (seasons.empty())
        return {};
    // The map serves for finding repeats only. It sorts its keys as text, which puts "10:1" before
    // "2:1", so the order of arrival is kept separately in the list beside it.
    std::map<QString, SingleSeriesEpisode> byKey;
    QStringList order;

    // One pass over all seasons. The flag decides whether an element without a playable link is
    // left out or listed anyway.
    const auto collectEpisodes = [&](bool requirePlayable) {
        for (const SeriesSeasonNode &season : seasons) {
            const Value *value = season.value;
            if (!value || !(value->is_object() || value->is_array()))
                continue;
            const Value *container = value;
            // The episodes may sit in a node inside the season or be the season value itself,
            // which is the starting assumption.
            if (const Value *v = value->is_object() ? seasonEpisodesNode(value->get_object()) : nullptr)
                container = v;
            std::vector<std::pair<qint64, const Value *>> elements;
            if (container->is_array()) {
                // Array elements are numbered from 0 by position. An object uses the numbers in
                // its keys instead, and skips keys that are no number.
                qint64 i = 0;
                for (const auto &e : container->get_array())
                    elements.emplace_back(i++, &e);
            } else {
                for (const auto &kv : container->get_object()) {
                    if (auto n = parseDecimal(Digits::toAscii(JsonText::toQString(kv.key()))))
                        elements.emplace_back(*n, &kv.value());
                }
                // Sorts by number, because the document's order need not be numeric and as text
                // "10" would come before "2".
                std::stable_sort(elements.begin(), elements.end(),
                                 [](const auto &a, const auto &b) { return a.first < b.first; });
            }
            for (const auto &[n, element] : elements) {
                if (requirePlayable && !_hasPlayableEpisodeLink(element))
                    continue;
                const EpisodeProgressSnapshot progress = _extractEpisodeProgress(element, n, season.index);
                SingleSeriesEpisode episode;
                episode.season = season.index;
                episode.episode = n;
                episode.seasonTitle = season.title;
                episode.currentSeconds = progress.currentSeconds;
                episode.durationSeconds = progress.durationSeconds;
                episode.watched = progress.watched;
                episode.percent = progress.percent;
                episode.rawTitle = progress.title;
                const QString key = QString::number(season.index) + u':' + QString::number(n);
                auto it = byKey.find(key);
                // Two keys such as "1" and "season 1" both give season 1, so the same episode can
                // turn up twice. It is merged into the first entry and does not enter the order
                // again.
                if (it != byKey.end()) {
                    it->second = _mergeSeriesEpisode(it->second, episode);
                } else {
                    byKey.emplace(key, episode);
                    order.append(key);
                }
            }
        }
    };
    // Playable episodes are preferred. Only if the first pass finds none at all does the second
    // list every episode, so that titles and progress can still be shown.
    collectEpisodes(true);
    if (byKey.empty())
        collectEpisodes(false);

    QList<SingleSeriesEpisode> list;
    for (const QString &k : order)
        list.append(byKey.at(k));
    std::stable_sort(list.begin(), list.end(), [](const SingleSeriesEpisode &a, const SingleSeriesEpisode &b) {
        return a.season != b.season ? a.season < b.season : a.episode < b.episode;
    });
    return _withSeriesDisplayTitles(list);
}

// Recognises three shapes after unwrapping: an array of seasons, an object that is one season, and
// an object with a season under each key. The nodes hold pointers into the document and own only
// their titles.
std::vector<SingleService::SeriesSeasonNode> SingleService::_extractSeriesSeasonNodes(const Value *node)
{
    std::vector<SeriesSeasonNode> out;
    node = _unwrapPlayLinksNode(node);
    if (!node)
        return out;
    if (node->is_array()) {
        qint64 i = 0;
        for (const auto &element : node->get_array()) {
            // The index starts at 0 while the number shown starts at 1, so the first element
            // without a usable title is labelled as season 1.
            out.push_back(SeriesSeasonNode{i, _formatSeriesSeasonTitle(_readSeriesSeasonRawTitleDeep(&element), i + 1),
                                           &element});
            ++i;
        }
        return out;
    }
    if (!node->is_object())
        return out;
    const Object &object = node->get_object();
    // Has to be tested before the keys are read as seasons: an object whose keys "1" and "2" are
    // episodes would otherwise become two seasons.
    if (_looksLikeSingleSeasonPayload(object)) {
        out.push_back(SeriesSeasonNode{0, _formatSeriesSeasonTitle(_readSeriesSeasonRawTitleDeep(node), 1), node});
        return out;
    }

    for (const SeriesSeasonKey &season : _seriesSeasonKeys(object)) {
        OptionalText raw = _readSeriesSeasonRawTitleDeep(season.value);
        // A key without a number, such as "Specials", can serve as the title itself. A numbered
        // key is left to the formatted label.
        if (!raw && !season.number)
            raw = firstNonBlank({season.key});
        out.push_back(
            SeriesSeasonNode{season.index, _formatSeriesSeasonTitle(raw, season.displayNumber), season.value});
    }
    return out;
}

// Collects the entries that can hold a season, sorts them, and only then assigns numbers, because
// an entry without a number is given its place in the sorted list. Plain values beside the
// seasons, such as a status, are ignored.
std::vector<SingleService::SeriesSeasonKey> SingleService::_seriesSeasonKeys(const Object &object)
{
    std::vector<SeriesSeasonKey> entries;
    bool zeroBased = false;
    for (const auto &kv : object) {
        if (!(kv.value().is_object() || kv.value().is_array()))
            continue;
        SeriesSeasonKey entry;
        entry.key = JsonText::toQString(kv.key());
        entry.number = _parseSeriesSeasonKeyIndex(entry.key);
        entry.value = &kv.value();
        // One key 0 shifts the whole set, so this must be known for all entries before the display
        // numbers are worked out.
        zeroBased = zeroBased || entry.number == std::optional<qint64>(0);
        entries.push_back(std::move(entry));
    }
    // Numbered keys come first in numeric order, then the others by text. Putting every numbered
    // key before every other one keeps the ordering consistent, which the sort requires.
    std::stable_sort(entries.begin(), entries.end(), [](const SeriesSeasonKey &a, const SeriesSeasonKey &b) {
        if (a.number && b.number)
            return *a.number < *b.number;
        if (a.number || b.number)
            return a.number.has_value();
        return a.key < b.key;
    });
    for (qint64 i = 0; i < qint64(entries.size()); ++i) {
        SeriesSeasonKey &e = entries[size_t(i)];
        // The index keeps the number as given and only the display number is shifted: keys "0" and
        // "1" are shown as 1 and 2, keys "1" and "2" unchanged. Two keys without numbers get the
        // indexes 0 and 1 and are shown as 1 and 2. Negative numbers are shown as 1.
        e.index = e.number.value_or(i);
        e.displayNumber = std::max<qint64>(e.number ? (zeroBased ? *e.number + 1 : *e.number) : i + 1, 1);
    }
    return entries;
}

// Accepts a bare number or a season word followed by one, in either case: "Season 2" loses its
// space and gives 2, and so does "s_02". The bare form is tested before inner spaces are removed,
// so "1 2" is not read as 12.
std::optional<qint64> SingleService::_parseSeriesSeasonKeyIndex(const QString &key)
{
    const QString t = Digits::toAscii(key.trimmed());
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+$"));
    if (plain.match(t).hasMatch())
        return parseDecimal(t);
    static const QRegularExpression named(QStringLiteral("^(?:season|s|فصل)[_\\-\\s]*([0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = named.match(withoutWhiteSpace(t));
    if (!m.hasMatch())
        return std::nullopt;
    return parseDecimal(m.captured(1));
}

// Tries the signs from the most direct to the least: a season title, a container of episodes, a
// link of its own, and last whether the numbered children look like episodes. A single numbered
// child that does not is enough to say no.
bool SingleService::_looksLikeSingleSeasonPayload(const Object &object)
{
    if (_readSeriesSeasonTitleCandidate(object))
        return true;
    for (const auto key : {"episodes", "parts"}) {
        if (const Value *v = at(object, key); v && (v->is_array() || v->is_object()))
            return true;
    }
    if (hasDirectLink(object))
        return true;
    // Stays false when there is no numbered child, so an object with nothing to judge is not taken
    // for a season.
    bool any = false;
    for (const auto &kv : object) {
        if (!(kv.value().is_object() || kv.value().is_array()))
            continue;
        if (!_parseSeriesSeasonKeyIndex(JsonText::toQString(kv.key())))
            continue;
        any = true;
        if (!_looksLikeEpisodePartNode(&kv.value()))
            return false;
    }
    return any;
}

// For an array, or a list under one of the link keys, one element with a direct link is enough. An
// object with a direct link of its own qualifies at once.
bool SingleService::_looksLikeEpisodePartNode(const Value *value)
{
    if (!value)
        return false;
    const auto someDirect = [](const boost::json::array &list) {
        return std::any_of(list.begin(), list.end(), [](const Value &e) { return _hasDirectPlayableEntry(asMap(&e)); });
    };
    if (value->is_array())
        return !value->get_array().empty() && someDirect(value->get_array());
    if (!value->is_object())
        return false;
    const Object &o = value->get_object();
    if (hasDirectLink(o))
        return true;
    for (const auto key : {"qualities", "links", "playLink"}) {
        if (const Value *v = at(o, key); v && v->is_array() && someDirect(v->get_array()))
            return true;
    }
    // Here every numbered value must have a direct link. A mixed set could be a season's contents
    // and not one episode, so it is not accepted.
    if (auto list = numericObjectToList(o); list && !list->empty())
        return std::all_of(list->begin(), list->end(),
                           [](const Value *e) { return _hasDirectPlayableEntry(asMap(e)); });
    return false;
}

// Accepts null, so the result of asMap can be passed straight in and an element that is no object
// simply counts as having no link.
bool SingleService::_hasDirectPlayableEntry(const Object *object)
{
    return object && hasDirectLink(*object);
}

// Returns a title only if it says more than a number and does not read like an episode's label.
// The first non-blank name among the listed keys is the one judged; if it fails, "season" is the
// remaining chance.
OptionalText SingleService::_readSeriesSeasonTitleCandidate(const Object &object)
{
    const auto usable = [](const OptionalText &t) {
        return t && !_isPureNumericSeasonLabel(*t) && !_isLikelyEpisodeLabel(*t);
    };
    const OptionalText c = firstNonBlank(
        object,
        {"seasonTitle", "season_title", "seasonName", "season_name", "nameSeason", "name_season", "ctitle", "name"});
    if (usable(c))
        return c;
    const OptionalText d = readText(object, "season");
    if (usable(d))
        return d;
    return std::nullopt;
}

// Searches depth-first in document order and returns the first title found, so an outer title wins
// over one nested inside it. Plain values give nothing, because a title is recognised by its key
// within an object. The depth limit keeps the search from wandering through a deeply nested
// answer.
OptionalText SingleService::_readSeriesSeasonRawTitleDeep(const Value *value, int depth)
{
    if (depth > 3 || !value || value->is_null())
        return std::nullopt;
    if (value->is_object()) {
        if (auto c = _readSeriesSeasonTitleCandidate(value->get_object()))
            return c;
        for (const auto &kv : value->get_object()) {
            if (auto t = _readSeriesSeasonRawTitleDeep(&kv.value(), depth + 1); t && !t->trimmed().isEmpty())
                return t->trimmed();
        }
        return std::nullopt;
    }
    if (value->is_array()) {
        for (const auto &e : value->get_array()) {
            if (auto t = _readSeriesSeasonRawTitleDeep(&e, depth + 1); t && !t->trimmed().isEmpty())
                return t->trimmed();
        }
    }
    return std::nullopt;
}

// Inner spaces are ignored, so "1 2" counts as numeric too. Such a label is replaced by the
// formatted one.
bool SingleService::_isPureNumericSeasonLabel(const QString &text)
{
    return isAsciiDigits(withoutWhiteSpace(Digits::toAscii(text.trimmed())));
}

// Keeps a descriptive title and otherwise builds one from the number passed in, not from the
// digits in the text: "5" with number 2 is labelled with 2. The number is held between 1 and
// 99999.
QString SingleService::_formatSeriesSeasonTitle(const OptionalText &text, qint64 number)
{
    const QString t = text ? text->trimmed() : QString();
    if (!t.isEmpty() && !_isPureNumericSeasonLabel(t) && !_isLikelyEpisodeLabel(t))
        return t;
    return QStringLiteral("فصل ") + QString::number(std::clamp<qint64>(number, 1, 99'999));
}

// Follows the nesting down until a link is found. In an array one playable element is enough. An
// object is asked for a link of its own first, then for "playLink", and "links" is used only in
// its place. A plain value counts as a link if it can be read as text.
bool SingleService::_hasPlayableEpisodeLink(const Value *value)
{
    if (!value || value->is_null())
        return false;
    if (value->is_array()) {
        const auto &list = value->get_array();
        return std::any_of(list.begin(), list.end(), [](const Value &e) { return _hasPlayableEpisodeLink(&e); });
    }
    if (value->is_object()) {
        const Object &o = value->get_object();
        if (hasDirectLink(o))
            return true;
        const Value *inner = present(o, "playLink");
        if (!inner)
            inner = at(o, "links");
        if (!inner || !(inner->is_array() || inner->is_object()))
            return false;
        return _hasPlayableEpisodeLink(inner);
    }
    return readText(value).has_value();
}

// Season and episode come from the existing entry, as both share one key. Progress takes the
// larger figure field by field, so a repeat cannot set it back: 300 seconds without a duration
// merged with 0 of 1200 gives 300 of 1200. For titles a non-blank incoming text wins.
SingleSeriesEpisode SingleService::_mergeSeriesEpisode(const SingleSeriesEpisode &existing,
                                                       const SingleSeriesEpisode &incoming)
{
    SingleSeriesEpisode merged;
    merged.season = existing.season;
    merged.episode = existing.episode;
    merged.seasonTitle = incoming.seasonTitle.trimmed().isEmpty() ? existing.seasonTitle : incoming.seasonTitle;
    merged.currentSeconds = std::max(existing.currentSeconds, incoming.currentSeconds);
    merged.durationSeconds = std::max(existing.durationSeconds, incoming.durationSeconds);
    merged.percent = std::max(existing.percent, incoming.percent);
    merged.watched = existing.watched || incoming.watched;
    merged.rawTitle = firstNonBlank({incoming.rawTitle, existing.rawTitle});
    return merged;
}

// An episode with a title of its own keeps it; the others are numbered within their season.
QList<SingleSeriesEpisode> SingleService::_withSeriesDisplayTitles(QList<SingleSeriesEpisode> list)
{
    // The counter restarts where the season changes from one entry to the next, so episodes of a
    // season must be adjacent whatever order the list came in.
    std::stable_sort(list.begin(), list.end(), [](const SingleSeriesEpisode &a, const SingleSeriesEpisode &b) {
        return a.season != b.season ? a.season < b.season : a.episode < b.episode;
    });
    qint64 counter = 1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i == 0 || list[i].season != list[i - 1].season)
            counter = 1;
        SingleSeriesEpisode &e = list[i];
        const QString raw = e.rawTitle ? e.rawTitle->trimmed() : QString();
        // Only untitled episodes use up a number: with "Pilot" followed by two untitled ones, the
        // labels after it carry 1 and 2.
        if (!raw.isEmpty())
            e.displayTitle = raw;
        else
            e.displayTitle = QStringLiteral("قسمت ") + QString::number(counter++);
    }
    return list;
}

// Works on a copy, and an absent title leaves the present one in place.
SingleService::EpisodeProgressSnapshot
SingleService::EpisodeProgressSnapshot::copyWith(const OptionalText &newTitle) const
{
    EpisodeProgressSnapshot copy = *this;
    if (newTitle)
        copy.title = newTitle;
    return copy;
}

// Walks the records below the value and runs two contests side by side, one for the progress
// figures and one for the title. The two winners may be different rows and are joined at the end.
// Null gives a snapshot with default values.
SingleService::EpisodeProgressSnapshot SingleService::_extractEpisodeProgress(const Value *value, qint64 episode,
                                                                              qint64 season)
{
    // The best row: one with a position, else one with a duration, else the default one; within a
    // kind the larger value.
    std::pair<int, qint64> bestScore{-1, 0};
    EpisodeProgressSnapshot best;
    int titleRank = -1;
    OptionalText title;
    if (!value)
        return best;

    const WalkVisitor consume = [&](const WalkStep &step) {
        if (!step.value.is_object())
            return false;
        const Object &c = step.value.get_object();
        // A row that names another season or episode is passed over. A row that names neither is
        // accepted, since its place in the document already ties it to this episode.
        if (auto s = pickIntAnyMap(c, {"season"}); s && *s != season)
            return true;
        if (auto p = pickIntAnyMap(c, {"part"}); p && *p != episode)
            return true;
        // Not-a-number is treated like an absent figure, because it has no integer value to
        // convert to.
        const auto whole = [&c](Keys keys, qint64 fallback) {
            const auto d = pickDoubleAnyMap(c, keys);
            return d && !std::isnan(*d) ? truncateToInt(*d) : fallback;
        };
        qint64 position = whole({"currentTime", "current_time", "seen_current_time", "seenCurrentTime"}, 0);
        qint64 duration = whole({"duration", "seen_duration", "seenDuration"}, 0);
        // The fallback is -1 so that a percentage that was not given can be told from a real 0.
        qint64 percent = whole({"seen_percent", "seenPercent", "progress_percent", "progressPercent"}, -1);
        position = std::clamp<qint64>(position, 0, kMaxPlaybackSeconds);
        duration = std::clamp<qint64>(duration, 0, kMaxPlaybackSeconds);
        // A duration of 0 means unknown, so the position is cut back only when there is a duration
        // to compare it with.
        if (duration >= 1 && position > duration)
            position = duration;
        // Rebuilds the position from the percentage: 25 percent of 1200 seconds gives 300. At
        // least 1 is used, since 1 percent of 50 seconds would round down to 0 and the row would
        // no longer rank as one with a position. The wide type keeps the product from overflowing.
        if (percent >= 1 && percent <= 100 && duration >= 1 && position == 0)
            position = std::max<qint64>(qint64(static_cast<__int128>(duration) * percent / 100), 1);
        const qint64 share =
            duration >= 1 ? std::clamp<qint64>(qint64(static_cast<__int128>(position) * 100 / duration), 0, 100) : 0;
        // A percentage out of range is replaced by the share worked out from the position.
        // Otherwise the larger of the two counts: 10 given with 600 of 1200 seconds played becomes
        // 50.
        if (percent < 0 || percent > 100)
            percent = share;
        percent = std::clamp<qint64>(std::max(percent, share), 0, 100);
        // Uses the reconciled percentage, so 1080 of 1200 seconds counts as watched even without a
        // flag.
        const bool watched = pickBoolAnyMap(c, {"watched", "seen", "is_watched", "isSeen", "completed", "is_completed"})
            || percent >= 90;
        const bool isDefault = pickBoolAnyMap(c, {"default", "is_default", "isDefault"});
        std::pair<int, qint64> score{0, 0};
        if (position >= 1)
            score = {3, position};
        else if (duration >= 1)
            score = {2, duration};
        else if (isDefault)
            score = {1, 0};
        // Pairs compare by their first member, then by the second, so {3, 5} beats {2, 9000}. The
        // strict comparison keeps the earlier row on a tie, and the starting -1 lets even a row
        // without figures be taken.
        if (score > bestScore) {
            bestScore = score;
            best = EpisodeProgressSnapshot{position, duration, watched, percent, std::nullopt};
        }
        if (auto t = firstNonBlank(c, {"partTitle", "part_title", "episodeTitle", "episode_title", "ctitle"})) {
            // A title from the default row outranks the others, and within a rank the first one
            // found stays.
            const int rank = isDefault ? 2 : 1;
            if (rank > titleRank) {
                titleRank = rank;
                title = t;
            }
        }
        return true;
    };
    RecordWalk rules;
    // The limit and the child keys decide which rows the contests above get to see. The visiting
    // order matters as well, because ties in score and title rank go to the row reached first.
    rules.depthLimit = 7;
    rules.childKeys = {"qualities", "episodes", "playLink", "links", "data", "result"};
    rules.numbered = RecordWalk::Numbered::InKeyOrder;
    walkRecords(*value, rules, consume);
    return best.copyWith(title);
}
