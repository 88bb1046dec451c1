/*
 * Turns loosely typed JSON into texts, integers, flags and lists, with unreadable input coming
 * back as absent or, where the return type has no such state, as a default. The as… readers judge
 * one value and the pick… readers try keys until one yields an answer; both fall back on
 * JsonText::textForm when the value is not already of the wanted kind. walkRecords applies the
 * same key rules to visit nested link rows depth first. Pointers handed out lead into the caller's
 * JSON tree, which must outlive them and stay unmodified.
 */
#include "core/json/catalogue_readers.h"

#include "core/json/account_readers.h"
#include "core/json/json_text.h"
#include "core/text/digits.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace json = boost::json;

namespace CatalogueReaders {

const Value *at(const Object &object, std::string_view key)
{
    return JsonText::find(object, key);
}

const Value *at(const Value *object, std::string_view key)
{
    if (!object || !object->is_object())
        return nullptr;
    return JsonText::find(object->get_object(), key);
}

// Lists and objects are not refused: their text form has brackets, so even an empty list reads as
// the text "[]".
std::optional<QString> asString(const Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    const QString text = JsonText::textForm(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> asString(const Object &object, std::string_view key)
{
    return asString(at(object, key));
}

namespace {

// Expects trimmed text. The sign comes off first and the base prefix second, so "-0x10" reads as
// -16, while "0x-10" fails at the digit check.
std::optional<qint64> parseIntText(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // toULongLong by itself skips blanks and takes a plus, so every character is checked before
    // it; otherwise "+ 5" would read as 5.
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
    // The negative side reaches one further: 9223372036854775808 is in range only behind a minus.
    // Negating it as a qint64 would overflow, so that case returns the minimum directly.
    const qulonglong limit = negative ? qulonglong(std::numeric_limits<qint64>::max()) + 1
                                      : qulonglong(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return std::nullopt;
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<qint64> realToInt(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // The constant is 2^63 as a double. The largest qint64 has no exact double, so the upper test
    // also refuses equality, whereas -2^63 is exact and converts. Outside this range the cast
    // below is undefined.
    if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18)
        return std::nullopt;
    return qint64(t);
}

} // namespace

// The kind decides how strict the reading is: the real number 12.7 gives 12, yet the text "12.7"
// is absent because parseIntText takes no point. A boolean arrives there as "true" or "false" and
// is absent as well.
std::optional<qint64> asInt(const Value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64()) {
        const auto u = value->get_uint64();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value->is_double())
        return realToInt(value->get_double());
    return parseIntText(JsonText::textForm(*value).trimmed());
}

std::optional<qint64> asInt(const Object &object, std::string_view key)
{
    return asInt(at(object, key));
}

std::optional<bool> asBool(const Value *value)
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
    if (text == u"1" || text == u"true" || text == u"on" || text == u"yes")
        return true;
    if (text == u"0" || text == u"false" || text == u"off" || text == u"no")
        return false;
    return std::nullopt;
}

std::optional<bool> asBool(const Object &object, std::string_view key)
{
    return asBool(at(object, key));
}

const Object *asMap(const Value *value)
{
    return value && value->is_object() ? &value->get_object() : nullptr;
}

const Object *asMap(const Object &object, std::string_view key)
{
    return asMap(at(object, key));
}

std::optional<QString> firstNonBlank(std::initializer_list<std::optional<QString>> texts)
{
    return AccountReaders::firstNonBlank(texts);
}

std::optional<QString> firstNonBlank(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        if (auto text = asString(object, key))
            return text;
    }
    return std::nullopt;
}

QString normalizeDigits(const QString &text)
{
    return Digits::toAscii(text, Digits::kPersianAndArabicIndic);
}

bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
}

// A lone sign fails because nothing is left after it for isAsciiDigits. Digits beyond the 64-bit
// range pass that check and are turned away by the ok flag of toLongLong.
std::optional<qint64> parseDecimal(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        if (!isAsciiDigits(t.mid(1)))
            return std::nullopt;
    } else if (!isAsciiDigits(t)) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

namespace {

// Standard decimal notation: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> parseReal(const QString &text)
{
    // The pattern also keeps out "inf" and "nan", which from_chars would accept. Without the
    // Unicode option \d matches ASCII digits alone, so the caller normalises digits beforehand.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    // from_chars takes a leading minus but not a plus.
    if (*begin == '+')
        ++begin;
    double out = 0;
    const auto res = std::from_chars(begin, bytes.constData() + bytes.size(), out);
    if (res.ec != std::errc() || res.ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return out;
}

} // namespace

// A value that does not parse hands over to the next key instead of ending the search: with "n/a"
// under the first key and "۷,۵" under the second, the result is 7.5.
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
        // A comma counts as the decimal point, not as a grouping mark, so "1,234" reads as 1.234
        // and "1,234,567" fails with two points.
        text.replace(u',', u'.');
        if (auto d = parseReal(normalizeDigits(text)))
            return d;
    }
    return std::nullopt;
}

std::optional<qint64> pickIntAnyMap(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        const Value *v = at(object, key);
        if (!v || v->is_null())
            continue;
        if (v->is_int64())
            return v->get_int64();
        if (v->is_uint64() || v->is_double()) {
            if (auto n = realToInt(v->is_double() ? v->get_double() : double(v->get_uint64())))
                return n;
            continue;
        }
        if (auto n = parseDecimal(normalizeDigits(JsonText::textForm(*v).trimmed())))
            return n;
    }
    return std::nullopt;
}

