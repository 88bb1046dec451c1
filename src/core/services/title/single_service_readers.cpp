/*
 * Small stateless readers over decoded JSON answers, plus the builders of the ids sent in request
 * bodies. A key holding null counts as absent, so the search moves on to the next spelling, and
 * both payloadNode and seasonEpisodesNode rest on that search. payloadNode can return the address
 * of its own argument, so the decoded value must outlive the result.
 */
#include "core/services/title/single_service_readers.h"

using namespace Lenient;

namespace SingleReaders {

const Value *present(const Object &o, std::string_view key)
{
    const Value *v = at(o, key);
    return v && !v->is_null() ? v : nullptr;
}

const Value *firstPresent(const Object &o, Keys keys)
{
    for (const auto key : keys) {
        if (const Value *v = present(o, key))
            return v;
    }
    return nullptr;
}

const Value *payloadNode(const Value &decoded, Keys keys)
{
    const Object *root = asMap(&decoded);
    const Value *node = root ? firstPresent(*root, keys) : nullptr;
    return node ? node : &decoded;
}

const Value *seasonEpisodesNode(const Object &season)
{
    const Value *v = firstPresent(season, {"episodes", "parts", "data", "result"});
    // The first present key decides alone: {"episodes": 0, "data": [...]} gives nullptr, because
    // the search has already stopped at "episodes".
    return v && (v->is_array() || v->is_object()) ? v : nullptr;
}

bool statusSaysNo(const Object *root)
{
    // A missing status reads as nullopt, which differs from false, so only an explicit no counts.
    return root && readSwitch(*root, "status") == std::optional<bool>(false);
}

OptionalText answerMessage(const Object *root)
{
    return root ? firstNonBlank(*root, {"message", "msg"}) : std::nullopt;
}

OptionalText topNotice(const Object *root)
{
    return root ? firstNonBlank(*root, {"top_message", "topMessage", "download_top_message"}) : std::nullopt;
}

void putId(Object &body, std::string_view upper, std::string_view lower, qint64 id)
{
    body[boost::json::string_view(upper.data(), upper.size())] = id;
    body[boost::json::string_view(lower.data(), lower.size())] = id;
}

Object userAndPostIds(qint64 userId, qint64 postId)
{
    Object body;
    putId(body, "userID", "userId", userId);
    putId(body, "postID", "postId", postId);
    return body;
}

OptionalText directRowLink(const Object &row)
{
    return firstNonBlank(row, {"link", "url", "src", "linkonplay"});
}

void readSubscription(const Object &row, SingleSeriesQualityItem &item)
{
    item.subscribedText = readText(row, "subscribed_text");
    item.subscribedLink = readText(row, "subscribed_link");
    item.subscribedLinkText = readText(row, "subscribed_link_text");
}

} // namespace SingleReaders
