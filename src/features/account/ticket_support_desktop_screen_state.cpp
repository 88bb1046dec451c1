/*
 * Drives the support section: a paged ticket list, the paged thread of the selected ticket, the
 * reply being typed and the refreshes after a reply or a new ticket. The ticket list leads:
 * ticketsApplied settles the selection from each answer and marks the thread for loading, and
 * followSelection then loads it. Coroutines that wait on the service hold a guard and stop when it
 * fails; sending a reply and following up a new ticket also compare m_sessionGeneration, which
 * setParams raises when address, user or token changes. The constructor loads nothing, so start
 * must follow it.
 */
#include "features/account/ticket_support_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"
#include "features/account/rules/ticket_drafts.h"

#include <algorithm>

namespace {

// What the section starts over on: the trimmed API base, the session's user id and its token
// (none for both without a session). A new expiry text alone changes nothing.
bool sameSession(const TicketSupportStateParams &a, const TicketSupportStateParams &b)
{
    // No session becomes an empty optional, equal only to another empty one, so signing in or out
    // counts as a change.
    const auto userOf = [](const std::optional<Session> &s) {
        return s ? std::optional<qint64>(s->userId) : std::nullopt;
    };
    const auto tokenOf = [](const std::optional<Session> &s) {
        return s ? std::optional<QString>(s->sessionToken) : std::nullopt;
    };
    return a.apiBase.trimmed() == b.apiBase.trimmed() && userOf(a.session) == userOf(b.session)
        && tokenOf(a.session) == tokenOf(b.session);
}

} // namespace

TicketSupportDesktopScreenState::TicketSupportDesktopScreenState(TicketSupportStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)),
      m_ticketList(this,
                   {.fetch =
                        [this](int page) {
                            // The parameters are read when a page is asked for, so pages after
                            // setParams use the new address and session. Both fetches dereference
                            // the session, and the thread's also m_selected; the ready callbacks
                            // test for just these.
                            return m_params.api->fetchSupportTickets(m_params.apiBase, page, kTicketPageSize,
                                                                     *m_params.session);
                        },
                    .failureText = QStringLiteral("خطا در دریافت تیکت\u200Cها"),
                    .ready = [this] { return hasSession(); },
                    .applied = [this](const PagedResult<SupportTicketSummary> &page) { ticketsApplied(page); },
                    .followUp = [this](const PagedResult<SupportTicketSummary> &, bool) { return followSelection(); },
                    .changed = [this] { Q_EMIT changed(); }}),
      m_threadList(this,
                   {.fetch =
                        [this](int page) {
                            return m_params.api->fetchSupportTicketMessages(m_params.apiBase, page, *m_params.session,
                                                                            m_selected->ticketId);
                        },
                    .failureText = QStringLiteral("خطا در دریافت پیام\u200Cهای تیکت"),
                    .ready = [this] { return hasSession() && m_selected; },
                    .applied = [this](const PagedResult<SupportTicketMessage> &page) { threadApplied(page); },
                    .changed = [this] { Q_EMIT changed(); }})
{
    // Held until ticketsApplied or handleExternalTicketRequest has selected this ticket.
    m_pendingTicketId = m_params.externalTicketId;
    if (const QString key = draftKey(); !key.isEmpty())
        m_replyText = m_params.drafts->draft(key).reply;
}

TicketSupportDesktopScreenState::~TicketSupportDesktopScreenState() = default;

void TicketSupportDesktopScreenState::setPresence(ScreenPresence *presence)
{
    m_ticketList.setPresence(presence);
    m_threadList.setPresence(presence);
}

void TicketSupportDesktopScreenState::start()
{
    Detached::run(this, bootstrap());
}

void TicketSupportDesktopScreenState::setParams(TicketSupportStateParams params)
{
    // Swapped in first, because everything called below reads m_params, from the draft key to the
    // fetches.
    const TicketSupportStateParams old = std::exchange(m_params, std::move(params));
    // The serial is compared and not the ticket id, so asking for the same ticket twice works both
    // times.
    if (m_params.ticketRequestSerial != old.ticketRequestSerial)
        Detached::run(this, handleExternalTicketRequest(m_params.externalTicketId));
    if (!sameSession(m_params, old)) {
        // Answers asked for under the earlier address, user or token are dropped from now on: the
        // thread is asked again once the tickets are in, the same ticket selected or not.
        Q_EMIT sessionReset();
        // submitReply and ticketCreated compare this number after their waits and leave the new
        // session's texts alone when it has moved. With a session in place, m_sendingReply stays
        // set for a reply still on its way, and submitReply clears it when the answer arrives.
        ++m_sessionGeneration;
        m_refreshingAfterReply = false;
        m_refreshingAfterCreate = false;
        m_listedBeforeCreate.reset();
        m_replyNotice.reset();
        m_threadList.clear();
        m_threadToLoad = true;
        restoreReplyDraft();
        Detached::run(this, bootstrap());
    }
}

