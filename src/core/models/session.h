#pragma once

#include <QString>
#include <boost/json/value.hpp>
#include <optional>

// The signed-in user.
struct Session
{
    qint64 userId = 0;
    QString sessionToken;
    std::optional<QString> expires;

    bool isValid() const { return userId > 0 && !sessionToken.trimmed().isEmpty(); }

    boost::json::value toJson() const;
    // Lenient: none unless the value is an object with a positive integer "userId" (or decimal
    // text) and a non-blank "sessionToken".
    static std::optional<Session> fromJson(const boost::json::value &value);

    friend bool operator==(const Session &, const Session &) = default;
};
