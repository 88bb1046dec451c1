/*
 * Tries candidate names in turn until one gives a libmpv with every function in the table, then
 * keeps it for the whole process. The search runs either on a thread begun by startLoading or
 * inside ensureLoaded, with the same list builder and loader. The result and the pending future
 * share one mutex-guarded state. A caller takes the future out under the lock, waits with the lock
 * released, and stores what it got if nothing is stored yet.
 */
#include "core/video/mpv_library.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <future>
#include <memory>
#include <mutex>

namespace {
Q_LOGGING_CATEGORY(lcMpv, "tarvio.mpv")

// The loaded library (set once, never reset) and the search under way, guarded by the mutex.
struct LoadState
{
    std::mutex mutex;
    std::unique_ptr<MpvLibrary> library;
    std::future<std::unique_ptr<MpvLibrary>> search;
};

// Built on the first call; C++ makes that construction happen once even when several threads
// arrive together.
LoadState &state()
{
    static LoadState s;
    return s;
}
} // namespace

QStringList MpvLibrary::defaultNames()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("libmpv-2.dll"), QStringLiteral("mpv-2.dll"), QStringLiteral("mpv-1.dll")};
#else
    return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so.1")};
#endif
}

QString MpvLibrary::primaryName()
{
    return defaultNames().first();
}

MpvLoadError MpvLibrary::notFound()
{
    return MpvLoadError(QStringLiteral("%1 cannot be found").arg(primaryName()));
}

bool MpvLibrary::isLoaded()
{
    LoadState &s = state();
    const std::lock_guard lock(s.mutex);
    return s.library != nullptr;
}

// `out` is written only on success, so one object can be offered to candidate after candidate.
bool MpvLibrary::tryLoad(const QString &name, MpvLibrary &out)
{
    // A loaded library stays loaded for the life of the process: the QLibrary object goes, and
    // nothing calls unload() on a library that is kept.
    QLibrary lib(name);
    if (!lib.load()) {
        qCInfo(lcMpv) << "cannot load" << name << lib.errorString();
        return false;
    }
    Api api;
    // Resolving goes on past a missing function, so the log names each one the library lacks.
    bool complete = true;
#define TARVIO_MPV_RESOLVE(fn)                                                                                         \
    api.fn = reinterpret_cast<decltype(&::fn)>(lib.resolve(#fn));                                                      \
    if (!api.fn) {                                                                                                     \
        qCInfo(lcMpv) << name << "lacks" << #fn;                                                                       \
        complete = false;                                                                                              \
    }
    TARVIO_MPV_FUNCTIONS(TARVIO_MPV_RESOLVE)
#undef TARVIO_MPV_RESOLVE
    if (!complete) {
        lib.unload();
        return false;
    }
    out.m_api = api;
    out.m_fileName = lib.fileName();
    return true;
}

QStringList MpvLibrary::candidates(const QStringList &fallbackNames)
{
    QStringList names;
    const QString fromEnv = qEnvironmentVariable("LIBMPV_LIBRARY_PATH");
    if (!fromEnv.isEmpty())
        names << fromEnv;
    names << fallbackNames;
    return names;
}

std::unique_ptr<MpvLibrary> MpvLibrary::loadFirst(const QStringList &candidates)
{
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<MpvLibrary> library(new MpvLibrary());
    for (const QString &name : candidates) {
        if (tryLoad(name, *library))
            return library;
    }
    return nullptr;
}

const MpvLibrary &MpvLibrary::ensureLoaded()
{
    return ensureLoaded(defaultNames());
}

void MpvLibrary::startLoading(const QStringList &fallbackNames)
{
    LoadState &s = state();
    const std::lock_guard lock(s.mutex);
    if (s.library || s.search.valid())
        return;
    // The list is built on the calling thread, so the environment is read before the new thread
    // starts.
    s.search = std::async(std::launch::async, [names = candidates(fallbackNames)] { return loadFirst(names); });
}

void MpvLibrary::finishLoading()
{
    LoadState &s = state();
    std::future<std::unique_ptr<MpvLibrary>> search;
    {
        const std::lock_guard lock(s.mutex);
        // Moving the future out leaves the shared one invalid, so just one caller collects the
        // result. Waiting under the lock would block isLoaded and the other callers.
        search = std::move(s.search);
    }
    if (!search.valid())
        return;
    std::unique_ptr<MpvLibrary> library = search.get();
    const std::lock_guard lock(s.mutex);
    if (!s.library)
        s.library = std::move(library);
}

const MpvLibrary &MpvLibrary::ensureLoaded(const QStringList &fallbackNames)
{
    LoadState &s = state();
    std::future<std::unique_ptr<MpvLibrary>> search;
    {
        const std::lock_guard lock(s.mutex);
        if (s.library)
            return *s.library;
        search = std::move(s.search);
    }
    // A search under way is this call's: its outcome is the answer, as if this call had made it.
    std::unique_ptr<MpvLibrary> library = search.valid() ? search.get() : loadFirst(candidates(fallbackNames));
    const std::lock_guard lock(s.mutex);
    // Another caller may have stored a library meanwhile. That one stays, because references to it
    // may already be in use.
    if (!s.library)
        s.library = std::move(library);
    // A failed search stores nothing, so a later call searches again.
    if (!s.library)
        throw notFound();
    return *s.library;
}
