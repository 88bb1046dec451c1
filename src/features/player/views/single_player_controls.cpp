// The player page's controls: the overlay that hides itself while the video plays, the control
// row, the speed and quality sheets, full screen, fill, and the moves to other episodes.
#include "core/async/detached.h"
#include "features/player/views/player_chrome.h"
#include "features/player/views/player_controls.h"
#include "features/player/views/player_subtitle_view.h"
#include "features/player/views/player_video_view.h"
#include "features/player/views/single_player_screen.h"
#include "features/player/services/player_texts.h"
#include "core/async/guarded.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QShortcut>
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
    SinglePlayerScreenState *state = m_state.get();
    m_bottom = new PlayerControls::BottomBlock(this);
    // Each icon is named by what it does, for assistive technology.
    const auto add = [this](const char *name, const char *asset, const QString &label, auto action) {
        auto *button = new ControlButton(icon(asset), m_bottom);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(label);
        connect(button, &QAbstractButton::clicked, this, action);
        m_bottom->addButton(button);
        return button;
    };
    constexpr double step = SinglePlayerScreenState::kSeekStepSeconds;
    const bool series = PlayerTexts::hasSeriesControls(state->params());
    add("playerBackwardButton", "ic_player_backward", QStringLiteral("۱۰ ثانیه عقب"),
        [state] { Detached::run(state, state->seekBy(-step)); });
    m_playButton = add("playerPlayButton", "ic_player_play", QStringLiteral("پخش"),
                       [state] { Detached::run(state, state->togglePlayPause()); });
    // The space bar does what the play button does while the page is shown, wherever the focus is
    // (a focused button would otherwise take it as its own click).
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WindowShortcut);
    space->setAutoRepeat(false);
    connect(space, &QShortcut::activated, state, [state] { Detached::run(state, state->togglePlayPause()); });
    add("playerForwardButton", "ic_player_rewind_10", QStringLiteral("۱۰ ثانیه جلو"),
        [state] { Detached::run(state, state->seekBy(step)); });
    if (series)
        m_nextButton = add("playerNextButton", "ic_player_next", QStringLiteral("قسمت بعد"),
                           [state] { Detached::run(state, state->openNextEpisode()); });
    m_speedButton = add("playerSpeedButton", "ic_player_speed", QStringLiteral("سرعت پخش"),
                        [this] { Detached::run(this, showSpeedPicker()); });
    m_qualityButton = add("playerQualityButton", "ic_player_quality", QStringLiteral("کیفیت"),
                          [this] { Detached::run(this, showQualityPicker()); });
    add("playerSubtitlesButton", "ic_player_subtitles", QStringLiteral("زیرنویس"),
        [this] { Detached::run(this, showSubtitleSettingsSheet()); });
    m_fullscreenButton = add("playerFullscreenButton", "ic_player_fullscreen", QStringLiteral("تمام صفحه"),
                             [state] { Detached::run(state, state->toggleWindowFullscreen()); });
    m_fillButton = add("playerFillButton", "ic_player_resize_max", QStringLiteral("پر کردن صفحه"),
                       [state] { state->toggleVideoResizeMode(); });
    if (series) {
        m_episodesButton = add("playerEpisodesButton", "ic_player_episodes", QStringLiteral("قسمت‌ها"),
                               [this] { Detached::run(this, openEpisodesScreen()); });
        m_episodesButton->setVisible(false); // until the page's owner gives the episodes sheet
    }

    QSlider *slider = m_bottom->slider();
    // The keys move the time bar by the buttons' step, or a minute with Page Up and Page Down.
    slider->setSingleStep(int(step * 1000));
    slider->setPageStep(60 * 1000);
    m_bottom->setKeySeek([state](int valueMs) {
        state->startDrag(valueMs);
        state->endDrag();
    });
    // While a control has the keyboard's focus the overlay stays up.
    connect(qApp, &QApplication::focusChanged, this, [this, state](QWidget *, QWidget *now) {
        state->setControlsFocused(now && (m_bottom->isAncestorOf(now) || m_topBar->isAncestorOf(now)));
    });
    connect(slider, &QSlider::sliderPressed, state, [state, slider] { state->startDrag(slider->value()); });
    connect(slider, &QSlider::sliderMoved, state, [state](int value) { state->moveDrag(value); });
    connect(slider, &QSlider::sliderReleased, state, &SinglePlayerScreenState::endDrag);

    // Both parts of the overlay fade together; fully faded they are hidden, so every click reaches
    // the picture. While they fade, a still picture of each is blended over the video (drawing the
    // parts through an opacity effect on every step and every video frame took several
    // milliseconds of the window thread a frame); the parts themselves stay in place, drawn fully
    // transparent, and take the clicks as before.
    m_controlsFade = new Motion::Tween(1.0, kControlsFade, Motion::easeOutCubic(), this);
    // The effect is on only while the part fades: shown, a part is drawn as it is (a widget drawn
    // through an effect comes out empty where only part of it is drawn off screen, as the software
    // video path draws what lies over the picture).
    for (QWidget *part : {static_cast<QWidget *>(m_topBar), static_cast<QWidget *>(m_bottom)}) {
        auto *effect = new QGraphicsOpacityEffect(part);
        effect->setOpacity(1.0);
        effect->setEnabled(false);
        part->setGraphicsEffect(effect);
    }
    m_topBarPicture = new PlayerChrome::FadePicture(this);
    m_bottomPicture = new PlayerChrome::FadePicture(this);
    connect(m_controlsFade, &Motion::Tween::valueChanged, this, &SinglePlayerScreen::setControlsOpacity);

    connect(m_view, &PlayerVideoView::clicked, state, &SinglePlayerScreenState::toggleControls);
    connect(m_view, &PlayerVideoView::pointerMoved, state, &SinglePlayerScreenState::showControls);
    connect(m_view, &PlayerVideoView::pointerLeft, state, &SinglePlayerScreenState::scheduleHideControls);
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
    const SinglePlayerScreenState &state = *m_state;
    const double duration = state.durationSeconds();
    const qint64 durationMs = qint64(std::llround(duration * 1000));
    const int maximum = int(std::clamp<qint64>(durationMs > 0 ? durationMs : 1, 1, std::numeric_limits<int>::max()));
    const double valueMs = state.dragging() ? state.dragValueMs() : state.positionSeconds() * 1000;
    const int value = int(std::clamp<qint64>(std::llround(valueMs), 0, maximum));
    QSlider *slider = m_bottom->slider();
    if (slider->maximum() != maximum)
        slider->setMaximum(maximum);
    if (!state.dragging() && slider->value() != value)
        slider->setValue(value);
    m_bottom->setTimes(PlayerTexts::formatDuration(value),
                       PlayerTexts::formatDuration(qint64(std::max(0.0, duration) * 1000)));
    m_playButton->setIconAsset(icon(state.playing() ? "ic_player_pause" : "ic_player_play"));
    m_playButton->setAccessibleName(state.playing() ? QStringLiteral("توقف") : QStringLiteral("پخش"));
    if (m_nextButton)
        m_nextButton->setEnabled(!state.openingNextEpisode());
    m_speedButton->setBadge(PlayerControls::speedLabel(state.speed()));
    const auto source = state.currentSource();
    m_qualityButton->setBadge(state.sources().isEmpty() || !source ? std::nullopt
                                                                   : std::optional<QString>(source->label));
    m_fullscreenButton->setIconAsset(icon(state.windowFullscreen() ? "ic_player_minimize" : "ic_player_fullscreen"));
    m_fullscreenButton->setAccessibleName(state.windowFullscreen() ? QStringLiteral("خروج از تمام صفحه")
                                                                   : QStringLiteral("تمام صفحه"));
    m_fillButton->setIconAsset(icon(state.fillVideo() ? "ic_player_resize_min" : "ic_player_resize_max"));
    m_fillButton->setAccessibleName(state.fillVideo() ? QStringLiteral("اندازهٔ اصلی تصویر")
                                                      : QStringLiteral("پر کردن صفحه"));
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
            effect->setOpacity(1.0);
            effect->setEnabled(false);
            continue;
        }
        part->setVisible(true);
        if (!picture->holdsPicture()) {
            // The part as it looks fully shown, whatever the fade had made of it (a fade in starts
            // from the hidden part).
            part->ensurePolished();
            effect->setEnabled(false);
            picture->take(part);
            picture->stackUnder(part);
            picture->show();
        }
        effect->setOpacity(0.0);
        effect->setEnabled(true);
        picture->setOpacity(value);
    }
}

