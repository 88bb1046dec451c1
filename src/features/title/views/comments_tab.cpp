/*
 * Shows a title's comments: a composer with an optional reply target, the sort choices and the
 * thread below. Data comes in whole through setInputs, and user actions go out through the
 * handlers; the tab itself keeps just the typed text, the reply target and its own submitting
 * flag. renderComposer updates standing widgets in place, while renderThread deletes and rebuilds
 * the heading and the body. Sending runs as a coroutine that can outlive the tab, so it checks a
 * guard after waiting.
 */
#include "features/title/views/comments_tab.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/title/views/comment_card.h"
#include "ui/state_view.h"
#include "features/title/views/title_controls.h"
#include "ui/motion.h"
#include "ui/rtl.h"

#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QRgb kFrameIdle = AppTheme::Colors::hairline;
constexpr QRgb kFrameFocused = AppTheme::Colors::highlight;
constexpr std::chrono::milliseconds kFocusFrameChange{140};

QProgressBar *spinner(int width)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("commentsSpinner"));
    // A range from 0 to 0 puts the bar in Qt's busy mode, which moves without showing a value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 4);
    return bar;
}

QLabel *mutedLine(const QString &text)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(AppTheme::font(AppTheme::TextRole::bodyMedium));
    TitleControls::setTextColor(label, AppTheme::color(TitleControls::kMuted));
    return label;
}

// A sort choice: its label, amber and heavier when in force.
class SortButton final : public TitleControls::PaintedTap
{
public:
    // The selection is fixed at construction; a new sort shows up because renderThread builds new
    // buttons.
    SortButton(CommentSort sort, bool selected, std::function<void()> onTap)
        : PaintedTap(std::move(onTap)), m_selected(selected)
    {
        setObjectName(QStringLiteral("commentSort%1").arg(int(sort)));
        setText(TitleComments::sortLabel(sort));
        setFont(AppTheme::font(AppTheme::TextRole::labelMedium, 13, selected ? 700 : 500));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 8, 30}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(m_selected ? AppTheme::color(AppTheme::Colors::primary)
                            : AppTheme::color(hovered() ? AppTheme::Colors::onSurface : TitleControls::kLight));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected;
};

} // namespace

CommentsTab::CommentsTab(Handlers handlers, QWidget *parent) : QWidget(parent), m_handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("commentsTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);

    m_composer = new QPlainTextEdit;
    m_composer->setObjectName(QStringLiteral("commentComposer"));
    m_composer->setFixedHeight(120);
    // The hint at the right edge (the field's own hint would stand at the left).
    QLabel *hint = mutedLine(QStringLiteral("دیدگاه خودتان را در این کادر بنویسید."));
    hint->setObjectName(QStringLiteral("commentHint"));
    // As a child of the viewport the hint lies over the text area, inside the frame.
    hint->setParent(m_composer->viewport());
    // Clicks on the hint must reach the field below, or the cursor could not be placed there.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint->setAlignment(Rtl::alignRight | Qt::AlignTop);
    // No width yet: the event filter sets it when the viewport is resized.
    hint->setGeometry(0, 4, 0, 28);
    m_composer->viewport()->installEventFilter(this);
    // Follows the text itself, so the hint also comes back when submit clears the field after
    // sending.
    connect(m_composer, &QPlainTextEdit::textChanged, hint,
            [this, hint] { hint->setVisible(m_composer->toPlainText().isEmpty()); });
    m_hint = hint;
    // The frame turns amber while the field has focus, over 140 ms each way.
    m_focusFrame = new Motion::Tween(0, kFocusFrameChange, Motion::easeOutCubic(), this);
    connect(m_focusFrame, &Motion::Tween::valueChanged, this, [this] { paintComposerFrame(); });
    // The second filter is needed because focus is watched on the field and resizing on its
    // viewport.
    m_composer->installEventFilter(this);
    paintComposerFrame();
    QTextOption option = m_composer->document()->defaultTextOption();
    // AlignAbsolute keeps the text at the physical right; without it Qt mirrors AlignRight to the
    // left in a right-to-left text.
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    m_composer->document()->setDefaultTextOption(option);
    m_column->addWidget(m_composer);

    m_replyLine = new QWidget;
    m_replyLine->setObjectName(QStringLiteral("commentReplyLine"));
    auto *replyRow = new QHBoxLayout(m_replyLine);
    replyRow->setContentsMargins(0, 0, 0, 0);
    m_replyLabel = mutedLine(QString());
    m_replyLabel->setObjectName(QStringLiteral("commentReplyTarget"));
    replyRow->addWidget(m_replyLabel);
    auto *cancel = new QPushButton(QStringLiteral("انصراف"));
    cancel->setObjectName(QStringLiteral("commentReplyCancel"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 6px; }")
            .arg(AppTheme::cssColor(AppTheme::Colors::primary)));
    connect(cancel, &QPushButton::clicked, this, [this] { clearReply(); });
    replyRow->addWidget(cancel);
    replyRow->addStretch(1);
    m_column->addWidget(m_replyLine);

    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("commentSend"));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setMinimumWidth(180);
    // submit is a coroutine and the click cannot wait for it, so it is started detached with the
    // tab as its context.
    connect(m_send, &QPushButton::clicked, this, [this] { Detached::run(this, submit()); });
    m_column->addWidget(m_send, 0, Qt::AlignHCenter);

    m_sortRow = new QWidget;
    m_column->addWidget(m_sortRow);
    renderComposer();
    renderThread();
}

