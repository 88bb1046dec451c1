#pragma once

#include "core/async/paged_loader.h"
#include "features/title/title_comments.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

#include <QCoroTask>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
namespace Motion {
class Tween;
}

// The comments tab: the composer (its text and reply target are the view's own and survive every
// redraw), the sort buttons, the thread as indented cards with reply and vote pills, and the
// paging line. Everything else comes from the page state through setInputs.
class CommentsTab final : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        OptionalText lastCommentAuthor;
        OptionalText lastCommentText;
        Paging::PagingState<SingleCommentItem> thread;
        CommentsState state;
    };
    struct Handlers
    {
        std::function<void()> onRetry;
        std::function<void()> onLoadMore;
        std::function<void(CommentSort)> onSortChanged;
        std::function<QCoro::Task<bool>(QString text, qint64 parentId)> onSend;
        std::function<void(const SingleCommentItem &, CommentVoteChoice)> onVote;
        std::function<void(const QString &)> onNotice;
    };

    explicit CommentsTab(Handlers handlers, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);

    // The composer's operations.
    void setReplyTarget(const SingleCommentItem &comment);
    void clearReply();
    QCoro::Task<> submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderComposer();
    void renderThread();
    // The composer's frame colour now (amber while it has focus), carried by its style sheet.
    QColor composerFrameColor() const;
    void paintComposerFrame();

    Handlers m_handlers;
    Inputs m_inputs;
    QPlainTextEdit *m_composer;
    QLabel *m_hint;
    QWidget *m_replyLine;
    QLabel *m_replyLabel;
    QPushButton *m_send;
    QWidget *m_sortRow;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column;
    qint64 m_replyToId = 0;
    QString m_replyToName;
    bool m_submitting = false;
    Motion::Tween *m_focusFrame = nullptr;
};
