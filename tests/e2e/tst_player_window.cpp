// The player page in a real window against the sample service: real picture, the quality pick,
// the resume point, the fallback for a source that cannot be opened, the error layer, and closing
// while a source opens or plays.
#include "app/theme/app_theme.h"
#include "artifacts.h"
#include "core/platform/desktop_shell.h"
#include "core/platform/display_keep_awake.h"
#include "features/home/player/player_video_view.h"
#include "features/home/player/single_player_screen.h"
#include "run_task.h"
#include "sample_api.h"
#include "features/home/services/single_service.h"
#include "scripted_server.h"
#include "single_data.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <clocale>
#include <memory>

namespace {

// This id and the token below form one session, entered both in the server's table and in the
// stored session, so the page and the service agree on the user. The id also begins the key of the
// saved positions.
constexpr qint64 kUser = 1000;
const char *const kToken = "player-session";

// Answers the page's shell calls in place of the desktop and keeps a log of them. Full screen is a
// plain flag that a setFullscreen call changes and isFullscreen reports, so a test can set the
// starting state and see what the page did to it.
class FakeShellHost final : public MethodChannelHandler
{
public:
    QVariant openAnswer;
    bool fullscreen = false;
    QList<QPair<QString, QVariant>> calls;

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) override
    {
        // Logged before the method is looked at, so calls without a branch of their own are
        // recorded too.
        calls.append({method, argument});
        if (method == u"launchExternalUrl")
            co_return openAnswer;
        if (method == u"isFullscreen")
            co_return QVariant(fullscreen);
        if (method == u"setFullscreen") {
            fullscreen = argument.toBool();
            co_return QVariant(fullscreen);
        }
        co_return QVariant();
    }
};

// Keeps a balance of holds instead of tracking each one: two inhibits and one uninhibit leave 1.
// The token passed to uninhibit is ignored, so a value of 0 means that every hold was matched by a
// release.
class RecordingKeepAwake final : public DisplayKeepAwake
{
public:
    int held = 0;
    quint64 inhibit(const QString &) override
    {
        ++held;
        return quint64(held);
    }
    void uninhibit(quint64) override { --held; }
};

// Threads of libmpv (and of the decoders it starts), by their names.
int playerThreads()
{
    // On Linux this directory has one entry per thread of the process, and its comm file holds the
    // thread's name. A thread that ends between the listing and the open is skipped because the
    // open fails. Where the directory does not exist the count is 0.
    QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("mpv"))
            ++count;
    }
    return count;
}

// Samples every 16th pixel in both directions and wants more than 20 samples brighter than grey
// level 40. A 1280 by 720 image gives 80 by 45, or 3600, samples. A null or black image fails.
bool hasPicture(const QImage &image)
{
    if (image.isNull())
        return false;
    int lit = 0;
    for (int y = 0; y < image.height(); y += 16)
        for (int x = 0; x < image.width(); x += 16)
            lit += qGray(image.pixel(x, y)) > 40 ? 1 : 0;
    return lit > 20;
}

// The resume point is in seconds; 0 means that none is given.
SingleMovieDownloadItem filmItem(const QString &quality, const QString &url, bool dubbed = false, qint64 resume = 0)
{
    SingleMovieDownloadItem item;
    item.quality = quality;
    item.url = url;
    item.dubbed = dubbed;
    item.currentTime = resume;
    return item;
}

} // namespace

class TestPlayerWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playsWithChangingFrames();
    void preferredQualityAndResumeAfterLoading();
    void unopenableSourceFallsBack_data();
    void unopenableSourceFallsBack();
    void errorLayer_data();
    void errorLayer();
    void closingWhileOpeningAndPlaying();
    void cleanupTestCase();

private:
    QString base() const { return QString::fromStdString(m_server->baseUrl()); }
    QString media(const char *name) const { return base() + "/media/" + name; }
    SinglePlayerParams film(QList<SingleMovieDownloadItem> items) const;
    SinglePlayerScreen *push(SinglePlayerParams params);

    std::unique_ptr<SampleApi::Server> m_server;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QWidget> m_window;
    // Owned by the window as its child, so it is usable only between init() and cleanup().
    PageStack *m_stack = nullptr;
    FakeShellHost m_shell;
    RecordingKeepAwake m_awake;
};

