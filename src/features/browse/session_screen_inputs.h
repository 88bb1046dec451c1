#pragma once

#include "core/models/session.h"

#include <QString>
#include <optional>

class DesktopApiService;

// What the shell hands a section that lists the signed-in user's titles (history, watchlist): the
// API base (untrimmed), the shell's service (not owned), the session of the moment and the refresh
// counter that the shell bumps when the section is chosen or a title page closes.
struct SessionScreenInputs
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
    int refreshTick = 0;

    bool hasValidSession() const { return session && session->isValid(); }
    // Whether these inputs, handed in after `earlier`, start the list over: another session key
    // (SessionKey) or refresh counter.
    bool startsOverFrom(const SessionScreenInputs &earlier) const;
};
