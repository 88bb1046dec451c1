// The title detail: "/single" and its reader.
#include "core/services/title/single_service_readers.h"

#include "core/json/json_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Lenient;

namespace {

// The routes, as data.
const DesktopApiService::Endpoint kSingle{QStringLiteral("GET"), {QStringLiteral("/single")}};

// U+060C, the Arabic comma, is also one of the marks _splitTextValues cuts at, so a text joined
// with this separator can be split back into the same pieces.
const QString kListSeparator = QStringLiteral("\u060C ");

} // namespace

// The parameters are taken by value because this is a coroutine: its frame keeps its own copies
// alive across each co_await, where a reference could outlive the caller's object. The ids go out
// in the query, the body stays unset, and _request is given _parseSingle to turn the answer's text
// into the result.
QCoro::Task<SingleDetail> SingleService::_fetchSingle(SingleService self, QString apiBase, qint64 postId)
{
    const Caller caller = co_await self._caller();
    OrderedTextMap query;
    query.append({QStringLiteral("userID"), QString::number(caller.userId)});
    query.append({QStringLiteral("postID"), QString::number(postId)});
    Request input = _input(apiBase, kSingle, caller, std::move(query), std::nullopt);
    co_return co_await self._request(std::move(input), Topic::detail, &_parseSingle, "SINGLE_PARSE_ERROR");
}

// Turns the other separators into plain commas, then cuts, trims and drops blank pieces. The
// hyphen counts only with a space on both sides, so a hyphenated word stays whole: "Action |
// Sci-Fi - Drama" gives "Action", "Sci-Fi" and "Drama". Repeated pieces are kept here.
QStringList SingleService::_splitTextValues(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral(" - "), QStringLiteral(","));
    t.replace(u'\u2022', u',');
    t.replace(u'|', u',');
    t.replace(u'\u060C', u',');
    QStringList out;
    for (const QString &piece : t.split(u',')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

// An array is flattened: one item may itself hold several values, so each text is split before it
// is added. Items without readable text are skipped. A single value is split the same way, but its
// repeats are not removed.
QStringList SingleService::_asStringList(const Value *value)
{
    if (value && value->is_array()) {
        QStringList out;
        for (const auto &item : value->get_array()) {
            const auto text = readTextField(&item);
            if (!text)
                continue;
            for (const QString &piece : _splitTextValues(*text)) {
                // Keeps the first occurrence, so the order of the answer is preserved. The
                // comparison is exact and case-sensitive: "Drama" and "drama" both stay.
                if (!out.contains(piece))
                    out.append(piece);
            }
        }
        return out;
    }
    const auto text = readTextField(value);
    return text ? _splitTextValues(*text) : QStringList();
}

// Reads one value as display text. An array goes through _asStringList and comes back joined,
// while any other value is read as it stands, with its own separators. An array that yields no
// pieces gives nullopt instead of an empty string, so callers need to test only for absence.
OptionalText SingleService::_asText(const Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_array()) {
        const QStringList pieces = _asStringList(value);
        if (pieces.isEmpty())
            return std::nullopt;
        return pieces.join(kListSeparator);
    }
    return readTextField(value);
}

// Drops flag-like and placeholder answers that would make no sense as a label. The whole trimmed
// text must match, so "0" is dropped while "10" passes. Lower case serves the comparison alone;
// the text returned keeps its own case.
OptionalText SingleService::_cleanMetaText(const OptionalText &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    const QString lower = t.toLower();
    if (t.isEmpty() || lower == u"true" || lower == u"false" || lower == u"0" || lower == u"1" || lower == u"null"
        || t == u"-")
        return std::nullopt;
    return t;
}

// Takes the first number found anywhere in the text, as text, so leading zeros survive: "S02E05"
// gives "02". A minus directly before the digits belongs to the number, and a fraction needs
// digits after the dot. The pattern matches ASCII digits only.
OptionalText SingleService::_extractNumberToken(const OptionalText &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    const auto m = pattern.match(*text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0);
}

