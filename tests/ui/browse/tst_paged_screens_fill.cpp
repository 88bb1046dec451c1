#include "ui/theme/app_theme.h"
#include "core/services/desktop_api_service.h"
#include "features/browse/views/history_desktop_screen.h"
#include "features/browse/views/lists_archive_desktop_screen.h"
#include "features/account/views/requests_desktop_screen.h"
#include "features/browse/views/top_chart_desktop_screen.h"
#include "features/account/views/user_lists_desktop_screen.h"
#include "features/browse/views/watchlist_desktop_screen.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "ui/motion.h"
#include "settle.h"

#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <boost/json.hpp>

// Every paged screen in a window so tall that its first page does not reach the view's end: the
// next page follows without any scrolling, and paging stops at the page that says none follows.
namespace {

using Reply = ScriptedServer::Reply;
namespace json = boost::json;
const Session kSession{42, QStringLiteral("tok"), std::nullopt};

QByteArray bodyOf(const json::value &v)
{
    return QByteArray::fromStdString(json::serialize(v));
}

// One item of each screen's list, numbered i.
using ItemOf = std::function<json::object(int i)>;

json::array itemsFrom(int first, int count, const ItemOf &itemOf)
{
    json::array out;
    for (int i = first; i < first + count; ++i)
        out.push_back(itemOf(i));
    return out;
}

// What a screen asks for and how its pages read.
struct Subject
{
    QString route;
    int pageSize = 0;
    // The body of a page holding count items from first; lastPage: no page follows it.
    std::function<QByteArray(int first, int count, bool lastPage)> page;
};

Subject subjectFor(const QString &screen)
{
    const auto plain = [](ItemOf itemOf) {
        return [itemOf](int first, int count, bool) { return bodyOf(itemsFrom(first, count, itemOf)); };
    };
    const auto wrapped = [](ItemOf itemOf) {
        return [itemOf](int first, int count, bool) {
            return bodyOf(json::object{{"items", itemsFrom(first, count, itemOf)}});
        };
    };
    if (screen == u"content requests")
        return {QStringLiteral("/getRequests"), 16, wrapped([](int i) {
                    return json::object{{"ID", i},           {"name", "request " + std::to_string(i)},
                                        {"release", "2020"}, {"imdb_id", "tt" + std::to_string(1000 + i)},
                                        {"status", i % 3},   {"created_at", "1403/01/01"}};
                })};
    if (screen == u"watch history")
        return {QStringLiteral("/onlinelist"), 40, wrapped([](int i) {
                    return json::object{{"objectID", 9000 + i},
                                        {"postID", i},
                                        {"title", "title " + std::to_string(i)},
                                        {"progress", 50},
                                        {"thumb", "http://127.0.0.1:1/p.jpg"}};
                })};
    if (screen == u"watchlist")
        return {QStringLiteral("/watchlist"), 40, plain([](int i) {
                    return json::object{{"postID", i}, {"title", "title " + std::to_string(i)}, {"release", "2010"}};
                })};
    if (screen == u"user lists pane")
        return {QStringLiteral("/lists"), 14, [](int first, int count, bool lastPage) {
                    const json::array items = itemsFrom(first, count, [](int i) {
                        return json::object{{"ID", i},
                                            {"title", "list " + std::to_string(i)},
                                            {"description", ""},
                                            {"type", "movies"},
                                            {"item_count", 1}};
                    });
                    const int page = first / 14 + 1;
                    return bodyOf(json::object{
                        {"status", true},
                        {"data",
                         json::object{{"items", items},
                                      {"pagination",
                                       json::object{{"page", page}, {"total_pages", lastPage ? page : page + 1}}}}}});
                }};
    if (screen == u"public lists archive")
        return {QStringLiteral("/listsArchive"), 12, plain([](int i) {
                    return json::object{{"id", i},
                                        {"title", "list " + std::to_string(i)},
                                        {"author_name", "user"},
                                        {"date", "1402/01/01"}};
                })};
    // top charts
    return {QStringLiteral("/boxoffice"), 24, plain([](int i) {
                return json::object{
                    {"id", i}, {"title", "Film " + std::to_string(i)}, {"rating", "8.1/10"}, {"votes", "1,200"}};
            })};
}

struct Fixture
{
    ScriptedServer server;
    DesktopApiService api;
    QWidget window;
    std::function<qsizetype()> shown;
    // Whether a further page is on its way.
    std::function<bool()> loadingMore;
    // With a hidden screen: the sections, as the shell holds them, the screen behind another.
    QStackedWidget *sections = nullptr;
    // The shell's refresh of a screen that starts over when its section is chosen (none for the
    // others): the inputs with the next refresh counter.
    std::function<void()> refresh;

