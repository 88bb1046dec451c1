/*
 * Turns JSON answers of uneven shape into typed values, with none, false or zero standing for what
 * does not read. Text is decoded once into a value, the lookups (at, asMap, pickValue) hand out
 * pointers into it, and the readers convert what those pointers show, so the decoded value has to
 * stay alive while lists and entries taken from it are in use. Numbers are converted directly in
 * most readers, while other kinds go through JsonText::textForm and then a strict parser or a word
 * list. A missing entry travels as a null pointer through the whole chain, which lets lookups and
 * readers be nested without checks in between.
 */
#include "core/json/lenient.h"

#include "core/json/json_text.h"
#include "core/text/bidi_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace json = boost::json;

namespace Lenient {

namespace {

// Converting a double outside the 64-bit range to an integer is undefined in C++, so finiteness
// and range are settled before the cast. -1.9 gives -1. The lower bound is inclusive because -2^63
// itself fits.
std::optional<qint64> truncated(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 itself does not fit.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

// The caller must have checked that the value is a number: whatever is neither signed nor unsigned
// is read as a double here.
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

enum class HexPrefix {
    AnyCase, // "0x" or "0X"
    LowerCase, // "0x" only
};

// A decimal integer with an optional sign, or hexadecimal digits after the prefix, within the
// 64-bit range; the text is already trimmed.
std::optional<qint64> parseIntText(QString text, HexPrefix prefix)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    // The sign comes off before the prefix is looked for, so "-0x1F" reads as -31.
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays in base 10 and is refused
    // at its "x".
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || (prefix == HexPrefix::AnyCase && text[1] == u'X'))) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Each character is checked here because toULongLong is more generous: it would take a further
    // "+", inner blanks after the sign or a second "0x". With this loop "+ 5" and "0x0x1F" give
    // none.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool hex = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!digit && !(base == 16 && hex))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // The negative side reaches one further than the positive: 9223372036854775808 is allowed only
    // with a minus. Hexadecimal digits are a magnitude, not a bit pattern, so "0xFFFFFFFFFFFFFFFF"
    // gives none rather than -1.
    const qulonglong limit =
        negative ? qulonglong(std::numeric_limits<qint64>::max()) + 1 : qulonglong(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return std::nullopt;
    // The lowest value is returned by name, since its magnitude does not fit in qint64 and could
    // not be negated after the cast.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// Standard decimal notation: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> parseReal(const QString &text)
{
    // The pattern decides the notation before from_chars sees the text, which would otherwise
    // accept "inf" and "nan". "5.", ".5" and "1e3" pass; "." and "1.2.3" do not. Compiled once, as
    // a static.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    // std::from_chars takes a leading minus but no plus.
    if (*begin == '+')
        ++begin;
    double out = 0;
    const auto res = std::from_chars(begin, bytes.constData() + bytes.size(), out);
    // A number too large for a double, such as "1e999", comes back with an error code and gives
    // none instead of infinity.
    if (res.ec != std::errc() || res.ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return out;
}

// The comparison is exact, so callers pass the word trimmed and lower-cased.
bool isOneOf(const QString &word, const auto &words)
{
    for (const std::string_view w : words)
        if (word == QLatin1String(w.data(), qsizetype(w.size())))
            return true;
    return false;
}

// A bool as it is; a number true unless zero; a text (trimmed, lower-cased) of onWords or
// offWords; anything else none.
std::optional<bool> switchOf(const Value *value, const auto &onWords, const auto &offWords)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_int64())
        return value->get_int64() != 0;
    if (value->is_uint64())
        return value->get_uint64() != 0;
    if (value->is_double())
        return value->get_double() != 0.0;
    const QString text = JsonText::textForm(*value).trimmed().toLower();
    if (isOneOf(text, onWords))
        return true;
    if (isOneOf(text, offWords))
        return false;
    return std::nullopt;
}

// The spaces QString::trimmed removes that UTF-8 writes in one byte.
bool isAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the UTF-8 text (not blank at either end in ASCII) may begin or end with a space outside
// ASCII: every such space (U+0085, U+00A0, U+1680, U+2000..U+205F, U+3000) starts with one of the
// lead bytes C2, E1, E2, E3.
bool mayEdgeOnWideSpace(const char *begin, const char *end)
{
    // A match is only a hint: C2 and E2 also begin many characters that are not spaces. A wrong
    // yes costs one needless trim, while a wrong no would leave a space at the edge. The text must
    // not be empty, as its first and last bytes are read.
    const auto wideSpaceLead = [](unsigned char c) { return c == 0xC2 || (c >= 0xE1 && c <= 0xE3); };
    if (wideSpaceLead(static_cast<unsigned char>(*begin)))
        return true;
    const char *last = end - 1;
    // Back over the continuation bytes to the last character's lead.
    for (int k = 0; k < 3 && last > begin && (static_cast<unsigned char>(*last) & 0xC0) == 0x80; ++k)
        --last;
    return wideSpaceLead(static_cast<unsigned char>(*last));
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
    // The object is moved out of the local value, which avoids copying the whole tree.
    return std::move(value->get_object());
}

const Value *at(const Object &object, std::string_view key)
{
    return JsonText::find(object, key);
}

// Accepts null and non-objects so that lookups can be chained: at(at(v, "a"), "b") is simply null
// when "a" is missing or is not an object.
const Value *at(const Value *object, std::string_view key)
{
    if (!object || !object->is_object())
        return nullptr;
    return JsonText::find(object->get_object(), key);
}

const Object *asMap(const Value *value)
{
    return value && value->is_object() ? &value->get_object() : nullptr;
}

const Object *asMap(const Object &object, std::string_view key)
{
    return asMap(at(object, key));
}

const json::value *pickValue(const json::object *map, Keys keys)
{
    if (!map)
        return nullptr;
    for (const std::string_view key : keys) {
        const json::value *v = JsonText::find(*map, key);
        // An absent key and a null one are treated differently: absence moves on to the next key,
        // null ends the search. For keys "a", "b", the object {"a": null, "b": 5} gives none,
        // while {"b": 5} gives 5.
        if (!v)
            continue;
        if (v->is_null())
            return nullptr;
        // {"id": {"value": 7}} read by "id" gives 7. If "value" is missing or null, the inner
        // object itself is returned.
        if (const json::object *inner = v->if_object()) {
            const json::value *wrapped = JsonText::find(*inner, "value");
            if (wrapped && !wrapped->is_null())
                return wrapped;
        }
        return v;
    }
    return nullptr;
}

std::optional<QString> readText(std::string_view utf8)
{
    // Blanks in ASCII are cut from the bytes, so a blank text reads without a copy; a text that may
    // begin or end with another space (U+00A0, U+2000..., U+3000) is trimmed as a text.
    const char *begin = utf8.data();
    const char *end = begin + utf8.size();
    while (begin < end && isAsciiBlank(*begin))
        ++begin;
    while (end > begin && isAsciiBlank(end[-1]))
        --end;
    if (begin == end)
        return std::nullopt;
    // The decoder drops a byte order mark that opens the bytes it is given, and what follows it
    // may be blank: a text with one there is decoded whole and trimmed as a text.
    const bool mark = end - begin >= 3 && static_cast<unsigned char>(begin[0]) == 0xEF
        && static_cast<unsigned char>(begin[1]) == 0xBB && static_cast<unsigned char>(begin[2]) == 0xBF;
    // With blanks before the mark, the mark does not open the text, and the decoder would drop it
    // only because the blanks were cut. Going back to the first byte lets the decoder see it where
    // it really stands; the trim below then removes the blanks.
    if (mark)
        begin = utf8.data();
    QString text = QString::fromUtf8(begin, end - begin);
    // The service's texts are shown in the direction of their own letters: the controls that
    // would turn them around are not kept.
    if (BidiText::mayHoldDirectionSteering(begin, end))
        text = BidiText::neutralised(std::move(text)).trimmed();
    // Both ends are still the cut ones unless there is a mark, and the early return above ensures
    // at least one byte, which mayEdgeOnWideSpace needs.
    if (mark || mayEdgeOnWideSpace(begin, end))
        text = std::move(text).trimmed();
    // A text made only of wide spaces, such as a lone U+00A0, passes the ASCII check and becomes
    // empty only after the trim.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> readText(const Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // Strings are read from their own bytes, so a blank one costs no conversion; other kinds have
    // no bytes to read and need their text form built first.
    if (const json::string *s = value->if_string())
        return readText(std::string_view(s->data(), s->size()));
    const QString text = JsonText::textForm(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> readText(const Object &object, std::string_view key)
{
    return readText(at(object, key));
}

std::optional<QString> pickString(const json::object *map, Keys keys)
{
    // Missing, null and blank values all become the empty text here, so one test covers them.
    const QString text = readRawText(pickValue(map, keys)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> pickFirstText(const Object *map, Keys keys)
{
    // Each key goes to pickString in a list of its own, so a null ends the search for that key
    // alone.
    for (const std::string_view key : keys)
        if (auto text = pickString(map, {key}))
            return text;
    return std::nullopt;
}

// The kind is tested before readText because readText would turn lists, objects and booleans into
// text as well.
std::optional<QString> readTextField(const Value *value)
{
    if (!value || !(value->is_string() || value->is_number()))
        return std::nullopt;
    return readText(value);
}

std::optional<QString> readTextField(const Object &object, std::string_view key)
{
    return readTextField(at(object, key));
}

std::optional<QString> firstTextField(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        if (auto text = readTextField(object, key))
            return text;
    }
    return std::nullopt;
}

QString readRawText(const Value *value)
{
    return value ? JsonText::textForm(*value) : QString();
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

std::optional<QString> firstNonBlank(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        if (auto text = readText(object, key))
            return text;
    }
    return std::nullopt;
}

std::optional<qint64> readInt(const json::value *value)
{
    if (!value)
        return std::nullopt;
    // A fraction is accepted as a number but not as a text: 3.9 gives 3, while "3.9" gives none
    // because parseDecimal refuses the point.
    if (value->is_number())
        return numberValue(*value);
    if (value->is_string())
        return parseDecimal(JsonText::toQString(value->get_string()));
    return std::nullopt;
}

std::optional<qint64> readGroupedInt(const json::value *value, Digits::Sets digits)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number())
        return numberValue(*value);
    // Digits are made ASCII first because parseDecimal accepts no others. Commas go wherever they
    // stand, without a check of the grouping, so "1,50" reads as 150.
    QString text = Digits::toAscii(JsonText::textForm(*value), digits);
    text.remove(u',');
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return parseDecimal(text);
}

std::optional<qint64> readIntOrHex(const Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number())
        return numberValue(*value);
    return parseIntText(JsonText::textForm(*value).trimmed(), HexPrefix::AnyCase);
}

std::optional<qint64> readPostId(const Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // An integer beyond the signed range is kept as unsigned by the parser: not an id.
    if (value->is_uint64())
        return std::nullopt;
    if (value->is_number())
        return numberValue(*value);
    return parseIntText(JsonText::textForm(*value).trimmed(), HexPrefix::LowerCase);
}

std::optional<qint64> readIntOrHex(const Object &object, std::string_view key)
{
    return readIntOrHex(at(object, key));
}

qint64 readCountOrZero(const Value *value)
{
    if (!value)
        return 0;
    if (value->is_int64())
        return std::max<qint64>(0, value->get_int64());
    // Clamped before the cast, so a count above the signed range becomes the highest value instead
    // of turning negative.
    if (value->is_uint64())
        return qint64(std::min<std::uint64_t>(value->get_uint64(), std::uint64_t(std::numeric_limits<qint64>::max())));
    // Real numbers arrive here too: 5.0 has the text form "5.0", whose point parseDecimal refuses,
    // so the result is 0.
    const std::optional<qint64> n = parseDecimal(JsonText::textForm(*value));
    return n && *n >= 0 ? *n : 0;
}

std::optional<qint64> pickIntAnyMap(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        const Value *v = at(object, key);
        if (!v || v->is_null())
            continue;
        if (v->is_int64())
            return v->get_int64();
        // An unsigned value above the signed range becomes a double of at least 2^63, which
        // truncated refuses, so the search goes on to the next key instead of ending with none.
        if (v->is_uint64() || v->is_double()) {
            if (auto n = truncated(v->is_double() ? v->get_double() : double(v->get_uint64())))
                return n;
            continue;
        }
        if (auto n = parseDecimal(Digits::toAscii(JsonText::textForm(*v).trimmed())))
            return n;
    }
    return std::nullopt;
}

bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Code units are compared directly because QChar::isDigit also accepts the digits of other
    // scripts.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
}

std::optional<qint64> parseDecimal(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype at = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        at = 1;
    }
    // A sign with nothing after it is not a number.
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
        // Tests for overflow before it happens; the division rounds toward zero. With value at
        // -922337203685477580, digit 8 gives the bound -922337203685477580 and passes, landing
        // exactly on the lowest value. Digit 9 gives the bound -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so "9223372036854775808" without a minus
        // gives none.
        if (value == lowest)
            return std::nullopt;
        return -value;
    }
    return value;
}

qint64 truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // The literal is 2^63, the first double past the range, so equality must clamp as well.
    // Infinities also end in these two branches, unlike in truncated, which gives none for them.
    if (t >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (t <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}

std::optional<double> pickDoubleAnyMap(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        const Value *v = at(object, key);
        if (!v || v->is_null())
            continue;
        if (v->is_int64())
            return double(v->get_int64());
        if (v->is_uint64())
            return double(v->get_uint64());
        if (v->is_double())
            return v->get_double();
        QString text = JsonText::textForm(*v).trimmed();
        // A comma is a decimal sign here, not a thousands separator as in readGroupedInt: "7,5"
        // gives 7.5 and "1,234" gives 1.234. "1,234,567" ends up with two points and does not
        // read.
        text.replace(u',', u'.');
        if (auto d = parseReal(Digits::toAscii(text)))
            return d;
    }
    return std::nullopt;
}

