#pragma once

#include "core/models/session.h"
#include "features/account/ticket_support_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "core/models/api_results.h"
#include "core/models/support_models.h"
#include "ui/panel/panel_buttons.h"
#include "ui/panel/panel_card.h"
#include "ui/panel/panel_content.h"
#include "features/account/views/panel_fields.h"
#include "features/account/views/panel_tone.h"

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
// dialog. It loads as soon as it is built with a valid session, shown or not. What it shows is its
// state's; it keeps only where its panes stand (side by side or stacked, and the page's scrolling).
class TicketSupportDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideLayoutWidth = 1180;
    static constexpr int kTicketPaneWidth = 360;
    // Stacked, a pane scrolled into view may take the whole height of the page's view, but never
    // less than this when its content needs it.
    static constexpr int kStackedPaneMinHeight = 360;

    explicit TicketSupportDesktopScreen(TicketSupportParams params, QWidget *parent = nullptr);
    ~TicketSupportDesktopScreen() override;

    // New parameters from the panel: a changed serial hands the outside ticket over; another
    // trimmed base, user id or token starts over.
    void setParams(TicketSupportParams params);
    const TicketSupportParams &params() const { return m_params; }
    TicketSupportDesktopScreenState &state() { return *m_state; }

    // The new-ticket dialog (the sign-in page without a session).
    QCoro::Task<> openCreateDialog();

    // The status label and badge tone of a ticket, and the department's name.
    static QString statusLabel(int status) { return TicketSupportDesktopScreenState::statusLabel(status); }
    static QString departmentLabel(int department)
    {
        return TicketSupportDesktopScreenState::departmentLabel(department);
    }
    static PanelTone statusTone(int status);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static TicketSupportStateParams stateParams(const TicketSupportParams &params);
    void sendReply();
    void pickTicket(const SupportTicketSummary &ticket);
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
    // Runs f now, or once the screen is drawn when it is being drawn.
    void afterRender(std::function<void()> f);
    void renderTicketPane();
    void renderThreadPane();
    QWidget *buildThreadHeader(const SupportTicketSummary &ticket) const;

    TicketSupportParams m_params;
    TicketSupportDesktopScreenState *m_state;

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
    // After a reply the thread shows its end (the reply) until the user scrolls it.
    bool m_threadFollowsEnd = false;
    bool m_placingPanes = false;
    bool m_rendering = false;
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
