#include "core/json/json_text.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>
#include "core/json/format_error.h"

#include <stdexcept>

namespace json = boost::json;

namespace JsonText {

json::value parse(std::string_view utf8)
{
    boost::system::error_code ec;
    json::value v = json::parse(json::string_view(utf8.data(), utf8.size()), ec);
    if (ec)
        throw FormatError("invalid JSON: " + ec.message());
    return v;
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
    json::value v = json::parse(json::string_view(utf8.constData(), size_t(utf8.size())), ec);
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

void writeCompact(const json::value &v, std::string &out)
{
    switch (v.kind()) {
    case json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto &kv : v.get_object()) {
            if (!first)
                out += ',';
            first = false;
            out += json::serialize(kv.key());
            out += ':';
            writeCompact(kv.value(), out);
        }
        out += '}';
        return;
    }
    case json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto &item : v.get_array()) {
            if (!first)
                out += ',';
            first = false;
            writeCompact(item, out);
        }
        out += ']';
        return;
    }
    case json::kind::double_:
        out += numberText(v.get_double());
        return;
    default:
        out += json::serialize(v);
    }
}

} // namespace

std::string numberText(double value)
{
    // JSON has no form for these.
    if (!std::isfinite(value))
        return "null";
    const double mag = std::fabs(value);
    char buf[64];
    if (value == 0 || (mag >= 1e-6 && mag < 1e21)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        std::string s(buf, res.ptr);
        if (s.find('.') == std::string::npos)
            s += ".0";
        return s;
    }
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    // "1.5e-07" -> "1.5e-7"; the sign stays ("1e+21").
    const auto e = s.find('e');
    size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0')
        s.erase(digits, 1);
    return s;
}

QString compact(const json::value &value)
{
    std::string out;
    writeCompact(value, out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

namespace {

void writePretty(const json::value &v, std::string &out, int depth)
{
    const auto indent = [&](int d) { out.append(size_t(d) * 2, ' '); };
    switch (v.kind()) {
    case json::kind::object: {
        const auto &o = v.get_object();
        if (o.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto &kv : o) {
            if (!first)
                out += ",\n";
            first = false;
            indent(depth + 1);
            out += json::serialize(kv.key());
            out += ": ";
            writePretty(kv.value(), out, depth + 1);
        }
        out += '\n';
        indent(depth);
        out += '}';
        return;
    }
    case json::kind::array: {
        const auto &a = v.get_array();
        if (a.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto &item : a) {
            if (!first)
                out += ",\n";
            first = false;
            indent(depth + 1);
            writePretty(item, out, depth + 1);
        }
        out += '\n';
        indent(depth);
        out += ']';
        return;
    }
    case json::kind::double_:
        out += numberText(v.get_double());
        return;
    default:
        out += json::serialize(v);
    }
}

} // namespace

QByteArray pretty(const json::value &value)
{
    std::string out;
    writePretty(value, out, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double mag = std::fabs(value);
    char buf[64];
    if (value == 0 || (mag >= 1e-6 && mag < 1e21)) {
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        std::string s(buf, res.ptr);
        if (s.find('.') == std::string::npos)
            s += ".0";
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    }
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, res.ptr);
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
    if (exp.size() > 2 && exp[0] == '-' && exp[1] == '0')
        exp.erase(1, 1);
    s = mant + "e" + exp;
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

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
    case json::kind::string:
        return toQString(value.get_string());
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

const json::value *find(const json::object &object, std::string_view key)
{
    auto it = object.find(json::string_view(key.data(), key.size()));
    return it == object.end() ? nullptr : &it->value();
}

} // namespace JsonText