QColor CommentsTab::composerFrameColor() const
{
    // The tween's value is the share of the focused colour, 0 for idle and 1 for focused, and is
    // bounded so that the mix stays between the two.
    return TitleControls::mix(QColor::fromRgba(kFrameIdle), QColor::fromRgba(kFrameFocused),
                              qBound(0.0, m_focusFrame->value(), 1.0));
}

void CommentsTab::paintComposerFrame()
{
    // The field's own rule, in focus or not: the application's focus rule would switch at once.
    m_composer->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; }").arg(composerFrameColor().name(QColor::HexArgb)));
}

bool CommentsTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only starts the fade; the frame is redrawn by the tween's steps. Losing focus halfway sets
    // the target back to 0.
    if (watched == m_composer && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_focusFrame->set(event->type() == QEvent::FocusIn ? 1 : 0);
    // Keeps 4 px free on each side: a 400 px viewport gives a hint 392 wide.
    if (watched == m_composer->viewport() && event->type() == QEvent::Resize)
        m_hint->setGeometry(4, 4, m_composer->viewport()->width() - 8, 28);
    // The events are watched, not consumed, so the field still handles its own focus and resizing.
    return QWidget::eventFilter(watched, event);
}

void CommentsTab::setInputs(Inputs inputs)
{
    // The inputs are replaced before either render, as both read them. Typed text and the reply
    // target are not part of them and survive the update.
    m_inputs = std::move(inputs);
    renderComposer();
    renderThread();
}

void CommentsTab::setReplyTarget(const SingleCommentItem &comment)
{
    const qint64 id = TitleComments::parseCommentId(comment.id);
    // A comment without a positive numeric id cannot be replied to; the call then leaves any
    // earlier target as it was.
    if (id <= 0)
        return;
    m_replyToId = id;
    m_replyToName = comment.author.value_or(QString()).trimmed();
    renderComposer();
    // The reply is written at once: the cursor goes into the box, brought into view.
    m_composer->setFocus(Qt::OtherFocusReason);
    m_composer->moveCursor(QTextCursor::End);
    // Walks up to the nearest enclosing scroll area and stops there; the 24 px margin keeps the
    // field off its edge. Outside a scroll area nothing scrolls.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(m_composer, 0, 24);
            break;
        }
}

void CommentsTab::clearReply()
{
    // Nothing to clear, so the composer is not rendered again.
    if (m_replyToId == 0 && m_replyToName.isEmpty())
        return;
    m_replyToId = 0;
    m_replyToName.clear();
    renderComposer();
}

