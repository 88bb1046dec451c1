/*
 * Puts the home shell together: creates the HomeScreen, adds the section screens to it, and
 * connects the navigator and the update dialog before starting it. ShellSections creates the
 * screens once in build() and later hands them fresh inputs in update(), which the shell calls
 * through a stored callback. Both work on the same screen pointers, so build() has to run before
 * the first update().
 */
#include "app/home_shell_composition.h"

#include "core/async/guarded.h"
#include "app/shell_navigator.h"
#include "features/account/views/play_settings_desktop_screen.h"
#include "features/account/views/purchase_desktop_screen.h"
#include "features/account/views/user_panel_desktop_screen.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "features/browse/views/artists_desktop_screen.h"
#include "features/browse/views/faq_desktop_screen.h"
#include "features/browse/views/history_desktop_screen.h"
#include "features/browse/views/lists_archive_desktop_screen.h"
#include "features/browse/views/top_chart_desktop_screen.h"
#include "features/browse/views/watchlist_desktop_screen.h"
#include "features/downloads/views/downloads_desktop_screen.h"
#include "features/home/views/home_screen.h"
#include "features/update/views/app_update_dialog.h"

#include <array>

namespace {

// The Persian headings of the hosted sections.
QString sectionTitle(Section section)
{
    // Indexed by the number of the Section, with no range check: the entries must keep the order
    // of the enum, and a new section needs its title at the matching place.
    static const char16_t *const titles[] = {
        u"خانه",          u"آرشیو",       u"هنرمندان",    u"تاریخچه تماشا", u"لیست تماشا",
        u"لیست\u200Cها",  u"دانلودها",    u"باکس آفیس",   u"۲۵۰ فیلم برتر", u"۲۵۰ سریال برتر",
        u"سوالات متداول", u"خرید اشتراک", u"تنظیمات پخش", u"پنل کاربری",
    };
    return QString::fromUtf16(titles[int(section)]);
}

// The endpoint paths of the three charts (box office, top films, top series), tried in order.
QStringList chartPaths(Section section)
{
    // Any section that is neither box office nor top films falls through to the series paths, so
    // call this for the three charts only.
    if (section == Section::boxOffice)
        return {QStringLiteral("/boxoffice")};
    if (section == Section::top250Movies)
        return {QStringLiteral("/top250movies"), QStringLiteral("/top250movie")};
    return {QStringLiteral("/top250series"), QStringLiteral("/top250tv")};
}

// The update dialog over the shell, with the shell's update service (a plain coroutine: its
// arguments live in its own frame).
QCoro::Task<std::optional<QString>> showUpdateDialogOver(Guarded<HomeScreen> screen, AppUpdateInfo info)
{
    // The shell may be gone by the time the coroutine runs; the answer is then empty, as no dialog
    // was shown.
    if (!screen)
        co_return std::nullopt;
    // The dialog gets a bare pointer to a service that belongs to the shell's state, so that state
    // has to outlive the dialog's use of it.
    co_return co_await showAppUpdateDialog(screen.get(), std::move(info), &screen->state().updateService());
}

// The thirteen sections beside the feed and what each is handed on every rebuild.
class ShellSections
{
public:
    explicit ShellSections(HomeScreen *shell) : m_shell(shell) { }

    void build();
    void update();

private:
    HomeShellState &state() { return m_shell->state(); }
    ArchiveDesktopScreenParams archiveParams();
    UserPanelDesktopScreen::SessionHandOver sessionHandOver();

