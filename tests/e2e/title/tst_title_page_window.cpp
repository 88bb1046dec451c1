// The title page in the application's own window against the sample service: a hero card and a
// rail poster open their title pages, which show the detail the service answered; the content in
// its wide (1060 px) and narrow (1059 px) forms, for a series and a film; the tabs; back returns to
// the feed. Screenshots go to the artifacts folder.
#include "app/tarvio_app.h"
#include "ui/theme/app_theme.h"
#include "app_window.h"
#include "artifacts.h"
#include "chrome_frame_view.h"
#include "features/bootstrap/views/app_bootstrap_gate.h"
#include "features/home/views/home_screen.h"
#include "features/title/views/media_single_screen.h"
#include "features/browse/views/single_archive_screen.h"
#include "core/storage/persisted_state_store.h"
#include "features/title/views/comment_card.h"
#include "features/title/views/comments_tab.h"
#include "features/title/views/single_content_view.h"
#include "demo_session.h"
#include "core/services/desktop_api_service.h"
#include "features/title/views/title_controls.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/chrome/right_sidebar_frame.h"
#include "ui/cards/network_cover_image.h"
#include "cover_loads.h"
#include "rail_titles.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "features/update/views/app_update_dialog.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "test_home.h"
#include "ui/motion.h"
#include "ui/page_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// The content's right inset while the sidebar is narrow.
constexpr int kNarrowInset = 72;

MediaSingleScreen *topTitle(TarvioApp *window)
{
    return topPageOf<MediaSingleScreen>(*window);
}

// Sets the window so the title page's content is offered `width` px, and waits for the relayout.
bool offerWidth(TarvioApp *window, int width)
{
    window->resize(width + kNarrowInset, window->height());
    return TestTasks::waitUntil([&] {
        MediaSingleScreen *page = topTitle(window);
        return page && page->content() && page->content()->width() == width
            && page->content()->wide() == SingleContentView::isWideForm(width);
    });
}

// Opens Inception's title page over the home window on its comments tab; null when it did not open.
MediaSingleScreen *openCommentsOfInception(TarvioApp *window)
{
    HomeMediaItem item;
    item.id = QStringLiteral("rail-101");
    item.title = QStringLiteral("Inception");
    item.postId = 101;
    window->findChild<HomeScreen *>()->openTitle(TitleRef::ofCard(item));
    if (!TestTasks::waitUntil([&] { return topTitle(window) && topTitle(window)->state().detail(); }))
        return nullptr;
    MediaSingleScreen *page = topTitle(window);
    QAbstractButton *tab = nullptr;
    if (!TestTasks::waitUntil([&] { return (tab = page->findChild<QAbstractButton *>(QStringLiteral("singleTab4"))); }))
        return nullptr;
    QTest::mouseClick(tab, Qt::LeftButton);
    return page;
}

void noScrollbars(QWidget *root)
{
    for (QScrollBar *bar : root->findChildren<QScrollBar *>())
        QVERIFY(!bar->isVisible());
}

QPlainTextEdit *composerOf(MediaSingleScreen *page)
{
    return page->findChild<QPlainTextEdit *>(QStringLiteral("commentComposer"));
}

// Whether the composer says which comment it answers.
bool replyLineShown(MediaSingleScreen *page)
{
    const QWidget *line = page->findChild<QWidget *>(QStringLiteral("commentReplyLine"));
    return line && line->isVisible();
}

} // namespace

class TestTitlePageWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("TARVIO_ADDRESS_URL"); }
    void heroAndRailOpenTheirTitles();
    void commentAndReply();
    void guestSendKeepsThePageStill();
    void downloadButtonBringsTheRowsIntoView_data();
    void downloadButtonBringsTheRowsIntoView();
};

