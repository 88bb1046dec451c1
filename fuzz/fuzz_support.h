#pragma once

// What every fuzz target shares: the input as text, its parts, the process set-up and the checks of
// the promised properties. A broken promise aborts with a message, so libFuzzer keeps the input.
#include "core/network/http_client.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The first line of rest (without its "\n"); rest keeps what follows. Inputs with several parts put
// one part on each line and the last part, which may span lines, after them.
inline QByteArray takeLine(QByteArray &rest)
{
    const qsizetype nl = rest.indexOf('\n');
    if (nl < 0)
        return std::exchange(rest, QByteArray());
    QByteArray line = rest.left(nl);
    rest.remove(0, nl + 1);
    return line;
}

[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "broken promise: %s %s\n", what, qPrintable(detail.left(400)));
    std::abort();
}

inline void expect(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition)
        fail(what, detail);
}

// Links handed to the player, the downloader or the browser: http(s) with a host, as the client
// parses them when it opens them.
inline bool isWebLink(const QString &address)
{
    return HttpClient::isWebAddress(QUrl(address)) && HttpClient::isWebAddress(QUrl(address, QUrl::StrictMode));
}

inline void expectWebLink(const QString &address, const char *what)
{
    expect(isWebLink(address), what, address);
}

inline void expectPercent(qint64 value, const char *what)
{
    expect(value >= 0 && value <= 100, what, QString::number(value));
}

// No unpaired surrogate: the text survives UTF-8 and the file system unchanged.
inline bool isWellFormed(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// A name that stays one entry of the folder it is joined to.
inline void expectOneComponent(const QString &name, const char *what)
{
    expect(!name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
               && !name.contains(QChar(0)) && isWellFormed(name),
           what, name);
}

// A core application for the readers that need one, and HOME in a folder of the run's own.
inline void initialize()
{
    // The readers' own warnings would only slow the run down.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // In memory where the system offers it: the config target writes files for every input.
    static QTemporaryDir home(QDir(QStringLiteral("/dev/shm")).exists()
                                  ? QStringLiteral("/dev/shm/tarvio-fuzz-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/tarvio-fuzz-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("USERPROFILE");
}

} // namespace Fuzz

#define TARVIO_FUZZ_INIT                                                                                               \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                                               \
    {                                                                                                                  \
        Fuzz::initialize();                                                                                            \
        return 0;                                                                                                      \
    }
