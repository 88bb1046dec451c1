// Sign-in, registration, sign-out and the session probe.
#include "core/services/desktop_api_service.h"

#include "core/json/lenient.h"
#include "core/json/json_text.h"
#include "core/network/session_invalidation.h"

namespace json = boost::json;
using namespace Lenient;

namespace {

using Endpoint = DesktopApiService::Endpoint;
using RouteFallback = DesktopApiService::RouteFallback;

// Routes for signing in and out. login and registerAccount send no session headers, as there is no
// session yet; logout and probeSession add them from the session they are given.
const Endpoint kLogin{QStringLiteral("POST"), {QStringLiteral("/login")}};
const Endpoint kRegister{QStringLiteral("POST"), {QStringLiteral("/register")}};
const Endpoint kLogout{
    QStringLiteral("POST"), {QStringLiteral("/logout"), QStringLiteral("/logoutTv")}, RouteFallback::OnNotFound};
const Endpoint kProbe{QStringLiteral("GET"), {QStringLiteral("/userData")}};

// Shown when the server accepts the sign-in but its reply lacks a usable user id or token.
const QString kIncompleteLogin = QStringLiteral("پاسخ لاگین ناقص است");
const QString kLoginFailed = QStringLiteral("خطا در ورود");

} // namespace

// Turns a sign-in reply into a result. A result with ok set always holds a session with a positive
// user id and a non-empty token; each failure carries a message and no session.
AuthLoginResult DesktopApiService::parseLogin(const QString &body)
{
    const auto root = decodeObject(body);
    if (!root)
        return AuthLoginResult{false, kInvalidReply, std::nullopt};
    const bool accepted = readFlag(pickValue(&*root, {"flag"}));
    const auto message = pickString(&*root, {"message"});
    // The server's own message goes first, and the general text stands in only when there is none.
    if (!accepted)
        return AuthLoginResult{false, message ? message : kLoginFailed, std::nullopt};
    const auto userId = readInt(pickValue(&*root, {"userID", "user_id"}));
    // Trimmed before the check below, so a token of nothing but spaces counts as missing.
    const QString token = readRawText(pickValue(&*root, {"session_token", "sessionToken"})).trimmed();
    const QString expires = readRawText(pickValue(&*root, {"expires"}));
    // An accepted flag alone is not enough: a user id of 0 or an empty token would make a session
    // that later requests cannot use. The expiry is optional and is not checked.
    if (!userId || *userId <= 0 || token.isEmpty())
        return AuthLoginResult{false, kIncompleteLogin, std::nullopt};
    return AuthLoginResult{true, message, Session{*userId, token, expires}};
}

QCoro::Task<AuthLoginResult> DesktopApiService::login(QString apiBase, QString username, QString password)
{
    json::object body;
    body["username"] = JsonText::toJsonString(username);
    body["password"] = JsonText::toJsonString(password);
    body["platform"] = "win";
    RequestParts parts;
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kLogin, apiBase, std::move(parts));
    co_return parseLogin(reply);
}

// Registers and tries to end up signed in. The reply is read as a sign-in first, then as a plain
// success or failure, and only a registration that succeeded without a session leads to a second
// request through login.
QCoro::Task<AuthLoginResult> DesktopApiService::registerAccount(QString apiBase, QString username, QString email,
                                                                QString password, std::optional<QString> mobile)
{
    json::object body;
    body["username"] = JsonText::toJsonString(username);
    body["email"] = JsonText::toJsonString(email);
    body["password"] = JsonText::toJsonString(password);
    body["platform"] = "win";
    const QString phone = mobile.value_or(QString()).trimmed();
    // A blank number is left out altogether; otherwise the trimmed number goes out under both key
    // names.
    if (!phone.isEmpty()) {
        body["mobile"] = JsonText::toJsonString(phone);
        body["phone"] = JsonText::toJsonString(phone);
    }
    RequestParts parts;
    parts.bodyJson = bodyText(body);
    const QString reply = co_await send(kRegister, apiBase, std::move(parts));

    AuthLoginResult direct = parseLogin(reply);
    if (direct.ok && direct.session)
        co_return direct;
    const SimpleActionResult registered = parseSimple(reply);
    if (!registered.ok)
        co_return AuthLoginResult{false, registered.message, std::nullopt};
    // Registered, but the reply holds no usable session: sign in with the same credentials.
    AuthLoginResult signedIn = co_await login(apiBase, username, password);
    if (signedIn.ok)
        co_return signedIn;
    // The account exists but the sign-in failed, so ok is false and no session is returned. The
    // registration message is preferred, as it tells the user what did succeed; the sign-in error
    // fills in when there is none.
    co_return AuthLoginResult{false, registered.message ? registered.message : signedIn.message, std::nullopt};
}

// The session goes along twice: as headers on the request and as the argument sendAction takes.
QCoro::Task<SimpleActionResult> DesktopApiService::logout(QString apiBase, Session session)
{
    json::object body;
    body["scope"] = "current";
    body["platform"] = "win";
    RequestParts parts;
    parts.headers = sessionHeaders(session);
    parts.bodyJson = bodyText(body);
    co_return co_await sendAction(kLogout, apiBase, std::move(parts), session);
}

// Answers whether the session may be kept. False needs a definite verdict from
// SessionInvalidationDetector on a reply or an error with a known status; a failure without one
// gives true, so a dropped connection does not sign the user out.
QCoro::Task<bool> DesktopApiService::probeSession(QString apiBase, Session session)
{
    RequestParts parts;
    parts.query = {{QStringLiteral("userID"), QString::number(session.userId)}};
    parts.headers = sessionHeaders(session);
    std::optional<TarvioApiException> failure;
    try {
        // send returns only the text, so a reply that arrives without an exception is judged as
        // status 200. Its body can still say that the session is over.
        const QString reply = co_await send(kProbe, apiBase, std::move(parts));
        co_return !SessionInvalidationDetector::shouldInvalidateFromProbeResponse(reply, 200);
    } catch (const TarvioApiException &e) {
        failure = e;
    } catch (...) {
        // Any other doubt keeps the session.
        co_return true;
    }
    // The exception's own status goes first, then one derived from its code. With neither there is
    // no answer from the server to judge, and the session stays.
    std::optional<int> status = failure->statusCode;
    if (!status)
        status = statusCodeFromException(failure->code);
    if (!status)
        co_return true;
    co_return !SessionInvalidationDetector::shouldInvalidateFromProbeResponse(failure->body, *status);
}
