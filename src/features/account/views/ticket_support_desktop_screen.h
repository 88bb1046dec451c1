#pragma once

#include "core/async/paged_loader.h"
#include "core/models/session.h"
#include "ui/navigation/screen_context.h"
#include "core/models/api_results.h"
#include "core/models/support_models.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "ui/panel/panel_fields.h"
#include "ui/panel/panel_tone.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class TicketDrafts;
class PanelActionButton;
class PanelLoadingMoreOverlay;
class PanelSurfaceCard;
class PanelTextField;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WidthFittedScrollArea;

// What the user panel hands the support screen.
struct TicketSupportParams
{
    // The panel's context: the API base, the shell's service (not owned), the session and the
    // navigator its sign-in requests and title pages go to.
    ScreenContext context;
    // A ticket an outside view wants selected; acted on whenever the serial changes.
    std::optional<qint64> externalTicketId;
    int ticketRequestSerial = 0;
    // Where the unsent reply and new ticket are kept for each user (the panel's); none keeps nothing.
    TicketDrafts *drafts = nullptr;
};

// The support section of the user panel: the user's tickets as a paged list, the thread of the
// selected ticket (paged too), a reply box for every ticket that is not closed, and the new-ticket
// dialog. It loads as soon as it is built with a valid session, shown or not.
class TicketSupportDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTicketPageSize = 18;
    static constexpr int kTicketScrollThreshold = 500;
    static constexpr int kThreadScrollThreshold = 420;
    static constexpr int kWideLayoutWidth = 1180;
    static constexpr int kTicketPaneWidth = 360;
    // Stacked, a pane scrolled into view may take the whole height of the page's view, but never
    // less than this when its content needs it.
    static constexpr int kStackedPaneMinHeight = 360;
    static constexpr int kStatusClosed = 4;

    explicit TicketSupportDesktopScreen(TicketSupportParams params, QWidget *parent = nullptr);
    ~TicketSupportDesktopScreen() override;

    // New parameters from the panel: a changed serial hands the outside ticket over; another
    // trimmed base, user id or token starts over.
    void setParams(TicketSupportParams params);
    const TicketSupportParams &params() const { return m_params; }

    std::optional<qint64> selectedTicketId() const;

    QCoro::Task<> handleExternalTicketRequest(std::optional<qint64> ticketId);
    QCoro::Task<> submitReply();
    QCoro::Task<> openCreateDialog();
    // A click on a ticket row.
    void selectTicket(const SupportTicketSummary &ticket);

    // For tests: the tickets and the thread as loaded, whether either list is loading, the ticket
    // an outside view asked for that is not in the list yet, the line under the thread, the
    // thread's last page, whether a reply is on its way (the send button says so only while a
    // thread is shown), the layout chosen and the reply box.
    const QList<SupportTicketSummary> &tickets() const { return m_ticketList.state().items; }
    const QList<SupportTicketMessage> &thread() const { return m_threadList.state().items; }
    bool isLoading() const;
    std::optional<qint64> pendingTicketId() const { return m_pendingTicketId; }
    std::optional<QString> threadNotice() const { return m_threadList.state().error; }
    int threadPage() const { return m_threadList.state().page; }
    bool isSendingReply() const { return m_sendingReply; }
    bool isWideLayout() const { return m_wide; }
    PanelTextField *replyField() const { return m_replyField; }

    // The status label and badge tone of a ticket, and the department's name.
    static QString statusLabel(int status);
    static QString departmentLabel(int department);
    static PanelTone statusTone(int status);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> bootstrap();
    bool hasSession() const;
    // The drafts' key of the signed-in user, empty without a session or a draft store.
    QString draftKey() const;
    void restoreReplyDraft();
    // A page of tickets is in: the selection is kept, handed to the ticket asked for, or the first.
    void ticketsApplied(const PagedResult<SupportTicketSummary> &page);
    // After a page of tickets: the thread of a ticket newly selected is loaded from its start.
    QCoro::Task<> followSelection();
    void threadApplied(const PagedResult<SupportTicketMessage> &page);
    void handleTicketScroll();
    void handleMessageScroll();
    void render();
    void ensureMain();
    void applyPaneLayout();
    void placePanes();
    void revealThread();
    // Stacked, the send button stays where it is on screen (under the pointer that pressed it)
    // while the thread above it changes, until the user scrolls the page.
    void keepSendButtonInPlace();
    void pinSendButton();
    void followThreadEnd();
    void renderTicketPane();
    void renderThreadPane();
    QWidget *buildThreadHeader(const SupportTicketSummary &ticket) const;

    TicketSupportParams m_params;
    // Counts the sessions: a reply sent under an earlier one tells nothing.
    quint64 m_sessionGeneration = 0;

    // The user's tickets, and the thread of the selected one; the thread's error is the line under
    // it, which also tells how a reply went.
    Paging::PagedLoader<SupportTicketSummary> m_ticketList;
    Paging::PagedLoader<SupportTicketMessage> m_threadList;
    // The selection changed with the last page of tickets, or the thread was dropped with a session:
    // the thread loads from its start after that page.
    bool m_threadToLoad = false;
    bool m_sendingReply = false;
    std::optional<SupportTicketSummary> m_selected;
    std::optional<qint64> m_pendingTicketId;

    // Views: the placeholder of the signed-out, loading and failed states, or the two panes.
    QStackedWidget *m_modes = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_main = nullptr;
    QScrollArea *m_paneScroll = nullptr;
    QWidget *m_panes = nullptr;
    QBoxLayout *m_panesLayout = nullptr;
    bool m_wide = false;
    bool m_panesPlaced = false;
    // Stacked, the thread pane is to be kept in view until its first page of messages is in.
    bool m_revealThread = false;
    // Stacked, where the send button is to stay in the page's view (its top, in the view's
    // coordinates), from a press of it until the user scrolls the page.
    std::optional<int> m_sendButtonAt;
    // A reply was accepted: the thread and the list are loaded again behind what is shown, which
    // stays as it is until both are in (no spinner in their place, nothing jumps).
    bool m_refreshingAfterReply = false;
    // After a reply the thread shows its end (the reply) until the user scrolls it; set while the
    // screen itself moves it.
    bool m_threadFollowsEnd = false;
    bool m_movingThread = false;
    bool m_placingPanes = false;
    PanelSurfaceCard *m_ticketPane = nullptr;
    PanelSurfaceCard *m_threadPane = nullptr;
    QLabel *m_ticketCount = nullptr;
    QStackedWidget *m_ticketBody = nullptr;
    WidthFittedScrollArea *m_ticketScroll = nullptr;
    PanelLoadingMoreOverlay *m_ticketMore = nullptr;
    QVBoxLayout *m_ticketEmptyHolder = nullptr;
    QStackedWidget *m_threadModes = nullptr;
    QVBoxLayout *m_threadHeaderHolder = nullptr;
    QStackedWidget *m_threadBody = nullptr;
    QVBoxLayout *m_threadStateHolder = nullptr;
    WidthFittedScrollArea *m_threadScroll = nullptr;
    PanelLoadingMoreOverlay *m_threadMore = nullptr;
    QLabel *m_noticeLine = nullptr;
    QWidget *m_replyRow = nullptr;
    PanelTextField *m_replyField = nullptr;
    PanelActionButton *m_sendButton = nullptr;
    QWidget *m_closedBox = nullptr;
};
