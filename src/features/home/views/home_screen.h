#pragma once

#include "features/home/home_feed_plan.h"
#include "features/home/home_shell_state.h"
#include "core/models/home_models.h"
#include "features/title/title_page_bundle.h"
#include "ui/chrome/top_command_bar_types.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>

#include <QCoroTask>

class ArchiveDesktopScreen;
struct ArchiveDesktopScreenParams;
class HistoryDesktopScreen;
struct HistoryDesktopScreenParams;
class ArtistsDesktopScreen;
class FaqDesktopScreen;
class ListsArchiveDesktopScreen;
class QStackedWidget;
class WidthFittedScrollArea;
class PlaySettingsDesktopScreen;
class PurchaseDesktopScreen;
class RightSidebar;
class SidebarFrame;
class SidebarHoverTimers;
class TopCommandBar;
class TopChartDesktopScreen;
class WatchlistDesktopScreen;
class UserPanelDesktopScreen;
struct UserPanelParams;
class WindowCaptionBar;

// The home shell: the main view after start-up and the root of everything the user sees. It holds
// the caption bar, the top command bar and, below them, the fourteen hosted sections (one shown)
// beside the right sidebar; it pushes the title page and the sign-in page over itself.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(HomeViewData viewData, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // The shell rebuilt with new view data (another API base reloads the menus).
    void setViewData(HomeViewData viewData);
    const HomeViewData &viewData() const { return m_viewData; }

    HomeShellState &state() { return *m_state; }
    // The hosted section at an index (tests find the sections through it).
    QWidget *sectionWidget(int index) const;
    int currentSection() const;

    // The navigation operations, as the chrome and the sections call them.
    void handleSidebarSelected(int index);
    void openPurchaseSection();
    void openPlaySettingsSection();
    void openUserPanelSection();
    void handleTopMenuAction(TopCommandMenuAction action);
    void handleTopArchiveSelection(const TopCommandArchiveSelection &entry);
    void openArchiveSection();
    void openArchiveForRail(const HomeRail &rail);
    void openArchiveBySearch(const QString &query);
    void openArchiveByArtist(const QString &name, const QString &displayName);
    void openArchiveByUserList(qint64 listId);
    void openSingleFromList(qint64 postId, const QString &title, const std::optional<QString> &imageUrl);
    void openSingle(const HomeMediaItem &item);
    void openLiveSearchDialog();
    // Completes when the pushed page has closed.
    QCoro::Task<> openSingleRoute(HomeMediaItem item);
    QCoro::Task<> openAuthScreen(bool openEasyLogin = false);
    // What the shell hands every page it pushes: its sign-in opener, section and menu handlers and
    // the five menu lists.
    PushedPageBundle pushedPageBundle();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> startDownloads();
    void rebuild();
    void rebuildFeed();
    void updateSections();
    ArchiveDesktopScreenParams archiveParams();
    HistoryDesktopScreenParams historyParams();
    void afterFirstFrame();
    UserPanelParams userPanelParams();

    HomeViewData m_viewData;
    HomeShellState *m_state;
    WindowCaptionBar *m_caption = nullptr;
    TopCommandBar *m_topBar = nullptr;
    RightSidebar *m_sidebar = nullptr;
    SidebarFrame *m_frame = nullptr;
    SidebarHoverTimers *m_hover = nullptr;
    QStackedWidget *m_sections = nullptr;
    WidthFittedScrollArea *m_feed = nullptr;
    UserPanelDesktopScreen *m_userPanel = nullptr;
    ArchiveDesktopScreen *m_archive = nullptr;
    WatchlistDesktopScreen *m_watchlist = nullptr;
    HistoryDesktopScreen *m_history = nullptr;
    std::array<TopChartDesktopScreen *, 3> m_charts{};
    FaqDesktopScreen *m_faq = nullptr;
    PurchaseDesktopScreen *m_purchase = nullptr;
    PlaySettingsDesktopScreen *m_playSettings = nullptr;
    ListsArchiveDesktopScreen *m_lists = nullptr;
    ArtistsDesktopScreen *m_artists = nullptr;
    bool m_firstFrameSeen = false;
    QStringList m_heldNotices;
};
