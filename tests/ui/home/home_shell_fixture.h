#pragma once

// What the home shell's tests share: the shell in a window, its feed and the requests it made.
#include "ui/theme/app_theme.h"
#include "home_sections.h"
#include "app/tarvio_app.h"
#include "core/version/app_versioning.h"
#include "app/home_shell_composition.h"
#include "features/home/views/home_screen.h"
#include "features/title/views/media_single_screen.h"
#include "features/home/views/home_feed_view.h"
#include "features/home/views/live_search_dialog.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "features/home/views/top_hero_slider.h"
#include "features/home/views/updated_series_rail.h"
#include "features/browse/views/archive_desktop_screen.h"
#include "features/account/views/auth_desktop_screen.h"
#include "features/browse/views/history_desktop_screen.h"
#include "features/browse/views/lists_archive_desktop_screen.h"
#include "features/browse/views/top_chart_desktop_screen.h"
#include "features/browse/views/watchlist_desktop_screen.h"
#include "core/storage/persisted_state_store.h"
#include "artifacts.h"
#include "run_task.h"
#include "test_home.h"
#include "scripted_server.h"
#include "ui/chrome/category_mega_menu.h"
#include "ui/chrome/category_mega_menu_parts.h"
#include "ui/chrome/right_sidebar.h"
#include "ui/chrome/right_sidebar_parts.h"
#include "ui/chrome/top_command_bar.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QtTest>

// The home shell as the user drives it: its chrome, the hosted sections and
// the pages it pushes over itself. No API base: the shell makes no requests.
namespace {

using Nav = HomeShellNavigation;

inline HomeMediaItem title(qint64 id)
{
    HomeMediaItem item;
    item.id = QStringLiteral("rail-item-%1").arg(id);
    item.title = QStringLiteral("Title %1").arg(id);
    item.postId = id;
    return item;
}

inline HomeRail rail(const QString &id, const QString &name, QList<qint64> ids,
                     HomeRailLayout layout = HomeRailLayout::row)
{
    HomeRail r;
    r.id = id;
    r.title = name;
    r.layout = layout;
    for (qint64 i : ids)
        r.items.append(title(i));
    return r;
}

// A hero rail of three, a film rail with its own archive parameters, a series rail without, and
// the updated-series rail; no sections, so the rails are the feed.
inline HomeViewData feed()
{
    HomeViewData data;
    HomeRail films = rail(QStringLiteral("row-1"), QStringLiteral("فیلم‌های تازه"), {11, 12, 13, 14});
    films.archiveParams = QStringLiteral("  {\"genre\":\"drama\"}  ");
    data.rails = {rail(QStringLiteral("row-0"), QStringLiteral("پیشنهاد ویژه"), {1, 2, 3}), films,
                  rail(QStringLiteral("row-2"), QStringLiteral("سريال‌های كره‌ای"), {21, 22}),
                  rail(QStringLiteral("updated-3"), QStringLiteral("سریال‌های بروز شده"), {31, 32},
                       HomeRailLayout::updatedSeriesGrid)};
    return data;
}

inline void storeSession(bool signedIn)
{
    PersistedState state;
    if (signedIn)
        state.session = Session{42, QStringLiteral("tok"), std::nullopt};
    PersistedStateStore().saveNow(state);
}

// A window with its page stack and the shell as the root page, as the application builds it.
struct Shell
{
    PageStack stack;
    HomeScreen *screen = nullptr;

    explicit Shell(bool signedIn, HomeViewData data = feed(), QSize size = QSize(1280, 800))
    {
        storeSession(signedIn);
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(size);
        screen = composeHomeShell(std::move(data));
        stack.push(screen);
        stack.show();
    }
    HistoryDesktopScreen *history() const
    {
        return qobject_cast<HistoryDesktopScreen *>(HomeSections::widget(screen, HomeShellNavigation::history));
    }
    ArchiveDesktopScreen *archive() const
    {
        return qobject_cast<ArchiveDesktopScreen *>(HomeSections::widget(screen, Nav::archive));
    }
    // How often the watchlist started over.
    quint64 watchlistStarts() const
    {
        return qobject_cast<WatchlistDesktopScreen *>(HomeSections::widget(screen, Nav::watchlist))
            ->state()
            .generation();
    }
    QAbstractButton *button(const QString &name) const { return screen->findChild<QAbstractButton *>(name); }
    RightSidebar *sidebar() const { return screen->findChild<RightSidebar *>(); }
    TopCommandBar *topBar() const { return screen->findChild<TopCommandBar *>(); }
    template<typename T>
    T *topPage() const
    {
        return qobject_cast<T *>(stack.top());
    }
    void closeTopPage() const
    {
        QAbstractButton *back = stack.top()->findChild<QPushButton *>(QStringLiteral("back"));
        if (!back)
            back = stack.top()->findChild<QAbstractButton *>(QStringLiteral("topBarBack"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
};

// The menu taxonomy of a service: two categories, film and series genres, countries, a language.
const QByteArray kTaxonomy =
    R"({"category":{"title":"","items":[{"name":"فیلم ایرانی","slug":"iranian_movies"},{"name":"پیشنهادی","slug":"picks"}]},
 "genre":{"title":"ژانر فیلم","items":[{"name":"اکشن","slug":"action"},{"name":"درام","slug":"drama"}]},
 "genreseries":{"title":"ژانر سریال","items":[{"name":"انیمیشن","slug":"animation"}]},
 "country":{"title":"کشور","items":[{"name":"ایران"},{"name":"ژاپن"}]},
 "language":{"title":"زبان","items":[{"name":"فارسی"}]}})";

inline HomeViewData feedFrom(const ScriptedServer &server)
{
    HomeViewData data = feed();
    data.apiBase = server.baseUrl();
    return data;
}

// A request's query as "key=value" items.
inline QStringList queryItems(const ScriptedServer::Request &r)
{
    QStringList out;
    for (const auto &[k, v] : r.queryItems)
        out << k + u'=' + v;
    return out;
}

inline QStringList pagesAsked(const ScriptedServer &server, const QString &route)
{
    QStringList pages;
    for (const auto &r : server.requestsTo(route))
        pages << r.queryValue(QStringLiteral("page"));
    return pages;
}

// A rectangle of w in the coordinates of to.
inline QRect rectIn(const QWidget *w, const QWidget *to)
{
    return QRect(w->mapTo(to, QPoint(0, 0)), w->size());
}

} // namespace
