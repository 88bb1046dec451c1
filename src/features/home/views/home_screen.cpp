#include "features/home/views/home_screen.h"

#include "ui/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/downloads/desktop_download_manager.h"
#include "features/title/views/media_single_screen.h"
#include "features/home/views/home_feed_view.h"
#include "features/update/views/app_update_dialog.h"
#include "ui/chrome/category_mega_menu.h"
#include "features/home/views/live_search_dialog.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/chrome/top_command_bar.h"
#include "ui/chrome/window_caption_bar.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "features/browse/views/artists_desktop_screen.h"
#include "features/downloads/views/downloads_desktop_screen.h"
#include "features/browse/views/faq_desktop_screen.h"
#include "features/browse/views/lists_archive_desktop_screen.h"
#include "features/account/views/play_settings_desktop_screen.h"
#include "features/browse/views/top_chart_desktop_screen.h"
#include "features/browse/views/watchlist_desktop_screen.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/browse/views/history_desktop_screen.h"
#include "features/account/views/purchase_desktop_screen.h"
#include "features/account/views/user_panel_desktop_screen.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include "ui/width_fitted_scroll_area.h"

#include <QPointer>
#include <utility>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Nav = HomeShellNavigation;

// The Persian headings of the hosted sections.
QString sectionTitle(int index)
{
    static const char16_t *const titles[] = {
        u"خانه", u"آرشیو", u"هنرمندان", u"تاریخچه تماشا", u"لیست تماشا", u"لیست\u200Cها", u"دانلودها",
        u"باکس آفیس", u"۲۵۰ فیلم برتر", u"۲۵۰ سریال برتر", u"سوالات متداول", u"خرید اشتراک", u"تنظیمات پخش",
        u"پنل کاربری",
    };
    return QString::fromUtf16(titles[index]);
}

// The endpoint paths of the three charts (box office, top films, top series), tried in order.
QStringList chartPaths(int section)
{
    if (section == HomeShellNavigation::boxOffice)
        return {QStringLiteral("/boxoffice")};
    if (section == HomeShellNavigation::top250Movies)
        return {QStringLiteral("/top250movies"), QStringLiteral("/top250movie")};
    return {QStringLiteral("/top250series"), QStringLiteral("/top250tv")};
}

// The update dialog over the shell, with the shell's update service (a plain coroutine: its
// arguments live in its own frame).
QCoro::Task<std::optional<QString>> showUpdateDialogOver(QPointer<HomeScreen> screen, AppUpdateInfo info)
{
    if (!screen)
        co_return std::nullopt;
    co_return co_await showAppUpdateDialog(screen, std::move(info), &screen->state().updateService());
}

