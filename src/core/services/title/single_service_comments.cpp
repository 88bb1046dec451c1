// Comments of a title, sending comments and replies, and the like/dislike votes.
#include "core/services/title/single_service_readers.h"

#include "core/json/json_text.h"

#include <algorithm>
#include <cmath>

using namespace Lenient;
using SingleReaders::putId;

namespace {

// The routes, as data.
const DesktopApiService::Endpoint kSingleComments{QStringLiteral("GET"), {QStringLiteral("/SingleComments")}};
const DesktopApiService::Endpoint kSendComments{QStringLiteral("POST"), {QStringLiteral("/SendComments")}};
const DesktopApiService::Endpoint kLikeDislikeComments{QStringLiteral("POST"),
                                                       {QStringLiteral("/likeDislikeComments")}};
// Votes on the title itself; the route above takes votes on its comments.
const DesktopApiService::Endpoint kLikeDislike{QStringLiteral("POST"), {QStringLiteral("/likeDislike")}};

// Same bound as SingleService::kMaxVoteCount, so change both together. Two counts at this cap add
// up to 2,000,000,000, which fits a qint64 with ease.
constexpr qint64 kMaxCount = 1'000'000'000;

// Accepts a null object, so a caller can pass a wrapper that the answer lacks and simply get no
// list.
const boost::json::array *arrayAt(const Object *o, std::string_view key)
{
    if (!o)
        return nullptr;
    const Value *v = at(*o, key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

// The objects an action answer may hold its facts in, in search order and without repeats.
std::vector<const Object *> responseMapCandidates(const Object &root)
{
    // These are bare pointers into the parsed answer, so the decoded value must outlive the list
    // and everything that searches it.
    std::vector<const Object *> out;
    const auto add = [&out](const Object *o) {
        if (o && std::find(out.begin(), out.end(), o) == out.end())
            out.push_back(o);
    };
    const Object *data = asMap(root, "data");
    const Object *result = asMap(root, "result");
    // The order decides which value wins when an answer repeats a fact: the root, then data,
    // result, data.result and result.data.
    add(&root);
    add(data);
    add(result);
    add(data ? asMap(*data, "result") : nullptr);
    add(result ? asMap(*result, "data") : nullptr);
    return out;
}

// The first value the reader finds, key by key within each candidate, candidates in order.
template<typename T>
std::optional<T> pickFromMaps(const std::vector<const Object *> &maps, Keys keys,
                              std::optional<T> (*read)(const Object &, std::string_view))
{
    // Candidates form the outer loop, so a later key in an earlier object beats the first key in a
    // later one: liked_count 5 at the root wins over likedCount 7 inside data.
    for (const Object *m : maps) {
        for (const auto key : keys) {
            if (auto found = read(*m, key))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<bool> pickBoolFromMaps(const std::vector<const Object *> &maps, Keys keys)
{
    return pickFromMaps<bool>(maps, keys, &readSwitch);
}

OptionalText pickStringFromMaps(const std::vector<const Object *> &maps, Keys keys)
{
    return pickFromMaps<QString>(maps, keys, &readText);
}

std::optional<qint64> pickIntFromMaps(const std::vector<const Object *> &maps, Keys keys)
{
    return pickFromMaps<qint64>(maps, keys, &readIntOrHex);
}

QString normalizeVote(const OptionalText &text)
{
    // Case and outer spaces do not matter, so " LIKE " becomes "like". A missing, empty or unknown
    // word becomes "none", which keeps the vote to three possible values.
    const QString t = text ? text->trimmed().toLower() : QString();
    if (t == u"like" || t == u"dislike")
        return t;
    return QStringLiteral("none");
}

qint64 clampCount(const std::optional<qint64> &n)
{
    // A missing or negative count becomes 0, and one above the cap becomes the cap.
    return std::clamp<qint64>(n.value_or(0), 0, kMaxCount);
}

// The vote word of an answer: "vote", then "action", then "status", each over every candidate.
QString voteWord(const std::vector<const Object *> &maps)
{
    // Each key gets its own pass over all candidates, so a "vote" deep inside the answer still
    // beats an "action" at the root. The first text found ends the search even if it is no vote
    // word: "vote" holding "up" gives "none" although "action" holds "like".
    OptionalText word = pickStringFromMaps(maps, {"vote"});
    if (!word)
        word = pickStringFromMaps(maps, {"action"});
    if (!word)
        word = pickStringFromMaps(maps, {"status"});
    return normalizeVote(word);
}

// Whether a send answer's message says the comment was taken. A failure wording that merely
// contains the word for success ("ناموفق", "عدم موفقیت") does not count.
bool messageSaysSent(const QString &message)
{
    // The negative wordings go first because both contain the word looked for next. "ارسال ناموفق
    // بود" is left with nothing that matches and gives false.
    QString lower = message.toLower();
    lower.remove(QStringLiteral("ناموفق"));
    lower.remove(QStringLiteral("عدم موفقیت"));
    return lower.contains(QStringLiteral("موفق")) || lower.contains(QStringLiteral("ارسال شد"))
        || lower.contains(QStringLiteral("ثبت شد"));
}

} // namespace

QCoro::Task<QList<SingleCommentItem>> SingleService::_fetchComments(SingleService self, QString apiBase, int page,
                                                                    qint64 postId, QString sort)
{
    // The session is read again for each page, so a login or logout between two pages takes effect
    // on the next one.
    const Caller caller = co_await self._caller();
    OrderedTextMap query;
    query.append({QStringLiteral("postID"), QString::number(postId)});
    query.append({QStringLiteral("postId"), QString::number(postId)});
    query.append({QStringLiteral("parent_id"), QStringLiteral("0")});
    query.append({QStringLiteral("sort"), sort});
    query.append({QStringLiteral("page"), QString::number(page)});
    // The page size is fixed here and not passed in, so a caller that works out page numbers has
    // to count in tens.
    query.append({QStringLiteral("per_page"), QStringLiteral("10")});
    Request input = _input(apiBase, kSingleComments, caller, std::move(query), std::nullopt);
    co_return co_await self._request(std::move(input), Topic::comments, &_parseCommentsPayload, "COMMENTS_PARSE_ERROR");
}

QCoro::Task<SingleSendCommentResult> SingleService::_sendComment(SingleService self, QString apiBase, QString text,
                                                                 qint64 parentId, qint64 postId)
{
    // A missing or invalid session does not stop the send here. The request then goes out without
    // session headers, and the outcome comes from the answer.
    const Caller caller = co_await self._caller();
    const boost::json::string content = JsonText::toJsonString(text);
    Object body;
    // Each fact is written under several key spellings with the same value. Keep the spellings
    // together when changing one, or the body would contradict itself.
    putId(body, "postID", "postId", postId);
    putId(body, "userID", "userId", caller.userId);
    JsonText::putUnder(body, {"parent_id", "parentID", "parent"}, parentId);
    JsonText::putUnder(body, {"contentText", "comment_text", "comment_content", "content"}, content);
    // Fixed at 0, so a comment sent from here is not marked as a spoiler, whatever its text.
    body["spoil"] = 0;
    Request input = _input(apiBase, kSendComments, caller, {}, std::move(body));
    co_return co_await self._request(std::move(input), Topic::comments, &_parseSendCommentPayload,
                                     "COMMENTS_SEND_PARSE_ERROR");
}

QCoro::Task<SingleCommentVoteResult> SingleService::_voteComment(SingleService self, QString apiBase, qint64 commentId,
                                                                 qint64 postId, QString vote)
{
    const Caller caller = co_await self._caller();
    // The word goes out as the caller gave it; normalizeVote is applied to answers only, so the
    // caller must pass a word the route understands.
    const boost::json::string word = JsonText::toJsonString(vote);
    Object body;
    putId(body, "postID", "postId", postId);
    putId(body, "commentID", "comment_id", commentId);
    putId(body, "userID", "userId", caller.userId);
    JsonText::putUnder(body, {"type", "action", "vote", "status"}, word);
    Request input = _input(apiBase, kLikeDislikeComments, caller, {}, std::move(body));
    co_return co_await self._request(std::move(input), Topic::comments, &_parseCommentVotePayload,
                                     "COMMENTS_VOTE_PARSE_ERROR");
}

QCoro::Task<SinglePostVoteResult> SingleService::_votePost(SingleService self, QString apiBase, qint64 postId,
                                                           QString vote)
{
    const Caller caller = co_await self._caller();
    const boost::json::string word = JsonText::toJsonString(vote);
    Object body;
    putId(body, "postID", "postId", postId);
    putId(body, "userID", "userId", caller.userId);
    // Unlike the body of a comment vote, this one has no "status" key.
    JsonText::putUnder(body, {"type", "action", "vote"}, word);
    Request input = _input(apiBase, kLikeDislike, caller, {}, std::move(body));
    // Title votes use the vote topic for their failure texts, while comment votes share the
    // comments topic with reading and sending.
    co_return co_await self._request(std::move(input), Topic::vote, &_parsePostVotePayload, "POST_VOTE_PARSE_ERROR");
}

QList<SingleCommentItem> SingleService::_parseCommentsPayload(const QString &body)
{
    // The list pointers found below point into this value, so it has to stay alive until
    // _parseCommentsList has copied the comments out.
    const Value decoded = JsonText::parse(body);
    if (decoded.is_array())
        return _parseCommentsList(decoded.get_array());
    const Object *root = asMap(&decoded);
    // JSON that is neither a list nor an object reads as no comments rather than as a failure.
    if (!root)
        return {};
    const Object *data = asMap(*root, "data");
    const Object *result = asMap(*root, "result");
    const Object *dataResult = data ? asMap(*data, "result") : nullptr;
    const Object *resultData = result ? asMap(*result, "data") : nullptr;
    // Only a real array counts, so a key that holds an object is passed over and the next key is
    // tried.
    const auto firstArray = [](const Object *object, Keys keys) -> const boost::json::array * {
        for (const auto key : keys) {
            if (const auto *list = arrayAt(object, key))
                return list;
        }
        return nullptr;
    };
    // The search goes from the outside in. For {"data": {"comments": [...]}} the root's "data" is
    // an object and is skipped, then "comments" inside it is found. An empty array counts as found
    // and ends the search, even if a later place holds comments.
    const boost::json::array *list = firstArray(root, {"comments", "data", "result"});
    if (!list)
        list = firstArray(data, {"comments", "data", "result"});
    if (!list)
        list = firstArray(dataResult, {"comments", "data"});
    if (!list)
        list = firstArray(result, {"comments", "data", "result"});
    if (!list)
        list = firstArray(resultData, {"comments", "data"});
    if (list)
        return _parseCommentsList(*list);
    return {};
}

QList<SingleCommentItem> SingleService::_parseCommentsList(const boost::json::array &list)
{
    QList<SingleCommentItem> out;
    for (const auto &element : list) {
        // Entries that cannot be read as a comment are dropped without failing the whole list, and
        // the rest keep the answer's order.
        if (auto comment = _parseSingleCommentObject(&element))
            out.append(*comment);
    }
    return out;
}

std::optional<SingleCommentItem> SingleService::_parseSingleCommentObject(const Value *value)
{
    const Object *o = asMap(value);
    if (!o)
        return std::nullopt;
    // The id is the one required field. An entry without it is refused together with its replies;
    // the other fields may be missing and fall back to none, 0 or false.
    const auto id = firstNonBlank(*o, {"commentID", "comment_id"});
    if (!id)
        return std::nullopt;
    SingleCommentItem c;
    c.id = *id;
    c.author = firstNonBlank(*o, {"comment_author", "author"});
    c.date = firstNonBlank(*o, {"comment_date", "date"});
    c.text = firstNonBlank(*o, {"comment_text", "comment_content", "content"});
    c.likedCount = clampCount(readIntOrHex(*o, "likedCount"));
    c.dislikedCount = clampCount(readIntOrHex(*o, "dislikedCount"));
    c.spoiler = readSwitch(*o, "spoil").value_or(false);
    c.userId = readText(*o, "user_id");
    // Replies run through the same list reader, so the id rule and the count limits hold at every
    // depth. Without a "childs" array the replies stay empty.
    if (const Value *childs = at(*o, "childs"); childs && childs->is_array())
        c.replies = _parseCommentsList(childs->get_array());
    return c;
}

SingleSendCommentResult SingleService::_parseSendCommentPayload(const QString &body)
{
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    SingleSendCommentResult out;
    // An answer that is not an object leaves ok false and gives the fixed failure text.
    if (!root) {
        out.message = QStringLiteral("ارسال دیدگاه انجام نشد.");
        return out;
    }
    const bool status = readSwitch(*root, "status").value_or(false);
    // The answer's own text comes first. The fallback for a false status must contain none of the
    // phrases messageSaysSent looks for, or an answer with neither status nor message would count
    // as sent.
    out.message =
        firstNonBlank(*root, {"message", "msg"})
            .value_or(status ? QStringLiteral("دیدگاه ارسال شد.") : QStringLiteral("ارسال دیدگاه انجام نشد."));
    const Object *data = asMap(*root, "data");
    const Object *result = asMap(*root, "result");
    // The nested "comment" objects are tried before data and result themselves. Those two are
    // taken only if they carry a comment id, so a plain wrapper is not mistaken for the comment.
    const Value *candidates[] = {at(*root, "comment"), data ? at(*data, "comment") : nullptr,
                                 result ? at(*result, "comment") : nullptr, at(*root, "data"), at(*root, "result")};
    for (const Value *candidate : candidates) {
        if (auto comment = _parseSingleCommentObject(candidate)) {
            out.comment = comment;
            break;
        }
    }
    // Either sign is enough: a true status, or a message that says the comment was taken. The
    // comment itself plays no part, so ok can be true while out.comment is empty and callers must
    // check it separately.
    out.ok = status || messageSaysSent(out.message);
    return out;
}

// Guesses from the wording alone whether the answer asks for a login; _parseVotePayload relies on
// it only when the answer has no outcome switch. Latin text is matched in any case, so "Please
// LOGIN first" gives true, while an empty message gives false.
bool SingleService::_messageSuggestsAuthRequired(const QString &message)
{
    const QString t = message.trimmed();
    if (t.isEmpty())
        return false;
    if (t.contains(QStringLiteral("باید عضو شوید")) || t.contains(QStringLiteral("باید وارد")))
        return true;
    const QString lower = t.toLower();
    return lower.contains(QStringLiteral("login")) || lower.contains(QStringLiteral("sign in"));
}

// The body of this template is visible only in this source file, so the parsers that use it have
// to be defined here too, below it.
template<typename Result, typename ReadExtra>
Result SingleService::_parseVotePayload(const QString &body, const QString &failed, const QString &done,
                                        ReadExtra readExtra)
{
    const Value decoded = JsonText::parse(body);
    const Object *root = asMap(&decoded);
    Result out;
    // Set before the first return, so the vote is a valid word even when the answer cannot be
    // used.
    out.vote = QStringLiteral("none");
    if (!root) {
        out.message = failed;
        return out;
    }
    const auto maps = responseMapCandidates(*root);
    const auto status = pickBoolFromMaps(maps, {"status", "success", "ok", "flag"});
    out.vote = voteWord(maps);
    out.likedCount = clampCount(pickIntFromMaps(maps, {"likedCount", "liked_count"}));
    out.dislikedCount = clampCount(pickIntFromMaps(maps, {"dislikedCount", "disliked_count"}));
    // Has to run after the counts are set, because the title vote's reader works out its total and
    // share from them.
    readExtra(maps, out);
    out.message = pickStringFromMaps(maps, {"message", "msg"}).value_or(done);
    // An explicit switch decides alone. Without one the vote counts as done unless the message
    // asks for a login: {"likedCount": 5} gives ok with the done text, while {"message": "Please
    // login"} gives not ok.
    out.ok = status ? *status : !_messageSuggestsAuthRequired(out.message);
    return out;
}

SingleCommentVoteResult SingleService::_parseCommentVotePayload(const QString &body)
{
    // Comment votes have no total or satisfaction, so there is nothing to add to the shared
    // fields.
    const auto nothingMore = [](const std::vector<const Object *> &, SingleCommentVoteResult &) {};
    return _parseVotePayload<SingleCommentVoteResult>(body, QStringLiteral("ثبت رای دیدگاه انجام نشد."),
                                                      QStringLiteral("ثبت رای دیدگاه انجام شد."), nothingMore);
}

SinglePostVoteResult SingleService::_parsePostVotePayload(const QString &body)
{
    const auto totals = [](const std::vector<const Object *> &maps, SinglePostVoteResult &out) {
        // The keys are looked up again because clampCount has already turned a missing count into
        // 0. Only this flag tells a real 0 from a count that the answer left out.
        out.hasCounts = pickIntFromMaps(maps, {"likedCount", "liked_count"}).has_value()
            || pickIntFromMaps(maps, {"dislikedCount", "disliked_count"}).has_value();
        const auto total = pickIntFromMaps(maps, {"totalVote", "total_vote"});
        // Without a total of its own the answer gets the sum of both counts: 30 likes and 10
        // dislikes give 40.
        out.totalVote = std::clamp<qint64>(total.value_or(out.likedCount + out.dislikedCount), 0, kMaxCount);
        // A share given by the answer wins over the worked-out one. With no share and a total of 0
        // it stays 0, which also avoids a division by zero.
        if (auto satisfaction = pickIntFromMaps(maps, {"satisfaction"}))
            out.satisfaction = std::clamp<qint64>(*satisfaction, 0, 100);
        else if (out.totalVote > 0)
            out.satisfaction =
                std::clamp<qint64>(qint64(std::round(double(out.likedCount) * 100.0 / double(out.totalVote))), 0, 100);
    };
    return _parseVotePayload<SinglePostVoteResult>(body, QStringLiteral("ثبت رای انجام نشد."),
                                                   QStringLiteral("ثبت رای انجام شد."), totals);
}
