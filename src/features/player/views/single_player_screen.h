#pragma once

#include "core/time/scheduler.h"
#include "core/video/mpv_player.h"
#include "core/services/title/player_models.h"
#include "features/player/services/player_sources.h"
#include "features/player/services/player_subtitles.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class PlayPositionReporter;
namespace Motion {
class Tween;
}
namespace PlayerControls {
class BottomBlock;
class ControlButton;
}
class PlayerSubtitleView;
class PlayerVideoView;
class SingleService;
class Spinner;
class StateView;
namespace PlayerChrome {
class FadePicture;
class TopBar;
}

// The full-window video player, pushed as a page over the title page: it loads the user's play
// settings and the sources of a film, an episode or a trailer, opens the source of the preferred
// quality at its resume point, and reports the watch position while it plays and when it closes.
// A source that cannot be opened goes to the system browser, else its address to the clipboard.
class SinglePlayerScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoticeDuration{2000};
    static constexpr std::chrono::milliseconds kHideControlsAfter{4000};
    static constexpr std::chrono::milliseconds kControlsFade{160};
    static constexpr double kSeekStepSeconds = 10.0;
    static inline const QList<double> kSpeeds{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

    // The episodes sheet, filled in by whoever pushes the page (the title page): it shows the
    // series' episodes over context and answers the one picked, or none.
    using EpisodesPicker = std::function<QCoro::Task<std::optional<SingleSeriesEpisode>>(
        QWidget *context, QString apiBase, qint64 postId, QString title, std::optional<qint64> currentSeason,
        std::optional<qint64> currentPart)>;

    // playerOptions: how libmpv is set up (tests turn the sound off).
    explicit SinglePlayerScreen(SinglePlayerParams params, QWidget *parent = nullptr,
                                MpvPlayer::Options playerOptions = MpvPlayer::Options());
    ~SinglePlayerScreen() override;

    // Without a picker the episodes button is not shown.
    void setEpisodesPicker(EpisodesPicker picker);

    // Fetches the play settings and the sources and opens the chosen source (also the retry).
    QCoro::Task<> loadAndPlay();
    // Opens the source at index: at the current position (keepPosition) or at its resume point.
    QCoro::Task<> openSourceAt(int index, bool keepPosition);

    // Hands an address the player could not open to the system browser, else to the clipboard,
    // with a notice over context's window.
    static QCoro::Task<> openExternalLinkOrCopy(QWidget *context, QString address);

    // Controls (driven by the mouse only: the player has no keyboard shortcuts).
    void showControls();
    void scheduleHideControls();
    void cancelHideControls();
    void toggleControls();
    QCoro::Task<> seekBy(double deltaSeconds);
    QCoro::Task<> togglePlayPause();
    QCoro::Task<> showSpeedPicker();
    QCoro::Task<> showQualityPicker();
    QCoro::Task<> toggleWindowFullscreen();
    QCoro::Task<> toggleVideoResizeMode();
    QCoro::Task<> openNextEpisode();
    QCoro::Task<> openEpisodesScreen();
    QCoro::Task<> showSubtitleSettingsSheet();

    // Subtitles: the choice and style fitted to a source, the libmpv track, the view's style.
    void normalizeSubtitleChoiceForSource(const DesktopPlayerSource &source);
    void applySubtitleStyleDefaultsFromSource(const DesktopPlayerSource &source);
    QCoro::Task<> applySubtitleSelectionForCurrentSource();
    void syncSubtitleBottomPadding(bool animated);
    // What the subtitle sheet changes (each saved to the play settings where the sheet says so).
    void chooseSubtitle(PlayerSubtitles::Choice choice);
    void setSubtitleOffset(int offset);
    void chooseSubtitleSize(const QString &value);
    void chooseSubtitleColor(const QString &value);
    void chooseSubtitleBackground(const QString &value);

    // For tests and measurements: the page's inputs and its state as it shows it (the controls are
    // painted over the picture and much of it changes with the video, out of reach of a widget
    // lookup), the subtitle view, the libmpv controller, the title service the page asks (they
    // hook into its clients), and the video view.
    const SinglePlayerParams &params() const { return m_params; }
    bool loading() const { return m_loading; }
    bool openingSource() const { return m_openingSource; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    const QList<DesktopPlayerSource> &sources() const { return m_sources; }
    int currentIndex() const { return m_currentIndex; }
    std::optional<DesktopPlayerSource> currentSource() const;
    double positionSeconds() const { return m_position; }
    double durationSeconds() const { return m_duration; }
    bool playing() const { return m_playing; }
    bool windowFullscreen() const { return m_windowFullscreen; }
    double speed() const { return m_speed; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool dragging() const { return m_dragging; }
    bool openingNextEpisode() const { return m_openingNextEpisode; }
    PlayerSubtitles::Choice subtitleChoice() const { return m_subtitleChoice; }
    double subtitleSize() const { return m_subtitleSize; }
    QString subtitleColor() const { return m_subtitleColor; }
    QString subtitleBackground() const { return m_subtitleBackground; }
    int subtitleBottomOffset() const { return m_subtitleBottomOffset; }
    PlayerSubtitleView *subtitleView() const { return m_subtitleView; }
    MpvPlayer *player() const { return m_player.get(); }
    SingleService &service() const { return *m_service; }
    PlayerVideoView *videoView() const { return m_view; }

Q_SIGNALS:
    // After every change of the state.
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Keeps the title service alive for as long as one of its operations runs, even when the page
    // that started it is gone.
    template<typename T>
    static QCoro::Task<T> keeping(std::shared_ptr<SingleService> service, QCoro::Task<T> task)
    {
        co_return co_await std::move(task);
    }

    void start();
    void rebuild();
    void layoutLayers();
    QCoro::Task<std::optional<QList<DesktopPlayerSource>>> resolvePlayerSources();
    QCoro::Task<> syncWindowFullscreenState();
    // The loaded source ended with an error: handled as a source that cannot be opened.
    void sourceFailedAfterLoading();
    QCoro::Task<> handOver(QString url);
    void applyPlayset(const SinglePlaysetData &settings);
    void close();
    void buildControls();
    void updateControls();
    void fadeControls();
    void hideControlsNow();
    // One step of the controls' fade: 1 shown, 0 hidden.
    void setControlsOpacity(double value);
    void liftSubtitles(bool animated);
    void startDrag();
    void endDrag();
    void replaceForEpisode(const SingleSeriesEpisode &episode);
    void notice(const QString &text);
    void applySubtitleStyle();
    void savePlaysetSetting(const QString &key, const QString &value);

    SinglePlayerParams m_params;
    MpvPlayer::Options m_playerOptions;
    std::shared_ptr<SingleService> m_service;
    std::unique_ptr<MpvPlayer> m_player;
    PlayerVideoView *m_view = nullptr;
    PlayPositionReporter *m_reporter = nullptr;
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
    Scheduler::Handle m_hideControlsTimer;
    EpisodesPicker m_episodesPicker;
    bool m_started = false;

    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    bool m_controlsVisible = true;
    bool m_openingSource = false;
    // The source opened last has shown no picture yet (the page shows its busy state meanwhile).
    bool m_awaitingPicture = false;
    // The source being opened ended with an error once it had loaded.
    bool m_sourceFailed = false;
    bool m_dragging = false;
    double m_dragValueMs = 0;
    bool m_openingNextEpisode = false;
    double m_speed = 1.0;
    bool m_playing = false;
    bool m_buffering = false;
    double m_position = 0;
    double m_duration = 0;
    QList<DesktopPlayerSource> m_sources;
    int m_currentIndex = 0;
    qint64 m_resumeSeconds = 0;
    bool m_fillVideo = false;
    bool m_windowFullscreen = false;
    bool m_subtitleChoiceTouched = false;
    PlayerSubtitles::Choice m_subtitleChoice = PlayerSubtitles::Choice::off;
    std::optional<QString> m_subtitleFont;
    int m_subtitleBottomOffset = 10;
    bool m_subtitleStyleLocked = false;
    double m_subtitleSize = 28.96;
    QString m_subtitleColor = QStringLiteral("#FFFFFF");
    QString m_subtitleBackground = QStringLiteral("rgba(0, 0, 0, 0.5)");
};
