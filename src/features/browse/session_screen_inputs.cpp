#include "features/browse/session_screen_inputs.h"

bool SessionScreenInputs::startsOverFrom(const SessionScreenInputs &earlier) const
{
    const auto userOf = [](const std::optional<Session> &s) { return s ? std::optional<qint64>(s->userId) : std::nullopt; };
    const auto tokenOf = [](const std::optional<Session> &s) {
        return s ? std::optional<QString>(s->sessionToken.trimmed()) : std::nullopt;
    };
    return apiBase.trimmed() != earlier.apiBase.trimmed() || userOf(session) != userOf(earlier.session)
           || tokenOf(session) != tokenOf(earlier.session) || refreshTick != earlier.refreshTick;
}
