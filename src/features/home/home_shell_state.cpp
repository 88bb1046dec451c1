#include "features/home/home_shell_state.h"

#include "core/async/detached.h"
#include "features/sections/services/desktop_api_service.h"

#include <QCoroSignal>
#include <QPointer>

const QString HomeShellState::kSessionEndedNotice = QStringLiteral("نشست شما باطل شده است. لطفا دوباره وارد شوید.");

HomeShellState::HomeShellState(QString apiBase, QObject *parent)
    : QObject(parent), m_apiBase(std::move(apiBase)), m_api(std::make_unique<DesktopApiService>()),
      m_navigation([this] { return hasValidSession(); })
{
}

HomeShellState::~HomeShellState()
{
    m_probeTimer.cancel();
    m_sidebarExpandTimer.cancel();
    m_sidebarCollapseTimer.cancel();
    QObject::disconnect(m_invalidationSubscription);
    // The service closes its client; nothing awaits it any more.
    Detached::run(m_api->dispose());
}

void HomeShellState::start()
{
    m_invalidationSubscription = SessionInvalidationBus::listen(this, [this](const SessionInvalidationSignal &s) {
        Detached::run(this, onSessionInvalidated(s));
    });
    Detached::run(this, loadSession());
}

QString HomeShellState::accountLabel() const
{
    if (hasValidSession())
        return QStringLiteral("کاربر #") + QString::number(m_session->userId);
    return QStringLiteral("مهمان");
}

void HomeShellState::apply(const HomeShellNavigation::Outcome &outcome)
{
    if (outcome.openAuth)
        Q_EMIT signInRequested(false);
    if (outcome.changed)
        Q_EMIT changed();
    if (outcome.refreshSubscription)
        Q_EMIT subscriptionRefreshRequested();
    if (outcome.notice)
        showNotice(*outcome.notice);
}

void HomeShellState::showNotice(const QString &text)
{
    Q_EMIT noticeRequested(text);
}

void HomeShellState::handleSidebarEnter()
{
    m_sidebarCollapseTimer.cancel();
    if (m_sidebarExpanded)
        return;
    m_sidebarExpandTimer.cancel();
    m_sidebarExpandTimer = Scheduler::current().singleShot(kSidebarExpandDelay, this, [this] { setSidebarExpanded(true); });
}

void HomeShellState::handleSidebarExit()
{
    m_sidebarExpandTimer.cancel();
    if (!m_sidebarExpanded)
        return;
    m_sidebarCollapseTimer.cancel();
    m_sidebarCollapseTimer =
        Scheduler::current().singleShot(kSidebarCollapseDelay, this, [this] { setSidebarExpanded(false); });
}

void HomeShellState::setSidebarExpanded(bool value)
{
    m_sidebarExpandTimer.cancel();
    m_sidebarCollapseTimer.cancel();
    if (m_sidebarExpanded != value) {
        m_sidebarExpanded = value;
        Q_EMIT changed();
    }
}

QCoro::Task<> HomeShellState::loadSession()
{
    QPointer<HomeShellState> self(this);
    const PersistedState state = co_await m_stateStore.load();
    if (!self)
        co_return;
    m_session = state.session;
    Q_EMIT changed();
    Q_EMIT sessionChanged();
    restartSessionProbeTicker();
    Q_EMIT subscriptionRefreshRequested();
}

QCoro::Task<> HomeShellState::persistSession(std::optional<Session> session)
{
    QPointer<HomeShellState> self(this);
    const quint64 ticket = m_nextPersistTicket++;
    while (self && m_servingPersistTicket != ticket)
        co_await qCoro(this, &HomeShellState::persistTurnChanged);
    if (!self)
        co_return;
    const auto nextTurn = [self] {
        if (self) {
            ++self->m_servingPersistTicket;
            Q_EMIT self->persistTurnChanged();
        }
    };
    try {
        const PersistedState current = co_await m_stateStore.load();
        PersistedState next = current;
        next.session = session;
        co_await m_stateStore.save(next);
    } catch (...) {
        nextTurn();
        throw;
    }
    nextTurn();
    if (!self)
        co_return;
    m_session = session;
    Q_EMIT changed();
    Q_EMIT sessionChanged();
    restartSessionProbeTicker();
    Q_EMIT subscriptionRefreshRequested();
}

void HomeShellState::restartSessionProbeTicker()
{
    m_probeTimer.cancel();
    m_probeTimer = Scheduler::Handle();
    m_probeInFlight = false;
    if (!hasValidSession())
        return;
    m_probeTimer = Scheduler::current().periodic(kProbeInterval, this, [this] {
        Detached::run(this, probeSessionIfNeeded());
    });
    Detached::run(this, probeSessionIfNeeded());
}

QCoro::Task<> HomeShellState::probeSessionIfNeeded()
{
    if (m_probeInFlight || !hasValidSession() || trimmedApiBase().isEmpty())
        co_return;
    QPointer<HomeShellState> self(this);
    m_probeInFlight = true;
    const Session probed = *m_session;
    bool stillValid = true;
    try {
        stillValid = co_await m_api->probeSession(trimmedApiBase(), probed);
        if (!self)
            co_return;
        if (!stillValid) {
            SessionInvalidationSignal signal;
            signal.sessionToken = probed.sessionToken;
            signal.userId = probed.userId;
            signal.message = kSessionEndedNotice;
            co_await onSessionInvalidated(signal);
        }
    } catch (...) {
        if (self)
            m_probeInFlight = false;
        throw;
    }
    if (self)
        m_probeInFlight = false;
}

QCoro::Task<> HomeShellState::onSessionInvalidated(SessionInvalidationSignal signal)
{
    if (!hasValidSession())
        co_return;
    const QString token = signal.sessionToken.trimmed();
    if (token.isEmpty() || token != m_session->sessionToken.trimmed())
        co_return;
    if (signal.userId && *signal.userId > 0 && *signal.userId != m_session->userId)
        co_return;
    QPointer<HomeShellState> self(this);
    co_await persistSession(std::nullopt);
    if (!self)
        co_return;
    const QString message = signal.message.value_or(QString()).trimmed();
    showNotice(message.isEmpty() ? kSessionEndedNotice : message);
}
