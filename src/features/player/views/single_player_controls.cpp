// The player page's controls: the overlay that hides itself while the video plays, the control
// row, the speed and quality sheets, full screen, fill, and the moves to other episodes.
#include "core/async/detached.h"
#include "core/platform/desktop_shell.h"
#include "features/player/views/player_chrome.h"
#include "features/player/views/player_controls.h"
#include "features/player/views/player_subtitle_view.h"
#include "features/player/views/player_video_view.h"
#include "features/player/views/single_player_screen.h"
#include "features/player/services/player_texts.h"
#include "core/services/title/single_service.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QSlider>
#include <algorithm>
#include <cmath>

using PlayerControls::ControlButton;

namespace {

QString icon(const char *name)
{
    return QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
}

} // namespace

void SinglePlayerScreen::buildControls()
{
    m_bottom = new PlayerControls::BottomBlock(this);
    const auto add = [this](const char *name, const char *asset, auto action) {
        auto *button = new ControlButton(icon(asset), m_bottom);
        button->setObjectName(QLatin1String(name));
        connect(button, &QAbstractButton::clicked, this, action);
        m_bottom->addButton(button);
        return button;
    };
    const bool series = PlayerTexts::hasSeriesControls(m_params);
    add("playerBackwardButton", "ic_player_backward", [this] { Detached::run(this, seekBy(-kSeekStepSeconds)); });
    m_playButton = add("playerPlayButton", "ic_player_play", [this] { Detached::run(this, togglePlayPause()); });
    add("playerForwardButton", "ic_player_rewind_10", [this] { Detached::run(this, seekBy(kSeekStepSeconds)); });
    if (series)
        m_nextButton = add("playerNextButton", "ic_player_next", [this] { Detached::run(this, openNextEpisode()); });
    m_speedButton = add("playerSpeedButton", "ic_player_speed", [this] { Detached::run(this, showSpeedPicker()); });
    m_qualityButton =
        add("playerQualityButton", "ic_player_quality", [this] { Detached::run(this, showQualityPicker()); });
    add("playerSubtitlesButton", "ic_player_subtitles", [this] { Detached::run(this, showSubtitleSettingsSheet()); });
    m_fullscreenButton =
        add("playerFullscreenButton", "ic_player_fullscreen", [this] { Detached::run(this, toggleWindowFullscreen()); });
    m_fillButton = add("playerFillButton", "ic_player_resize_max", [this] { Detached::run(this, toggleVideoResizeMode()); });
    if (series) {
        m_episodesButton =
            add("playerEpisodesButton", "ic_player_episodes", [this] { Detached::run(this, openEpisodesScreen()); });
        m_episodesButton->setVisible(false); // until the page's owner gives the episodes sheet
    }

    QSlider *slider = m_bottom->slider();
    connect(slider, &QSlider::sliderPressed, this, &SinglePlayerScreen::startDrag);
    connect(slider, &QSlider::sliderMoved, this, [this](int value) {
        m_dragValueMs = value;
        updateControls();
    });
    connect(slider, &QSlider::sliderReleased, this, &SinglePlayerScreen::endDrag);

    // Both parts of the overlay fade together; fully faded they are hidden, so every click reaches
    // the picture. While they fade, a still picture of each is blended over the video (drawing the
    // parts through an opacity effect on every step and every video frame took several
    // milliseconds of the window thread a frame); the parts themselves stay in place, drawn fully
    // transparent, and take the clicks as before.
    m_controlsFade = new Motion::Tween(1.0, kControlsFade, Motion::easeOutCubic(), this);
    for (QWidget *part : {static_cast<QWidget *>(m_topBar), static_cast<QWidget *>(m_bottom)}) {
        auto *effect = new QGraphicsOpacityEffect(part);
        effect->setOpacity(1.0);
        part->setGraphicsEffect(effect);
    }
    m_topBarPicture = new PlayerChrome::FadePicture(this);
    m_bottomPicture = new PlayerChrome::FadePicture(this);
    connect(m_controlsFade, &Motion::Tween::valueChanged, this, &SinglePlayerScreen::setControlsOpacity);

    connect(m_view, &PlayerVideoView::clicked, this, &SinglePlayerScreen::toggleControls);
    connect(m_view, &PlayerVideoView::pointerMoved, this, &SinglePlayerScreen::showControls);
    connect(m_view, &PlayerVideoView::pointerLeft, this, &SinglePlayerScreen::scheduleHideControls);
}

