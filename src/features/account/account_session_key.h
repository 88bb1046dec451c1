#pragma once

#include "core/models/session.h"

#include <QString>
#include <optional>

// What an account section's state starts over on: the trimmed API base, the session's user id and
// its token (none for both without a session). A new expiry text alone changes nothing.
struct AccountSessionKey
{
    QString base;
    std::optional<qint64> userId;
    std::optional<QString> token;

    static AccountSessionKey of(const QString &apiBase, const std::optional<Session> &session)
    {
        AccountSessionKey key{apiBase.trimmed(), std::nullopt, std::nullopt};
        if (session) {
            key.userId = session->userId;
            key.token = session->sessionToken;
        }
        return key;
    }
    // The key of a state's parameters (their apiBase and session).
    template<typename Params>
    static AccountSessionKey of(const Params &params)
    {
        return of(params.apiBase, params.session);
    }
    friend bool operator==(const AccountSessionKey &, const AccountSessionKey &) = default;
};
