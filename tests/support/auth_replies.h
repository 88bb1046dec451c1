#pragma once

#include "reply_hold.h"
#include "scripted_server.h"

#include <QByteArray>
#include <QString>
#include <boost/json.hpp>
#include <memory>
#include <string_view>

// What the sign-in page's tests share: the service's answers (a sign-in that opens a session, a
// recovery step taken, the easy login's offer and its polls) and what the page sent in a body.
namespace AuthReplies {

// A sign-in that opens the session of user 42.
constexpr auto kSignedIn = R"({"flag":"1","userID":"42","session_token":"tok-42","expires":"2099-01-01"})";

// A recovery step the service took.
constexpr auto kOk = R"({"flag":true})";

// The text of a field of a JSON body, or "<absent>".
inline QString bodyValue(const QByteArray &body, const char *key)
{
    const boost::json::value v = boost::json::parse(std::string_view(body.constData(), size_t(body.size())));
    const boost::json::value *field = v.as_object().if_contains(key);
    return field && field->is_string() ? QString::fromUtf8(field->as_string().c_str()) : QStringLiteral("<absent>");
}

// The JSON body of a request the page sent.
inline boost::json::object body(const ScriptedServer::Request &request)
{
    return boost::json::parse(std::string_view(request.body.constData(), size_t(request.body.size()))).as_object();
}

// The easy login's offer: the address the QR shows, its lifetime in seconds, the code and token
// the polls carry.
inline QByteArray offer(const QString &url, int lifetime = 180, const QString &code = QStringLiteral("123456"),
                        const QString &token = QStringLiteral("tok-a"))
{
    return QStringLiteral(R"({"status":true,"data":{"url":"%1","code":"%2","token":"%3","expires_in":%4}})")
        .arg(url, code, token)
        .arg(lifetime)
        .toUtf8();
}

constexpr auto kPending = R"({"flag":false,"status":"pending","message":"در انتظار تایید"})";
constexpr auto kConfirmed =
    R"({"flag":true,"status":"confirmed","userID":42,"session_token":"qr-tok","message":"ورود با موفقیت انجام شد"})";

// Every poll answers pending but the nth, which the hold keeps back until the test lets it go and
// which then answers with heldAnswer.
inline void holdPoll(ScriptedServer &server, const std::shared_ptr<ReplyHold> &hold, int nth, const char *heldAnswer)
{
    auto polls = std::make_shared<int>(0);
    server.handle(QStringLiteral("POST"), QStringLiteral("/qrLoginCheck"),
                  [polls, hold, nth, heldAnswer](const ScriptedServer::Request &r) {
                      if (++*polls == nth)
                          return ReplyHold::answer(hold, ScriptedServer::Reply::json(200, heldAnswer))(r);
                      return ScriptedServer::Reply::json(200, kPending);
                  });
}

} // namespace AuthReplies
