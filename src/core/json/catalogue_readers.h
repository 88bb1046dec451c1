#pragma once

#include <QString>
#include <QStringList>
#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Lenient readers of the catalogue services' answers: a server may send numbers as numbers or
// numeric texts, flags as booleans, numbers or words, lists as objects keyed "0", "1", …, and blank
// texts where a value is absent. A missing value is a null pointer; a null value reads as absent.
namespace CatalogueReaders {

using Value = boost::json::value;
using Object = boost::json::object;
using Keys = std::initializer_list<std::string_view>;

// The value under a key, or nullptr.
const Value *at(const Object &object, std::string_view key);
const Value *at(const Value *object, std::string_view key);

// The text form, trimmed; absent for a missing or null value and for a blank text.
std::optional<QString> asString(const Value *value);
std::optional<QString> asString(const Object &object, std::string_view key);
// An integer unchanged; a real number truncated toward zero (absent when not finite or out of
// range); any other value's trimmed text form as a decimal integer with an optional sign, or as
// hexadecimal digits after "0x". No digit normalisation.
std::optional<qint64> asInt(const Value *value);
std::optional<qint64> asInt(const Object &object, std::string_view key);
// A boolean unchanged; a number true unless zero; "1", "true", "on", "yes" and "0", "false",
// "off", "no" (trimmed, any case); anything else absent.
std::optional<bool> asBool(const Value *value);
std::optional<bool> asBool(const Object &object, std::string_view key);
// The value when it is an object.
const Object *asMap(const Value *value);
const Object *asMap(const Object &object, std::string_view key);
// The first present, non-blank text, trimmed.
std::optional<QString> firstNonBlank(std::initializer_list<std::optional<QString>> texts);
// The first non-blank text of the keys, in order.
std::optional<QString> firstNonBlank(const Object &object, Keys keys);

// Persian (U+06F0–U+06F9) and Arabic-Indic (U+0660–U+0669) digits to ASCII.
QString normalizeDigits(const QString &text);
// A decimal integer of ASCII digits with an optional sign (blanks around it ignored); no
// normalisation here.
std::optional<qint64> parseDecimal(const QString &text);
// True when the text is one or more ASCII digits.
bool isAsciiDigits(const QString &text);

// The first key holding a non-null value that reads as a real number: numbers directly; other
// values by their text form, trimmed, "," read as ".", digits normalised, in decimal notation.
std::optional<double> pickDoubleAnyMap(const Object &object, Keys keys);
// The same as an integer: numbers truncated toward zero; texts digit-normalised and parsed.
std::optional<qint64> pickIntAnyMap(const Object &object, Keys keys);
// The first decisive flag of the keys: booleans; numbers (not 0); "1", "true", "yes", "on",
// "watched", "seen" and "0", "false", "no", "off"; other texts pass on. None decides: false.
bool pickBoolAnyMap(const Object &object, Keys keys);
// A real number truncated toward zero, clamped into the integer range.
qint64 truncateToInt(double value);

// An object keyed by ASCII digits taken as a list: ordered by the keys' values (a key too long for
// a 64-bit integer counts as 0), keeping objects, lists and texts. Absent when nothing qualifies.
std::optional<std::vector<const Value *>> numericObjectToList(const Value *value);
std::optional<std::vector<const Value *>> numericObjectToList(const Object &object);
// A list's elements with their positions, or an object's entries whose trimmed, digit-normalised
// key reads as an integer, ordered by it. Anything else: no pairs.
std::vector<std::pair<qint64, const Value *>> indexedNodes(const Value *value);

// An address that may go to the player or the downloader: trimmed, "//host/x" read as
// "https://host/x", and then only an "http://" or "https://" address with a host; anything else
// (other schemes, relative text) is none.
std::optional<QString> playableAddress(const std::optional<QString> &text);

// One walk over nested link rows: objects, lists and scalars down to a depth limit, with the
// object's children chosen by the walk's rules and visited in the object's key order.
struct RecordWalk
{
    enum class Children {
        AllNamed,  // every present, non-null value of childKeys, in that order
        FirstList, // only the first of childKeys that holds a list
    };
    enum class Numbered {
        None,
        InKeyOrder,     // entries whose trimmed, digit-normalised key is all digits, in key order
        AsOrderedList,  // when no named child was found: numericObjectToList of the object
    };

    int depthLimit = 7;     // values at this depth or deeper are not visited
    std::vector<std::string_view> childKeys;
    Children children = Children::AllNamed;
    Numbered numbered = Numbered::InKeyOrder;
    // Entries whose key (trimmed, lower-cased, digit-normalised) names a resolution, as 1080p,
    // 720 or q480, are walked first, with that resolution followed by "p" as the forced quality.
    bool resolutionKeys = false;
};

struct WalkStep
{
    const Value &value; // an object or a scalar (lists are walked through, nulls skipped)
    int depth;
    const std::optional<QString> &forcedQuality;
};

// The visitor returns whether the walk goes on into an object's children.
using WalkVisitor = std::function<bool(const WalkStep &)>;

void walkRecords(const Value &root, const RecordWalk &rules, const WalkVisitor &visit);

// The resolution named by a key such as "1080p", "720" or "q480" ("1080p"), or none.
std::optional<QString> resolutionKeyQuality(const QString &key);

}
