/*
 * Turns loosely shaped JSON replies into strings, integers, flags and lists. Text is parsed by
 * decodeObject or decodeDynamic, pickValue finds a field under one of several keys, and the
 * converters read it; the list functions do the same for collections. Values and maps are passed
 * as pointers into the parsed document, so that document must outlive them, while strings and
 * numbers are returned as copies. Input that does not fit mostly yields an empty optional or null,
 * but parseActionSuccess takes it as success.
 */
#include "core/json/account_readers.h"

#include "core/json/json_text.h"

#include <cmath>
#include <limits>

namespace json = boost::json;

namespace AccountReaders {

namespace {

// An optional sign and ASCII digits, within the 64-bit range.
std::optional<qint64> readIntegerText(const QString &text)
{
    // Outer spaces are allowed, but every character after the sign must be a digit, so "12.5"
    // gives nothing rather than 12.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype at = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        at = 1;
    }
    if (at >= t.size())
        return std::nullopt;
    // Accumulate as a negative number, so that the lowest value fits.
    qint64 value = 0;
    const qint64 lowest = std::numeric_limits<qint64>::min();
    for (; at < t.size(); ++at) {
        const char16_t c = t[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests for overflow before it happens; the division rounds toward zero. With value
        // -922337203685477580, digit 8 gives that same bound and passes, reaching the lowest value
        // exactly, while digit 9 gives a bound of -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 is refused without
        // a minus sign and accepted with one.
        if (value == lowest)
            return std::nullopt;
        return -value;
    }
    return value;
}

std::optional<qint64> truncated(double d)
{
    // Infinities and NaN are refused, and so is anything outside the range below, because
    // converting such a double to an integer is undefined. The fraction is cut toward zero: 3.9
    // gives 3 and -3.9 gives -3.
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 itself does not fit.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

// The value must already be known to be a number: whatever is not int64 or uint64 is read as a
// double.
std::optional<qint64> numberValue(const json::value &v)
{
    if (v.is_int64())
        return v.get_int64();
    if (v.is_uint64()) {
        if (v.get_uint64() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v.get_uint64());
    }
    return truncated(v.get_double());
}

} // namespace

std::optional<json::value> decodeDynamic(const QString &text)
{
    return JsonText::tryParse(text);
}

std::optional<json::object> decodeObject(const QString &text)
{
    auto value = decodeDynamic(text);
    if (!value || !value->is_object())
        return std::nullopt;
    return std::move(value->get_object());
}

// Accepts null and returns null for anything but an object, so the result of a lookup can be
// passed straight in.
const json::object *asMap(const json::value *value)
{
    return value ? value->if_object() : nullptr;
}

// The first key present decides, even when its value is null: with keys a and b, {"a":null,"b":5}
// gives null, not 5. An object holding a non-null "value" is unwrapped one level, so
// {"a":{"value":7}} gives 7; any other object is returned itself.
const json::value *pickValue(const json::object *map, Keys keys)
{
    if (!map)
        return nullptr;
    for (const std::string_view key : keys) {
        const json::value *v = JsonText::find(*map, key);
        if (!v)
            continue;
        if (v->is_null())
            return nullptr;
        if (const json::object *inner = v->if_object()) {
            const json::value *wrapped = JsonText::find(*inner, "value");
            if (wrapped && !wrapped->is_null())
                return wrapped;
        }
        return v;
    }
    return nullptr;
}

std::optional<QString> pickString(const json::object *map, Keys keys)
{
    // A missing field becomes an empty string in toStr, so missing and blank both end as no value.
    // A blank text under the first key present does not lead on to the next key.
    const QString text = toStr(pickValue(map, keys)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString toStr(const json::value *value)
{
    return value ? JsonText::textForm(*value) : QString();
}

// Numbers lose their fraction but strings must be whole integers: 12.9 gives 12, while "12.9"
// gives nothing. Booleans, null, arrays and objects give nothing.
std::optional<qint64> toInt(const json::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return numberValue(*value);
    if (value->is_string())
        return readIntegerText(JsonText::toQString(value->get_string()));
    return std::nullopt;
}

std::optional<qint64> toIntFlexible(const json::value *value, Digits::Sets digits)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number())
        return numberValue(*value);
    // Digits are converted first because readIntegerText accepts only ASCII ones. Commas are then
    // dropped wherever they stand, so "1,234" reads as 1234.
    QString text = normalizeDigits(JsonText::textForm(*value), digits);
    text.remove(u',');
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return readIntegerText(text);
}

QString normalizeDigits(const QString &text, Digits::Sets digits)
{
    return Digits::toAscii(text, digits);
}

bool toBool(const json::value *value)
{
    if (!value || value->is_null())
        return false;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_int64())
        return value->get_int64() != 0;
    if (value->is_uint64())
        return value->get_uint64() != 0;
    // The fraction is cut before the test, so 0.5 is false and -1.5 is true.
    if (value->is_double())
        return std::trunc(value->get_double()) != 0.0;
    // The text is lowercased, so an entry of kTrueWords matches only if it is itself in lower
    // case.
    const QString word = JsonText::textForm(*value).trimmed().toLower();
    for (const std::string_view w : kTrueWords)
        if (word == QLatin1String(w.data(), qsizetype(w.size())))
            return true;
    return false;
}

std::optional<QString> firstNonBlank(std::initializer_list<std::optional<QString>> texts)
{
    for (const auto &t : texts) {
        if (!t)
            continue;
        const QString trimmed = t->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

std::optional<QString> extractMessage(const QString &text)
{
    const auto root = decodeObject(text);
    if (!root)
        return std::nullopt;
    // "result" is tried only when "data" is absent or not an object.
    const json::object *wrapper = asMap(JsonText::find(*root, "data"));
    if (!wrapper)
        wrapper = asMap(JsonText::find(*root, "result"));
    // The wrapper's message wins over the root's: {"data":{"id":1},"message":"Saved"} has none
    // inside and gives "Saved". Without a wrapper both lookups read the root.
    const auto first = pickString(wrapper ? wrapper : &*root, {"message", "msg"});
    const auto second = pickString(&*root, {"message", "msg"});
    return firstNonBlank({first, second});
}

// Reports failure only when the reply says so: text that is not a JSON object, or one with no
// recognised word, counts as success.
bool parseActionSuccess(const QString &text)
{
    const auto root = decodeObject(text);
    if (!root)
        return true;
    const json::object *wrapper = asMap(JsonText::find(*root, "data"));
    if (!wrapper)
        wrapper = asMap(JsonText::find(*root, "result"));
    if (!wrapper)
        wrapper = &*root;
    static constexpr std::string_view successWords[] = {"add", "added", "remove", "removed", "saved", "ok",
                                                        "success", "on", "off", "1", "true", "yes"};
    static constexpr std::string_view failureWords[] = {"0", "false", "error", "failed", "fail"};
    const json::object *holders[] = {wrapper, &*root};
    // The wrapper is searched through all four keys before the root. An unknown word settles
    // nothing: {"data":{"status":"pending"},"success":false} passes over "pending" and returns
    // false from the root.
    for (const json::object *holder : holders) {
        for (const std::string_view key : {"flag", "status", "success", "ok"}) {
            const json::value *v = JsonText::find(*holder, key);
            if (!v || v->is_null())
                continue;
            if (v->is_bool())
                return v->get_bool();
            const QString word = JsonText::textForm(*v).trimmed().toLower();
            if (word.isEmpty())
                continue;
            for (const std::string_view w : successWords)
                if (word == QLatin1String(w.data(), qsizetype(w.size())))
                    return true;
            for (const std::string_view w : failureWords)
                if (word == QLatin1String(w.data(), qsizetype(w.size())))
                    return false;
        }
    }
    return true;
}

std::optional<ValueList> extractListRoot(const json::value *value)
{
    if (!value)
        return std::nullopt;
    // An empty array gives an empty list, which callers can tell from the empty optional that
    // means no list was found.
    if (const json::array *list = value->if_array()) {
        ValueList out;
        out.reserve(qsizetype(list->size()));
        for (const auto &item : *list)
            out.append(&item);
        return out;
    }
    const json::object *map = asMap(value);
    if (!map)
        return std::nullopt;
    // Only a key holding an array is followed, so the recursion goes one level deep and ends in
    // the branch above.
    for (const std::string_view key : {"data", "items", "result"}) {
        const json::value *v = JsonText::find(*map, key);
        if (v && v->is_array())
            return extractListRoot(v);
    }
    return numericObjectToList(map);
}

std::optional<ValueList> numericObjectToList(const json::object *map)
{
    if (!map)
        return std::nullopt;
    ValueList out;
    for (const auto &entry : *map) {
        const std::string_view key = entry.key();
        // An empty key would otherwise pass the digit test below, as its loop has nothing to
        // reject.
        if (key.empty() || !entry.value().is_object())
            continue;
        bool digits = true;
        for (const char c : key)
            digits = digits && c >= '0' && c <= '9';
        // Items keep the object's own order and are not sorted by key: "10" before "2" stays so,
        // and an entry such as "total" is skipped.
        if (digits)
            out.append(&entry.value());
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QList<IdEntry> entriesWithIds(const ValueList &list, Keys idKeys)
{
    QList<IdEntry> out;
    for (const json::value *element : list) {
        const json::object *map = asMap(element);
        if (!map)
            continue;
        // Ids may be numbers or integer strings. Elements whose id is missing, unreadable or below
        // 1 are skipped; duplicates are kept, in list order.
        const auto id = toInt(pickValue(map, idKeys));
        if (id && *id >= 1)
            out.append(IdEntry{map, *id});
    }
    return out;
}

std::optional<QString> buildSubtitle(const std::optional<QString> &year, const std::optional<QString> &rating)
{
    // Blank text counts as missing, so a year of "2010" with a rating of spaces gives the year
    // part alone.
    const QString y = year.value_or(QString()).trimmed();
    const QString r = rating.value_or(QString()).trimmed();
    if (y.isEmpty() && r.isEmpty())
        return std::nullopt;
    if (!y.isEmpty() && !r.isEmpty())
        return QStringLiteral("سال: ") + y + QStringLiteral("   IMDB: ") + r;
    if (!y.isEmpty())
        return QStringLiteral("سال: ") + y;
    return QStringLiteral("IMDB: ") + r;
}

}
