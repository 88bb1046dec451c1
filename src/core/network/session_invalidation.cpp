#include "core/network/session_invalidation.h"

#include "core/json/json_text.h"
#include "core/json/lenient.h"

#include <QRegularExpression>
#include <cstring>
#include <functional>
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
    return connect(
        stream(), &SessionInvalidationBus::invalidated, context,
        [listener = std::move(listener)](const SessionInvalidationSignal &s) { listener(s); }, Qt::QueuedConnection);
}

namespace SessionInvalidationDetector {

namespace {

const std::initializer_list<const char *> kStrongMarkers = {
    "qz_session_invalid", "qz_no_session", "qz_session_replaced", "rest_not_logged_in", "invalid_session"};
const std::initializer_list<const char *> kInvalidPhrases = {
    "invalid session",    "session invalid", "session expired",  "session has expired",
    "session is expired", "session revoked", "session replaced", "session not valid"};
const std::initializer_list<const char *> kLoginPhrases = {
    "please login", "please log in", "login required", "authorization required", "not logged in", "user not logged in"};

bool isTokenChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Whether the ASCII needle stands at `at`, letters in any case.
bool matchesAt(QStringView text, qsizetype at, const char *needle)
{
    for (qsizetype k = 0; needle[k]; ++k) {
        if (at + k >= text.size() || asciiLower(text[at + k].unicode()) != char16_t(needle[k]))
            return false;
    }
    return true;
}

// Calls found(at, needle) for each place where one of the needles (lower-case ASCII) stands, in one
// pass and in place (an answer may be large), until it returns true.
bool scan(QStringView text, std::initializer_list<const char *> needles,
          const std::function<bool(qsizetype, const char *)> &found)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = asciiLower(text[i].unicode());
        if (c >= 0x80)
            continue;
        for (const char *needle : needles)
            if (char16_t(needle[0]) == c && matchesAt(text, i, needle) && found(i, needle))
                return true;
    }
    return false;
}

// The whole-text rule: a marker, in any case, bounded by non-word characters or the ends.
bool textHasMarker(QStringView text)
{
    return scan(text, kStrongMarkers, [text](qsizetype at, const char *marker) {
        const qsizetype end = at + qsizetype(std::strlen(marker));
        const bool before = at == 0 || !isTokenChar(text[at - 1].toLower());
        const bool after = end >= text.size() || !isTokenChar(text[end].toLower());
        return before && after;
    });
}

bool scalarHasMarker(const json::value &v)
{
    if (v.is_object() || v.is_array())
        return false;
    return textHasMarker(JsonText::textForm(v));
}

bool errorsHaveMarker(const json::array &errors);

// The service's own words in an object: its keys and scalar values, and those of the objects in
// it at any depth. A list holds items (comments, tickets, titles: text users wrote) and is not
// looked into, except an "errors" list, whose entries are the service's own.
bool objectHasMarker(const json::object &object)
{
    for (const auto &kv : object) {
        if (textHasMarker(JsonText::toQString(kv.key())))
            return true;
        const json::value &v = kv.value();
        if (v.is_object()) {
            if (objectHasMarker(v.get_object()))
                return true;
        } else if (v.is_array()) {
            if (kv.key() == "errors" && errorsHaveMarker(v.get_array()))
                return true;
        } else if (scalarHasMarker(v)) {
            return true;
        }
    }
    return false;
}

// The entries of an "errors" list: texts, or error objects read as above.
bool errorsHaveMarker(const json::array &errors)
{
    for (const auto &entry : errors) {
        if (entry.is_object() ? objectHasMarker(entry.get_object()) : scalarHasMarker(entry))
            return true;
    }
    return false;
}

bool containsAny(QStringView text, std::initializer_list<const char *> phrases)
{
    return scan(text, phrases, [](qsizetype, const char *) { return true; });
}

// Nothing but white space (looked at in place).
bool isBlank(QStringView text)
{
    return QStringView(text).trimmed().isEmpty();
}

// Only text that opens with "{" or "[" can be a JSON object or list; anything else is read as
// plain text and not parsed at all.
bool mayBeJsonContainer(QStringView text)
{
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        return c == u'{' || c == u'[';
    }
    return false;
}

} // namespace

bool hasStrongSessionInvalidMarker(const QString &text)
{
    if (isBlank(text))
        return false;
    // A marker in a value stands in the text as it is, unless written with "\u00XX" escapes: text
    // with neither holds none, and a large answer is not parsed for nothing.
    const bool anyMarker = scan(text, kStrongMarkers, [](qsizetype, const char *) { return true; });
    if (!anyMarker && !text.contains(QLatin1StringView("\\u00")))
        return false;
    // In JSON only the service's own words count (see objectHasMarker), so that text users wrote,
    // which comes in lists (comments, tickets), cannot end a session. An answer that is a list
    // is one of items.
    if (auto parsed = mayBeJsonContainer(text) ? JsonText::tryParse(text) : std::nullopt) {
        if (parsed->is_object())
            return objectHasMarker(parsed->get_object());
        if (parsed->is_array())
            return false;
    }
    return textHasMarker(text);
}

bool looksLikeInvalidSessionMessage(const QString &text)
{
    if (isBlank(text))
        return false;
    if (containsAny(text, kInvalidPhrases))
        return true;
    static const QStringList sessionWords = {QStringLiteral("نشست"), QStringLiteral("سشن")};
    static const QStringList invalidWords = {QStringLiteral("منقضی"), QStringLiteral("باطل"),
                                             QStringLiteral("فعال نیست"), QStringLiteral("نامعتبر"),
                                             QStringLiteral("دوباره وارد")};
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
    if (isBlank(text))
        return false;
    if (containsAny(text, kLoginPhrases))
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
    if (isBlank(text))
        return false;
    static const QRegularExpression re(QStringLiteral("flag\"?\\s*:\\s*(false|\"false\")"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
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
    if (isBlank(text))
        return std::nullopt;
    const auto parsed = JsonText::tryParse(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto &o = parsed->get_object();
    const auto messageOf = [](const json::object &obj) { return Lenient::readText(obj, "message"); };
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