QCoro::Task<> CommentsTab::submit()
{
    // Two flags guard against sending twice: m_submitting covers this coroutine's own wait,
    // state.sending a send reported through the inputs.
    if (m_submitting || m_inputs.state.sending)
        co_return;
    const QString text = m_composer->toPlainText().trimmed();
    // Counted after trimming: a single letter between blanks is refused, "ok" passes. The notice
    // is optional, the refusal is not.
    if (text.size() < 2) {
        if (m_handlers.onNotice)
            m_handlers.onNotice(QStringLiteral("متن دیدگاه کوتاه است."));
        co_return;
    }
    if (!m_handlers.onSend)
        co_return;
    // Taken before the wait, since the tab may be destroyed while the handler's task runs.
    const Guarded self(this);
    m_submitting = true;
    renderComposer();
    // A target id of 0 means a comment of its own and not a reply.
    QCoro::Task<bool> sending = m_handlers.onSend(text, m_replyToId);
    const bool accepted = co_await std::move(sending);
    // Must come before any member is touched: with the tab gone, even resetting the flag would
    // write to freed memory.
    if (!self)
        co_return;
    // When the send is not accepted, the text and the reply target stay for another try.
    if (accepted) {
        m_composer->clear();
        clearReply();
    }
    m_submitting = false;
    // Needed even after clearReply, which rendered while m_submitting was still set, or not at all
    // without a reply target; this call enables the button again.
    renderComposer();
}

void CommentsTab::renderComposer()
{
    m_replyLine->setVisible(m_replyToId > 0);
    m_replyLabel->setText(QStringLiteral("در حال پاسخ به: ")
                          + (m_replyToName.isEmpty() ? QStringLiteral("کاربر") : m_replyToName));
    const bool busy = m_submitting || m_inputs.state.sending;
    m_send->setText(busy ? QStringLiteral("در حال ارسال...") : QStringLiteral("ارسال دیدگاه"));
    // The button just clicked holds the focus: disabled so, it would pass the focus down the page,
    // and the page would scroll to wherever that lands. The focus goes back to the text instead.
    if (busy && window()->focusWidget() == m_send)
        m_composer->setFocus(Qt::OtherFocusReason);
    // Comes after the focus has moved, because disabling the button is what would pass the focus
    // on.
    m_send->setEnabled(!busy);
}