void TestPlayerWindow::initTestCase()
{
    // libmpv refuses to start unless the numeric locale is "C", and QApplication takes the locale
    // from the environment on Unix. The call must therefore come after the application exists and
    // before the first player is made.
    std::setlocale(LC_NUMERIC, "C");
    AppTheme::apply(*qApp);
    SampleApi::Options options;
    options.quiet = true;
    m_server = std::make_unique<SampleApi::Server>(options);
    QVERIFY(m_server->start() > 0);
    QVERIFY2(QFile::exists(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-long.mp4")),
             "the three-minute sample clip is missing: run scripts/setup");
    // The server's state is shared with its request handling, so it is changed only under its
    // mutex. The lock lasts to the end of the function.
    std::lock_guard lock(m_server->state().mutex);
    m_server->state().sessions[kToken] = kUser;
}

void TestPlayerWindow::cleanupTestCase()
{
    m_server->stop();
}

// Runs before each test and each data row, so every one gets a new home, window and page stack.
// The server alone is carried over, with whatever earlier tests stored in it.
void TestPlayerWindow::init()
{
    m_home = std::make_unique<TestHome>();
    TitleFixtures::storeSession(kUser, QString::fromUtf8(kToken));
    // Clears the answer, the full-screen flag and the call log left by the previous row. The
    // registrations below hold pointers to members, which cleanup() takes back.
    m_shell = FakeShellHost();
    MethodChannels::registerHandler(DesktopShell::kChannel, &m_shell);
    DisplayKeepAwake::install(&m_awake);
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("Tarvio"));
    m_window->setLayoutDirection(Qt::RightToLeft);
    m_window->resize(1280, 720);
    auto *column = new QVBoxLayout(m_window.get());
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new PageStack(m_window.get());
    column->addWidget(m_stack);
    // An empty bottom page, so that the player is pushed over another page and popping it leaves
    // the stack with something to show.
    m_stack->push(new QWidget());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestPlayerWindow::cleanup()
{
    // The window goes first, taking any open page with it, while the shell host and the keep-awake
    // recorder are still installed to receive the page's closing calls.
    m_window.reset();
    QTest::qWait(50); // deferred deletions and late answers
    MethodChannels::unregisterHandler(DesktopShell::kChannel, &m_shell);
    DisplayKeepAwake::install(nullptr);
    m_home.reset();
}

// The links are set even when the list is empty, and the two cases differ: an empty list means the
// page has its links and there are none, while a reset optional makes it ask the service.
SinglePlayerParams TestPlayerWindow::film(QList<SingleMovieDownloadItem> items) const
{
    SinglePlayerParams p;
    p.apiBase = base();
    p.postId = 101;
    p.title = QStringLiteral("فیلم نمونه");
    SingleDownloadsData links;
    links.movieItems = items;
    p.preloadedPlayLinks = links;
    return p;
}

// The page belongs to the window's widget tree once pushed, so the returned pointer is good until
// the page is popped or the window is destroyed. Sound is off so that the tests need no audio
// device.
SinglePlayerScreen *TestPlayerWindow::push(SinglePlayerParams params)
{
    MpvPlayer::Options options;
    options.audio = false;
    auto *page = new SinglePlayerScreen(std::move(params), nullptr, options);
    m_stack->push(page);
    return page;
}

void TestPlayerWindow::playsWithChangingFrames()
{
    // The service's own play links of a film, fetched by the page.
    SinglePlayerParams p = film({});
    p.preloadedPlayLinks.reset();
    SinglePlayerScreen *page = push(p);
    QTRY_VERIFY_WITH_TIMEOUT(page->playing(), 20000);
    QCOMPARE(page->currentSource()->label, QStringLiteral("720"));
    QTRY_VERIFY_WITH_TIMEOUT(page->videoView()->framesRendered() > 5, 10000);
    // Exactly one hold while playing; a second one would keep the display awake after a single
    // release.
    QVERIFY(m_awake.held == 1);
    // Two grabs 600 ms apart must both be lit and must differ, which tells moving video from a
    // black or frozen frame.
    const QImage first = page->videoView()->grabFramebuffer();
    QTest::qWait(600);
    const QImage second = page->videoView()->grabFramebuffer();
    QVERIFY(hasPicture(first));
    QVERIFY(hasPicture(second));
    QVERIFY(first != second);
    QTRY_VERIFY_WITH_TIMEOUT(page->durationSeconds() > 5.5 && page->positionSeconds() > 1.0, 10000);
    const QImage shot = Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_playing.png"));
    QVERIFY(hasPicture(shot));

    // Paused, the display may sleep again.
    TestTasks::run(page->player()->pause());
    QTRY_COMPARE_WITH_TIMEOUT(m_awake.held, 0, 5000);
}

void TestPlayerWindow::preferredQualityAndResumeAfterLoading()
{
    // Stored through the service, as the play-settings screen would.
    TestTasks::run(SingleService().savePlaysetByKey(base(), QStringLiteral("quality"), QStringLiteral("1")));
    // Quality 1 over 1080, 480 and a dubbed 720: the 480 source opens, at its resume point.
    SinglePlayerScreen *page = push(film({filmItem("1080p", media("sample-720.mp4")),
                                          filmItem("480p", media("sample-long.mp4"), false, 120),
                                          filmItem("720p", media("sample-480.mp4"), true)}));
    // Playing alone is not enough: the position is read without a retry below, so the opening,
    // with its jump to the resume point, must be over.
    QTRY_VERIFY_WITH_TIMEOUT(page->playing() && !page->openingSource(), 20000);
    QCOMPARE(page->sources().size(), 3);
    QCOMPARE(page->currentSource()->label, QStringLiteral("480"));
    // Asks mpv which file it loaded. The file names deliberately do not match the labels here, so
    // the label alone would not prove that the right link was opened.
    QVERIFY(page->player()->propertyText("path").endsWith(u"sample-long.mp4"));
    // Read once from mpv, then awaited on the page, whose own position may follow a little later.
    QVERIFY2(page->player()->propertyText("time-pos").toDouble() >= 120.0,
             qPrintable(page->player()->propertyText("time-pos")));
    QTRY_VERIFY_WITH_TIMEOUT(page->positionSeconds() >= 120.0, 5000);
    // The server outlives this test, so the stored quality is put back for the tests that follow.
    TestTasks::run(SingleService().savePlaysetByKey(base(), QStringLiteral("quality"), QStringLiteral("0")));
}

// The first column becomes the fake host's answer to launchExternalUrl, the second the notice
// expected for that answer.
void TestPlayerWindow::unopenableSourceFallsBack_data()
{
    QTest::addColumn<QVariant>("hostAnswer");
    QTest::addColumn<QString>("notice");
    QTest::newRow("browser opens it") << QVariant(true) << QStringLiteral("این لینک در پلیر سیستم باز شد.");
    QTest::newRow("browser declines: clipboard") << QVariant(false) << QStringLiteral("لینک پخش کپی شد.");
}

void TestPlayerWindow::unopenableSourceFallsBack()
{
    QFETCH(QVariant, hostAnswer);
    QFETCH(QString, notice);
    // Set before the page is pushed, because the page calls the host by itself as soon as the
    // source fails.
    m_shell.openAnswer = hostAnswer;
    // A known text, so that an untouched clipboard can be told from one that received the link.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString missing = media("missing-clip.mp4");
    SinglePlayerScreen *page = push(film({filmItem("720", missing)}));
    QTRY_COMPARE_WITH_TIMEOUT(MessageBar::of(m_window.get())->currentText(), notice, 20000);
    QTRY_VERIFY(!page->openingSource() && !page->loading());
    // The fallback is reported by the notice only; the error layer stays away.
    QVERIFY(!page->errorMessage());
    const bool handedToBrowser = hostAnswer.toBool();
    // With the answer true the clipboard must still read "before"; with false it must hold the
    // missing clip's address.
    QCOMPARE(QGuiApplication::clipboard()->text(), handedToBrowser ? QStringLiteral("before") : missing);
    bool launched = false;
    // Both rows need this call: the browser is asked first, and the clipboard is used only after
    // it declines.
    for (const auto &call : m_shell.calls)
        launched = launched || (call.first == u"launchExternalUrl" && call.second.toString() == missing);
    QVERIFY(launched);
    if (!handedToBrowser)
        Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_fallback_notice.png"), 400);
}

// The kind selects how errorLayer() alters the page's parameters. "empty" needs no change there,
// as film({}) already carries an empty list of links.
void TestPlayerWindow::errorLayer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no title id") << "invalid" << QStringLiteral("اطلاعات پخش معتبر نیست.");
    QTest::newRow("no playable link") << "empty" << QStringLiteral("لینک پخش پیدا نشد.");
    QTest::newRow("server failure") << "server" << QStringLiteral("سرور در دریافت باکس دانلود پاسخ مناسب نداد.");
}

