#include "core/video/mpv_library.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcMpv, "tarvio.mpv")

std::unique_ptr<MpvLibrary> &loaded()
{
    static std::unique_ptr<MpvLibrary> library;
    return library;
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

bool MpvLibrary::isLoaded()
{
    return loaded() != nullptr;
}

bool MpvLibrary::tryLoad(const QString &name, MpvLibrary &out)
{
    // The library stays loaded for the life of the process (the object is never unloaded).
    auto *lib = new QLibrary(name);
    if (!lib->load()) {
        qCInfo(lcMpv) << "cannot load" << name << lib->errorString();
        delete lib;
        return false;
    }
    Api api;
    bool complete = true;
#define TARVIO_MPV_RESOLVE(fn)                                                                                         \
    api.fn = reinterpret_cast<decltype(&::fn)>(lib->resolve(#fn));                                                     \
    if (!api.fn) {                                                                                                     \
        qCInfo(lcMpv) << name << "lacks" << #fn;                                                                       \
        complete = false;                                                                                              \
    }
    TARVIO_MPV_FUNCTIONS(TARVIO_MPV_RESOLVE)
#undef TARVIO_MPV_RESOLVE
    if (!complete) {
        lib->unload();
        delete lib;
        return false;
    }
    out.m_api = api;
    out.m_fileName = lib->fileName();
    return true;
}

const MpvLibrary &MpvLibrary::ensureLoaded()
{
    return ensureLoaded(defaultNames());
}

const MpvLibrary &MpvLibrary::ensureLoaded(const QStringList &fallbackNames)
{
    if (loaded())
        return *loaded();
    QStringList candidates;
    const QString fromEnv = qEnvironmentVariable("LIBMPV_LIBRARY_PATH");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    candidates << fallbackNames;
    std::unique_ptr<MpvLibrary> library(new MpvLibrary());
    for (const QString &name : candidates) {
        if (tryLoad(name, *library)) {
            loaded() = std::move(library);
            return *loaded();
        }
    }
    throw MpvLoadError(QStringLiteral("%1 cannot be found").arg(primaryName()));
}
