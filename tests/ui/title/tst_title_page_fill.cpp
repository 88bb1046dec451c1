// The title page's content filled in where it stands: the detail's answer (and every later change at
// the same width) keeps the page shown and changes what it shows, and a content filled in place
// looks exactly like one built for the same values.
#include "ui/theme/app_theme.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/views/single_content_view.h"
#include "page_test_env.h"
#include "reply_hold.h"
#include "scripted_server.h"
#include "settle.h"
#include "title_fixtures.h"
#include "wait_for.h"
#include "test_home.h"
#include "ui/page_stack.h"
#include "ui/width_fitted_scroll_area.h"

#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QtTest>

using TitleDisplay::SingleDisplayValues;

// Two data-driven tests run on sets of SingleDisplayValues, registered here as a metatype so that
// a QTest column can carry them. The sets grow from one another: the film starts from the card,
// the series from the film, and small helpers change a copy for a tab, a vote or a failure. The
// first test drives a whole page against a scripted server that holds its answer back, so the
// widgets can be noted before the detail comes and compared afterwards. The second needs no
// server: it fills one content view, builds another, and compares their pixels.
Q_DECLARE_METATYPE(SingleDisplayValues)

namespace {

// What a title's card gives before its detail is read.
SingleDisplayValues cardValues()
{
    // Whatever is not set here keeps its default, so going from these values to a film's has to
    // add parts as well as change them.
    SingleDisplayValues v;
    v.shownTitle = QStringLiteral("Interstellar 2014");
    v.displayTitle = v.shownTitle;
    v.year = QStringLiteral("2014");
    v.genres = {QStringLiteral("درام")};
    v.plot = QStringLiteral("خلاصه داستان این عنوان هنوز ثبت نشده است.");
    // The film and the series inherit this list of tabs; their rows differ in what the tabs show
    // and in activeTab, not in which tabs there are.
    v.tabs = {SingleTab::download, SingleTab::related, SingleTab::moreInfo, SingleTab::userLists, SingleTab::comments};
    return v;
}

// A film's detail: every part of the hero has something to show.
SingleDisplayValues filmValues()
{
    // Title, year and tabs stay the card's; genres and plot are replaced, and the rest is new.
    SingleDisplayValues v = cardValues();
    v.faName = QStringLiteral("میان ستاره ای");
    v.imdbRate = QStringLiteral("8.7");
    v.voteCount = QStringLiteral("2.1M");
    v.runtime = QStringLiteral("169 دقیقه");
    v.genres = {QStringLiteral("علمی تخیلی"), QStringLiteral("ماجراجویی")};
    v.plot = QStringLiteral(
        "گروهی از کاوشگران از یک کرم‌چاله می‌گذرند تا خانه‌ای تازه برای بشر بیابند.");
    v.stars = QStringLiteral("Matthew McConaughey، Anne Hathaway، Jessica Chastain");
    v.director = QStringLiteral("Christopher Nolan");
    v.writer = QStringLiteral("Jonathan Nolan، Christopher Nolan");
    v.country = QStringLiteral("آمریکا");
    v.language = QStringLiteral("انگلیسی");
    // The four numbers agree: 12 likes and 3 dislikes make 15 votes, and 12 of 15 is 80 percent.
    v.likes = 12;
    v.dislikes = 3;
    v.totalVotes = 15;
    v.satisfaction = 80;
    v.trailerUrl = QStringLiteral("https://example.invalid/trailer.mp4");
    v.notice1 = QStringLiteral("پخش آنلاین برای کاربران دارای اشتراک فعال است.");
    v.notice2 = QStringLiteral("زیرنویس فارسی برای همه نسخه‌ها آماده است.");
    v.cast = {{QStringLiteral("Matthew McConaughey"), QStringLiteral("Cooper"), std::nullopt},
              {QStringLiteral("Anne Hathaway"), QStringLiteral("Brand"), std::nullopt}};
    v.related = {{102, QStringLiteral("Inception"), std::nullopt, QStringLiteral("2010"), QStringLiteral("علمی تخیلی"),
                  QStringLiteral("8.8")},
                 {104, QStringLiteral("The Matrix"), std::nullopt, QStringLiteral("1999"), QStringLiteral("اکشن"),
                  QStringLiteral("8.7")}};
    v.lists = {{7,
                QStringLiteral("فیلم‌های فضایی"),
                QStringLiteral("سارا"),
                QStringLiteral("1403/01/02"),
                {{}, {}}}};
    return v;
}

// A series' detail, with fewer people and one notice.
SingleDisplayValues seriesValues()
{
    // What is not overwritten below, such as the cast, the related titles and the ratings, stays
    // the film's, so a film filled with a series must keep some parts while it changes others.
    SingleDisplayValues v = filmValues();
    v.shownTitle = QStringLiteral("Shahrzad 2015");
    v.isSeries = true;
    // The resets take away what the film has: filling a film with a series must remove these
    // parts, and the other way round must bring them back.
    v.writer.reset();
    v.country = QStringLiteral("ایران");
    v.notice2.reset();
    v.trailerUrl.reset();
    // The film leaves these two unset, so they are the parts a series adds.
    v.seriesStatus = QStringLiteral("پایان یافته");
    v.seasonLabel = QStringLiteral("3 فصل");
    return v;
}

// The values come in as a copy, so one set can serve several rows without a change in one reaching
// another.
SingleDisplayValues on(SingleDisplayValues v, SingleTab tab)
{
    v.activeTab = tab;
    return v;
}

SingleDisplayValues voted(SingleDisplayValues v)
{
    // For the film, likes goes from 12 to 13, so the row covers a changed number beside the
    // changed vote and watchlist state.
    v.userVote = true;
    v.likes += 1;
    v.inWatchlist = true;
    return v;
}

SingleDisplayValues failed(SingleDisplayValues v)
{
    // The error is added to the values and replaces none of them: a failed card still has its
    // title, year and plot.
    v.loadError = QStringLiteral("اتصال به سرور برقرار نشد.");
    return v;
}

SingleContentView::Inputs inputsOf(const SingleDisplayValues &v)
{
    // Both the filled and the freshly built content get their inputs here, with all but the values
    // left at their defaults, so the values alone can make them differ.
    SingleContentView::Inputs in;
    in.values = v;
    return in;
}

// A content in a page's scroll view of that width, laid out and shown.
struct ShownContent
{
    WidthFittedScrollArea area;
    SingleContentView *content;

