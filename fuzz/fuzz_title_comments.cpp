// The comments page, the answer to a sent comment, and the comment and title vote answers.
#include "core/json/format_error.h"
#include "fuzz_support.h"
#include "single_probe.h"

// Tries one input as four different answers, each in its own try block, so a FormatError from one
// reader does not keep the input from the next. Counts that come out must lie between 0 and
// kMaxVoteCount, and comments are checked together with their replies.
TARVIO_FUZZ_INIT

namespace {

bool isCount(qint64 n)
{
    return n >= 0 && n <= SingleService::kMaxVoteCount;
}

// Walks a comment and its replies depth first. A top comment has depth 0, so replies pass down to
// depth 63 and one at depth 64 aborts, which also bounds this recursion.
void expectCounts(const SingleCommentItem &c, int depth = 0)
{
    Fuzz::expect(isCount(c.likedCount) && isCount(c.dislikedCount), "a comment's count out of range", c.id);
    Fuzz::expect(depth < 64, "comment replies nest without bound");
    for (const SingleCommentItem &r : c.replies)
        expectCounts(r, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = Fuzz::text(data, size);
    try {
        for (const SingleCommentItem &c : SingleServiceProbe::comments(body))
            expectCounts(c);
    } catch (const FormatError &) {
    }
    try {
        const SingleSendCommentResult sent = SingleServiceProbe::sendComment(body);
        // An answer may parse and still carry no comment.
        if (sent.comment)
            expectCounts(*sent.comment);
    } catch (const FormatError &) {
    }
    try {
        const SingleCommentVoteResult vote = SingleServiceProbe::commentVote(body);
        Fuzz::expect(isCount(vote.likedCount) && isCount(vote.dislikedCount), "a comment vote count out of range");
    } catch (const FormatError &) {
    }
    try {
        const SinglePostVoteResult vote = SingleServiceProbe::postVote(body);
        Fuzz::expect(isCount(vote.likedCount) && isCount(vote.dislikedCount) && isCount(vote.totalVote),
                     "a title vote count out of range");
        Fuzz::expectPercent(vote.satisfaction, "satisfaction out of 0-100");
    } catch (const FormatError &) {
    }
    return 0;
}
