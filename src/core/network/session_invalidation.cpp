#include "core/network/session_invalidation.h"

#include "core/json/json_text.h"

#include <QRegularExpression>
#include <boost/json.hpp>

namespace json = boost::json;

SessionInvalidationBus *SessionInvalidationBus::stream()
{
    static auto *bus = new SessionInvalidationBus();
    return bus;
}

void SessionInvalidationBus::emitSignal(const SessionInvalidationSignal &signal)
{
    if (signal.sessionToken.trimmed().isEmpty())
        return;
    Q_EMIT stream()->invalidated(signal);
}

QMetaObject::Connection SessionInvalidationBus::listen(const QObject *context,
                                                       std::function<void(const SessionInvalidationSignal &)> listener)
{
    // Queued: a listener hears a signal after the emitting step has finished, and only signals
    // emitted after it connected.
    return connect(stream(), &SessionInvalidationBus::invalidated, context,
                   [listener = std::move(listener)](const SessionInvalidationSignal &s) { listener(s); },
                   Qt::QueuedConnection);
}

namespace SessionInvalidationDetector {

namespace {

const char *const kStrongMarkers[] = {"qz_session_invalid", "qz_no_session", "qz_session_replaced",
                                      "rest_not_logged_in", "invalid_session"};
const char *const kInvalidPhrases[] = {"invalid session", "session invalid", "session expired", "session has expired",
                                       "session is expired", "session revoked", "session replaced", "session not valid"};
const char *const kLoginPhrases[] = {"please login", "please log in", "login required", "authorization required",
                                     "not logged in", "user not logged in"};

bool isTokenChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The whole-text rule: a marker bounded by non-word characters or the ends.
bool textHasMarker(const QString &lower)
{
    for (const char *marker : kStrongMarkers) {
        const QString m = QString::fromLatin1(marker);
        qsizetype from = 0;
        while (true) {
            const qsizetype at = lower.indexOf(m, from);
            if (at < 0)
                break;
            const bool before = at == 0 || !isTokenChar(lower[at - 1]);
            const qsizetype end = at + m.size();
            const bool after = end >= lower.size() || !isTokenChar(lower[end]);
            if (before && after)
                return true;
            from = at + 1;
        }
    }
    return false;
}

bool scalarHasMarker(const json::value &v)
{
    if (v.is_object() || v.is_array())
        return false;
    return textHasMarker(JsonText::textForm(v).toLower());
}

} // namespace

bool hasStrongSessionInvalidMarker(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    // For a JSON object only its own scalar values count (and those of a "data" object), so that
    // user-written text nested in lists (comments, tickets) cannot end a session.
    if (auto parsed = JsonText::tryParse(text); parsed && parsed->is_object()) {
        const auto &o = parsed->get_object();
        for (const auto &kv : o) {
            if (scalarHasMarker(kv.value()))
                return true;
        }
        if (const auto *data = JsonText::find(o, "data"); data && data->is_object()) {
            for (const auto &kv : data->get_object())
                if (scalarHasMarker(kv.value()))
                    return true;
        }
        return false;
    }
    return textHasMarker(text.toLower());
}

bool looksLikeInvalidSessionMessage(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    const QString lower = text.toLower();
    for (const char *p : kInvalidPhrases)
        if (lower.contains(QLatin1String(p)))
            return true;
    static const QStringList sessionWords = {QStringLiteral("نشست"), QStringLiteral("سشن")};
    static const QStringList invalidWords = {QStringLiteral("منقضی"), QStringLiteral("باطل"), QStringLiteral("فعال نیست"),
                                             QStringLiteral("نامعتبر"), QStringLiteral("دوباره وارد")};
    bool hasSession = false;
    for (const auto &w : sessionWords)
        hasSession = hasSession || text.contains(w);
    if (!hasSession)
        return false;
    for (const auto &w : invalidWords)
        if (text.contains(w))
            return true;
    return false;
}

bool looksLikeLoginRequiredMessage(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    const QString lower = text.toLower();
    for (const char *p : kLoginPhrases)
        if (lower.contains(QLatin1String(p)))
            return true;
    static const QStringList persian = {QStringLiteral("لطفا ابتدا وارد شوید"), QStringLiteral("برای ادامه وارد شوید"),
                                        QStringLiteral("ابتدا وارد حساب شوید")};
    for (const auto &p : persian)
        if (text.contains(p))
            return true;
    return false;
}

bool hasFalseFlag(const QString &text)
{
    if (text.trimmed().isEmpty())
        return false;
    static const QRegularExpression re(QStringLiteral("flag\"?\\s*:\\s*(false|\"false\")"));
    return re.match(text.toLower()).hasMatch();
}

bool isSessionInvalidResponse(const QString &text, int status)
{
    if (hasStrongSessionInvalidMarker(text))
        return true;
    if (status == 401 || status == 403)
        return looksLikeInvalidSessionMessage(text);
    return false;
}

bool shouldInvalidateFromProbeResponse(const QString &text, int status)
{
    if (hasStrongSessionInvalidMarker(text))
        return true;
    if (looksLikeInvalidSessionMessage(text))
        return true;
    if (looksLikeLoginRequiredMessage(text)) {
        if (status == 401 || status == 403)
            return true;
        return hasFalseFlag(text);
    }
    return false;
}

std::optional<QString> extractMessage(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const auto parsed = JsonText::tryParse(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto &o = parsed->get_object();
    const auto messageOf = [](const json::object &obj) -> std::optional<QString> {
        const auto *m = JsonText::find(obj, "message");
        if (!m)
            return std::nullopt;
        const QString t = JsonText::textForm(*m).trimmed();
        if (t.isEmpty())
            return std::nullopt;
        return t;
    };
    if (auto m = messageOf(o))
        return m;
    if (const auto *data = JsonText::find(o, "data"); data && data->is_object())
        return messageOf(data->get_object());
    return std::nullopt;
}

QString headerValue(const OrderedTextMap &headers, const QString &name)
{
    for (const auto &h : headers)
        if (h.first == name)
            return h.second;
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QString();
}

QString extractHeaderToken(const OrderedTextMap &headers)
{
    return headerValue(headers, QStringLiteral("x-qz-session")).trimmed();
}

std::optional<qint64> extractHeaderUserId(const OrderedTextMap &headers)
{
    const QString t = headerValue(headers, QStringLiteral("x-qz-user-id")).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace SessionInvalidationDetector
