/*
 * Assembles the shell's window and keeps it in step with the state in m_state. A navigation
 * operation asks the current navigation for the next one and passes it to apply(); when the state
 * reports a change, rebuild() hands fresh parameters to the bar and the sidebar, lets the sections
 * take their inputs, then switches the stack. Reports that arrive before start() are dropped,
 * because start() does a full build from the state as it then is. Title pages, login and live
 * search go through the navigator and do nothing without one.
 */
#include "features/home/views/home_screen.h"

#include "core/async/guarded.h"
#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/downloads/desktop_download_manager.h"
#include "core/services/desktop_api_service.h"
#include "features/home/views/home_feed_view.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/chrome/top_command_bar.h"
#include "ui/chrome/window_caption_bar.h"
#include "ui/keyboard_navigation.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include "ui/width_fitted_scroll_area.h"

#include <QApplication>
#include <QPointer>
#include <utility>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Nav = HomeShellNavigation;

// The two archive entries map to the two genre sections, movies to genre and series to
// genreSeries. The return after the switch covers a value outside the enum.
ArchiveSeedSection seedSectionFor(TopCommandArchiveSection section)
{
    switch (section) {
    case TopCommandArchiveSection::categories:
        return ArchiveSeedSection::category;
    case TopCommandArchiveSection::movieArchive:
        return ArchiveSeedSection::genre;
    case TopCommandArchiveSection::seriesArchive:
        return ArchiveSeedSection::genreSeries;
    case TopCommandArchiveSection::countries:
        return ArchiveSeedSection::country;
    case TopCommandArchiveSection::languages:
        return ArchiveSeedSection::language;
    }
    return ArchiveSeedSection::category;
}

} // namespace

// Makes the widgets and the connections but gives them no content; that waits for start(). m_state
// is built from m_viewData.apiBase, which relies on m_viewData being declared before it in the
// class.
HomeScreen::HomeScreen(HomeViewData viewData, QWidget *parent)
    : QWidget(parent), m_viewData(std::move(viewData)), m_state(new HomeShellState(m_viewData.apiBase, this))
{
    setObjectName(QStringLiteral("home-screen"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, AppTheme::color(AppTheme::Colors::pageBackground));
    setPalette(p);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_caption = new WindowCaptionBar(this);
    m_topBar = new TopCommandBar(TopCommandBarParams(), this);
    m_topBar->setObjectName(QStringLiteral("top-command-bar"));

    m_sections = new QStackedWidget();
    m_sections->setObjectName(QStringLiteral("sections"));
    m_feed = new WidthFittedScrollArea();
    m_feed->setObjectName(QStringLiteral("home-feed"));
    // The feed takes index 0 of the stack, so the widgets from addSection() start at index 1.
    m_sections->addWidget(m_feed);

    m_sidebar = new RightSidebar(RightSidebarParams());
    m_sidebar->setObjectName(QStringLiteral("right-sidebar"));
    m_frame = new SidebarFrame(SidebarInsets::homeShell(), m_sections, m_sidebar, this);
    m_hover =
        new SidebarHoverTimers(SidebarHoverTimers::kHomeExpandDelay, SidebarHoverTimers::kHomeCollapseDelay, this);
    m_hover->attach(m_frame);
    // The new value is ignored here because rebuild() reads it from m_hover itself.
    connect(m_hover, &SidebarHoverTimers::expandedChanged, this, [this](bool) {
        if (m_started)
            rebuild();
    });

    column->addWidget(m_caption);
    column->addWidget(m_topBar);
    column->addWidget(m_frame, 1);

    connect(m_state, &HomeShellState::changed, this, [this] {
        if (m_started)
            rebuild();
    });
    // The message bar is looked up for each notice; with none found the notice is dropped.
    connect(m_state, &HomeShellState::noticeRequested, this, [this](const QString &text) {
        // A shell built behind the splash keeps its notices until it is shown.
        if (!m_firstFrameSeen) {
            m_heldNotices << text;
            return;
        }
        if (auto *bar = MessageBar::of(this))
            bar->showMessage(text);
    });
    connect(m_state, &HomeShellState::loginRequired, this,
            [this](bool easy) { Detached::run(this, openAuthScreen(easy)); });
}

void HomeScreen::setNavigator(Navigator *navigator)
{
    m_navigator = navigator;
}

// rebuild() casts a section to a stack index, so each widget has to be added when the count equals
// its enum value: with just the feed present the count is 1, and the section numbered 1 must come
// next. Q_ASSERT does nothing in a build without debug checks, where a wrong order would show the
// wrong page.
void HomeScreen::addSection(Section section, QWidget *widget)
{
    Q_ASSERT(int(section) == m_sections->count());
    m_sections->addWidget(widget);
}

// A second call does nothing. The flag goes up before the building begins, so a change reported
// from here on leads to a rebuild. The state starts after the first rebuild, when the bar and the
// sidebar already have their parameters.
void HomeScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    rebuildFeed();
    rebuild();
    m_state->start();
    // The download list loads and what was downloading resumes.
    Detached::run(this, startDownloads());
}

