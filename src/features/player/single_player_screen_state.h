#pragma once

#include "core/time/scheduler.h"
#include "core/video/mpv_player.h"
#include "core/services/title/player_models.h"
#include "features/player/services/player_sources.h"
#include "features/player/services/player_subtitles.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class PlayPositionReporter;
class SingleService;

// The state of one player page, apart from its widgets: the user's play settings, the sources of
// a film, an episode or a trailer and the one open, what libmpv reports (playing, buffering,
// position, duration), the controls' visibility and its timer, the position slider's drag, the
// speed, full screen and fill, the next-episode lookup, the subtitle choice and style, and the
// watch-position reports. It owns the libmpv controller.
//
// The page draws the layers from it on changed() (busy, error, subtitles), the control row alone
// on controlsChanged() (position, drag, speed, next button), and starts the controls' fade on
// controlsVisibilityChanged(). Every change after an await is made only while the state lives.
class SinglePlayerScreenState final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHideControlsAfter{4000};
    static constexpr double kSeekStepSeconds = 10.0;
    static inline const QList<double> kSpeeds{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

    // Hands an address the player could not open to the system (the page's default notifies
    // through noticeRequested()).
    using HandOver = std::function<QCoro::Task<>(QString address)>;
    using Notify = std::function<void(const QString &text)>;

    // playerOptions: how libmpv is set up (tests turn the sound off).
    explicit SinglePlayerScreenState(SinglePlayerParams params, MpvPlayer::Options playerOptions = MpvPlayer::Options(),
                                     QObject *parent = nullptr);
    ~SinglePlayerScreenState() override;

    void setHandOver(HandOver handOver) { m_handOver = std::move(handOver); }

    // When the page is first shown: listens to the player's reports and starts loadAndPlay().
    void start();
    // After the page's first frame: the subtitles' place and the window's full-screen state.
    void afterFirstFrame();
    // When the page goes: the hide timer, the final report and full screen. The player itself goes
    // with the state (the page frees its render context in between).
    void dispose();

    // Fetches the play settings and the sources and opens the chosen source (also the retry).
    QCoro::Task<> loadAndPlay();
    // Opens the source at index: at the current position (keepPosition) or at its resume point.
    QCoro::Task<> openSourceAt(int index, bool keepPosition);
    // The page shows a picture: the busy state of a source just opened ends once it has loaded.
    void pictureShown();

    // Hands an address to the system browser, else to the clipboard, and tells which with notify.
    static QCoro::Task<> openExternalLinkOrCopy(QString address, Notify notify);

    // Controls.
    void showControls();
    void scheduleHideControls();
    void cancelHideControls();
    void toggleControls();
    // A control of the overlay has the keyboard's focus: the overlay stays up until it leaves.
    void setControlsFocused(bool focused);
    // The position slider held at valueMs, moved, and let go (the player then seeks there).
    void startDrag(double valueMs);
    void moveDrag(double valueMs);
    void endDrag();
    QCoro::Task<> seekBy(double deltaSeconds);
    QCoro::Task<> togglePlayPause();
    // What the speed and quality sheets answer (positions in kSpeeds and in sources()).
    QCoro::Task<> chooseSpeed(int index);
    QCoro::Task<> chooseSource(int index);
    // The quality sheet opens only with two sources or more and while none is being opened.
    bool canChooseSource() const { return m_sources.size() >= 2 && !m_openingSource; }
    QCoro::Task<> toggleWindowFullscreen();
    void toggleVideoResizeMode();
    // Looks up the episode after this one: replaceRequested() with it, else a notice.
    QCoro::Task<> openNextEpisode();
    // What the episodes sheet answered: another episode replaces the page, else the controls show.
    void episodePicked(const std::optional<SingleSeriesEpisode> &episode);
    // The page for an episode of the same title, fetching its play links itself.
    SinglePlayerParams paramsForEpisode(const SingleSeriesEpisode &episode) const;

    // Subtitles: the choice and style fitted to a source, and the libmpv track.
    void normalizeSubtitleChoiceForSource(const DesktopPlayerSource &source);
    void applySubtitleStyleDefaultsFromSource(const DesktopPlayerSource &source);
    QCoro::Task<> applySubtitleSelectionForCurrentSource();
    // The subtitle sheet opens: the controls show and the current source's choice and style apply.
    void prepareSubtitleSheet();
    // What the subtitle sheet changes (each saved to the play settings where the sheet says so).
    void chooseSubtitle(PlayerSubtitles::Choice choice);
    void setSubtitleOffset(int offset);
    void chooseSubtitleSize(const QString &value);
    void chooseSubtitleColor(const QString &value);
    void chooseSubtitleBackground(const QString &value);

    const SinglePlayerParams &params() const { return m_params; }
    const MpvPlayer::Options &playerOptions() const { return m_playerOptions; }
    SingleService &service() const { return *m_service; }
    // None when libmpv could not be set up.
    MpvPlayer *player() const { return m_player.get(); }

    bool loading() const { return m_loading; }
    bool openingSource() const { return m_openingSource; }
    // The source opened last has shown no picture yet.
    bool awaitingPicture() const { return m_awaitingPicture; }
    bool buffering() const { return m_buffering; }
    // Loading, opening, buffering or waiting for the first picture: the page shows its spinner.
    bool busy() const { return m_buffering || m_openingSource || m_loading || m_awaitingPicture; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const QList<DesktopPlayerSource> &sources() const { return m_sources; }
    int currentIndex() const { return m_currentIndex; }
    std::optional<DesktopPlayerSource> currentSource() const;
    qint64 resumeSeconds() const { return m_resumeSeconds; }
    double positionSeconds() const { return m_position; }
    double durationSeconds() const { return m_duration; }
    bool playing() const { return m_playing; }
    bool windowFullscreen() const { return m_windowFullscreen; }
    bool fillVideo() const { return m_fillVideo; }
    double speed() const { return m_speed; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool dragging() const { return m_dragging; }
    double dragValueMs() const { return m_dragValueMs; }
    bool openingNextEpisode() const { return m_openingNextEpisode; }

    PlayerSubtitles::Choice subtitleChoice() const { return m_subtitleChoice; }
    bool subtitleChoiceTouched() const { return m_subtitleChoiceTouched; }
    bool subtitleStyleLocked() const { return m_subtitleStyleLocked; }
    double subtitleSize() const { return m_subtitleSize; }
    const QString &subtitleColor() const { return m_subtitleColor; }
    const QString &subtitleBackground() const { return m_subtitleBackground; }
    const std::optional<QString> &subtitleFont() const { return m_subtitleFont; }
    int subtitleBottomOffset() const { return m_subtitleBottomOffset; }
    // The subtitle libmpv reports for the picture now (plain text, empty between cues).
    const QString &subtitleText() const { return m_subtitleText; }

Q_SIGNALS:
    // Loading, opening, buffering, errors, sources, playing, full screen, fill (the page draws the
    // subtitles' style again too).
    void changed();
    // The control row's own numbers: position, duration, the drag, the speed, the next button.
    void controlsChanged();
    // The controls were shown or hidden (controlsVisible()).
    void controlsVisibilityChanged();
    void subtitleStyleChanged();
    void subtitleTextChanged(const QString &text);
    // The subtitles' distance from the bottom is to be applied, moving there over a moment or at once.
    void subtitleOffsetApplied(bool animated);
    void noticeRequested(const QString &text);
    // Another episode takes the page's place.
    void replaceRequested(const SinglePlayerParams &next);

private:
    // Keeps the title service alive for as long as one of its operations runs, even when the state
    // that started it is gone.
    template<typename T>
    static QCoro::Task<T> keeping(std::shared_ptr<SingleService> service, QCoro::Task<T> task)
    {
        co_return co_await std::move(task);
    }

    QCoro::Task<std::optional<QList<DesktopPlayerSource>>> resolvePlayerSources();
    QCoro::Task<> syncWindowFullscreenState();
    // The loaded source ended with an error: handled as a source that cannot be opened.
    void sourceFailedAfterLoading();
    QCoro::Task<> handOver(QString url);
    void applyPlayset(const SinglePlaysetData &settings);
    void hideControlsNow();
    void savePlaysetSetting(const QString &key, const QString &value);

    SinglePlayerParams m_params;
    MpvPlayer::Options m_playerOptions;
    std::shared_ptr<SingleService> m_service;
    std::unique_ptr<MpvPlayer> m_player;
    PlayPositionReporter *m_reporter = nullptr;
    HandOver m_handOver;
    Scheduler::Handle m_hideControlsTimer;
    bool m_disposed = false;

    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    bool m_controlsVisible = true;
    bool m_openingSource = false;
    bool m_awaitingPicture = false;
    // The source being opened ended with an error once it had loaded.
    bool m_sourceFailed = false;
    bool m_dragging = false;
    bool m_controlsFocused = false;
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
    QString m_subtitleText;
};