void TestTitlePageWindow::heroAndRailOpenTheirTitles()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());

    const std::unique_ptr<TarvioApp> owned = showHomeWindow(QSize(1060 + kNarrowInset, 1000));
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    auto *screen = window->findChild<HomeScreen *>();
    QVERIFY(screen);
    // The sample service offers an update: put the dialog away first.
    QVERIFY(dismissUpdateOffer(window));
    const CoverLoads loads;

    // A hero card of a series.
    const QList<QWidget *> heroCards = screen->findChildren<QWidget *>(QStringLiteral("heroRailCard"));
    QVERIFY(heroCards.size() >= 2);
    MediaSingleScreen *page = nullptr;
    for (QWidget *card : heroCards) {
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        WAIT_FOR(topTitle(window));
        page = topTitle(window);
        WAIT_FOR(page->state().detail().has_value());
        if (page->state().isSeriesSingle())
            break;
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("topBarBack")), Qt::LeftButton);
        WAIT_FOR(pagesOf(*window)->depth() == 1);
        page = nullptr;
    }
    QVERIFY(page && page->state().isSeriesSingle());
    // The detail from the service, not the card's values only.
    const SingleDetail &series = *page->state().detail();
    QVERIFY(!series.cast.isEmpty());
    WAIT_FOR_CALL([&] {
        auto *title = page->findChild<QLabel *>(QStringLiteral("singleTitle"));
        return title
            && title->text() == TitleDisplay::shownSingleTitle(series.title.value_or(QString()), series.release);
    });
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("singlePlot"))->text(),
             series.plot.value_or(QString()).trimmed());
    QVERIFY(offerWidth(window, 1060));
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    noScrollbars(window);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-series-wide-1060.png")).isNull());
    QVERIFY(offerWidth(window, 1059));
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-series-narrow-1059.png")).isNull());

    // The more-information tab with the cast, scrolled into view.
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleTab2")), Qt::LeftButton);
    WAIT_FOR(page->findChild<QWidget *>(QStringLiteral("moreInfoTab")));
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-series-more-info.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleTab0")), Qt::LeftButton);
    WAIT_FOR(page->findChild<QWidget *>(QStringLiteral("relatedRow")));
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-series-related.png")).isNull());

    // Back to the feed.
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("topBarBack")), Qt::LeftButton);
    WAIT_FOR(pagesOf(*window)->depth() == 1);
    QVERIFY(screen->isVisible());

    // A rail poster of a film.
    const RailTitle opened =
        openRailTitle(window, [](const HomeMediaItem &card) { return card.postId.value_or(0) < 200; });
    page = opened.page;
    QVERIFY(page);
    // The page of the title the poster shows.
    QCOMPARE(PosterTile::titleWithRelease(page->state().item()), opened.caption);
    WAIT_FOR(page->state().detail().has_value());
    QVERIFY(!page->state().isSeriesSingle());
    const SingleDetail &film = *page->state().detail();
    WAIT_FOR_CALL([&] {
        auto *title = page->findChild<QLabel *>(QStringLiteral("singleTitle"));
        return title && title->text() == TitleDisplay::shownSingleTitle(film.title.value_or(QString()), film.release);
    });
    QVERIFY(!film.cast.isEmpty());
    QVERIFY(offerWidth(window, 1060));
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-film-wide-1060.png")).isNull());
    QVERIFY(offerWidth(window, 1059));
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-film-narrow-1059.png")).isNull());

    // A wide window with the sidebar open over the content.
    window->resize(1600, 1000);
    WAIT_FOR(page->content() && page->content()->width() == 1600 - kNarrowInset);
    page->frame()->findChild<SidebarHoverTimers *>(QStringLiteral("sidebarHoverTimers"))->setExpanded(true);
    WAIT_FOR(ChromeFrameView::contentInset(page->frame()) == 286);
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-film-sidebar-open.png")).isNull());
    page->frame()->findChild<SidebarHoverTimers *>(QStringLiteral("sidebarHoverTimers"))->setExpanded(false);

    // The lists that hold the film.
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleTab3")), Qt::LeftButton);
    WAIT_FOR(page->state().activeTab() == SingleTab::userLists && page->content());
    WAIT_FOR_WITH_LIMIT(loads.allSettled(page, true), std::chrono::seconds(10));
    {
        auto *filmScroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
        filmScroll->verticalScrollBar()->setValue(filmScroll->verticalScrollBar()->maximum());
    }
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-film-user-lists.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleTab1")), Qt::LeftButton);

    // A genre chip opens the title's archive page over it.
    TitleControls::TextPill *genre = nullptr;
    for (auto *pill : page->findChildren<TitleControls::TextPill *>())
        if (!genre && pill->cursor().shape() == Qt::PointingHandCursor && film.genres.contains(pill->text()))
            genre = pill;
    QVERIFY(genre);
    QTest::mouseClick(genre, Qt::LeftButton);
    auto *archive = qobject_cast<SingleArchiveScreen *>(pagesOf(*window)->top());
    QVERIFY(archive);
    QCOMPARE(archive->params().launchSeed.genre, std::optional<QString>(genre->text()));
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-archive-page.png")).isNull());
    QTest::mouseClick(archive->findChild<QAbstractButton *>(QStringLiteral("topBarBack")), Qt::LeftButton);
    WAIT_FOR(topTitle(window) == page);

    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("topBarBack")), Qt::LeftButton);
    WAIT_FOR(pagesOf(*window)->depth() == 1);
}

