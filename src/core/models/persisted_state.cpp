/*
 * Turns the saved state and the session inside it into a JSON object and back. Writing gives an
 * absent optional an explicit null, so the keys are there in either case. Reading is forgiving: it
 * reports no error, and a session that cannot be read leaves the other fields as they were.
 * Session's reader gives a whole session or none, so a half-filled one never reaches the state.
 */
#include "core/models/persisted_state.h"

#include "core/json/json_text.h"
#include "core/json/lenient.h"

#include <boost/json.hpp>

namespace json = boost::json;

json::value Session::toJson() const
{
    json::object o;
    o["userId"] = userId;
    o["sessionToken"] = JsonText::toJsonString(sessionToken);
    if (expires)
        o["expires"] = JsonText::toJsonString(*expires);
    else
        o["expires"] = nullptr;
    return o;
}

std::optional<Session> Session::fromJson(const json::value &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto &o = value.get_object();
    // A whole number or its decimal text; a real number is no id.
    qint64 id = 0;
    // A missing, real or unreadable id stays 0, so the one test below turns it away together with
    // negative numbers.
    if (const auto *v = JsonText::find(o, "userId"); v && !v->is_double())
        id = Lenient::readInt(v).value_or(0);
    if (id <= 0)
        return std::nullopt;
    const QString token = Lenient::readText(o, "sessionToken").value_or(QString());
    if (token.isEmpty())
        return std::nullopt;
    Session s;
    s.userId = id;
    s.sessionToken = token;
    // toJson writes null for no expiry; skipping it here keeps that from coming back as text.
    if (const auto *e = JsonText::find(o, "expires"); e && !e->is_null())
        s.expires = JsonText::textForm(*e);
    return s;
}

json::value PersistedState::toJson() const
{
    json::object o;
    if (apiBase)
        o["apiBase"] = JsonText::toJsonString(*apiBase);
    else
        o["apiBase"] = nullptr;
    if (session)
        o["session"] = session->toJson();
    else
        o["session"] = nullptr;
    if (homePayload)
        o["homePayload"] = JsonText::toJsonString(*homePayload);
    else
        o["homePayload"] = nullptr;
    return o;
}

PersistedState PersistedState::fromJson(const json::value &value)
{
    PersistedState state;
    if (!value.is_object())
        return state;
    const auto &o = value.get_object();
    state.apiBase = Lenient::readText(o, "apiBase");
    if (const auto *v = JsonText::find(o, "homePayload")) {
        const QString t = JsonText::textForm(*v);
        // Blank text counts as no payload, but other text is kept untrimmed.
        if (!t.trimmed().isEmpty())
            state.homePayload = t;
    }
    // The null written for a signed-out state is not an object, so it reads back as no session.
    if (const auto *v = JsonText::find(o, "session"))
        state.session = Session::fromJson(*v);
    return state;
}
