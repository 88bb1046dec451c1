// Password recovery by an e-mailed code, and easy login by QR code.
#include "core/services/desktop_api_service.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"

#include <limits>

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;

// Recovery takes three calls in turn: sendRecoveryEmail asks for a code, verifyRecoveryCode sends
// it back, and changePassword sends it once more with the new password. Nothing is kept between
// them, so the caller must hold the email and code and pass them again. QR login has two steps:
// fetchEasyLoginQr gets an offer with a url, code and token, and checkEasyLogin asks whether that
// offer was confirmed, giving a session once it was.
const Endpoint kForgetPass{QStringLiteral("POST"), {QStringLiteral("/forgetPass")}};
const Endpoint kConfirmCode{QStringLiteral("POST"), {QStringLiteral("/confrimCode")}};
const Endpoint kChangePass{QStringLiteral("POST"), {QStringLiteral("/changePass")}};
const Endpoint kQrData{QStringLiteral("GET"), {QStringLiteral("/Qrdata")}};
const Endpoint kQrLoginCheck{QStringLiteral("POST"), {QStringLiteral("/qrLoginCheck")}};

// In seconds; stands in when the reply gives no lifetime or one that cannot be used.
constexpr int kDefaultOfferSeconds = 180;

// The service takes the code as a number: "01234" goes out as 1234, a text that is not an integer as 0.
qint64 codeNumber(const QString &code)
{
    const json::value text = JsonText::toJsonString(code);
    return readInt(&text).value_or(0);
}

} // namespace

// The url is the one required field: without it there is no offer. A missing code or token is left
// empty.
std::optional<EasyLoginQrData> DesktopApiService::parseEasyLoginQr(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return std::nullopt;
    // The fields may sit under "data" or at the root. The choice is made once for all of them, so
    // when "data" is an object the root is not consulted.
    const json::object *source = asMap(JsonText::find(*root, "data"));
    if (!source)
        source = &*root;
    const auto url = pickString(source, {"url"});
    if (!url)
        return std::nullopt;
    const qint64 seconds = readInt(pickValue(source, {"expires_in"})).value_or(kDefaultOfferSeconds);
    EasyLoginQrData offer;
    offer.url = *url;
    offer.code = pickString(source, {"code"}).value_or(QString());
    offer.token = pickString(source, {"token"}).value_or(QString());
    // The range is checked on the 64-bit value before it is narrowed to int. An "expires_in" of 0
    // or of 3000000000 both give 180, while 60 is kept.
    offer.expiresInSeconds =
        seconds > 0 && seconds <= std::numeric_limits<int>::max() ? int(seconds) : kDefaultOfferSeconds;
    return offer;
}

// The result is true only when the reply's flag is set and the same body also yields a session. In
// the other cases the message and status are still passed on, so a waiting offer can be told from
// a refused one where the service says so.
EasyLoginCheckResult DesktopApiService::parseEasyLoginCheck(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return EasyLoginCheckResult{false, DesktopApiService::kInvalidReply, std::nullopt, std::nullopt};
    const bool confirmed = readFlag(pickValue(&*root, {"flag"}));
    const auto message = pickString(&*root, {"message"});
    // Lower-cased so that callers can compare it without regard to the service's spelling.
    auto status = pickString(&*root, {"status"});
    if (status)
        status = status->toLower();
    if (confirmed) {
        // The confirming reply is also a login reply, so the ordinary login parser reads the
        // session from it. A set flag without a usable session falls through to the unconfirmed
        // result below.
        AuthLoginResult login = DesktopApiService::parseLogin(body);
        if (login.ok && login.session)
            return EasyLoginCheckResult{true, login.message, status, login.session};
    }
    return EasyLoginCheckResult{false, message, status, std::nullopt};
}

QCoro::Task<SimpleActionResult> DesktopApiService::sendRecoveryEmail(QString apiBase, QString email)
{
    json::object body;
    body["email"] = JsonText::toJsonString(email);
    RequestParts parts;
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kForgetPass, apiBase, std::move(parts));
    co_return parseSimple(reply);
}

// Reports only whether the service accepted the code. No proof of it is returned here, which is
// why changePassword needs the code again.
QCoro::Task<SimpleActionResult> DesktopApiService::verifyRecoveryCode(QString apiBase, QString code, QString email)
{
    json::object body;
    body["email"] = JsonText::toJsonString(email);
    body["code"] = codeNumber(code);
    RequestParts parts;
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kConfirmCode, apiBase, std::move(parts));
    co_return parseSimple(reply);
}

QCoro::Task<SimpleActionResult> DesktopApiService::changePassword(QString apiBase, QString code, QString email,
                                                                  QString newPassword)
{
    json::object body;
    body["email"] = JsonText::toJsonString(email);
    body["code"] = codeNumber(code);
    // The password goes out exactly as typed. Trimming it, as other fields are trimmed, would
    // change a password that begins or ends with a space.
    body["password"] = JsonText::toJsonString(newPassword);
    RequestParts parts;
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kChangePass, apiBase, std::move(parts));
    co_return parseSimple(reply);
}

QCoro::Task<std::optional<EasyLoginQrData>> DesktopApiService::fetchEasyLoginQr(QString apiBase)
{
    const QString reply = co_await send(kQrData, apiBase, RequestParts());
    co_return parseEasyLoginQr(reply);
}

QCoro::Task<EasyLoginCheckResult> DesktopApiService::checkEasyLogin(QString apiBase, QString code, QString token)
{
    json::object body;
    // A blank token or code is left out of the body instead of being sent as an empty string, so
    // either one can be used alone.
    if (!token.trimmed().isEmpty())
        body["token"] = JsonText::toJsonString(token.trimmed());
    if (!code.trimmed().isEmpty())
        body["code"] = JsonText::toJsonString(code.trimmed());
    RequestParts parts;
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kQrLoginCheck, apiBase, std::move(parts));
    co_return parseEasyLoginCheck(reply);
}
