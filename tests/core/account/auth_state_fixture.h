#pragma once

#include "core/async/detached.h"
#include "core/models/session.h"
#include "core/network/http_client.h"
#include "core/services/desktop_api_service.h"
#include "features/account/auth_desktop_screen_state.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "scripted_server.h"
#include "settle.h"
#include "test_home.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

#include <QCoroTask>

// The sign-in page's state on its own, as the page holds it: the shell's service, the sessions it
// handed over and how often it asked for the page to close. Dropping the state stands for the
// page going away.
struct AuthState
{
    TestHome home;
    DesktopApiService api;
    QList<std::optional<Session>> handed;
    int closes = 0;
    std::unique_ptr<AuthDesktopScreenState> state;

    explicit AuthState(const QString &apiBase, std::optional<Session> session = std::nullopt, bool easyLogin = false)
    {
        HttpClient::setDefaultOptions(HttpClient::Options());
        AuthDesktopScreenStateParams params;
        params.apiBase = apiBase;
        params.api = &api;
        params.session = std::move(session);
        QList<std::optional<Session>> *sessions = &handed;
        params.onSessionChanged = [sessions](std::optional<Session> s) { return record(sessions, std::move(s)); };
        params.openEasyLogin = easyLogin;
        state = std::make_unique<AuthDesktopScreenState>(std::move(params));
        QObject::connect(state.get(), &AuthDesktopScreenState::closeRequested, state.get(), [this] { ++closes; });
    }
    ~AuthState()
    {
        state.reset();
        TestTasks::run(api.dispose());
    }

    AuthDesktopScreenState *operator->() const { return state.get(); }
    void type(AuthDesktopScreenState::Field field, const QString &text) const { state->setField(field, text); }
    // Starts a step as its button does, without waiting for it.
    void start(QCoro::Task<> task) const { Detached::run(state.get(), std::move(task)); }
    // The page went away.
    void close() { state.reset(); }

private:
    static QCoro::Task<> record(QList<std::optional<Session>> *sessions, std::optional<Session> session)
    {
        sessions->append(std::move(session));
        co_return;
    }
};
