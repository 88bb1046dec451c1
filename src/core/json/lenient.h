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
#include <utility>
#include <vector>

// The lenient readers of the web API's answers. The services vary their shapes from route to
// route: numbers come as numbers or text (Persian digits, thousands commas), flags as booleans,
// numbers or words, lists as lists or as objects keyed "0", "1", …, the useful object may sit
// under "data" or "result", and blank texts stand where a value is absent. One set of rules here
// decides what an answer means; where the services read the same shape differently, the variants
// stand side by side below, each saying who reads that way.
//
// "None" is a null pointer: a missing entry and a JSON null read the same. Pointers returned point
// into the value they were read from and live as long as it does. Nothing here throws.
namespace Lenient {

using Value = boost::json::value;
using Object = boost::json::object;
using Keys = std::initializer_list<std::string_view>;
// Entries of a list root, pointing into the answer they came from.
using ValueList = QList<const Value *>;

// ---- Decoding and looking up

// The JSON reading of the whole text; none when it is not JSON.
std::optional<Value> decodeDynamic(const QString &text);
// A JSON object, or none for anything else.
std::optional<Object> decodeObject(const QString &text);

// The value under a key, or nullptr.
const Value *at(const Object &object, std::string_view key);
const Value *at(const Value *object, std::string_view key);
// The value as a map (JSON keys are always texts), or none.
const Object *asMap(const Value *value);
const Object *asMap(const Object &object, std::string_view key);
// The value of the first listed key the map holds (a present null decides, as none); a map with a
// non-null "value" entry gives that entry instead (one level).
const Value *pickValue(const Object *map, Keys keys);

// ---- Text

// The text form (JsonText::textForm), trimmed; none for a missing or null value and for a blank
// text. What every reader of a display text uses.
std::optional<QString> readText(const Value *value);
std::optional<QString> readText(const Object &object, std::string_view key);
// readText of a JSON text given as its UTF-8 bytes (what a string value holds), for readers that
// walk an answer's text without building its value.
std::optional<QString> readText(std::string_view utf8);
// readText of a field that holds a text: a text or a number as readText gives it; none as well for
// a list, an object or a flag, whose text forms ("[1, x]", "{k: v}", "true") are no text to show.
// The title service's display texts.
std::optional<QString> readTextField(const Value *value);
std::optional<QString> readTextField(const Object &object, std::string_view key);
// The first of the keys whose readTextField gives a text.
std::optional<QString> firstTextField(const Object &object, Keys keys);
// The text form, not trimmed; "" for none. The account service's readers trim or test it
// themselves.
QString readRawText(const Value *value);
// The text form of pickValue, trimmed; none when empty.
std::optional<QString> pickString(const Object *map, Keys keys);
// The first of the keys whose pickString gives a text, each key read on its own (a present null or
// blank passes on to the next key, unlike pickString's list).
std::optional<QString> pickFirstText(const Object *map, Keys keys);
// The first entry that is not blank, trimmed; none when there is none.
std::optional<QString> firstNonBlank(std::initializer_list<std::optional<QString>> texts);
// The first non-blank text of the keys, in order.
std::optional<QString> firstNonBlank(const Object &object, Keys keys);

// ---- Whole numbers
//
// Every reader takes an integer as it is and truncates a real number toward zero (none when it is
// not finite or falls outside the 64-bit range). They differ in the texts they accept:
//
// readInt: a trimmed text of ASCII digits with an optional sign; nothing else (no Persian digits,
// no commas, no hexadecimal). The account and library service's ids, pages and counts.
std::optional<qint64> readInt(const Value *value);
// readGroupedInt: as readInt, but the text (and the text form of other values) has its digits
// normalised and every ASCII comma removed first: "۱۵۰,۰۰۰" gives 150000; "1.5" and the Arabic
// thousands separator do not read. The account service's prices and amounts, typed by people.
std::optional<qint64> readGroupedInt(const Value *value, Digits::Sets digits = Digits::kPersianAndArabicIndic);
// readIntOrHex: any value's trimmed text form as a decimal integer with an optional sign, or as
// hexadecimal digits after "0x"; no digit normalisation. The title service's ids and numbers.
std::optional<qint64> readIntOrHex(const Value *value);
std::optional<qint64> readIntOrHex(const Object &object, std::string_view key);
// pickIntAnyMap: the first key holding a non-null value that reads: numbers as above; texts
// trimmed, digit-normalised and read as decimal (no hexadecimal, no commas). A key that does not
// read passes on to the next. The title service's counts and ratings, written by hand in places.
std::optional<qint64> pickIntAnyMap(const Object &object, Keys keys);
// readPostId: the home feed's card ids: as readIntOrHex, except that only a lower-case "0x" starts
// hexadecimal ("0X1F" is none there).
std::optional<qint64> readPostId(const Value *value);
// readCountOrZero: a count that is never negative, 0 when it does not read: an integer as it is
// (a negative one gives 0, one beyond the range the highest value); a text of ASCII digits with an
// optional sign (trimmed); real numbers and anything else give 0. The update check's size.
qint64 readCountOrZero(const Value *value);

// A decimal integer of ASCII digits with an optional sign (blanks around it ignored); no
// normalisation here.
std::optional<qint64> parseDecimal(const QString &text);
// True when the text is one or more ASCII digits.
bool isAsciiDigits(const QString &text);
// A real number truncated toward zero, clamped into the integer range (NaN gives 0).
qint64 truncateToInt(double value);

// ---- Real numbers

// The first key holding a non-null value that reads as a real number: numbers directly; other
// values by their text form, trimmed, "," read as ".", digits normalised, in decimal notation.
std::optional<double> pickDoubleAnyMap(const Object &object, Keys keys);
// readReal: a number as it is; any other value by its trimmed text form read as an ASCII decimal
// number with a point (exponents allowed, no digit normalisation); none when it does not read or
// is not finite. The library service's watch progress.
std::optional<double> readReal(const Value *value);

// ---- Flags
//
// The services spell yes and no in different words, and a word a service does not know means
// different things: false, none, or "ask the next key".
//
// readFlag: a bool as it is; a number when its truncated value is not 0; a text (trimmed,
// lower-cased) when it is one of kFlagWords. Everything else is false. The account service's flags
// (VIP, active, watched) and its list entries.
inline constexpr std::string_view kFlagWords[] = {"1", "true", "yes", "ok", "active", "vip"};
bool readFlag(const Value *value);
// readSwitch: a bool as it is; a number true unless zero (fractions count); the words of
// kSwitchOnWords and kSwitchOffWords (trimmed, any case); anything else none, so that a caller may
// fall back. The title service's settings and the archive's filters.
inline constexpr std::string_view kSwitchOnWords[] = {"1", "true", "on", "yes"};
inline constexpr std::string_view kSwitchOffWords[] = {"0", "false", "off", "no"};
std::optional<bool> readSwitch(const Value *value);
std::optional<bool> readSwitch(const Object &object, std::string_view key);
// readAck: a bool as it is; anything else true only when its text form (trimmed, lower-cased) is
// one of kAckWords, so 2 and 1.0 are false. The bug report's acknowledgement and the update
// check's "force".
inline constexpr std::string_view kAckWords[] = {"1", "true", "yes", "on"};
bool readAck(const Value *value);
// readYesNo: the text form (trimmed, lower-cased) of kYesWords or kNoWords, a bool by its word;
// anything else none (numbers by their text form too, so 2 and 1.0 are none). The archive's
// query parameters.
inline constexpr std::string_view kYesWords[] = {"1", "true", "yes"};
inline constexpr std::string_view kNoWords[] = {"0", "false", "no"};
std::optional<bool> readYesNo(const Value *value);
// pickBoolAnyMap: the first decisive key: booleans; numbers (not 0); kWatchedOnWords and
// kSwitchOffWords; other texts pass on to the next key. None decides: false. The title service's
// "watched" marks.
inline constexpr std::string_view kWatchedOnWords[] = {"1", "true", "yes", "on", "watched", "seen"};
bool pickBoolAnyMap(const Object &object, Keys keys);

// The message of an answer: "message"/"msg" of its "data" (else "result") object wins over the
// root's. The account service's notices.
std::optional<QString> extractMessage(const QString &text);
// Whether an account action's answer reports success: the first of "flag", "status", "success",
// "ok" (in the "data" or "result" object, then the root) that is a bool or one of the words below
// decides. Undecided answers (not JSON, no such words) count as success.
inline constexpr std::string_view kActionSuccessWords[] = {"add",     "added", "remove", "removed", "saved", "ok",
                                                           "success", "on",    "off",    "1",       "true",  "yes"};
inline constexpr std::string_view kActionFailureWords[] = {"0", "false", "error", "failed", "fail"};
bool parseActionSuccess(const QString &text);

// ---- Lists

// A list as it is; else the first list among the map's "data", "items", "result"; else the map's
// numbered maps (numberedMapsInOrder). The account service's lists.
std::optional<ValueList> extractListRoot(const Value *value);
// numberedMapsInOrder: the map values of the entries whose keys are ASCII digits, in the answer's
// order; none when none. The account service's lists sent as objects.
std::optional<ValueList> numberedMapsInOrder(const Object *map);
// numericObjectToList: an object keyed by ASCII digits taken as a list, ordered by the keys'
// values (a key too long for a 64-bit integer counts as 0), keeping objects, lists and texts;
// none when nothing qualifies. The title service's lists sent as objects.
std::optional<std::vector<const Value *>> numericObjectToList(const Value *value);
std::optional<std::vector<const Value *>> numericObjectToList(const Object &object);
// An entry of a list that is a map carrying an id.
struct IdEntry
{
    const Object *map;
    qint64 id;
};
// The entries of the list that are maps whose idKeys (as pickValue) read (readInt) as an integer
// of 1 or more, in the list's order.
QList<IdEntry> entriesWithIds(const ValueList &list, Keys idKeys);
// A list's elements with their positions, or an object's entries whose trimmed, digit-normalised
// key reads as an integer, ordered by it. Anything else: no pairs.
std::vector<std::pair<qint64, const Value *>> indexedNodes(const Value *value);

} // namespace Lenient
