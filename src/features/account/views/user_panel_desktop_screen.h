#pragma once

#include "core/models/session.h"
#include "features/account/user_panel_desktop_screen_state.h"
#include "features/account/views/user_panel_parts.h"
#include "ui/navigation/screen_context.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <array>

#include <QCoroTask>

class QStackedWidget;
class SubscriptionOverviewCard;
class UserPanelHeader;
class UserPanelOverviewPane;

// The signed-in user's account panel (section 13 of the home shell): a fixed header with the
// user's identity, six section chips and the sign-out button, and below it one of six parts: the
// overview or one of the hosted screens (tickets, payments, the user's lists, content requests,
// profile editing). All parts are built at once and keep their state while hidden. The panel draws
// from its state and hands it the user's clicks.
class UserPanelDesktopScreen : public QWidget
{
    Q_OBJECT
public:
    using Section = UserPanelDesktopScreenState::Section;
    static constexpr int kSectionCount = UserPanelDesktopScreenState::kSectionCount;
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

    using SessionHandOver = UserPanelDesktopScreenState::SessionHandOver;

    // The shell's context (its sign-in page, sections and title pages are asked of its navigator)
    // and where a new session is handed over.
    UserPanelDesktopScreen(ScreenContext context, SessionHandOver onSessionChanged, QWidget *parent = nullptr);
    ~UserPanelDesktopScreen() override;

    // The shell's context again: another trimmed base, user id or token reloads the overview; the
    // hosted screens get theirs and decide for themselves.
    void setContext(ScreenContext context);

    UserPanelDesktopScreenState &state() { return *m_state; }

    // Opens one of the service's pages in the browser and tells in the window's message bar
    // whether it opened.
    QCoro::Task<> openExternalLink(QString title, QString url);

Q_SIGNALS:
    void rendered();

private:
    friend class UserPanelOverviewPane;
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
    UserPanelDesktopScreenState *m_state;

    QStackedWidget *m_modes;
    QWidget *m_signedOut = nullptr;
    QWidget *m_content = nullptr;
    UserPanelHeader *m_header = nullptr;
    QStackedWidget *m_parts = nullptr;
    UserPanelOverviewPane *m_overviewPane = nullptr;
    std::array<QWidget *, kSectionCount> m_partWidgets{};
    SubscriptionOverviewCard *m_subscriptionCard = nullptr;
};
