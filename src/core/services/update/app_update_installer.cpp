// Downloading and starting the installer of an offered update.
#include "core/json/format_error.h"
#include "core/platform/desktop_system_shell.h"
#include "core/storage/atomic_file.h"
#include "core/storage/desktop_app_paths.h"
#include "core/storage/file_system_error.h"
#include "core/storage/kept_file_notices.h"
#include "core/text/bidi_text.h"
#include "core/time/scheduler.h"
#include "core/services/update/app_update_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <cctype>
#include <coroutine>

#ifdef Q_OS_WIN
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#endif

// Given with the results where the user has to finish the installation: the file was shown in its
// folder or opened by the shell.
const QString AppUpdateService::kOpenedMessage =
    QStringLiteral("فایل بروزرسانی باز شد. نصب را کامل کنید و بعد برنامه را دوباره اجرا کنید.");
const QString AppUpdateService::kUntrustedMessage = QStringLiteral("فایل بروزرسانی معتبر نیست.");

namespace {

// ---- the signature check ----

// WinVerifyTrust's answers for a file that carries no signature (the SDK's values, so that the
// reading of them builds and is tested everywhere).
constexpr quint32 kNoSignature = 0x800B0100; // TRUST_E_NOSIGNATURE
constexpr quint32 kSubjectFormUnknown = 0x800B0003; // TRUST_E_SUBJECT_FORM_UNKNOWN
constexpr quint32 kProviderUnknown = 0x800B0001; // TRUST_E_PROVIDER_UNKNOWN
#ifdef Q_OS_WIN
// A Windows build stops here if one of the copied values differs from the SDK's.
static_assert(kNoSignature == quint32(TRUST_E_NOSIGNATURE));
static_assert(kSubjectFormUnknown == quint32(TRUST_E_SUBJECT_FORM_UNKNOWN));
static_assert(kProviderUnknown == quint32(TRUST_E_PROVIDER_UNKNOWN));
#endif

// Checks signatures through Windows. On other systems every check answers Unavailable, which leads
// installerStep to show a known installer in its folder instead of starting it.
class PlatformVerifier final : public InstallerVerifier
{
public:
    Trust verify(const QString &path) override
    {
#ifdef Q_OS_WIN
        // Must live until the closing call below, because the file structure only points into this
        // string.
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        WINTRUST_FILE_INFO file = {};
        file.cbStruct = sizeof(file);
        file.pcwszFilePath = native.c_str();
        WINTRUST_DATA data = {};
        data.cbStruct = sizeof(data);
        // No dialog appears; the caller turns the answer into a step and a message itself.
        data.dwUIChoice = WTD_UI_NONE;
        data.fdwRevocationChecks = WTD_REVOKE_NONE;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file;
        // This call leaves state behind in data, which the second call with the same structure has
        // to release.
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        // Read straight after the check, before the closing call can overwrite it.
        // trustOfVerifyResult needs it to tell a missing signature from an unreadable one.
        const DWORD lastError = GetLastError();
        // Releases the state of the check. Its own result is ignored, since the verdict is already
        // in status.
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        return trustOfVerifyResult(quint32(status), quint32(lastError));
#else
        Q_UNUSED(path);
        return Trust::Unavailable;
#endif
    }

    // Lets launchInstaller learn that nothing can be checked here without running a check, which
    // it needs for App Installer files.
    bool available() const override
    {
#ifdef Q_OS_WIN
        return true;
#else
        return false;
#endif
    }

