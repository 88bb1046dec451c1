#pragma once

#include "core/storage/persisted_state_store.h"
#include "core/services/desktop_api_service.h"
#include "run_task.h"

#include <QString>

// Signs the sample service's ready-made account in and stores its session in config.json of the
// current home, as the sign-in page leaves it. False when the sign-in failed.
inline bool storeDemoSession(const QString &base)
{
    DesktopApiService api;
    const AuthLoginResult login = TestTasks::run(api.login(base, QStringLiteral("demo"), QStringLiteral("tarvio123")));
    TestTasks::run(api.dispose());
    if (!login.ok || !login.session)
        return false;
    PersistedState state = PersistedStateStore().loadNow();
    state.session = *login.session;
    PersistedStateStore().saveNow(state);
    return true;
}
