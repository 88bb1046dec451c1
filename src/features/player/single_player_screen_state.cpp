/*
 * Drives a player page from its launch parameters to a playing source. start() connects the
 * player's signals and runs loadAndPlay(), which fetches the settings, resolves the sources and
 * passes the chosen index to openSourceAt(); that loads the file, then applies speed, subtitles
 * and resume point. A source that fails goes to m_handOver instead. Awaits wrapped in a Guarded
 * come back empty once the state is gone, and the coroutine then returns without touching members.
 * Work that has to finish after the page, such as saving a setting or leaving full screen, runs
 * detached without the state.
 */
#include "features/player/single_player_screen_state.h"

#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/platform/desktop_shell.h"
#include "core/services/title/single_service.h"
#include "features/player/services/play_position_reporter.h"
#include "features/player/services/player_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcPlayerState, "tarvio.player.page")

const QString kInvalidParams = QStringLiteral("اطلاعات پخش معتبر نیست.");
const QString kNoSource = QStringLiteral("لینک پخش پیدا نشد.");
const QString kEnterFailed = QStringLiteral("ورود به پلیر انجام نشد.");

// A free coroutine that touches no member, so dispose() can start it and let it finish after the
// state is gone.
QCoro::Task<> leaveFullscreen()
{
    co_await DesktopShell::setWindowFullscreen(false);
}

} // namespace