    // True only when the complete mark is on the file. On false the caller shows the file in its
    // folder and does not open it.
    bool markFromInternet(const QString &path) override
    {
#ifdef Q_OS_WIN
        // The same stream a browser writes on what it downloads: the Attachment Manager and
        // SmartScreen read it when the file is opened through the shell.
        const QString streamPath = QDir::toNativeSeparators(path) + QStringLiteral(":Zone.Identifier");
        const std::wstring stream = streamPath.toStdWString();
        // CREATE_ALWAYS replaces a mark already on the file. The open fails where the file system
        // has no named streams.
        const HANDLE handle =
            CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // A short write counts as a failure, since half a mark may not be understood.
        const bool wrote =
            WriteFile(handle, kInternetZoneMark.constData(), DWORD(kInternetZoneMark.size()), &written, nullptr)
            && written == DWORD(kInternetZoneMark.size());
        const bool closed = CloseHandle(handle);
        return wrote && closed;
#else
        Q_UNUSED(path);
        return false;
#endif
    }
};

// Returns a reference to the pointer itself, so install can set it and current can read it. Null
// means that no replacement is installed.
InstallerVerifier *&installedVerifier()
{
    static InstallerVerifier *v = nullptr;
    return v;
}

// ---- waiting for a streamed reply ----

// Resumes the waiting coroutine on any news of the reply: head, bytes, end, or its destruction.
class ReplyWatch
{
public:
    // The three callbacks run in the reply's context and hold this watch's address, so the
    // destructor has to disconnect them if the reply outlives the watch.
    explicit ReplyWatch(QNetworkReply *reply) : m_reply(reply)
    {
        const auto wake = [this] { signal(); };
        m_connections = {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, wake),
            QObject::connect(reply, &QNetworkReply::readyRead, reply, wake),
            QObject::connect(reply, &QNetworkReply::finished, reply, wake),
        };
        // The reply is gone (its client was closed): resume from the event loop, not from inside
        // the reply's destructor.
        m_connections.append(QObject::connect(reply, &QObject::destroyed, &m_context,
                                              [this] { QTimer::singleShot(0, &m_context, [this] { signal(); }); }));
    }
    // Afterwards no signal can reach the dead watch. A wake already queued by the destroyed
    // handler goes away with m_context, its receiver.
    ~ReplyWatch()
    {
        for (const auto &c : m_connections)
            QObject::disconnect(c);
    }
    // The connected lambdas hold this object's address, so a copy would never be woken by them.
    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    // Waits for one wake. News that comes while nobody waits stays in m_signalled, so the next
    // co_await goes on at once. Several signals can merge into one wake, so the caller must look
    // at the reply's state again each time.
    struct Awaiter
    {
        ReplyWatch *watch;
        bool await_ready() const noexcept { return watch->m_signalled; }
        void await_suspend(std::coroutine_handle<> h) noexcept { watch->m_waiting = h; }
        // Clears the flag on the way out, so the same news does not end the next wait as well.
        void await_resume() const noexcept { watch->m_signalled = false; }
    };
    Awaiter next() { return Awaiter{this}; }
    void signal()
    {
        m_signalled = true;
        // The handle is taken out before resuming, because the coroutine may wait again and store
        // a new one, or finish and destroy this watch. For the same reason nothing may touch a
        // member after resume.
        if (std::coroutine_handle<> h = std::exchange(m_waiting, {}))
            h.resume();
    }

private:
    QPointer<QNetworkReply> m_reply;
    // Receiver for the destroyed signal and its queued wake, since the reply can no longer serve
    // as one at that point.
    QObject m_context;
    QList<QMetaObject::Connection> m_connections;
    std::coroutine_handle<> m_waiting;
    bool m_signalled = false;
};

bool isLoopbackBase(const QString &apiBase)
{
    const QString host = QUrl(apiBase.trimmed()).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Collects bytes first and decodes them together, because one character may span several escapes:
// "%D9%81" is two bytes but a single letter. Throws FormatError on a broken escape or on bytes
// that are not UTF-8.
QString percentDecodeUtf8(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            bytes.append(in[i]);
            continue;
        }
        // Both hex digits must be there: in "a%4" the sign is at index 1 and the size is 3, so 1 +
        // 2 >= 3 and it throws.
        if (i + 2 >= in.size() || !std::isxdigit(uchar(in[i + 1])) || !std::isxdigit(uchar(in[i + 2])))
            throw FormatError("malformed percent-encoding in the file name");
        const int value = in.mid(i + 1, 2).toInt(nullptr, 16);
        bytes.append(char(value));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a later
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString out = decoder(bytes);
    if (decoder.hasError())
        throw FormatError("the file name is not UTF-8");
    return out;
}

// Windows reserves these names whatever extension follows, so only the part before the first dot
// is compared: "con.tar.exe" is reserved, "COM10.exe" is not.
bool isReservedDeviceName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name.section(QLatin1Char('.'), 0, 0).trimmed()).hasMatch();
}

} // namespace

const QByteArray InstallerVerifier::kInternetZoneMark = QByteArrayLiteral("[ZoneTransfer]\r\nZoneId=3\r\n");

