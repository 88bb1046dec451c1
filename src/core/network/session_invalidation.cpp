#include "core/network/session_invalidation.h"

#include "core/json/json_text.h"
#include "core/json/lenient.h"

#include <QRegularExpression>
#include <array>
#include <boost/json.hpp>
#include <cstdint>
#include <string_view>
#include <vector>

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

// The words looked for in an answer, each in one family. Every answer is walked once for all of
// them (an answer may be large): `findAll` tells which families stand in it.
enum Family : unsigned {
    kStrongMarker = 1u << 0, // a strong marker anywhere, in any case
    kBoundedMarker = 1u << 1, // a strong marker standing as a whole token
    kUnicodeEscape = 1u << 2, // "\u00": a marker may be written with escapes
    kInvalidPhrase = 1u << 3, // an invalid-session phrase, in any case
    kLoginPhrase = 1u << 4, // a login-required phrase, in any case or in Persian
    kSessionWord = 1u << 5, // a Persian session word
    kInvalidityWord = 1u << 6, // a Persian invalidity word
};

struct Needle
{
    std::u16string_view text;
    Family family;
    // ASCII letters in any case; otherwise the code units as they are.
    bool anyCase;
};

constexpr Needle kNeedles[] = {
    // The strong markers.
    {u"qz_session_invalid", kStrongMarker, true},
    {u"qz_no_session", kStrongMarker, true},
    {u"qz_session_replaced", kStrongMarker, true},
    {u"rest_not_logged_in", kStrongMarker, true},
    {u"invalid_session", kStrongMarker, true},
    {u"\\u00", kUnicodeEscape, false},
    // The invalid-session phrases.
    {u"invalid session", kInvalidPhrase, true},
    {u"session invalid", kInvalidPhrase, true},
    {u"session expired", kInvalidPhrase, true},
    {u"session has expired", kInvalidPhrase, true},
    {u"session is expired", kInvalidPhrase, true},
    {u"session revoked", kInvalidPhrase, true},
    {u"session replaced", kInvalidPhrase, true},
    {u"session not valid", kInvalidPhrase, true},
    // The login-required phrases.
    {u"please login", kLoginPhrase, true},
    {u"please log in", kLoginPhrase, true},
    {u"login required", kLoginPhrase, true},
    {u"authorization required", kLoginPhrase, true},
    {u"not logged in", kLoginPhrase, true},
    {u"user not logged in", kLoginPhrase, true},
    {u"لطفا ابتدا وارد شوید", kLoginPhrase, false},
    {u"برای ادامه وارد شوید", kLoginPhrase, false},
    {u"ابتدا وارد حساب شوید", kLoginPhrase, false},
    // The Persian session and invalidity words.
    {u"نشست", kSessionWord, false},
    {u"سشن", kSessionWord, false},
    {u"منقضی", kInvalidityWord, false},
    {u"باطل", kInvalidityWord, false},
    {u"فعال نیست", kInvalidityWord, false},
    {u"نامعتبر", kInvalidityWord, false},
    {u"دوباره وارد", kInvalidityWord, false},
};

bool isTokenChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

constexpr char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Every needle is at least two code units long: a pair of units that opens none of them rules out
// a match where it stands. The pairs that open a needle (in each case a needle takes) are bits of
// a table small enough to stay in the nearest cache.
constexpr unsigned pairSlot(char16_t first, char16_t second)
{
    return (unsigned(first) * 0x9E37u ^ unsigned(second) * 0x2F1u) & 0xFFFFu;
}

class NeedleIndex
{
public:
    NeedleIndex()
    {
        for (unsigned n = 0; n < std::size(kNeedles); ++n) {
            const Needle &needle = kNeedles[n];
            Q_ASSERT(needle.text.size() >= 2);
            const char16_t a = needle.text[0];
            const char16_t b = needle.text[1];
            for (const char16_t first : {a, needle.anyCase ? asciiUpper(a) : a})
                for (const char16_t second : {b, needle.anyCase ? asciiUpper(b) : b}) {
                    const unsigned slot = pairSlot(first, second);
                    m_pairs[slot >> 6] |= uint64_t(1) << (slot & 63);
                }
            m_firstUnits.push_back(a);
        }
    }

    bool mayOpen(char16_t first, char16_t second) const
    {
        const unsigned slot = pairSlot(first, second);
        return (m_pairs[slot >> 6] >> (slot & 63)) & 1;
    }

