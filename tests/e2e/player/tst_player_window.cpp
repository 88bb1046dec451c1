// The player page in a real window against the sample service: real picture, the quality pick,
// the fallback for a source that cannot be opened, the error layer, and closing
// while a source opens or plays.
#include "ui/theme/app_theme.h"
#include "message_bar_view.h"
#include "artifacts.h"
#include "core/async/detached.h"
#include "core/platform/desktop_shell.h"
#include "core/platform/display_keep_awake.h"
#include "video_frames.h"
#include "features/player/views/single_player_screen.h"
#include "player_fixtures.h"
#include "player_probe.h"
#include "quiet_sample.h"
#include "run_task.h"
#include "wait_for.h"
#include "sample_api.h"
#include "core/services/title/single_service.h"
#include "scripted_server.h"
#include "single_data.h"
#include "test_home.h"
#include "title_fixtures.h"
#include "ui/elided_text.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "features/player/views/player_chrome.h"
#include "features/player/views/player_controls.h"
#include "manual_scheduler.h"
#include "settle.h"
#include "overlay_view.h"
#include <QCursor>
#include <QSlider>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <clocale>
#include <memory>

namespace {

constexpr qint64 kUser = 1000;
const char *const kToken = "player-session";

class FakeShellHost final : public MethodChannelHandler
{
public:
    QVariant openAnswer;
    bool fullscreen = false;
    QList<QPair<QString, QVariant>> calls;

    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant argument) override
    {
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

using PlayerFixtures::filmItem;

// The regions a widget is asked to paint, as they come.
class PaintLog final : public QObject
{
public:
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;
    qint64 area() const
    {
        qint64 out = 0;
        for (const QRegion &region : regions)
            for (const QRect &r : region)
                out += qint64(r.width()) * r.height();
        return out;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// The window's pixels as the X server holds them: what reached the screen.
QImage onScreen(QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels of `rect` in which two pictures differ by more than `tolerance` in a
// colour.
double differing(const QImage &a, const QImage &b, const QRect &rect, int tolerance = 0)
{
    qint64 differ = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differ += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                    || std::abs(qBlue(p) - qBlue(q)) > tolerance
                ? 1
                : 0;
        }
    return double(differ) / double(std::max<qint64>(1, qint64(rect.width()) * rect.height()));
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
    void framesReachTheScreenWithoutTheWindowThread();
    void unopenableSourceFallsBack_data();
    void unopenableSourceFallsBack();
    void errorLayer_data();
    void errorLayer();
    void closingWhileOpeningAndPlaying();
    void closingRightAfterTheEndReports_data();
    void closingRightAfterTheEndReports();
    void unplayableSources_data();
    void unplayableSources();
    void controlsHideOnlyWhilePlaying();
    void controlsStayHiddenUnderAStillPointer_data();
    void controlsStayHiddenUnderAStillPointer();
    void pauseByClickAndSpaceBeforeAndAfterTheEnd();
    void pressOnTheTimeBarOffTheKnob_data();
    void pressOnTheTimeBarOffTheKnob();
    void controlRowFollowsItsButtons_data();
    void controlRowFollowsItsButtons();
    void closingRightAfterAFillChangeReportsNothing();
    void fadingControlsShowTheirPictureAndTakeClicks();
    void speedAndQualitySheets();
    void nextEpisodeAndFullScreen();
    void episodeReachedInThePlayerResumesAtItsOwnProgress_data();
    void episodeReachedInThePlayerResumesAtItsOwnProgress();
    void nextEpisodeNotices_data();
    void nextEpisodeNotices();
    void subtitlesInTheChosenStyle();
    void bigSubtitleShownWhole_data();
    void bigSubtitleShownWhole();
    void englishOnlySourceAddsTheEnglishTrack();
    void brokenSubtitlesKeepPlaying_data();
    void brokenSubtitlesKeepPlaying();
    void cleanupTestCase();

private:
    QString base() const { return QString::fromStdString(m_server->baseUrl()); }
    QString media(const char *name) const { return base() + "/media/" + name; }
    SinglePlayerParams film(QList<SingleMovieDownloadItem> items) const;
    SinglePlayerParams series(qint64 season, qint64 part) const;
    void storePositions(qint64 postId, QList<QPair<std::string, qint64>> positions);
    SinglePlayerScreen *push(SinglePlayerParams params);

    std::unique_ptr<SampleApi::Server> m_server;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QWidget> m_window;
    PageStack *m_stack = nullptr;
    FakeShellHost m_shell;
    RecordingKeepAwake m_awake;
};

void TestPlayerWindow::initTestCase()
{
    std::setlocale(LC_NUMERIC, "C");
    AppTheme::apply(*qApp);
    QVERIFY(startQuietSample(m_server));
    QVERIFY2(QFile::exists(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-long.mp4")),
             "the three-minute sample clip is missing: run scripts/setup");
    std::lock_guard lock(m_server->state().mutex);
    m_server->state().sessions[kToken] = kUser;
}

void TestPlayerWindow::cleanupTestCase()
{
    m_server->stop();
}

void TestPlayerWindow::init()
{
    m_home = std::make_unique<TestHome>();
    TitleFixtures::storeSession(kUser, QString::fromUtf8(kToken));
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
    m_stack->push(new QWidget());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestPlayerWindow::cleanup()
{
    m_window.reset();
    // Deferred deletions, then the answers still on their way.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(TestTasks::settle());
    MethodChannels::unregisterHandler(DesktopShell::kChannel, &m_shell);
    DisplayKeepAwake::install(nullptr);
    m_home.reset();
}

SinglePlayerParams TestPlayerWindow::film(QList<SingleMovieDownloadItem> items) const
{
    return PlayerFixtures::film(base(), std::move(items));
}

SinglePlayerParams TestPlayerWindow::series(qint64 season, qint64 part) const
{
    SinglePlayerParams p;
    p.apiBase = base();
    p.postId = 201;
    p.title = QStringLiteral("سریال نمونه");
    p.postType = QStringLiteral("series");
    p.season = season;
    p.part = part;
    return p;
}

// The user's remembered positions of a title, "season:part" → seconds, in place of all others.
void TestPlayerWindow::storePositions(qint64 postId, QList<QPair<std::string, qint64>> positions)
{
    std::lock_guard lock(m_server->state().mutex);
    auto &bucket = SampleApi::SingleData::bucket(m_server->state(), "positions",
                                                 std::to_string(kUser) + "/" + std::to_string(postId));
    bucket.clear();
    for (const auto &[key, seconds] : positions)
        bucket[key] = boost::json::object{{"current_time", seconds}, {"duration", 6}};
}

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
    const VideoFrames frames(VideoFrames::viewOf(page));
    WAIT_FOR_WITH_LIMIT(page->state().playing(), std::chrono::seconds(20));
    QCOMPARE(page->state().currentSource()->label, QStringLiteral("720"));
    WAIT_FOR_WITH_LIMIT(frames.rendered() > 5, std::chrono::seconds(10));
    // With the picture there, the busy state is gone.
    WAIT_FOR(!page->findChild<QWidget *>(QStringLiteral("playerSpinner"))->isVisible());
    // The run's render path is the one asked for (CTest runs this program once for each).
    const QString asked = qEnvironmentVariable("TARVIO_VIDEO_RENDER");
    if (!asked.isEmpty())
        QCOMPARE(frames.path(), PlayerVideoView::renderPathFor(asked, std::nullopt));
    QVERIFY(frames.shown() > 0);
    QVERIFY(m_awake.held == 1);
    const QImage first = frames.picture();
    QVERIFY(waitForNewFrames([&frames] { return frames.rendered(); }, 3));
    const QImage second = frames.picture();
    QVERIFY(hasPicture(first));
    QVERIFY(hasPicture(second));
    QVERIFY(first != second);
    WAIT_FOR_WITH_LIMIT(page->state().durationSeconds() > 5.5 && page->state().positionSeconds() > 1.0,
                        std::chrono::seconds(10));
    const QImage shot = Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_playing.png"));
    QVERIFY(hasPicture(shot));

    // Paused, the display may sleep again.
    TestTasks::run(page->state().player()->pause());
    WAIT_FOR_COMPARE(m_awake.held, 0);
}

void TestPlayerWindow::framesReachTheScreenWithoutTheWindowThread()
{
    if (QGuiApplication::platformName() != u"xcb"
        || PlayerVideoView::defaultRenderPath() != PlayerVideoView::RenderPath::Software)
        QSKIP("the software path on X11 puts its frames on the window itself");
    Motion::setDurationScale(0);
    QCursor::setPos(m_window->mapToGlobal(QPoint(m_window->width() + 200, m_window->height() + 200)));
    m_window->raise();
    ManualScheduler clock;
    SinglePlayerScreen *page = push(film({filmItem("720", media("sample-long.mp4"))}));
    const VideoFrames frames(VideoFrames::viewOf(page));
    const auto shown = [&frames] { return frames.shown(); };
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    QVERIFY(waitForNewFrames(shown, 3));
    auto *surface = page->findChild<QWidget *>(QStringLiteral("playerSwSurface"));
    auto *bottom = page->findChild<QWidget *>(QStringLiteral("playerBottomBlock"));
    auto *topBar = page->findChild<QWidget *>(QStringLiteral("playerTopBar"));
    QVERIFY(surface && bottom && topBar);
    QCOMPARE(surface->mapTo(page, QPoint(0, 0)), QPoint(0, 0));

    // Nothing over the picture: frame after frame reaches the screen, and the window thread
    // paints none of them.
    page->state().showControls();
    clock.advance(SinglePlayerScreenState::kHideControlsAfter);
    WAIT_FOR(!bottom->isVisible() && !topBar->isVisible());
    QVERIFY(waitForNewFrames(shown, 2)); // the window has painted where the controls were
    PaintLog paints(surface);
    const QImage before = onScreen(m_window.get());
    QVERIFY(waitForNewFrames(shown, 15));
    const QImage after = onScreen(m_window.get());
    const QRect middle = QRect(QPoint(0, 0), surface->size()).adjusted(0, 150, 0, -150);
    QVERIFY(hasPicture(before.copy(middle)));
    QVERIFY(hasPicture(after.copy(middle)));
    QVERIFY2(differing(before, after, middle) > 0.01, "the picture on the screen did not change");
    const qint64 surfaceArea = qint64(surface->width()) * surface->height();
    QVERIFY2(paints.area() < surfaceArea,
             qPrintable(QStringLiteral("%1 paints of %2 pixels in all for 15 frames")
                            .arg(paints.regions.size())
                            .arg(paints.area())));

    // The controls over the picture: the drawing thread lays them over each frame itself. The
    // window thread paints under them only where they change (the time and the slider, a few
    // times a second), never outside them, and not once a frame under the top bar, which stays
    // as it is while the frames under it change on the screen.
    page->state().showControls();
    WAIT_FOR(bottom->isVisible() && topBar->isVisible());
    QVERIFY(waitForNewFrames(shown, 3));
    paints.regions.clear();
    const QImage underControls = onScreen(m_window.get());
    QVERIFY(waitForNewFrames(shown, 15));
    const QImage underControlsLater = onScreen(m_window.get());
    QVERIFY2(differing(underControls, underControlsLater, topBar->geometry()) > 0.01,
             "the picture under the controls did not change on the screen");
    const QRegion controls = QRegion(bottom->geometry()) + QRegion(topBar->geometry());
    qsizetype underTopBar = 0;
    for (const QRegion &region : std::as_const(paints.regions)) {
        QVERIFY2((region - controls).isEmpty(), "the window thread painted the picture outside the controls");
        underTopBar += region.intersects(topBar->geometry()) ? 1 : 0;
    }
    QVERIFY2(underTopBar <= 2,
             qPrintable(QStringLiteral("the window thread painted under the top bar %1 times "
                                       "in 15 frames")
                            .arg(underTopBar)));

    // Paused, the screen holds the last frame with the controls over it, as the window draws itself.
    TestTasks::run(page->state().player()->pause());
    WAIT_FOR(!page->state().playing());
    QTest::qWait(300); // a real window: its last frames reach the screen before they are read back
    const QImage screen = onScreen(m_window.get());
    const QImage drawn = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.size(), drawn.size());
    const QRect whole(QPoint(0, 0), screen.size());
    // Where the drawing thread laid the controls over the frame, a colour may be one off by rounding.
    QVERIFY2(differing(screen, drawn, whole, 1) < 0.001, "the screen is not the window as it draws itself");
    // And the controls are there, over the picture.
    const QImage picture = frames.picture().convertToFormat(QImage::Format_RGB32);
    QVERIFY(differing(screen, picture, bottom->geometry()) > 0.05);
    Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_presented_controls.png"));
    screen.save(Artifacts::path(QStringLiteral("player_presented_controls_screen.png")));
}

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
    m_shell.openAnswer = hostAnswer;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString missing = media("missing-clip.mp4");
    SinglePlayerScreen *page = push(film({filmItem("720", missing)}));
    WAIT_FOR_COMPARE_WITH_LIMIT(MessageBarView::shownText(m_window.get()), notice, std::chrono::seconds(20));
    WAIT_FOR(!page->state().openingSource() && !page->state().loading());
    QVERIFY(!page->state().errorMessage());
    const bool handedToBrowser = hostAnswer.toBool();
    QCOMPARE(QGuiApplication::clipboard()->text(), handedToBrowser ? QStringLiteral("before") : missing);
    bool launched = false;
    for (const auto &call : m_shell.calls)
        launched = launched || (call.first == u"launchExternalUrl" && call.second.toString() == missing);
    QVERIFY(launched);
    if (!handedToBrowser)
        Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_fallback_notice.png"), 400);
}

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
    WAIT_FOR_COMPARE_WITH_LIMIT(page->state().errorMessage().value_or(QString()), message, std::chrono::seconds(20));
    WAIT_FOR(!page->state().loading());
    auto *retry = page->findChild<QPushButton *>(QStringLiteral("playerRetryButton"));
    QVERIFY(retry && retry->isVisible());
    if (kind == u"server") {
        Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_error.png"));
        const int before = scripted.count(QStringLiteral("/PlayLinks"));
        QTest::mouseClick(retry, Qt::LeftButton);
        WAIT_FOR(scripted.count(QStringLiteral("/PlayLinks")) > before);
        WAIT_FOR_COMPARE(page->state().errorMessage().value_or(QString()), message);
    }
    QCOMPARE(scripted.count(QStringLiteral("/PlayLinks")) > 0, kind == u"server");
}

void TestPlayerWindow::closingWhileOpeningAndPlaying()
{
    // A stream whose answer is held back keeps the page opening.
    ScriptedServer slow;
    ScriptedServer::Reply held = ScriptedServer::Reply::text(200, QByteArray(8192, 'x'), "video/mp4");
    held.delayBeforeHead = std::chrono::milliseconds(1500);
    slow.script(QStringLiteral("GET"), QStringLiteral("/slow.mp4"), {held});

    for (int round = 0; round < 2; ++round) {
        QPointer<SinglePlayerScreen> opening = push(film({filmItem("720", slow.baseUrl() + "/slow.mp4")}));
        WAIT_FOR_WITH_LIMIT(opening && opening->state().openingSource(), std::chrono::seconds(10));
        WAIT_FOR_WITH_LIMIT(slow.count(QStringLiteral("/slow.mp4")) > round, std::chrono::seconds(10));
        m_stack->pop(opening);
        WAIT_FOR(opening.isNull());
        WAIT_FOR_COMPARE_WITH_LIMIT(playerThreads(), 0, std::chrono::seconds(10));

        m_shell.fullscreen = true;
        QPointer<SinglePlayerScreen> playing = push(film({filmItem("720", media("sample-720.mp4"))}));
        WAIT_FOR_WITH_LIMIT(playing && playing->state().playing() && playing->state().positionSeconds() > 1.0,
                            std::chrono::seconds(20));
        QVERIFY(playerThreads() > 0);
        WAIT_FOR(playing->state().windowFullscreen());
        m_shell.calls.clear();
        m_stack->pop(playing);
        WAIT_FOR(playing.isNull());
        // Leaving the page leaves full screen and sends the final report.
        WAIT_FOR(!m_shell.fullscreen);
        WAIT_FOR_WITH_LIMIT(
            [this] {
                std::lock_guard lock(m_server->state().mutex);
                const auto &p =
                    SampleApi::SingleData::bucket(m_server->state(), "positions", std::to_string(kUser) + "/101");
                return p.contains("0:0");
            }(),
            std::chrono::seconds(10));
        QCOMPARE(m_awake.held, 0);
    }
    WAIT_FOR_COMPARE_WITH_LIMIT(playerThreads(), 0, std::chrono::seconds(10));
}

void TestPlayerWindow::closingRightAfterTheEndReports_data()
{
    QTest::addColumn<bool>("keepOpen");
    QTest::newRow("the clip stays on its last frame") << true;
    QTest::newRow("the player lets the clip go at its end") << false;
}

void TestPlayerWindow::closingRightAfterTheEndReports()
{
    QFETCH(bool, keepOpen);
    storePositions(101, {});
    MpvPlayer::Options options;
    options.audio = false;
    if (!keepOpen)
        options.extra = {{"keep-open", "no"}};
    QPointer<SinglePlayerScreen> page =
        new SinglePlayerScreen(film({filmItem("720", media("sample-720.mp4"))}), nullptr, options);
    m_stack->push(page);
    WAIT_FOR_WITH_LIMIT(page->state().playing() && page->state().durationSeconds() > 0, std::chrono::seconds(20));
    // The six-second clip plays to its end; the page is closed then.
    WAIT_FOR_WITH_LIMIT(!page->state().playing(), std::chrono::seconds(30));
    if (keepOpen)
        WAIT_FOR_COMPARE(page->state().player()->propertyText("eof-reached"), QStringLiteral("yes"));
    else
        WAIT_FOR_COMPARE(page->state().player()->propertyText("idle-active"), QStringLiteral("yes"));
    m_stack->pop(page);
    WAIT_FOR(page.isNull());
    const auto reported = [this] {
        std::lock_guard lock(m_server->state().mutex);
        const auto &p = SampleApi::SingleData::bucket(m_server->state(), "positions", std::to_string(kUser) + "/101");
        return p.contains("0:0") ? boost::json::serialize(p.at("0:0")) : std::string();
    };
    WAIT_FOR_WITH_LIMIT(!reported().empty(), std::chrono::seconds(10));
    QVERIFY2(reported() == R"({"current_time":6,"duration":6})" || reported() == R"({"current_time":5,"duration":6})",
             reported().c_str());
}

namespace {

// The sample clip spoiled: "noise" replaces the bytes of its pictures and sound (libmpv opens it,
// its index being intact, but has nothing it can show), "codecs" renames the formats of its
// tracks (libmpv opens it but has no decoder for any of them).
QByteArray spoiledClip(const QString &how)
{
    QFile file(QStringLiteral(TARVIO_SOURCE_DIR "/.deps/media/sample-720.mp4"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    if (how == u"codecs") {
        for (const char *format : {"avc1", "mp4a"})
            bytes.replace(format, "zzzz");
        return bytes;
    }
    QRandomGenerator random(45);
    qsizetype at = 0;
    while (at + 8 <= bytes.size()) {
        const auto *head = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const qsizetype size = qsizetype(qFromBigEndian<quint32>(head));
        if (size < 8 || at + size > bytes.size())
            break;
        if (QByteArray(bytes.constData() + at + 4, 4) == "mdat")
            for (qsizetype i = at + 8; i < at + size; ++i)
                bytes[i] = char(random.bounded(256));
        at += size;
    }
    return bytes;
}

} // namespace

void TestPlayerWindow::unplayableSources_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("hostAnswer");
    QTest::addColumn<QString>("notice"); // empty: none, the page stays busy
    QTest::newRow("nothing it can show: busy") << "noise" << QVariant(false) << QString();
    QTest::newRow("no decoder, browser opens it")
        << "codecs" << QVariant(true) << QStringLiteral("این لینک در پلیر سیستم باز شد.");
    QTest::newRow("no decoder, browser declines: clipboard")
        << "codecs" << QVariant(false) << QStringLiteral("لینک پخش کپی شد.");
}

void TestPlayerWindow::unplayableSources()
{
    QFETCH(QString, how);
    QFETCH(QVariant, hostAnswer);
    QFETCH(QString, notice);
    ScriptedServer spoiled;
    ScriptedServer::Reply reply = ScriptedServer::Reply::text(200, QByteArray(), "video/mp4");
    reply.rangeContent = std::make_shared<QByteArray>(spoiledClip(how));
    QVERIFY(reply.rangeContent->size() > 1000);
    spoiled.script(QStringLiteral("GET"), QStringLiteral("/clip.mp4"), {reply});
    m_shell.openAnswer = hostAnswer;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString address = spoiled.baseUrl() + "/clip.mp4";
    QPointer<SinglePlayerScreen> page = push(film({filmItem("720", address)}));
    const VideoFrames frames(VideoFrames::viewOf(page));
    bool loaded = false;
    connect(page->state().player(), &MpvPlayer::loaded, this, [&loaded] { loaded = true; });
    auto *spinner = page->findChild<QWidget *>(QStringLiteral("playerSpinner"));
    MessageBar *bar = MessageBar::of(m_window.get());
    if (notice.isEmpty()) {
        // Opened, but no picture has come: the page shows that it is busy, not a still black page.
        WAIT_FOR_WITH_LIMIT(loaded && !page->state().loading() && !page->state().openingSource(),
                            std::chrono::seconds(20));
        QCOMPARE(frames.rendered(), 0);
        QVERIFY(spinner->isVisible());
        QVERIFY(MessageBarView::shownText(bar).isEmpty());
        Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_no_picture_busy.png"), 0);
    } else {
        // It loaded, then ended with an error: the failed open that hands the address over.
        WAIT_FOR_COMPARE_WITH_LIMIT(MessageBarView::shownText(bar), notice, std::chrono::seconds(20));
        QVERIFY(loaded);
        bool launched = false;
        for (const auto &call : m_shell.calls)
            launched = launched || (call.first == u"launchExternalUrl" && call.second.toString() == address);
        QVERIFY(launched);
        QCOMPARE(QGuiApplication::clipboard()->text(), hostAnswer.toBool() ? QStringLiteral("before") : address);
        WAIT_FOR(!page->state().openingSource() && !spinner->isVisible());
        QVERIFY(!page->state().errorMessage());
    }
    // Gone before its server.
    m_stack->pop(page);
    WAIT_FOR(page.isNull());
}

void TestPlayerWindow::fadingControlsShowTheirPictureAndTakeClicks()
{
    // The fade's steps are taken by hand (its tween set to a value in between), not by the clock.
    Motion::setDurationScale(0);
    QCursor::setPos(m_window->mapToGlobal(QPoint(m_window->width() + 200, m_window->height() + 200)));
    ManualScheduler clock;
    SinglePlayerScreen *page = push(film({filmItem("720", media("sample-long.mp4"))}));
    const VideoFrames frames(VideoFrames::viewOf(page));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    QVERIFY(waitForNewFrames([&frames] { return frames.rendered(); }, 3));
    auto *bottom = page->findChild<QWidget *>(QStringLiteral("playerBottomBlock"));
    auto *play = page->findChild<QAbstractButton *>(QStringLiteral("playerPlayButton"));
    auto *fade = page->findChild<Motion::Tween *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(fade);
    const auto pictures = [page] {
        int shown = 0;
        for (auto *picture : page->findChildren<PlayerChrome::FadePicture *>())
            shown += picture->isVisible() && picture->holdsPicture() ? 1 : 0;
        return shown;
    };
    QCOMPARE(pictures(), 0);

    // Halfway through a fade out: the pictures of both parts are blended; the parts stay in place
    // for the pointer.
    page->state().showControls();
    fade->jump(0.5);
    QCOMPARE(pictures(), 2);
    QVERIFY(bottom->isVisible());
    const QImage shot = Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_controls_fading.png"));
    QVERIFY(hasPicture(shot));
    QTest::mouseClick(play, Qt::LeftButton);
    WAIT_FOR(!page->state().playing());
    // Paused, they come back: once shown fully, the real parts are drawn again.
    QVERIFY(page->state().controlsVisible());
    QCOMPARE(pictures(), 0);
    QVERIFY(bottom->isVisible() && play->isVisible());

    // From fully hidden, the fade in blends the pictures of the parts as they look shown.
    TestTasks::run(page->state().player()->play());
    WAIT_FOR(page->state().playing());
    clock.advance(std::chrono::seconds(4));
    QVERIFY(!page->state().controlsVisible());
    QVERIFY(!bottom->isVisible() && pictures() == 0);
    fade->jump(0.5);
    QCOMPARE(pictures(), 2);
    QVERIFY(bottom->isVisible());
    Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_controls_fading_in.png"));
    fade->jump(1.0);
    QCOMPARE(pictures(), 0);
    Motion::setDurationScale(1);
}

void TestPlayerWindow::controlsHideOnlyWhilePlaying()
{
    Motion::setDurationScale(0);
    // The pointer stays off the window: its movements would show the controls again.
    QCursor::setPos(m_window->mapToGlobal(QPoint(m_window->width() + 200, m_window->height() + 200)));
    ManualScheduler clock;
    SinglePlayerScreen *page = push(film({filmItem("720", media("sample-long.mp4"))}));
    const VideoFrames frames(VideoFrames::viewOf(page));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    auto *bottom = page->findChild<QWidget *>(QStringLiteral("playerBottomBlock"));
    QVERIFY(page->state().controlsVisible() && bottom->isVisible());
    // Playing is reported before the first frame is drawn.
    QVERIFY(waitForNewFrames([&frames] { return frames.rendered(); }, 3));
    const QImage shot = Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_controls.png"));
    QVERIFY(hasPicture(shot));
    page->state().showControls(); // the 4 s count from here
    clock.advance(std::chrono::milliseconds(3999));
    QVERIFY(page->state().controlsVisible());
    clock.advance(std::chrono::milliseconds(1));
    QVERIFY(!page->state().controlsVisible());
    WAIT_FOR(!bottom->isVisible());

    // A click on the picture brings them back; they hide again 4 s later.
    QTest::mouseClick(VideoFrames::viewOf(page), Qt::LeftButton, {}, QPoint(300, 300));
    QVERIFY(page->state().controlsVisible());
    clock.advance(std::chrono::seconds(4));
    QVERIFY(!page->state().controlsVisible());

    // Paused, they come back and stay.
    TestTasks::run(page->state().player()->pause());
    WAIT_FOR(!page->state().playing());
    QVERIFY(page->state().controlsVisible());
    clock.advance(std::chrono::seconds(30));
    QVERIFY(page->state().controlsVisible());

    // Dragging the slider keeps them up and the slider still; after the release the player
    // seeks and they hide 4 s later.
    TestTasks::run(page->state().player()->play());
    WAIT_FOR(page->state().playing());
    auto *slider = page->findChild<QSlider *>(QStringLiteral("playerPositionSlider"));
    Q_EMIT slider->sliderPressed();
    QVERIFY(page->state().dragging());
    Q_EMIT slider->sliderMoved(90'000);
    const int held = slider->value();
    // The player goes on reporting where it is; the slider follows none of it while held.
    QSignalSpy reports(page->state().player(), &MpvPlayer::positionChanged);
    WAIT_FOR(reports.size() >= 3);
    QCOMPARE(slider->value(), held);
    clock.advance(std::chrono::seconds(30));
    QVERIFY(page->state().controlsVisible());
    const qsizetype armed = clock.requestedDelays.size();
    Q_EMIT slider->sliderReleased();
    QVERIFY(!page->state().dragging());
    WAIT_FOR(page->state().player()->propertyText("time-pos").toDouble() >= 89.0);
    WAIT_FOR(page->state().positionSeconds() >= 89.0);
    // The hide timer starts once the seek has been answered.
    WAIT_FOR(clock.requestedDelays.size() > armed && clock.requestedDelays.last() == 4000);
    clock.advance(std::chrono::seconds(4));
    QVERIFY(!page->state().controlsVisible());
    Motion::setDurationScale(1);
}

void TestPlayerWindow::controlsStayHiddenUnderAStillPointer_data()
{
    QTest::addColumn<QString>("restingOn");
    QTest::newRow("play button") << QStringLiteral("playerPlayButton");
    QTest::newRow("time") << QStringLiteral("playerCurrentTime");
}

// The pointer rests on the controls while the video plays: they hide 4 s later and stay hidden.
// As they go the toolkit tells the picture that the pointer entered it; that, and any Enter or
// move reported where the pointer stands, is no movement. Only a real move brings them back.
void TestPlayerWindow::controlsStayHiddenUnderAStillPointer()
{
    QFETCH(QString, restingOn);
    Motion::setDurationScale(0);
    const auto restore = qScopeGuard([] { Motion::setDurationScale(1); });
    QCursor::setPos(m_window->mapToGlobal(QPoint(m_window->width() + 200, m_window->height() + 200)));
    ManualScheduler clock;
    SinglePlayerScreen *page = push(film({filmItem("720", media("sample-long.mp4"))}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    auto *bottom = page->findChild<QWidget *>(QStringLiteral("playerBottomBlock"));
    auto *target = page->findChild<QWidget *>(restingOn);
    QVERIFY(target && target->isVisible());
    PlayerVideoView *view = VideoFrames::viewOf(page);

    const QPoint rest = target->mapToGlobal(target->rect().center());
    QCursor::setPos(rest);
    WAIT_FOR(target->underMouse());
    page->state().showControls(); // the 4 s count from here
    clock.advance(std::chrono::seconds(4));
    QVERIFY(!page->state().controlsVisible());
    QVERIFY(!bottom->isVisible());
    // What the toolkit sends as the controls go, then an Enter and a move of our own at the place
    // where the pointer stands.
    QCoreApplication::processEvents();
    const QPointF local = view->mapFromGlobal(QPointF(rest));
    QEnterEvent enter(local, local, QPointF(rest));
    QApplication::sendEvent(view, &enter);
    QMouseEvent still(QEvent::MouseMove, local, QPointF(rest), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &still);
    QCoreApplication::processEvents();
    QVERIFY(!page->state().controlsVisible());
    QVERIFY(!bottom->isVisible());
    // Nothing was armed to bring them back later either.
    clock.advance(std::chrono::seconds(8));
    QVERIFY(!page->state().controlsVisible());
    Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_controls_hidden_under_pointer.png"));

    // A real move over the picture shows them, and they hide 4 s after it.
    QCursor::setPos(rest - QPoint(0, 120));
    WAIT_FOR(page->state().controlsVisible());
    WAIT_FOR(bottom->isVisible());
    clock.advance(std::chrono::seconds(4));
    QVERIFY(!page->state().controlsVisible());
}

// The play button and the space bar pause and play, while the clip first plays and after it has
// played to its end and been started again: paused, it stays where it was.
void TestPlayerWindow::pauseByClickAndSpaceBeforeAndAfterTheEnd()
{
    storePositions(101, {});
    // With the sound on, as the client plays (the machine may have no sound card: libmpv then
    // plays on without one).
    SinglePlayerParams params = film({});
    params.preloadedPlayLinks.reset();
    auto *page = new SinglePlayerScreen(params);
    m_stack->push(page);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && page->state().durationSeconds() > 5.5, std::chrono::seconds(20));
    auto *play = page->findChild<QAbstractButton *>(QStringLiteral("playerPlayButton"));
    QVERIFY(play && play->isVisible());
    MpvPlayer *player = page->state().player();
    // Paused, and no further on a moment later (a report already on its way is let in first).
    const auto standsStill = [player] {
        QSignalSpy late(player, &MpvPlayer::positionChanged);
        late.wait(300);
        const double at = player->propertyText("time-pos").toDouble();
        QSignalSpy moved(player, &MpvPlayer::positionChanged);
        return player->propertyText("pause") == u"yes" && !moved.wait(400)
            && std::abs(player->propertyText("time-pos").toDouble() - at) < 0.05;
    };
    const auto press = [&](bool space) {
        if (space)
            QTest::keyClick(m_window.get(), Qt::Key_Space);
        else
            QTest::mouseClick(play, Qt::LeftButton);
    };
    // Played through to its end first, as it comes.
    WAIT_FOR_WITH_LIMIT(!page->state().playing(), std::chrono::seconds(20));
    press(false);
    WAIT_FOR(page->state().playing());
    WAIT_FOR_WITH_LIMIT(std::abs(player->propertyText("time-pos").toDouble() - 2.0) < 0.8, std::chrono::seconds(10));
    press(false);
    WAIT_FOR(!page->state().playing());
    QVERIFY(standsStill());
    press(false);
    WAIT_FOR(page->state().playing());
    for (const bool space : {false, true}) {
        // Before the end.
        press(space);
        WAIT_FOR(!page->state().playing());
        QVERIFY(standsStill());
        press(space);
        WAIT_FOR(page->state().playing());

        // Played to its end, started again, then paused a moment later.
        TestTasks::run(player->seek(page->state().durationSeconds() - 1.0));
        WAIT_FOR_WITH_LIMIT(!page->state().playing(), std::chrono::seconds(10));
        press(space);
        WAIT_FOR(page->state().playing());
        WAIT_FOR_WITH_LIMIT(std::abs(player->propertyText("time-pos").toDouble() - 2.0) < 0.8,
                            std::chrono::seconds(10));
        press(space);
        WAIT_FOR(!page->state().playing());
        const double pausedAt = player->propertyText("time-pos").toDouble();
        QVERIFY2(pausedAt > 1.0, qPrintable(QString::number(pausedAt)));
        QVERIFY(standsStill());
        press(space);
        WAIT_FOR(page->state().playing());
        WAIT_FOR(page->state().positionSeconds() > pausedAt + 0.2);
    }
}

void TestPlayerWindow::pressOnTheTimeBarOffTheKnob_data()
{
    QTest::addColumn<double>("pressAt"); // along the bar, 0 at its left end, 1 at its right end
    QTest::addColumn<double>("releaseAt");
    QTest::newRow("click at 25 %") << 0.25 << 0.25;
    QTest::newRow("click at 75 %") << 0.75 << 0.75;
    QTest::newRow("drag started off the knob") << 0.25 << 0.75;
}

// A press on the time bar away from its knob takes the knob there and holds it as a drag: the
// player seeks only when the mouse is let go, to where it was let go.
void TestPlayerWindow::pressOnTheTimeBarOffTheKnob()
{
    QFETCH(double, pressAt);
    QFETCH(double, releaseAt);
    Motion::setDurationScale(0);
    const auto restore = qScopeGuard([] { Motion::setDurationScale(1); });
    SinglePlayerScreen *page = push(film({filmItem("720", media("sample-long.mp4"))}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    // Paused near the start, so that the player stands still unless it is asked to seek.
    TestTasks::run(page->state().player()->pause());
    WAIT_FOR(!page->state().playing());
    QVERIFY(TestTasks::settle());
    const double standing = page->state().player()->propertyText("time-pos").toDouble();
    QVERIFY2(standing < 10.0, qPrintable(QString::number(standing)));
    auto *slider = page->findChild<QSlider *>(QStringLiteral("playerPositionSlider"));
    QVERIFY(slider && slider->isVisible());
    WAIT_FOR(slider->maximum() > 100'000); // the clip's three minutes
    const double maximum = slider->maximum();
    const auto pointAt = [slider](double along) {
        return QPoint(int(std::lround(along * slider->width())), slider->height() / 2);
    };
    // Where the knob's centre stands, as a share of the bar.
    const auto near = [maximum](double valueMs, double along) { return std::abs(valueMs / maximum - along) < 0.01; };

    QTest::mousePress(slider, Qt::LeftButton, {}, pointAt(pressAt));
    QVERIFY(page->state().dragging());
    QVERIFY2(near(slider->value(), pressAt), qPrintable(QString::number(slider->value())));
    if (releaseAt != pressAt) {
        QTest::mouseMove(slider, pointAt((pressAt + releaseAt) / 2));
        QTest::mouseMove(slider, pointAt(releaseAt));
        QVERIFY(page->state().dragging());
        QVERIFY2(near(page->state().dragValueMs(), releaseAt),
                 qPrintable(QString::number(page->state().dragValueMs())));
    }
    // Held: nothing was asked of the player yet.
    QVERIFY(TestTasks::settle());
    QVERIFY(std::abs(page->state().player()->propertyText("time-pos").toDouble() - standing) < 0.5);

    QTest::mouseRelease(slider, Qt::LeftButton, {}, pointAt(releaseAt));
    QVERIFY(!page->state().dragging());
    const double target = slider->value() / 1000.0;
    QVERIFY2(near(slider->value(), releaseAt), qPrintable(QString::number(slider->value())));
    WAIT_FOR2(std::abs(page->state().player()->propertyText("time-pos").toDouble() - target) < 1.0,
              qPrintable(page->state().player()->propertyText("time-pos") + QStringLiteral(" for ")
                         + QString::number(target)));
    WAIT_FOR(std::abs(page->state().positionSeconds() - target) < 1.0);
}

void TestPlayerWindow::controlRowFollowsItsButtons_data()
{
    QTest::addColumn<bool>("playing"); // when the button is clicked
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("icon"); // the button's icon once its change is made
    QTest::newRow("pause") << true << QStringLiteral("playerPlayButton") << QStringLiteral("ic_player_play");
    QTest::newRow("fill") << false << QStringLiteral("playerFillButton") << QStringLiteral("ic_player_resize_min");
    QTest::newRow("full screen") << false << QStringLiteral("playerFullscreenButton")
                                 << QStringLiteral("ic_player_minimize");
}

// A button of the control row that changes the page redraws the row at once: its icon tells the
// new state, also while the video stands still (no position report comes to redraw it later).
void TestPlayerWindow::controlRowFollowsItsButtons()
{
    QFETCH(bool, playing);
    QFETCH(QString, button);
    QFETCH(QString, icon);
    Motion::setDurationScale(0);
    const auto restore = qScopeGuard([] { Motion::setDurationScale(1); });
    SinglePlayerScreen *page = push(film({filmItem("720", media("sample-long.mp4"))}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    auto *target = page->findChild<PlayerControls::ControlButton *>(button);
    QVERIFY(target && target->isVisible());
    if (!playing) {
        TestTasks::run(page->state().player()->pause());
        WAIT_FOR(!page->state().playing());
        QVERIFY(TestTasks::settle());
    }
    const QString before = target->iconAsset();
    QTest::mouseClick(target, Qt::LeftButton);
    // The change the button asks for has been made ...
    if (button == u"playerPlayButton")
        WAIT_FOR(!page->state().playing());
    else if (button == u"playerFillButton")
        QVERIFY(page->state().fillVideo());
    else
        WAIT_FOR(page->state().windowFullscreen());
    // ... and the row shows it.
    QCOMPARE(target->iconAsset(), QStringLiteral("assets/icons/") + icon + QStringLiteral(".svg"));
    QVERIFY(target->iconAsset() != before);
}

// The page closes while the player still has the fill request of a click on it: the request ends
// with the player, which is no fault of the program's (nothing reaches the bug reporter).
void TestPlayerWindow::closingRightAfterAFillChangeReportsNothing()
{
    QStringList reported;
    Detached::setSink([&reported](std::exception_ptr error, const QString &source) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            reported << source + QStringLiteral(": ") + QString::fromUtf8(e.what());
        } catch (...) {
            reported << source;
        }
    });
    const auto restore = qScopeGuard([] { Detached::setSink({}); });
    QPointer<SinglePlayerScreen> page = push(film({filmItem("720", media("sample-long.mp4"))}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    QTest::mouseClick(page->findChild<QWidget *>(QStringLiteral("playerFillButton")), Qt::LeftButton);
    QVERIFY(page->state().fillVideo());
    // Gone before the player's answer is read.
    m_stack->pop(page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.isNull());
    QVERIFY(TestTasks::settle());
    WAIT_FOR_COMPARE_WITH_LIMIT(playerThreads(), 0, std::chrono::seconds(10));
    QVERIFY(TestTasks::settle());
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QStringLiteral("; "))));
}

void TestPlayerWindow::speedAndQualitySheets()
{
    Motion::setDurationScale(0);
    SinglePlayerScreen *page = push(film({filmItem("1080p", media("sample-long.mp4") + "?v=hd", false, 30),
                                          filmItem("720p", media("sample-long.mp4") + "?v=sd", false, 30)}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    auto *speed = page->findChild<PlayerControls::ControlButton *>(QStringLiteral("playerSpeedButton"));
    auto *quality = page->findChild<PlayerControls::ControlButton *>(QStringLiteral("playerQualityButton"));
    QCOMPARE(speed->badge(), QStringLiteral("1x"));
    QCOMPARE(quality->badge(), QStringLiteral("1080"));

    QTest::mouseClick(speed, Qt::LeftButton);
    WAIT_FOR(OverlayView::topContent(OverlayHost::of(m_window.get())));
    QCOMPARE(OverlayView::topContent(OverlayHost::of(m_window.get()))->objectName(),
             QStringLiteral("playerSpeedSheet"));
    Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_speed_sheet.png"));
    auto *row = OverlayView::topContent(OverlayHost::of(m_window.get()))
                    ->findChild<QAbstractButton *>(QStringLiteral("playerSpeedSheetRow4"));
    QTest::mouseClick(row, Qt::LeftButton);
    WAIT_FOR_COMPARE(page->state().speed(), 1.5);
    WAIT_FOR_COMPARE(page->state().player()->propertyText("speed").toDouble(), 1.5);
    QCOMPARE(speed->badge(), QStringLiteral("1.50x"));
    WAIT_FOR_COMPARE(OverlayView::openCount(OverlayHost::of(m_window.get())), 0);

    // A switch of quality keeps the position.
    WAIT_FOR(page->state().positionSeconds() >= 31.0);
    const double before = page->state().positionSeconds();
    QTest::mouseClick(quality, Qt::LeftButton);
    WAIT_FOR(OverlayView::topContent(OverlayHost::of(m_window.get())));
    auto *other = OverlayView::topContent(OverlayHost::of(m_window.get()))
                      ->findChild<QAbstractButton *>(QStringLiteral("playerQualitySheetRow1"));
    QTest::mouseClick(other, Qt::LeftButton);
    WAIT_FOR_WITH_LIMIT(page->state().currentIndex() == 1 && page->state().playing() && !page->state().openingSource(),
                        std::chrono::seconds(20));
    QVERIFY(page->state().player()->propertyText("path").endsWith(u"?v=sd"));
    QVERIFY2(page->state().player()->propertyText("time-pos").toDouble() >= before - 0.5,
             qPrintable(page->state().player()->propertyText("time-pos")));
    QCOMPARE(page->state().player()->propertyText("speed").toDouble(), 1.5);
    QCOMPARE(quality->badge(), QStringLiteral("720"));

    // With one source the button shows its label and opens nothing.
    m_stack->pop(page);
    SinglePlayerScreen *single = push(film({filmItem("480p", media("sample-480.mp4"))}));
    WAIT_FOR_WITH_LIMIT(single->state().playing() && !single->state().openingSource(), std::chrono::seconds(20));
    auto *singleQuality = single->findChild<PlayerControls::ControlButton *>(QStringLiteral("playerQualityButton"));
    QCOMPARE(singleQuality->badge(), QStringLiteral("480"));
    QTest::mouseClick(singleQuality, Qt::LeftButton);
    QVERIFY(TestTasks::settle());
    QCOMPARE(OverlayView::openCount(OverlayHost::of(m_window.get())), 0);
    Motion::setDurationScale(1);
}

void TestPlayerWindow::nextEpisodeAndFullScreen()
{
    Motion::setDurationScale(0);
    SinglePlayerParams p;
    p.apiBase = base();
    p.postId = 201;
    p.title = QStringLiteral("سریال نمونه");
    p.postType = QStringLiteral("series");
    p.season = 1;
    p.part = 1;
    p.episodeTitle = QStringLiteral("آغاز");
    QPointer<SinglePlayerScreen> page = push(p);
    const auto *episodeLine = page->findChild<ElidedText *>(QStringLiteral("playerEpisodeLine"));
    QVERIFY(episodeLine && episodeLine->isVisible());
    QCOMPARE(episodeLine->text(), QStringLiteral("\u2068فصل 2\u2069 • \u2068قسمت 2 - \u2068آغاز\u2069\u2069"));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    auto *next = page->findChild<PlayerControls::ControlButton *>(QStringLiteral("playerNextButton"));
    QVERIFY(next && next->isVisible());
    // No sheet given: no episodes button.
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("playerEpisodesButton"))->isVisible());

    QTest::mouseClick(page->findChild<QWidget *>(QStringLiteral("playerFullscreenButton")), Qt::LeftButton);
    WAIT_FOR(page->state().windowFullscreen());
    QVERIFY(m_shell.fullscreen);

    // Next: the page gives way to the next part of the same season, which leaves full screen.
    QTest::mouseClick(next, Qt::LeftButton);
    WAIT_FOR_WITH_LIMIT(page.isNull(), std::chrono::seconds(10));
    auto *replacement = qobject_cast<SinglePlayerScreen *>(m_stack->top());
    QVERIFY(replacement);
    QCOMPARE(m_stack->depth(), 2);
    QCOMPARE(replacement->state().params().season, std::optional<qint64>(1));
    QCOMPARE(replacement->state().params().part, std::optional<qint64>(2));
    QVERIFY(!replacement->state().params().preloadedPlayLinks);
    WAIT_FOR(!m_shell.fullscreen);
    WAIT_FOR_WITH_LIMIT(replacement->state().playing(), std::chrono::seconds(20));

    // On the last episode there is no next one.
    m_stack->pop(replacement);
    p.season = 2;
    p.part = 4;
    SinglePlayerScreen *last = push(p);
    WAIT_FOR_WITH_LIMIT(!last->state().loading(), std::chrono::seconds(20));
    QTest::mouseClick(last->findChild<QWidget *>(QStringLiteral("playerNextButton")), Qt::LeftButton);
    WAIT_FOR_COMPARE_WITH_LIMIT(MessageBarView::shownText(m_window.get()), QStringLiteral("قسمت بعدی موجود نیست."),
                                std::chrono::seconds(10));
    QCOMPARE(m_stack->top(), last);
    Motion::setDurationScale(1);
}

namespace {

// The episodes sheet as the title page gives it, with the user always picking the series' second
// episode of its first season.
QCoro::Task<std::optional<SingleSeriesEpisode>> pickSecondEpisode(QWidget *, QString apiBase, qint64 postId, QString,
                                                                  std::optional<qint64>, std::optional<qint64>)
{
    const SingleService service;
    const SingleSeriesEpisodesData data = co_await service.fetchSeriesEpisodes(apiBase, postId);
    for (const SingleSeriesEpisode &episode : data.episodes)
        if (episode.season == 1 && episode.episode == 2)
            co_return episode;
    co_return std::nullopt;
}

} // namespace

void TestPlayerWindow::episodeReachedInThePlayerResumesAtItsOwnProgress_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<qint64>("stored"); // the second episode's remembered position, 0: none
    // The first episode was watched to 4 s; the series' play links carry that time in its rows.
    QTest::newRow("next, never watched: from the start") << "next" << qint64(0);
    QTest::newRow("next, watched to 3 s") << "next" << qint64(3);
    QTest::newRow("episodes sheet, never watched: from the start") << "sheet" << qint64(0);
    QTest::newRow("episodes sheet, watched to 3 s") << "sheet" << qint64(3);
}

void TestPlayerWindow::episodeReachedInThePlayerResumesAtItsOwnProgress()
{
    QFETCH(QString, way);
    QFETCH(qint64, stored);
    Motion::setDurationScale(0);
    QList<QPair<std::string, qint64>> positions{{"1:1", 4}};
    if (stored > 0)
        positions.append({"1:2", stored});
    storePositions(201, positions);
    QPointer<SinglePlayerScreen> page = push(series(1, 1));
    page->setEpisodesPicker(&pickSecondEpisode);
    WAIT_FOR_WITH_LIMIT(!page->state().loading() && !page->state().openingSource(), std::chrono::seconds(20));
    QTest::mouseClick(page->findChild<QWidget *>(way == u"next" ? QStringLiteral("playerNextButton")
                                                                : QStringLiteral("playerEpisodesButton")),
                      Qt::LeftButton);
    WAIT_FOR_WITH_LIMIT(page.isNull(), std::chrono::seconds(10));
    auto *replacement = qobject_cast<SinglePlayerScreen *>(m_stack->top());
    QVERIFY(replacement);
    QCOMPARE(replacement->state().params().part, std::optional<qint64>(2));
    WAIT_FOR_WITH_LIMIT(replacement->state().currentSource() && !replacement->state().loading()
                            && !replacement->state().openingSource(),
                        std::chrono::seconds(20));
    QVERIFY(!replacement->state().errorMessage());
    for (const DesktopPlayerSource &source : replacement->state().sources())
        QCOMPARE(source.resumeSeconds, stored);
    if (stored > 0)
        QVERIFY2(replacement->state().player()->propertyText("time-pos").toDouble() >= double(stored),
                 qPrintable(replacement->state().player()->propertyText("time-pos")));
    m_stack->pop(replacement);
    storePositions(201, {});
    Motion::setDurationScale(1);
}

void TestPlayerWindow::nextEpisodeNotices_data()
{
    QTest::addColumn<QByteArray>("answer"); // the episode list's answer; empty: the client fails
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("notice");
    QTest::newRow("no episodes") << QByteArray(R"({"status":true,"data":[]})") << 200
                                 << QStringLiteral("قسمت بعدی پیدا نشد.");
    QTest::newRow("service failure: its message")
        << QByteArray("{}") << 500 << QStringLiteral("سرور در دریافت باکس دانلود پاسخ مناسب نداد.");
    QTest::newRow("any other failure") << QByteArray() << 200 << QStringLiteral("رفتن به قسمت بعدی انجام نشد.");
}

void TestPlayerWindow::nextEpisodeNotices()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, notice);
    Motion::setDurationScale(0);
    ScriptedServer scripted;
    scripted.script(QStringLiteral("GET"), QStringLiteral("/getPlaySet"), {ScriptedServer::Reply::json(200, "{}")});
    scripted.script(QStringLiteral("POST"), QStringLiteral("/PlayLinks"),
                    {ScriptedServer::Reply::json(status, answer.isEmpty() ? QByteArray("{}") : answer)});
    // The episode's links come with the page; only the episode list is asked for.
    SinglePlayerParams p = series(0, 0);
    p.apiBase = scripted.baseUrl();
    SingleSeriesQualityItem hd;
    hd.quality = QStringLiteral("720p");
    hd.links.append(
        SingleEpisodeDownloadLink{QStringLiteral("قسمت 1"), std::nullopt, std::nullopt, media("sample-long.mp4")});
    SingleDownloadsData links;
    links.seasons = {SingleSeasonDownloadGroup{QStringLiteral("فصل 1"), {hd}}};
    p.preloadedPlayLinks = links;
    SinglePlayerScreen *page = push(p);
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    if (answer.isEmpty())
        page->state().service().ownApi = TitleFixtures::countHandBacks([] { throw std::runtime_error("unexpected"); });
    auto *next = page->findChild<PlayerControls::ControlButton *>(QStringLiteral("playerNextButton"));
    QTest::mouseClick(next, Qt::LeftButton);
    WAIT_FOR_COMPARE_WITH_LIMIT(MessageBarView::shownText(m_window.get()), notice, std::chrono::seconds(10));
    // The page stays and plays on; the button is back.
    QCOMPARE(m_stack->top(), page);
    WAIT_FOR(!page->state().openingNextEpisode() && next->isEnabled());
    QVERIFY(page->state().playing());
    QCOMPARE(scripted.count(QStringLiteral("/PlayLinks")), 1);
    Motion::setDurationScale(1);
}

namespace {

// The subtitle tracks libmpv holds, as "lang|title" texts.
QStringList subtitleTracks(MpvPlayer *player)
{
    QStringList out;
    const int count = player->propertyText("track-list/count").toInt();
    for (int i = 0; i < count; ++i) {
        const QByteArray at = "track-list/" + QByteArray::number(i) + "/";
        if (player->propertyText(QByteArray(at + "type").constData()) == u"sub")
            out << player->propertyText(QByteArray(at + "lang").constData()) + u'|'
                    + player->propertyText(QByteArray(at + "title").constData());
    }
    return out;
}

// Where the page's subtitle view has drawn its text (its box and the text in it), in the page's
// coordinates; empty when it draws nothing.
QRect drawnSubtitle(QWidget *page)
{
    auto *view = page->findChild<QWidget *>(QStringLiteral("playerSubtitleView"));
    if (!view || view->size().isEmpty())
        return QRect();
    QImage drawn(view->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // The view draws inside its mask alone; a region's drawing starts at the offset given.
    const QRegion area = view->mask().isEmpty() ? QRegion(view->rect()) : view->mask();
    view->render(&drawn, area.boundingRect().topLeft(), area, QWidget::RenderFlags());
    int left = drawn.width(), top = drawn.height(), right = -1, bottom = -1;
    for (int y = 0; y < drawn.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(line[x]) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(view->mapTo(page, QPoint(0, 0)));
}

} // namespace

void TestPlayerWindow::bigSubtitleShownWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("controls");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("textSize");
    for (const QSize size : {QSize(1280, 800), QSize(1000, 700)})
        for (const bool controls : {false, true})
            for (const int offset : {0, 10, 40, 80})
                for (const char *textSize : {"18.1", "45"})
                    QTest::addRow("%dx%d, controls %s, %d px, size %s", size.width(), size.height(),
                                  controls ? "shown" : "hidden", offset, textSize)
                        << size << controls << offset << QString::fromLatin1(textSize);
}

// A subtitle, small and big, in a window of another shape than the picture (a band above and below it) is
// shown whole, as the window draws it: its box, in a colour of its own, is there on the screen at
// its top and at its bottom, at every distance setting, with the controls hidden and shown.
void TestPlayerWindow::bigSubtitleShownWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, controls);
    QFETCH(int, offset);
    QFETCH(QString, textSize);
    Motion::setDurationScale(0);
    const auto restore = qScopeGuard([this] {
        Motion::setDurationScale(1);
        m_window->resize(1280, 720);
    });
    m_window->resize(size);
    WAIT_FOR(m_window->size() == size);
    QCursor::setPos(m_window->mapToGlobal(QPoint(m_window->width() + 200, m_window->height() + 200)));
    ManualScheduler clock;
    SingleMovieDownloadItem item = filmItem("720", media("sample-long.mp4"));
    item.faSubtitle = media("player/sample-fa.vtt");
    SinglePlayerScreen *page = push(film({item}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    WAIT_FOR_COMPARE_WITH_LIMIT(page->state().subtitleText(), QStringLiteral("زیرنویس نمونه فارسی"),
                                std::chrono::seconds(10));
    WAIT_FOR(!page->state().player()->videoSize().isEmpty());
    page->state().chooseSubtitleSize(textSize);
    page->state().chooseSubtitleBackground(QStringLiteral("#FF00FF"));
    page->state().setSubtitleOffset(offset);
    auto *bottom = page->findChild<QWidget *>(QStringLiteral("playerBottomBlock"));
    if (controls) {
        page->state().showControls();
        WAIT_FOR(bottom->isVisible());
    } else {
        page->state().showControls();
        clock.advance(std::chrono::seconds(4));
        WAIT_FOR(!page->state().controlsVisible() && !bottom->isVisible());
    }
    QRect box;
    WAIT_FOR((box = drawnSubtitle(page)).height() > 20);
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("player_subtitle_%1x%2_%3_%4_%5.png")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(controls ? QStringLiteral("controls") : QStringLiteral("hidden"))
                             .arg(offset)
                             .arg(textSize);
    const QImage shot = Artifacts::saveWindowShot(m_window.get(), name);
    QVERIFY(!shot.isNull());
    const qreal ratio = shot.devicePixelRatio();
    const QPoint origin = page->mapTo(m_window.get(), QPoint(0, 0));
    const auto drawnAt = [&](int x, int y) {
        return shot.pixelColor(QPoint(int((origin.x() + x) * ratio), int((origin.y() + y) * ratio)));
    };
    const auto magenta = [](const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() > 200; };
    for (const int y : {box.top() + 2, box.bottom() - 2}) {
        const QColor c = drawnAt(box.left() + 3, y);
        QVERIFY2(magenta(c),
                 qPrintable(QStringLiteral("box %1..%2 in %3: at %4 the window shows %5")
                                .arg(box.top())
                                .arg(box.bottom())
                                .arg(page->height())
                                .arg(y)
                                .arg(c.name())));
    }
}

void TestPlayerWindow::subtitlesInTheChosenStyle()
{
    Motion::setDurationScale(0);
    QCursor::setPos(m_window->mapToGlobal(QPoint(m_window->width() + 200, m_window->height() + 200)));
    SingleMovieDownloadItem item = filmItem("720", media("sample-long.mp4"));
    item.faSubtitle = media("player/sample-fa.vtt");
    item.enSubtitle = media("player/sample-en.vtt");
    SinglePlayerScreen *page = push(film({item}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    QCOMPARE(page->state().subtitleChoice(), PlayerSubtitles::Choice::fa);
    WAIT_FOR_COMPARE_WITH_LIMIT(page->state().subtitleText(), QStringLiteral("زیرنویس نمونه فارسی"),
                                std::chrono::seconds(10));
    QVERIFY(subtitleTracks(page->state().player()).contains(QStringLiteral("fa|فارسی")));
    // libmpv draws none of its own.
    QCOMPARE(page->state().player()->propertyText("sub-visibility"), QStringLiteral("no"));

    QTest::mouseClick(page->findChild<QWidget *>(QStringLiteral("playerSubtitlesButton")), Qt::LeftButton);
    WAIT_FOR(OverlayView::topContent(OverlayHost::of(m_window.get())));
    QWidget *sheet = OverlayView::topContent(OverlayHost::of(m_window.get()));
    QCOMPARE(sheet->objectName(), QStringLiteral("playerSubtitleSheet"));
    QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("subtitleNoExternalNote"))->isVisible());
    for (const char *chip : {"subtitleSizeChip2", "subtitleColorChip1", "subtitleBackgroundChip2"})
        QTest::mouseClick(sheet->findChild<QWidget *>(QLatin1String(chip)), Qt::LeftButton);
    sheet->findChild<QSlider *>(QStringLiteral("subtitleOffsetSlider"))->setValue(60);
    QCOMPARE(page->state().subtitleSize(), 45.0);
    QCOMPARE(page->state().subtitleColor(), QStringLiteral("#FFFF00"));
    QCOMPARE(page->state().subtitleBackground(), QStringLiteral("#000000"));
    QCOMPARE(page->state().subtitleBottomOffset(), 60);
    // The controls show while the sheet is open: the text stands its new offset above them.
    int controlsTop = page->height();
    for (QWidget *part : page->findChild<QWidget *>(QStringLiteral("playerBottomBlock"))->findChildren<QWidget *>())
        if (part->isVisible()
            && (qobject_cast<QAbstractButton *>(part) || qobject_cast<QSlider *>(part)
                || part->objectName().endsWith(u"Time")))
            controlsTop = std::min(controlsTop, part->mapTo(page, QPoint(0, 0)).y());
    QVERIFY(controlsTop < page->height() - 60);
    WAIT_FOR_COMPARE(drawnSubtitle(page).bottom(), controlsTop - 60 - 1);
    Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_subtitle_sheet.png"));

    // The three style chips reached the play settings.
    WAIT_FOR_WITH_LIMIT(
        [this] {
            const auto saved = TestTasks::run(SingleService().fetchPlayset(base()));
            return saved && saved->subtitleSize == u"45" && saved->subtitleColor == u"#FFFF00"
                && saved->subtitleBackground == u"#000000";
        }(),
        std::chrono::seconds(10));

    // For a while the controls hide when the test says so (requests need the real clock).
    auto clock = std::make_unique<ManualScheduler>();
    OverlayHost::of(m_window.get())->dismissTop();
    WAIT_FOR_COMPARE(OverlayView::openCount(OverlayHost::of(m_window.get())), 0);
    // With the controls up the text stands its offset above the time row and the buttons, drawn
    // over neither; once they hide it goes back down to its offset from the bottom.
    QVERIFY(page->state().controlsVisible());
    const auto yellowIn = [](const QImage &shot, const QRect &box) {
        int yellow = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80 ? 1 : 0;
            }
        return yellow;
    };
    QRect box = drawnSubtitle(page);
    QVERIFY(!box.isEmpty());
    QCOMPARE(box.bottom(), controlsTop - 60 - 1);
    QImage shot = Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_subtitles_controls.png"));
    // Yellow text on black inside the box.
    QVERIFY2(yellowIn(shot, box) > 50, qPrintable(QString::number(yellowIn(shot, box))));

    clock->advance(SinglePlayerScreenState::kHideControlsAfter);
    QVERIFY(!page->state().controlsVisible());
    WAIT_FOR_COMPARE(drawnSubtitle(page).bottom(), page->height() - 60 - 1);
    box = drawnSubtitle(page);
    WAIT_FOR(!page->findChild<QWidget *>(QStringLiteral("playerBottomBlock"))->isVisible());
    shot = Artifacts::saveWindowShot(m_window.get(), QStringLiteral("player_subtitles.png"));
    QVERIFY2(yellowIn(shot, box) > 50, qPrintable(QString::number(yellowIn(shot, box))));
    // And up again with the controls.
    page->state().showControls();
    WAIT_FOR_COMPARE(drawnSubtitle(page).bottom(), controlsTop - 60 - 1);
    clock.reset();

    // English, then off.
    page->state().chooseSubtitle(PlayerSubtitles::Choice::en);
    WAIT_FOR_COMPARE_WITH_LIMIT(page->state().subtitleText(), QStringLiteral("Sample English subtitle"),
                                std::chrono::seconds(10));
    page->state().chooseSubtitle(PlayerSubtitles::Choice::off);
    WAIT_FOR_COMPARE(page->state().player()->propertyText("sid"), QStringLiteral("no"));
    QVERIFY(drawnSubtitle(page).isEmpty());
    TestTasks::run(SingleService().savePlaysetByKey(base(), QStringLiteral("size_subtitle"), QStringLiteral("28.96")));
    TestTasks::run(
        SingleService().savePlaysetByKey(base(), QStringLiteral("color_subtitle"), QStringLiteral("#FFFFFF")));
    TestTasks::run(
        SingleService().savePlaysetByKey(base(), QStringLiteral("bg_subtitle"), QStringLiteral("rgba(0, 0, 0, 0.5)")));
    Motion::setDurationScale(1);
}

void TestPlayerWindow::englishOnlySourceAddsTheEnglishTrack()
{
    SingleMovieDownloadItem item = filmItem("720", media("sample-long.mp4"));
    item.enSubtitle = media("player/sample-en.vtt");
    SinglePlayerScreen *page = push(film({item}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(20));
    QCOMPARE(page->state().subtitleChoice(), PlayerSubtitles::Choice::en);
    WAIT_FOR_WITH_LIMIT(subtitleTracks(page->state().player()).contains(QStringLiteral("en|English")),
                        std::chrono::seconds(10));
    WAIT_FOR_COMPARE_WITH_LIMIT(page->state().subtitleText(), QStringLiteral("Sample English subtitle"),
                                std::chrono::seconds(10));
}

void TestPlayerWindow::brokenSubtitlesKeepPlaying_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("404") << "player/missing.vtt";
    QTest::newRow("binary") << "player/binary.vtt";
    QTest::newRow("empty") << "player/empty.vtt";
    QTest::newRow("10 MB of text") << "player/huge.vtt";
}

void TestPlayerWindow::brokenSubtitlesKeepPlaying()
{
    QFETCH(QString, file);
    SingleMovieDownloadItem item = filmItem("720", media("sample-long.mp4"));
    item.faSubtitle = media(file.toUtf8().constData());
    SinglePlayerScreen *page = push(film({item}));
    WAIT_FOR_WITH_LIMIT(page->state().playing() && !page->state().openingSource(), std::chrono::seconds(30));
    QVERIFY(!page->state().errorMessage());
    const double at = page->state().positionSeconds();
    WAIT_FOR_WITH_LIMIT(page->state().positionSeconds() > at + 1.0, std::chrono::seconds(10));
    QVERIFY(page->state().subtitleText().trimmed().isEmpty());
    QVERIFY(drawnSubtitle(page).isEmpty());
}

QTEST_MAIN(TestPlayerWindow)
#include "tst_player_window.moc"
