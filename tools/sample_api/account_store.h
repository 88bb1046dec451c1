#pragma once

// The state file of the sample service (Options::stateFile): its accounts and sessions, kept so that
// a session survives a restart. Everything else (watchlists, comments, tickets) starts afresh. The
// file holds a password only as its salted record and a session token only as its SHA-256.

#include "sample_api.h"

#include <string>

namespace SampleApi::AccountStore {

// Puts the accounts, sessions and next user id of the file into the state (before it serves). A
// missing file leaves the state as it is; a file that is not one the store wrote is renamed to
// PATH.damaged, with a line on standard error, and the state is left as it is (a fresh start).
void load(State &state, const std::string &path);

// The accounts, sessions and next user id as the file holds them. Lock state.mutex first.
std::string snapshot(const State &state);

// Writes the text as the whole file: into a new owner-only file beside it, flushed, then renamed
// over the old one, so that a reader sees the old file or the new, never a part. Gives the reason
// when it fails, else empty.
std::string write(const std::string &path, const std::string &text);

} // namespace SampleApi::AccountStore