bool TicketSupportDesktopScreenState::hasSession() const
{
    return m_params.session && m_params.session->isValid() && m_params.api;
}

QString TicketSupportDesktopScreenState::draftKey() const
{
    // An empty key means there is nowhere to keep a draft: no store or no valid session. The
    // callers then skip the store.
    if (!m_params.drafts || !m_params.session || !m_params.session->isValid())
        return QString();
    return TicketDrafts::keyOf(m_params.apiBase, m_params.session->userId);
}

void TicketSupportDesktopScreenState::setReplyText(const QString &text)
{
    // Emits nothing: code that changes the text itself has to emit replyTextReset afterwards, as
    // submitReply does.
    m_replyText = text;
    if (const QString key = draftKey(); !key.isEmpty())
        m_params.drafts->setReply(key, text);
}

void TicketSupportDesktopScreenState::restoreReplyDraft()
{
    // The key already belongs to the new parameters. The earlier user's text needs no saving here,
    // since setReplyText stored it at each change.
    const QString key = draftKey();
    m_replyText = key.isEmpty() ? QString() : m_params.drafts->draft(key).reply;
    Q_EMIT replyTextReset();
}

std::optional<qint64> TicketSupportDesktopScreenState::selectedTicketId() const
{
    if (!m_selected)
        return std::nullopt;
    return m_selected->ticketId;
}

std::optional<QString> TicketSupportDesktopScreenState::threadNotice() const
{
    // This error may also be the message of a page that loaded well, see threadApplied. While it
    // has text it hides the reply notice, so submitReply clears it before sending.
    const std::optional<QString> &failure = m_threadList.state().error;
    if (failure && !failure->trimmed().isEmpty())
        return failure;
    return m_replyNotice;
}

bool TicketSupportDesktopScreenState::isLoading() const
{
    const auto &tickets = m_ticketList.state();
    const auto &thread = m_threadList.state();
    return tickets.loading || tickets.loadingMore || thread.loading || thread.loadingMore;
}

QString TicketSupportDesktopScreenState::statusLabel(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("باز");
    case 2:
        return QStringLiteral("در حال پیگیری");
    case 3:
        return QStringLiteral("پاسخ داده شده");
    case 4:
        return QStringLiteral("بسته شده");
    default:
        return QStringLiteral("نامشخص");
    }
}

QString TicketSupportDesktopScreenState::departmentLabel(int department)
{
    switch (department) {
    case 1:
        return QStringLiteral("پشتیبانی فنی");
    case 2:
        return QStringLiteral("مالی");
    case 3:
        return QStringLiteral("سایر");
    default:
        return QStringLiteral("نامشخص");
    }
}

QCoro::Task<> TicketSupportDesktopScreenState::bootstrap()
{
    if (hasSession()) {
        // Only the tickets are asked for here; the thread follows through ticketsApplied and
        // followSelection.
        co_await m_ticketList.reload();
        co_return;
    }
    m_selected.reset();
    m_threadToLoad = false;
    m_sendingReply = false;
    m_replyNotice.reset();
    // The requested ticket becomes pending again, so the first tickets loaded after a sign-in can
    // select it.
    m_pendingTicketId = m_params.externalTicketId;
    m_ticketList.clear();
    m_threadList.clear();
}

void TicketSupportDesktopScreenState::ticketsApplied(const PagedResult<SupportTicketSummary> &page)
{
    Paging::PagingState<SupportTicketSummary> &tickets = m_ticketList.state();
    // A page's own message (a good page may carry one) stands where a failure would.
    tickets.error = page.message;
    // A ticket asked for from outside comes before a newly created one, and that before the
    // current selection.
    std::optional<qint64> target = m_pendingTicketId ? m_pendingTicketId : selectedTicketId();
    // After a ticket was created, the new one: the first that was not listed before.
    if (!m_pendingTicketId && m_listedBeforeCreate) {
        // With 7 and 5 listed before and 9, 7, 5 now, the target becomes 9. If no ticket is new,
        // the current selection stays the target.
        for (const SupportTicketSummary &t : std::as_const(tickets.items)) {
            if (!m_listedBeforeCreate->contains(t.ticketId)) {
                target = t.ticketId;
                break;
            }
        }
        // Used once: tickets brought by a later page are missing from the set too and would pass
        // for the new one.
        m_listedBeforeCreate.reset();
    }
    std::optional<SupportTicketSummary> pick;
    if (target) {
        for (const SupportTicketSummary &t : std::as_const(tickets.items)) {
            if (t.ticketId == *target) {
                pick = t;
                break;
            }
        }
    }
    // A target that is not in the list gives way to the first ticket; an empty list leaves nothing
    // selected.
    if (!pick && !tickets.items.isEmpty())
        pick = tickets.items.first();
    // Read before m_selected is replaced. The replacement happens even for the same id, which
    // brings in the ticket's fresh data without touching its thread.
    const std::optional<qint64> before = selectedTicketId();
    m_selected = pick;
    // Cleared only once the ticket was found; until then later answers go on looking for it.
    if (pick && m_pendingTicketId == pick->ticketId)
        m_pendingTicketId.reset();
    if ((pick ? std::optional<qint64>(pick->ticketId) : std::nullopt) != before) {
        // The thread shown belongs to the ticket selected before: it goes now, and the new one's
        // loads after this page.
        m_threadList.state().clear();
        m_replyNotice.reset();
        m_threadToLoad = true;
    }
}

