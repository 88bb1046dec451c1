#include "core/network/tarvio_api_exception.h"
#include "ui/browse_page.h"
#include "core/async/paged_loader.h"
#include "core/async/completion.h"

#include <QApplication>
#include <QtTest>
#include <memory>

// The pieces every paged browse and list screen relies on: the loader of a paged list (late
// answers, failures, when a page may be asked for, its owner going away) and the rule by which
// the shell's inputs start a screen over.
namespace {

using Loader = Paging::PagedLoader<int>;

// How a page asked for is answered: a page of items, or a failure.
struct Answer
{
    QList<int> items;
    bool hasMore = false;
    std::optional<QString> message = std::nullopt;
    std::optional<QString> failureCode = std::nullopt;
};

QCoro::Task<PagedResult<int>> answerLater(int page, Completion<Answer> answer)
{
    const Answer a = co_await answer;
    if (a.failureCode)
        throw TarvioApiException(*a.failureCode);
    co_return PagedResult<int>{a.items, page, a.hasMore, a.message};
}

// A screen's stand-in: it owns the loader and counts the changes it is told of; every page asked
// for waits until the test answers it.
struct Owner : QObject
{
    struct Asked
    {
        int page;
        Completion<Answer> answer;
    };

    QList<Asked> *asked;
    int *changes;
    bool ready = true;
    // Whether the screen's list ends near the view's end.
    bool nearEnd = false;
    Loader loader;

    Owner(QList<Asked> *askedPages, int *changeCount)
        : asked(askedPages), changes(changeCount), loader(this,
                                                          {.fetch =
                                                               [this](int page) {
                                                                   Completion<Answer> answer;
                                                                   asked->append({page, answer});
                                                                   return answerLater(page, answer);
                                                               },
                                                           .failureText = QStringLiteral("fallback"),
                                                           .ready = [this] { return ready; },
                                                           .changed = [this] { ++*changes; },
                                                           .nearEnd = [this] { return nearEnd; }})
    { }
};

struct Fixture
{
    QList<Owner::Asked> asked;
    int changes = 0;
    std::unique_ptr<Owner> owner = std::make_unique<Owner>(&asked, &changes);
    Loader &loader() { return owner->loader; }
    const Paging::PagingState<int> &state() { return owner->loader.state(); }
    void answer(int index, Answer a) { asked[index].answer.complete(std::move(a)); }
};

} // namespace

class TestBrowseParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersOfAnEarlierStartAreDropped();
    void failures_data();
    void failures();
    void screensMayWordAndTellFailures();
    void pagesAreAskedForOnlyWhenAllowed();
    void pagesFollowWhileTheListEndsNearTheView();
    void clearEmptiesAndDropsWhatIsUnderWay();
    void ownerGoneWhileLoading();
    void shellInputsStartOver_data();
    void shellInputsStartOver();
};

void TestBrowseParts::answersOfAnEarlierStartAreDropped()
{
    Fixture f;
    QVERIFY(f.loader().restart());
    QVERIFY(f.loader().restart());
    QCOMPARE(f.asked.size(), 2);
    f.answer(1, {.items = {1, 2}, .hasMore = true});
    QCOMPARE(f.state().items, (QList<int>{1, 2}));
    // The first start's answer comes last: it is dropped.
    f.answer(0, {.items = {9}});
    QCOMPARE(f.state().items, (QList<int>{1, 2}));
    QVERIFY(f.state().hasMore);

    // A further page asked for before a new start is dropped too, whenever it comes.
    QVERIFY(f.loader().loadMore());
    QCOMPARE(f.asked.last().page, 2);
    QVERIFY(f.loader().restart());
    f.answer(2, {.items = {3, 4}});
    QVERIFY(f.state().items.isEmpty());
    QVERIFY(f.state().loading);
    f.answer(3, {.items = {5}});
    QCOMPARE(f.state().items, QList<int>{5});
    QVERIFY(!f.state().loading);
    QVERIFY(!f.state().hasMore);
}

void TestBrowseParts::failures_data()
{
    QTest::addColumn<bool>("furtherPage");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<bool>("errorShown");
    QTest::newRow("first page, no reason of its own") << false << "SOMETHING_ELSE"
                                                      << "fallback" << QList<int>() << true;
    QTest::newRow("first page, the network's reason")
        << false << "NETWORK_TIMEOUT"
        << QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید.") << QList<int>()
        << true;
    QTest::newRow("further page: what was loaded stays")
        << true << "HTTP_500" << QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")
        << QList<int>{1, 2} << false;
}