void TestPlayerWindow::errorLayer()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Only the "server" row points the page at this server; the other two keep the sample
    // service's address.
    ScriptedServer scripted;
    scripted.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {ScriptedServer::Reply::json(200, "{}")});
    scripted.script(QStringLiteral("POST"), QStringLiteral("/PlayLinks"), {ScriptedServer::Reply::json(500, "{}")});
    SinglePlayerParams p = film({});
    if (kind == u"invalid")
        p.postId = 0;
    if (kind == u"server") {
        p.apiBase = scripted.baseUrl();
        p.preloadedPlayLinks.reset();
    }
    SinglePlayerScreen *page = push(p);
    // While there is no message, value_or gives an empty string, which differs from the expected
    // text and keeps the wait going.
    QTRY_COMPARE_WITH_TIMEOUT(page->errorMessage().value_or(QString()), message, 20000);
    QTRY_VERIFY(!page->loading());
    auto *retry = page->findChild<QPushButton *>(QStringLiteral("playerRetryButton"));
    QVERIFY(retry && retry->isVisible());
    if (kind == u"server") {
        Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_error.png"));
        // The message is the same before and after a retry, so a higher request count is what
        // shows that the click asked the service again.
        const int before = scripted.count(QStringLiteral("/PlayLinks"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(scripted.count(QStringLiteral("/PlayLinks")) > before);
        QTRY_COMPARE(page->errorMessage().value_or(QString()), message);
    }
    QCOMPARE(scripted.count(QStringLiteral("/PlayLinks")) > 0, kind == u"server");
}

void TestPlayerWindow::closingWhileOpeningAndPlaying()
{
    // A stream whose answer is held back keeps the page opening.
    ScriptedServer slow;
    ScriptedServer::Reply held = ScriptedServer::Reply::text(200, QByteArray(8192, 'x'), "video/mp4");
    // Longer than the 200 ms wait below, so the page is popped while its request is still
    // unanswered.
    held.delayBeforeHead = std::chrono::milliseconds(1500);
    slow.script(QStringLiteral("GET"), QStringLiteral("/slow.mp4"), {held});

    // The second round opens pages after the first has closed its own. Its thread check after the
    // slow page also covers the playing page closed at the end of round one.
    for (int round = 0; round < 2; ++round) {
        // QPointer turns null when the page is destroyed, which lets the test wait for a deletion
        // that happens after pop() returns.
        QPointer<SinglePlayerScreen> opening = push(film({filmItem("720", slow.baseUrl() + "/slow.mp4")}));
        QTRY_VERIFY_WITH_TIMEOUT(opening && opening->openingSource(), 10000);
        QTest::qWait(200);
        m_stack->pop(opening);
        QTRY_VERIFY(opening.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(playerThreads(), 0, 10000);

        // Set before the push, so the page finds the window already in full screen when it asks
        // the host.
        m_shell.fullscreen = true;
        QPointer<SinglePlayerScreen> playing = push(film({filmItem("720", media("sample-720.mp4"))}));
        QTRY_VERIFY_WITH_TIMEOUT(playing && playing->playing() && playing->positionSeconds() > 1.0, 20000);
        QVERIFY(playerThreads() > 0);
        QTRY_VERIFY(playing->windowFullscreen());
        m_shell.calls.clear();
        m_stack->pop(playing);
        QTRY_VERIFY(playing.isNull());
        // Leaving the page leaves full screen and sends the final report.
        QTRY_VERIFY(!m_shell.fullscreen);
        // The lambda runs anew on each retry and releases the lock in between, so the server can
        // store the report. The key is "1000/101", from the user id and the post id set by film().
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                std::lock_guard lock(m_server->state().mutex);
                const auto &p = SampleApi::SingleData::bucket(m_server->state(), "positions", std::to_string(kUser) + "/101");
                return p.contains("0:0");
            }(),
            10000);
        QCOMPARE(m_awake.held, 0);
    }
    // Covers the last playing page, which has no later round to check that its threads ended.
    QTRY_COMPARE_WITH_TIMEOUT(playerThreads(), 0, 10000);
}

QTEST_MAIN(TestPlayerWindow)
#include "tst_player_window.moc"
