/*
 * Drives one libmpv instance and turns its asynchronous replies and events into coroutine results
 * and Qt signals. A reader thread blocks in libmpv, copies what it needs from each event into a
 * locked queue and posts one queued call, which drains the queue on the object's own thread; the
 * playback state is changed there. Commands and property changes carry a reply id, and their
 * coroutines sleep until the reply with that id is handled. Opening an address waits longer, until
 * the file has loaded or failed. Frames take a separate path, through an OpenGL or a software
 * render context guarded by its own lock.
 */
#include "core/video/mpv_player.h"

#include "core/async/guarded.h"
#include "core/async/completion.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcPlayer, "tarvio.player")

// Observed properties, told apart by their reply ids.
enum PropertyId : quint64 {
    // The ids run from 1 to 9, below the value from which the constructor starts the last reply
    // id.
    kTimePos = 1,
    kDuration,
    kPause,
    kIdle,
    kEof,
    kCacheWait,
    kSubText,
    kVideoWidth,
    kVideoHeight,
};

// Position updates closer than this to the last one announced are not announced (libmpv reports
// every frame).
constexpr double kPositionStep = 0.1;

// The argument list of a command as libmpv takes it: one C string each, null-terminated.
class CommandArgs
{
public:
    // The pointers lead into m_storage, so this object must outlive the call that is given data().
    // Three arguments, such as seek, 12.000 and absolute, give four pointers, the last one null.
    explicit CommandArgs(const QStringList &arguments)
    {
        for (const QString &a : arguments)
            m_storage.push_back(a.toUtf8());
        for (const QByteArray &b : m_storage)
            m_pointers.push_back(b.constData());
        m_pointers.push_back(nullptr);
    }
    const char **data() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<const char *> m_pointers;
};

} // namespace

// The codes tell callers why a task failed: the opened entry ended before it loaded, the address
// was refused before libmpv saw it, libmpv reported an error, the player went away, or a newer
// open took over.
const QString MpvPlayer::kLoadFailed = QStringLiteral("MPV_LOAD_FAILED");
const QString MpvPlayer::kUnsafeAddress = QStringLiteral("MPV_UNSAFE_ADDRESS");
const QString MpvPlayer::kCommandFailed = QStringLiteral("MPV_COMMAND_FAILED");
const QString MpvPlayer::kClosed = QStringLiteral("MPV_CLOSED");
const QString MpvPlayer::kSuperseded = QStringLiteral("MPV_SUPERSEDED");

// What waiting coroutines depend on. It is held by shared pointer, so the destructor can pass it
// to a queued call that runs after the player is gone.
struct MpvPlayer::Shared
{
    // Replies still awaited, by reply id; an entry is removed before its waiter is woken.
    QHash<quint64, Completion<int>> replies;
    // The open in progress, if any; there is at most one.
    std::optional<Completion<OpenOutcome>> open;
    // The playlist entry the open belongs to, or -1 until libmpv has reported a file start for it.
    qint64 openEntryId = -1;
    // The reply id of the last loadfile, or 0 once that reply has been handled.
    quint64 openReplyId = 0;
};

bool MpvPlayer::isPlayableAddress(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
}