void CommentsTab::renderThread()
{
    const CommentsState &s = m_inputs.state;
    const Paging::PagingState<SingleCommentItem> &pages = m_inputs.thread;
    // The heading with the sort buttons.
    delete m_sortRow;
    m_sortRow = new QWidget;
    m_sortRow->setObjectName(QStringLiteral("commentsHeading"));
    auto *heading = new QHBoxLayout(m_sortRow);
    heading->setContentsMargins(0, 8, 0, 0);
    heading->setSpacing(10);
    QLabel *title = makePlainLabel(QStringLiteral("دیدگاه ها"));
    title->setFont(AppTheme::font(AppTheme::TextRole::titleMedium));
    heading->addWidget(title);
    auto *divider = TitleControls::sectionDivider();
    divider->setFixedWidth(28);
    heading->addWidget(divider, 0, Qt::AlignVCenter);
    heading->addWidget(mutedLine(QStringLiteral("مرتب سازی:")));
    auto *sorts = new QHBoxLayout;
    sorts->setSpacing(6);
    for (CommentSort sort : TitleComments::sorts()) {
        // Each button holds its own copy of the handler, so the callback reads no member of the
        // tab.
        auto onSort = m_handlers.onSortChanged;
        sorts->addWidget(new SortButton(sort, sort == s.sort, [onSort, sort] {
            if (onSort)
                onSort(sort);
        }));
    }
    heading->addLayout(sorts);
    heading->addStretch(1);
    // Index 3 puts the new heading back between the send button and the body; adding it at the end
    // would place it below the old body.
    m_column->insertWidget(3, m_sortRow);

    // The vote pills of the cards about to go: the new cards fade on from their opacity.
    QHash<QString, qreal> voteFades;
    // Has to run before the body is deleted, since the opacities live in the old cards. Each is
    // stored under the trimmed comment id, the same key the loop below looks up, so a fade follows
    // its comment even when the order changes.
    if (m_body)
        for (const CommentCard *card : m_body->findChildren<CommentCard *>())
            voteFades.insert(card->commentKey(), card->voteOpacity());
    delete m_body;
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("commentsBody"));
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    m_column->addWidget(m_body);

    QList<TitleComments::DisplayRow> rows = TitleComments::flattenComments(pages.items);
    // With no loaded comments, the last comment known from the inputs stands in as a single
    // top-level row, if there is one. It also counts as a row below, so the large spinner and the
    // empty view give way to it.
    if (rows.isEmpty())
        if (const auto last = TitleComments::lastCommentCard(m_inputs.lastCommentAuthor, m_inputs.lastCommentText))
            rows.append({*last, 0});
    // The first load with nothing to show yet: the spinner then stands alone in the body.
    const bool spinnerOnly = !pages.error && pages.loading && rows.isEmpty();
    // An error comes before everything else: even comments already loaded give way to the failure
    // view and its retry.
    if (pages.error) {
        body->addWidget(
            new StateView(StateView::Look::tab, StateView::Kind::failed, {*pages.error, {}, m_handlers.onRetry}));
    } else if (spinnerOnly) {
        body->addWidget(spinner(160), 0, Qt::AlignHCenter);
    } else if (!rows.isEmpty()) {
        const Guarded self(this);
        for (const TitleComments::DisplayRow &row : rows) {
            const QString key = row.comment.id.trimmed();
            // A copy of its own for the callbacks, which run after rows and the loop's reference
            // are gone.
            const SingleCommentItem comment = row.comment;
            auto onVote = m_handlers.onVote;
            // Choice and busy state are looked up by the trimmed id; a comment without a recorded
            // vote gets none.
            auto *card = new CommentCard(
                comment, row.depth, s.voteChoices.value(key, CommentVoteChoice::none), s.votesInFlight.contains(key),
                [self, comment] {
                    if (self)
                        self->setReplyTarget(comment);
                },
                [onVote, comment] {
                    if (onVote)
                        onVote(comment, CommentVoteChoice::like);
                },
                [onVote, comment] {
                    if (onVote)
                        onVote(comment, CommentVoteChoice::dislike);
                });
            // Comments that were not shown before have no entry and start at their own opacity.
            if (const auto fade = voteFades.constFind(key); fade != voteFades.cend())
                card->continueVoteFade(*fade);
            body->addWidget(card);
        }
    } else {
        body->addWidget(new StateView(StateView::Look::tab, StateView::Kind::empty,
                                      {QStringLiteral("هنوز دیدگاهی برای این عنوان ثبت نشده است.")}));
    }
    // Returns early, because pages.loading still holds and the end of the method would add a
    // second spinner.
    if (spinnerOnly)
        return;
    // loadingMore is tested too, so the button does not vanish during the request: it stays,
    // disabled, under a small spinner.
    if (!pages.error && !rows.isEmpty() && (pages.hasMore || pages.loadingMore)) {
        auto *more = new QPushButton(pages.loadingMore ? QStringLiteral("در حال بارگزاری...")
                                                       : QStringLiteral("بارگزاری بیشتر"));
        more->setObjectName(QStringLiteral("commentsMore"));
        more->setEnabled(!pages.loadingMore);
        more->setCursor(Qt::PointingHandCursor);
        auto onMore = m_handlers.onLoadMore;
        connect(more, &QPushButton::clicked, more, [onMore] {
            if (onMore)
                onMore();
        });
        if (pages.loadingMore)
            body->addWidget(spinner(80), 0, Qt::AlignHCenter);
        body->addWidget(more, 0, Qt::AlignHCenter);
    } else if (!pages.error && !rows.isEmpty()) {
        QLabel *end = mutedLine(QStringLiteral("تمام دیدگاه\u200Cها نمایش داده شد."));
        end->setObjectName(QStringLiteral("commentsEnd"));
        body->addWidget(end, 0, Qt::AlignHCenter);
    }
    // Reached while loading with something already in the body, such as a reload of shown
    // comments: the content stays and the spinner goes below it.
    if (pages.loading)
        body->addWidget(spinner(80), 0, Qt::AlignHCenter);
}