// The context carries the address of the state's api object, so it mustn't be used after the state
// is gone.
ScreenContext HomeScreen::context()
{
    return ScreenContext{m_viewData.apiBase, &m_state->api(), m_state->session(), m_navigator};
}

// The menus, session flag and account label are read at the time of the call, so a new opener is
// needed for each page that is pushed.
PageOpener HomeScreen::pushedPageOpener()
{
    PageOpener opener;
    opener.navigator = m_navigator;
    opener.apiBase = m_viewData.apiBase;
    opener.menus = m_state->menuLists();
    opener.hasSession = m_state->hasValidSession();
    opener.accountLabel = m_state->accountLabel();
    return opener;
}

QCoro::Task<> HomeScreen::startDownloads()
{
    // The shell may be destroyed while the first wait is pending. The guard is tested after it,
    // and the resume is skipped when the shell has gone.
    const Guarded self(this);
    co_await DesktopDownloadManager::instance().ensureInitialized();
    if (self)
        co_await DesktopDownloadManager::instance().ensureAutoResume();
}

// Cancelled here, while this object's members still exist: the child widgets and timers are
// deleted later, by the base class destructor, when a handler running on this object would find
// its members gone.
HomeScreen::~HomeScreen()
{
    m_hover->cancel();
}

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again, for example after the window is restored; everything below belongs
    // to the first one.
    if (m_firstFrameSeen)
        return;
    // Raised before the held notices are handed over, so a notice that arrives from now on goes
    // straight to the bar and not into the list.
    m_firstFrameSeen = true;
    // The shell takes the focus from the page that holds it, and from a control of its own that got it
    // while the shell was made ready behind the splash (a hidden caption bar hands its focus on), so that
    // the first Tab starts its order.
    const QWidget *focus = QApplication::focusWidget();
    // Takes the focus when nothing has it, or when its holder is an ancestor or a descendant of
    // the shell. A holder elsewhere, such as in a separate window, keeps it.
    if (!focus || (focus != this && (focus->isAncestorOf(this) || isAncestorOf(focus))))
        setFocus(Qt::OtherFocusReason);
    if (auto *bar = m_heldNotices.isEmpty() ? nullptr : MessageBar::of(this)) {
        // The exchange empties the member first, so the loop walks a list that nothing else can
        // change.
        for (const QString &text : std::exchange(m_heldNotices, {}))
            bar->showMessage(text);
    }
    // After the first frame has been painted.
    QTimer::singleShot(0, this, &HomeScreen::afterFirstFrame);
}

// The order is collected on each key press, since the shown section and its controls change. When
// moveFocus() reports no move, Qt's own focus chain decides.
bool HomeScreen::focusNextPrevChild(bool next)
{
    const QList<QWidget *> order = KeyboardNavigation::readingOrder({m_sidebar, m_topBar, m_sections->currentWidget()});
    return KeyboardNavigation::moveFocus(order, next) || QWidget::focusNextPrevChild(next);
}

void HomeScreen::afterFirstFrame()
{
    m_state->afterFirstFrame();
}

