#pragma once

#include "core/models/session.h"

#include <QString>
#include <optional>

// What a signed-in screen's state starts over on when new inputs come: the trimmed API base, the
// session's user id and its trimmed token (no session is a key of its own). A new expiry alone, or
// blanks around the base or the token, change nothing; another user, a signing in or out, or a new
// token of the same user start the screen over.
struct SessionKey
{
    QString base;
    std::optional<qint64> userId;
    std::optional<QString> token;

    static SessionKey of(const QString &apiBase, const std::optional<Session> &session)
    {
        SessionKey key{apiBase.trimmed(), std::nullopt, std::nullopt};
        if (session) {
            key.userId = session->userId;
            key.token = session->sessionToken.trimmed();
        }
        return key;
    }
    // The key of a state's inputs (their apiBase and session).
    template<typename Inputs>
    static SessionKey of(const Inputs &inputs)
    {
        return of(inputs.apiBase, inputs.session);
    }
    friend bool operator==(const SessionKey &, const SessionKey &) = default;
};