namespace {

bool threadHolds(MediaSingleScreen *page, const QString &text, int depth)
{
    if (page->state().commentThread().loading)
        return false;
    for (const TitleComments::DisplayRow &row : TitleComments::flattenComments(page->state().commentThread().items))
        if (row.comment.text.value_or(QString()).trimmed() == text && row.depth == depth)
            return true;
    return false;
}

CommentCard *cardWith(MediaSingleScreen *page, const QString &text)
{
    for (CommentCard *card : page->findChildren<CommentCard *>())
        for (QLabel *p : card->findChildren<QLabel *>(QStringLiteral("commentParagraph")))
            if (p->text() == text)
                return card;
    return nullptr;
}

} // namespace

// Signed in with the ready-made account: a comment and a reply to it are sent from the comments
// tab and both appear after the reload; the thread sorted each way.
void TestTitlePageWindow::commentAndReply()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());
    QVERIFY(storeDemoSession(QString::fromStdString(service.baseUrl())));

    const std::unique_ptr<TarvioApp> owned = showHomeWindow(QSize(1400, 1000));
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    QVERIFY(dismissUpdateOffer(window));
    MediaSingleScreen *page = openCommentsOfInception(window);
    QVERIFY(page);
    WAIT_FOR(page->findChild<CommentsTab *>(QStringLiteral("commentsTab")) && !page->state().commentThread().loading);

    const QString text = QStringLiteral("فیلم بسیار خوبی بود، پیشنهاد می‌کنم.");
    composerOf(page)->setPlainText(text);
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("commentSend")), Qt::LeftButton);
    WAIT_FOR(threadHolds(page, text, 0) && !page->state().comments().sending);
    QVERIFY(composerOf(page)->toPlainText().isEmpty());

    CommentCard *card = nullptr;
    WAIT_FOR((card = cardWith(page, text)));
    QTest::mouseClick(card->findChild<QAbstractButton *>(QStringLiteral("commentReply")), Qt::LeftButton);
    QVERIFY(replyLineShown(page));
    const QString reply = QStringLiteral("I agree, the ending is great.");
    composerOf(page)->setPlainText(reply);
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("commentSend")), Qt::LeftButton);
    WAIT_FOR(threadHolds(page, reply, 1) && !page->state().comments().sending);
    QVERIFY(!replyLineShown(page));

    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
    const auto showThread = [&] {
        QWidget *heading = page->findChild<QWidget *>(QStringLiteral("commentsHeading"));
        if (heading)
            scroll->verticalScrollBar()->setValue(heading->mapTo(scroll->widget(), QPoint(0, 0)).y() - 240);
    };
    WAIT_FOR(cardWith(page, reply));
    showThread();
    noScrollbars(window);
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-comments-newest.png")).isNull());
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("commentSort1")), Qt::LeftButton);
    WAIT_FOR(page->state().comments().sort == CommentSort::oldest && !page->state().commentThread().loading
             && !page->state().commentThread().items.isEmpty());
    showThread();
    QVERIFY(!Artifacts::saveWindowShot(window, QStringLiteral("title-comments-oldest.png")).isNull());
}

// A guest's send: the page stays where the user was reading, on the first click as on the next
// (the clicked button, disabled while the text is sent, passed the focus down the page and the
// page scrolled to it).
void TestTitlePageWindow::guestSendKeepsThePageStill()
{
    SampleServiceForWindow service;
    QVERIFY(service.started());

    const std::unique_ptr<TarvioApp> owned = showHomeWindow(QSize(1280, 800));
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    QVERIFY(dismissUpdateOffer(window));
    MediaSingleScreen *page = openCommentsOfInception(window);
    QVERIFY(page);
    WAIT_FOR(page->findChild<CommentsTab *>(QStringLiteral("commentsTab")) && !page->state().commentThread().loading
             && !page->state().downloadLinksLoading());
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
    QAbstractButton *send = page->findChild<QAbstractButton *>(QStringLiteral("commentSend"));
    QVERIFY(send);
    scroll->ensureWidgetVisible(send, 0, 200);
    for (int click = 0; click < 2; ++click) {
        const int before = scroll->verticalScrollBar()->value();
        QVERIFY(before > 0);
        composerOf(page)->setPlainText(QStringLiteral("فیلم بسیار خوبی بود."));
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(scroll->verticalScrollBar()->value(), before);
        WAIT_FOR(!page->state().comments().sending && send->isEnabled());
        QCOMPARE(scroll->verticalScrollBar()->value(), before);
    }
}

