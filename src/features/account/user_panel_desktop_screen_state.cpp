/*
 * Loads the overview and recent tickets, swaps the session parameters and runs the sign-out,
 * telling listeners of the results through changed(). start() and setParams() launch
 * refreshOverview() detached; a run takes a new number from m_loadSequence and publishes its
 * answer only while that number is still the latest. logout() runs under the m_loggingOut flag: it
 * hands an empty session to the callback, then tells the server, then emits loginRequired(). Both
 * coroutines create their Guarded before the first await and test it before touching members
 * again.
 */
#include "features/account/user_panel_desktop_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"
#include "core/models/session_key.h"

UserPanelDesktopScreenState::UserPanelDesktopScreenState(UserPanelStateParams params, SessionHandOver onSessionChanged,
                                                         QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_onSessionChanged(std::move(onSessionChanged))
{ }

UserPanelDesktopScreenState::~UserPanelDesktopScreenState() = default;

void UserPanelDesktopScreenState::start()
{
    Detached::run(this, refreshOverview());
}

void UserPanelDesktopScreenState::setParams(UserPanelStateParams params)
{
    // The keys are compared before the move below, which overwrites the old parameters and empties
    // the new ones.
    const bool reload = SessionKey::of(params) != SessionKey::of(m_params);
    m_params = std::move(params);
    Q_EMIT changed();
    if (reload)
        Detached::run(this, refreshOverview());
}

bool UserPanelDesktopScreenState::hasUsableSession() const
{
    // The optional is tested before it is dereferenced; refreshOverview() and logout() rely on
    // this check before they use the session and api.
    return m_params.session && m_params.session->isValid() && m_params.api;
}

QString UserPanelDesktopScreenState::sectionLabel(Section section)
{
    switch (section) {
    case Section::overview:
        return QStringLiteral("نمای کلی");
    case Section::tickets:
        return QStringLiteral("تیکت\u200Cها");
    case Section::payments:
        return QStringLiteral("سوابق پرداخت");
    case Section::lists:
        return QStringLiteral("لیست\u200Cها");
    case Section::requests:
        return QStringLiteral("درخواست\u200Cها");
    case Section::editProfile:
        return QStringLiteral("ویرایش اطلاعات");
    }
    return QString();
}

QCoro::Task<> UserPanelDesktopScreenState::refreshOverview()
{
    if (!hasUsableSession()) {
        m_overview.reset();
        m_recentTickets.clear();
        m_loading = false;
        m_errorMessage.reset();
        // Raising the number makes a load still in flight fail its sequence test, so a late answer
        // cannot bring back the data cleared here.
        ++m_loadSequence;
        Q_EMIT changed();
        co_return;
    }
    const Guarded guard(this);
    // If one load takes 4 and a reload then takes 5, the first finds 4 != 5 when it resumes and
    // leaves m_loading alone, as the flag now belongs to the second.
    const quint64 sequence = ++m_loadSequence;
    m_loading = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    // Both requests run together; a failure of either fails the load.
    auto panelTask = guard(m_params.api->fetchUserPanel(m_params.apiBase, *m_params.session));
    auto ticketsTask = guard(m_params.api->fetchSupportTickets(m_params.apiBase, 1, kRecentTickets, *m_params.session));
    // Errors are kept instead of leaving at once, so that the second task is awaited even when the
    // first has failed; the earlier error is the one shown.
    std::exception_ptr error;
    // An engaged outer optional around an empty inner one passes the check below and stores no
    // overview.
    std::optional<std::optional<UserPanelOverview>> panel;
    std::optional<PagedResult<SupportTicketSummary>> tickets;
    try {
        panel = co_await std::move(panelTask);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        tickets = co_await std::move(ticketsTask);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    // Gone, or a newer load (another address, user or token) has started meanwhile.
    if (!guard || sequence != m_loadSequence)
        co_return;
    m_loading = false;
    if (error || !panel || !tickets) {
        m_errorMessage = desktopFriendlyError(error, QStringLiteral("خطا در دریافت اطلاعات پنل کاربری"));
        Q_EMIT changed();
        co_return;
    }
    m_overview = *panel;
    // mid() also copes with short lists: five items give the first three, two items give both.
    m_recentTickets = tickets->items.mid(0, kRecentTickets);
    m_errorMessage.reset();
    Q_EMIT changed();
}

QCoro::Task<> UserPanelDesktopScreenState::logout()
{
    if (m_loggingOut)
        co_return;
    const Guarded guard(this);
    m_loggingOut = true;
    Q_EMIT changed();
    // Copied because setParams() may replace m_params while this coroutine waits, and the server
    // call still needs the old session. The callback is copied too, so it stays alive if this
    // object is destroyed during the await.
    const std::optional<Session> session = m_params.session;
    const QString base = m_params.apiBase.trimmed();
    DesktopApiService *api = m_params.api;
    const auto onSessionChanged = m_onSessionChanged;
    const bool usable = hasUsableSession();
    // The local session goes first, so that nothing of it survives a sign-out whose request fails.
    if (onSessionChanged) {
        try {
            if (!co_await guard(onSessionChanged(std::nullopt)))
                co_return;
        } catch (...) {
            if (!guard)
                co_return;
            // A failed hand-over is reported but does not stop the sign-out; the server call still
            // follows.
            Detached::report(std::current_exception(), QStringLiteral("user_panel_logout"));
        }
    }
    if (usable && !base.isEmpty()) {
        try {
            co_await guard(api->logout(base, *session));
        } catch (...) {
            // The sign-out stands whatever the server answers.
        }
    }
    if (!guard)
        co_return;
    // Cleared before the signals, so that their listeners already see the sign-out as finished.
    m_loggingOut = false;
    Q_EMIT changed();
    Q_EMIT loginRequired();
}

void UserPanelDesktopScreenState::openRecentTicket(const SupportTicketSummary &ticket)
{
    m_externalTicketId = ticket.ticketId;
    // The serial rises even when the same ticket is opened twice, so the second request can be
    // told from the first although the id is unchanged.
    ++m_ticketRequestSerial;
    m_section = Section::tickets;
    Q_EMIT changed();
}

void UserPanelDesktopScreenState::setSection(Section section)
{
    m_section = section;
    Q_EMIT changed();
}

void UserPanelDesktopScreenState::takeSavedProfile(const QString &displayName, const QString &email)
{
    if (!m_overview)
        return;
    // Blank text becomes no value: "  " gives an empty optional, " abc " gives "abc".
    const auto orNone = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? std::optional<QString>() : std::optional<QString>(trimmed);
    };
    m_overview->displayName = orNone(displayName);
    m_overview->email = orNone(email);
    Q_EMIT changed();
}
