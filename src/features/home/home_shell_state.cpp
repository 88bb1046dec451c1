/*
 * Runs the shell's asynchronous work and announces the results through signals. start() subscribes
 * to invalidations, then loads the session and the menus side by side. Loading or storing a
 * session updates m_session, emits the signals, restarts the probe and refreshes the subscription
 * days. A failed probe and an outside invalidation both end in onSessionInvalidated, which stores
 * an empty session through persistSession. Coroutines that touch members after a wait hold a
 * Guarded pointer and test it on resuming, since the object may have been destroyed meanwhile.
 */
#include "features/home/home_shell_state.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"

#include "core/logging/bug_report_service.h"

#include <QCoroSignal>
#include <algorithm>
#include <QSet>

const QString HomeShellState::kSessionEndedNotice = QStringLiteral("نشست شما باطل شده است. لطفا دوباره وارد شوید.");

// The callback given to m_navigation reads m_session, which is declared later and so is not yet
// constructed at that point. It may be stored during construction but not called.
HomeShellState::HomeShellState(QString apiBase, QObject *parent)
    : QObject(parent), m_apiBase(std::move(apiBase)), m_api(std::make_unique<DesktopApiService>()),
      m_navigation([this] { return hasValidSession(); }), m_updateService(std::make_unique<AppUpdateService>())
{ }

HomeShellState::~HomeShellState()
{
    m_probeTimer.cancel();
    QObject::disconnect(m_invalidationSubscription);
    // The services close their clients; nothing awaits them any more.
    Detached::run(m_api->dispose());
    Detached::run(m_updateService->dispose());
}

void HomeShellState::start()
{
    // Subscribed before the load begins. A signal that arrives before a session is present is
    // ignored by onSessionInvalidated.
    m_invalidationSubscription = SessionInvalidationBus::listen(
        this, [this](const SessionInvalidationSignal &s) { Detached::run(this, onSessionInvalidated(s)); });
    Detached::run(this, loadSession());
    Detached::run(this, loadMenuTaxonomy());
}

QString HomeShellState::accountLabel() const
{
    if (hasValidSession())
        return QStringLiteral("کاربر #") + QString::number(m_session->userId);
    return QStringLiteral("مهمان");
}

// The flags are independent and handled in a fixed order: sign-in, rebuild, subscription refresh,
// notice. A single outcome can trigger several of them, such as an artist launch that both
// rebuilds and shows a notice.
void HomeShellState::apply(const HomeShellNavigation::Outcome &outcome)
{
    if (outcome.openAuth)
        Q_EMIT loginRequired(false);
    if (outcome.changed)
        Q_EMIT changed();
    if (outcome.refreshSubscription)
        Detached::run(this, refreshSubscriptionStatus());
    if (outcome.notice)
        showNotice(*outcome.notice);
}

void HomeShellState::showNotice(const QString &text)
{
    Q_EMIT noticeRequested(text);
}

QCoro::Task<> HomeShellState::loadSession()
{
    const Guarded self(this);
    const PersistedState state = co_await m_stateStore.load();
    if (!self)
        co_return;
    // Set before the signals, so that directly connected slots already read the loaded session.
    m_session = state.session;
    Q_EMIT changed();
    Q_EMIT sessionChanged();
    restartSessionProbeTicker();
    Detached::run(this, refreshSubscriptionStatus());
}

namespace {

// A free coroutine rather than a coroutine lambda: its parameters live in its own frame, whereas a
// lambda's captures would be lost if the std::function were destroyed during the wait. If the
// state is already gone, the task completes without storing anything.
QCoro::Task<> persistThrough(Guarded<HomeShellState> state, std::optional<Session> session)
{
    if (state)
        co_await state->persistSession(std::move(session));
}

} // namespace

std::function<QCoro::Task<>(std::optional<Session>)> HomeShellState::sessionHandOver()
{
    const Guarded self(this);
    return [self](std::optional<Session> session) { return persistThrough(self, std::move(session)); };
}