    // The needles whose first unit (lower-cased when they take any case) is `first`.
    template<typename F>
    void forEachOpenedBy(char16_t first, F &&f) const
    {
        const char16_t lower = asciiLower(first);
        for (unsigned n = 0; n < std::size(kNeedles); ++n) {
            const char16_t opener = m_firstUnits[n];
            if (opener == first || (kNeedles[n].anyCase && opener == lower))
                f(kNeedles[n]);
        }
    }

private:
    std::array<uint64_t, 1024> m_pairs{};
    std::vector<char16_t> m_firstUnits;
};

const NeedleIndex &needleIndex()
{
    static const NeedleIndex index;
    return index;
}

bool standsAt(const char16_t *text, qsizetype left, const Needle &needle)
{
    if (qsizetype(needle.text.size()) > left)
        return false;
    for (size_t k = 0; k < needle.text.size(); ++k) {
        const char16_t c = needle.anyCase ? asciiLower(text[k]) : text[k];
        if (c != needle.text[k])
            return false;
    }
    return true;
}

// Which families of needles stand in the text, in one pass and in place. Stops once all of
// `wanted` are found.
unsigned findAll(QStringView text, unsigned wanted)
{
    const NeedleIndex &index = needleIndex();
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    unsigned found = 0;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (!index.mayOpen(units[i], units[i + 1])) [[likely]]
            continue;
        index.forEachOpenedBy(units[i], [&](const Needle &needle) {
            if (!standsAt(units + i, n - i, needle))
                return;
            found |= needle.family;
            if (needle.family != kStrongMarker || (found & kBoundedMarker))
                return;
            // The whole-text rule: bounded by non-word characters or the ends.
            const qsizetype end = i + qsizetype(needle.text.size());
            const bool before = i == 0 || !isTokenChar(QChar(units[i - 1]).toLower());
            const bool after = end >= n || !isTokenChar(QChar(units[end]).toLower());
            if (before && after)
                found |= kBoundedMarker;
        });
        if ((found & wanted) == wanted)
            break;
    }
    return found;
}

bool textHasMarker(QStringView text)
{
    return findAll(text, kBoundedMarker) & kBoundedMarker;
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

constexpr unsigned kMarkerFamilies = kStrongMarker | kBoundedMarker | kUnicodeEscape;
constexpr unsigned kInvalidFamilies = kInvalidPhrase | kSessionWord | kInvalidityWord;

// The strong-marker rule from what the pass found.
bool hasStrongMarker(const QString &text, unsigned found)
{
    // A marker in a value stands in the text as it is, unless written with "\u00XX" escapes: text
    // with neither holds none, and a large answer is not parsed for nothing.
    if (!(found & (kStrongMarker | kUnicodeEscape)))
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
    return found & kBoundedMarker;
}

bool isInvalidMessage(unsigned found)
{
    return (found & kInvalidPhrase) || ((found & kSessionWord) && (found & kInvalidityWord));
}

} // namespace

bool hasStrongSessionInvalidMarker(const QString &text)
{
    if (isBlank(text))
        return false;
    return hasStrongMarker(text, findAll(text, kMarkerFamilies));
}

bool looksLikeInvalidSessionMessage(const QString &text)
{
    if (isBlank(text))
        return false;
    return isInvalidMessage(findAll(text, kInvalidFamilies));
}

bool looksLikeLoginRequiredMessage(const QString &text)
{
    if (isBlank(text))
        return false;
    return findAll(text, kLoginPhrase) & kLoginPhrase;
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
    if (isBlank(text))
        return false;
    const bool askedToSignIn = status == 401 || status == 403;
    const unsigned found = findAll(text, kMarkerFamilies | (askedToSignIn ? kInvalidFamilies : 0));
    if (hasStrongMarker(text, found))
        return true;
    return askedToSignIn && isInvalidMessage(found);
}

bool shouldInvalidateFromProbeResponse(const QString &text, int status)
{
    if (isBlank(text))
        return false;
    const unsigned found = findAll(text, kMarkerFamilies | kInvalidFamilies | kLoginPhrase);
    if (hasStrongMarker(text, found))
        return true;
    if (isInvalidMessage(found))
        return true;
    if (found & kLoginPhrase) {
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
