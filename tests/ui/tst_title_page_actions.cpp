// The title page's hand-offs and hero actions over a scripted service: the purchase page with the
// page's account view, its notice and delay, the purchase page's sign-in request, and the sign-in
// that reloads the page.
#include "app/theme/app_theme.h"
#include "features/home/title/media_single_screen.h"
#include "features/home/title/views/title_page_actions.h"
#include "features/sections/views/purchase_standalone_screen.h"
#include "features/home/views/chrome_page_frame.h"
#include "features/home/views/right_sidebar.h"
#include "core/async/detached.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "scripted_server.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "ui/motion.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using Reply = ScriptedServer::Reply;
using namespace std::chrono_literals;

namespace {

QByteArray titleFixture(const QString &name)
{
    QFile f(QStringLiteral(TARVIO_FIXTURES_DIR "/title/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// The shell's side of a title page: a stack with a root page, what the page asked of the shell,
// and a sign-in page that stores signInAs (when set) before it closes.
struct Shell
{
    PageStack stack;
    int logins = 0;
    QList<int> sections;
    std::optional<Session> signInAs;

    Shell()
    {
        stack.setLayoutDirection(Qt::RightToLeft);
        stack.resize(1400, 900);
        stack.push(new QWidget);
        stack.show();
    }

    MediaSingleScreen *open(const QString &apiBase, qint64 postId, bool hasSession = false)
    {
        MediaSingleParams p;
        p.apiBase = apiBase;
        p.item.id = QStringLiteral("rail-%1").arg(postId);
        p.item.title = QStringLiteral("Card");
        p.item.postId = postId;
        p.hasSession = hasSession;
        p.accountLabel = QStringLiteral("مهمان");
        p.bundle.onRequireLogin = [this]() -> QCoro::Task<> {
            ++logins;
            if (signInAs)
                TitleFixtures::storeSession(signInAs->userId, signInAs->sessionToken);
            co_return;
        };
        p.bundle.onSidebarSelected = [this](int i) { sections.append(i); };
        auto *page = new MediaSingleScreen(std::move(p));
        stack.push(page);
        return page;
    }
    template<typename T>
    T *top() const { return qobject_cast<T *>(stack.top()); }
};

} // namespace

class TestTitlePageActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Motion::setDurationScale(0);
        AppTheme::registerFonts();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    // The pill pushes the purchase page with the page's own account view (the stored session wins
    // over the opener's) and the page stays below it; its back arrow shows the title page again.
    void pillPushesPurchasePage()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        TitleFixtures::storeSession(7, QStringLiteral("tok"));
        Shell shell;
        MediaSingleScreen *page = shell.open(server.baseUrl(), 101);
        TestTasks::run(page->actions().openPurchaseFromHeader());
        auto *purchase = shell.top<PurchaseStandaloneScreen>();
        QVERIFY(purchase);
        QCOMPARE(shell.stack.depth(), 3);
        QVERIFY(purchase->frame()->sidebar()->params().hasSession);
        QCOMPARE(purchase->frame()->sidebar()->params().accountLabel, QStringLiteral("کاربر #7"));
        QVERIFY(ChromePageFrame::popOnce(purchase));
        QCOMPARE(shell.top<MediaSingleScreen>(), page);
    }

    // A purchase notice stands alone for 280 ms; a blank text gets the default notice. A page closed
    // in the meantime pushes nothing.
    void purchaseAfterNotice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("text") << QStringLiteral("  برای دانلود باید اشتراک بخرید.  ")
                              << QStringLiteral("برای دانلود باید اشتراک بخرید.") << false;
        QTest::newRow("blank") << QStringLiteral(" ") << QStringLiteral("باید اشتراک خریداری کنید.") << false;
        QTest::newRow("closed") << QString() << QStringLiteral("باید اشتراک خریداری کنید.") << true;
    }
    void purchaseAfterNotice()
    {
        QFETCH(QString, text);
        QFETCH(QString, notice);
        QFETCH(bool, closeFirst);
        TestHome home;
        ManualScheduler clock;
        Shell shell;
        MediaSingleScreen *page = shell.open(QString(), 5);
        QSignalSpy notices(&page->state(), &MediaSingleScreenState::noticeRequested);
        Detached::run(page, page->actions().openPurchaseWithMessage(text));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
        clock.advance(279ms);
        QVERIFY(!shell.top<PurchaseStandaloneScreen>());
        if (closeFirst)
            ChromePageFrame::popOnce(page);
        clock.advance(1ms);
        if (closeFirst) {
            QCOMPARE(shell.stack.depth(), 1);
            return;
        }
        QVERIFY(TestTasks::waitUntil([&] { return shell.top<PurchaseStandaloneScreen>() != nullptr; }));
    }

    // The purchase page's sign-in request closes it (the title page stays), opens the sign-in page,
    // and the page takes over the session stored there.
    void purchaseSignInRequest()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        Shell shell;
        shell.signInAs = Session{9, QStringLiteral("fresh"), std::nullopt};
        MediaSingleScreen *page = shell.open(server.baseUrl(), 101);
        TestTasks::run(page->actions().openPurchaseFromHeader());
        QVERIFY(shell.top<PurchaseStandaloneScreen>());
        QVERIFY(!shell.top<PurchaseStandaloneScreen>()->frame()->sidebar()->params().hasSession);
        TestTasks::run(page->actions().handlePurchaseLoginRequest());
        QCOMPARE(shell.logins, 1);
        QCOMPARE(shell.top<MediaSingleScreen>(), page);
        QCOMPARE(page->state().effectiveAccountLabel(), QStringLiteral("کاربر #9"));
    }

    // Sign-in then reload: "/single" is asked again whether or not the user signed in; the answer
    // says whether the page now holds a valid session.
    void signInAndReload_data()
    {
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("closed without") << false;
    }
    void signInAndReload()
    {
        QFETCH(bool, signsIn);
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        Shell shell;
        if (signsIn)
            shell.signInAs = Session{3, QStringLiteral("t"), std::nullopt};
        MediaSingleScreen *page = shell.open(server.baseUrl(), 101);
        QVERIFY(TestTasks::waitUntil([&] { return page->state().detail().has_value(); }));
        QCOMPARE(TestTasks::run(page->actions().signInAndReload()), signsIn);
        QCOMPARE(shell.logins, 1);
        QCOMPARE(server.count(QStringLiteral("/single")), 2);
        QCOMPARE(server.requestsTo(QStringLiteral("/single")).last().header("x-qz-user-id").isEmpty(), !signsIn);
    }
};

QTEST_MAIN(TestTitlePageActions)
#include "tst_title_page_actions.moc"