QCoro::Task<> HomeShellState::persistSession(std::optional<Session> session)
{
    const Guarded self(this);
    // Each call takes the next number and waits until it is served. With tickets 0, 1 and 2 handed
    // out, ticket 2 sleeps through the end of 0 and goes on after the end of 1.
    const quint64 ticket = m_nextPersistTicket++;
    // A loop, because the signal wakes every waiter and just one of them holds the number now
    // being served.
    while (self && m_servingPersistTicket != ticket)
        co_await qCoro(this, &HomeShellState::persistTurnChanged);
    if (!self)
        co_return;
    // Has to run after success and after failure alike; a skipped turn would leave all later
    // tickets waiting.
    const auto nextTurn = [self] {
        if (self) {
            ++self->m_servingPersistTicket;
            Q_EMIT self->persistTurnChanged();
        }
    };
    try {
        // Loads the stored state afresh and replaces the session alone, so the other persisted
        // fields are written back as they were read.
        const PersistedState current = co_await m_stateStore.load();
        PersistedState next = current;
        next.session = session;
        co_await m_stateStore.save(next);
    } catch (...) {
        // The turn passes on before the error reaches the caller. m_session keeps its old value,
        // since it changes after a successful save.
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
    Detached::run(this, refreshSubscriptionStatus());
}

void HomeShellState::restartSessionProbeTicker()
{
    m_probeTimer.cancel();
    m_probeTimer = Scheduler::Handle();
    // A probe of the previous session may still be waiting. Clearing the flag lets the new
    // session's first probe start instead of being skipped.
    m_probeInFlight = false;
    if (!hasValidSession())
        return;
    m_probeTimer =
        Scheduler::current().periodic(kProbeInterval, this, [this] { Detached::run(this, probeSessionIfNeeded()); });
    // Checks at once, rather than leaving the first check to the periodic timer.
    Detached::run(this, probeSessionIfNeeded());
}

QCoro::Task<> HomeShellState::probeSessionIfNeeded()
{
    // Ticks that come while a probe is waiting are dropped, so a slow answer does not pile up
    // requests.
    if (m_probeInFlight || !hasValidSession() || trimmedApiBase().isEmpty())
        co_return;
    const Guarded self(this);
    m_probeInFlight = true;
    // A copy, because m_session can be replaced or cleared during the wait.
    const Session probed = *m_session;
    bool stillValid = true;
    try {
        stillValid = co_await m_api->probeSession(trimmedApiBase(), probed);
        if (!self)
            co_return;
        if (!stillValid) {
            // Carries the token that was probed, not the current one. If the user signed in again
            // meanwhile, the tokens differ and onSessionInvalidated leaves the new session alone.
            SessionInvalidationSignal signal;
            signal.sessionToken = probed.sessionToken;
            signal.userId = probed.userId;
            signal.message = kSessionEndedNotice;
            co_await onSessionInvalidated(signal);
        }
    } catch (...) {
        // Without this reset, one failed request would make later ticks return early until the
        // ticker is restarted.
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
    // A signal without a token, or with another session's token, is ignored; surrounding spaces do
    // not count.
    const QString token = signal.sessionToken.trimmed();
    if (token.isEmpty() || token != m_session->sessionToken.trimmed())
        co_return;
    // The user id is a second test that applies when it is positive. A missing or zero id leaves
    // the decision to the token.
    if (signal.userId && *signal.userId > 0 && *signal.userId != m_session->userId)
        co_return;
    const Guarded self(this);
    // Stored before the notice is shown; if the store fails, the exception leaves here and no
    // notice appears.
    co_await persistSession(std::nullopt);
    if (!self)
        co_return;
    // The service's own words, whatever they say; the shell's text only when it said nothing.
    const QString message = signal.message.value_or(QString()).trimmed();
    showNotice(message.isEmpty() ? kSessionEndedNotice : message);
}

void HomeShellState::setApiBase(QString apiBase, bool baseChanged)
{
    // Taken over even when baseChanged is false, since the caller decides whether the difference
    // matters.
    m_apiBase = std::move(apiBase);
    if (!baseChanged)
        return;
    // Emptied at once, so the old base's menus are not shown while the new ones load or if that
    // load fails.
    m_menus = ShellMenus();
    Q_EMIT changed();
    Detached::run(this, loadMenuTaxonomy());
    Detached::run(this, BugReportService::instance().flushPending(m_apiBase));
}

QString HomeShellState::subscriptionLabel() const
{
    return m_subscriptionDays < 1 ? QStringLiteral("خرید اشتراک") : QStringLiteral("تمدید اشتراک");
}

QCoro::Task<> HomeShellState::refreshSubscriptionStatus()
{
    const Guarded self(this);
    if (!hasValidSession()) {
        // Signals on a real change alone, so repeated calls while signed out cause no rebuilds.
        if (m_subscriptionDays != 0) {
            m_subscriptionDays = 0;
            Q_EMIT changed();
        }
        co_return;
    }
    const QString base = trimmedApiBase();
    if (base.isEmpty())
        co_return;
    // Kept to compare with the session that is current when the answer arrives.
    const Session asked = *m_session;
    std::optional<qint64> daysLeft;
    try {
        const SubscribersResponse response = co_await m_api->fetchSubscribers(base, asked);
        daysLeft = response.daysLeft;
    } catch (...) {
        co_return; // the days stay as they were
    }
    // An answer for a session that has ended or been replaced meanwhile is not this session's.
    if (!self || !hasValidSession() || m_session->userId != asked.userId
        || m_session->sessionToken != asked.sessionToken)
        co_return;
    // Clamped as a 64-bit value before narrowing to int: a missing value or -3 gives 0, and 250000
    // gives 99999.
    const int days = int(std::clamp<qint64>(daysLeft.value_or(0), 0, 99'999));
    if (days != m_subscriptionDays) {
        m_subscriptionDays = days;
        Q_EMIT changed();
    }
}

QCoro::Task<> HomeShellState::loadMenuTaxonomy()
{
    const QString base = trimmedApiBase();
    if (base.isEmpty())
        co_return;
    const Guarded self(this);
    std::optional<TaxonomyData> taxonomy;
    try {
        taxonomy = co_await m_api->fetchTaxonomy(base);
    } catch (...) {
        co_return; // the menus stay as they were
    }
    // An answer for a base that is no longer ours is dropped.
    if (!self || !taxonomy || trimmedApiBase() != base)
        co_return;
    m_menus = buildMenuLists(*taxonomy);
    Q_EMIT changed();
}

namespace {
// A section absent from the taxonomy becomes an empty list, so the builders need no case for it.
QList<TaxonomyOption> optionsOf(const std::optional<TaxonomySection> &section)
{
    return section ? section->options : QList<TaxonomyOption>();
}
} // namespace

QList<TopCommandArchiveSelection> HomeShellState::buildCategoryMenuItems(const QList<TaxonomyOption> &options)
{
    QList<TopCommandArchiveSelection> items;
    QSet<QString> taken;
    for (const TaxonomyOption &option : options) {
        const QString slug = option.slug.value_or(QString()).trimmed();
        const QString name = option.name.value_or(QString()).trimmed();
        // The slug comparison is case-sensitive. An entry with a blank name is skipped before its
        // slug is recorded, so a later entry with the same slug and a proper name still gets in.
        if (slug.isEmpty() || name.isEmpty() || taken.contains(slug))
            continue;
        taken.insert(slug);
        items.append(TopCommandArchiveSelection{TopCommandArchiveSection::categories, name, slug});
    }
    return items;
}

QList<TopCommandArchiveSelection> HomeShellState::buildNamedMenuItems(TopCommandArchiveSection section,
                                                                      const QList<TaxonomyOption> &options)
{
    QList<TopCommandArchiveSelection> items;
    QSet<QString> taken;
    for (const TaxonomyOption &option : options) {
        const QString name = option.name.value_or(QString()).trimmed();
        // Options are told apart by name here, so two with different slugs and the same trimmed
        // name become one item.
        if (name.isEmpty() || taken.contains(name))
            continue;
        taken.insert(name);
        items.append(TopCommandArchiveSelection{section, name, name});
    }
    return items;
}

ShellMenus HomeShellState::buildMenuLists(const TaxonomyData &taxonomy)
{
    ShellMenus lists;
    lists.categoryItems = buildCategoryMenuItems(optionsOf(taxonomy.category));
    // Film and series genres are built separately with their own section tags, so one genre name
    // can appear in both lists.
    lists.movieGenreItems = buildNamedMenuItems(TopCommandArchiveSection::movieArchive, optionsOf(taxonomy.genre));
    lists.seriesGenreItems =
        buildNamedMenuItems(TopCommandArchiveSection::seriesArchive, optionsOf(taxonomy.seriesGenre));
    lists.countryItems = buildNamedMenuItems(TopCommandArchiveSection::countries, optionsOf(taxonomy.country));
    lists.languageItems = buildNamedMenuItems(TopCommandArchiveSection::languages, optionsOf(taxonomy.language));
    return lists;
}

void HomeShellState::afterFirstFrame()
{
    Detached::run(this, BugReportService::instance().flushPending(m_apiBase));
    // Limits the startup check to one per state object, while the report flush above runs on each
    // call.
    if (!m_startupUpdateCheckDone) {
        m_startupUpdateCheckDone = true;
        Detached::run(this, checkForUpdates(false));
    }
}

QCoro::Task<> HomeShellState::checkForUpdates(bool manual)
{
    // Startup and manual checks share this flag. It stays set while the dialog is awaited, so a
    // manual check during that time returns without a notice.
    if (m_updateCheckRunning)
        co_return;
    const QString base = trimmedApiBase();
    // Tested before the flag is set, so this early return cannot leave the check marked as
    // running.
    if (base.isEmpty()) {
        if (manual)
            showNotice(QStringLiteral("آدرس سرور برای بررسی بروزرسانی در دسترس نیست."));
        co_return;
    }
    const Guarded self(this);
    m_updateCheckRunning = true;
    std::exception_ptr failure;
    QString failureStack;
    try {
        const AppUpdateInfo info = co_await m_updateService->checkForUpdate(base);
        if (self) {
            if (!info.updateAvailable) {
                if (manual)
                    showNotice(QStringLiteral("نسخه فعلی برنامه به\u200Cروز است."));
            } else if (!m_updateDialogOpen && m_updateDialog) {
                m_updateDialogOpen = true;
                std::optional<QString> result;
                try {
                    result = co_await m_updateDialog(info);
                } catch (...) {
                    // Cleared before rethrowing, so a later check can open the dialog again. The
                    // outer handler then treats a dialog failure like a failed check.
                    if (self)
                        m_updateDialogOpen = false;
                    throw;
                }
                if (self) {
                    m_updateDialogOpen = false;
                    // The dialog may return a text to show; no value or a blank one means no
                    // notice.
                    const QString text = result.value_or(QString()).trimmed();
                    if (!text.isEmpty())
                        showNotice(text);
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
        failureStack = BugReportService::currentStackTrace();
    }
    if (!self)
        co_return;
    if (failure) {
        // Failures are reported for both kinds of check, but only a manual one tells the user.
        Detached::run(BugReportService::instance().captureError(failure, failureStack, QStringLiteral("error"),
                                                                QStringLiteral("update_check")));
        if (manual)
            showNotice(QStringLiteral("بررسی بروزرسانی انجام نشد. دوباره تلاش کنید."));
    }
    // Success and failure both arrive here, so the next check can run.
    m_updateCheckRunning = false;
}
