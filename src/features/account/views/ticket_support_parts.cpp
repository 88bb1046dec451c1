/*
 * Paints the ticket rows and message bubbles of the support screen, and answers two questions
 * about its panes: how tall one is without inner scrolling, and whether a wheel turn should go to
 * the page around it. Rows and bubbles are filled once, in their constructors, and afterwards keep
 * just what painting and tapping need. A changed selection or message therefore takes a new
 * widget.
 */
#include "features/account/views/ticket_support_parts.h"

#include "features/account/views/ticket_support_desktop_screen.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_tone.h"
#include "ui/rtl.h"
#include "ui/theme/app_theme.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Keeps the alpha byte of the value, which QColor's own constructor from a QRgb ignores.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace

namespace TicketSupportParts {

QLabel *mutedLine(const QString &text, int size)
{
    QLabel *label = panelLabel(text, AppTheme::font(size, 500), AppTheme::Colors::panelText);
    label->setWordWrap(false);
    return label;
}

bool passWheelToPage(QWheelEvent *wheel, const QScrollArea *pane, QScrollArea *page)
{
    const QScrollBar *inner = pane->verticalScrollBar();
    // The sign is turned back when the event reports inverted deltas, so that below a negative
    // delta means towards the list's end and a positive one towards its start.
    const int delta = wheel->inverted() ? -wheel->angleDelta().y() : wheel->angleDelta().y();
    const bool atLimit = delta < 0 ? inner->value() >= inner->maximum() : inner->value() <= inner->minimum();
    // A purely horizontal turn has a delta of 0 and stays with the pane. A list that fits has
    // equal minimum and maximum, so it is at its limit both ways and gives up each vertical turn.
    if (delta == 0 || !atLimit)
        return false;
    QCoreApplication::sendEvent(page->verticalScrollBar(), wheel);
    return true;
}

// Recurses through columns, so a scroll area or stack nested in one is still measured by its
// content. Those two are tested before the layout, because their own size hints do not tell the
// height of the full content or of the current page.
int naturalHeight(QWidget *widget, int width)
{
    if (auto *area = qobject_cast<QScrollArea *>(widget)) {
        QWidget *content = area->widget();
        if (!content)
            return 0;
        QLayout *layout = content->layout();
        if (!layout)
            return content->sizeHint().height();
        return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    }
    if (auto *stack = qobject_cast<QStackedWidget *>(widget))
        return stack->currentWidget() ? naturalHeight(stack->currentWidget(), width) : 0;
    auto *column = qobject_cast<QBoxLayout *>(widget->layout());
    if (!column || column->direction() != QBoxLayout::TopToBottom)
        return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    // Margins of the widget and of its layout both narrow the children: at width 300, with 14 on
    // each side from the layout alone, they are measured at 272.
    const QMargins outer = widget->contentsMargins() + column->contentsMargins();
    const int inner = std::max(0, width - outer.left() - outer.right());
    int height = outer.top() + outer.bottom();
    bool first = true;
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem *item = column->itemAt(i);
        // Hidden widgets and spacers count as empty and add neither height nor a gap. With a
        // spacing of 8 and three children of 20, hiding the middle one leaves 48 plus the margins.
        if (item->isEmpty())
            continue;
        if (!first)
            height += column->spacing();
        first = false;
        if (QWidget *child = item->widget())
            height += std::max(naturalHeight(child, inner), child->minimumHeight());
        else
            height += item->hasHeightForWidth() ? item->heightForWidth(inner) : item->sizeHint().height();
    }
    return height;
}

} // namespace TicketSupportParts

using TicketSupportParts::mutedLine;

TicketSummaryCard::TicketSummaryCard(const SupportTicketSummary &ticket, bool selected, std::function<void()> onTap)
    : m_selected(selected), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("ticketRow%1").arg(ticket.ticketId));
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout();
    top->addWidget(new PanelInlineBadge(TicketSupportDesktopScreen::statusLabel(ticket.status),
                                        TicketSupportDesktopScreen::statusTone(ticket.status)));
    top->addStretch(1);
    QLabel *date = mutedLine(ticket.createdAt, 12);
    top->addWidget(date);
    column->addLayout(top);
    auto *title = new PanelParagraphs(ticket.title, AppTheme::font(15, 700), argb(AppTheme::Colors::text));
    title->setObjectName(QStringLiteral("ticketRowTitle"));
    column->addWidget(title);
    column->addWidget(mutedLine(TicketSupportDesktopScreen::departmentLabel(ticket.department)
                                + QStringLiteral("  |  #") + QString::number(ticket.ticketId)));
}

void TicketSummaryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the one-pixel border is centred on whole pixels and is not cut off at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(argb(m_selected ? AppTheme::Colors::highlight : AppTheme::Colors::hairline), 1.0));
    p.setBrush(m_selected ? AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x12))
                          : argb(AppTheme::Colors::panelFill));
    p.drawRoundedRect(box, 16, 16);
}

void TicketSummaryCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The call may lead to this card being destroyed, and m_onTap with it; the local copy
        // keeps the running function alive until it returns.
        auto onTap = m_onTap;
        onTap();
    }
}

TicketMessageBubble::TicketMessageBubble(const SupportTicketMessage &message, bool mine) : m_mine(mine)
{
    setObjectName(QStringLiteral("ticketMessage%1").arg(message.messageId));
    setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    const QString text = message.text.trimmed();
    auto *body = new PanelParagraphs(text.isEmpty() ? QStringLiteral("-") : text, AppTheme::font(14, 500),
                                     argb(AppTheme::Colors::text));
    body->setObjectName(QStringLiteral("ticketMessageText"));
    column->addWidget(body);
    column->addWidget(mutedLine(message.createdAt, 12));
}

void TicketMessageBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_mine) {
        p.setPen(QPen(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x55)), 1.0));
        p.setBrush(AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::highlight, 0x1E)));
    } else {
        p.setPen(QPen(argb(AppTheme::Colors::hairline), 1.0));
        p.setBrush(argb(AppTheme::Colors::panelFill));
    }
    p.drawRoundedRect(box, 16, 16);
}
