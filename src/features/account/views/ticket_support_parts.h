#pragma once

#include "core/models/support_models.h"

#include <QString>
#include <QWidget>
#include <functional>

class QScrollArea;
class QWheelEvent;

class QLabel;

// The pieces of the support screen: a row of the ticket list, a message of the thread, the muted
// line they share, and how tall a pane is when nothing in it has to scroll.
namespace TicketSupportParts {

// A one-line muted text.
QLabel *mutedLine(const QString &text, int size = 13);

// The height a widget needs at a width to show all it holds without scrolling inside: a scroll
// area's whole content, a stack's current page, a column's items one under the other, else its
// own hint.
int naturalHeight(QWidget *widget, int width);

// Stacked panes on one scrolling page: a wheel turned over a pane's list that cannot scroll further
// that way scrolls the page instead, so that the other pane is reached without moving the pointer
// off the list. True when the wheel went to the page.
bool passWheelToPage(QWheelEvent *wheel, const QScrollArea *pane, QScrollArea *page);

} // namespace TicketSupportParts

// One row of the ticket list: status and date, the title, the department and number.
class TicketSummaryCard final : public QWidget
{
public:
    TicketSummaryCard(const SupportTicketSummary &ticket, bool selected, std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selected;
    std::function<void()> m_onTap;
};

// One message of the thread: the user's own at the right with an amber tint, the others at the left.
class TicketMessageBubble final : public QWidget
{
public:
    static constexpr int kMaxWidth = 680;

    TicketMessageBubble(const SupportTicketMessage &message, bool mine);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_mine;
};
