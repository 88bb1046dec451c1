/*
 * Turns a tree of comments into indented rows and applies vote counts to it. flattenComments()
 * starts walk(), which carries the depth and the ids above each comment; updateCommentVotes()
 * follows the same tree but returns a changed copy. The functions keep no state between calls.
 */
#include "features/title/title_comments.h"

#include "core/text/digits.h"

#include <QRegularExpression>

namespace TitleComments {

namespace {

void walk(const QList<SingleCommentItem> &comments, int depth, const QSet<QString> &ancestors, QList<DisplayRow> &rows)
{
    if (rows.size() >= kMaxRows)
        return;
    depth = std::min(depth, kMaxDepth);
    for (const SingleCommentItem &comment : comments) {
        if (rows.size() >= kMaxRows)
            return;
        const QString id = comment.id.trimmed();
        // Only ids on the path above are compared, so a reply "5" under comment "5" is skipped,
        // while two siblings with the same id both appear. Comments without an id can't be
        // matched; the depth limit bounds those.
        if (!id.isEmpty() && ancestors.contains(id))
            continue;
        rows.append({comment, depth});
        // Rows carry depths 0 to 8; replies to a comment at depth 8 are left out.
        if (!comment.replies.isEmpty() && depth < kMaxDepth) {
            QSet<QString> below = ancestors;
            if (!id.isEmpty())
                below.insert(id);
            walk(comment.replies, depth + 1, below, rows);
        }
    }
}

} // namespace

QList<CommentSort> sorts()
{
    return {CommentSort::newest, CommentSort::oldest, CommentSort::helpful};
}

QString sortLabel(CommentSort sort)
{
    switch (sort) {
    case CommentSort::newest:
        return QStringLiteral("جدیدترین");
    case CommentSort::oldest:
        return QStringLiteral("قدیمی ترین");
    case CommentSort::helpful:
        return QStringLiteral("مفیدترین");
    }
    return QString();
}

QString sortApiKey(CommentSort sort)
{
    switch (sort) {
    case CommentSort::newest:
        return QStringLiteral("newest");
    case CommentSort::oldest:
        return QStringLiteral("oldest");
    case CommentSort::helpful:
        return QStringLiteral("helpful");
    }
    return QString();
}

QList<DisplayRow> flattenComments(const QList<SingleCommentItem> &comments)
{
    QList<DisplayRow> rows;
    walk(comments, 0, {}, rows);
    return rows;
}

// Depth 3 gives 36 and depth 5 gives 60; from depth 6 on, 72 and more are held at 64. A negative
// depth counts as 0.
int cardInset(int depth)
{
    return std::min(12 * std::max(depth, 0), 64);
}

// "c-۱۲۳" gives 123. A number too large for qint64 gives 0, and so does the id of
// lastCommentCard(), which has no digits.
qint64 parseCommentId(const QString &id)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch m = digits.match(Digits::toAscii(id, Digits::kPersianAndArabicIndic));
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = m.captured(0).toLongLong(&ok);
    return ok ? value : 0;
}

QList<SingleCommentItem> updateCommentVotes(const QList<SingleCommentItem> &comments, const QString &key, qint64 likes,
                                            qint64 dislikes)
{
    QList<SingleCommentItem> out;
    out.reserve(comments.size());
    for (const SingleCommentItem &comment : comments) {
        SingleCommentItem copy = comment;
        // The key is compared as given, so it must arrive trimmed. A match ends the descent on
        // that branch: its own replies keep their counts.
        if (comment.id.trimmed() == key) {
            copy.likedCount = likes;
            copy.dislikedCount = dislikes;
        } else if (!comment.replies.isEmpty()) {
            copy.replies = updateCommentVotes(comment.replies, key, likes, dislikes);
        }
        out.append(std::move(copy));
    }
    return out;
}

std::optional<SingleCommentItem> lastCommentCard(const OptionalText &author, const OptionalText &text)
{
    const QString a = author.value_or(QString()).trimmed();
    const QString t = text.value_or(QString()).trimmed();
    // One of the two texts is enough for a card; both blank or missing gives none.
    if (a.isEmpty() && t.isEmpty())
        return std::nullopt;
    SingleCommentItem item;
    item.id = QStringLiteral("last-comment");
    item.author = author;
    item.text = text;
    return item;
}

} // namespace TitleComments