void SinglePlayerScreen::fadeControls()
{
    if (m_controlsFade)
        m_controlsFade->set(m_state->controlsVisible() ? 1.0 : 0.0);
    liftSubtitles(true);
}

void SinglePlayerScreen::liftSubtitles(bool animated)
{
    // While the controls show, the subtitles stand above them instead of under the time and buttons.
    if (m_subtitleView && m_bottom)
        m_subtitleView->setLift(m_state->controlsVisible() ? m_bottom->controlsHeight() : 0, animated);
}

QCoro::Task<> SinglePlayerScreen::showSpeedPicker()
{
    m_state->showControls();
    QList<PlayerControls::PickerRow> rows;
    for (const double speed : SinglePlayerScreenState::kSpeeds)
        rows.append(PlayerControls::PickerRow{PlayerControls::speedLabel(speed),
                                              std::abs(speed - m_state->speed()) < 0.001, false});
    const Guarded guard(this);
    auto *sheet = new PlayerControls::PickerSheet(QStringLiteral("playerSpeedSheet"), rows);
    const ResultCompletion answer = OverlayHost::of(this)->open(sheet, OverlayOptions::bottomSheet());
    const QVariant picked = co_await answer;
    if (!guard.alive() || !picked.isValid())
        co_return;
    SinglePlayerScreenState *state = m_state.get();
    co_await Guarded(state)(state->chooseSpeed(picked.toInt()));
}