// The sign-in page's hand-over of a new session (none after sign-out) to the shell's store.
QCoro::Task<> persistThrough(QPointer<HomeShellState> state, std::optional<Session> session)
{
    if (state)
        co_await state->persistSession(std::move(session));
}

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
    m_sections->addWidget(m_feed);
    for (int i = 1; i < Nav::kSectionCount; ++i) {
        if (i == Nav::userPanel) {
            m_userPanel = new UserPanelDesktopScreen(userPanelParams());
            m_sections->addWidget(m_userPanel);
            continue;
        }
        if (i == Nav::archive) {
            m_archive = new ArchiveDesktopScreen(archiveParams());
            m_sections->addWidget(m_archive);
            continue;
        }
        if (i == Nav::downloads) {
            m_sections->addWidget(new DownloadsDesktopScreen());
            continue;
        }
        if (i == Nav::boxOffice || i == Nav::top250Movies || i == Nav::top250Series) {
            auto *chart = new TopChartDesktopScreen(
                &m_state->api(), sectionTitle(i),
                [this](qint64 postId, const QString &title, const std::optional<QString> &image) {
                    openSingleFromList(postId, title, image);
                });
            m_charts[size_t(i - Nav::boxOffice)] = chart;
            m_sections->addWidget(chart);
            continue;
        }
        if (i == Nav::artists) {
            m_artists = new ArtistsDesktopScreen(&m_state->api(), [this](const QString &name, const QString &display) {
                openArchiveByArtist(name, display);
            });
            m_sections->addWidget(m_artists);
            continue;
        }
        if (i == Nav::lists) {
            m_lists = new ListsArchiveDesktopScreen(&m_state->api(),
                                                    [this](const UserListArchiveItem &list) { openArchiveByUserList(list.listId); });
            m_sections->addWidget(m_lists);
            continue;
        }
        if (i == Nav::faq) {
            m_faq = new FaqDesktopScreen(&m_state->api(), sectionTitle(i));
            m_sections->addWidget(m_faq);
            continue;
        }
        if (i == Nav::watchlist) {
            m_watchlist = new WatchlistDesktopScreen(
                &m_state->api(), [this] { Detached::run(this, openAuthScreen()); },
                [this](qint64 postId, const QString &title, const QString &image) { openSingleFromList(postId, title, image); });
            m_sections->addWidget(m_watchlist);
            continue;
        }
        if (i == Nav::history) {
            m_history = new HistoryDesktopScreen(historyParams());
            m_sections->addWidget(m_history);
            continue;
        }
        if (i == Nav::purchase) {
            m_purchase = new PurchaseDesktopScreen(m_viewData.apiBase, &m_state->api(), m_state->session(),
                                                   [this] { Detached::run(this, openAuthScreen()); });
            m_sections->addWidget(m_purchase);
            continue;
        }
        if (i == Nav::playSettings) {
            m_playSettings = new PlaySettingsDesktopScreen(m_viewData.apiBase, &m_state->api(), m_state->session(),
                                                           [this] { Detached::run(this, openAuthScreen()); });
            m_sections->addWidget(m_playSettings);
            continue;
        }
    }

    m_sidebar = new RightSidebar(RightSidebarParams());
    m_sidebar->setObjectName(QStringLiteral("right-sidebar"));
    m_frame = new SidebarFrame(SidebarInsets::homeShell(), m_sections, m_sidebar, this);
    m_hover = new SidebarHoverTimers(SidebarHoverTimers::kHomeExpandDelay, SidebarHoverTimers::kHomeCollapseDelay, this);
    m_hover->attach(m_frame);
    connect(m_hover, &SidebarHoverTimers::expandedChanged, this, [this](bool) { rebuild(); });

    column->addWidget(m_caption);
    column->addWidget(m_topBar);
    column->addWidget(m_frame, 1);

    connect(m_state, &HomeShellState::changed, this, &HomeScreen::rebuild);
    connect(m_state, &HomeShellState::noticeRequested, this, [this](const QString &text) {
        // A shell built behind the splash keeps its notices until it is shown.
        if (!m_firstFrameSeen) {
            m_heldNotices << text;
            return;
        }
        if (auto *bar = MessageBar::of(this))
            bar->showMessage(text);
    });
    connect(m_state, &HomeShellState::signInRequested, this,
            [this](bool easy) { Detached::run(this, openAuthScreen(easy)); });

    QPointer<HomeScreen> self(this);
    m_state->setUpdateDialog([self](AppUpdateInfo info) { return showUpdateDialogOver(self, std::move(info)); });

    rebuildFeed();
    rebuild();
    m_state->start();
    // The download list loads and what was downloading resumes.
    Detached::run(this, startDownloads());
}

QCoro::Task<> HomeScreen::startDownloads()
{
    QPointer<HomeScreen> self(this);
    co_await DesktopDownloadManager::instance().ensureInitialized();
    if (self)
        co_await DesktopDownloadManager::instance().ensureAutoResume();
}

HomeScreen::~HomeScreen()
{
    m_hover->cancel();
}

void HomeScreen::setViewData(HomeViewData viewData)
{
    const bool baseChanged = viewData.apiBase.trimmed() != m_viewData.apiBase.trimmed();
    m_viewData = std::move(viewData);
    m_state->setApiBase(m_viewData.apiBase, baseChanged);
    rebuildFeed();
    rebuild();
}

QWidget *HomeScreen::sectionWidget(int index) const
{
    return m_sections->widget(index);
}

int HomeScreen::currentSection() const
{
    return m_sections->currentIndex();
}

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    if (auto *bar = m_heldNotices.isEmpty() ? nullptr : MessageBar::of(this)) {
        for (const QString &text : std::exchange(m_heldNotices, {}))
            bar->showMessage(text);
    }
    // After the first frame has been painted.
    QTimer::singleShot(0, this, &HomeScreen::afterFirstFrame);
}

void HomeScreen::afterFirstFrame()
{
    m_state->afterFirstFrame();
}

