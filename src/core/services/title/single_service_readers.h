#pragma once

// What the title service's parts share: the request-and-read frame and the small readers of the
// answers' outer shape and their link rows.
#include "core/json/format_error.h"
#include "core/services/title/single_service.h"

namespace SingleReaders {

using Lenient::Keys;
using Lenient::Object;
using Lenient::Value;

// The value under a key unless it is missing or null.
const Value *present(const Object &o, std::string_view key);
// The value of the first key that is present (neither missing nor null), or nullptr.
const Value *firstPresent(const Object &o, Keys keys);
// Where an answer keeps its rows: the first present key of the answer object, else the whole answer.
const Value *payloadNode(const Value &decoded, Keys keys);
// The episodes of a season object: its first present "episodes", "parts", "data" or "result" when
// that is a list or an object, else nullptr.
const Value *seasonEpisodesNode(const Object &season);
// Whether the answer object says "status": false (in any form the lenient reader takes).
bool statusSaysNo(const Object *root);
// The answer's "message", else its "msg".
OptionalText answerMessage(const Object *root);
// The notice shown above the links.
OptionalText topNotice(const Object *root);
// An id under both spellings the server reads (as "postID", then "postId").
void putId(Object &body, std::string_view upper, std::string_view lower, qint64 id);
// The user's and then the title's id, each under both spellings.
Object userAndPostIds(qint64 userId, qint64 postId);
// A link row's own address, without looking into its children.
OptionalText directRowLink(const Object &row);
// The subscription notice of a quality row.
void readSubscription(const Object &row, SingleSeriesQualityItem &item);

} // namespace SingleReaders

template<typename Read>
QCoro::Task<std::invoke_result_t<Read, const QString &>> SingleService::_request(Request request, Topic topic,
                                                                                 Read read, const char *parseCode) const
{
    try {
        const QString text = co_await _send(std::move(request), topic);
        co_return read(text);
    } catch (const FormatError &) {
        throw _parseFailure(parseCode);
    }
}
