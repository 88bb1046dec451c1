#pragma once

#include "core/models/session.h"
#include "core/models/account_models.h"
#include "core/models/support_models.h"
#include "features/account/rules/ticket_drafts.h"
#include "features/account/views/user_panel_parts.h"
#include "ui/navigation/screen_context.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class DesktopApiService;
class EditProfileDesktopScreen;
class PanelActionButton;
class PanelTabChip;
class PaymentHistoryDesktopScreen;
class QStackedWidget;
class SubscriptionOverviewCard;
class TicketSupportDesktopScreen;
class UserPanelHeader;
class UserPanelOverviewPane;

// The signed-in user's account panel (section 13 of the home shell): a fixed header with the
// user's identity, six section chips and the sign-out button, and below it one of six parts: the
// overview or one of the hosted screens (tickets, payments, the user's lists, content requests,
// profile editing). All parts are built at once and keep their state while hidden.
class UserPanelDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Section { overview, tickets, payments, lists, requests, editProfile };
    static constexpr int kSectionCount = 6;
    static constexpr int kRecentTickets = 3;
    static constexpr int kHeaderRowWidth = 1080;
    static constexpr int kCardsRowWidth = 1220;
    static constexpr int kSocialRowWidth = 980;
    static constexpr int kGridThreeColumns = 1320;
    static constexpr int kGridTwoColumns = 860;
    static constexpr int kActionCardHeight = 126;
    // The space between the section's edges and the panel.
    static constexpr int kPageMargin = 24;
    // Where the social tiles lead when the server names no address of its own.
    static const QString kTelegramFallbackUrl;
    static const QString kInstagramFallbackUrl;

    // Stores the session it is given (none after sign-out); completes when stored.
    using SessionHandOver = std::function<QCoro::Task<>(std::optional<Session>)>;

    // The shell's context (its sign-in page, sections and title pages are asked of its navigator)
    // and where a new session is handed over.
    UserPanelDesktopScreen(ScreenContext context, SessionHandOver onSessionChanged, QWidget *parent = nullptr);
    ~UserPanelDesktopScreen() override;

    // The shell's context again: another trimmed base, user id or token reloads the overview; the
    // hosted screens get theirs and decide for themselves.
    void setContext(ScreenContext context);

    QCoro::Task<> refreshOverview();
    QCoro::Task<> logout();
    void openRecentTicket(const SupportTicketSummary &ticket);
    void setSection(Section section);
    QCoro::Task<> openExternalLink(QString title, QString url);

    // The payments part (nullptr without a usable session).
    PaymentHistoryDesktopScreen *paymentsPart() const;

    static QString sectionLabel(Section section);

    // For tests: the overview and the recent tickets as loaded, whether the sign-out runs, how often
    // a ticket was asked for, the overview actions' labels in order, and the layout chosen for the
    // width (the header as a row, the action grid's columns, the cards and social tiles in a row);
    // the section shown, whether the overview loads and its failure as held (the tab chips and the
    // state view are painted), and the hosted parts (they have no names of their own).
    Section section() const { return m_section; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    // The hosted parts (nullptr without a usable session).
    QWidget *part(Section section) const;
    TicketSupportDesktopScreen *ticketsPart() const;
    EditProfileDesktopScreen *editProfilePart() const;
    const std::optional<UserPanelOverview> &overview() const { return m_overview; }
    const QList<SupportTicketSummary> &recentTickets() const { return m_recentTickets; }
    bool isLoggingOut() const { return m_loggingOut; }
    int ticketRequestSerial() const { return m_ticketRequestSerial; }
    // The labels of the nine overview actions, in order.
    QStringList overviewActionLabels() const;
    // The header's identity and controls stand side by side (else stacked).
    bool headerIsRow() const;
    int actionGridColumns() const;
    bool cardsInRow() const;
    bool socialInRow() const;

Q_SIGNALS:
    void rendered();

private:
    friend class UserPanelOverviewPane;
    bool hasUsableSession() const;
    void render();
    void ensureContent();
    void dropContent();
    void updateParts();
    UserPanelParts::PartInputs partInputs() const;
    void renderOverview();
    QWidget *buildOverviewList(int width);
    struct ActionItem;
    QList<ActionItem> buildOverviewActions() const;

    ScreenContext m_context;
    SessionHandOver m_onSessionChanged;
    Section m_section = Section::overview;
    std::optional<UserPanelOverview> m_overview;
    QList<SupportTicketSummary> m_recentTickets;
    bool m_loading = false;
    bool m_loggingOut = false;
    std::optional<QString> m_errorMessage;
    std::optional<qint64> m_externalTicketId;
    int m_ticketRequestSerial = 0;
    // The support section's unsent texts, for each user: they outlive a session (the hosted
    // screens do not).
    std::unique_ptr<TicketDrafts> m_ticketDrafts = std::make_unique<TicketDrafts>();
    quint64 m_loadSequence = 0;

    QStackedWidget *m_modes;
    QWidget *m_signedOut = nullptr;
    QWidget *m_content = nullptr;
    UserPanelHeader *m_header = nullptr;
    QStackedWidget *m_parts = nullptr;
    UserPanelOverviewPane *m_overviewPane = nullptr;
    std::array<QWidget *, kSectionCount> m_partWidgets{};
    SubscriptionOverviewCard *m_subscriptionCard = nullptr;
};