QCoro::Task<> SinglePlayerScreen::showQualityPicker()
{
    if (!m_state->canChooseSource())
        co_return;
    m_state->showControls();
    QList<PlayerControls::PickerRow> rows;
    const QList<DesktopPlayerSource> &sources = m_state->sources();
    for (int i = 0; i < sources.size(); ++i)
        rows.append(PlayerControls::PickerRow{sources[i].label, i == m_state->currentIndex(), sources[i].dubbed});
    const Guarded guard(this);
    auto *sheet = new PlayerControls::PickerSheet(QStringLiteral("playerQualitySheet"), rows);
    const ResultCompletion answer = OverlayHost::of(this)->open(sheet, OverlayOptions::bottomSheet());
    const QVariant picked = co_await answer;
    if (!guard.alive() || !picked.isValid())
        co_return;
    SinglePlayerScreenState *state = m_state.get();
    co_await Guarded(state)(state->chooseSource(picked.toInt()));
}

void SinglePlayerScreen::notice(const QString &text)
{
    if (window())
        MessageBar::of(this)->showMessage(text, kNoticeDuration);
}

void SinglePlayerScreen::replaceForEpisode(const SinglePlayerParams &next)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    auto *page = new SinglePlayerScreen(next, nullptr, m_state->playerOptions());
    page->setEpisodesPicker(m_episodesPicker);
    // The new page takes this one's place: going back leads to what was under this page.
    stack->pop(this);
    stack->push(page);
}

QCoro::Task<> SinglePlayerScreen::openEpisodesScreen()
{
    if (!m_episodesPicker)
        co_return;
    const Guarded guard(this);
    const EpisodesPicker picker = m_episodesPicker;
    const SinglePlayerParams &params = m_state->params();
    const auto picked =
        co_await guard(picker(this, params.apiBase, params.postId, params.title, params.season, params.part));
    if (!picked)
        co_return;
    m_state->episodePicked(*picked);
}