// Throws MpvLoadError when no library is available and MpvError when the instance cannot be
// created or initialized. The steps are ordered: options, initialization, observed properties,
// then the reader thread.
MpvPlayer::MpvPlayer(Options options, QObject *parent)
    : QObject(parent), m_api(MpvLibrary::ensureLoaded().api()), m_shared(std::make_shared<Shared>())
{
    m_handle = m_api.mpv_create();
    if (!m_handle)
        throw MpvError(kCommandFailed, QStringLiteral("mpv_create failed"));

    // Nothing outside the program steers the player: no configuration files, scripts, key
    // bindings, on-screen controller or stream resolvers.
    const QList<QPair<QByteArray, QByteArray>> fixed = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"sub-auto", "no"},
        // A playlist the server hands over never names local files or other protocols.
        {"load-unsafe-playlists", "no"},
        // The video view draws the subtitle text itself (from sub-text).
        {"sub-visibility", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"hwdec", "no"},
        {"vo", options.renderVideo ? "libmpv" : "null"},
    };
    // An option that is refused is logged and passed over, so one that this libmpv does not know
    // does not stop the player from starting.
    const auto set = [this](const QByteArray &name, const QByteArray &value) {
        const int rc = m_api.mpv_set_option_string(m_handle, name.constData(), value.constData());
        if (rc < 0)
            qCWarning(lcPlayer) << "option" << name << "not set:" << m_api.mpv_error_string(rc);
    };
    for (const auto &[name, value] : fixed)
        set(name, value);
    if (!options.audio)
        set("ao", "null");
    // Set last, so an extra option with the name of a fixed one replaces its value.
    for (const auto &[name, value] : options.extra)
        set(name, value);

    // Configuration, scripts and the like are loaded during initialization, so the options that
    // turn them off have to be set before it.
    const int rc = m_api.mpv_initialize(m_handle);
    if (rc < 0) {
        // A constructor that throws gets no destructor call, so the handle has to be released
        // here.
        m_api.mpv_terminate_destroy(m_handle);
        m_handle = nullptr;
        throw MpvError(kCommandFailed, QString::fromUtf8(m_api.mpv_error_string(rc)));
    }
    // The format asked for here is the one in which each value arrives, and copyEvent reads it
    // accordingly. A property with no value at the moment arrives without data.
    m_api.mpv_observe_property(m_handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_api.mpv_observe_property(m_handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
    m_api.mpv_observe_property(m_handle, kPause, "pause", MPV_FORMAT_FLAG);
    m_api.mpv_observe_property(m_handle, kIdle, "idle-active", MPV_FORMAT_FLAG);
    m_api.mpv_observe_property(m_handle, kEof, "eof-reached", MPV_FORMAT_FLAG);
    m_api.mpv_observe_property(m_handle, kCacheWait, "paused-for-cache", MPV_FORMAT_FLAG);
    m_api.mpv_observe_property(m_handle, kSubText, "sub-text", MPV_FORMAT_STRING);
    // The picture's size as shown (its aspect corrected), for what is placed on it.
    m_api.mpv_observe_property(m_handle, kVideoWidth, "dwidth", MPV_FORMAT_DOUBLE);
    m_api.mpv_observe_property(m_handle, kVideoHeight, "dheight", MPV_FORMAT_DOUBLE);
    m_lastReplyId = 1000;

    // Started last, because the thread uses the handle, the queue and the stop flag at once.
    m_eventThread = std::thread([this] { readEvents(); });
}

// The order matters: the reader thread ends first, then the render context goes, then the libmpv
// handle it was made from, and only then are the remaining waiters told.
MpvPlayer::~MpvPlayer()
{
    if (!m_handle)
        return;
    // No event is queued once this returns (the render context's own callback goes with the
    // context below).
    stopReadingEvents();
    if (m_render) {
        // The hook lets the owner of the GL context free the render context while that GL context
        // is current. freeRenderContext clears m_render, so the second check sees whether it did.
        if (m_renderReleaseHook)
            m_renderReleaseHook();
        if (m_render) {
            qCWarning(lcPlayer) << "render context left without its GL context; freeing it anyway";
            freeRenderContext();
        }
    }
    m_api.mpv_terminate_destroy(m_handle);
    m_handle = nullptr;

    // Whoever still waits hears of it on a later turn of the loop, once this object is gone.
    std::shared_ptr<Shared> shared = std::move(m_shared);
    // The lambda holds its own reference to the shared state and does not touch the player, which
    // no longer exists when it runs.
    if (!shared->replies.isEmpty() || shared->open) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared] {
                // The map is copied and emptied first, so it is not being walked while woken
                // coroutines run.
                const auto replies = shared->replies;
                shared->replies.clear();
                // awaitReply turns this error into kClosed, which sets a closed player apart from
                // a failed command.
                for (const Completion<int> &reply : replies)
                    reply.complete(MPV_ERROR_UNINITIALIZED);
                if (shared->open) {
                    const Completion<OpenOutcome> open = *shared->open;
                    shared->open.reset();
                    open.complete(OpenOutcome{false, kClosed, QStringLiteral("the player was closed")});
                }
            },
            Qt::QueuedConnection);
    }
}

