#pragma once

#include "core/models/session.h"
#include "core/network/session_invalidation.h"
#include "core/storage/persisted_state_store.h"
#include "core/time/scheduler.h"
#include "features/home/home_shell_navigation.h"
#include "core/models/navigation_types.h"
#include "core/models/library_models.h"
#include "core/services/update/app_update_service.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// The home shell's state, apart from its widgets: the signed-in session (load, store, the 30 s
// probe and the reaction to invalidation), the navigation fields, the subscription days, the menu
// taxonomy, the update check and the notices. The home screen renders from it and rebuilds on changed().
class HomeShellState : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kProbeInterval = std::chrono::seconds(30);
    static const QString kSessionEndedNotice;

    explicit HomeShellState(QString apiBase, QObject *parent = nullptr);
    ~HomeShellState() override;

    // Starts listening for invalidations and loads the session (the shell's first build).
    void start();

    QString trimmedApiBase() const { return m_apiBase.trimmed(); }
    DesktopApiService &api() { return *m_api; }

    const std::optional<Session> &session() const { return m_session; }
    bool hasValidSession() const { return m_session && m_session->isValid(); }
    QString accountLabel() const;

    HomeShellNavigation &navigation() { return m_navigation; }
    const HomeShellNavigation &navigation() const { return m_navigation; }
    // Applies a navigation outcome: rebuild, sign-in page, notice, subscription refresh.
    void apply(const HomeShellNavigation::Outcome &outcome);

    // New view data: another (trimmed) API base drops the menus and loads them again.
    void setApiBase(QString apiBase, bool baseChanged);

    // The top bar's subscription pill, from the days behind it.
    QString subscriptionLabel() const;
    QCoro::Task<> refreshSubscriptionStatus();

    // The mega menu's five lists, built from the taxonomy (empty until it has loaded).
    ShellMenus menuLists() const { return m_menus; }
    QCoro::Task<> loadMenuTaxonomy();
    // Categories: trimmed slug and name both needed, first of a slug wins. Named lists: the trimmed
    // name is label and value, first of a name wins.
    static QList<TopCommandArchiveSelection> buildCategoryMenuItems(const QList<TaxonomyOption> &options);
    static QList<TopCommandArchiveSelection> buildNamedMenuItems(TopCommandArchiveSection section,
                                                                 const QList<TaxonomyOption> &options);
    static ShellMenus buildMenuLists(const TaxonomyData &taxonomy);

    // The update check: manual when the user taps the version label. The dialog is the frame's.
    AppUpdateService &updateService() { return *m_updateService; }
    using UpdateDialog = std::function<QCoro::Task<std::optional<QString>>(AppUpdateInfo info)>;
    void setUpdateDialog(UpdateDialog dialog) { m_updateDialog = std::move(dialog); }
    QCoro::Task<> checkForUpdates(bool manual);
    // The first frame has been painted: flush pending reports, check once for an update.
    void afterFirstFrame();

    QCoro::Task<> loadSession();
    // Stores the session (none after sign-out or invalidation); saves are serialised, so an older
    // store cannot land after a newer one. Failures reach the caller.
    QCoro::Task<> persistSession(std::optional<Session> session);
    // What the sign-in page and the user panel hand a new session (none after sign-out) to: it is
    // stored through this state while the state lives; the task completes once it is stored.
    std::function<QCoro::Task<>(std::optional<Session>)> sessionHandOver();
    QCoro::Task<> probeSessionIfNeeded();
    QCoro::Task<> onSessionInvalidated(SessionInvalidationSignal signal);
    void restartSessionProbeTicker();

    void showNotice(const QString &text);

    // The subscription days behind the pill, 0..99999 (0 without a valid session), whether the
    // session probe's ticker runs, and whether a probe is on its way.
    int subscriptionDays() const { return m_subscriptionDays; }
    bool probeRunning() const { return m_probeTimer.active(); }
    bool probeInFlight() const { return m_probeInFlight; }

Q_SIGNALS:
    // Something the frame shows changed: rebuild.
    void changed();
    // A transient bar at the bottom of the window (4 s).
    void noticeRequested(const QString &text);
    // Open the sign-in page (the frame pushes it).
    void loginRequired(bool openEasyLogin);
    // A session was loaded or stored (sections reload on it).
    void sessionChanged();

private:
    QString m_apiBase;
    PersistedStateStore m_stateStore;
    std::unique_ptr<DesktopApiService> m_api;
    HomeShellNavigation m_navigation;
    std::optional<Session> m_session;
    std::unique_ptr<AppUpdateService> m_updateService;
    int m_subscriptionDays = 0;
    ShellMenus m_menus;
    UpdateDialog m_updateDialog;
    bool m_probeInFlight = false;
    bool m_startupUpdateCheckDone = false;
    bool m_updateCheckRunning = false;
    bool m_updateDialogOpen = false;
    Scheduler::Handle m_probeTimer;
    QMetaObject::Connection m_invalidationSubscription;
    // Serial chain of session stores: tickets handed out and the one being served.
    quint64 m_nextPersistTicket = 0;
    quint64 m_servingPersistTicket = 0;

Q_SIGNALS:
    void persistTurnChanged();
};