namespace {

using Object = boost::json::object;
using Value = boost::json::value;

// The first non-blank of the keys, each read through the reader given.
template<typename Reader>
OptionalText firstOf(const Object &o, Keys keys, Reader read)
{
    // The order of the keys is their priority. A blank text does not end the search, so a later
    // key can still supply the value.
    for (const auto key : keys) {
        if (auto text = read(at(o, key)); text && !text->trimmed().isEmpty())
            return text->trimmed();
    }
    return std::nullopt;
}

// The second key is tried only if the first gives no number; a readable 0 under the first key is
// final. With neither readable the result is 0, which the callers reject through their "id < 1"
// test.
qint64 idOf(const Object &o, std::string_view first, std::string_view second)
{
    if (auto id = readIntOrHex(o, first))
        return *id;
    return readIntOrHex(o, second).value_or(0);
}

} // namespace

// Finds the record inside the answer and fills the result field by field. A root that is no object
// is refused with an exception; below that level the reading is tolerant, so an unfit list element
// is skipped and the rest of the title is still returned.
SingleDetail SingleService::_parseSingle(const QString &body)
{
    // The record, and the elements reached from it, are pointers and references into this value,
    // so it has to stay alive until the last field has been read.
    const Value root = JsonText::parse(body);
    if (!root.is_object()) {
        throw TarvioApiException::withMessage(TarvioApiException::Kind::unreadableAnswer,
                                              QStringLiteral("SINGLE_PARSE_ERROR"),
                                              FailureMessages::singleNotAnObject());
    }
    // The record may be wrapped in "result" or "data", tried in that order. If neither holds an
    // object, the root itself is read as the record, which covers an unwrapped answer.
    const Object *record = asMap(root.get_object(), "result");
    if (!record)
        record = asMap(root.get_object(), "data");
    if (!record)
        record = &root.get_object();
    const Object &o = *record;

    // The key is chosen first and the text cleaned afterwards, so _cleanMetaText judges the one
    // text that firstOf picked.
    const auto meta = [&o](Keys keys) { return _cleanMetaText(firstOf(o, keys, &SingleService::_asText)); };

    SingleDetail d;
    d.type = readTextField(o, "type");
    d.title = firstTextField(o, {"title", "PlayerTitle", "postTitle"});
    d.faName = firstTextField(o, {"fa_name", "postTitle"});
    d.plot = firstTextField(o, {"fa_plot", "plot"});
    d.backdropUrl = firstTextField(o, {"wallpaper", "bg"});
    d.posterUrl = readTextField(o, "thumbnail");
    d.release = readTextField(o, "release");
    d.durationText = readTextField(o, "time");
    d.genres = _asStringList(at(o, "genre"));
    // Built from the split list so that text and list agree: "Action | Drama" becomes two genres
    // and one text joined with kListSeparator. The raw reading is used only when the split left
    // nothing.
    d.genresText = d.genres.isEmpty() ? _asText(at(o, "genre")) : OptionalText(d.genres.join(kListSeparator));
    d.country = readTextField(o, "country");
    d.director = _asText(at(o, "director"));
    d.writer = _asText(at(o, "writer"));
    d.stars = readTextField(o, "stars");
    d.seriesStatus = meta({"series_status", "status_series", "air_status", "status_text"});
    d.network = meta({"network", "networks", "channel", "tv_network"});
    d.broadcastDays = meta({"day", "days", "broadcast_day", "broadcast_days", "air_day", "air_days"});
    d.language = meta({"language", "languages", "lang"});
    d.ageRating = meta({"age_rate", "age_rating", "rated", "mpaa", "rate_age"});
    d.awards = meta({"awards", "awards_summary", "awards_text", "nominations"});
    d.imdbRate = readTextField(o, "imdb_rate");
    d.vote = readTextField(o, "vote");
    // A count that is absent or negative becomes 0 and a huge one stops at kMaxVoteCount, which
    // also bounds the sum of the two counts formed below.
    const auto count = [&o](const char *key) {
        return std::clamp<qint64>(readIntOrHex(o, key).value_or(0), 0, kMaxVoteCount);
    };
    d.likedCount = count("likedCount");
    d.dislikedCount = count("dislikedCount");
    const std::optional<qint64> total = readIntOrHex(o, "totalVote");
    // A total given by the answer wins even if it differs from the two counts; their sum is used
    // only when no total can be read.
    d.totalVote = total ? std::clamp<qint64>(*total, 0, kMaxVoteCount) : d.likedCount + d.dislikedCount;
    // Without a given figure, 3 likes and 1 dislike make 3 * 100 / 4 = 75. The bound matters
    // because the total may be given separately: 10 likes against a total of 5 would be 200 and
    // becomes 100. With no votes the field keeps its default and nothing is divided by zero.
    if (auto satisfaction = readIntOrHex(o, "satisfaction"))
        d.satisfaction = *satisfaction; // as given
    else if (d.totalVote > 0) // a share of the votes, bounded before it becomes an integer
        d.satisfaction = qint64(std::round(std::clamp(double(d.likedCount) * 100.0 / double(d.totalVote), 0.0, 100.0)));
    d.inWatchlist = readSwitch(o, "Watchlist").value_or(false);
    // Only the number is taken from the field, and the Persian word for season is put in front. A
    // text without a number leaves the label unset.
    if (auto token = _extractNumberToken(readTextField(o, "season")))
        d.seasonLabel = QStringLiteral("فصل ") + *token;
    if (auto token = _extractNumberToken(readTextField(o, "part")))
        d.episodeLabel = QStringLiteral("قسمت ") + *token;
    d.trailerUrl = readTextField(o, "trailer_url");
    d.notice1 = readTextField(o, "notif_1");
    d.notice2 = readTextField(o, "notif_2");
    d.commentCount = readIntOrHex(o, "countComments").value_or(0);
    if (const Object *last = asMap(o, "lastComment")) {
        d.lastCommentAuthor = readTextField(*last, "author");
        d.lastCommentText = readTextField(*last, "comment_content");
    }

    if (const Value *cast = at(o, "cast"); cast && cast->is_array()) {
        for (const auto &item : cast->get_array()) {
            const Object *e = asMap(&item);
            if (!e)
                continue;
            auto name = readTextField(*e, "name");
            // The name is the one thing a cast entry must have; role and photo may be absent.
            if (!name)
                continue;
            d.cast.append(SingleCastItem{*name, readTextField(*e, "role"), readTextField(*e, "photo")});
        }
    }

    if (const Value *related = at(o, "related"); related && related->is_array()) {
        for (const auto &item : related->get_array()) {
            const Object *e = asMap(&item);
            if (!e)
                continue;
            const qint64 id = idOf(*e, "postID", "postId");
            auto title = readTextField(*e, "title");
            // An entry needs a positive id and a title to be listed. The picture, release and
            // rating read below may be absent without costing the entry its place.
            if (id < 1 || !title)
                continue;
            SingleRelatedItem r;
            r.postId = id;
            r.title = *title;
            r.posterUrl = readTextField(*e, "thumbnail");
            r.release = readTextField(*e, "release");
            r.imdbRate = readTextField(*e, "imdb_rate");
            if (const Value *genre = at(*e, "genre"); genre && !genre->is_null()) {
                if (genre->is_array()) {
                    const QStringList pieces = _asStringList(genre);
                    if (!pieces.isEmpty())
                        r.genre = pieces.join(kListSeparator);
                } else {
                    r.genre = readTextField(genre);
                }
            }
            d.related.append(r);
        }
    }

    if (const Value *lists = at(o, "lists_included"); lists && lists->is_array()) {
        for (const auto &item : lists->get_array()) {
            const Object *e = asMap(&item);
            if (!e)
                continue;
            const qint64 id = idOf(*e, "listID", "listId");
            auto title = readTextField(*e, "title");
            if (id < 1 || !title)
                continue;
            SingleUserListItem list;
            list.listId = id;
            list.title = *title;
            list.author = readTextField(*e, "author");
            list.date = readTextField(*e, "date");
            if (const Value *previews = at(*e, "preview"); previews && previews->is_array()) {
                for (const auto &p : previews->get_array()) {
                    const Object *pe = asMap(&p);
                    if (!pe)
                        continue;
                    // The id and title are checked but not stored: a preview has to pass the same
                    // test as a related title, though only its picture is kept. The picture itself
                    // may be absent.
                    if (idOf(*pe, "postID", "postId") < 1 || !readTextField(*pe, "title"))
                        continue;
                    list.previews.append(SingleListPreviewItem{readTextField(*pe, "thumbnail")});
                }
            }
            d.includedLists.append(list);
        }
    }
    return d;
}