// Ends when the file has loaded, not when libmpv accepts the command. A previous open still
// waiting fails with kSuperseded. Errors, including a refused address, reach the caller when it
// awaits the task.
QCoro::Task<> MpvPlayer::open(QString url)
{
    const QString address = url.trimmed();
    if (!isPlayableAddress(address))
        throw MpvError(kUnsafeAddress, QStringLiteral("not an http or https address"));
    // The earlier open must be ended before the new one is stored, or its waiter would never be
    // woken.
    finishOpen(OpenOutcome{false, kSuperseded, QStringLiteral("another address was opened")});
    Completion<OpenOutcome> done;
    // finishOpen completes the stored copy, and this coroutine waits on its own.
    m_shared->open = done;
    m_shared->openEntryId = -1;
    // The old file no longer counts as playing, even before libmpv reports its end.
    m_fileLoaded = false;
    updatePlaying();

    CommandArgs args({QStringLiteral("loadfile"), address, QStringLiteral("replace")});
    const quint64 id = nextReplyId();
    // A negative result means the command was never queued and no reply will come, so the open is
    // ended at once.
    const int rc = m_api.mpv_command_async(m_handle, id, args.data());
    if (rc < 0)
        finishOpen(OpenOutcome{false, kCommandFailed, QString::fromUtf8(m_api.mpv_error_string(rc))});
    else
        m_shared->openReplyId = id; // a refused loadfile fails the open

    // From here on `this` may be gone: only the outcome is read.
    const OpenOutcome outcome = co_await done;
    if (!outcome.ok)
        throw MpvError(outcome.code, outcome.detail);
}

QCoro::Task<> MpvPlayer::play()
{
    // A file that has played to its end stays open on its last frame; unpausing alone would leave
    // it standing there, so play starts it again from the beginning. Where it stands is asked of
    // libmpv now: the end last reported may lie behind a seek or a restart since.
    if (m_fileLoaded && flagProperty("eof-reached")) {
        // The player may be destroyed while the seek is awaited; the guard is tested before any
        // member is touched again.
        const Guarded self(this);
        co_await seek(0);
        if (!self)
            co_return;
        // Off the end now; libmpv tells again when it gets there.
        m_eof = false;
        updatePlaying();
    }
    co_await setProperty("pause", false);
}

QCoro::Task<> MpvPlayer::pause()
{
    return setProperty("pause", true);
}

// Goes to an absolute time in seconds. Negative values become 0, and the number is written with
// three decimals and a point whatever the locale: 12.3456 is sent as 12.346, and -5 as 0.000.
QCoro::Task<> MpvPlayer::seek(double seconds)
{
    return command(
        {QStringLiteral("seek"), QString::number(std::max(0.0, seconds), 'f', 3), QStringLiteral("absolute")});
}

QCoro::Task<> MpvPlayer::setSpeed(double speed)
{
    return setProperty("speed", speed);
}