std::optional<double> readReal(const Value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->to_number<double>();
    bool ok = false;
    const double d = readRawText(value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

bool readFlag(const json::value *value)
{
    if (!value || value->is_null())
        return false;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_int64())
        return value->get_int64() != 0;
    if (value->is_uint64())
        return value->get_uint64() != 0;
    // Truncation makes 0.5 false here, while readSwitch takes the same number as true.
    if (value->is_double())
        return std::trunc(value->get_double()) != 0.0;
    const QString word = JsonText::textForm(*value).trimmed().toLower();
    return isOneOf(word, kFlagWords);
}

std::optional<bool> readSwitch(const Value *value)
{
    return switchOf(value, kSwitchOnWords, kSwitchOffWords);
}

std::optional<bool> readSwitch(const Object &object, std::string_view key)
{
    return readSwitch(at(object, key));
}

bool readAck(const Value *value)
{
    if (!value)
        return false;
    if (value->is_bool())
        return value->get_bool();
    return isOneOf(JsonText::textForm(*value).trimmed().toLower(), kAckWords);
}

std::optional<bool> readYesNo(const Value *value)
{
    if (!value)
        return std::nullopt;
    // Booleans need no branch of their own: their text forms "true" and "false" stand in the two
    // word lists. Null gives the empty text, which is in neither.
    const QString word = JsonText::textForm(*value).trimmed().toLower();
    if (isOneOf(word, kYesWords))
        return true;
    if (isOneOf(word, kNoWords))
        return false;
    return std::nullopt;
}

bool pickBoolAnyMap(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        // An explicit no is as decisive as a yes: with keys "a", "b", the object {"a": 0, "b":
        // true} gives false. Only a missing, null or unknown value passes on.
        if (const auto on = switchOf(at(object, key), kWatchedOnWords, kSwitchOffWords))
            return *on;
    }
    return false;
}