SinglePlayerScreenState::SinglePlayerScreenState(SinglePlayerParams params, MpvPlayer::Options playerOptions,
                                                 QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_playerOptions(playerOptions),
      m_service(std::make_shared<SingleService>())
{
    // A failed libmpv setup leaves m_player null and the page still comes up. Code that uses the
    // player has to check for null; openSourceAt() turns the missing player into a failed open.
    try {
        m_player = std::make_unique<MpvPlayer>(playerOptions);
    } catch (const std::exception &e) {
        qCWarning(lcPlayerState) << "no player:" << e.what();
    }
    // The reporter pulls its numbers through this callback, which captures the state. It is a
    // child of the state, and dispose() stops it before the player goes.
    m_reporter = new PlayPositionReporter(
        m_params,
        [this] {
            // The last known numbers: a player that lets the file go at its end reads 0 for both,
            // and the page may be closed just then.
            if (m_player)
                return PlayPositionReporter::Reading{m_player->knownPosition(), m_player->knownDuration(),
                                                     currentSource()};
            return PlayPositionReporter::Reading{m_position, m_duration, currentSource()};
        },
        this);
    // The default hand-over can end after the page has closed, so its notice goes through a
    // QPointer and is dropped when the state is gone.
    m_handOver = [this](QString address) {
        return openExternalLinkOrCopy(std::move(address), [self = QPointer(this)](const QString &text) {
            if (self)
                Q_EMIT self->noticeRequested(text);
        });
    };
    // Connected here and not in start(). Text equal to the last one is not sent on, so listeners
    // redraw on real changes alone.
    if (m_player)
        connect(m_player.get(), &MpvPlayer::subtitleTextChanged, this, [this](const QString &text) {
            if (text == m_subtitleText)
                return;
            m_subtitleText = text;
            Q_EMIT subtitleTextChanged(text);
        });
}

SinglePlayerScreenState::~SinglePlayerScreenState()
{
    // dispose() comes before the reset because it takes the final report and disconnects while the
    // player still exists. When the page has called it already, this call does nothing.
    dispose();
    m_player.reset();
}

void SinglePlayerScreenState::dispose()
{
    if (m_disposed)
        return;
    // Set before the work below, so a second call, such as the destructor's after the page's,
    // sends no second final report.
    m_disposed = true;
    cancelHideControls();
    m_reporter->stop();
    // The final report outlives the page: its sender holds a service of its own.
    Detached::run(m_reporter->maybeSave(true));
    if (m_windowFullscreen)
        Detached::run(leaveFullscreen());
    // Cuts the player's signals to this state, so whatever it reports while being torn down no
    // longer changes members or emits.
    if (m_player)
        disconnect(m_player.get(), nullptr, this, nullptr);
}

std::optional<DesktopPlayerSource> SinglePlayerScreenState::currentSource() const
{
    // Also covers the time before the sources arrive: with an empty list, index 0 is not below
    // size 0, so there is no source.
    if (m_currentIndex < 0 || m_currentIndex >= m_sources.size())
        return std::nullopt;
    return m_sources[m_currentIndex];
}

void SinglePlayerScreenState::start()
{
    if (m_player) {
        MpvPlayer *player = m_player.get();
        connect(player, &MpvPlayer::positionChanged, this, [this](double seconds) {
            // While the slider is held, playback must not pull the position away. endDrag() sets
            // m_position itself and the reports count again after that.
            if (m_dragging)
                return;
            m_position = seconds;
            Q_EMIT controlsChanged();
        });
        connect(player, &MpvPlayer::durationChanged, this, [this](double seconds) {
            m_duration = seconds;
            Q_EMIT controlsChanged();
        });
        connect(player, &MpvPlayer::playingChanged, this, [this](bool playing) {
            // m_playing is set before scheduleHideControls(), which reads it and starts no timer
            // while it is false.
            m_playing = playing;
            if (playing) {
                scheduleHideControls();
            } else {
                // Paused or stopped: the controls stay up.
                cancelHideControls();
                m_controlsVisible = true;
                Q_EMIT controlsVisibilityChanged();
            }
            Q_EMIT changed();
        });
        connect(player, &MpvPlayer::bufferingChanged, this, [this](bool buffering) {
            m_buffering = buffering;
            Q_EMIT changed();
        });
        connect(player, &MpvPlayer::playbackFailed, this, &SinglePlayerScreenState::sourceFailedAfterLoading);
    }
    Detached::run(this, loadAndPlay());
}

void SinglePlayerScreenState::afterFirstFrame()
{
    Q_EMIT subtitleOffsetApplied(false);
    Detached::run(this, syncWindowFullscreenState());
}

void SinglePlayerScreenState::pictureShown()
{
    // m_awaitingPicture is cleared here, so calls for further frames of the same source emit
    // nothing. Without the fileLoaded() check, a picture drawn before the new file has loaded
    // would end the busy state too early.
    if (m_awaitingPicture && m_player && m_player->fileLoaded()) {
        m_awaitingPicture = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> SinglePlayerScreenState::syncWindowFullscreenState()
{
    const Guarded guard(this);
    // The window may already be full screen when the page opens. Without this, the first toggle
    // would ask for the state the window is in, and dispose() would not leave full screen.
    const std::optional<bool> fullscreen = co_await guard(DesktopShell::isWindowFullscreen());
    if (!fullscreen)
        co_return;
    m_windowFullscreen = *fullscreen;
    Q_EMIT changed();
}

void SinglePlayerScreenState::applyPlayset(const SinglePlaysetData &settings)
{
    // Once the style is locked, by an earlier load or by the user's own choice, a retry of
    // loadAndPlay() must not overwrite it.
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
    // Locks even when some fields were blank, so applySubtitleStyleDefaultsFromSource() changes
    // nothing from here on. This gives the play settings precedence over a source's own style.
    m_subtitleStyleLocked = true;
}

QCoro::Task<> SinglePlayerScreenState::loadAndPlay()
{
    const Guarded guard(this);
    // Checked before m_loading is set, so this early return leaves no spinner behind.
    if (m_params.apiBase.trimmed().isEmpty() || m_params.postId <= 0) {
        m_errorMessage = kInvalidParams;
        Q_EMIT changed();
        co_return;
    }
    m_loading = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    int preference = 0;
    try {
        // The settings come first for two reasons: the quality preference is needed to choose the
        // index, and applyPlayset() has to lock the style before openSourceAt() applies the
        // source's defaults.
        const auto settings = co_await guard(keeping(m_service, m_service->fetchPlayset(m_params.apiBase)));
        if (!settings)
            co_return;
        if (*settings) {
            // Keeps the preference within 0 to 2, so a stored 5 counts as 2. Without settings it
            // stays 0.
            preference = std::clamp((*settings)->quality, 0, 2);
            applyPlayset(**settings);
        }
        const auto sources = co_await guard(resolvePlayerSources());
        // The outer optional is empty when this await found the state gone, the inner one when an
        // await inside resolvePlayerSources() did. Neither is an error to show; a lookup that
        // found nothing gives an empty list instead.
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
            Q_EMIT subtitleOffsetApplied(false);
        }
    } catch (...) {
        // Failures of the fetches end here as a message. A source that does not open is dealt with
        // inside openSourceAt() and sets no message.
        m_errorMessage = TarvioApiException::shownMessage(std::current_exception(), kEnterFailed);
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QList<DesktopPlayerSource>>> SinglePlayerScreenState::resolvePlayerSources()
{
    // Nullopt from this method means the state went away during a fetch; fetch errors pass through
    // to loadAndPlay(). A trailer returns early and leaves m_resumeSeconds alone, while films and
    // episodes share the path below.
    const Guarded guard(this);
    if (m_params.launchMode == PlayerLaunchMode::trailer) {
        const auto link =
            co_await guard(keeping(m_service, m_service->fetchTrailerLink(m_params.apiBase, m_params.postId)));
        if (!link)
            co_return std::nullopt;
        co_return PlayerSources::trailerSources(*link, m_params.trailerUrl, m_params.apiBase);
    }
    SingleDownloadsData links;
    // Links handed over with the parameters save a request. paramsForEpisode() clears them,
    // because they belong to the episode being left.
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
    // Negative resume points become 0 and large ones stop at kMaxSeconds, the same range
    // openSourceAt() applies to each source's own value.
    m_resumeSeconds = std::clamp<qint64>(links.resumeSeconds, 0, PlayerSources::kMaxSeconds);
    // Episode progress is passed on for a series alone; a film's context carries the general
    // resume point without it.
    const PlayerSources::Context context{m_params.apiBase, m_params.season, m_params.part, m_resumeSeconds,
                                         m_params.isSeries() ? m_params.episodeProgressSeconds : std::nullopt};
    co_return m_params.isSeries() ? PlayerSources::resolveSeriesSources(links, context)
                                  : PlayerSources::resolvePostSources(links, context);
}

QCoro::Task<> SinglePlayerScreenState::openSourceAt(int index, bool keepPosition)
{
    if (index < 0 || index >= m_sources.size())
        co_return;
    const Guarded guard(this);
    // A copy, not a reference: m_sources can be replaced by another load while this coroutine
    // waits.
    const DesktopPlayerSource source = m_sources[index];
    // Read before the open, since the player's reports for the new file may overwrite m_position.
    const double startAt =
        keepPosition ? m_position : double(std::clamp<qint64>(source.resumeSeconds, 0, PlayerSources::kMaxSeconds));
    // These flags are set before the first await. sourceFailedAfterLoading() relies on
    // m_openingSource to tell a failure during the open from one during later playback.
    m_openingSource = true;
    m_awaitingPicture = true;
    m_sourceFailed = false;
    // Set before the player opens the file, because the subtitle selection and the position
    // reporter find the source through currentSource().
    m_currentIndex = index;
    m_errorMessage.reset();
    normalizeSubtitleChoiceForSource(source);
    applySubtitleStyleDefaultsFromSource(source);
    Q_EMIT changed();

    bool failed = false;
    try {
        // Thrown into the handler below, so a missing player takes the same way as an address that
        // does not open: the source is handed over.
        if (!m_player)
            throw MpvError(MpvPlayer::kClosed, QStringLiteral("no player"));
        // Loaded first: the speed and the resume point apply to the file that plays.
        if (!co_await guard(m_player->open(source.url)))
            co_return;
        if (!co_await guard(m_player->setSpeed(m_speed)))
            co_return;
        if (!co_await guard(applySubtitleSelectionForCurrentSource()))
            co_return;
        Q_EMIT subtitleOffsetApplied(false);
        // A start of 0 needs no seek, as the file begins there. The guarded result is tested only
        // to stop when the state is gone.
        if (startAt > 0 && !co_await guard(m_player->seek(startAt)))
            co_return;
        m_reporter->start();
        showControls();
    } catch (const std::exception &e) {
        qCInfo(lcPlayerState) << "source not opened:" << e.what();
        failed = true;
    }
    // Covers both ways to fail: an exception from the steps above, and a playbackFailed signal
    // that arrived meanwhile. No picture will come, so the wait for it ends here; on success
    // m_awaitingPicture stays true until pictureShown(). m_openingSource stays set during the
    // hand-over, which keeps busy() true and the quality sheet shut.
    if (failed || m_sourceFailed) {
        m_awaitingPicture = false;
        if (!co_await guard(m_handOver(source.url)))
            co_return;
    }
    m_openingSource = false;
    Q_EMIT changed();
}

void SinglePlayerScreenState::sourceFailedAfterLoading()
{
    // While the source is still being opened, the open hands it over when it ends.
    if (m_openingSource) {
        m_sourceFailed = true;
        return;
    }
    if (const std::optional<DesktopPlayerSource> source = currentSource())
        Detached::run(this, handOver(source->url));
}

// Takes the address by value, so the coroutine holds its own copy after the caller's source is
// gone. No member is touched after the await, so it needs no guard.
QCoro::Task<> SinglePlayerScreenState::handOver(QString url)
{
    m_awaitingPicture = false;
    Q_EMIT changed();
    co_await m_handOver(url);
}

QCoro::Task<> SinglePlayerScreenState::openExternalLinkOrCopy(QString address, Notify notify)
{
    // Static, with its arguments by value, so it can run to its end without the state. Exactly one
    // notice is sent on each path that returns: invalid address, opened, or copied.
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        notify(QStringLiteral("لینک معتبر نیست."));
        co_return;
    }
    const bool opened = co_await DesktopShell::openExternalUrl(trimmed);
    if (opened) {
        notify(QStringLiteral("این لینک در پلیر سیستم باز شد."));
        co_return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(trimmed);
    notify(QStringLiteral("لینک پخش کپی شد."));
}

// Controls.

void SinglePlayerScreenState::showControls()
{
    // The signals go out only on a real change, but the hide timer starts anew on every call, so
    // repeated input keeps the controls up.
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        Q_EMIT controlsVisibilityChanged();
        Q_EMIT controlsChanged();
    }
    scheduleHideControls();
}

void SinglePlayerScreenState::setControlsFocused(bool focused)
{
    if (focused == m_controlsFocused)
        return;
    m_controlsFocused = focused;
    // Serves both directions. On gaining focus, scheduleHideControls() cancels the running timer
    // and sets no new one; on losing it, a full waiting time begins.
    showControls();
}

void SinglePlayerScreenState::scheduleHideControls()
{
    // The old timer goes first, so at most one is pending. That also makes a call while paused,
    // dragging or focused simply stop the countdown.
    cancelHideControls();
    if (!m_playing || m_dragging || m_controlsFocused)
        return;
    m_hideControlsTimer = Scheduler::current().singleShot(kHideControlsAfter, this, [this] {
        // The drag is checked again when the timer fires, so the slider never disappears from
        // under the hand.
        if (m_dragging)
            return;
        hideControlsNow();
    });
}

void SinglePlayerScreenState::hideControlsNow()
{
    m_controlsVisible = false;
    Q_EMIT controlsVisibilityChanged();
    Q_EMIT controlsChanged();
}

void SinglePlayerScreenState::cancelHideControls()
{
    m_hideControlsTimer.cancel();
    m_hideControlsTimer = Scheduler::Handle();
}

void SinglePlayerScreenState::toggleControls()
{
    if (m_controlsVisible) {
        // Hiding by hand works while paused or focused too, as it skips the conditions of
        // scheduleHideControls(). The timer is cancelled so that it does not fire for controls
        // already hidden.
        cancelHideControls();
        hideControlsNow();
    } else {
        showControls();
    }
}

void SinglePlayerScreenState::startDrag(double valueMs)
{
    cancelHideControls();
    // From here until endDrag(), position reports are ignored and no hide timer starts.
    m_dragging = true;
    m_dragValueMs = valueMs;
}

void SinglePlayerScreenState::moveDrag(double valueMs)
{
    m_dragValueMs = valueMs;
    Q_EMIT controlsChanged();
}

void SinglePlayerScreenState::endDrag()
{
    // The slider works in milliseconds and the player in seconds: 12345.6 rounds to 12346, which
    // gives 12.346.
    const double target = std::round(m_dragValueMs);
    m_dragging = false;
    // Shows the new place at once, so the slider does not jump back while the seek runs.
    m_position = target / 1000.0;
    Q_EMIT controlsChanged();
    // Captures nothing and takes its values as parameters, which are copied into the coroutine's
    // frame. Captures would live in the lambda object, which is gone when endDrag() returns.
    const auto seekThenHide = [](Guarded<SinglePlayerScreenState> self, MpvPlayer *player,
                                 double seconds) -> QCoro::Task<> {
        try {
            // A failed seek is dropped, so the hide timer, held off by the drag, starts again
            // either way.
            co_await player->seek(seconds);
        } catch (const MpvError &) {
        }
        if (self)
            self->scheduleHideControls();
    };
    if (m_player)
        Detached::run(this, seekThenHide(Guarded(this), m_player.get(), target / 1000.0));
}

QCoro::Task<> SinglePlayerScreenState::seekBy(double deltaSeconds)
{
    showControls();
    // Counts from the last known position. m_position is not changed here; it follows the player's
    // next report.
    const double target = PlayerTexts::seekTarget(m_position, deltaSeconds, m_duration);
    if (!m_player)
        co_return;
    const Guarded guard(this);
    try {
        co_await guard(m_player->seek(target));
    } catch (const MpvError &) {
        // Nothing playing: nothing to move.
    }
}

QCoro::Task<> SinglePlayerScreenState::togglePlayPause()
{
    showControls();
    if (!m_player)
        co_return;
    const Guarded guard(this);
    try {
        // m_playing is not flipped here. The playingChanged handler does it once the player
        // reports, so the button shows what really happens.
        co_await guard(m_playing ? m_player->pause() : m_player->play());
    } catch (const MpvError &) {
    }
}

QCoro::Task<> SinglePlayerScreenState::chooseSpeed(int index)
{
    if (index < 0 || index >= kSpeeds.size())
        co_return;
    // Stored before the player check and before the call, so the choice holds even when the call
    // fails: openSourceAt() applies it to the next source opened.
    m_speed = kSpeeds[index];
    Q_EMIT controlsChanged();
    if (!m_player)
        co_return;
    const Guarded guard(this);
    try {
        co_await guard(m_player->setSpeed(m_speed));
    } catch (const MpvError &) {
    }
}

QCoro::Task<> SinglePlayerScreenState::chooseSource(int index)
{
    // Picking the source already open does nothing, which avoids a needless reload. Another one
    // goes on from the current position instead of its own resume point.
    if (index != m_currentIndex)
        co_await openSourceAt(index, true);
}

QCoro::Task<> SinglePlayerScreenState::toggleWindowFullscreen()
{
    showControls();
    const Guarded guard(this);
    const std::optional<bool> state = co_await guard(DesktopShell::setWindowFullscreen(!m_windowFullscreen));
    if (!state)
        co_return;
    // Takes the state the window reports, not the one asked for, so the two stay in step if the
    // change was refused.
    m_windowFullscreen = *state;
    Q_EMIT subtitleOffsetApplied(false);
    Q_EMIT changed();
}

void SinglePlayerScreenState::toggleVideoResizeMode()
{
    showControls();
    m_fillVideo = !m_fillVideo;
    Q_EMIT subtitleOffsetApplied(false);
    Q_EMIT changed();
}

SinglePlayerParams SinglePlayerScreenState::paramsForEpisode(const SingleSeriesEpisode &episode) const
{
    // Starts from a full copy, so the launch mode, the title and the service address carry over;
    // the fields below are those that belong to one episode.
    SinglePlayerParams next = m_params;
    next.season = episode.season;
    next.part = episode.episode;
    next.episodeTitle = episode.displayTitle;
    next.seasonTitle = episode.seasonTitle;
    next.episodeProgressSeconds = episode.currentSeconds;
    next.preloadedPlayLinks.reset();
    return next;
}

QCoro::Task<> SinglePlayerScreenState::openNextEpisode()
{
    // The flag stops a second press from starting another lookup while the first one waits.
    if (m_openingNextEpisode || !PlayerTexts::hasSeriesControls(m_params))
        co_return;
    m_openingNextEpisode = true;
    Q_EMIT controlsChanged();
    const Guarded guard(this);
    try {
        const auto data =
            co_await guard(keeping(m_service, m_service->fetchSeriesEpisodes(m_params.apiBase, m_params.postId)));
        if (!data)
            co_return;
        QList<SingleSeriesEpisode> episodes = data->episodes;
        // The search below takes the first match, so it finds the nearest episode only in a list
        // ordered by season and then episode.
        std::stable_sort(episodes.begin(), episodes.end(),
                         [](const SingleSeriesEpisode &a, const SingleSeriesEpisode &b) {
                             return a.season != b.season ? a.season < b.season : a.episode < b.episode;
                         });
        const qint64 season = m_params.season.value_or(0);
        const qint64 part = m_params.part.value_or(0);
        // At season 0, episode 11, the list (0,10), (0,11), (1,0) gives (1,0): the end of a season
        // leads into the following one. Comparing numbers instead of looking for the current entry
        // also works when that entry is not in the list.
        const auto next = std::find_if(episodes.cbegin(), episodes.cend(), [&](const SingleSeriesEpisode &e) {
            return e.season > season || (e.season == season && e.episode > part);
        });
        // Tested first, because an empty list also gives cend() and would get the other notice.
        if (episodes.isEmpty()) {
            Q_EMIT noticeRequested(QStringLiteral("قسمت بعدی پیدا نشد."));
        } else if (next == episodes.cend()) {
            Q_EMIT noticeRequested(QStringLiteral("قسمت بعدی موجود نیست."));
        } else {
            // Cleared before the signal, and nothing is touched after it, since the receiver may
            // take this page down.
            m_openingNextEpisode = false;
            Q_EMIT replaceRequested(paramsForEpisode(*next));
            co_return;
        }
    } catch (...) {
        Q_EMIT noticeRequested(
            TarvioApiException::shownMessage(std::current_exception(), QStringLiteral("رفتن به قسمت بعدی انجام نشد.")));
    }
    m_openingNextEpisode = false;
    Q_EMIT controlsChanged();
}

void SinglePlayerScreenState::episodePicked(const std::optional<SingleSeriesEpisode> &episode)
{
    // Missing season or episode numbers count as 0, as in openNextEpisode(), so picking the
    // episode already playing does not reload the page.
    if (episode && (episode->season != m_params.season.value_or(0) || episode->episode != m_params.part.value_or(0))) {
        Q_EMIT replaceRequested(paramsForEpisode(*episode));
        return;
    }
    showControls();
}

// Subtitles.

void SinglePlayerScreenState::normalizeSubtitleChoiceForSource(const DesktopPlayerSource &source)
{
    // m_subtitleChoiceTouched tells the rule whether the present choice is the user's own or still
    // the initial value.
    m_subtitleChoice = PlayerSubtitles::normalizeChoiceForSource(m_subtitleChoice, m_subtitleChoiceTouched, source);
}

void SinglePlayerScreenState::applySubtitleStyleDefaultsFromSource(const DesktopPlayerSource &source)
{
    // Defaults from a source count only until the play settings or the user have set a style.
    // Below, a blank or unreadable field leaves the present value in place.
    if (m_subtitleStyleLocked)
        return;
    const auto given = [](const OptionalText &text) { return text.value_or(QString()).trimmed(); };
    if (!given(source.subtitleColor).isEmpty())
        m_subtitleColor = given(source.subtitleColor);
    if (!given(source.subtitleBackground).isEmpty())
        m_subtitleBackground = given(source.subtitleBackground);
    if (!given(source.subtitleFont).isEmpty())
        m_subtitleFont = given(source.subtitleFont);
    if (const auto size = PlayerSubtitles::parseSize(given(source.subtitleSize)))
        m_subtitleSize = *size;
}

QCoro::Task<> SinglePlayerScreenState::applySubtitleSelectionForCurrentSource()
{
    const std::optional<DesktopPlayerSource> source = currentSource();
    if (!source || !m_player)
        co_return;
    // The choice becomes one of three player actions: "sid" set to "no", "sid" set to "auto", or
    // an outside file added and selected with "sub-add".
    const PlayerSubtitles::Selection selection = PlayerSubtitles::selectionFor(m_subtitleChoice, *source);
    const Guarded guard(this);
    try {
        switch (selection.kind) {
        case PlayerSubtitles::Selection::Kind::none:
            co_await guard(m_player->setProperty("sid", QStringLiteral("no")));
            break;
        case PlayerSubtitles::Selection::Kind::automatic:
            co_await guard(m_player->setProperty("sid", QStringLiteral("auto")));
            break;
        case PlayerSubtitles::Selection::Kind::external:
            // Only web addresses reach the player, each value its own argument.
            if (MpvPlayer::isPlayableAddress(selection.url)) {
                const QStringList arguments{QStringLiteral("sub-add"), selection.url, QStringLiteral("select"),
                                            selection.title, selection.language};
                co_await guard(m_player->command(arguments));
            }
            break;
        }
    } catch (const std::exception &) {
        // A subtitle that cannot be had leaves the picture playing without it.
    }
}

void SinglePlayerScreenState::prepareSubtitleSheet()
{
    showControls();
    if (const std::optional<DesktopPlayerSource> source = currentSource()) {
        // Fitted again before the sheet opens, so that it shows a choice the current source can
        // offer.
        normalizeSubtitleChoiceForSource(*source);
        applySubtitleStyleDefaultsFromSource(*source);
        Q_EMIT changed();
    }
}

void SinglePlayerScreenState::savePlaysetSetting(const QString &key, const QString &value)
{
    if (m_params.apiBase.trimmed().isEmpty() || value.trimmed().isEmpty())
        return;
    // Run without the state, so closing the page right after a change does not lose it; keeping()
    // holds the service until the request ends.
    Detached::run(keeping(m_service, m_service->savePlaysetByKey(m_params.apiBase, key, value)));
}

void SinglePlayerScreenState::chooseSubtitle(PlayerSubtitles::Choice choice)
{
    // Marked as the user's before the track is applied, so later calls of
    // normalizeSubtitleChoiceForSource() know it was picked by hand.
    m_subtitleChoiceTouched = true;
    m_subtitleChoice = choice;
    Q_EMIT subtitleStyleChanged();
    Detached::run(this, applySubtitleSelectionForCurrentSource());
}

void SinglePlayerScreenState::setSubtitleOffset(int offset)
{
    // Moving the subtitles counts as a style choice and locks the rest of the style too. The
    // offset itself is not sent to the play settings.
    m_subtitleStyleLocked = true;
    m_subtitleBottomOffset = offset;
    Q_EMIT subtitleOffsetApplied(true);
}

void SinglePlayerScreenState::chooseSubtitleSize(const QString &value)
{
    const auto size = PlayerSubtitles::parseSize(value);
    // Text that is not a size changes nothing, locks nothing and is not saved. For a valid one the
    // parsed number is shown, while the text is saved as given.
    if (!size)
        return;
    m_subtitleStyleLocked = true;
    m_subtitleSize = *size;
    savePlaysetSetting(QStringLiteral("size_subtitle"), value);
    Q_EMIT subtitleStyleChanged();
}

void SinglePlayerScreenState::chooseSubtitleColor(const QString &value)
{
    // Locked first, so that neither a reload's settings nor the next source's defaults replace the
    // colour picked here.
    m_subtitleStyleLocked = true;
    m_subtitleColor = value;
    savePlaysetSetting(QStringLiteral("color_subtitle"), value);
    Q_EMIT subtitleStyleChanged();
}

void SinglePlayerScreenState::chooseSubtitleBackground(const QString &value)
{
    m_subtitleStyleLocked = true;
    m_subtitleBackground = value;
    savePlaysetSetting(QStringLiteral("bg_subtitle"), value);
    Q_EMIT subtitleStyleChanged();
}