// The value's type picks the libmpv format, so true is sent as a flag and 1.5 as a double. The
// locals passed by address need to live only for the call, since libmpv copies the value before it
// returns.
QCoro::Task<> MpvPlayer::setProperty(QByteArray name, QVariant value)
{
    const quint64 id = nextReplyId();
    int rc = 0;
    switch (value.typeId()) {
    case QMetaType::Bool: {
        int flag = value.toBool() ? 1 : 0;
        rc = m_api.mpv_set_property_async(m_handle, id, name.constData(), MPV_FORMAT_FLAG, &flag);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        double number = value.toDouble();
        rc = m_api.mpv_set_property_async(m_handle, id, name.constData(), MPV_FORMAT_DOUBLE, &number);
        break;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        int64_t number = value.toLongLong();
        rc = m_api.mpv_set_property_async(m_handle, id, name.constData(), MPV_FORMAT_INT64, &number);
        break;
    }
    default: {
        // Other types go as text. libmpv expects the address of a char pointer for a string, hence
        // the separate variable.
        const QByteArray text = value.toString().toUtf8();
        const char *data = text.constData();
        rc = m_api.mpv_set_property_async(m_handle, id, name.constData(), MPV_FORMAT_STRING, &data);
        break;
    }
    }
    return awaitReply(id, rc, QString::fromUtf8(name));
}

// The first argument, the command's name, labels error messages; an empty list gives an empty
// label.
QCoro::Task<> MpvPlayer::command(QStringList arguments)
{
    CommandArgs args(arguments);
    const quint64 id = nextReplyId();
    const int rc = m_api.mpv_command_async(m_handle, id, args.data());
    return awaitReply(id, rc, arguments.value(0));
}

// Failures come in two stages: an error from the call itself, where no reply will follow, and an
// error carried by the reply. Both are thrown as MpvError to whoever awaits the task.
QCoro::Task<> MpvPlayer::awaitReply(quint64 id, int immediateError, QString what)
{
    const MpvLibrary::Api &api = m_api;
    if (immediateError < 0)
        throw MpvError(kCommandFailed,
                       what + QStringLiteral(": ") + QString::fromUtf8(api.mpv_error_string(immediateError)));
    Completion<int> reply;
    // Registering after the command was sent misses no reply when the caller is on the player's
    // thread: replies are handled there by a queued call, which cannot run before this coroutine
    // suspends.
    m_shared->replies.insert(id, reply);
    // The player may be destroyed during this wait, so the code after it works with the local
    // reference, the reply and `what`.
    const int error = co_await reply;
    if (error < 0)
        throw MpvError(error == MPV_ERROR_UNINITIALIZED ? kClosed : kCommandFailed,
                       what + QStringLiteral(": ") + QString::fromUtf8(api.mpv_error_string(error)));
}

// Asks libmpv directly and waits for the answer. A property that cannot be read counts as false.
bool MpvPlayer::flagProperty(const char *name) const
{
    int flag = 0;
    return m_api.mpv_get_property(m_handle, name, MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

// Returns a null string when libmpv has no text for the property. The text belongs to libmpv's
// allocator, so it is copied and then released with mpv_free.
QString MpvPlayer::propertyText(const char *name) const
{
    char *text = m_api.mpv_get_property_string(m_handle, name);
    if (!text)
        return QString();
    const QString out = QString::fromUtf8(text);
    m_api.mpv_free(text);
    return out;
}

// libmpv reuses the event's memory at the next mpv_wait_event, so whatever the other thread needs
// is copied here, strings included. Event kinds that handleEvent does not use give none and are
// dropped.
std::optional<MpvPlayer::Event> MpvPlayer::copyEvent(const mpv_event &event)
{
    Event out;
    out.id = event.event_id;
    out.error = event.error;
    out.replyId = event.reply_userdata;
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto &property = *static_cast<const mpv_event_property *>(event.data);
        out.name = QByteArray(property.name);
        // Without a value, the number, flag and text stay as a fresh Event has them.
        out.has = property.data != nullptr && property.format != MPV_FORMAT_NONE;
        if (out.has && property.format == MPV_FORMAT_DOUBLE)
            out.number = *static_cast<const double *>(property.data);
        else if (out.has && property.format == MPV_FORMAT_FLAG)
            out.flag = *static_cast<const int *>(property.data) != 0;
        else if (out.has && property.format == MPV_FORMAT_STRING)
            out.text = QString::fromUtf8(*static_cast<char *const *>(property.data));
        return out;
    }
    case MPV_EVENT_START_FILE:
        out.entryId = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        return out;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        out.entryId = end->playlist_entry_id;
        out.endReason = end->reason;
        out.endError = end->error;
        return out;
    }
    // The id, error and reply id copied above are enough for these.
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_FILE_LOADED:
    case MPV_EVENT_PLAYBACK_RESTART:
    case MPV_EVENT_SHUTDOWN:
        return out;
    default:
        return std::nullopt;
    }
}

