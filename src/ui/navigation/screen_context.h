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

    // The shell's sign-in page, asked for by `owner` and not waited for (nothing once the navigator
    // has gone).
    void requireLogin(const QObject *owner) const;
    // A title page over the shell, asked for by `from` (nothing once the navigator has gone).
    void showTitle(QWidget *from, TitleRef title) const;
};