// The first view of a film's page at 1280 x 800 shows the action row whole; the blue download
// button, with its tab already the one selected, scrolls the page to that tab's rows (at
// 1000 x 700 too, where the page is narrow and the tab far below).
void TestTitlePageWindow::downloadButtonBringsTheRowsIntoView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1000x700") << QSize(1000, 700);
}

void TestTitlePageWindow::downloadButtonBringsTheRowsIntoView()
{
    QFETCH(QSize, size);
    SampleServiceForWindow service;
    QVERIFY(service.started());
    QVERIFY(storeDemoSession(QString::fromStdString(service.baseUrl())));
    const std::unique_ptr<TarvioApp> owned = showHomeWindow(size);
    QVERIFY(owned);
    TarvioApp *window = owned.get();
    QVERIFY(dismissUpdateOffer(window));
    HomeMediaItem item;
    item.id = QStringLiteral("rail-101");
    item.title = QStringLiteral("Inception");
    item.postId = 101;
    window->findChild<HomeScreen *>()->openTitle(TitleRef::ofCard(item));
    WAIT_FOR(topTitle(window) && topTitle(window)->state().detail());
    MediaSingleScreen *page = topTitle(window);
    QCOMPARE(page->state().activeTab(), SingleTab::download);
    WAIT_FOR(page->findChild<QWidget *>(QStringLiteral("movieDownloadRow")) && !page->state().downloadLinksLoading());
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("singleScroll"));
    QVERIFY(scroll);
    QWidget *viewport = scroll->viewport();
    const auto top = [viewport](const QWidget *w) { return w->mapTo(viewport, QPoint(0, 0)).y(); };
    const auto inView = [&](const QWidget *w) { return top(w) >= 0 && top(w) + w->height() <= viewport->height(); };
    QWidget *actions = page->findChild<QWidget *>(QStringLiteral("singleActions"));
    QVERIFY(actions);
    WAIT_FOR(actions->isVisible() && actions->height() > 0);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    const QString first = QStringLiteral("title-first-view-%1x%2.png").arg(size.width()).arg(size.height());
    QVERIFY(!Artifacts::saveWindowShot(window, first).isNull());
    if (size == QSize(1280, 800))
        QVERIFY2(inView(actions),
                 qPrintable(QStringLiteral("the actions at %1..%2 of %3")
                                .arg(top(actions))
                                .arg(top(actions) + actions->height())
                                .arg(viewport->height())));
    QWidget *row = page->findChild<QWidget *>(QStringLiteral("movieDownloadRow"));
    QVERIFY(!inView(row));

    // The tab is the one selected already: the click scrolls the page until the tab bar stands at
    // the top (or the page's end is reached) and the first row is in view.
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("singleDownloadAction")), Qt::LeftButton);
    QCOMPARE(page->state().activeTab(), SingleTab::download);
    QWidget *bar = page->findChild<QWidget *>(QStringLiteral("singleTabBar"));
    QVERIFY(bar);
    // (At the top, or as far as the page goes: the page may end before the bar reaches the top.)
    QScrollBar *scrollBar = scroll->verticalScrollBar();
    WAIT_FOR2(inView(bar) && (top(bar) < 40 || scrollBar->value() == scrollBar->maximum())
                  && (row = page->findChild<QWidget *>(QStringLiteral("movieDownloadRow"))) && inView(row),
              qPrintable(QStringLiteral("the tab bar at %1, the first row at %2 of %3 (scrolled to %4 of %5)")
                             .arg(top(bar))
                             .arg(row ? top(row) : -1)
                             .arg(viewport->height())
                             .arg(scrollBar->value())
                             .arg(scrollBar->maximum())));
    const QString shown = QStringLiteral("title-download-shown-%1x%2.png").arg(size.width()).arg(size.height());
    QVERIFY(!Artifacts::saveWindowShot(window, shown).isNull());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    TestTitlePageWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_title_page_window.moc"
