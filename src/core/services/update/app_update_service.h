#pragma once

#include "core/network/http_client.h"
#include "core/network/failure_messages.h"
#include "core/network/tarvio_api_client.h"
#include "core/version/app_versioning.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

// What "/updateapp" offers.
struct AppUpdateInfo
{
    bool updateAvailable = false;
    bool force = false;
    qint64 versionCode = 0;
    std::optional<QString> updateUrl;
    qint64 sizeMb = 0;
    std::optional<QString> changelog;

    bool hasDownloadUrl() const { return updateUrl && !updateUrl->trimmed().isEmpty(); }
    QString targetDisplayVersion() const { return AppVersioning::formatVersionCode(versionCode); }
};

// Progress of an installer download.
struct AppUpdateDownloadProgress
{
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0; // 0: the answer gave no length
};

// How starting the installer went.
struct AppUpdateLaunchResult
{
    bool launched = false;
    bool exitApp = false;
    std::optional<QString> message;
};

// The platform's check of a downloaded installer: whether it carries a valid code signature
// (Windows checks Authenticode; where the platform has no such check the answer is Unavailable),
// and the mark that hands a file without one to the system's own check. Tests install a fake.
class InstallerVerifier
{
public:
    // Trusted: signed and valid. Untrusted: a signature is there and does not hold (tampered,
    // revoked, distrusted, unreadable). Unsigned: no signature at all. Unavailable: the platform
    // checks nothing.
    enum class Trust { Trusted, Untrusted, Unsigned, Unavailable };
    virtual ~InstallerVerifier() = default;
    virtual Trust verify(const QString &path) = 0;
    // Whether this platform checks signatures at all (when not, verify answers Unavailable).
    virtual bool available() const = 0;
    // Marks the file as coming from the internet, as a browser marks what it downloads, so that
    // the system asks the user before it runs; false when the file could not be marked.
    virtual bool markFromInternet(const QString &path) = 0;

    // The Windows check's answer: WinVerifyTrust's result and, for "no signature", the thread's
    // last error, which tells a file without a signature from one whose signature is unreadable.
    static Trust trustOfVerifyResult(quint32 status, quint32 lastError);
    // What markFromInternet writes into the file's "Zone.Identifier" stream.
    static const QByteArray kInternetZoneMark;

    // The verifier in force (the platform's unless a test installed another; not owned).
    static InstallerVerifier &current();
    static void install(InstallerVerifier *verifier);
};

// Asks the service whether a newer version exists, downloads its installer and starts it.
class AppUpdateService
{
public:
    // Silence allowed between bytes of the installer.
    static constexpr auto kIdleLimit = std::chrono::milliseconds(45'000);

    AppUpdateService();
    ~AppUpdateService();
    AppUpdateService(const AppUpdateService &) = delete;
    AppUpdateService &operator=(const AppUpdateService &) = delete;

    // The offer for the running version; throws TarvioApiException (the client's, or the updater's own
    // with its Persian message: "UPDATE_VERSION_UNKNOWN", "UPDATE_ANSWER_INVALID").
    QCoro::Task<AppUpdateInfo> checkForUpdate(QString apiBase);
    // Disposes the API client, then closes the download client.
    QCoro::Task<> dispose();

    // Downloads the offered installer into the updates folder (through a ".part" file), reporting
    // progress after every chunk; returns the finished file's path. Fails with TarvioApiException (with
    // its Persian message) for a missing or refused address or an error status, else with the
    // underlying error. Only
    // https addresses are fetched (http too when the API base is a loopback address), and a body
    // that stays silent for the idle limit fails.
    QCoro::Task<QString> downloadUpdate(AppUpdateInfo info, std::function<void(AppUpdateDownloadProgress)> onProgress);
    // Starts the installer the way its kind and its signature need; never fails.
    QCoro::Task<AppUpdateLaunchResult> launchInstaller(QString file);

    // The kinds of downloaded file that launchInstaller tells apart, by the name's ending.
    enum class InstallerKind { WindowsInstaller, Program, Package, AppInstaller, Other };
    // What launchInstaller does with one: refuse it (deleted, with kUntrustedMessage); show it in
    // its folder (nothing can be checked); start it; mark it as coming from the internet and open
    // it through the system, whose own check asks the user; hand it to the system's App Installer
    // (which checks the package's signature itself); open it through the system shell.
    enum class InstallerStep { Refuse, Show, Run, RunMarkedFromInternet, HandToAppInstaller, Open };
    static InstallerKind installerKindOf(const QString &path);
    // Whether the kind's own code signature is checked before it is started.
    static bool checksOwnSignature(InstallerKind kind);
    // The step for a kind and the check's answer (none where the file's own signature is not read).
    static InstallerStep installerStep(InstallerKind kind, std::optional<InstallerVerifier::Trust> trust);

    // The API base the offer came from (checkForUpdate records it).
    void setApiBase(const QString &apiBase) { m_apiBase = apiBase.trimmed(); }
    // Reads an answer of "/updateapp" for the running version code (its fuzz target reads it too).
    static AppUpdateInfo readUpdateInfo(const boost::json::object &root, qint64 runningCode);
    // The installer's file name from the answer's headers, its address and the offered code.
    static QString resolvedFileName(const QList<QPair<QByteArray, QByteArray>> &headers, const QUrl &address,
                                    qint64 versionCode);
    static std::optional<QString> fileNameFromContentDisposition(const QString &value);
    static std::optional<QString> fileNameFromUrl(const QUrl &address);
    // Cleans a name for the file system; a name that is unsafe to use gives `fallback`.
    static QString sanitizeFileName(const QString &name, const QString &fallback);
    static QString defaultFileName(qint64 versionCode);

    static const QString kOpenedMessage;
    static const QString kUntrustedMessage;

private:
    std::unique_ptr<TarvioApiClient> m_apiClient;
    std::unique_ptr<HttpClient> m_httpClient;
    QString m_apiBase;
};