// A zero or a negative word ends the search as firmly as a true does: false under the first key
// hides true under the second.
bool pickBoolAnyMap(const Object &object, Keys keys)
{
    for (const auto key : keys) {
        const Value *v = at(object, key);
        if (!v || v->is_null())
            continue;
        if (v->is_bool())
            return v->get_bool();
        if (v->is_int64())
            return v->get_int64() != 0;
        if (v->is_uint64())
            return v->get_uint64() != 0;
        if (v->is_double())
            return v->get_double() != 0.0;
        const QString text = JsonText::textForm(*v).trimmed().toLower();
        if (text == u"1" || text == u"true" || text == u"yes" || text == u"on" || text == u"watched" || text == u"seen")
            return true;
        if (text == u"0" || text == u"false" || text == u"no" || text == u"off")
            return false;
    }
    return false;
}

qint64 truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Infinities pass through trunc unchanged and end at the matching limit. NaN had to be taken
    // out earlier, since it fails both comparisons and would reach the cast.
    const double t = std::trunc(value);
    if (t >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (t <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(t);
}

std::optional<std::vector<const Value *>> numericObjectToList(const Value *value)
{
    const Object *object = asMap(value);
    if (!object)
        return std::nullopt;
    return numericObjectToList(*object);
}

// Sorting is by number, so the keys "10", "2", "1" come out as 1, 2, 10, and equal ones such as
// "1" and "01" keep the object's order. Dropped values leave no gap, so a position in the result
// need not match its key.
std::optional<std::vector<const Value *>> numericObjectToList(const Object &object)
{
    std::vector<std::pair<qint64, const Value *>> entries;
    for (const auto &kv : object) {
        const QString key = JsonText::toQString(kv.key());
        if (!isAsciiDigits(key))
            continue;
        bool ok = false;
        const qint64 n = key.toLongLong(&ok);
        entries.emplace_back(ok ? n : 0, &kv.value());
    }
    if (entries.empty())
        return std::nullopt;
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const Value *> out;
    for (const auto &[n, v] : entries) {
        if (v->is_object() || v->is_array() || v->is_string())
            out.push_back(v);
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// Unlike numericObjectToList, this keeps values of every kind, nulls included, and accepts signed
// keys; a key beyond the 64-bit range is skipped instead of counting as 0. Numbers may repeat,
// since "1" and "۱" both give 1.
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
            if (auto n = parseDecimal(normalizeDigits(JsonText::toQString(kv.key()).trimmed())))
                out.emplace_back(*n, &kv.value());
        }
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    return out;
}

std::optional<QString> playableAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.startsWith(QStringLiteral("//")))
        t.prepend(QStringLiteral("https:"));
    const QString lower = t.left(8).toLower();
    if (!lower.startsWith(QStringLiteral("http://")) && !lower.startsWith(QStringLiteral("https://")))
        return std::nullopt;
    // Strict mode refuses malformed text that the tolerant default would try to repair. The
    // trimmed text itself is returned, not QUrl's rendering of it.
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> resolutionKeyQuality(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:q)?(2160|1080|720|480|360)p?$"));
    const auto m = pattern.match(normalizeDigits(key.trimmed().toLower()));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) + u'p';
}

namespace {

// Visits a node before its children. Lists use up a depth level although the visitor does not see
// them: with a limit of 3, a root list (0), its objects (1) and a list inside them (2) are
// entered, but the items of that inner list (3) are not. The quality is inherited downward until a
// resolution key replaces it.
void walkValue(const Value &value, const RecordWalk &rules, const WalkVisitor &visit, int depth,
               const std::optional<QString> &quality)
{
    if (value.is_null() || depth >= rules.depthLimit)
        return;
    if (value.is_array()) {
        for (const auto &item : value.get_array())
            walkValue(item, rules, visit, depth + 1, quality);
        return;
    }
    // The step holds references, and the quality may be a local of the calling frame, so a visitor
    // that wants to keep it must copy it.
    const WalkStep step{value, depth, quality};
    const bool descend = visit(step);
    if (!value.is_object() || !descend)
        return;
    const Object &object = value.get_object();

    if (rules.resolutionKeys) {
        for (const auto &kv : object) {
            if (auto q = resolutionKeyQuality(JsonText::toQString(kv.key())))
                walkValue(kv.value(), rules, visit, depth + 1, q);
        }
    }

    bool foundNamed = false;
    for (const auto key : rules.childKeys) {
        const Value *child = at(object, key);
        if (!child || child->is_null())
            continue;
        if (rules.children == RecordWalk::Children::FirstList) {
            // A key without a list does not use up the choice; the next name is tried.
            if (!child->is_array())
                continue;
            walkValue(*child, rules, visit, depth + 1, quality);
            foundNamed = true;
            break;
        }
        walkValue(*child, rules, visit, depth + 1, quality);
        foundNamed = true;
    }

    // InKeyOrder runs in addition to the named children and follows the object's own order,
    // whereas AsOrderedList is a fallback for when none was entered and sorts by number.
    if (rules.numbered == RecordWalk::Numbered::InKeyOrder) {
        for (const auto &kv : object) {
            const QString key = JsonText::toQString(kv.key());
            if (!isAsciiDigits(normalizeDigits(key.trimmed())))
                continue;
            // A key such as "720" is all digits too. The first loop has already walked it with its
            // own quality, and a second visit would report it under the inherited one.
            if (rules.resolutionKeys && resolutionKeyQuality(key))
                continue;
            walkValue(kv.value(), rules, visit, depth + 1, quality);
        }
    } else if (rules.numbered == RecordWalk::Numbered::AsOrderedList && !foundNamed) {
        if (auto list = numericObjectToList(&value)) {
            for (const Value *item : *list)
                walkValue(*item, rules, visit, depth + 1, quality);
        }
    }
}

} // namespace

void walkRecords(const Value &root, const RecordWalk &rules, const WalkVisitor &visit)
{
    walkValue(root, rules, visit, 0, std::nullopt);
}

}
