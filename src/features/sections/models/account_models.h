#pragma once

#include "core/models/session.h"

#include <QString>
#include <optional>

// The outcome of a sign-in or a registration.
struct AuthLoginResult
{
    // Whether the user is now signed in.
    bool ok = false;
    // The server's message, or one of the service's fixed texts.
    std::optional<QString> message;
    // The new session; present exactly when ok holds.
    std::optional<Session> session;
};