QCoro::Task<> TicketSupportDesktopScreenState::followSelection()
{
    // Taking the flag down as it is read gives one thread load for each change of selection; a
    // page that keeps the selection loads no thread.
    if (!std::exchange(m_threadToLoad, false))
        co_return;
    if (m_selected)
        co_await reloadThread();
    else
        m_threadList.clear();
}

void TicketSupportDesktopScreenState::restartThread()
{
    m_replyNotice.reset();
    m_threadList.restart();
}

QCoro::Task<> TicketSupportDesktopScreenState::reloadThread()
{
    // Not a coroutine itself: the notice goes at the call, and the caller waits on the list's own
    // task. A notice meant to stay must therefore be set after the reload.
    m_replyNotice.reset();
    return m_threadList.reload();
}

void TicketSupportDesktopScreenState::threadApplied(const PagedResult<SupportTicketMessage> &page)
{
    Paging::PagingState<SupportTicketMessage> &thread = m_threadList.state();
    // The whole thread is sorted after each page, so messages end up in ascending id order however
    // the pages arrive; equal ids keep their order.
    std::stable_sort(
        thread.items.begin(), thread.items.end(),
        [](const SupportTicketMessage &a, const SupportTicketMessage &b) { return a.messageId < b.messageId; });
    thread.error = page.message;
}

void TicketSupportDesktopScreenState::ticketListScrolled(int remaining)
{
    // The comparison is strict: a remaining distance equal to the threshold asks for nothing yet.
    if (m_ticketList.state().canLoadMore() && remaining < kTicketScrollThreshold)
        m_ticketList.loadMore();
}

void TicketSupportDesktopScreenState::threadScrolled(int remaining)
{
    if (m_threadList.state().canLoadMore() && remaining < kThreadScrollThreshold)
        m_threadList.loadMore();
}

void TicketSupportDesktopScreenState::retryTickets()
{
    m_ticketList.restart();
}

void TicketSupportDesktopScreenState::retryThread()
{
    restartThread();
}

void TicketSupportDesktopScreenState::selectTicket(const SupportTicketSummary &ticket)
{
    // Picking the selected ticket again keeps its thread and notice as they are.
    if (selectedTicketId() == ticket.ticketId)
        return;
    // Another ticket is the user's focus now: what is shown follows it at once.
    m_refreshingAfterReply = false;
    // With these flags down, submitReply reports replySent(false) and ticketCreated skips its
    // final changed().
    m_refreshingAfterCreate = false;
    // Emitted while m_selected still holds the former ticket.
    Q_EMIT selectionPicked();
    m_selected = ticket;
    restartThread();
}

QCoro::Task<> TicketSupportDesktopScreenState::handleExternalTicketRequest(std::optional<qint64> ticketId)
{
    if (!ticketId || *ticketId <= 0)
        co_return;
    const Guarded guard(this);
    // Set before the search, so a ticket page arriving meanwhile can select the ticket as well.
    m_pendingTicketId = ticketId;
    std::optional<SupportTicketSummary> found;
    for (const SupportTicketSummary &t : m_ticketList.state().items) {
        if (t.ticketId == *ticketId) {
            found = t;
            break;
        }
    }
    if (found) {
        // When the ticket is already selected, its thread stays and only the pending id is
        // settled.
        if (selectedTicketId() != found->ticketId) {
            m_selected = found;
            if (!co_await guard(reloadThread()))
                co_return;
        }
        // Another request may have come in during the wait; its id must stay pending.
        if (m_pendingTicketId == ticketId)
            m_pendingTicketId.reset();
        co_return;
    }
    // A first page on its way picks the ticket asked for when it holds it.
    if (!m_ticketList.state().loading)
        co_await m_ticketList.reload();
}

