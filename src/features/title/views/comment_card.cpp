/*
 * Builds and paints one comment of the thread as a card. The constructor fills a row with the text
 * side, a thin bar and a column of pills, and each pill paints itself and calls the handler it was
 * given. The card holds no vote logic: choice, counts and busy state come in at construction, and
 * a change means a new card. To keep the fade smooth across that swap, the owner reads voteOpacity
 * from the old card and passes it to continueVoteFade on the new one.
 */
#include "features/title/views/comment_card.h"

#include "ui/theme/app_theme.h"
#include "features/title/views/title_controls.h"
#include "ui/chrome/chrome_controls.h"
#include "ui/motion.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using TitleControls::alpha;
using TitleControls::PaintedTap;

namespace {

constexpr QRgb kRed = AppTheme::Colors::negative;
constexpr QRgb kGreen = AppTheme::Colors::positive;
constexpr int kActionSide = 112;
// A vote pill fades to this while its vote is in flight.
constexpr qreal kBusyOpacity = 0.62;
constexpr std::chrono::milliseconds kBusyFade{140};

// A 40 px pill: a vote pill shows its count then its icon; an action pill its icon then its label.
class CommentPill final : public PaintedTap
{
public:
    // A busy pill gets an empty handler in place of the given one, so a tap during a running vote
    // sends nothing. The state is fixed for the pill's life; its opacity starts at the value for
    // that state, without a fade, until fadeFrom is called.
    CommentPill(const QString &text, const QString &iconName, bool iconFirst, bool active, bool busy, QColor accent,
                std::function<void()> onTap)
        : PaintedTap(busy ? std::function<void()>() : std::move(onTap)), m_icon(iconName), m_iconFirst(iconFirst),
          m_active(active), m_busy(busy), m_accent(accent),
          m_opacity(new Motion::Tween(busy ? kBusyOpacity : 1.0, kBusyFade, Motion::easeOutCubic(), this))
    {
        // Each step of the fade must repaint the pill, because the opacity is applied in
        // paintEvent and not by the widget itself.
        connect(m_opacity, &Motion::Tween::valueChanged, this, qOverload<>(&QWidget::update));
        setText(text);
        setFont(AppTheme::font(AppTheme::TextRole::labelMedium));
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (busy)
            setCursor(Qt::ArrowCursor);
    }
    bool busy() const { return m_busy; }
    qreal opacity() const { return m_opacity->value(); }
    // Fades from the opacity of the pill this one replaces to its own.
    void fadeFrom(qreal opacity)
    {
        // The order matters: the jump sets the starting point, then set eases towards this pill's
        // own value. A pill that is no longer busy thus goes from 0.62 back up to 1.
        m_opacity->jump(opacity);
        m_opacity->set(m_busy ? kBusyOpacity : 1.0);
    }
    bool active() const { return m_active; }
    // Label width, 18 for the icon, 6 for the gap and 20 to spare: a 30 px label asks for 74.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 18 + 6 + 20, 40}; }
    // Less than most contents ask for, so the layout may squeeze the two vote pills side by side:
    // of the 112 px column, 6 go to the gap and 53 to each pill.
    QSize minimumSizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity->value());
        // Half a pixel inwards, so that the 1 px border falls on whole pixels and is not cut at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_active) {
            QColor border = m_accent;
            border.setAlphaF(0.58);
            QColor fill = m_accent;
            fill.setAlphaF(0.14);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
        } else {
            p.setPen(QPen(alpha(AppTheme::Colors::veil, 0.12), 1));
            // A busy pill ignores hovering, in line with its missing tap handler and arrow cursor.
            p.setBrush(alpha(AppTheme::Colors::veil, hovered() && !m_busy ? 0.10 : 0.05));
        }
        p.drawRoundedRect(box, 12, 12);
        const QColor ink = m_active ? m_accent : AppTheme::color(TitleControls::kLight);
        const int textW = QFontMetrics(font()).horizontalAdvance(text());
        // Label, gap and icon are centred as one group, and x starts at its right edge. In a 100
        // px pill with a 30 px label the group is 54 wide and x starts at 77. Icon first, the icon
        // covers 59 to 77 and the label 23 to 53. Each part moves x left past itself and the gap,
        // so the order of the two calls is the order from the right.
        const int total = textW + 6 + 18;
        // From the right: the first part, then the second.
        int x = (width() + total) / 2;
        const auto drawIcon = [&] {
            SvgIcon::paint(p, QRectF(x - 18, (height() - 18) / 2.0, 18, 18), ChromeControls::iconPath(m_icon), ink);
            x -= 18 + 6;
        };
        const auto drawLabel = [&] {
            p.setPen(ink);
            p.setFont(font());
            p.drawText(QRectF(x - textW, 0, textW, height()), Qt::AlignCenter, text());
            x -= textW + 6;
        };
        if (m_iconFirst) {
            drawIcon();
            drawLabel();
        } else {
            drawLabel();
            drawIcon();
        }
    }

private:
    QString m_icon;
    bool m_iconFirst;
    bool m_active;
    bool m_busy;
    QColor m_accent;
    Motion::Tween *m_opacity;
};

} // namespace

QWidget *commentTextBlock(const QString &text)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("commentText"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Empty pieces are kept, so a blank line in the comment becomes an empty label and stays
    // visible as a gap between paragraphs.
    for (const QString &paragraph : text.split(u'\n')) {
        QLabel *label = TitleControls::textBlock(paragraph, AppTheme::font(AppTheme::TextRole::bodyMedium),
                                                 AppTheme::color(TitleControls::kLight));
        label->setObjectName(QStringLiteral("commentParagraph"));
        // Each paragraph reads in its own direction, and every one of them stands at the right,
        // under the author, also a Latin one.
        if (paragraph.isRightToLeft() || paragraph.trimmed().isEmpty())
            Rtl::forceRightToLeft(label);
        else
            Rtl::forceLeftToRight(label);
        // Set apart from the direction chosen above: the direction orders the words, while this
        // holds the paragraph at the right edge.
        label->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
        column->addWidget(label);
    }
    return block;
}

