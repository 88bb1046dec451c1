/*
 * Moves start-up between its phases, writing each field before changed is emitted.
 */
#include "features/bootstrap/app_bootstrap_state.h"

int AppBootstrapState::startLoad()
{
    phase = Phase::loading;
    errorMessage.clear();
    // Kept apart, since a slot on changed could start another load.
    const int load = ++m_load;
    Q_EMIT changed();
    return load;
}

void AppBootstrapState::showHome()
{
    phase = Phase::home;
    Q_EMIT changed();
}

void AppBootstrapState::fail(QString message)
{
    phase = Phase::error;
    errorMessage = std::move(message);
    Q_EMIT changed();
}