// Both parameter sets start from their defaults each time, so whatever isn't set again is cleared.
// The feed is not remade here: rebuildFeed() runs once, from start().
void HomeScreen::rebuild()
{
    const Nav &nav = m_state->navigation();
    TopCommandBarParams bar;
    // With no back action onBack stays empty, which also removes one set by an earlier rebuild.
    // The handlers ask for the navigation again when they run, so they act on the state at the
    // click and not on the one seen here.
    switch (nav.backAction()) {
    case Nav::Back::fromPurchase:
        bar.onBack = [this] { m_state->apply(m_state->navigation().backFromPurchaseSection()); };
        break;
    case Nav::Back::fromArchive:
        bar.onBack = [this] { m_state->apply(m_state->navigation().backFromArchiveSection()); };
        break;
    case Nav::Back::none:
        break;
    }
    bar.onSearch = [this] { openLiveSearchDialog(); };
    // The logo takes the same path as choosing home in the sidebar.
    bar.onLogoTap = [this] { handleSidebarSelected(Nav::home); };
    bar.onOpenArchive = [this] { openArchiveSection(); };
    bar.onMenuAction = [this](TopCommandMenuAction a) { handleTopMenuAction(a); };
    bar.onArchiveSelection = [this](const TopCommandArchiveSelection &e) { handleTopArchiveSelection(e); };
    bar.onSubscription = [this] { openPurchaseSection(); };
    bar.subscriptionLabel = m_state->subscriptionLabel();
    const ShellMenus menus = m_state->menuLists();
    bar.menus = menus;
    m_topBar->setParams(bar);

    // Read once, so the sidebar and its frame get the same value.
    const bool expanded = m_hover->expanded();
    RightSidebarParams side;
    side.expanded = expanded;
    side.selected = nav.sidebarSelected();
    side.onSelected = [this](Section s) { handleSidebarSelected(s); };
    side.onOpenAccount = [this] { openUserPanelSection(); };
    side.onEasyLogin = [this] { Detached::run(this, openAuthScreen(true)); };
    side.onOpenPlaySettings = [this] { openPlaySettingsSection(); };
    side.onVersionTap = [this] { Detached::run(this, m_state->checkForUpdates(true)); };
    side.hasSession = m_state->hasValidSession();
    side.accountLabel = m_state->accountLabel();
    m_sidebar->setParams(side);
    m_frame->setExpanded(expanded);

    // The sections take their inputs before the one asked for shows, so a section that starts over
    // on being opened does so before its view asks for more of what it held.
    if (m_sectionInputs)
        m_sectionInputs();
    // This cast is what ties the order of the addSection() calls to the enum.
    m_sections->setCurrentIndex(int(nav.sectionIndex()));
}

// The callbacks are set before build(), and the finished view then becomes the scroll area's
// content.
void HomeScreen::rebuildFeed()
{
    auto *feed = new HomeFeedView(HomeFeedPlan::build(m_viewData));
    feed->onOpenTitle = [this](const TitleRef &title) { openTitle(title); };
    feed->onOpenArchiveForRail = [this](const HomeRail &rail) { openArchiveForRail(rail); };
    feed->onOpenArchive = [this] { openArchiveSection(); };
    feed->build();
    m_feed->setContent(feed);
}

// The pattern of the operations below: nothing is changed on screen here, since the widgets follow
// when the state reports its change.
void HomeScreen::handleSidebarSelected(Section section)
{
    m_state->apply(m_state->navigation().selectSection(section));
}

void HomeScreen::openPurchaseSection()
{
    m_state->apply(m_state->navigation().openPurchaseSection());
}

void HomeScreen::openPlaySettingsSection()
{
    m_state->apply(m_state->navigation().openPlaySettingsSection());
}

void HomeScreen::openUserPanelSection()
{
    m_state->apply(m_state->navigation().openUserPanelSection());
}

void HomeScreen::handleTopMenuAction(TopCommandMenuAction action)
{
    m_state->apply(m_state->navigation().topMenuAction(action));
}