    // The page numbers asked for on a route, in the order sent.
    QStringList pagesAsked(const QString &route) const
    {
        QStringList pages;
        for (const auto &r : server.requestsTo(route))
            pages << r.queryValue(QStringLiteral("page"));
        return pages;
    }

    // hidden: the screen is built behind another section of a shown window, as the shell builds
    // every section behind the one shown.
    void open(const QString &screen, QSize size, bool hidden = false)
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(size);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        QBoxLayout *layout = outer;
        if (hidden) {
            sections = new QStackedWidget;
            sections->addWidget(new QWidget);
            auto *page = new QWidget;
            layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            sections->addWidget(page);
            outer->addWidget(sections);
        }
        const QString base = server.baseUrl();
        if (screen == u"content requests") {
            auto *s = new RequestsDesktopScreen({base, &api, kSession, {}});
            layout->addWidget(s);
            shown = [s] { return s->state().items().size(); };
            loadingMore = [s] { return s->state().list().loadingMore; };
        } else if (screen == u"watch history") {
            auto *s = new HistoryDesktopScreen({base, &api, kSession, {}});
            layout->addWidget(s);
            refresh = [this, s, base, tick = 0]() mutable { s->setContext({base, &api, kSession, {}}, ++tick); };
            shown = [s] { return s->state().paging().items.size(); };
            loadingMore = [s] { return s->state().paging().loadingMore; };
        } else if (screen == u"watchlist") {
            auto *s = new WatchlistDesktopScreen({QString(), &api, std::nullopt, {}});
            layout->addWidget(s);
            s->setContext({base, &api, kSession, {}}, 1);
            refresh = [this, s, base, tick = 1]() mutable { s->setContext({base, &api, kSession, {}}, ++tick); };
            shown = [s] { return s->state().paging().items.size(); };
            loadingMore = [s] { return s->state().paging().loadingMore; };
        } else if (screen == u"user lists pane") {
            server.script("GET", "/listItems", {Reply::json(200, R"({"status":true,"listItems":[]})")});
            auto *s = new UserListsDesktopScreen({ScreenContext{base, &api, kSession, {}}});
            layout->addWidget(s);
            shown = [s] { return s->state().lists().size(); };
            loadingMore = [s] { return s->state().loadingMoreLists(); };
        } else if (screen == u"public lists archive") {
            auto *s = new ListsArchiveDesktopScreen({QString(), &api, std::nullopt, {}});
            layout->addWidget(s);
            s->setContext({base, &api, std::nullopt, {}});
            shown = [s] { return s->state().paging().items.size(); };
            loadingMore = [s] { return s->state().paging().loadingMore; };
        } else {
            auto *s = new TopChartDesktopScreen({QString(), &api, std::nullopt, {}}, QStringLiteral("۲۵۰ فیلم برتر"));
            layout->addWidget(s);
            s->setContext({base, &api, std::nullopt, {}}, {QStringLiteral("/boxoffice")});
            shown = [s] { return s->state().paging().items.size(); };
            loadingMore = [s] { return s->state().paging().loadingMore; };
        }
        window.show();
    }
};