void SinglePlayerScreen::setEpisodesPicker(EpisodesPicker picker)
{
    m_episodesPicker = std::move(picker);
    if (m_episodesButton)
        m_episodesButton->setVisible(bool(m_episodesPicker));
}

void SinglePlayerScreen::updateControls()
{
    if (!m_bottom)
        return;
    const qint64 durationMs = qint64(std::llround(m_duration * 1000));
    const int maximum = int(std::clamp<qint64>(durationMs > 0 ? durationMs : 1, 1, std::numeric_limits<int>::max()));
    const double valueMs = m_dragging ? m_dragValueMs : m_position * 1000;
    const int value = int(std::clamp<qint64>(std::llround(valueMs), 0, maximum));
    QSlider *slider = m_bottom->slider();
    if (slider->maximum() != maximum)
        slider->setMaximum(maximum);
    if (!m_dragging && slider->value() != value)
        slider->setValue(value);
    m_bottom->setTimes(PlayerTexts::formatDuration(value),
                       PlayerTexts::formatDuration(qint64(std::max(0.0, m_duration) * 1000)));
    m_playButton->setIconAsset(icon(m_playing ? "ic_player_pause" : "ic_player_play"));
    if (m_nextButton)
        m_nextButton->setEnabled(!m_openingNextEpisode);
    m_speedButton->setBadge(PlayerControls::speedLabel(m_speed));
    const auto source = currentSource();
    m_qualityButton->setBadge(m_sources.isEmpty() || !source ? std::nullopt : std::optional<QString>(source->label));
    m_fullscreenButton->setIconAsset(icon(m_windowFullscreen ? "ic_player_minimize" : "ic_player_fullscreen"));
    m_fillButton->setIconAsset(icon(m_fillVideo ? "ic_player_resize_min" : "ic_player_resize_max"));
}

void SinglePlayerScreen::setControlsOpacity(double value)
{
    const bool fading = value > 0.0 && value < 1.0;
    const std::pair<QWidget *, PlayerChrome::FadePicture *> parts[] = {{m_topBar, m_topBarPicture},
                                                                       {m_bottom, m_bottomPicture}};
    for (const auto &[part, picture] : parts) {
        auto *effect = static_cast<QGraphicsOpacityEffect *>(part->graphicsEffect());
        if (!fading) {
            picture->drop();
            part->setVisible(value > 0.0);
            effect->setOpacity(value > 0.0 ? 1.0 : 0.0);
            continue;
        }
        part->setVisible(true);
        if (!picture->holdsPicture()) {
            // The part as it looks fully shown, whatever the fade had made of it (a fade in starts
            // from the hidden part).
            part->ensurePolished();
            effect->setEnabled(false);
            picture->take(part);
            effect->setEnabled(true);
            picture->stackUnder(part);
            picture->show();
        }
        effect->setOpacity(0.0);
        picture->setOpacity(value);
    }
}

void SinglePlayerScreen::fadeControls()
{
    if (m_controlsFade)
        m_controlsFade->set(m_controlsVisible ? 1.0 : 0.0);
    liftSubtitles(true);
}

void SinglePlayerScreen::liftSubtitles(bool animated)
{
    // While the controls show, the subtitles stand above them instead of under the time and buttons.
    if (m_subtitleView && m_bottom)
        m_subtitleView->setLift(m_controlsVisible ? m_bottom->controlsHeight() : 0, animated);
}

