#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include <mpv/client.h>
#include <mpv/render_gl.h>

// The functions of libmpv the player uses, resolved from the library found at run time.
#define TARVIO_MPV_FUNCTIONS(X)                                                                                        \
    X(mpv_client_api_version)                                                                                          \
    X(mpv_error_string)                                                                                                \
    X(mpv_free)                                                                                                        \
    X(mpv_create)                                                                                                      \
    X(mpv_initialize)                                                                                                  \
    X(mpv_destroy)                                                                                                     \
    X(mpv_terminate_destroy)                                                                                           \
    X(mpv_set_option)                                                                                                  \
    X(mpv_set_option_string)                                                                                           \
    X(mpv_command)                                                                                                     \
    X(mpv_command_node)                                                                                                \
    X(mpv_command_string)                                                                                              \
    X(mpv_command_async)                                                                                               \
    X(mpv_set_property)                                                                                                \
    X(mpv_set_property_string)                                                                                         \
    X(mpv_set_property_async)                                                                                          \
    X(mpv_get_property)                                                                                                \
    X(mpv_get_property_string)                                                                                         \
    X(mpv_get_property_async)                                                                                          \
    X(mpv_observe_property)                                                                                            \
    X(mpv_unobserve_property)                                                                                          \
    X(mpv_event_name)                                                                                                  \
    X(mpv_free_node_contents)                                                                                          \
    X(mpv_request_log_messages)                                                                                        \
    X(mpv_wait_event)                                                                                                  \
    X(mpv_wakeup)                                                                                                      \
    X(mpv_set_wakeup_callback)                                                                                         \
    X(mpv_render_context_create)                                                                                       \
    X(mpv_render_context_set_parameter)                                                                                \
    X(mpv_render_context_set_update_callback)                                                                          \
    X(mpv_render_context_update)                                                                                       \
    X(mpv_render_context_render)                                                                                       \
    X(mpv_render_context_report_swap)                                                                                  \
    X(mpv_render_context_free)

// No libmpv could be loaded.
class MpvLoadError : public std::runtime_error
{
public:
    explicit MpvLoadError(const QString &message) : std::runtime_error(message.toStdString()) { }
};

// Finds and loads libmpv once per process: the path in LIBMPV_LIBRARY_PATH first, then the
// platform's names through the system's library search. A library that lacks any of the functions
// counts as not loadable.
class MpvLibrary
{
public:
    struct Api
    {
#define TARVIO_MPV_MEMBER(name) decltype(&::name) name = nullptr;
        TARVIO_MPV_FUNCTIONS(TARVIO_MPV_MEMBER)
#undef TARVIO_MPV_MEMBER
    };

    // Loads on the first call (LIBMPV_LIBRARY_PATH, then defaultNames()); throws MpvLoadError when
    // none loads. Later calls return the same library.
    static const MpvLibrary &ensureLoaded();
    // The same with the names to try after the environment's path (tests hide the defaults).
    static const MpvLibrary &ensureLoaded(const QStringList &fallbackNames);
    // Starts the same search on a thread of its own and returns at once, so that the caller can go
    // on (the start-up builds its window meanwhile); the next ensureLoaded waits for it and gives
    // its outcome. Does nothing when the library is loaded or a search is under way.
    static void startLoading(const QStringList &fallbackNames);
    // Waits for a search under way, if any, and keeps the library it found; finding none is no
    // error here. For a caller that ends before its ensureLoaded (the start-up failing first).
    static void finishLoading();
    static bool isLoaded();

    // "libmpv-2.dll", "mpv-2.dll", "mpv-1.dll" on Windows; "libmpv.so.2", "libmpv.so.1" elsewhere.
    static QStringList defaultNames();
    // The name the failure mentions.
    static QString primaryName();

    const Api &api() const
    {
        return m_api;
    }
    QString fileName() const
    {
        return m_fileName;
    }

private:
    MpvLibrary() = default;
    static bool tryLoad(const QString &name, MpvLibrary &out);
    // LIBMPV_LIBRARY_PATH when set, then the names.
    static QStringList candidates(const QStringList &fallbackNames);
    // The first of the candidates that loads; none when no library loads.
    static std::unique_ptr<MpvLibrary> loadFirst(const QStringList &candidates);
    static MpvLoadError notFound();

    Api m_api;
    QString m_fileName;
};
