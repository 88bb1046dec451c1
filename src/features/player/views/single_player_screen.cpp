#include "features/player/views/single_player_screen.h"
#include "ui/spinner.h"

#include "core/async/detached.h"
#include "core/platform/desktop_shell.h"
#include "features/player/views/player_chrome.h"
#include "features/player/views/player_controls.h"
#include "features/player/views/player_subtitle_view.h"
#include "features/player/views/player_video_view.h"
#include "features/player/services/play_position_reporter.h"
#include "features/player/services/player_texts.h"
#include "core/services/title/single_service.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include "ui/state_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcPlayerPage, "tarvio.player.page")

const QString kInvalidParams = QStringLiteral("اطلاعات پخش معتبر نیست.");
const QString kNoSource = QStringLiteral("لینک پخش پیدا نشد.");
const QString kEnterFailed = QStringLiteral("ورود به پلیر انجام نشد.");

QCoro::Task<> leaveFullscreen()
{
    co_await DesktopShell::setWindowFullscreen(false);
}

} // namespace

SinglePlayerScreen::SinglePlayerScreen(SinglePlayerParams params, QWidget *parent, MpvPlayer::Options playerOptions)
    : QWidget(parent), m_params(std::move(params)), m_playerOptions(playerOptions),
      m_service(std::make_shared<SingleService>())
{
    setObjectName(QStringLiteral("singlePlayerScreen"));
    setLayoutDirection(Qt::RightToLeft);
    // The picture covers the whole page and draws black where there is none: the page itself
    // paints nothing, so a new frame costs no repaint of the widgets under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    try {
        m_player = std::make_unique<MpvPlayer>(playerOptions);
    } catch (const std::exception &e) {
        qCWarning(lcPlayerPage) << "no player:" << e.what();
    }
    m_view = new PlayerVideoView(m_player.get(), this);
    m_reporter = new PlayPositionReporter(
        m_params,
        [this] {
            // The last known numbers: a player that lets the file go at its end reads 0 for both,
            // and the page may be closed just then.
            if (m_player)
                return PlayPositionReporter::Reading{m_player->knownPosition(), m_player->knownDuration(), currentSource()};
            return PlayPositionReporter::Reading{m_position, m_duration, currentSource()};
        },
        this);

    m_subtitleView = new PlayerSubtitleView(this);
    if (m_player)
        connect(m_player.get(), &MpvPlayer::subtitleTextChanged, m_subtitleView, &PlayerSubtitleView::setText);
    m_spinner = PlayerChrome::loadingSpinner(this);
    m_errorOverlay = new StateView(StateView::Look::overlay, StateView::Kind::failed,
                                   {{}, {}, [this] { Detached::run(this, loadAndPlay()); }}, this);
    m_topBar = new PlayerChrome::TopBar([this] { close(); }, this);
    m_topBar->setTexts(PlayerTexts::playerTitleText(m_params), PlayerTexts::playerEpisodeMetaLine(m_params));
    buildControls();
    connect(this, &SinglePlayerScreen::stateChanged, this, &SinglePlayerScreen::updateControls);
    rebuild();
}

SinglePlayerScreen::~SinglePlayerScreen()
{
    cancelHideControls();
    m_reporter->stop();
    // The final report outlives the page: its sender holds a service of its own.
    Detached::run(m_reporter->maybeSave(true));
    if (m_windowFullscreen)
        Detached::run(leaveFullscreen());
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        // The render context goes first, with the view's GL context current; then the handle.
        m_view->releaseRenderContext();
        m_player.reset();
    }
}

std::optional<DesktopPlayerSource> SinglePlayerScreen::currentSource() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_sources.size())
        return std::nullopt;
    return m_sources[m_currentIndex];
}

void SinglePlayerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        start();
    }
}

