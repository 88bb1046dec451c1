#include "core/services/update/app_update_service.h"
#include "core/json/json_text.h"

#include <QRegularExpression>
#include <limits>

namespace {

std::optional<boost::json::object> _decodeObject(const QString &body)
{
    std::optional<boost::json::value> value = JsonText::tryParse(body);
    if (!value || !value->is_object())
        return std::nullopt;
    return std::move(value->get_object());
}

std::optional<QString> _normalizeString(const boost::json::value *value)
{
    if (!value)
        return std::nullopt;
    const QString text = JsonText::textForm(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

qint64 _toInt(const boost::json::value *value)
{
    if (!value)
        return 0;
    if (value->is_int64())
        return std::max<qint64>(0, value->get_int64());
    if (value->is_uint64())
        return qint64(std::min<std::uint64_t>(value->get_uint64(), std::uint64_t(std::numeric_limits<qint64>::max())));
    const QString text = JsonText::textForm(*value).trimmed();
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok && n >= 0 ? n : 0;
}

bool readForce(const boost::json::value *value)
{
    if (!value)
        return false;
    if (value->is_bool())
        return value->get_bool();
    const QString text = JsonText::textForm(*value).trimmed().toLower();
    return text == u"1" || text == u"true" || text == u"yes" || text == u"on";
}

} // namespace

AppUpdateService::AppUpdateService()
    : m_apiClient(std::make_unique<TarvioApiClient>(new HttpClient())), m_httpClient(std::make_unique<HttpClient>())
{
}

AppUpdateService::~AppUpdateService() = default;

AppUpdateInfo AppUpdateService::readUpdateInfo(const boost::json::object &root, qint64 runningCode)
{
    AppUpdateInfo info;
    const boost::json::value *version = JsonText::find(root, "version");
    const qint64 remote = version ? AppVersioning::parseVersionCode(*version) : 0;
    info.updateAvailable = remote > 0 && (runningCode == 0 || remote > runningCode);
    info.force = readForce(JsonText::find(root, "force"));
    info.versionCode = remote;
    info.updateUrl = _normalizeString(JsonText::find(root, "update_url"));
    info.sizeMb = _toInt(JsonText::find(root, "size"));
    info.changelog = _normalizeString(JsonText::find(root, "changelog"));
    return info;
}

QCoro::Task<AppUpdateInfo> AppUpdateService::checkForUpdate(QString apiBase)
{
    setApiBase(apiBase);
    const std::optional<AppPackageVersion> running = co_await AppVersioning::loadPackageVersion();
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
    const std::optional<boost::json::object> root = _decodeObject(body);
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
