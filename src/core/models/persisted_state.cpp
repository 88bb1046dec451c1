#include "core/models/persisted_state.h"

#include "core/json/json_text.h"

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
    qint64 id = 0;
    if (const auto *v = JsonText::find(o, "userId")) {
        if (v->is_int64())
            id = v->get_int64();
        else if (v->is_uint64())
            id = v->get_uint64() > uint64_t(INT64_MAX) ? 0 : qint64(v->get_uint64());
        else if (v->is_string()) {
            bool ok = false;
            const QString t = JsonText::toQString(v->get_string()).trimmed();
            // A decimal integer: optional sign, then ASCII digits only.
            static const auto isDecimal = [](const QString &s) {
                if (s.isEmpty())
                    return false;
                qsizetype i = (s[0] == u'+' || s[0] == u'-') ? 1 : 0;
                if (i >= s.size())
                    return false;
                for (; i < s.size(); ++i)
                    if (s[i] < u'0' || s[i] > u'9')
                        return false;
                return true;
            };
            if (isDecimal(t)) {
                const qint64 n = t.toLongLong(&ok);
                if (ok)
                    id = n;
            }
        }
    }
    if (id <= 0)
        return std::nullopt;
    const auto *tok = JsonText::find(o, "sessionToken");
    const QString token = tok ? JsonText::textForm(*tok).trimmed() : QString();
    if (token.isEmpty())
        return std::nullopt;
    Session s;
    s.userId = id;
    s.sessionToken = token;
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
    if (const auto *v = JsonText::find(o, "apiBase")) {
        const QString t = JsonText::textForm(*v).trimmed();
        if (!t.isEmpty())
            state.apiBase = t;
    }
    if (const auto *v = JsonText::find(o, "homePayload")) {
        const QString t = JsonText::textForm(*v);
        if (!t.trimmed().isEmpty())
            state.homePayload = t;
    }
    if (const auto *v = JsonText::find(o, "session"))
        state.session = Session::fromJson(*v);
    return state;
}