void SinglePlayerScreen::start()
{
    if (m_player) {
        MpvPlayer *player = m_player.get();
        connect(player, &MpvPlayer::positionChanged, this, [this](double seconds) {
            if (m_dragging)
                return;
            m_position = seconds;
            Q_EMIT stateChanged();
        });
        connect(player, &MpvPlayer::durationChanged, this, [this](double seconds) {
            m_duration = seconds;
            Q_EMIT stateChanged();
        });
        connect(player, &MpvPlayer::playingChanged, this, [this](bool playing) {
            m_playing = playing;
            if (playing) {
                scheduleHideControls();
            } else {
                // Paused or stopped: the controls stay up.
                cancelHideControls();
                m_controlsVisible = true;
                fadeControls();
            }
            rebuild();
        });
        connect(player, &MpvPlayer::bufferingChanged, this, [this](bool buffering) {
            m_buffering = buffering;
            rebuild();
        });
        connect(player, &MpvPlayer::playbackFailed, this, &SinglePlayerScreen::sourceFailedAfterLoading);
        connect(m_view, &PlayerVideoView::frameRendered, this, [this] {
            if (m_awaitingPicture && m_player && m_player->fileLoaded()) {
                m_awaitingPicture = false;
                rebuild();
            }
        });
    }
    // After the first frame: the subtitles' place and the window's full-screen state.
    QTimer::singleShot(0, this, [this] {
        syncSubtitleBottomPadding(false);
        Detached::run(this, syncWindowFullscreenState());
    });
    Detached::run(this, loadAndPlay());
}

QCoro::Task<> SinglePlayerScreen::syncWindowFullscreenState()
{
    const Guarded guard(this);
    const std::optional<bool> fullscreen = co_await guard(DesktopShell::isWindowFullscreen());
    if (!fullscreen)
        co_return;
    m_windowFullscreen = *fullscreen;
    rebuild();
}

void SinglePlayerScreen::applyPlayset(const SinglePlaysetData &settings)
{
    if (m_subtitleStyleLocked)
        return;
    bool ok = false;
    const double size = QString(settings.subtitleSize).replace(u',', u'.').trimmed().toDouble(&ok);
    if (ok && std::isfinite(size))
        m_subtitleSize = size;
    if (!settings.subtitleColor.trimmed().isEmpty())
        m_subtitleColor = settings.subtitleColor.trimmed();
    if (!settings.subtitleBackground.trimmed().isEmpty())
        m_subtitleBackground = settings.subtitleBackground.trimmed();
    m_subtitleStyleLocked = true;
}

