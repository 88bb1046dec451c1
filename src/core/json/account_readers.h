#pragma once

#include "core/text/digits.h"

#include <QList>
#include <QString>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <initializer_list>
#include <optional>
#include <string_view>

// The lenient readers of the account and library service's replies. The web API varies its shapes
// from route to route: numbers come as numbers or text (Persian digits, thousands commas), flags as
// booleans, numbers or words, lists as lists or as objects keyed "0", "1", …, and the useful object
// may sit under "data" or "result". One set of rules here decides what a reply means.
//
// "None" is a null pointer: a missing entry and a JSON null read the same. Pointers returned point
// into the value they were read from and live as long as it does. Nothing here throws.
namespace AccountReaders {

using Keys = std::initializer_list<std::string_view>;
// Entries of a list root, pointing into the reply they came from.
using ValueList = QList<const boost::json::value *>;

// The JSON reading of the whole text; none when it is not JSON.
std::optional<boost::json::value> decodeDynamic(const QString &text);
// A JSON object, or none for anything else.
std::optional<boost::json::object> decodeObject(const QString &text);
// The value as a map (JSON keys are always texts), or none.
const boost::json::object *asMap(const boost::json::value *value);

// The value of the first listed key the map holds (a present null decides, as none); a map with a
// non-null "value" entry gives that entry instead (one level).
const boost::json::value *pickValue(const boost::json::object *map, Keys keys);
// The text form of pickValue, trimmed; none when empty.
std::optional<QString> pickString(const boost::json::object *map, Keys keys);
// The text form, not trimmed; "" for none.
QString toStr(const boost::json::value *value);

// An integer, a real number truncated toward zero, or a trimmed text of ASCII digits with an
// optional sign within the 64-bit range; anything else is none.
std::optional<qint64> toInt(const boost::json::value *value);
// As toInt, but texts (and the text forms of other values) have their digits normalised and every
// ASCII comma removed first: "۱۵۰,۰۰۰" gives 150000; "1.5" and the Arabic thousands separator do not read.
std::optional<qint64> toIntFlexible(const boost::json::value *value,
                                    Digits::Sets digits = Digits::kPersianAndArabicIndic);
// Persian and Arabic-Indic digits to ASCII, code point by code point.
QString normalizeDigits(const QString &text, Digits::Sets digits = Digits::kPersianAndArabicIndic);

// The words that read as true for a flag of this service.
inline constexpr std::string_view kTrueWords[] = {"1", "true", "yes", "ok", "active", "vip"};
// A bool as it is; a number when its truncated value is not 0; a text (trimmed, lower-cased) when
// it is one of kTrueWords. Everything else is false.
bool toBool(const boost::json::value *value);

// The first entry that is not blank, trimmed; none when there is none.
std::optional<QString> firstNonBlank(std::initializer_list<std::optional<QString>> texts);
// The message of a reply: "message"/"msg" of its "data" (else "result") object wins over the root's.
std::optional<QString> extractMessage(const QString &text);
// Whether an action reply reports success. Undecided replies (not JSON, no flag words) count as success.
bool parseActionSuccess(const QString &text);

// A list as it is; else the first list among the map's "data", "items", "result"; else the map's
// numbered entries.
std::optional<ValueList> extractListRoot(const boost::json::value *value);
// The map values of the entries whose keys are ASCII digits, in the reply's order; none when none.
std::optional<ValueList> numericObjectToList(const boost::json::object *map);

// An entry of a list that is a map carrying an id.
struct IdEntry
{
    const boost::json::object *map;
    qint64 id;
};
// The entries of the list that are maps whose idKeys (as pickValue) read as an integer of 1 or more,
// in the list's order.
QList<IdEntry> entriesWithIds(const ValueList &list, Keys idKeys);

// "سال: 2010   IMDB: 7.5", or one half of it; none when both are blank.
std::optional<QString> buildSubtitle(const std::optional<QString> &year, const std::optional<QString> &rating);

}