    ShownContent(const SingleDisplayValues &values, int width)
    {
        area.setLayoutDirection(Qt::RightToLeft);
        area.resize(width, 900);
        area.show();
        // The area's own width is passed for both widths, so the content is built for the room it
        // will get and a later fill happens at the same width.
        content = new SingleContentView(inputsOf(values), {}, width, width);
        area.setContent(content);
    }
};

QImage drawn(QWidget *content)
{
    // A changed content may still have layout requests queued; they are delivered now, for all
    // widgets, so that the picture shows the final places and not those from before the fill.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return content->grab().toImage();
}

} // namespace

class TestTitlePageFill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PageTestEnv::stillRightToLeft(); }

    // The detail's answer fills in the card's page where it stands: the page's content, its title
    // line and its backdrop stay the widgets they were, and show the detail.
    void theDetailFillsInThePageShown_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<qint64>("postId");
        QTest::addColumn<QString>("title");
        QTest::newRow("a film") << "film.json" << qint64(101) << "The Long Road";
        // The tags belong to the title: the label's text must contain them as they are written,
        // neither removed nor escaped.
        QTest::newRow("a series") << "series.json" << qint64(201) << "<b>Northern Lights</b>";
    }
    void theDetailFillsInThePageShown()
    {
        QFETCH(QString, detail);
        QFETCH(qint64, postId);
        QFETCH(QString, title);
        using Reply = ScriptedServer::Reply;
        TestHome home;
        ScriptedServer server;
        // Locals end in reverse order: the stack with its page goes first, then the guard below
        // opens the hold, and the server goes after both.
        auto hold = std::make_shared<ReplyHold>();
        // A check that fails lets the held answer go before the server stops.
        const auto release = qScopeGuard([hold] { hold->open(); });
        server.handle("GET", "/single", ReplyHold::answer(hold, Reply::json(200, TitleFixtures::titleFixture(detail))));
        PageStack stack;
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1280, 800);
        stack.push(new QWidget);
        stack.show();
        MediaSingleParams p;
        p.opener.apiBase = server.baseUrl();
        p.title.card.id = QStringLiteral("rail-%1").arg(postId);
        p.title.card.title = QStringLiteral("Card %1").arg(postId);
        p.title.card.postId = postId;
        auto *page = new MediaSingleScreen(std::move(p));
        stack.push(page);
        // The request has arrived and is being held, so what the page shows from here until the
        // hold opens comes from the card alone.
        WAIT_FOR(hold->arrived() == 1 && page->content());
        QVERIFY(TestTasks::settle(1));
        // A QPointer turns null when its widget is destroyed, so a page that rebuilt its content
        // would be caught by the checks after the answer, with no dangling pointer read.
        const QPointer<SingleContentView> shown = page->content();
        const QPointer<QLabel> titleLine = shown->findChild<QLabel *>(QStringLiteral("singleTitle"));
        const QPointer<QWidget> backdrop = shown->findChild<QWidget *>(QStringLiteral("singleBackdropImage"));
        QVERIFY(titleLine && backdrop);
        QVERIFY(titleLine->text().contains(QStringLiteral("Card")));
        // The card gives no such name, so finding this widget later proves that the fill added a
        // part to the content that stayed.
        QVERIFY(!shown->findChild<QWidget *>(QStringLiteral("singleFaName")));

        hold->open();
        WAIT_FOR(page->state().detail().has_value());
        QVERIFY(TestTasks::settle(1));
        QCOMPARE(page->content(), shown.data());
        // The page naming the same content is not enough: the scroll area must still hold it too,
        // as that is what the user sees.
        QCOMPARE(page->findChild<QScrollArea *>(QStringLiteral("singleScroll"))->widget(), shown.data());
        QVERIFY(titleLine);
        QVERIFY2(titleLine->text().contains(title), qPrintable(titleLine->text()));
        QVERIFY(backdrop);
        const QWidget *faName = shown->findChild<QWidget *>(QStringLiteral("singleFaName"));
        // Visibility is asked relative to the content, so the result does not depend on whether
        // the windows above it are showing.
        QVERIFY(faName && faName->isVisibleTo(shown));
    }

    // A content filled in place with other values draws exactly what one built for those values
    // draws, parts added, changed and gone alike, in both forms.
    void filledInPlaceLooksAsBuiltAnew_data()
    {
        QTest::addColumn<SingleDisplayValues>("from");
        QTest::addColumn<SingleDisplayValues>("to");
        QTest::addColumn<int>("width");
        const SingleDisplayValues card = cardValues();
        const SingleDisplayValues film = filmValues();
        const SingleDisplayValues series = seriesValues();
        QTest::newRow("card to a film's detail, wide") << card << film << 1200;
        QTest::newRow("card to a film's detail, narrow") << card << film << 900;
        QTest::newRow("card to a series' detail") << card << series << 1200;
        QTest::newRow("a film to a series") << film << series << 1200;
        QTest::newRow("a series to a film, narrow") << series << film << 900;
        QTest::newRow("detail back to the card's values") << film << card << 1200;
        QTest::newRow("a failed load") << card << failed(card) << 1200;
        // The error must go in the same fill that brings the detail's parts, here at the narrow
        // width.
        QTest::newRow("the failure gone") << failed(card) << film << 900;
        QTest::newRow("a vote and the watchlist") << film << voted(film) << 1200;
        QTest::newRow("more information") << film << on(film, SingleTab::moreInfo) << 1200;
        // The tab is the same on both sides, so its contents have to change without a tab switch
        // to cause it.
        QTest::newRow("more information of another title")
            << on(film, SingleTab::moreInfo) << on(series, SingleTab::moreInfo) << 900;
        QTest::newRow("related titles") << on(film, SingleTab::moreInfo) << on(film, SingleTab::related) << 1200;
        QTest::newRow("user lists") << on(film, SingleTab::related) << on(film, SingleTab::userLists) << 1200;
        // The film's own values never set activeTab, so this row returns to the default tab.
        QTest::newRow("back to the download tab") << on(film, SingleTab::userLists) << film << 1200;
    }
    void filledInPlaceLooksAsBuiltAnew()
    {
        QFETCH(SingleDisplayValues, from);
        QFETCH(SingleDisplayValues, to);
        QFETCH(int, width);
        ShownContent filled(from, width);
        // The first values are laid out and shown before the fill; without this the fill could
        // land on a content that had never been displayed.
        QCoreApplication::processEvents();
        filled.content->setInputs(inputsOf(to));
        // The new values may need another height, so the area fits the content again before it is
        // compared with one fitted from the start.
        filled.area.fitContent();
        ShownContent built(to, width);
        QCoreApplication::processEvents();
        const QImage was = drawn(built.content);
        const QImage is = drawn(filled.content);
        // Equal sizes are checked first because the loop below takes its bounds from one image and
        // reads both.
        QCOMPARE(is.size(), was.size());
        // No tolerance is allowed. Rows are read from the top and each from the left, and the
        // first differing pixel ends the test, so the place reported is the topmost one.
        for (int y = 0; y < is.height(); ++y)
            for (int x = 0; x < is.width(); ++x)
                if (is.pixel(x, y) != was.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("the filled content differs at %1,%2").arg(x).arg(y)));
    }
};

QTEST_MAIN(TestTitlePageFill)
#include "tst_title_page_fill.moc"
