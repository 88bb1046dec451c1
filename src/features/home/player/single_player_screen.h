#pragma once

#include "core/video/mpv_player.h"
#include "features/home/models/player_models.h"
#include "features/home/services/player_sources.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoroTask>

class PlayPositionReporter;
class PlayerVideoView;
class SingleService;
namespace PlayerChrome {
class ErrorOverlay;
class Spinner;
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

    // playerOptions: how libmpv is set up (tests turn the sound off).
    explicit SinglePlayerScreen(SinglePlayerParams params, QWidget *parent = nullptr,
                                MpvPlayer::Options playerOptions = MpvPlayer::Options());
    ~SinglePlayerScreen() override;

    const SinglePlayerParams &params() const { return m_params; }

    // State, as the screen shows it.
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

    MpvPlayer *player() const { return m_player.get(); }
    PlayerVideoView *videoView() const { return m_view; }
    PlayPositionReporter *reporter() const { return m_reporter; }

    // Fetches the play settings and the sources and opens the chosen source (also the retry).
    QCoro::Task<> loadAndPlay();
    // Opens the source at index: at the current position (keepPosition) or at its resume point.
    QCoro::Task<> openSourceAt(int index, bool keepPosition);

    // Hands an address the player could not open to the system browser, else to the clipboard,
    // with a notice over context's window.
    static QCoro::Task<> openExternalLinkOrCopy(QWidget *context, QString address);

Q_SIGNALS:
    // After every change of the state.
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void rebuild();
    void layoutLayers();
    QCoro::Task<std::optional<QList<DesktopPlayerSource>>> resolvePlayerSources();
    QCoro::Task<> syncWindowFullscreenState();
    void applyPlayset(const SinglePlaysetData &settings);
    void close();

    SinglePlayerParams m_params;
    std::shared_ptr<SingleService> m_service;
    std::unique_ptr<MpvPlayer> m_player;
    PlayerVideoView *m_view = nullptr;
    PlayPositionReporter *m_reporter = nullptr;
    PlayerChrome::Spinner *m_spinner = nullptr;
    PlayerChrome::ErrorOverlay *m_errorOverlay = nullptr;
    PlayerChrome::TopBar *m_topBar = nullptr;
    bool m_started = false;

    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    bool m_controlsVisible = true;
    bool m_openingSource = false;
    bool m_dragging = false;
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
    bool m_subtitleStyleLocked = false;
    double m_subtitleSize = 28.96;
    QString m_subtitleColor = QStringLiteral("#FFFFFF");
    QString m_subtitleBackground = QStringLiteral("rgba(0, 0, 0, 0.5)");
};
