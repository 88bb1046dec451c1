/*
 * Groups three independent optional values that are saved and restored as one JSON object.
 */
#pragma once

#include "core/models/session.h"

#include <QString>
#include <boost/json/value.hpp>
#include <optional>

// What survives a restart, besides the download list.
struct PersistedState
{
    std::optional<QString> apiBase;
    std::optional<Session> session;
    std::optional<QString> homePayload;

    static constexpr qsizetype kMaxHomePayloadLength = 4'194'304;

    boost::json::value toJson() const;
    // A value that is not an object gives a state with all three fields unset.
    static PersistedState fromJson(const boost::json::value &value);

    friend bool operator==(const PersistedState &, const PersistedState &) = default;
};