// Lets the events queued so far run: the layout of what was shown and the checks queued after it.
void runQueuedEvents()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestPagedScreensFill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        Motion::setDurationScale(0);
    }

    void shortPagesAreFollowedUntilTheLast_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *screen : {"content requests", "watch history", "watchlist", "user lists pane",
                                   "public lists archive", "top charts"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void shortPagesAreFollowedUntilTheLast()
    {
        QFETCH(QString, screen);
        const Subject subject = subjectFor(screen);
        Fixture f;
        // A full first page, then a short one that ends the list.
        f.server.handle("GET", subject.route, [subject](const ScriptedServer::Request &r) {
            const bool first = r.queryValue(QStringLiteral("page")) == u"1";
            return Reply::json(
                200, first ? subject.page(1, subject.pageSize, false) : subject.page(subject.pageSize + 1, 2, true));
        });
        f.open(screen, QSize(1920, 2000));
        const qsizetype all = subject.pageSize + 2;
        WAIT_FOR2(f.shown() == all,
                  qPrintable(QStringLiteral("%1 of %2 shown after %3 requests")
                                 .arg(f.shown())
                                 .arg(all)
                                 .arg(f.server.count(subject.route))));
        QStringList pages;
        for (const auto &r : f.server.requestsTo(subject.route))
            pages << r.queryValue(QStringLiteral("page"));
        QCOMPARE(pages, (QStringList{"1", "2"}));
        // The last page asks for nothing more.
        QVERIFY(TestTasks::settle());
        QCOMPARE(f.server.count(subject.route), 2);
    }

    // A screen built hidden behind another section, against a server with many full pages: only
    // its first page is asked for while it is hidden (its view has no size to fill), however long
    // it waits; once shown and laid out it goes on until its view is filled, well before the last
    // page.
    void aHiddenScreenLoadsItsFirstPageOnly_data() { shortPagesAreFollowedUntilTheLast_data(); }
    void aHiddenScreenLoadsItsFirstPageOnly()
    {
        QFETCH(QString, screen);
        const Subject subject = subjectFor(screen);
        static constexpr int kPages = 30;
        Fixture f;
        f.server.handle("GET", subject.route, [subject](const ScriptedServer::Request &r) {
            const int page = std::clamp(r.queryValue(QStringLiteral("page")).toInt(), 1, kPages);
            return Reply::json(200, subject.page((page - 1) * subject.pageSize + 1, subject.pageSize, page == kPages));
        });
        f.open(screen, QSize(1920, 2000), true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        WAIT_FOR2(f.shown() == subject.pageSize, qPrintable(QStringLiteral("%1 shown").arg(f.shown())));
        // The checks queued once the page was laid out have run: no further page is on its way.
        runQueuedEvents();
        QVERIFY(!f.loadingMore());
        const auto pagesAsked = [&] { return f.pagesAsked(subject.route); };
        QCOMPARE(pagesAsked(), QStringList{"1"});
        QCOMPARE(f.shown(), subject.pageSize);

        // Shown: the next pages follow without a scroll, and stop once the view is filled.
        f.sections->setCurrentIndex(1);
        WAIT_FOR2(f.shown() > subject.pageSize,
                  qPrintable(
                      QStringLiteral("%1 shown after the show, pages %2").arg(f.shown()).arg(pagesAsked().join(u','))));
        // Settled: no page on its way once the checks after the last one have run.
        do {
            WAIT_FOR2(!f.loadingMore(),
                      qPrintable(QStringLiteral("%1 shown, pages %2").arg(f.shown()).arg(pagesAsked().join(u','))));
            runQueuedEvents();
        } while (f.loadingMore());
        const int asked = f.server.count(subject.route);
        QVERIFY2(asked > 1 && asked < kPages, qPrintable(pagesAsked().join(u',')));
        QCOMPARE(f.shown(), qsizetype(asked) * subject.pageSize);
    }

    // The sections that start over each time they are chosen, in a window of the usual size whose
    // view their first page fills well past the distance that asks for the next: each visit asks for
    // page 1 only, until the grid is scrolled.
    void aVisitAsksForTheFirstPageOnly_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *screen : {"watch history", "watchlist"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }
    void aVisitAsksForTheFirstPageOnly()
    {
        QFETCH(QString, screen);
        const Subject subject = subjectFor(screen);
        Fixture f;
        f.server.handle("GET", subject.route, [subject](const ScriptedServer::Request &r) {
            const int page = std::max(1, r.queryValue(QStringLiteral("page")).toInt());
            return Reply::json(200, subject.page((page - 1) * subject.pageSize + 1, subject.pageSize, false));
        });
        f.open(screen, QSize(1280, 760), true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        WAIT_FOR(f.shown() == subject.pageSize);
        const auto pagesAsked = [&] { return f.pagesAsked(subject.route); };
        QStringList expected{"1"};
        for (int visit = 1; visit <= 2; ++visit) {
            // As the shell does: the section's inputs first, then the section shown.
            f.sections->setCurrentIndex(0);
            f.refresh();
            f.sections->setCurrentIndex(1);
            expected << "1";
            WAIT_FOR(f.server.count(subject.route) >= expected.size() && f.shown() >= subject.pageSize);
            runQueuedEvents();
            QVERIFY(TestTasks::settle());
            runQueuedEvents();
            QCOMPARE(pagesAsked(), expected);
        }
    }
};

QTEST_MAIN(TestPagedScreensFill)
#include "tst_paged_screens_fill.moc"
