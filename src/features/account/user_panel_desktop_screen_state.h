#pragma once

#include "core/models/account_models.h"
#include "core/models/session.h"
#include "core/models/support_models.h"
#include "features/account/rules/ticket_drafts.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// What the user panel works from: the shell's API base (untrimmed), its service (not owned) and
// the session of the moment.
struct UserPanelStateParams
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
};

// The user panel's state, apart from its widgets: the part shown, the overview and the recent
// tickets of the last successful load, whether a load or the sign-out runs, the last load's
// failure, and the ticket handed to the tickets part with the serial that tells it to open it. The
// section, the ticket hand-off and the unsent ticket texts outlive a session. The panel draws from
// it on changed(); every change after an await is made only while the state lives, and the answer
// of a load overtaken by a newer one is dropped.
class UserPanelDesktopScreenState : public QObject
{
    Q_OBJECT
public:
    enum class Section { overview, tickets, payments, lists, requests, editProfile };
    static constexpr int kSectionCount = 6;
    static constexpr int kRecentTickets = 3;

    // Stores the session it is given (none after sign-out); completes when stored.
    using SessionHandOver = std::function<QCoro::Task<>(std::optional<Session>)>;

    UserPanelDesktopScreenState(UserPanelStateParams params, SessionHandOver onSessionChanged,
                                QObject *parent = nullptr);
    ~UserPanelDesktopScreenState() override;

    // Loads the overview (without waiting).
    void start();
    // New parameters are told as a change; another trimmed base, user id or token loads the
    // overview again.
    void setParams(UserPanelStateParams params);
    const UserPanelStateParams &params() const { return m_params; }
    // A valid session and a service to ask.
    bool hasUsableSession() const;

    // The overview record and the first tickets, both together; without a session everything
    // loaded is dropped.
    QCoro::Task<> refreshOverview();
    // Drops the session, tells the server (its answer changes nothing) and asks for the sign-in
    // page; nothing while a sign-out runs.
    QCoro::Task<> logout();
    // Hands a ticket to the tickets part and shows it.
    void openRecentTicket(const SupportTicketSummary &ticket);
    void setSection(Section section);
    // The profile section saved these: the header shows them without loading the overview again.
    void takeSavedProfile(const QString &displayName, const QString &email);

    static QString sectionLabel(Section section);

    Section section() const { return m_section; }
    const std::optional<UserPanelOverview> &overview() const { return m_overview; }
    const QList<SupportTicketSummary> &recentTickets() const { return m_recentTickets; }
    bool isLoading() const { return m_loading; }
    bool isLoggingOut() const { return m_loggingOut; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<qint64> &externalTicketId() const { return m_externalTicketId; }
    int ticketRequestSerial() const { return m_ticketRequestSerial; }
    // The support section's unsent texts, for each user: they outlive a session (the hosted
    // screens do not).
    TicketDrafts *ticketDrafts() const { return m_ticketDrafts.get(); }

Q_SIGNALS:
    void changed();
    // The sign-out is done: the shell's sign-in page is asked for.
    void loginRequired();

private:
    UserPanelStateParams m_params;
    SessionHandOver m_onSessionChanged;
    Section m_section = Section::overview;
    std::optional<UserPanelOverview> m_overview;
    QList<SupportTicketSummary> m_recentTickets;
    bool m_loading = false;
    bool m_loggingOut = false;
    std::optional<QString> m_errorMessage;
    std::optional<qint64> m_externalTicketId;
    int m_ticketRequestSerial = 0;
    std::unique_ptr<TicketDrafts> m_ticketDrafts = std::make_unique<TicketDrafts>();
    quint64 m_loadSequence = 0;
};