// Turns a menu entry into archive filters. The filters that don't belong to the entry's section
// stay unset, which differs from an empty text: an entry whose value is blank still passes a set,
// empty filter. For example, movieArchive with " drama " gives section genre, post type "post" and
// genre "drama", with slug, genreSeries, country and language unset.
void HomeScreen::handleTopArchiveSelection(const TopCommandArchiveSelection &entry)
{
    const QString value = entry.value.trimmed();
    std::optional<QString> slug, postType, genre, genreSeries, country, language;
    switch (entry.section) {
    case TopCommandArchiveSection::categories:
        slug = value;
        break;
    case TopCommandArchiveSection::movieArchive:
        postType = QStringLiteral("post");
        genre = value;
        break;
    case TopCommandArchiveSection::seriesArchive:
        postType = QStringLiteral("series");
        genreSeries = value;
        break;
    case TopCommandArchiveSection::countries:
        country = value;
        break;
    case TopCommandArchiveSection::languages:
        language = value;
        break;
    }
    // The six filters share one type, so the compiler won't notice two of them swapped; keep this
    // order in step with openArchiveFromMenu().
    m_state->apply(m_state->navigation().openArchiveFromMenu(seedSectionFor(entry.section), slug, postType, genre,
                                                             genreSeries, country, language));
}

void HomeScreen::openArchiveSection()
{
    m_state->apply(m_state->navigation().openArchiveSection());
}

void HomeScreen::openArchiveForRail(const HomeRail &rail)
{
    m_state->apply(m_state->navigation().openArchiveWithSeed(HomeFeedRules::seedForRail(rail)));
}

void HomeScreen::openArchiveWithSeed(ArchiveLaunchSeed seed)
{
    m_state->apply(m_state->navigation().openArchiveWithSeed(std::move(seed)));
}

void HomeScreen::openArchiveBySearch(const QString &query)
{
    m_state->apply(m_state->navigation().openArchiveBySearch(query));
}

void HomeScreen::openArchiveByArtist(const QString &name, const QString &displayName)
{
    m_state->apply(m_state->navigation().openArchiveByArtist(name, displayName));
}

void HomeScreen::openArchiveByUserList(qint64 listId)
{
    m_state->apply(m_state->navigation().openArchiveByUserList(listId));
}

// Returns without waiting for the page; the route runs on as a detached task.
void HomeScreen::openTitle(const TitleRef &title)
{
    Detached::run(this, openTitleRoute(title));
}

void HomeScreen::openLiveSearchDialog()
{
    if (!m_navigator)
        return;
    // The callbacks may fire after the shell has gone, as the dialog isn't waited for. Each holds
    // its own guard and then does nothing.
    const Guarded self(this);
    LiveSearchChoices choices;
    choices.onOpenArchive = [self](QString text) {
        if (self)
            self->openArchiveBySearch(text);
    };
    choices.onOpenTitle = [self](const TitleRef &title) {
        if (self)
            self->openTitle(title);
    };
    // The shell does not wait for the dialog.
    m_navigator->openLiveSearch(this, m_viewData.apiBase, &m_state->api(), std::move(choices));
}

// The title is taken by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller has returned. Everything needed from the shell is read before the wait, and
// nothing touches it afterwards.
QCoro::Task<> HomeScreen::openTitleRoute(TitleRef title)
{
    QPointer<Navigator> navigator = m_navigator;
    if (!navigator)
        co_return;
    // The navigator tells the shell when the page has closed.
    QCoro::Task<> closed = navigator->openTitle(this, std::move(title), pushedPageOpener());
    co_await std::move(closed);
}

void HomeScreen::titlePageClosed()
{
    m_state->apply(m_state->navigation().titlePageClosed());
}

// Completes at once without a navigator. The task carries no result, so a caller can't tell from
// it whether the user logged in.
QCoro::Task<> HomeScreen::openAuthScreen(bool openEasyLogin)
{
    QPointer<Navigator> navigator = m_navigator;
    if (!navigator)
        co_return;
    QCoro::Task<> closed = navigator->requireLogin(openEasyLogin);
    co_await std::move(closed);
}
