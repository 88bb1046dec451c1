#pragma once

// Helpers shared by the account and library routes of the sample service.

#include "sample_api.h"

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace SampleApi {

// The signed-in user of a call, or none after answering 401 with the service's dead-session marker.
inline std::optional<long long> requireUser(Call &call)
{
    if (call.sessionUser)
        return call.sessionUser;
    boost::json::object o;
    o["code"] = "qz_session_invalid";
    o["status"] = false;
    o["message"] = "invalid session";
    call.json(o, 401);
    return std::nullopt;
}

// Opens a session for a user as the sign-in does (routes_account.cpp); lock the state first.
boost::json::object openSampleSession(State &state, long long userId, const std::string &text);

inline std::string randomToken(size_t length = 32)
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char *hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s += hex[generator() % 16];
    return s;
}

// A module's own corner of State::extra (created on first use). Lock state.mutex first.
inline boost::json::object &moduleState(State &state, const char *module)
{
    auto &slot = state.extra[module];
    if (!slot.is_object())
        slot = boost::json::object();
    return slot.get_object();
}

// A JSON object file of the data folder ("artists.json"), read afresh; empty when unreadable.
inline boost::json::object loadDataFile(const State &state, const std::string &name)
{
    std::ifstream in(state.dataDir + "/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(ss.str(), ec);
    return !ec && v.is_object() ? v.get_object() : boost::json::object();
}

inline boost::json::object message(bool status, const std::string &text)
{
    boost::json::object o;
    o["status"] = status;
    o["message"] = text;
    return o;
}

} // namespace SampleApi