// Only status 0 gives Trusted, and every result not listed here ends as Untrusted. kNoSignature
// with some other last error is one of these: a signature is there but could not be read, so the
// file must not pass as merely unsigned.
InstallerVerifier::Trust InstallerVerifier::trustOfVerifyResult(quint32 status, quint32 lastError)
{
    if (status == 0)
        return Trust::Trusted;
    if (status == kSubjectFormUnknown || status == kProviderUnknown)
        return Trust::Unsigned;
    // "No signature" is also what a signature that cannot be read gives; the last error tells them
    // apart.
    if (status == kNoSignature
        && (lastError == kNoSignature || lastError == kSubjectFormUnknown || lastError == kProviderUnknown))
        return Trust::Unsigned;
    return Trust::Untrusted;
}

// An installed verifier takes precedence; otherwise one platform verifier is built on first use
// and kept.
InstallerVerifier &InstallerVerifier::current()
{
    if (installedVerifier())
        return *installedVerifier();
    static PlatformVerifier platform;
    return platform;
}

// Takes no ownership: the verifier must stay alive until another one, or null for the platform's,
// is installed.
void InstallerVerifier::install(InstallerVerifier *verifier)
{
    installedVerifier() = verifier;
}

// ---- file names ----

QString AppUpdateService::defaultFileName(qint64 versionCode)
{
    return QStringLiteral("Tarvio-win-") + AppVersioning::formatVersionCode(versionCode) + QStringLiteral(".exe");
}