CommentCard::CommentCard(const SingleCommentItem &comment, int depth, CommentVoteChoice voteChoice, bool voteBusy,
                         std::function<void()> onReply, std::function<void()> onLike, std::function<void()> onDislike,
                         QWidget *parent)
    : QWidget(parent), m_depth(depth), m_key(comment.id.trimmed())
{
    setObjectName(QStringLiteral("commentCard"));
    auto *row = new QHBoxLayout(this);
    // The inset is on the left whatever the direction.
    const int inset = TitleComments::cardInset(depth);
    row->setContentsMargins(16, 14, 14 + inset, 14);
    if (layoutDirection() == Qt::LeftToRight)
        row->setContentsMargins(14 + inset, 14, 16, 14);
    row->setSpacing(14);

    auto *textSide = new QVBoxLayout;
    textSide->setSpacing(6);
    // A missing author and a blank one both end up empty here and get the same general name.
    const QString author = comment.author.value_or(QString()).trimmed();
    QLabel *name = makePlainLabel(author.isEmpty() ? QStringLiteral("کاربر") : author);
    name->setObjectName(QStringLiteral("commentAuthor"));
    name->setFont(AppTheme::font(AppTheme::TextRole::labelLarge, 15, 600));
    name->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    textSide->addWidget(name);
    const QString date = comment.date.value_or(QString()).trimmed();
    // Without a date no label is added, so no empty line is left between the author and the text.
    if (!date.isEmpty()) {
        QLabel *when = makePlainLabel(date);
        when->setObjectName(QStringLiteral("commentDate"));
        when->setFont(AppTheme::font(AppTheme::TextRole::bodySmall));
        TitleControls::setTextColor(when, AppTheme::color(TitleControls::kMuted));
        when->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
        textSide->addWidget(when);
    }
    const QString text = comment.text.value_or(QString()).trimmed();
    textSide->addWidget(commentTextBlock(text.isEmpty() ? QStringLiteral("---") : text));
    // Takes up the spare height, so a short comment stays at the top when the pill column is the
    // taller side.
    textSide->addStretch(1);
    // The stretch gives the text all the width that the bar and the fixed pill column leave over.
    row->addLayout(textSide, 1);

    auto *bar = new TitleControls::OutlinedBox(1.5, AppTheme::color(AppTheme::Colors::primary),
                                               AppTheme::color(AppTheme::Colors::clear));
    bar->setFixedWidth(3);
    row->addWidget(bar);

    auto *actions = new QWidget;
    actions->setFixedWidth(kActionSide);
    auto *actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(8);
    // Neither active nor busy whatever the vote does, so replying stays possible while a vote is
    // in flight.
    auto *reply = new CommentPill(QStringLiteral("پاسخ"), QStringLiteral("ic_arrow_back"), true, false, false,
                                  AppTheme::color(TitleControls::kLight), std::move(onReply));
    reply->setObjectName(QStringLiteral("commentReply"));
    actionColumn->addWidget(reply);
    auto *votes = new QHBoxLayout;
    votes->setSpacing(6);
    // Both vote pills receive the same voteBusy, so one running vote blocks the opposite one too.
    // At most one of them is active, as each compares the single choice with its own side.
    auto *dislike = new CommentPill(QString::number(comment.dislikedCount), QStringLiteral("ic_thumb_down"), false,
                                    voteChoice == CommentVoteChoice::dislike, voteBusy, AppTheme::color(kRed),
                                    std::move(onDislike));
    dislike->setObjectName(QStringLiteral("commentDislike"));
    auto *like =
        new CommentPill(QString::number(comment.likedCount), QStringLiteral("ic_thumb_up"), false,
                        voteChoice == CommentVoteChoice::like, voteBusy, AppTheme::color(kGreen), std::move(onLike));
    like->setObjectName(QStringLiteral("commentLike"));
    // voteOpacity and continueVoteFade cast these entries to CommentPill without a check, so
    // nothing but CommentPill may be put in this list.
    m_votePills = {dislike, like};
    votes->addWidget(dislike);
    votes->addWidget(like);
    actionColumn->addLayout(votes);
    actionColumn->addStretch(1);
    row->addWidget(actions);
}

qreal CommentCard::voteOpacity() const
{
    // The first pill speaks for both: they are built with the same busy state and faded from the
    // same value.
    return static_cast<const CommentPill *>(m_votePills.first())->opacity();
}

void CommentCard::continueVoteFade(qreal opacity)
{
    for (QWidget *pill : std::as_const(m_votePills))
        static_cast<CommentPill *>(pill)->fadeFrom(opacity);
}

QRect CommentCard::cardRect() const
{
    // Moves only the left edge: with an inset of 24, a 600 px wide card draws its box from 24 on,
    // 576 wide.
    const int inset = TitleComments::cardInset(m_depth);
    return rect().adjusted(inset, 0, 0, 0);
}

void CommentCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(alpha(AppTheme::Colors::veil, 0.08), 1));
    // Replies get a fainter fill than top-level comments.
    p.setBrush(alpha(AppTheme::Colors::veil, m_depth > 0 ? 0.025 : 0.04));
    p.drawRoundedRect(QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
