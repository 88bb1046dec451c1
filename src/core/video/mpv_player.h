#pragma once

#include "core/video/mpv_library.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <QCoroTask>

// A failed player request; `code` is one of the kMpv… codes below.
class MpvError : public std::runtime_error
{
public:
    MpvError(QString code, QString detail)
        : std::runtime_error(QString(code + QStringLiteral(": ") + detail).toStdString()), code(std::move(code)),
          detail(std::move(detail))
    { }
    QString code;
    QString detail;
};

// The one libmpv controller: owns an mpv_handle, observes the properties the player shows, drains
// libmpv's events on the event loop (its wakeup callback posts one drain at a time), answers the
// awaitable requests from their reply events, and renders frames through one render context of
// either kind: OpenGL into the caller's framebuffer, or software into the caller's memory. No
// widget code: the video view lends its GL context, or its pixel buffer, for the render calls.
//
// Teardown runs in a fixed order: the render context is freed (an OpenGL one with its GL context
// current: the view's release hook, or the view itself earlier), then the handle is terminated. Requests still
// waiting when the player goes away fail with kClosed on a later turn of the event loop, never
// inside the destructor.
class MpvPlayer final : public QObject
{
    Q_OBJECT
public:
    static const QString kLoadFailed; // the address could not be opened (end-file error)
    static const QString kUnsafeAddress; // not an http or https address with a host
    static const QString kCommandFailed; // libmpv refused a request
    static const QString kClosed; // the player went away first
    static const QString kSuperseded; // another open replaced this one

    struct Options
    {
        // true: frames go to the render context (vo=libmpv); false: no video output (vo=null).
        bool renderVideo = true;
        // false: no audio output (ao=null): a player that stays silent.
        bool audio = true;
        // Further options set before initialisation, after the fixed ones.
        QList<QPair<QByteArray, QByteArray>> extra;
    };

    // Creates and initialises the handle; throws MpvLoadError when libmpv is missing and MpvError
    // when it cannot be created.
    explicit MpvPlayer(Options options, QObject *parent = nullptr);
    ~MpvPlayer() override;

    // Replaces what plays with the address and waits until it has loaded; throws MpvError
    // (kLoadFailed with libmpv's reason when it ends with an error before loading).
    QCoro::Task<> open(QString url);
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(double seconds);
    QCoro::Task<> setSpeed(double speed);
    // One property, each value its own argument (double, bool, integer or text).
    QCoro::Task<> setProperty(QByteArray name, QVariant value);
    // One command with its arguments passed separately (never spliced into a command string).
    QCoro::Task<> command(QStringList arguments);

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // The last position and duration libmpv gave while it knew them: they stay when the file goes
    // away at its end (position() and duration() then read 0).
    double knownPosition() const { return m_knownPosition; }
    double knownDuration() const { return m_knownDuration; }
    bool playing() const { return m_playing; }
    bool buffering() const { return m_buffering; }
    bool fileLoaded() const { return m_fileLoaded; }
    QString subtitleText() const { return m_subtitleText; }
    // The picture's size as shown (its aspect corrected); empty while there is none.
    QSize videoSize() const { return m_videoSize; }
    // Any property read synchronously, as libmpv writes it as text (the read beside setProperty:
    // what plays, where, at which speed, with which tracks); empty when unavailable.
    QString propertyText(const char *name) const;