void HomeScreen::rebuild()
{
    const Nav &nav = m_state->navigation();
    TopCommandBarParams bar;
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
    bar.onLogoTap = [this] { handleSidebarSelected(Nav::home); };
    bar.onOpenArchive = [this] { openArchiveSection(); };
    bar.onMenuAction = [this](TopCommandMenuAction a) { handleTopMenuAction(a); };
    bar.onArchiveSelection = [this](const TopCommandArchiveSelection &e) { handleTopArchiveSelection(e); };
    bar.onSubscription = [this] { openPurchaseSection(); };
    bar.subscriptionLabel = m_state->subscriptionLabel();
    const HomeShellState::MenuLists menus = m_state->menuLists();
    bar.categoryItems = menus.categoryItems;
    bar.movieGenreItems = menus.movieGenreItems;
    bar.seriesGenreItems = menus.seriesGenreItems;
    bar.countryItems = menus.countryItems;
    bar.languageItems = menus.languageItems;
    m_topBar->setParams(bar);

    const bool expanded = m_hover->expanded();
    RightSidebarParams side;
    side.expanded = expanded;
    side.selectedIndex = nav.sidebarSelectedIndex();
    side.onSelected = [this](int i) { handleSidebarSelected(i); };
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
    updateSections();
    m_sections->setCurrentIndex(nav.sectionIndex());
}

void HomeScreen::updateSections()
{
    const Nav &nav = m_state->navigation();
    m_userPanel->setParams(userPanelParams());
    m_watchlist->setInputs({m_viewData.apiBase, m_state->session(), nav.watchlistTick()});
    m_history->setParams(historyParams());
    m_faq->setInputs(m_viewData.apiBase, {QStringLiteral("/faqs"), QStringLiteral("/faq")});
    m_lists->setInputs(m_viewData.apiBase);
    m_artists->setInputs(m_viewData.apiBase);
    for (int i = 0; i < int(m_charts.size()); ++i)
        m_charts[size_t(i)]->setInputs(m_viewData.apiBase, chartPaths(Nav::boxOffice + i));
    m_purchase->setInputs(m_viewData.apiBase, m_state->session());
    m_playSettings->setInputs(m_viewData.apiBase, m_state->session());
    m_archive->setParams(archiveParams());
}

ArchiveDesktopScreenParams HomeScreen::archiveParams()
{
    ArchiveDesktopScreenParams params;
    params.apiBase = m_viewData.apiBase;
    params.api = &m_state->api();
    params.onOpenSingle = [this](qint64 postId, QString title, std::optional<QString> imageUrl) {
        openSingleFromList(postId, title, imageUrl);
    };
    params.launchSeed = m_state->navigation().archiveSeed();
    params.seedRevision = m_state->navigation().archiveSeedTick();
    return params;
}

HistoryDesktopScreenParams HomeScreen::historyParams()
{
    HistoryDesktopScreenParams p;
    p.apiBase = m_viewData.apiBase;
    p.api = &m_state->api();
    p.session = m_state->session();
    p.refreshTick = m_state->navigation().historyTick();
    p.onRequireLogin = [this] { Detached::run(this, openAuthScreen(false)); };
    p.onOpenSingle = [this](qint64 postId, const QString &title, const QString &imageUrl) {
        openSingleFromList(postId, title, imageUrl);
    };
    return p;
}

UserPanelParams HomeScreen::userPanelParams()
{
    QPointer<HomeShellState> state(m_state);
    UserPanelParams p;
    p.apiBase = m_viewData.apiBase;
    p.api = &m_state->api();
    p.session = m_state->session();
    p.onRequireLogin = [this] { Detached::run(this, openAuthScreen()); };
    p.onSessionChanged = [state](std::optional<Session> session) { return persistThrough(state, std::move(session)); };
    p.onOpenPurchase = [this] { openPurchaseSection(); };
    p.onOpenHistory = [this] { handleSidebarSelected(Nav::history); };
    p.onOpenWatchlist = [this] { handleSidebarSelected(Nav::watchlist); };
    p.onOpenPlaySettings = [this] { openPlaySettingsSection(); };
    p.onOpenSingle = [this](qint64 postId, QString title, std::optional<QString> imageUrl) {
        openSingleFromList(postId, title, imageUrl);
    };
    return p;
}

void HomeScreen::rebuildFeed()
{
    auto *feed = new HomeFeedView(HomeFeedPlan::build(m_viewData));
    feed->onOpenSingle = [this](const HomeMediaItem &item) { openSingle(item); };
    feed->onOpenArchiveForRail = [this](const HomeRail &rail) { openArchiveForRail(rail); };
    feed->onOpenArchive = [this] { openArchiveSection(); };
    feed->build();
    m_feed->setContent(feed);
}

void HomeScreen::handleSidebarSelected(int index)
{
    m_state->apply(m_state->navigation().selectSection(index));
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
    m_state->apply(m_state->navigation().topMenuAction(int(action)));
}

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

