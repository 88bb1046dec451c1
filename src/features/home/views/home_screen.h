#pragma once

#include "features/home/home_feed_plan.h"
#include "features/home/home_shell_state.h"
#include "core/models/home_models.h"
#include "core/models/navigation_types.h"
#include "ui/navigation/navigator.h"
#include "ui/navigation/screen_context.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include <QCoroTask>

class QStackedWidget;
class WidthFittedScrollArea;
class RightSidebar;
class SidebarFrame;
class SidebarHoverTimers;
class TopCommandBar;
class WindowCaptionBar;

// The home shell's view: the main view after start-up and the root of everything the user sees. It
// holds the caption bar, the top command bar and, below them, the fourteen hosted sections (one
// shown; the feed is its own, the others are handed in by whoever composes the shell) beside the
// right sidebar. Everything it opens beyond its own sections goes through its navigator.
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomeScreen(HomeViewData viewData, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // Composition, before start(): the navigator, the sections after the feed in their order, and
    // what hands the sections their inputs (called on every rebuild, before the section asked for
    // shows, so a section that starts over on being opened does so before its view asks for more of
    // what it held).
    void setNavigator(Navigator *navigator);
    void addSection(Section section, QWidget *widget);
    void setSectionInputs(std::function<void()> update) { m_sectionInputs = std::move(update); }
    // The first build: the feed, the chrome, the session load and the downloads' resume.
    void start();

    const HomeViewData &viewData() const { return m_viewData; }
    HomeShellState &state() { return *m_state; }
    // What the shell's sections receive now.
    ScreenContext context();
    // What a page pushed by the shell receives now.
    PageOpener pushedPageOpener();

    // The navigation operations, as the chrome and the sections call them.
    void handleSidebarSelected(Section section);
    void openPurchaseSection();
    void openPlaySettingsSection();
    void openUserPanelSection();
    void handleTopMenuAction(TopCommandMenuAction action);
    void handleTopArchiveSelection(const TopCommandArchiveSelection &entry);
    void openArchiveSection();
    void openArchiveForRail(const HomeRail &rail);
    void openArchiveWithSeed(ArchiveLaunchSeed seed);
    void openArchiveBySearch(const QString &query);
    void openArchiveByArtist(const QString &name, const QString &displayName);
    void openArchiveByUserList(qint64 listId);
    void openTitle(const TitleRef &title);
    void openLiveSearchDialog();
    // A title page the shell opened has closed.
    void titlePageClosed();
    // Completes when the pushed page has closed.
    QCoro::Task<> openTitleRoute(TitleRef title);
    QCoro::Task<> openAuthScreen(bool openEasyLogin = false);

protected:
    void showEvent(QShowEvent *event) override;
    // Tab goes through the sidebar, then the top bar, then the section shown, each in reading order.
    bool focusNextPrevChild(bool next) override;

private:
    QCoro::Task<> startDownloads();
    void rebuild();
    void rebuildFeed();
    void afterFirstFrame();

    HomeViewData m_viewData;
    HomeShellState *m_state;
    QPointer<Navigator> m_navigator;
    std::function<void()> m_sectionInputs;
    WindowCaptionBar *m_caption = nullptr;
    TopCommandBar *m_topBar = nullptr;
    RightSidebar *m_sidebar = nullptr;
    SidebarFrame *m_frame = nullptr;
    SidebarHoverTimers *m_hover = nullptr;
    QStackedWidget *m_sections = nullptr;
    WidthFittedScrollArea *m_feed = nullptr;
    bool m_started = false;
    bool m_firstFrameSeen = false;
    QStringList m_heldNotices;
};