    // Rendering, called by the video view with its GL context current.
    using GetProcAddress = void *(*)(void *ctx, const char *name);
    bool createRenderContext(GetProcAddress getProcAddress, void *ctx);
    bool hasRenderContext() const { return m_render != nullptr; }
    void render(int framebuffer, int width, int height);
    // Rendering into memory, with no GL context: frames are drawn by libmpv on the CPU. frameReady
    // then only says that libmpv has news; renderSoftware() asks it what. With `onFrame`, that news
    // goes to it instead, on a thread of libmpv's (it must return at once, and may run until
    // freeRenderContext() returns), and the window thread hears nothing of the frames.
    bool createSoftwareRenderContext(std::function<void()> onFrame = {});
    // Draws the frame libmpv announced since the last call (with `redraw`, the current frame
    // even when none was) into `pixels` as 32-bit words 0x..RRGGBB in the machine's byte order
    // (the top byte unused), `stride` bytes a line (pointer and stride best multiples of 64),
    // without waiting for the frame's display time; false when nothing was drawn.
    // renderSoftware(), reportSwap() and freeRenderContext() may be called from any thread: the
    // render calls are made one at a time, never while the context is freed.
    bool renderSoftware(int width, int height, qsizetype stride, void *pixels, bool redraw);
    void reportSwap();
    void freeRenderContext();
    // Run by the destructor while a render context is left: it must make the GL context current,
    // call freeRenderContext() and release the context.
    void setRenderReleaseHook(std::function<void()> hook) { m_renderReleaseHook = std::move(hook); }

    // Whether an address may be handed to libmpv.
    static bool isPlayableAddress(const QString &url);

Q_SIGNALS:
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void subtitleTextChanged(const QString &text);
    void videoSizeChanged(QSize size);
    // A new frame can be rendered.
    void frameReady();
    void loaded();
    void ended(int reason, int error);
    // The file that had loaded ended with an error (it opened but could not be played).
    void playbackFailed(const QString &detail);

private:
    struct OpenOutcome
    {
        bool ok = false;
        QString code;
        QString detail;
    };
    template<typename T>
    class Waiter;

    // A libmpv event as the window thread handles it: copied out of libmpv's storage by the event
    // thread, which may read the next one meanwhile.
    struct Event
    {
        mpv_event_id id = MPV_EVENT_NONE;
        int error = 0;
        quint64 replyId = 0;
        // Property changes: the name, whether a value came, and the value of the observed format.
        QByteArray name;
        bool has = false;
        double number = 0;
        bool flag = false;
        QString text;
        // Start and end of a file.
        qint64 entryId = -1;
        int endReason = 0;
        int endError = 0;
    };
    static std::optional<Event> copyEvent(const mpv_event &event);

    // The event thread: waits in libmpv for its events and queues them for the window thread.
    void readEvents();
    void stopReadingEvents();
    Q_INVOKABLE void drainEvents();
    Q_INVOKABLE void announceFrame();
    // Frames ready to draw are announced (frameReady) from the render context's update callback.
    void watchFrames();
    void handleEvent(const Event &event);
    void handleProperty(const Event &property);
    void updatePlaying();
    // A flag property read now (false when unavailable).
    bool flagProperty(const char *name) const;
    void finishOpen(OpenOutcome outcome);
    QCoro::Task<> awaitReply(quint64 id, int immediateError, QString what);
    quint64 nextReplyId() { return ++m_lastReplyId; }

    const MpvLibrary::Api &m_api;
    mpv_handle *m_handle = nullptr;
    mpv_render_context *m_render = nullptr;
    bool m_softwareRender = false;
    // Told of libmpv's news on its own thread, in place of frameReady (set while no context is).
    std::function<void()> m_onSoftwareFrame;
    // Held over every call into the render context, and while it is made and freed.
    std::mutex m_renderLock;
    std::function<void()> m_renderReleaseHook;
    // libmpv's events are waited for on a thread of their own: waiting even without a timeout
    // may hold the caller on libmpv's locks for milliseconds while it plays.
    std::thread m_eventThread;
    std::atomic<bool> m_stopReading{false};
    std::mutex m_eventLock;
    std::deque<Event> m_events; // under m_eventLock
    quint64 m_lastReplyId = 0;
    // The playlist entry of the file started last.
    qint64 m_currentEntryId = -1;

    struct Shared;
    std::shared_ptr<Shared> m_shared;

    double m_position = 0;
    double m_duration = 0;
    double m_knownPosition = 0;
    double m_knownDuration = 0;
    bool m_paused = false;
    bool m_idle = true;
    bool m_eof = false;
    bool m_fileLoaded = false;
    bool m_playing = false;
    bool m_buffering = false;
    QString m_subtitleText;
    QSize m_videoSize;
};
