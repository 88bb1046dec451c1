// "config.json" and the legacy properties file, through the store itself: the input is written as
// both files (a text that is not JSON falls back to the properties), loaded, saved and loaded again.
// An unreadable input is set aside by the save under a dated name; that copy must hold the input.
#include "core/storage/desktop_app_paths.h"
#include "core/storage/persisted_state_store.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TARVIO_FUZZ_INIT

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fuzz::fail("cannot write the input", path);
}

QString describe(const PersistedState &s)
{
    return QStringLiteral("base=%1 session=%2/%3 payload=%4")
        .arg(s.apiBase.value_or(QStringLiteral("-")))
        .arg(s.session ? s.session->userId : -1)
        .arg(s.session ? s.session->sessionToken : QStringLiteral("-"))
        .arg(s.homePayload ? s.homePayload->size() : -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString config = DesktopAppPaths::configFile();
    const QString legacy = DesktopAppPaths::legacyPropertiesFile();
    QDir().mkpath(QFileInfo(config).absolutePath());
    QDir().mkpath(QFileInfo(legacy).absolutePath());
    const QByteArray input = Fuzz::bytes(data, size);
    writeFile(config, input);
    writeFile(legacy, input);

    const PersistedStateStore store;
    const PersistedState first = store.loadNow();
    Fuzz::expect(first == PersistedStateStore::sanitize(first), "a loaded state that is not clean", describe(first));
    if (first.session)
        Fuzz::expect(first.session->isValid(), "a loaded session that is not valid");
    store.saveNow(first);
    const QDir folder = QFileInfo(config).absoluteDir();
    for (const QString &name : folder.entryList({QStringLiteral("config.json.bad-*")}, QDir::Files | QDir::Hidden)) {
        QFile copy(folder.filePath(name));
        Fuzz::expect(copy.open(QIODevice::ReadOnly) && copy.readAll() == input,
                     "a set-aside copy that is not the input", name);
        copy.close();
        QFile::remove(folder.filePath(name));
    }
    const PersistedState second = store.loadNow();
    Fuzz::expect(second == first, "the saved state reads back different",
                 describe(first) + QStringLiteral(" | ") + describe(second));
    return 0;
}
