#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/api_results.h"
#include "core/models/session.h"
#include "core/models/support_models.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class TicketDrafts;

// What the support section works from: the API base (untrimmed), the shell's service (not owned),
// the session, a ticket an outside view wants selected (acted on whenever the serial changes) and
// where the unsent reply is kept for each user (none keeps nothing).
struct TicketSupportStateParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
    std::optional<qint64> externalTicketId;
    int ticketRequestSerial = 0;
    TicketDrafts *drafts = nullptr;
};

// The support section's state, apart from its widgets: the user's tickets and the thread of the
// selected one (both paged), the selection, the ticket asked for from outside, the reply box's text
// and how the last reply went. The line under the thread tells why the thread failed to load, else
// how the last reply went; the reply's outcome is kept apart from the thread's loads, so a further
// page asked for while it shows leaves it standing. The screen draws from it on changed(); every change after an await is made only while
// the state lives, and an answer asked under an earlier session is dropped.
class TicketSupportDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTicketPageSize = 18;
    static constexpr int kTicketScrollThreshold = 500;
    static constexpr int kThreadScrollThreshold = 420;
    static constexpr int kStatusClosed = 4;

    explicit TicketSupportDesktopScreenState(TicketSupportStateParams params, QObject *parent = nullptr);
    ~TicketSupportDesktopScreenState() override;

    // The screen's presence, handed to both lists.
    void setPresence(ScreenPresence *presence);
    // Loads the tickets with a valid session (without waiting), else empties everything.
    void start();

    // New parameters: a changed serial hands the outside ticket over; another trimmed base, user id
    // or token starts over.
    void setParams(TicketSupportStateParams params);
    const TicketSupportStateParams &params() const { return m_params; }

    // A valid session and a service to ask.
    bool hasSession() const;
    // The drafts' key of the signed-in user, empty without a session or a draft store.
    QString draftKey() const;

    const Paging::PagingState<SupportTicketSummary> &ticketList() const { return m_ticketList.state(); }
    const Paging::PagingState<SupportTicketMessage> &threadList() const { return m_threadList.state(); }
    const QList<SupportTicketSummary> &tickets() const { return m_ticketList.state().items; }
    const QList<SupportTicketMessage> &thread() const { return m_threadList.state().items; }
    // The line under the thread: why it failed to load, else how the last reply went.
    std::optional<QString> threadNotice() const;
    // How the last reply went (until the thread starts over, another reply or another ticket).
    const std::optional<QString> &replyNotice() const { return m_replyNotice; }
    // Whether either list is loading a page.
    bool isLoading() const;
    const std::optional<SupportTicketSummary> &selected() const { return m_selected; }
    std::optional<qint64> selectedTicketId() const;
    // The ticket an outside view asked for that is not selected yet.
    std::optional<qint64> pendingTicketId() const { return m_pendingTicketId; }
    bool isSendingReply() const { return m_sendingReply; }
    // A reply was accepted and the thread and the list load again behind what is shown, which
    // stays as it is until both are in.
    bool refreshingAfterReply() const { return m_refreshingAfterReply; }
    // A ticket was created and the list loads again behind what is shown, the same way.
    bool refreshingAfterCreate() const { return m_refreshingAfterCreate; }
    // What is shown waits for loads under way (after a reply or a created ticket).
    bool refreshingBehind() const { return m_refreshingAfterReply || m_refreshingAfterCreate; }

    // The reply box: what the user typed (kept in the drafts as it is typed).
    const QString &replyText() const { return m_replyText; }
    void setReplyText(const QString &text);
    // The reply box takes the draft of the user now signed in (not typing).
    void restoreReplyDraft();

    // A click on a ticket row: another ticket is selected and its thread loads from its start.
    void selectTicket(const SupportTicketSummary &ticket);
    // The retry actions of the list and of the thread.
    void retryTickets();
    void retryThread();
    // The list or the thread scrolled, with the distance still to scroll: the next page when it
    // is near.
    void ticketListScrolled(int remaining);
    void threadScrolled(int remaining);

    QCoro::Task<> handleExternalTicketRequest(std::optional<qint64> ticketId);
    QCoro::Task<> submitReply();
    // The new-ticket dialog answered that a ticket was created: the list loads again, and the new
    // ticket (the first listed that was not there before) is selected.
    QCoro::Task<> ticketCreated();

    // The status label of a ticket and the department's name.
    static QString statusLabel(int status);
    static QString departmentLabel(int department);

Q_SIGNALS:
    void changed();
    // An action needs a signed-in user.
    void loginRequired();
    // The state set the reply box's text itself (a restored draft, a sent reply).
    void replyTextReset();
    // The session changed and the state starts over; emitted before anything is dropped.
    void sessionReset();
    // Another ticket is selected by the user.
    void selectionPicked();
    // A reply went through and its outcome is shown; showsReply: the thread shown is the one the
    // reply went to.
    void replySent(bool showsReply);

private:
    QCoro::Task<> bootstrap();
    // A page of tickets is in: the selection is kept, handed to the ticket asked for, or the first.
    void ticketsApplied(const PagedResult<SupportTicketSummary> &page);
    // After a page of tickets: the thread of a ticket newly selected is loaded from its start.
    QCoro::Task<> followSelection();
    void threadApplied(const PagedResult<SupportTicketMessage> &page);
    // The thread of the selected ticket loads from its start: the last reply's outcome goes.
    void restartThread();
    QCoro::Task<> reloadThread();

    TicketSupportStateParams m_params;
    // Counts the sessions: a reply sent under an earlier one tells nothing.
    quint64 m_sessionGeneration = 0;
    Paging::PagedLoader<SupportTicketSummary> m_ticketList;
    Paging::PagedLoader<SupportTicketMessage> m_threadList;
    // The selection changed with the last page of tickets, or the thread was dropped with a session:
    // the thread loads from its start after that page.
    bool m_threadToLoad = false;
    bool m_sendingReply = false;
    bool m_refreshingAfterReply = false;
    bool m_refreshingAfterCreate = false;
    std::optional<SupportTicketSummary> m_selected;
    // While the list loads after a created ticket: the tickets listed before it.
    std::optional<QSet<qint64>> m_listedBeforeCreate;
    std::optional<qint64> m_pendingTicketId;
    QString m_replyText;
    std::optional<QString> m_replyNotice;
};