std::optional<QString> extractMessage(const QString &text)
{
    const auto root = decodeObject(text);
    if (!root)
        return std::nullopt;
    const json::object *wrapper = asMap(JsonText::find(*root, "data"));
    if (!wrapper)
        wrapper = asMap(JsonText::find(*root, "result"));
    // Within one object the first key present decides, so a blank "message" hides "msg" beside it,
    // and the root is asked next. Without a wrapper both reads go to the root and give the same
    // result.
    const auto first = pickString(wrapper ? wrapper : &*root, {"message", "msg"});
    const auto second = pickString(&*root, {"message", "msg"});
    return firstNonBlank({first, second});
}

bool parseActionSuccess(const QString &text)
{
    const auto root = decodeObject(text);
    if (!root)
        return true;
    const json::object *wrapper = asMap(JsonText::find(*root, "data"));
    if (!wrapper)
        wrapper = asMap(JsonText::find(*root, "result"));
    // Without a wrapper the root stands in both places below, and its second pass finds nothing
    // new.
    if (!wrapper)
        wrapper = &*root;
    const json::object *holders[] = {wrapper, &*root};
    // All four keys of the wrapper are tried before the root, and a word in neither list passes
    // on. For {"data": {"status": 200}, "success": false}, "200" decides nothing, so the root's
    // "success" makes the answer false.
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
            if (isOneOf(word, kActionSuccessWords))
                return true;
            if (isOneOf(word, kActionFailureWords))
                return false;
        }
    }
    return true;
}