// The encoded form is tried first, so a header carrying both filename="a.exe" and
// filename*=UTF-8''b.exe gives "b.exe". The quoted form comes before the plain one, whose pattern
// would take the quotes into the name. A broken encoding throws FormatError and does not fall back
// to another form.
std::optional<QString> AppUpdateService::fileNameFromContentDisposition(const QString &value)
{
    if (value.trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression extended(QStringLiteral("filename\\*=UTF-8''([^;]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quoted(QStringLiteral("filename=\"([^\"]+)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("filename=([^;]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto m = extended.match(value); m.hasMatch())
        return percentDecodeUtf8(m.captured(1)).trimmed();
    if (const auto m = quoted.match(value); m.hasMatch())
        return m.captured(1).trimmed();
    if (const auto m = plain.match(value); m.hasMatch())
        return m.captured(1).trimmed();
    return std::nullopt;
}

std::optional<QString> AppUpdateService::fileNameFromUrl(const QUrl &address)
{
    // Decoded before it is split, so the name can be used as it stands. The query is not part of
    // the path, and a path ending in a slash names no file.
    const QString path = address.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString last = path.section(QLatin1Char('/'), -1).trimmed();
    if (last.isEmpty())
        return std::nullopt;
    return last;
}

// Makes one plain file name out of text the server chose. Separators and characters Windows
// forbids become underscores, so "a/b:c.exe" turns into "a_b_c.exe" and cannot lead into another
// folder. The fallback is returned unchecked and must itself be a valid name.
QString AppUpdateService::sanitizeFileName(const QString &name, const QString &fallback)
{
    QString out = name;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        out.replace(c, QLatin1Char('_'));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    out.replace(spaces, QStringLiteral(" "));
    QString cleaned;
    cleaned.reserve(out.size());
    for (const QChar c : out)
        if (!BidiText::isStrippedFromNames(c))
            cleaned.append(c);
    // Trimmed after the removal, which can leave spaces exposed at either end.
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return QStringLiteral("update.exe");
    // Such names are replaced, not repaired: "." and ".." are folders, Windows drops trailing
    // dots, and device names do not open a file.
    if (cleaned == u"." || cleaned == u".." || cleaned.endsWith(QLatin1Char('.')) || cleaned.endsWith(QLatin1Char(' '))
        || isReservedDeviceName(cleaned))
        return fallback;
    return cleaned;
}

// Takes the name from the header, then from the address, then from the version code. Header names
// are compared in lower case and the first match counts; without one the text stays empty and
// gives no name.
QString AppUpdateService::resolvedFileName(const QList<QPair<QByteArray, QByteArray>> &headers, const QUrl &address,
                                           qint64 versionCode)
{
    QString disposition;
    for (const auto &h : headers) {
        if (h.first.toLower() == "content-disposition") {
            disposition = QString::fromUtf8(h.second);
            break;
        }
    }
    std::optional<QString> name = fileNameFromContentDisposition(disposition);
    if (!name)
        name = fileNameFromUrl(address);
    const QString fallback = defaultFileName(versionCode);
    return sanitizeFileName(name.value_or(fallback), fallback);
}

// ---- download ----

QCoro::Task<QString> AppUpdateService::downloadUpdate(AppUpdateInfo info,
                                                      std::function<void(AppUpdateDownloadProgress)> onProgress)
{
    // The download goes to a partial file that takes the final name only once it is complete and
    // on disk. The address is checked before any request goes out, with separate messages for a
    // missing and for an unusable link.
    const QString text = info.updateUrl.value_or(QString()).trimmed();
    if (text.isEmpty())
        throw TarvioApiException::withFixedMessage(TarvioApiException::Kind::unreadableAnswer,
                                                   FailureMessages::kUpdateLinkMissing);
    const QUrl address(text, QUrl::StrictMode);
    // Plain http is accepted only while the API base itself is local; anything else needs https.
    const bool allowedScheme =
        address.scheme() == u"https" || (address.scheme() == u"http" && isLoopbackBase(m_apiBase));
    if (!address.isValid() || address.host().isEmpty() || !allowedScheme)
        throw TarvioApiException::withFixedMessage(TarvioApiException::Kind::unreadableAnswer,
                                                   FailureMessages::kUpdateLinkInvalid);

    QNetworkRequest request(address);
    // Turns off Qt's own transfer timeout, because the watchdog below does the timing.
    request.setTransferTimeout(0);
    // The idle limit counts from when the request goes out, not while it waits for a place
    // among the requests to its host.
    QNetworkReply *reply = co_await m_httpClient->startInTurn(request, "GET");
    // Becomes null when the reply is deleted, which can happen during any wait. After each
    // co_await it has to be tested before the reply is used.
    QPointer<QNetworkReply> guard(reply);
    ReplyWatch watch(reply);

    // A reply that stays silent for the idle limit is aborted.
    auto stalled = std::make_shared<bool>(false);
    Scheduler::Handle watchdog;
    const std::chrono::milliseconds idle = kIdleLimit;
    // Called at the start and again after each non-empty chunk, so the limit measures silence, not
    // the length of the whole download.
    const auto rearm = [&watchdog, stalled, guard, idle] {
        watchdog.cancel();
        watchdog = Scheduler::current().singleShot(idle, guard.data(), [stalled, guard] {
            *stalled = true;
            // The flag is set before this call because abort can emit finished before it returns,
            // and fail must then report a stall.
            if (guard)
                guard->abort();
        });
    };
    // Stops the watchdog and names the cause. The stall is tested first, since the abort it
    // triggers would otherwise be reported as the reply's own error. A reply that no longer exists
    // comes next, because the last line reads from it.
    const auto fail = [&watchdog, stalled, guard]() -> HttpTransportError {
        watchdog.cancel();
        if (*stalled)
            return HttpTransportError(HttpTransportError::Kind::Timeout, QStringLiteral("the download stalled"));
        if (!guard)
            return HttpTransportError(HttpTransportError::Kind::Aborted, QStringLiteral("the download was closed"));
        return HttpTransportError(transportKindFor(guard->error()), guard->errorString());
    };
    rearm();

    // The head.
    while (guard && !guard->isFinished() && !guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_await watch.next();
    // The wait ended without a status: the reply is gone, or it finished before the server
    // answered.
    if (!guard || !guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // Built before the release, as it reads the error out of the reply.
        const HttpTransportError error = fail();
        if (guard)
            m_httpClient->release(reply);
        throw error;
    }
    const int status = guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        watchdog.cancel();
        m_httpClient->release(reply);
        TarvioApiException failure(TarvioApiException::Kind::httpStatus,
                                   QLatin1String(FailureMessages::kUpdateDownloadFailed), status);
        throw failure.shownAs(FailureMessages::updateDownloadStatus(status));
    }

    QString target;
    QString partial;
    // Making the folder or decoding the server's file name can throw. The watchdog and the reply
    // are then cleaned up before the exception goes on.
    try {
        const QString folder = DesktopAppPaths::updatesDirectory();
        AtomicFile::makePrivateFolder(folder);
        target = DesktopAppPaths::join(folder, resolvedFileName(guard->rawHeaderPairs(), address, info.versionCode));
        // Lies in the same folder as the target, so the rename at the end moves nothing between
        // drives.
        partial = target + QStringLiteral(".part");
    } catch (...) {
        watchdog.cancel();
        m_httpClient->release(reply);
        throw;
    }
    if (QFile::exists(partial))
        QFile::remove(partial);
    QFile file(partial);
    // Errors in the transfer are kept here and not thrown at once, so that releasing the reply,
    // closing the file and removing the partial happen in one place.
    std::exception_ptr failure;
    // A failed write of the partial file (a full disk): the user is told once, and the installer
    // already in place, if any, stays as it was.
    const auto writeFailed = [&](bool noSpace, const QString &reason) {
        KeptFileNotices::saveFailed(target, noSpace);
        failure = std::make_exception_ptr(
            FileSystemError(QStringLiteral("cannot write %1: %2").arg(partial, reason), noSpace));
    };
    // Unbuffered: each write reaches the file at once and says whether it did.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        writeFailed(file.error() == QFileDevice::ResourceError, file.errorString());
    else
        file.setPermissions(AtomicFile::kPrivateFile);
    const QVariant length = guard->header(QNetworkRequest::ContentLengthHeader);
    // Zero tells onProgress that the size is unknown; a negative length is treated the same way.
    const qint64 total = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
    qint64 received = 0;

    // Each round looks for a lost reply, then an error, then bytes, then the end. Bytes come
    // before the end test because a finished reply can still hold its last chunk, and after a
    // chunk the loop goes round without waiting until nothing is left to read.
    while (!failure) {
        if (!guard) {
            failure = std::make_exception_ptr(fail());
            break;
        }
        if (guard->error() != QNetworkReply::NoError) {
            failure = std::make_exception_ptr(fail());
            break;
        }
        const QByteArray chunk = guard->readAll();
        if (!chunk.isEmpty()) {
            // Only real bytes restart the limit; a wake that brings none does not.
            rearm();
            // A full disk first shows as a short write with no error; the rest names it.
            if (const auto unwritten = AtomicFile::writeAll(file, chunk.constData(), chunk.size())) {
                writeFailed(unwritten->noSpace, unwritten->reason);
                break;
            }
            // Counted after the write, so the progress shown is what has reached the file.
            received += chunk.size();
            if (onProgress)
                onProgress(AppUpdateDownloadProgress{received, total});
            continue;
        }
        if (guard->isFinished()) {
            // The stall flag counts even if the reply reports no error, so an aborted download is
            // not taken for a complete one.
            if (guard->error() != QNetworkReply::NoError || *stalled)
                failure = std::make_exception_ptr(fail());
            break;
        }
        co_await watch.next();
    }
    // Stopped before the disk work below, which may take longer than the idle limit.
    watchdog.cancel();
    if (guard)
        m_httpClient->release(reply);
    if (!failure) {
        // Synced before the rename, so the final name is not given to contents still waiting to be
        // written. A failure here is treated like any failed write.
        if (const auto unsynced = AtomicFile::syncToDisk(file))
            writeFailed(unsynced->noSpace, unsynced->reason);
    }
    // Closed before the removal or rename, which Windows can refuse for an open file.
    file.close();
    if (failure) {
        QFile::remove(partial);
        std::rethrow_exception(failure);
    }
    // QFile::rename does not overwrite, so an earlier installer of the same name has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(partial);
        throw FileSystemError(QStringLiteral("cannot replace %1").arg(target));
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw FileSystemError(QStringLiteral("cannot rename %1").arg(partial));
    }
    KeptFileNotices::saveSucceeded(target);
    co_return target;
}

// ---- launch ----

AppUpdateService::InstallerKind AppUpdateService::installerKindOf(const QString &path)
{
    // Judged by the ending alone, in any letter case. The order of the tests does not matter:
    // "setup.msix" does not end in ".msi".
    const QString lower = path.trimmed().toLower();
    if (lower.endsWith(QLatin1String(".msi")))
        return InstallerKind::WindowsInstaller;
    if (lower.endsWith(QLatin1String(".exe")))
        return InstallerKind::Program;
    if (lower.endsWith(QLatin1String(".msix")))
        return InstallerKind::Package;
    if (lower.endsWith(QLatin1String(".appinstaller")))
        return InstallerKind::AppInstaller;
    return InstallerKind::Other;
}

// The kinds for which launchInstaller runs the signature check; for the others trust stays empty
// or is set to Unavailable.
bool AppUpdateService::checksOwnSignature(InstallerKind kind)
{
    return kind == InstallerKind::WindowsInstaller || kind == InstallerKind::Program || kind == InstallerKind::Package;
}

// Decides without touching the file. An empty trust means that no check was made: for an App
// Installer file that is the normal case and it is handed over, for a program it ends at Show. A
// program found Unsigned gets RunMarkedFromInternet, and one found Untrusted gets Refuse.
AppUpdateService::InstallerStep AppUpdateService::installerStep(InstallerKind kind,
                                                                std::optional<InstallerVerifier::Trust> trust)
{
    using Trust = InstallerVerifier::Trust;
    if (kind == InstallerKind::Other)
        return InstallerStep::Open;
    if (trust == Trust::Untrusted)
        return InstallerStep::Refuse;
    if (trust == Trust::Unavailable)
        return InstallerStep::Show;
    // An App Installer file is plain XML: it has no signature of its own, and the App Installer
    // checks the package it names before installing anything.
    if (kind == InstallerKind::AppInstaller)
        return InstallerStep::HandToAppInstaller;
    if (trust == Trust::Trusted)
        return InstallerStep::Run;
    if (trust == Trust::Unsigned)
        return InstallerStep::RunMarkedFromInternet;
    return InstallerStep::Show; // never started unchecked
}

// Failures do not leave as exceptions: a missing file, a failed start or anything thrown inside
// gives the default result.
QCoro::Task<AppUpdateLaunchResult> AppUpdateService::launchInstaller(QString file)
{
    const QString path = file.trimmed();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        co_return AppUpdateLaunchResult{};
    try {
        const InstallerKind kind = installerKindOf(path);
        InstallerVerifier &verifier = InstallerVerifier::current();
        // Stays empty for Other files, and for App Installer files where signatures can be
        // checked.
        std::optional<InstallerVerifier::Trust> trust;
        if (checksOwnSignature(kind))
            trust = verifier.verify(path);
        else if (kind == InstallerKind::AppInstaller && !verifier.available())
            trust = InstallerVerifier::Trust::Unavailable;
        InstallerStep step = installerStep(kind, trust);
        // The mark is written only for this step, and the file is opened only if the mark is in
        // place.
        if (step == InstallerStep::RunMarkedFromInternet && !verifier.markFromInternet(path))
            step = InstallerStep::Show; // the user starts it from its folder, where the system asks

        ProcessLauncher &launcher = DesktopSystemShell::launcher();
        bool started = false;
        // Refuse, Show and Open return from inside the switch; the starting steps set started and
        // share the ending below.
        switch (step) {
        case InstallerStep::Refuse:
            // Removed so that the rejected file cannot be started later from the updates folder.
            QFile::remove(path);
            co_return AppUpdateLaunchResult{false, false, kUntrustedMessage};
        case InstallerStep::Show: {
            // Nothing is run unchecked: the user is shown the file instead.
            const bool shown = co_await DesktopSystemShell::revealPath(path);
            if (!shown)
                co_return AppUpdateLaunchResult{};
            co_return AppUpdateLaunchResult{true, false, kOpenedMessage};
        }
        case InstallerStep::Open: {
            // Anything else (scripts included) is handed to the system shell, which opens
            // documents and only shows programs and scripts.
            const bool opened = co_await DesktopSystemShell::openFile(path);
            if (!opened)
                co_return AppUpdateLaunchResult{};
            co_return AppUpdateLaunchResult{true, false, kOpenedMessage};
        }
        case InstallerStep::Run: {
            const QString native = QDir::toNativeSeparators(path);
            // An .msi is not a program itself, so msiexec installs it with /i. A package goes to
            // the shell, which knows its handler.
            if (kind == InstallerKind::WindowsInstaller)
                started = launcher.startDetached(QStringLiteral("msiexec"), {QStringLiteral("/i"), native});
            else if (kind == InstallerKind::Program)
                started = launcher.startDetached(native, {});
            else
                started = launcher.openLocalPath(path);
            break;
        }
        case InstallerStep::RunMarkedFromInternet:
        case InstallerStep::HandToAppInstaller:
            // Through the shell's open action: a process started directly would skip the check
            // the mark asks for, and an App Installer file opens in the App Installer.
            started = launcher.openLocalPath(path);
            break;
        }
        if (!started)
            co_return AppUpdateLaunchResult{};
        // The second flag is true only here, where an installer was really started; the shown and
        // opened cases leave it false and carry a message.
        co_return AppUpdateLaunchResult{true, true, std::nullopt};
    } catch (...) {
        co_return AppUpdateLaunchResult{};
    }
}
