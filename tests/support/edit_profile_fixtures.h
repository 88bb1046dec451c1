#pragma once

#include "core/models/session.h"
#include "scripted_server.h"

#include <QByteArray>
#include <QString>
#include <boost/json.hpp>
#include <optional>

// What the profile section's tests share: the signed-in user, the profile the server gives unless a
// test says otherwise, and the body of the last save the section sent.
namespace EditProfileFixtures {

inline const Session kUser{1001, QStringLiteral("tok"), std::nullopt};

inline const QByteArray kProfile =
    R"({"first_name":"سارا","last_name":"رضایی","mobile":"0912","gender":"man","display_name":"سارا","email":"a@b.co"})";

// The JSON body of the last request to the path.
inline boost::json::object lastBody(const ScriptedServer &server, const QString &path)
{
    return boost::json::parse(server.requestsTo(path).last().body.toStdString()).as_object();
}

} // namespace EditProfileFixtures