// Runs on the reader thread. It changes no playback state; it only fills the queue and wakes the
// object's thread.
void MpvPlayer::readEvents()
{
    for (;;) {
        const mpv_event *event = m_api.mpv_wait_event(m_handle, -1);
        // Tested straight after the wait, so the wakeup sent by stopReadingEvents ends the thread
        // before another event is looked at.
        if (m_stopReading.load())
            return;
        if (!event || event->event_id == MPV_EVENT_NONE)
            continue;
        std::optional<Event> copy = copyEvent(*event);
        if (!copy)
            continue;
        const bool shutdown = event->event_id == MPV_EVENT_SHUTDOWN;
        bool first = false;
        {
            const std::lock_guard lock(m_eventLock);
            // Only an event that finds the queue empty posts a call. Three events that arrive
            // before the event loop turns lead to one call that handles all three.
            first = m_events.empty();
            m_events.push_back(std::move(*copy));
        }
        // One call drains what comes before it runs; the object outlives this thread.
        if (first)
            QMetaObject::invokeMethod(this, "drainEvents", Qt::QueuedConnection);
        if (shutdown)
            return; // libmpv has nothing after it
    }
}

// Does nothing when the thread has already been joined.
void MpvPlayer::stopReadingEvents()
{
    if (!m_eventThread.joinable())
        return;
    // The flag has to be set before the wakeup; otherwise the thread could wake, find it unset and
    // go back to waiting without end.
    m_stopReading.store(true);
    m_api.mpv_wakeup(m_handle);
    m_eventThread.join();
}

// Handles events in the order they came. The lock is held just to take one out, so the reader
// thread can add more while a handler runs.
void MpvPlayer::drainEvents()
{
    // A handler may destroy the player (a test, a closing page): stop when it is gone.
    const Guarded self(this);
    while (self && m_handle) {
        Event event;
        {
            const std::lock_guard lock(m_eventLock);
            // Also the way out for a call posted while an earlier one was still draining and took
            // its events too.
            if (m_events.empty())
                return;
            event = std::move(m_events.front());
            m_events.pop_front();
        }
        handleEvent(event);
    }
}