std::optional<ValueList> extractListRoot(const json::value *value)
{
    if (!value)
        return std::nullopt;
    if (const json::array *list = value->if_array()) {
        ValueList out;
        out.reserve(qsizetype(list->size()));
        // The items are bound by reference because their addresses are kept; a copy would leave
        // the list pointing at a dead local.
        for (const auto &item : *list)
            out.append(&item);
        return out;
    }
    const json::object *map = asMap(value);
    if (!map)
        return std::nullopt;
    for (const std::string_view key : {"data", "items", "result"}) {
        const json::value *v = JsonText::find(*map, key);
        // The value is known to be an array, so the call goes only one level deeper. An empty
        // array counts as found: {"data": [], "items": [1]} gives an empty list, not none.
        if (v && v->is_array())
            return extractListRoot(v);
    }
    return numberedMapsInOrder(map);
}

std::optional<ValueList> numberedMapsInOrder(const json::object *map)
{
    if (!map)
        return std::nullopt;
    ValueList out;
    for (const auto &entry : *map) {
        const std::string_view key = entry.key();
        // The empty key must be dropped here, since the digit check below would hold for it with
        // no character to refuse.
        if (key.empty() || !entry.value().is_object())
            continue;
        bool digits = true;
        for (const char c : key)
            digits = digits && c >= '0' && c <= '9';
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
        // Elements that are not maps, and ids that are missing, unreadable, zero or negative, are
        // skipped without a trace, so the result may be shorter than the list. Repeated ids are
        // all kept.
        const auto id = readInt(pickValue(map, idKeys));
        if (id && *id >= 1)
            out.append(IdEntry{map, *id});
    }
    return out;
}

std::optional<std::vector<const Value *>> numericObjectToList(const Value *value)
{
    const Object *object = asMap(value);
    if (!object)
        return std::nullopt;
    return numericObjectToList(*object);
}

std::optional<std::vector<const Value *>> numericObjectToList(const Object &object)
{
    std::vector<std::pair<qint64, const Value *>> entries;
    for (const auto &kv : object) {
        const QString key = JsonText::toQString(kv.key());
        if (!isAsciiDigits(key))
            continue;
        bool ok = false;
        // The key is known to be all digits, so the conversion can fail only by overflow.
        const qint64 n = key.toLongLong(&ok);
        entries.emplace_back(ok ? n : 0, &kv.value());
    }
    if (entries.empty())
        return std::nullopt;
    // Sorting by number puts "2" before "10", which sorting as text would not. Keys of equal
    // value, such as "1" and "01", keep the answer's order because the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const Value *> out;
    // Nulls, numbers and booleans are dropped after sorting, so a position in the result need not
    // match the key it came from.
    for (const auto &[n, v] : entries) {
        if (v->is_object() || v->is_array() || v->is_string())
            out.push_back(v);
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// No value is filtered by kind, so a pointer in the result may lead to a JSON null. Array
// positions count from 0. Object keys keep their own numbers, gaps included: "7" and "-1" come out
// as -1, 7.
std::vector<std::pair<qint64, const Value *>> indexedNodes(const Value *value)
{
    std::vector<std::pair<qint64, const Value *>> out;
    if (!value)
        return out;
    if (value->is_array()) {
        qint64 i = 0;
        for (const auto &item : value->get_array())
            out.emplace_back(i++, &item);
        return out;
    }
    if (value->is_object()) {
        for (const auto &kv : value->get_object()) {
            if (auto n = parseDecimal(Digits::toAscii(JsonText::toQString(kv.key()).trimmed())))
                out.emplace_back(*n, &kv.value());
        }
        // Only the object branch needs sorting, as array positions already rise; entries with
        // equal numbers keep the answer's order.
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    return out;
}

} // namespace Lenient
