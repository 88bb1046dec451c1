/*
 * Compares session keys built from the whole inputs, then the refresh counters.
 */
#include "features/browse/session_screen_inputs.h"

#include "core/models/session_key.h"

bool SessionScreenInputs::startsOverFrom(const SessionScreenInputs &earlier) const
{
    return SessionKey::of(*this) != SessionKey::of(earlier) || refreshTick != earlier.refreshTick;
}