QCoro::Task<> TicketSupportDesktopScreenState::submitReply()
{
    if (!hasSession()) {
        Q_EMIT loginRequired();
        co_return;
    }
    // Ignored without a notice: no ticket to answer, or an earlier reply still being sent.
    if (!m_selected || m_selected->ticketId <= 0 || m_sendingReply)
        co_return;
    // Ticket and text are copied because the selection and the reply box can change while the
    // answer is awaited.
    const SupportTicketSummary ticket = *m_selected;
    const QString text = m_replyText.trimmed();
    // Counted after trimming, so " a " has length 1 and is refused.
    if (text.size() < 2) {
        m_replyNotice = QStringLiteral("پاسخ تیکت را کمی کامل\u200Cتر بنویس.");
        Q_EMIT changed();
        co_return;
    }
    const Guarded guard(this);
    const quint64 generation = m_sessionGeneration;
    // Blocks a second send. Each return below takes it down again, except those where the guard
    // has failed and members must not be touched.
    m_sendingReply = true;
    m_threadList.state().error.reset();
    m_replyNotice.reset();
    Q_EMIT changed();
    std::optional<SimpleActionResult> result;
    try {
        result = co_await guard(
            m_params.api->replyToSupportTicket(m_params.apiBase, text, *m_params.session, ticket.ticketId));
    } catch (...) {
        if (!guard)
            co_return;
        m_sendingReply = false;
        // A failure from an earlier session is not shown to the new one.
        if (generation == m_sessionGeneration)
            m_replyNotice = desktopFriendlyError(std::current_exception(), QStringLiteral("ارسال پاسخ ناموفق بود."));
        Q_EMIT changed();
        co_return;
    }
    if (!result)
        co_return;
    // The reply box now holds the new session's draft, so only the sending flag changes here.
    if (generation != m_sessionGeneration) {
        m_sendingReply = false;
        Q_EMIT changed();
        co_return;
    }
    if (!result->ok) {
        // The typed text stays in the box and in the drafts, ready to be sent again.
        m_sendingReply = false;
        const QString message = result->message.value_or(QString()).trimmed();
        m_replyNotice = message.isEmpty() ? QStringLiteral("ارسال پاسخ ناموفق بود.") : message;
        Q_EMIT changed();
        co_return;
    }
    // The thread with the reply, unless another ticket was picked meanwhile; then the list with its
    // new state. Both load behind what is shown, which changes once, when they are in.
    m_refreshingAfterReply = true;
    // Empties the stored draft along with the box, so the sent text does not come back after a
    // restart of the section.
    setReplyText(QString());
    Q_EMIT replyTextReset();
    // If another ticket is selected by now, its thread is left alone and only the list loads
    // again.
    if (selectedTicketId() == ticket.ticketId && !co_await guard(reloadThread()))
        co_return;
    if (!co_await guard(m_ticketList.reload()))
        co_return;
    // Both tests are needed: selectTicket and a session change take the flag down, while
    // ticketsApplied can move the selection without touching it.
    const bool showNewMessage = std::exchange(m_refreshingAfterReply, false) && selectedTicketId() == ticket.ticketId;
    m_sendingReply = false;
    const QString message = result->message.value_or(QString()).trimmed();
    // Set after the reloads, because reloadThread and a change of selection both clear the notice.
    m_replyNotice = message.isEmpty() ? QStringLiteral("پاسخ شما ثبت شد.") : message;
    Q_EMIT changed();
    Q_EMIT replySent(showNewMessage);
}

QCoro::Task<> TicketSupportDesktopScreenState::ticketCreated()
{
    // The line under the thread told how the last reply went; a new ticket is another matter.
    // (An empty thread's notice is why it failed to load, and stays with its retry.)
    m_replyNotice.reset();
    if (!m_threadList.state().items.isEmpty())
        m_threadList.state().error.reset();
    // The list loads again behind what is shown (and the thread of another ticket, when the
    // selected one left the first page), which changes once, when they are in.
    const Guarded guard(this);
    const quint64 generation = m_sessionGeneration;
    m_refreshingAfterCreate = true;
    QSet<qint64> listed;
    // Gathered before the reload, as ticketsApplied finds the new ticket by its absence from this
    // set.
    for (const SupportTicketSummary &t : std::as_const(m_ticketList.state().items))
        listed.insert(t.ticketId);
    m_listedBeforeCreate = std::move(listed);
    if (!co_await guard(m_ticketList.reload()))
        co_return;
    // ticketsApplied normally uses the set up, but a pending outside request leaves it in place,
    // and a later load must not read it. After a session change the set is not this call's to
    // drop: setParams has already cleared it.
    if (generation == m_sessionGeneration)
        m_listedBeforeCreate.reset();
    if (generation != m_sessionGeneration)
        co_return;
    // Silent when selectTicket took the flag down during the reload.
    if (std::exchange(m_refreshingAfterCreate, false))
        Q_EMIT changed();
}