QCoro::Task<> SinglePlayerScreen::loadAndPlay()
{
    const Guarded guard(this);
    if (m_params.apiBase.trimmed().isEmpty() || m_params.postId <= 0) {
        m_errorMessage = kInvalidParams;
        rebuild();
        co_return;
    }
    m_loading = true;
    m_errorMessage.reset();
    rebuild();
    int preference = 0;
    try {
        const auto settings = co_await guard(keeping(m_service, m_service->fetchPlayset(m_params.apiBase)));
        if (!settings)
            co_return;
        if (*settings) {
            preference = std::clamp((*settings)->quality, 0, 2);
            applyPlayset(**settings);
        }
        const auto sources = co_await guard(resolvePlayerSources());
        if (!sources || !*sources)
            co_return;
        const QList<DesktopPlayerSource> &list = **sources;
        if (list.isEmpty()) {
            m_errorMessage = kNoSource;
        } else {
            m_sources = list;
            m_currentIndex = PlayerSources::sourceIndexForQualityPreference(list, preference);
            if (!co_await guard(openSourceAt(m_currentIndex, false)))
                co_return;
            syncSubtitleBottomPadding(false);
        }
    } catch (...) {
        m_errorMessage = TarvioApiException::shownMessage(std::current_exception(), kEnterFailed);
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<std::optional<QList<DesktopPlayerSource>>> SinglePlayerScreen::resolvePlayerSources()
{
    const Guarded guard(this);
    if (m_params.launchMode == PlayerLaunchMode::trailer) {
        const auto link = co_await guard(keeping(m_service, m_service->fetchTrailerLink(m_params.apiBase, m_params.postId)));
        if (!link)
            co_return std::nullopt;
        co_return PlayerSources::trailerSources(*link, m_params.trailerUrl, m_params.apiBase);
    }
    SingleDownloadsData links;
    if (m_params.preloadedPlayLinks) {
        links = *m_params.preloadedPlayLinks;
    } else {
        const QString kind = m_params.isSeries() ? QStringLiteral("series") : QStringLiteral("post");
        const auto fetched =
            co_await guard(keeping(m_service, m_service->fetchPlayLinks(m_params.apiBase, m_params.postId, kind)));
        if (!fetched)
            co_return std::nullopt;
        links = *fetched;
    }
    m_resumeSeconds = std::clamp<qint64>(links.resumeSeconds, 0, PlayerSources::kMaxSeconds);
    const PlayerSources::Context context{m_params.apiBase, m_params.season, m_params.part, m_resumeSeconds,
                                         m_params.isSeries() ? m_params.episodeProgressSeconds : std::nullopt};
    co_return m_params.isSeries() ? PlayerSources::resolveSeriesSources(links, context)
                                  : PlayerSources::resolvePostSources(links, context);
}

QCoro::Task<> SinglePlayerScreen::openSourceAt(int index, bool keepPosition)
{
    if (index < 0 || index >= m_sources.size())
        co_return;
    const Guarded guard(this);
    const DesktopPlayerSource source = m_sources[index];
    const double startAt = keepPosition ? m_position
                                        : double(std::clamp<qint64>(source.resumeSeconds, 0, PlayerSources::kMaxSeconds));
    m_openingSource = true;
    m_awaitingPicture = true;
    m_sourceFailed = false;
    m_currentIndex = index;
    m_errorMessage.reset();
    normalizeSubtitleChoiceForSource(source);
    applySubtitleStyleDefaultsFromSource(source);
    rebuild();

    bool failed = false;
    try {
        if (!m_player)
            throw MpvError(MpvPlayer::kClosed, QStringLiteral("no player"));
        // Loaded first: the speed and the resume point apply to the file that plays.
        if (!co_await guard(m_player->open(source.url)))
            co_return;
        if (!co_await guard(m_player->setSpeed(m_speed)))
            co_return;
        if (!co_await guard(applySubtitleSelectionForCurrentSource()))
            co_return;
        syncSubtitleBottomPadding(false);
        if (startAt > 0 && !co_await guard(m_player->seek(startAt)))
            co_return;
        m_reporter->start();
        showControls();
    } catch (const std::exception &e) {
        qCInfo(lcPlayerPage) << "source not opened:" << e.what();
        failed = true;
    }
    if (failed || m_sourceFailed) {
        m_awaitingPicture = false;
        if (!co_await guard(openExternalLinkOrCopy(this, source.url)))
            co_return;
    }
    m_openingSource = false;
    rebuild();
}

void SinglePlayerScreen::sourceFailedAfterLoading()
{
    // While the source is still being opened, the open hands it over when it ends.
    if (m_openingSource) {
        m_sourceFailed = true;
        return;
    }
    if (const std::optional<DesktopPlayerSource> source = currentSource())
        Detached::run(this, handOver(source->url));
}

QCoro::Task<> SinglePlayerScreen::handOver(QString url)
{
    m_awaitingPicture = false;
    rebuild();
    co_await openExternalLinkOrCopy(this, url);
}

QCoro::Task<> SinglePlayerScreen::openExternalLinkOrCopy(QWidget *context, QString address)
{
    // The opener may answer after the player has closed: its notice then shows over the window.
    const QPointer<QWidget> target(context ? context->window() : nullptr);
    const auto notice = [&target](const QString &text) {
        if (target)
            MessageBar::of(target)->showMessage(text, kNoticeDuration);
    };
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        notice(QStringLiteral("لینک معتبر نیست."));
        co_return;
    }
    const bool opened = co_await DesktopShell::openExternalUrl(trimmed);
    if (opened) {
        notice(QStringLiteral("این لینک در پلیر سیستم باز شد."));
        co_return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(trimmed);
    notice(QStringLiteral("لینک پخش کپی شد."));
}

void SinglePlayerScreen::close()
{
    if (PageStack *stack = PageStack::of(this))
        stack->pop(this);
}

void SinglePlayerScreen::rebuild()
{
    m_spinner->setVisible(m_buffering || m_openingSource || m_loading || m_awaitingPicture);
    m_errorOverlay->setVisible(m_errorMessage.has_value());
    applySubtitleStyle();
    if (m_errorMessage)
        m_errorOverlay->setMessage(*m_errorMessage);
    layoutLayers();
    Q_EMIT stateChanged();
}

void SinglePlayerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void SinglePlayerScreen::layoutLayers()
{
    m_view->setGeometry(rect());
    m_subtitleView->setGeometry(rect());
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_errorOverlay->setGeometry(rect());
    m_topBar->setGeometry(0, 0, width(), PlayerChrome::TopBar::kHeight);
    const int bottomHeight = m_bottom->sizeHint().height();
    m_bottom->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
    liftSubtitles(false);
    m_subtitleView->raise();
    m_spinner->raise();
    m_errorOverlay->raise();
    m_topBar->raise();
    m_bottom->raise();
}
