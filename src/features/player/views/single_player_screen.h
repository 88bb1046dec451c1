#pragma once

#include "core/video/mpv_player.h"
#include "core/services/title/player_models.h"
#include "features/player/single_player_screen_state.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

namespace Motion {
class Tween;
}
namespace PlayerControls {
class BottomBlock;
class ControlButton;
} // namespace PlayerControls
class PlayerSubtitleView;
class PlayerVideoView;
class Spinner;
class StateView;
namespace PlayerChrome {
class FadePicture;
class TopBar;
} // namespace PlayerChrome

// The full-window video player, pushed as a page over the title page: it draws its state
// (SinglePlayerScreenState: the sources, the play settings, the resume point, the position
// reports) over the picture and hands it what the user does with the mouse. A source that cannot
// be opened goes to the system browser, else its address to the clipboard.
class SinglePlayerScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoticeDuration{2000};
    static constexpr std::chrono::milliseconds kControlsFade{160};

    // The episodes sheet, filled in by whoever pushes the page (the title page): it shows the
    // series' episodes over context and answers the one picked, or none.
    using EpisodesPicker = std::function<QCoro::Task<std::optional<SingleSeriesEpisode>>(
        QWidget *context, QString apiBase, qint64 postId, QString title, std::optional<qint64> currentSeason,
        std::optional<qint64> currentPart)>;

    // playerOptions: how libmpv is set up (tests turn the sound off).
    explicit SinglePlayerScreen(SinglePlayerParams params, QWidget *parent = nullptr,
                                MpvPlayer::Options playerOptions = MpvPlayer::Options());
    ~SinglePlayerScreen() override;

    SinglePlayerScreenState &state() { return *m_state; }

    // Without a picker the episodes button is not shown.
    void setEpisodesPicker(EpisodesPicker picker);

    // Hands an address the player could not open to the system browser, else to the clipboard,
    // with a notice over context's window.
    static QCoro::Task<> openExternalLinkOrCopy(QWidget *context, QString address);

    // Where the picture stands in a view of that size: the video's size fitted in the middle, or
    // the whole view when it fills it (cropped) or while its size is not known.
    static QRect pictureRect(const QSize &view, const QSize &video, bool fill);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Escape leaves full screen, else goes back as the back arrow does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Draws the layers from the state: the busy and error layers, the subtitles' style, the
    // control row.
    void rebuild();
    void layoutLayers();
    void close();
    void buildControls();
    void updateControls();
    void fadeControls();
    // One step of the controls' fade: 1 shown, 0 hidden.
    void setControlsOpacity(double value);
    void liftSubtitles(bool animated);
    void replaceForEpisode(const SinglePlayerParams &next);
    void notice(const QString &text);
    void applySubtitleStyle();
    void syncSubtitleBottomPadding(bool animated);
    // The sheets over the page; what they answer goes to the state.
    QCoro::Task<> showSpeedPicker();
    QCoro::Task<> showQualityPicker();
    QCoro::Task<> openEpisodesScreen();
    QCoro::Task<> showSubtitleSettingsSheet();

    std::unique_ptr<SinglePlayerScreenState> m_state;
    PlayerVideoView *m_view = nullptr;
    PlayerSubtitleView *m_subtitleView = nullptr;
    Spinner *m_spinner = nullptr;
    StateView *m_errorOverlay = nullptr;
    PlayerChrome::TopBar *m_topBar = nullptr;
    PlayerControls::BottomBlock *m_bottom = nullptr;
    PlayerControls::ControlButton *m_playButton = nullptr;
    PlayerControls::ControlButton *m_nextButton = nullptr;
    PlayerControls::ControlButton *m_speedButton = nullptr;
    PlayerControls::ControlButton *m_qualityButton = nullptr;
    PlayerControls::ControlButton *m_fullscreenButton = nullptr;
    PlayerControls::ControlButton *m_fillButton = nullptr;
    PlayerControls::ControlButton *m_episodesButton = nullptr;
    Motion::Tween *m_controlsFade = nullptr;
    // The still pictures of the top bar and the bottom block that are blended while they fade.
    PlayerChrome::FadePicture *m_topBarPicture = nullptr;
    PlayerChrome::FadePicture *m_bottomPicture = nullptr;
    EpisodesPicker m_episodesPicker;
    bool m_started = false;
};