void SinglePlayerScreen::showControls()
{
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        fadeControls();
        Q_EMIT stateChanged();
    }
    scheduleHideControls();
}

void SinglePlayerScreen::scheduleHideControls()
{
    cancelHideControls();
    if (!m_playing || m_dragging)
        return;
    m_hideControlsTimer = Scheduler::current().singleShot(kHideControlsAfter, this, [this] {
        if (m_dragging)
            return;
        hideControlsNow();
    });
}

void SinglePlayerScreen::hideControlsNow()
{
    // Where the pointer rests now is no movement: the controls hiding from under it must not bring
    // them back.
    m_view->notePointerAt(QCursor::pos());
    m_controlsVisible = false;
    fadeControls();
    Q_EMIT stateChanged();
}

void SinglePlayerScreen::cancelHideControls()
{
    m_hideControlsTimer.cancel();
    m_hideControlsTimer = Scheduler::Handle();
}

void SinglePlayerScreen::toggleControls()
{
    if (m_controlsVisible) {
        cancelHideControls();
        hideControlsNow();
    } else {
        showControls();
    }
}

void SinglePlayerScreen::startDrag()
{
    cancelHideControls();
    m_dragging = true;
    m_dragValueMs = m_bottom->slider()->value();
}

void SinglePlayerScreen::endDrag()
{
    const double target = std::round(m_dragValueMs);
    m_dragging = false;
    m_position = target / 1000.0;
    updateControls();
    const auto seekThenHide = [](Guarded<SinglePlayerScreen> self, MpvPlayer *player, double seconds) -> QCoro::Task<> {
        try {
            co_await player->seek(seconds);
        } catch (const MpvError &) {
        }
        if (self)
            self->scheduleHideControls();
    };
    if (m_player)
        Detached::run(this, seekThenHide(Guarded(this), m_player.get(), target / 1000.0));
}