void MpvPlayer::handleEvent(const Event &event)
{
    switch (event.id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY: {
        // A successful loadfile reply says only that the command was accepted, so the open goes on
        // waiting for the file to load.
        if (event.replyId == m_shared->openReplyId) {
            m_shared->openReplyId = 0;
            if (event.error < 0)
                finishOpen(OpenOutcome{false, kCommandFailed, QString::fromUtf8(m_api.mpv_error_string(event.error))});
            break;
        }
        const auto it = m_shared->replies.find(event.replyId);
        // Nobody waits for this id, as with the late reply to a loadfile that a newer open has
        // replaced.
        if (it == m_shared->replies.end())
            break;
        const Completion<int> reply = *it;
        // Removed before completing, because the woken coroutine may send a command and insert
        // into the map, which would make the iterator invalid.
        m_shared->replies.erase(it);
        reply.complete(event.error);
        break;
    }
    case MPV_EVENT_START_FILE: {
        // The first file start after an open names that open's entry; later starts leave it alone.
        if (m_shared->open && m_shared->openEntryId < 0)
            m_shared->openEntryId = event.entryId;
        m_currentEntryId = event.entryId;
        m_fileLoaded = false;
        // A new file is not at its end, whatever the last one was (the property follows later).
        m_eof = false;
        updatePlaying();
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        m_fileLoaded = true;
        updatePlaying();
        // The state is updated first, so code resumed by the open sees the file as loaded. With no
        // open waiting, this has no effect.
        finishOpen(OpenOutcome{true, QString(), QString()});
        Q_EMIT loaded();
        break;
    case MPV_EVENT_END_FILE: {
        // The end of the replaced file must not fail the new open. If entry 4 ends while the
        // open's entry is still -1, the open goes on; once entry 5 has started, an end of 5 before
        // it loads fails it.
        if (m_shared->open && event.entryId == m_shared->openEntryId) {
            const QString detail = event.endReason == MPV_END_FILE_REASON_ERROR
                ? QString::fromUtf8(m_api.mpv_error_string(event.endError))
                : QStringLiteral("ended before it loaded");
            finishOpen(OpenOutcome{false, kLoadFailed, detail});
        }
        // Worked out before m_fileLoaded is cleared below. An error before loading is reported
        // through the open instead.
        const bool failedAfterLoad =
            event.endReason == MPV_END_FILE_REASON_ERROR && m_fileLoaded && event.entryId == m_currentEntryId;
        // Skipped for the late end of another entry while an open's own entry is known, so the
        // newer file's state is kept.
        if (event.entryId == m_shared->openEntryId || m_shared->openEntryId < 0) {
            m_fileLoaded = false;
            updatePlaying();
        }
        // A receiver of ended may destroy the player, so the guard is tested before the second
        // signal.
        const Guarded self(this);
        Q_EMIT ended(event.endReason, event.endError);
        if (self && failedAfterLoad)
            Q_EMIT playbackFailed(QString::fromUtf8(m_api.mpv_error_string(event.endError)));
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        // After a seek: a file moved back from its end is no longer there. libmpv reports the
        // property only when it changes from what it last reported, which a seek at the end may
        // pass over; where it stands is read now.
        if (m_eof) {
            m_eof = flagProperty("eof-reached");
            updatePlaying();
        }
        break;
    case MPV_EVENT_SHUTDOWN:
        finishOpen(OpenOutcome{false, kClosed, QStringLiteral("the player shut down")});
        break;
    default:
        break;
    }
}

// Updates the cached state and signals only real changes.
void MpvPlayer::handleProperty(const Event &property)
{
    const bool has = property.has;
    const auto number = [&] { return property.number; };
    const auto flag = [&] { return property.flag; };
    // The observed properties are told apart by name: their reply ids are the property ids.
    const QByteArray &name = property.name;
    if (name == "time-pos") {
        const double value = std::max(0.0, number());
        // Takes each reported position, even one too close to be announced, and keeps the last one
        // when the property has no value.
        if (has)
            m_knownPosition = value;
        // With 10.00 announced last, 10.04 is passed over and 10.12 is announced. A return to
        // exactly 0 is announced however small the step.
        if (std::abs(value - m_position) >= kPositionStep || (value == 0 && m_position != 0)) {
            m_position = value;
            Q_EMIT positionChanged(value);
        }
    } else if (name == "duration") {
        const double value = std::max(0.0, number());
        // Keeps the last reported duration when the property loses its value, while m_duration
        // follows the change.
        if (has)
            m_knownDuration = value;
        if (value != m_duration) {
            m_duration = value;
            Q_EMIT durationChanged(value);
        }
    } else if (name == "pause") {
        m_paused = flag();
        updatePlaying();
    } else if (name == "idle-active") {
        m_idle = flag();
        updatePlaying();
    } else if (name == "eof-reached") {
        m_eof = flag();
        updatePlaying();
    } else if (name == "paused-for-cache") {
        const bool value = flag();
        if (value != m_buffering) {
            m_buffering = value;
            Q_EMIT bufferingChanged(value);
        }
    } else if (name == "dwidth" || name == "dheight") {
        // A missing or non-finite size becomes 0, and the clamp keeps the conversion to int in
        // range. Fractions are cut off.
        const int value = has && std::isfinite(number()) ? int(std::clamp(number(), 0.0, 1e6)) : 0;
        // Width and height arrive as separate events, so a change from 1280x720 to 1920x1080 can
        // be announced as 1920x720 first.
        QSize size = m_videoSize;
        if (name == "dwidth")
            size.setWidth(value);
        else
            size.setHeight(value);
        if (size != m_videoSize) {
            m_videoSize = size;
            Q_EMIT videoSizeChanged(size);
        }
    } else if (name == "sub-text") {
        const QString &text = property.text;
        if (text != m_subtitleText) {
            m_subtitleText = text;
            Q_EMIT subtitleTextChanged(text);
        }
    }
}

// Playing is derived from four flags and announced only when the result changes, so it can be
// called after any of them is set. At the end of a file that is kept open, m_eof alone makes it
// false.
void MpvPlayer::updatePlaying()
{
    const bool playing = m_fileLoaded && !m_paused && !m_idle && !m_eof;
    if (playing != m_playing) {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
}

// Ends the open in progress with the given outcome, at most once: the first outcome wins and later
// calls find nothing to end. It also returns quietly once the destructor has taken the shared
// state.
void MpvPlayer::finishOpen(OpenOutcome outcome)
{
    if (!m_shared || !m_shared->open)
        return;
    const Completion<OpenOutcome> open = *m_shared->open;
    // Cleared before completing, so that resumed code can start another open without this one
    // being in the way.
    m_shared->open.reset();
    m_shared->openEntryId = -1;
    if (!outcome.ok)
        qCInfo(lcPlayer) << "open ended:" << outcome.code << outcome.detail;
    open.complete(std::move(outcome));
}

// Returns true at once when a context exists, of either kind, and ignores the arguments then. The
// GL context must be current on the calling thread.
bool MpvPlayer::createRenderContext(GetProcAddress getProcAddress, void *ctx)
{
    if (m_render)
        return true;
    mpv_opengl_init_params gl{getProcAddress, ctx};
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int rc = m_api.mpv_render_context_create(&m_render, m_handle, params);
    if (rc < 0) {
        qCWarning(lcPlayer) << "no render context:" << m_api.mpv_error_string(rc);
        m_render = nullptr;
        return false;
    }
    watchFrames();
    return true;
}

// The callback given here is called from libmpv's own threads, not the player's. When a context
// already exists, it is ignored and true is returned.
bool MpvPlayer::createSoftwareRenderContext(std::function<void()> onFrame)
{
    if (m_render)
        return true;
    // Set before watchFrames registers the update callback, which uses it to choose between the
    // direct call and the queued one.
    m_onSoftwareFrame = std::move(onFrame);
    char api[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    // Held because renderSoftware may run on another thread and tests m_render under the same
    // lock.
    const std::lock_guard lock(m_renderLock);
    const int rc = m_api.mpv_render_context_create(&m_render, m_handle, params);
    if (rc < 0) {
        qCWarning(lcPlayer) << "no software render context:" << m_api.mpv_error_string(rc);
        m_render = nullptr;
        m_onSoftwareFrame = nullptr;
        return false;
    }
    m_softwareRender = true;
    // The software renders do not wait for a frame's display time (they would hold the window
    // thread for most of a frame): libmpv hands each frame over at its time instead of ahead of it.
    const QByteArray name = "video-timing-offset";
    double offset = 0;
    const int set = m_api.mpv_set_property(m_handle, name.constData(), MPV_FORMAT_DOUBLE, &offset);
    if (set < 0)
        qCWarning(lcPlayer) << "video-timing-offset not set:" << m_api.mpv_error_string(set);
    watchFrames();
    return true;
}

// libmpv may call this from any of its threads and forbids calls back into its API from there, so
// it only passes the news on. The raw pointer holds because freeRenderContext removes the callback
// before the context goes.
void MpvPlayer::watchFrames()
{
    m_api.mpv_render_context_set_update_callback(
        m_render,
        [](void *self) {
            auto *player = static_cast<MpvPlayer *>(self);
            if (player->m_onSoftwareFrame)
                player->m_onSoftwareFrame();
            else
                QMetaObject::invokeMethod(player, "announceFrame", Qt::QueuedConnection);
        },
        this);
}

void MpvPlayer::announceFrame()
{
    // The call was queued, so the context may have been freed since.
    if (!m_render)
        return;
    // The software renders run off this thread and ask libmpv for its news themselves: asking here
    // would wait for a render in progress.
    if (m_softwareRender) {
        Q_EMIT frameReady();
        return;
    }
    const std::lock_guard lock(m_renderLock);
    // The result is a set of bits; only the one for a new frame leads to a signal.
    const bool frame = m_api.mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME;
    if (frame)
        Q_EMIT frameReady();
}

// Draws into the given framebuffer, with the GL context current on this thread. Without a render
// context it does nothing.
void MpvPlayer::render(int framebuffer, int width, int height)
{
    if (!m_render)
        return;
    const std::lock_guard lock(m_renderLock);
    mpv_opengl_fbo fbo{framebuffer, width, height, 0};
    // OpenGL counts rows from the bottom, so the picture is flipped to stand upright.
    int flip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    m_api.mpv_render_context_render(m_render, params);
}

// Returns true only when pixels were written. With no new frame it draws only if `redraw` is set,
// for instance to fill a buffer of another size with the current picture.
bool MpvPlayer::renderSoftware(int width, int height, qsizetype stride, void *pixels, bool redraw)
{
    if (width <= 0 || height <= 0 || !pixels)
        return false;
    const std::lock_guard lock(m_renderLock);
    // Tested under the lock, since the context may be freed while this call waits for it.
    if (!m_render)
        return false;
    const bool frame = m_api.mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME;
    if (!frame && !redraw)
        return false;
    int size[2] = {width, height};
    // Named by byte order in memory: "bgr0" is 0x..RRGGBB words on a little-endian machine.
    char format[] = "bgr0";
    char bigEndianFormat[] = "0rgb";
    // Both formats use four bytes a pixel, so a width of 640 needs a stride of at least 2560.
    size_t bytesPerLine = size_t(stride);
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, QSysInfo::ByteOrder == QSysInfo::LittleEndian ? format : bigEndianFormat},
        {MPV_RENDER_PARAM_SW_STRIDE, &bytesPerLine},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    const int rc = m_api.mpv_render_context_render(m_render, params);
    if (rc < 0)
        qCWarning(lcPlayer) << "software render failed:" << m_api.mpv_error_string(rc);
    return rc >= 0;
}

// Tells libmpv that a frame has been shown, which helps its timing. Without a context it does
// nothing.
void MpvPlayer::reportSwap()
{
    const std::lock_guard lock(m_renderLock);
    if (m_render)
        m_api.mpv_render_context_report_swap(m_render);
}

// Waits for a render in progress through the lock, and a second call finds nothing to do. An
// OpenGL context must be freed with its GL context current.
void MpvPlayer::freeRenderContext()
{
    const std::lock_guard lock(m_renderLock);
    if (!m_render)
        return;
    // Removed first, so no callback can reach the player while the context is being freed or
    // m_onSoftwareFrame is cleared below.
    m_api.mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    m_api.mpv_render_context_free(m_render);
    m_render = nullptr;
    m_softwareRender = false;
    m_onSoftwareFrame = nullptr;
}
