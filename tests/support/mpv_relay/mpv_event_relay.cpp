// A libmpv for tests that is the system's libmpv with one change: when it reports that a file has
// left its end (eof-reached turning false after it was true), the report can come late or not at
// all, as libmpv's own reports of a property come only when it looks at the property again.
//
// The library is linked against the real libmpv: a program that loads it by path (the player's
// LIBMPV_LIBRARY_PATH) and asks it for a function gets libmpv's own, except mpv_wait_event, which
// is the one defined here. How late the report comes is set by the test through
// tarvio_mpv_relay_set_end_left_delay.
#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds the report is held back; below zero: it never comes.
std::atomic<int> g_endLeftDelayMs{0};

struct Held
{
    Clock::time_point due;
    bool never = false;
    uint64_t observeId = 0;
};

// What one handle's event reader has: the report held back, the last value it let through, and the
// event it returned last (valid until its next call, as libmpv's own are).
struct Relay
{
    std::optional<Held> held;
    bool atEnd = false;
    mpv_event event{};
    mpv_event_property property{};
    int flag = 0;
};

std::mutex g_lock;
std::map<mpv_handle *, Relay> g_relays;

using WaitEvent = mpv_event *(*)(mpv_handle *, double);

WaitEvent realWaitEvent()
{
    static const WaitEvent real = [] {
        void *library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            library = dlopen("libmpv.so.1", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<WaitEvent>(dlsym(library, "mpv_wait_event")) : nullptr;
    }();
    return real;
}

bool isEndReport(const mpv_event *event)
{
    if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
        return false;
    const auto *property = static_cast<const mpv_event_property *>(event->data);
    return std::strcmp(property->name, "eof-reached") == 0 && property->format == MPV_FORMAT_FLAG;
}

mpv_event *heldReport(Relay &relay)
{
    const uint64_t observeId = relay.held ? relay.held->observeId : 0;
    relay.held.reset();
    relay.atEnd = false;
    relay.flag = 0;
    relay.property = mpv_event_property{"eof-reached", MPV_FORMAT_FLAG, &relay.flag};
    relay.event = mpv_event{};
    relay.event.event_id = MPV_EVENT_PROPERTY_CHANGE;
    relay.event.reply_userdata = observeId;
    relay.event.data = &relay.property;
    return &relay.event;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void tarvio_mpv_relay_set_end_left_delay(int milliseconds)
{
    g_endLeftDelayMs.store(milliseconds);
}

__attribute__((visibility("default"))) mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout)
{
    const WaitEvent real = realWaitEvent();
    for (;;) {
        std::optional<Held> held;
        {
            const std::lock_guard lock(g_lock);
            held = g_relays[ctx].held;
        }
        double wait = timeout;
        if (held && !held->never) {
            const auto left = held->due - Clock::now();
            if (left <= Clock::duration::zero()) {
                const std::lock_guard lock(g_lock);
                return heldReport(g_relays[ctx]);
            }
            const double seconds = std::chrono::duration<double>(left).count();
            wait = timeout < 0 ? seconds : std::min(timeout, seconds);
        }
        mpv_event *event = real(ctx, wait);
        if (event->event_id == MPV_EVENT_SHUTDOWN) {
            const std::lock_guard lock(g_lock);
            g_relays.erase(ctx);
            return event;
        }
        if (event->event_id == MPV_EVENT_NONE) {
            if (held && !held->never && Clock::now() >= held->due)
                continue; // the held report is due
            return event; // woken up, or the time is up: the caller waits again if it likes
        }
        if (event->event_id == MPV_EVENT_START_FILE) {
            // A new file starts from nothing held (a handle's address may be one used before).
            const std::lock_guard lock(g_lock);
            g_relays[ctx] = Relay();
            return event;
        }
        if (!isEndReport(event))
            return event;
        const bool atEnd = *static_cast<int *>(static_cast<mpv_event_property *>(event->data)->data) != 0;
        const std::lock_guard lock(g_lock);
        Relay &relay = g_relays[ctx];
        // A later report replaces one held back.
        relay.held.reset();
        const int delay = g_endLeftDelayMs.load();
        if (atEnd || !relay.atEnd || delay == 0) {
            relay.atEnd = atEnd;
            return event;
        }
        relay.held =
            Held{Clock::now() + std::chrono::milliseconds(std::max(delay, 0)), delay < 0, event->reply_userdata};
        // For now the caller hears nothing, as if libmpv had not looked at the property again.
        relay.event = mpv_event{};
        return &relay.event;
    }
}

} // extern "C"