void HomeScreen::openSingleFromList(qint64 postId, const QString &title, const std::optional<QString> &imageUrl)
{
    HomeMediaItem item;
    item.id = QStringLiteral("query-") + QString::number(postId);
    item.title = title.trimmed().isEmpty() ? QStringLiteral("بدون عنوان") : title.trimmed();
    item.posterUrl = imageUrl.value_or(QString()).trimmed();
    item.postId = postId;
    openSingle(item);
}

void HomeScreen::openSingle(const HomeMediaItem &item)
{
    Detached::run(this, openSingleRoute(item));
}

void HomeScreen::openLiveSearchDialog()
{
    QPointer<HomeScreen> self(this);
    LiveSearchOpenArchive onArchive = [self](QString text) {
        if (self)
            self->openArchiveBySearch(text);
    };
    LiveSearchOpenSingle onSingle = [self](qint64 postId, QString title, std::optional<QString> imageUrl) {
        if (self)
            self->openSingleFromList(postId, title, imageUrl);
    };
    // The shell does not wait for the dialog.
    showDesktopLiveSearchDialog(m_viewData.apiBase, &m_state->api(), this, std::move(onArchive), std::move(onSingle));
}

QCoro::Task<> HomeScreen::openSingleRoute(HomeMediaItem item)
{
    QPointer<HomeScreen> self(this);
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    MediaSingleParams params;
    params.apiBase = m_viewData.apiBase;
    params.item = std::move(item);
    params.hasSession = m_state->hasValidSession();
    params.accountLabel = m_state->accountLabel();
    params.bundle = pushedPageBundle();
    co_await stack->push(new MediaSingleScreen(std::move(params)));
    if (!self)
        co_return;
    m_state->apply(m_state->navigation().titlePageClosed());
}

// The sign-in opener of a pushed page: completes when the sign-in page has closed (at once when the
// shell is gone).
namespace {
QCoro::Task<> openAuthScreenOf(QPointer<HomeScreen> screen)
{
    if (screen)
        co_await screen->openAuthScreen(false);
}
} // namespace

PushedPageBundle HomeScreen::pushedPageBundle()
{
    QPointer<HomeScreen> self(this);
    PushedPageBundle bundle;
    bundle.onRequireLogin = [self] { return openAuthScreenOf(self); };
    bundle.onSidebarSelected = [self](int index) {
        if (self)
            self->handleSidebarSelected(index);
    };
    bundle.onTopMenuAction = [self](TopCommandMenuAction action) {
        if (self)
            self->handleTopMenuAction(action);
    };
    bundle.onTopArchiveSelection = [self](const TopCommandArchiveSelection &entry) {
        if (self)
            self->handleTopArchiveSelection(entry);
    };
    const HomeShellState::MenuLists menus = m_state->menuLists();
    bundle.categoryItems = menus.categoryItems;
    bundle.movieGenreItems = menus.movieGenreItems;
    bundle.seriesGenreItems = menus.seriesGenreItems;
    bundle.countryItems = menus.countryItems;
    bundle.languageItems = menus.languageItems;
    return bundle;
}

QCoro::Task<> HomeScreen::openAuthScreen(bool openEasyLogin)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    AuthDesktopScreenParams params;
    params.apiBase = m_viewData.apiBase;
    params.api = &m_state->api();
    params.session = m_state->session();
    QPointer<HomeShellState> state(m_state);
    params.onSessionChanged = [state](std::optional<Session> session) { return persistThrough(state, std::move(session)); };
    params.sectionIndex = m_state->navigation().sectionIndex();
    QPointer<HomeScreen> self(this);
    params.onSidebarSelected = [self](int index) {
        if (self)
            self->handleSidebarSelected(index);
    };
    params.onTopMenuAction = [self](TopCommandMenuAction action) {
        if (self)
            self->handleTopMenuAction(action);
    };
    params.onTopArchiveSelection = [self](const TopCommandArchiveSelection &entry) {
        if (self)
            self->handleTopArchiveSelection(entry);
    };
    const HomeShellState::MenuLists menus = m_state->menuLists();
    params.categoryItems = menus.categoryItems;
    params.movieGenreItems = menus.movieGenreItems;
    params.seriesGenreItems = menus.seriesGenreItems;
    params.countryItems = menus.countryItems;
    params.languageItems = menus.languageItems;
    params.openEasyLogin = openEasyLogin;
    co_await stack->push(new AuthDesktopScreen(std::move(params)));
}