void TestBrowseParts::failures()
{
    QFETCH(bool, furtherPage);
    QFETCH(QString, code);
    QFETCH(QString, error);
    QFETCH(QList<int>, items);
    QFETCH(bool, errorShown);
    Fixture f;
    QVERIFY(f.loader().restart());
    if (furtherPage) {
        f.answer(0, {.items = {1, 2}, .hasMore = true});
        QVERIFY(f.loader().loadMore());
    }
    const int changes = f.changes;
    f.answer(int(f.asked.size()) - 1, {.failureCode = code});
    QCOMPARE(f.changes, changes + 1);
    QCOMPARE(f.state().error, std::optional<QString>(error));
    QCOMPARE(f.state().items, items);
    QCOMPARE(f.state().errorShown(), errorShown);
    QVERIFY(!f.state().loading);
    QVERIFY(!f.state().loadingMore);
    // A failed further page may be asked for again: the same page.
    QCOMPARE(f.state().page, 1);
    if (furtherPage) {
        QVERIFY(f.loader().loadMore());
        QCOMPARE(f.asked.last().page, 2);
    }
}

void TestBrowseParts::screensMayWordAndTellFailures()
{
    QObject owner;
    QList<Completion<Answer>> asked;
    QStringList told;
    Loader loader(&owner,
                  {.fetch =
                       [&asked](int page) {
                           Completion<Answer> answer;
                           asked.append(answer);
                           return answerLater(page, answer);
                       },
                   .failureText = QStringLiteral("fallback"),
                   .describeFailure =
                       [](std::exception_ptr failure) {
                           return QStringLiteral("worded: ") + Paging::failureText(failure, QStringLiteral("own"));
                       },
                   .moreFailed =
                       [&told](std::exception_ptr failure) {
                           told << Paging::failureText(failure, QStringLiteral("more failed"));
                       }});
    QVERIFY(loader.restart());
    asked[0].complete({.items = {1, 2}, .hasMore = true});
    QVERIFY(loader.loadMore());
    asked[1].complete({.failureCode = QStringLiteral("SOMETHING_ELSE")});
    // The screen tells it; the list stays as it was, with no error, and the page may be asked again.
    QCOMPARE(told, QStringList{QStringLiteral("more failed")});
    QCOMPARE(loader.state().items, (QList<int>{1, 2}));
    QVERIFY(!loader.state().error);
    QVERIFY(!loader.state().loadingMore);
    QVERIFY(loader.loadMore());
    QCOMPARE(asked.size(), 3);

    // A first page's failure is still the list's own error, worded the screen's way.
    QVERIFY(loader.restart());
    asked.last().complete({.failureCode = QStringLiteral("SOMETHING_ELSE")});
    QCOMPARE(loader.state().error, std::optional<QString>(QStringLiteral("worded: own")));
    QCOMPARE(told.size(), 1);
}

void TestBrowseParts::pagesAreAskedForOnlyWhenAllowed()
{
    Fixture f;
    // Not ready (no session): nothing is asked for and the state is left alone.
    f.owner->ready = false;
    QVERIFY(!f.loader().restart());
    QVERIFY(f.asked.isEmpty());
    QVERIFY(!f.state().loading);
    QCOMPARE(f.changes, 0);

    f.owner->ready = true;
    QVERIFY(f.loader().restart());
    QCOMPARE(f.changes, 1);
    // A start over that may not ask ends the load under way all the same.
    f.owner->ready = false;
    QVERIFY(!f.loader().restart());
    f.answer(0, {.items = {7}, .hasMore = true});
    QVERIFY(f.state().items.isEmpty());
    QCOMPARE(f.changes, 1);
    f.owner->ready = true;
    QVERIFY(f.loader().restart());
    QCOMPARE(f.changes, 2);
    // While the first page loads, no further one.
    QVERIFY(!f.loader().loadMore());
    f.answer(1, {.items = {1}, .hasMore = true});
    QCOMPARE(f.changes, 3);
    QVERIFY(f.loader().loadMore());
    // One further page at a time.
    QVERIFY(!f.loader().loadMore());
    QCOMPARE(f.asked.size(), 3);
    f.answer(2, {.items = {2}, .hasMore = false});
    QCOMPARE(f.state().items, (QList<int>{1, 2}));
    QCOMPARE(f.state().page, 2);
    // The last page came: nothing more to ask for.
    QVERIFY(!f.loader().loadMore());
    QCOMPARE(f.asked.size(), 3);
}

