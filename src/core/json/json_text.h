#pragma once

#include <QString>
#include <boost/json/parse_options.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Small Boost.JSON helpers shared by every reader and writer of the system.
namespace JsonText {

// How deep arrays and objects may nest in any JSON the client reads; deeper text is refused whole.
// The recursive readers of parsed values are bounded by it.
inline constexpr int kMaxDepth = 1000;

// Parses UTF-8 text; throws FormatError on malformed input. An unpaired surrogate escape
// ("\ud83d" alone) reads as U+FFFD.
boost::json::value parse(const QString &text);
boost::json::value parse(std::string_view utf8);
// The same, the value's storage taken from sp (an arena for short-lived values).
boost::json::value parse(std::string_view utf8, boost::json::storage_ptr sp);
// The text as parse reads it: every unpaired surrogate escape ("\\ud83d" without its pair) made
// "\\ufffd", so one broken text does not make the whole answer unreadable; none when there is nothing
// to replace. For readers that walk the text's events themselves, with the limits of parseOptions.
std::optional<std::string> withPairedSurrogates(std::string_view utf8);
// The options parse reads with (its nesting bound).
boost::json::parse_options parseOptions();
// Parses, returning none instead of throwing.
std::optional<boost::json::value> tryParse(const QString &text);

// Compact JSON text, keys in insertion order, numbers as numberText writes them.
QString compact(const boost::json::value &value);
// A real number as JSON text: the shortest decimal that reads back to the same value, a whole
// value keeping ".0" ("7.5", "1.0", "0.1"), exponent form below 1e-6 and from 1e21 ("1e+21",
// "1.5e-7"); "null" for what JSON cannot hold (NaN, infinities).
std::string numberText(double value);
// JSON indented by two spaces, keys in insertion order, raw UTF-8, ending without a newline.
QByteArray pretty(const boost::json::value &value);

// The text form of a value: a text unchanged; an integer in decimal; a real number in its shortest
// round-trip decimal form with a point (7.0), exponent notation below 1e-6 and from 1e21; true and
// false; arrays as "[a, b]" and objects as "{k: v}" with texts unquoted. Null gives the empty text.
QString textForm(const boost::json::value &value);
// The shortest round-trip form of a real number as above.
QString realText(double value);

QString toQString(boost::json::string_view s);
boost::json::string toJsonString(const QString &s);

// Finds a key of an object; nullptr when absent.
const boost::json::value *find(const boost::json::object &object, std::string_view key);
// Sets one value under each of the keys in turn: a new key goes last, a present one keeps its place.
void putUnder(boost::json::object &object, std::initializer_list<std::string_view> keys,
              const boost::json::value &value);

} // namespace JsonText
