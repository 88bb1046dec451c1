#include "core/video/mpv_library.h"

#include <QFuture>
#include <QLibrary>
#include <QLoggingCategory>
#include <QPromise>
#include <QThread>
#include <QThread>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QCoroFuture>

namespace {
Q_LOGGING_CATEGORY(lcMpv, "tarvio.mpv")

// The loaded library (set once, never reset) and the load running on the worker thread, if any.
// Guarded by the mutex: the worker writes them while the event loop's thread reads them.
struct LoadState
{
    std::mutex mutex;
    std::unique_ptr<MpvLibrary> library;
    std::optional<QFuture<void>> running;
    quint64 attempt = 0; // counts the loads started on the worker
};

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

const MpvLibrary &MpvLibrary::ensureLoaded(const QStringList &fallbackNames)
{
    LoadState &s = state();
    std::optional<QFuture<void>> running;
    {
        const std::lock_guard lock(s.mutex);
        if (s.library)
            return *s.library;
        running = s.running;
    }
    if (running) {
        running->waitForFinished();
        const std::lock_guard lock(s.mutex);
        if (s.library)
            return *s.library;
    }
    std::unique_ptr<MpvLibrary> library = loadFirst(candidates(fallbackNames));
    const std::lock_guard lock(s.mutex);
    if (!s.library)
        s.library = std::move(library);
    if (!s.library)
        throw notFound();
    return *s.library;
}

void MpvLibrary::startLoading(const QStringList &fallbackNames)
{
    LoadState &s = state();
    const std::lock_guard lock(s.mutex);
    // A load that found nothing stays until load() has reported it.
    if (s.library || s.running)
        return;
    ++s.attempt;
    // The toolkit takes the first thread it meets for its main thread; when this runs before the
    // application object exists, that must be this thread and not the worker.
    QThread::currentThread();
    QPromise<void> promise;
    s.running = promise.future();
    promise.start();
    // The environment is read here, on the caller's thread.
    std::thread([names = candidates(fallbackNames), promise = std::move(promise)]() mutable {
        std::unique_ptr<MpvLibrary> library = loadFirst(names);
        {
            LoadState &st = state();
            const std::lock_guard lock(st.mutex);
            if (!st.library)
                st.library = std::move(library);
        }
        promise.finish();
    }).detach();
}

QCoro::Task<> MpvLibrary::load(QStringList fallbackNames)
{
    LoadState &s = state();
    startLoading(fallbackNames);
    std::optional<QFuture<void>> running;
    quint64 attempt = 0;
    {
        const std::lock_guard lock(s.mutex);
        running = s.running;
        attempt = s.attempt;
    }
    if (running)
        co_await *running;
    const std::lock_guard lock(s.mutex);
    if (s.library)
        co_return;
    // This attempt is over and reported: a later call starts a new one.
    if (s.attempt == attempt)
        s.running.reset();
    throw notFound();
}
