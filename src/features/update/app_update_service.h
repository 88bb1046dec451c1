#pragma once

#include "core/network/http_client.h"
#include "core/network/tarvio_api_client.h"
#include "core/version/app_versioning.h"

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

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

// A failed update operation; the message is Persian and shown to the user as it is.
class AppUpdateException : public std::runtime_error
{
public:
    explicit AppUpdateException(const QString &message) : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
};

// Asks the service whether a newer version exists.
class AppUpdateService
{
public:
    AppUpdateService();
    ~AppUpdateService();
    AppUpdateService(const AppUpdateService &) = delete;
    AppUpdateService &operator=(const AppUpdateService &) = delete;

    // The offer for the running version; throws AppUpdateException or TarvioApiException.
    QCoro::Task<AppUpdateInfo> checkForUpdate(QString apiBase);
    // Disposes the API client, then closes the download client.
    QCoro::Task<> dispose();

    // Reads an answer of "/updateapp" for the running version code (exposed for tests).
    static AppUpdateInfo readUpdateInfo(const boost::json::object &root, qint64 runningCode);

private:
    std::unique_ptr<TarvioApiClient> m_apiClient;
    std::unique_ptr<HttpClient> m_httpClient;
};
