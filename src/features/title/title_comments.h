#pragma once

#include "core/services/title/single_models.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// The comment thread's rules, apart from its widgets: the sort orders, the user's vote, the flat
// list of indented rows the tab draws, and reading a comment's numeric id.

// The sorts, in the order of their buttons.
enum class CommentSort { newest, oldest, helpful };
enum class CommentVoteChoice { none, like, dislike };

namespace TitleComments {

inline constexpr int kPageSize = 10;
inline constexpr int kMaxRows = 5000;
inline constexpr int kMaxDepth = 8;

QList<CommentSort> sorts();
QString sortLabel(CommentSort sort);
// The service's key ("newest", "oldest", "helpful").
QString sortApiKey(CommentSort sort);

struct DisplayRow
{
    SingleCommentItem comment;
    int depth = 0;
};
// The thread as rows in reading order: at most 5000 rows and 8 levels, a reply that carries an
// ancestor's id skipped with its own replies.
QList<DisplayRow> flattenComments(const QList<SingleCommentItem> &comments);
// The left inset of a card: 12 per level, at most 64.
int cardInset(int depth);
// The first run of digits (Persian and Arabic-Indic read as ASCII) as a number; 0 without one.
qint64 parseCommentId(const QString &id);
// The list with the comment of the trimmed id (at any depth) given new counts.
QList<SingleCommentItem> updateCommentVotes(const QList<SingleCommentItem> &comments, const QString &key, qint64 likes,
                                            qint64 dislikes);
// The placeholder card of the title's last comment (id "last-comment"), when the thread is empty.
std::optional<SingleCommentItem> lastCommentCard(const OptionalText &author, const OptionalText &text);

} // namespace TitleComments

// The comment fields of the title page's state beside the thread's pages (those are its paged
// loader's): the send under way, the sort and the user's votes.
struct CommentsState
{
    bool sending = false;
    CommentSort sort = CommentSort::newest;
    QMap<QString, CommentVoteChoice> voteChoices;
    QSet<QString> votesInFlight;
};