// Once a page is shown (its events handled), the next follows while the list still ends near the
// view; a failed page is not asked again by itself, only by the next check (a scroll).
void TestBrowseParts::pagesFollowWhileTheListEndsNearTheView()
{
    Fixture f;
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    f.owner->nearEnd = true;
    QVERIFY(f.loader().restart());
    f.answer(0, {.items = {1, 2}, .hasMore = true});
    // Not before the page just shown is laid out.
    QCOMPARE(f.asked.size(), 1);
    settle();
    QCOMPARE(f.asked.size(), 2);
    QCOMPARE(f.asked[1].page, 2);

    // The second page reaches past the view: nothing more until it scrolls near the end.
    f.owner->nearEnd = false;
    f.answer(1, {.items = {3}, .hasMore = true});
    settle();
    QCOMPARE(f.asked.size(), 2);
    f.loader().checkNearEnd();
    QCOMPARE(f.asked.size(), 2);
    f.owner->nearEnd = true;
    f.loader().checkNearEnd();
    QCOMPARE(f.asked.size(), 3);
    QCOMPARE(f.asked[2].page, 3);

    f.answer(2, {.failureCode = QStringLiteral("HTTP_500")});
    settle();
    QCOMPARE(f.asked.size(), 3);
    f.loader().checkNearEnd();
    QCOMPARE(f.asked.size(), 4);
    QCOMPARE(f.asked[3].page, 3);
    // The last page: nothing follows however near the end.
    f.answer(3, {.items = {4}, .hasMore = false});
    settle();
    f.loader().checkNearEnd();
    QCOMPARE(f.asked.size(), 4);
    QCOMPARE(f.state().items, (QList<int>{1, 2, 3, 4}));
}

void TestBrowseParts::clearEmptiesAndDropsWhatIsUnderWay()
{
    Fixture f;
    QVERIFY(f.loader().restart());
    f.answer(0, {.items = {1, 2}, .hasMore = true});
    QVERIFY(f.loader().loadMore());
    const quint64 generation = f.loader().generation();
    f.loader().clear();
    QVERIFY(f.loader().generation() != generation);
    QVERIFY(f.state().items.isEmpty());
    QVERIFY(!f.state().loadingMore);
    QVERIFY(!f.state().hasMore);
    QCOMPARE(f.state().page, 1);
    const int changes = f.changes;
    f.answer(1, {.items = {3}});
    QVERIFY(f.state().items.isEmpty());
    QCOMPARE(f.changes, changes);
}

void TestBrowseParts::ownerGoneWhileLoading()
{
    Fixture f;
    QVERIFY(f.loader().restart());
    const int changes = f.changes;
    f.owner.reset();
    // The answer (and a failure) of a load whose screen is gone reach nothing.
    f.answer(0, {.items = {1}});
    QCOMPARE(f.changes, changes);

    Fixture g;
    QVERIFY(g.loader().restart());
    g.owner.reset();
    g.answer(0, {.failureCode = QStringLiteral("HTTP_500")});
    QCOMPARE(g.changes, 1);
}

void TestBrowseParts::shellInputsStartOver_data()
{
    QTest::addColumn<QString>("firstBase");
    QTest::addColumn<QStringList>("firstPaths");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("startsOver");
    const QString base = QStringLiteral("http://127.0.0.1:1/");
    QTest::newRow("the same inputs") << base << QStringList{"a"} << base << QStringList{"a"} << false;
    QTest::newRow("the same base, trimmed")
        << base << QStringList{"a"} << QStringLiteral(" %1 ").arg(base) << QStringList{"a"} << false;
    QTest::newRow("another base") << base << QStringList{"a"} << QStringLiteral("http://127.0.0.1:2/")
                                  << QStringList{"a"} << true;
    QTest::newRow("another path") << base << QStringList{"a"} << base << QStringList{"b"} << true;
    QTest::newRow("the paths in another order")
        << base << QStringList{"a", "b"} << base << QStringList{"b", "a"} << true;
    QTest::newRow("two paths, not one with a bar")
        << base << QStringList{"a|b"} << base << QStringList{"a", "b"} << true;
}

void TestBrowseParts::shellInputsStartOver()
{
    QFETCH(QString, firstBase);
    QFETCH(QStringList, firstPaths);
    QFETCH(QString, base);
    QFETCH(QStringList, paths);
    QFETCH(bool, startsOver);
    BrowseParts::ShellInputs inputs;
    // The first inputs always start the screen, blank or not.
    QVERIFY(BrowseParts::ShellInputs().take(QString()));
    QVERIFY(inputs.take(firstBase, firstPaths));
    QCOMPARE(inputs.take(base, paths), startsOver);
    // The inputs kept are the last ones, as given.
    QCOMPARE(inputs.apiBase(), base);
    QCOMPARE(inputs.paths(), paths);
    QVERIFY(!inputs.take(base, paths));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestBrowseParts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browse_parts.moc"
