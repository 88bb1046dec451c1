/*
 * Asks the service for an update offer, compares it with the running version and turns the JSON
 * answer into an AppUpdateInfo. checkForUpdate loads the running version, sends the signed request
 * and hands the decoded object to readUpdateInfo, which uses no service state and so can be called
 * alone. Two clients are held, and dispose shuts both down.
 */
#include "core/services/update/app_update_service.h"
#include "core/json/json_text.h"
#include "core/json/lenient.h"

AppUpdateService::AppUpdateService()
    : m_apiClient(std::make_unique<TarvioApiClient>(new HttpClient())), m_httpClient(std::make_unique<HttpClient>())
{ }

AppUpdateService::~AppUpdateService() = default;

AppUpdateInfo AppUpdateService::readUpdateInfo(const boost::json::object &root, qint64 runningCode)
{
    AppUpdateInfo info;
    const boost::json::value *version = JsonText::find(root, "version");
    // An answer without a version reads as code 0, which the next line never offers.
    const qint64 remote = version ? AppVersioning::parseVersionCode(*version) : 0;
    // With running code 11, a remote 12 is offered and a remote 11 is not; running code 0 takes
    // any remote code above 0.
    info.updateAvailable = remote > 0 && (runningCode == 0 || remote > runningCode);
    info.force = Lenient::readAck(JsonText::find(root, "force"));
    info.versionCode = remote;
    info.updateUrl = Lenient::readText(JsonText::find(root, "update_url"));
    info.sizeMb = Lenient::readCountOrZero(JsonText::find(root, "size"));
    info.changelog = Lenient::readText(JsonText::find(root, "changelog"));
    return info;
}

QCoro::Task<AppUpdateInfo> AppUpdateService::checkForUpdate(QString apiBase)
{
    setApiBase(apiBase);
    const std::optional<AppPackageVersion> running = co_await AppVersioning::loadPackageVersion();
    // Stops before any request goes out: the query below dereferences running for both its text
    // and its code.
    if (!running)
        throw TarvioApiException::withFixedMessage(TarvioApiException::Kind::serviceCode,
                                                   FailureMessages::kUpdateVersionUnknown);
    SignedRequestInput input;
    input.apiBase = apiBase;
    input.path = QStringLiteral("/updateapp");
    input.method = QStringLiteral("GET");
    input.query = {
        {QStringLiteral("platform"), QStringLiteral("win")},
        {QStringLiteral("version"), running->version},
        {QStringLiteral("version_code"), QString::number(running->versionCode)},
        {QStringLiteral("version_name"), running->version},
    };
    const QString body = co_await m_apiClient->signedRequest(input);
    const std::optional<boost::json::object> root = Lenient::decodeObject(body);
    if (!root)
        throw TarvioApiException::withFixedMessage(TarvioApiException::Kind::unreadableAnswer,
                                                   FailureMessages::kUpdateAnswerInvalid);
    co_return readUpdateInfo(*root, running->versionCode);
}

QCoro::Task<> AppUpdateService::dispose()
{
    co_await m_apiClient->dispose();
    m_httpClient->close();
}
