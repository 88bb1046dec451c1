#pragma once

#include "features/title/title_comments.h"

#include <QList>
#include <QWidget>
#include <functional>

// One comment of the thread: its author, date and text at the right, a thin amber bar, and at the
// left the reply pill over the dislike and like pills; inset from the left by its depth.
class CommentCard final : public QWidget
{
    Q_OBJECT
public:
    CommentCard(const SingleCommentItem &comment, int depth, CommentVoteChoice voteChoice, bool voteBusy,
                std::function<void()> onReply, std::function<void()> onLike, std::function<void()> onDislike,
                QWidget *parent = nullptr);

    int depth() const { return m_depth; }
    // The comment's trimmed id (what the page keys its votes by).
    const QString &commentKey() const { return m_key; }
    // The vote pills' opacity now (they fade while a vote is in flight).
    qreal voteOpacity() const;
    // The thread builds new cards on every change: a card takes the vote pills' opacity of the one
    // it replaces and fades from there to its own.
    void continueVoteFade(qreal opacity);
    // The box drawn (inside the inset).
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_depth;
    QString m_key;
    QList<QWidget *> m_votePills; // dislike, like
};

// The comment's text, one label per paragraph, each in its own direction.
QWidget *commentTextBlock(const QString &text);
