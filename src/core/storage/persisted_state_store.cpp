#include "core/storage/persisted_state_store.h"

#include "core/json/json_text.h"
#include "core/storage/atomic_file.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/file_system_error.h"
#include "core/storage/kept_file_notices.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

std::optional<QString> readUtf8File(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool readsAsInteger(const QString &text, qint64 &out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    qsizetype i = (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
    if (i >= t.size())
        return false;
    for (; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9')
            return false;
    bool ok = false;
    out = t.toLongLong(&ok);
    return ok;
}

// What load reads of the file at path: none when it cannot be read (load then turns to the legacy
// file). A missing file reads as an empty text.
std::optional<boost::json::value> readState(const QString &path)
{
    const auto text = readUtf8File(path);
    if (!text)
        return std::nullopt;
    return JsonText::tryParse(*text);
}

// A file that holds nothing but blanks has nothing to keep.
bool holdsOnlyBlanks(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().isEmpty() && f.error() == QFileDevice::NoError;
}

// Whether the file at path is there and holds something that load cannot read: a truncated copy
// may still hold the whole session, so it is kept aside.
bool holdsUnreadableState(const QString &path)
{
    if (!QFileInfo::exists(path) || holdsOnlyBlanks(path))
        return false;
    return !readState(path);
}

} // namespace

PersistedState PersistedStateStore::sanitize(const PersistedState &state)
{
    PersistedState out;
    if (state.apiBase) {
        const QString t = state.apiBase->trimmed();
        if (!t.isEmpty())
            out.apiBase = t;
    }
    if (state.homePayload) {
        const QString t = state.homePayload->trimmed();
        if (!t.isEmpty() && t.size() <= PersistedState::kMaxHomePayloadLength)
            out.homePayload = t;
    }
    if (state.session && state.session->isValid()) {
        Session s;
        s.userId = state.session->userId;
        s.sessionToken = state.session->sessionToken.trimmed();
        if (state.session->expires && !state.session->expires->trimmed().isEmpty())
            s.expires = state.session->expires->trimmed();
        out.session = s;
    }
    return out;
}

QMap<QString, QString> PersistedStateStore::parseProperties(const QString &text)
{
    QMap<QString, QString> props;
    const auto lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u'!'))
            continue;
        qsizetype sep = line.indexOf(u'=');
        if (sep < 0)
            sep = line.indexOf(u':');
        if (sep <= 0)
            continue;
        props.insert(line.left(sep).trimmed(), line.mid(sep + 1).trimmed());
    }
    return props;
}

PersistedState PersistedStateStore::legacyStateFromProperties(const QMap<QString, QString> &props)
{
    PersistedState state;
    const QString base = props.value(QStringLiteral("api.base")).trimmed();
    if (!base.isEmpty())
        state.apiBase = base;
    qint64 id = 0;
    const QString token = props.value(QStringLiteral("session.token")).trimmed();
    if (readsAsInteger(props.value(QStringLiteral("session.user_id")), id) && id >= 1 && !token.isEmpty()) {
        Session s;
        s.userId = id;
        s.sessionToken = token;
        const QString expires = props.value(QStringLiteral("session.expires")).trimmed();
        if (!expires.isEmpty())
            s.expires = expires;
        state.session = s;
    }
    return state;
}

PersistedState PersistedStateStore::loadNow() const
{
    const QString path = DesktopAppPaths::configFile();
    if (QFileInfo::exists(path)) {
        if (auto value = readState(path))
            return sanitize(PersistedState::fromJson(*value));
        // Set aside at once, under a dated name, and the user told: the next save must not be the
        // first news of it, nor replace the only copy. When it cannot be moved it stays, and the
        // next save sets it aside before replacing it (or fails).
        if (!holdsOnlyBlanks(path)) {
            try {
                AtomicFile::setAside(path);
                KeptFileNotices::setAside(KeptFileNotices::kConfigSetAsideText);
            } catch (const FileSystemError &) {
            }
        }
    }
    const QString legacy = DesktopAppPaths::legacyPropertiesFile();
    if (!QFileInfo::exists(legacy))
        return PersistedState();
    const auto text = readUtf8File(legacy);
    if (!text)
        return PersistedState();
    return sanitize(legacyStateFromProperties(parseProperties(*text)));
}

void PersistedStateStore::saveNow(const PersistedState &state) const
{
    const QString path = DesktopAppPaths::configFile();
    const QByteArray bytes = JsonText::pretty(sanitize(state).toJson());
    // The file holds the session token: readable by its owner only. One that cannot be read (load
    // sets such a file aside; this one was damaged since, or could not be moved then) is set aside
    // under a dated name once the new contents are on the disk, before they replace it.
    AtomicFile::write(path, bytes, AtomicFile::kPrivateFile, [&path] {
        if (holdsUnreadableState(path))
            AtomicFile::setAside(path);
    });
}

QCoro::Task<PersistedState> PersistedStateStore::load() const
{
    co_return loadNow();
}

QCoro::Task<> PersistedStateStore::save(PersistedState state) const
{
    saveNow(state);
    co_return;
}
