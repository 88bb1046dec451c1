/*
 * Reads JSON text into Boost.JSON values and writes values out in two ways: as JSON through
 * compact and pretty, and as plain text through textForm, which the lenient readers compare and
 * parse. The parsing functions all go through parseWith, which repairs lone surrogate escapes
 * before the parser sees the text; they differ in reporting failure by exception or by an empty
 * result. Both ways of writing share decimalText for real numbers and part only over very large,
 * very small and non-finite ones.
 */
#include "core/json/json_text.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>
#include "core/json/format_error.h"
#include "core/text/bidi_text.h"

#include <stdexcept>

namespace json = boost::json;

namespace JsonText {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at i (the backslash), or -1.
int escapedUnit(std::string_view t, size_t i)
{
    // The first test guards the subtraction, which would wrap around for an index past the end;
    // withPairedSurrogates asks for i + 6 without checking it.
    if (i >= t.size() || t.size() - i < 6)
        return -1;
    if (t[i] != '\\' || t[i + 1] != 'u')
        return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int h = hexValue(t[k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

bool isHigh(int u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLow(int u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

json::value parseWith(std::string_view utf8, boost::system::error_code &ec, json::storage_ptr sp)
{
    const json::parse_options options = parseOptions();
    // mended owns the repaired text and has to live until the parser is done, since text is only a
    // view of it or of the input.
    const std::optional<std::string> mended = withPairedSurrogates(utf8);
    const std::string_view text = mended ? std::string_view(*mended) : utf8;
    return json::parse(json::string_view(text.data(), text.size()), ec, std::move(sp), options);
}

} // namespace

// Only backslashes are looked at (found a block at a time): in valid JSON every one stands in a
// string and begins an escape, so the one after a two-character escape's is text, never an escape.
json::parse_options parseOptions()
{
    json::parse_options options;
    // For parsed values this limit also bounds writeValue and textForm, as both recurse once per
    // level.
    options.max_depth = kMaxDepth;
    return options;
}

std::optional<std::string> withPairedSurrogates(std::string_view t)
{
    std::optional<std::string> out;
    size_t copied = 0;
    for (size_t i = t.find('\\'); i != std::string_view::npos; i = t.find('\\', i)) {
        const int unit = escapedUnit(t, i);
        if (unit < 0) {
            i += 2; // a two-character escape (or a malformed one, left to the parser)
            continue;
        }
        // Both halves are stepped over at once; otherwise the low one would be met alone and
        // replaced.
        if (isHigh(unit) && isLow(escapedUnit(t, i + 6))) {
            i += 12;
            continue;
        }
        if (isHigh(unit) || isLow(unit)) {
            if (!out) {
                out.emplace();
                // The replacement is as long as the escape it stands in for, so the result has
                // exactly the input's length and one reservation is enough.
                out->reserve(t.size());
            }
            out->append(t.substr(copied, i - copied));
            out->append("\\ufffd");
            copied = i + 6;
        }
        i += 6;
    }
    if (out)
        out->append(t.substr(copied));
    return out;
}

json::value parse(std::string_view utf8, json::storage_ptr sp)
{
    boost::system::error_code ec;
    json::value v = parseWith(utf8, ec, std::move(sp));
    if (ec)
        throw FormatError("invalid JSON: " + ec.message());
    return v;
}

json::value parse(std::string_view utf8)
{
    return parse(utf8, json::storage_ptr());
}

json::value parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::optional<json::value> tryParse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    boost::system::error_code ec;
    json::value v = parseWith(std::string_view(utf8.constData(), size_t(utf8.size())), ec, json::storage_ptr());
    if (ec)
        return std::nullopt;
    return v;
}

QString toQString(json::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

json::string toJsonString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return json::string(json::string_view(utf8.constData(), size_t(utf8.size())));
}

namespace {

// Compact, or (with indent) two spaces a level and a member or an item a line; an empty object
// or array stays "{}" or "[]" either way.
void writeValue(const json::value &v, std::string &out, bool indent, int depth)
{
    const auto breakLine = [&](int level) {
        if (!indent)
            return;
        out += '\n';
        out.append(size_t(level) * 2, ' ');
    };
    const auto writeAll = [&](char open, char close, const auto &entries, const auto &writeEntry) {
        out += open;
        if (!entries.empty()) {
            bool first = true;
            for (const auto &entry : entries) {
                if (!first)
                    out += ',';
                first = false;
                breakLine(depth + 1);
                writeEntry(entry);
            }
            // Sits inside the non-empty branch so that an empty container gets no line break. The
            // closing bracket returns to the level of the container itself.
            breakLine(depth);
        }
        out += close;
    };
    switch (v.kind()) {
    case json::kind::object:
        writeAll('{', '}', v.get_object(), [&](const json::key_value_pair &kv) {
            out += json::serialize(kv.key());
            out += indent ? ": " : ":";
            writeValue(kv.value(), out, indent, depth + 1);
        });
        return;
    case json::kind::array:
        writeAll('[', ']', v.get_array(), [&](const json::value &item) { writeValue(item, out, indent, depth + 1); });
        return;
    // Real numbers bypass the library's serializer, which has its own exponent form, and are
    // written by numberText instead.
    case json::kind::double_:
        out += numberText(v.get_double());
        return;
    default:
        out += json::serialize(v);
    }
}

// The decimal form both number texts share, for zero and magnitudes from 1e-6 below 1e21: the
// shortest round trip, a whole value keeping ".0"; none outside that range.
std::optional<std::string> decimalText(double value)
{
    const double mag = std::fabs(value);
    if (value != 0 && (mag < 1e-6 || mag >= 1e21))
        return std::nullopt;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // The added ".0" keeps the value a real number when it is read back: to_chars writes 100.0 as
    // "100", which would return as an integer.
    if (s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

std::string scientificText(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return std::string(buf, res.ptr);
}

} // namespace

std::string numberText(double value)
{
    // JSON has no form for these.
    if (!std::isfinite(value))
        return "null";
    if (std::optional<std::string> decimal = decimalText(value))
        return *std::move(decimal);
    std::string s = scientificText(value);
    // "1.5e-07" -> "1.5e-7"; the sign stays ("1e+21").
    const auto e = s.find('e');
    // Skips the e and the sign, which to_chars always writes in scientific form. The loop stops
    // before the last character, so at least one exponent digit remains.
    size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0')
        s.erase(digits, 1);
    return s;
}

QString compact(const json::value &value)
{
    std::string out;
    writeValue(value, out, false, 0);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QByteArray pretty(const json::value &value)
{
    std::string out;
    writeValue(value, out, true, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// Differs from numberText only outside the decimal range: 1e21 becomes "1.0e21" here and "1e+21"
// there, and non-finite values get names instead of null.
QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (const std::optional<std::string> decimal = decimalText(value))
        return QString::fromLatin1(decimal->data(), qsizetype(decimal->size()));
    std::string s = scientificText(value);
    // "1e+21" reads as 1e+21; keep the mantissa's point as the decimal form does.
    const auto e = s.find('e');
    std::string mant = s.substr(0, e);
    if (mant.find('.') == std::string::npos)
        mant += ".0";
    std::string exp = s.substr(e + 1);
    if (!exp.empty() && exp[0] == '+')
        exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0')
        exp.erase(0, 1);
    // A negative exponent has at most one leading zero, because to_chars pads to two digits: "-07"
    // becomes "-7".
    if (exp.size() > 2 && exp[0] == '-' && exp[1] == '0')
        exp.erase(1, 1);
    s = mant + "e" + exp;
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// The result is not JSON: texts stand without quotes or escapes, inside lists and objects too. A
// list of 1, "a" and null gives "[1, a, ]", since a null contributes an empty text.
QString textForm(const json::value &value)
{
    switch (value.kind()) {
    case json::kind::null:
        return QString();
    case json::kind::bool_:
        return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::kind::int64:
        return QString::number(value.get_int64());
    case json::kind::uint64:
        return QString::number(value.get_uint64());
    case json::kind::double_:
        return realText(value.get_double());
    case json::kind::string: {
        // As the readers give a text: without the controls that would turn it around.
        const json::string &text = value.get_string();
        if (BidiText::mayHoldDirectionSteering(text.data(), text.data() + text.size()))
            return BidiText::neutralised(toQString(text));
        return toQString(text);
    }
    case json::kind::array: {
        QString out = QStringLiteral("[");
        bool first = true;
        for (const auto &item : value.get_array()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += textForm(item);
        }
        return out + QLatin1Char(']');
    }
    case json::kind::object: {
        QString out = QStringLiteral("{");
        bool first = true;
        for (const auto &kv : value.get_object()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += toQString(kv.key()) + QStringLiteral(": ") + textForm(kv.value());
        }
        return out + QLatin1Char('}');
    }
    }
    return QString();
}

// A key that holds null gives a pointer to that null, not nullptr, so a caller has to test for
// both. The pointer is good until the object is changed or destroyed.
const json::value *find(const json::object &object, std::string_view key)
{
    auto it = object.find(json::string_view(key.data(), key.size()));
    return it == object.end() ? nullptr : &it->value();
}

// Each key receives its own copy, replacing what stood there. value must not lie inside object,
// because adding a key can move the members it refers to.
void putUnder(json::object &object, std::initializer_list<std::string_view> keys, const json::value &value)
{
    for (const std::string_view key : keys)
        object[json::string_view(key.data(), key.size())] = value;
}

} // namespace JsonText