    HomeScreen *m_shell;
    // The screen pointers stay null until build() sets them, and update() uses them without a
    // check.
    UserPanelDesktopScreen *m_userPanel = nullptr;
    ArchiveDesktopScreen *m_archive = nullptr;
    WatchlistDesktopScreen *m_watchlist = nullptr;
    HistoryDesktopScreen *m_history = nullptr;
    // A chart's slot is its Section number minus that of boxOffice, so the three chart sections
    // must stay consecutive in the enum: boxOffice takes slot 0, top250Movies 1 and top250Series
    // 2.
    std::array<TopChartDesktopScreen *, 3> m_charts{};
    FaqDesktopScreen *m_faq = nullptr;
    PurchaseDesktopScreen *m_purchase = nullptr;
    PlaySettingsDesktopScreen *m_playSettings = nullptr;
    ListsArchiveDesktopScreen *m_lists = nullptr;
    ArtistsDesktopScreen *m_artists = nullptr;
};

void ShellSections::build()
{
    HomeScreen *shell = m_shell;
    m_archive = new ArchiveDesktopScreen(archiveParams());
    shell->addSection(Section::archive, m_archive);
    m_artists = new ArtistsDesktopScreen(shell->context());
    shell->addSection(Section::artists, m_artists);
    m_history = new HistoryDesktopScreen(shell->context(), state().navigation().historyTick());
    shell->addSection(Section::history, m_history);
    m_watchlist = new WatchlistDesktopScreen(shell->context());
    shell->addSection(Section::watchlist, m_watchlist);
    m_lists = new ListsArchiveDesktopScreen(shell->context());
    shell->addSection(Section::lists, m_lists);
    // No pointer is kept: this screen takes no context and update() has nothing to hand it.
    shell->addSection(Section::downloads, new DownloadsDesktopScreen());
    for (Section chart : {Section::boxOffice, Section::top250Movies, Section::top250Series}) {
        auto *screen = new TopChartDesktopScreen(shell->context(), sectionTitle(chart));
        m_charts[size_t(int(chart) - int(Section::boxOffice))] = screen;
        shell->addSection(chart, screen);
    }
    m_faq = new FaqDesktopScreen(shell->context(), sectionTitle(Section::faq));
    shell->addSection(Section::faq, m_faq);
    m_purchase = new PurchaseDesktopScreen(shell->context());
    shell->addSection(Section::purchase, m_purchase);
    m_playSettings = new PlaySettingsDesktopScreen(shell->context());
    shell->addSection(Section::playSettings, m_playSettings);
    m_userPanel = new UserPanelDesktopScreen(shell->context(), sessionHandOver());
    shell->addSection(Section::userPanel, m_userPanel);
}

// Reads the context once, so the screens updated in one pass get the same one. Some also take a
// tick or a seed from the navigation state.
void ShellSections::update()
{
    const HomeShellNavigation &nav = state().navigation();
    const ScreenContext context = m_shell->context();
    m_userPanel->setContext(context);
    m_watchlist->setContext(context, nav.watchlistTick());
    m_history->setContext(context, nav.historyTick());
    m_faq->setContext(context, {QStringLiteral("/faqs"), QStringLiteral("/faq")});
    m_lists->setContext(context);
    m_artists->setContext(context);
    for (int i = 0; i < int(m_charts.size()); ++i)
        m_charts[size_t(i)]->setContext(context, chartPaths(Section(int(Section::boxOffice) + i)));
    m_purchase->setContext(context);
    m_playSettings->setContext(context);
    m_archive->setContext(context, nav.archiveSeed(), nav.archiveSeedTick());
}

// Holds the seed and its tick as they stand when the screen is built; later values reach the
// screen through update().
ArchiveDesktopScreenParams ShellSections::archiveParams()
{
    ArchiveDesktopScreenParams params;
    params.context = m_shell->context();
    params.launchSeed = state().navigation().archiveSeed();
    params.seedRevision = state().navigation().archiveSeedTick();
    return params;
}

UserPanelDesktopScreen::SessionHandOver ShellSections::sessionHandOver()
{
    return state().sessionHandOver();
}

} // namespace

HomeScreen *composeHomeShell(HomeViewData viewData, QWidget *parent)
{
    auto *shell = new HomeScreen(std::move(viewData), parent);
    shell->setNavigator(new ShellNavigator(shell, shell));
    // What hands the sections their inputs lives as long as the shell's view.
    auto sections = std::make_shared<ShellSections>(shell);
    // Must come before the callback below is set, since update() dereferences the screens made
    // here.
    sections->build();
    // The callback's copy of the shared pointer keeps the ShellSections alive after this function
    // returns.
    shell->setSectionInputs([sections] { sections->update(); });
    const Guarded self(shell);
    // Captures the guarded handle instead of the raw pointer, so that showUpdateDialogOver() can
    // tell whether the shell still exists.
    shell->state().setUpdateDialog([self](AppUpdateInfo info) { return showUpdateDialogOver(self, std::move(info)); });
    // Comes last, when the sections, their inputs, the navigator and the update dialog are all in
    // place.
    shell->start();
    return shell;
}