QCoro::Task<> SinglePlayerScreen::seekBy(double deltaSeconds)
{
    showControls();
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

QCoro::Task<> SinglePlayerScreen::togglePlayPause()
{
    showControls();
    if (!m_player)
        co_return;
    const Guarded guard(this);
    try {
        co_await guard(m_playing ? m_player->pause() : m_player->play());
    } catch (const MpvError &) {
    }
}

QCoro::Task<> SinglePlayerScreen::showSpeedPicker()
{
    showControls();
    QList<PlayerControls::PickerRow> rows;
    for (const double speed : kSpeeds)
        rows.append(PlayerControls::PickerRow{PlayerControls::speedLabel(speed), std::abs(speed - m_speed) < 0.001, false});
    const Guarded guard(this);
    auto *sheet = new PlayerControls::PickerSheet(QStringLiteral("playerSpeedSheet"), rows);
    const ResultCompletion answer = OverlayHost::of(this)->open(sheet, OverlayOptions::bottomSheet());
    const QVariant picked = co_await answer;
    if (!guard.alive() || !picked.isValid())
        co_return;
    const int index = picked.toInt();
    if (index < 0 || index >= kSpeeds.size())
        co_return;
    m_speed = kSpeeds[index];
    updateControls();
    if (!m_player)
        co_return;
    try {
        co_await guard(m_player->setSpeed(m_speed));
    } catch (const MpvError &) {
    }
}

QCoro::Task<> SinglePlayerScreen::showQualityPicker()
{
    if (m_sources.size() < 2 || m_openingSource)
        co_return;
    showControls();
    QList<PlayerControls::PickerRow> rows;
    for (int i = 0; i < m_sources.size(); ++i)
        rows.append(PlayerControls::PickerRow{m_sources[i].label, i == m_currentIndex, m_sources[i].dubbed});
    const Guarded guard(this);
    auto *sheet = new PlayerControls::PickerSheet(QStringLiteral("playerQualitySheet"), rows);
    const ResultCompletion answer = OverlayHost::of(this)->open(sheet, OverlayOptions::bottomSheet());
    const QVariant picked = co_await answer;
    if (!guard.alive() || !picked.isValid())
        co_return;
    const int index = picked.toInt();
    if (index != m_currentIndex)
        co_await guard(openSourceAt(index, true));
}

QCoro::Task<> SinglePlayerScreen::toggleWindowFullscreen()
{
    showControls();
    const Guarded guard(this);
    const std::optional<bool> state = co_await guard(DesktopShell::setWindowFullscreen(!m_windowFullscreen));
    if (!state)
        co_return;
    m_windowFullscreen = *state;
    syncSubtitleBottomPadding(false);
    rebuild();
}

QCoro::Task<> SinglePlayerScreen::toggleVideoResizeMode()
{
    showControls();
    m_fillVideo = !m_fillVideo;
    m_view->setFill(m_fillVideo);
    syncSubtitleBottomPadding(false);
    rebuild();
    co_return;
}

void SinglePlayerScreen::notice(const QString &text)
{
    if (window())
        MessageBar::of(this)->showMessage(text, kNoticeDuration);
}

void SinglePlayerScreen::replaceForEpisode(const SingleSeriesEpisode &episode)
{
    SinglePlayerParams next = m_params;
    next.season = episode.season;
    next.part = episode.episode;
    next.episodeTitle = episode.displayTitle;
    next.seasonTitle = episode.seasonTitle;
    next.episodeProgressSeconds = episode.currentSeconds;
    next.preloadedPlayLinks.reset();
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    auto *page = new SinglePlayerScreen(std::move(next), nullptr, m_playerOptions);
    page->setEpisodesPicker(m_episodesPicker);
    // The new page takes this one's place: going back leads to what was under this page.
    stack->pop(this);
    stack->push(page);
}

QCoro::Task<> SinglePlayerScreen::openNextEpisode()
{
    if (m_openingNextEpisode || !PlayerTexts::hasSeriesControls(m_params))
        co_return;
    m_openingNextEpisode = true;
    updateControls();
    const Guarded guard(this);
    try {
        const auto data = co_await guard(
            keeping(m_service, m_service->fetchSeriesEpisodes(m_params.apiBase, m_params.postId)));
        if (!data)
            co_return;
        QList<SingleSeriesEpisode> episodes = data->episodes;
        std::stable_sort(episodes.begin(), episodes.end(), [](const SingleSeriesEpisode &a, const SingleSeriesEpisode &b) {
            return a.season != b.season ? a.season < b.season : a.episode < b.episode;
        });
        const qint64 season = m_params.season.value_or(0);
        const qint64 part = m_params.part.value_or(0);
        const auto next = std::find_if(episodes.cbegin(), episodes.cend(), [&](const SingleSeriesEpisode &e) {
            return e.season > season || (e.season == season && e.episode > part);
        });
        if (episodes.isEmpty()) {
            notice(QStringLiteral("قسمت بعدی پیدا نشد."));
        } else if (next == episodes.cend()) {
            notice(QStringLiteral("قسمت بعدی موجود نیست."));
        } else {
            m_openingNextEpisode = false;
            replaceForEpisode(*next);
            co_return;
        }
    } catch (...) {
        notice(TarvioApiException::shownMessage(std::current_exception(),
            QStringLiteral("رفتن به قسمت بعدی انجام نشد.")));
    }
    m_openingNextEpisode = false;
    updateControls();
}

QCoro::Task<> SinglePlayerScreen::openEpisodesScreen()
{
    if (!m_episodesPicker)
        co_return;
    const Guarded guard(this);
    const EpisodesPicker picker = m_episodesPicker;
    const auto picked = co_await guard(
        picker(this, m_params.apiBase, m_params.postId, m_params.title, m_params.season, m_params.part));
    if (!picked)
        co_return;
    if (*picked && ((*picked)->season != m_params.season.value_or(0) || (*picked)->episode != m_params.part.value_or(0))) {
        replaceForEpisode(**picked);
        co_return;
    }
    showControls();
}
