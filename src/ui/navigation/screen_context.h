#pragma once

#include "core/models/session.h"
#include "ui/navigation/navigator.h"

#include <QPointer>
#include <QString>
#include <optional>

class DesktopApiService;

// What every screen of the shell receives: the API base (untrimmed, as the shell has it), the
// shell's shared API service, the session of the moment and the navigator.
struct ScreenContext
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    std::optional<Session> session;
    QPointer<Navigator> navigator;
};
