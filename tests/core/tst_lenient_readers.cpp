// The lenient readers, side by side where the services read the same shape differently, and the
// walk over link rows.
#include "core/json/link_rows.h"
#include "core/json/json_text.h"

#include <QtTest>

using namespace Lenient;
using OptionalTextForTest = std::optional<QString>;

namespace {

QString show(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : QStringLiteral("<none>");
}

QString show(const std::optional<bool> &v)
{
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("<none>");
}

QString show(const std::optional<double> &v)
{
    // realText keeps the fraction of a whole number, which is why the rows of pickDouble expect
    // "35.0" and not "35".
    return v ? JsonText::realText(*v) : QStringLiteral("<none>");
}

// The value under "v" of a one-key object written as JSON, so that a test row says "v": … .
boost::json::value valueOf(const QString &jsonValue)
{
    // The value is copied out before the parsed temporary dies, so the caller owns what it gets.
    return JsonText::parse(QStringLiteral("{\"v\":") + jsonValue + u'}').get_object()["v"];
}

// Needed beside the optional overloads: a plain bool would convert equally well to several of them
// and the call would be ambiguous.
QString show(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

QString show(const std::optional<QString> &v)
{
    // The brackets make spaces at the edges visible and tell an empty text, "[]", from no text at
    // all.
    return v ? u'[' + *v + u']' : QStringLiteral("<none>");
}

// An object holding "v": jsonValue, or no "v" at all for "<missing>".
boost::json::object holderOf(const QString &jsonValue)
{
    // "<missing>" is not JSON, so it is caught before the parse. It keeps an absent key apart from
    // a key that holds null.
    if (jsonValue == u"<missing>")
        return boost::json::object();
    return JsonText::parse(QStringLiteral("{\"v\":") + jsonValue + u'}').get_object();
}

} // namespace

// QtTest pairs each slot with the one named like it plus _data and runs it once per row. The
// side-by-side tables pin down where readers differ, so a change to one reader shows up in its own
// column only.
class TestLenientReaders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void integerVariantsSideBySide_data();
    void integerVariantsSideBySide();
    void flagVariantsSideBySide_data();
    void flagVariantsSideBySide();
    void textVariantsSideBySide_data();
    void textVariantsSideBySide();
    void readSwitchReadsWordsAndNumbers_data();
    void readSwitchReadsWordsAndNumbers();
    void readIntOrHexReadsIntegersOnly_data();
    void readIntOrHexReadsIntegersOnly();
    void readTextAndFirstNonBlank();
    void pickDouble_data();
    void pickDouble();
    void pickIntAndBoolAnyMap_data();
    void pickIntAndBoolAnyMap();
    void numericObjectToList();
    void indexedNodesOrderByNumber();
    void playableAddresses_data();
    void playableAddresses();
    void walkDepthLimitAndResolutionKeys();
    void writtenNumbers_data();
    void writtenNumbers();
    void writtenLayout_data();
    void writtenLayout();
};

// The integer readers side by side: each column is what one service's variant makes of the value.
void TestLenientReaders::integerVariantsSideBySide_data()
{
    // The cell is raw JSON: with inner quotes the readers get a text, without them a number, and
    // the two are often read differently.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("plain"); // readInt
    QTest::addColumn<QString>("grouped"); // readGroupedInt
    QTest::addColumn<QString>("orHex"); // readIntOrHex
    QTest::addColumn<QString>("postId"); // readPostId
    QTest::addColumn<QString>("anyMap"); // pickIntAnyMap
    QTest::addColumn<QString>("countOrZero"); // readCountOrZero
    const QString n = QStringLiteral("<none>");
    QTest::newRow("missing") << "<missing>" << n << n << n << n << n << "0";
    QTest::newRow("null") << "null" << n << n << n << n << n << "0";
    QTest::newRow("empty") << "\"\"" << n << n << n << n << n << "0";
    QTest::newRow("padded text") << "\" 12 \""
                                 << "12"
                                 << "12"
                                 << "12"
                                 << "12"
                                 << "12"
                                 << "12";
    // Only readGroupedInt and pickIntAnyMap know digits other than ASCII ones.
    QTest::newRow("Persian digits") << "\"\u06F1\u06F2\"" << n << "12" << n << n << "12"
                                    << "0";
    QTest::newRow("Arabic-Indic digits") << "\"\u0661\u0662\"" << n << "12" << n << n << "12"
                                         << "0";
    // readGroupedInt drops the comma and gets 150000. pickIntAnyMap knows the digits but refuses
    // the comma.
    QTest::newRow("grouped Persian") << "\"\u06F1\u06F5\u06F0,\u06F0\u06F0\u06F0\"" << n << "150000" << n << n << n
                                     << "0";
    QTest::newRow("hex") << "\"0x1F\"" << n << n << "31"
                         << "31" << n << "0";
    // readPostId takes the prefix 0x but not 0X; readIntOrHex takes both.
    QTest::newRow("hex, capital X") << "\"0X1F\"" << n << n << "31" << n << n << "0";
    // A real is cut toward zero, so -3.7 gives -3 and not -4. A count below zero becomes 0.
    QTest::newRow("negative real") << "-3.7"
                                   << "-3"
                                   << "-3"
                                   << "-3"
                                   << "-3"
                                   << "-3"
                                   << "0";
    QTest::newRow("negative") << "-5"
                              << "-5"
                              << "-5"
                              << "-5"
                              << "-5"
                              << "-5"
                              << "0";
    // A fraction written as text is refused, while the same kind of value as a JSON number is cut,
    // as -3.7 above.
    QTest::newRow("fraction as text") << "\"12.5\"" << n << n << n << n << n << "0";
    QTest::newRow("bool") << "true" << n << n << n << n << n << "0";
    // This is 2^63, one more than qint64 can hold: the text is refused, neither wrapped nor
    // clamped.
    QTest::newRow("above the range as text") << "\"9223372036854775808\"" << n << n << n << n << n << "0";
    // The same number without quotes: readCountOrZero now clamps it to the highest qint64, and the
    // others still refuse it.
    QTest::newRow("above the range") << "9223372036854775808" << n << n << n << n << n << "9223372036854775807";
    // -2^63 does fit, though its positive twin does not. A reader that took the digits first and
    // negated afterwards would lose it.
    QTest::newRow("lowest as text") << "\"-9223372036854775808\""
                                    << "-9223372036854775808"
                                    << "-9223372036854775808"
                                    << "-9223372036854775808"
                                    << "-9223372036854775808"
                                    << "-9223372036854775808"
                                    << "0";
    // Converting a real outside the range to an integer is undefined in C++, so the range has to
    // be checked before the cast. Here readCountOrZero gives 0 and does not clamp.
    QTest::newRow("huge real") << "1e300" << n << n << n << n << n << "0";
}

void TestLenientReaders::integerVariantsSideBySide()
{
    QFETCH(QString, json);
    const boost::json::object o = holderOf(json);
    // v points into o, so o has to stay alive while the readers run.
    const boost::json::value *v = at(o, "v");
    QTEST(show(readInt(v)), "plain");
    QTEST(show(readGroupedInt(v)), "grouped");
    QTEST(show(readIntOrHex(v)), "orHex");
    QTEST(show(readPostId(v)), "postId");
    // This reader searches the object by itself, so it gets the object and the keys and not the
    // value found above.
    QTEST(show(pickIntAnyMap(o, {"v"})), "anyMap");
    QTEST(QString::number(readCountOrZero(v)), "countOrZero");
}

// The flag readers side by side, with the words each one knows.
void TestLenientReaders::flagVariantsSideBySide_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("flag"); // readFlag
    QTest::addColumn<QString>("onOff"); // readSwitch
    QTest::addColumn<QString>("ack"); // readAck
    QTest::addColumn<QString>("yesNo"); // readYesNo
    QTest::addColumn<QString>("watched"); // pickBoolAnyMap
    const QString n = QStringLiteral("<none>");
    const QString t = QStringLiteral("true");
    const QString f = QStringLiteral("false");
    // readSwitch and readYesNo can answer "not told"; the other three turn that into false, so
    // their callers cannot tell it from a real no.
    QTest::newRow("missing") << "<missing>" << f << n << f << n << f;
    QTest::newRow("null") << "null" << f << n << f << n << f;
    QTest::newRow("empty") << "\"\"" << f << n << f << n << f;
    // For readSwitch and pickBoolAnyMap a number other than zero is true. readFlag says false to
    // 0.5, though it says true to 1.0 and 2.
    QTest::newRow("half") << "0.5" << f << t << f << n << t;
    // readAck says false even to 1.0, and readYesNo finds no answer in it: neither takes these
    // numbers for a yes.
    QTest::newRow("one as a real") << "1.0" << t << t << f << n << t;
    QTest::newRow("two") << "2" << t << t << f << n << t;
    // Spaces and capitals do not matter, and "yes" is the one word in this table that all five
    // readers take as true.
    QTest::newRow("padded Yes") << "\" Yes \"" << t << t << t << t << t;
    // "on" and "off" are no words of readYesNo, and readFlag does not take "on" as true.
    QTest::newRow("on") << "\"on\"" << f << t << t << n << t;
    QTest::newRow("off") << "\"off\"" << f << f << f << n << f;
    QTest::newRow("no") << "\"no\"" << f << f << f << f << f;
    // "ok" and "vip" are true to readFlag alone; readSwitch does not know them and gives no
    // answer.
    QTest::newRow("ok") << "\"ok\"" << t << n << f << n << f;
    QTest::newRow("vip") << "\"vip\"" << t << n << f << n << f;
    // Only pickBoolAnyMap knows this word, so replacing it by another flag reader would lose
    // watched marks.
    QTest::newRow("watched") << "\"watched\"" << f << n << f << n << t;
    // An unknown word gives the same answers as a missing key in every column.
    QTest::newRow("unknown word") << "\"maybe\"" << f << n << f << n << f;
    // As text, "0" is a definite no to readYesNo, not an unknown word.
    QTest::newRow("zero as text") << "\"0\"" << f << f << f << f << f;
    QTest::newRow("false") << "false" << f << f << f << f << f;
}

void TestLenientReaders::flagVariantsSideBySide()
{
    QFETCH(QString, json);
    const boost::json::object o = holderOf(json);
    const boost::json::value *v = at(o, "v");
    QTEST(show(readFlag(v)), "flag");
    QTEST(show(readSwitch(v)), "onOff");
    QTEST(show(readAck(v)), "ack");
    QTEST(show(readYesNo(v)), "yesNo");
    QTEST(show(pickBoolAnyMap(o, {"v"})), "watched");
}

void TestLenientReaders::textVariantsSideBySide_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text"); // readText
    QTest::addColumn<QString>("raw"); // readRawText
    QTest::addColumn<QString>("picked"); // pickString
    QTest::addColumn<QString>("field"); // readTextField
    const QString n = QStringLiteral("<none>");
    QTest::newRow("missing") << "<missing>" << n << "[]" << n << n;
    QTest::newRow("null") << "null" << n << "[]" << n << n;
    // A blank text counts as none, except to readRawText, which hands back both spaces.
    QTest::newRow("blank") << "\"  \"" << n << "[  ]" << n << n;
    QTest::newRow("padded") << "\" x \""
                            << "[x]"
                            << "[ x ]"
                            << "[x]"
                            << "[x]";
    // pickString alone looks inside a {"value": …} wrapper and gives 3. readText and readRawText
    // give the object's text form, with unquoted keys, and readTextField refuses it.
    QTest::newRow("value wrapper") << "{\"value\":3}"
                                   << "[{value: 3}]"
                                   << "[{value: 3}]"
                                   << "[3]" << n;
    // The real keeps its ".0" in text form; an id sent as 1.0 would therefore not equal the text
    // "1".
    QTest::newRow("whole real") << "1.0"
                                << "[1.0]"
                                << "[1.0]"
                                << "[1.0]"
                                << "[1.0]";
    QTest::newRow("integer") << "-12"
                             << "[-12]"
                             << "[-12]"
                             << "[-12]"
                             << "[-12]";
    // A list, an object or a flag holds no text: its text form is a piece of JSON.
    QTest::newRow("list") << R"([1, "x"])"
                          << "[[1, x]]"
                          << "[[1, x]]"
                          << "[[1, x]]" << n;
    // The text form puts neither keys nor texts in quotes, so it cannot be parsed back as JSON.
    QTest::newRow("object") << R"({"x": [1, 2]})"
                            << "[{x: [1, 2]}]"
                            << "[{x: [1, 2]}]"
                            << "[{x: [1, 2]}]" << n;
    QTest::newRow("flag") << "true"
                          << "[true]"
                          << "[true]"
                          << "[true]" << n;
    // Every space QString::trimmed knows is cut at either end, the ASCII ones and the others;
    // marks that are no spaces stay.
    const auto u = [](const char16_t *text) { return QString::fromUtf16(text); };
    // In the raw literal the escapes reach the JSON parser undecoded; in the expected cells the
    // C++ compiler decodes them.
    QTest::newRow("control blanks") << R"("\t\n x y\r\n")"
                                    << "[x y]"
                                    << "[\t\n x y\r\n]"
                                    << "[x y]"
                                    << "[x y]";
    QTest::newRow("wide spaces") << R"("\u00a0\u3000x\u2028 \u0085")"
                                 << "[x]" << u(u"[\u00a0\u3000x\u2028 \u0085]") << "[x]"
                                 << "[x]";
    // Wide spaces alone are as blank as ASCII ones: trimmed to nothing, the text becomes none.
    QTest::newRow("wide blank") << R"(" \u2003\u00a0\u1680 ")" << n << u(u"[ \u2003\u00a0\u1680 ]") << n << n;
    // The zero-width non-joiner is part of Persian spelling and no space, so trimming must leave
    // it at the edges.
    QTest::newRow("non-joiners kept") << R"(" \u200cمی\u200c ")" << u(u"[\u200cمی\u200c]") << u(u"[ \u200cمی\u200c ]")
                                      << u(u"[\u200cمی\u200c]") << u(u"[\u200cمی\u200c]");
    // The text starts with a space, so this mark is not its first character, and both marks stay.
    QTest::newRow("byte order mark kept") << R"(" \ufeffx\ufeff")" << u(u"[\ufeffx\ufeff]") << u(u"[ \ufeffx\ufeff]")
                                          << u(u"[\ufeffx\ufeff]") << u(u"[\ufeffx\ufeff]");
    // Here the mark is the very first character and is dropped, even by readRawText, which keeps
    // the spaces around x.
    QTest::newRow("byte order mark first") << R"("\ufeff x ")"
                                           << "[x]"
                                           << "[ x ]"
                                           << "[x]"
                                           << "[x]";
    QTest::newRow("latin sign at the edges")
        << R"("\u00a9 x \u00e9")" << u(u"[\u00a9 x \u00e9]") << u(u"[\u00a9 x \u00e9]") << u(u"[\u00a9 x \u00e9]")
        << u(u"[\u00a9 x \u00e9]");
    // A text is read without the controls that would turn it around or set it apart; the marks,
    // which only lean the signs beside them, stay.
    QTest::newRow("title wrapped in an override") << R"(" \u202eeltit live\u202c ")"
                                                  << "[eltit live]"
                                                  << "[ eltit live ]"
                                                  << "[eltit live]"
                                                  << "[eltit live]";
    // Together with the row above this covers all nine controls, U+202A to U+202E and U+2066 to
    // U+2069.
    QTest::newRow("embeddings and isolates") << R"("\u202ba\u202a\u2066b\u2067\u2068c\u2069\u202d")"
                                             << "[abc]"
                                             << "[abc]"
                                             << "[abc]"
                                             << "[abc]";
    // The controls have to go before the test for blankness: what is left here is two spaces, so
    // the result is none and not an invisible text.
    QTest::newRow("only controls") << R"(" \u202e\u202c ")" << n << "[  ]" << n << n;
    // These marks, U+200F, U+200E and U+061C, lie outside the two ranges removed above, and a
    // filter made wider would lose them.
    QTest::newRow("marks kept") << R"("\u200fx\u200e\u061c")" << u(u"[\u200fx\u200e\u061c]")
                                << u(u"[\u200fx\u200e\u061c]") << u(u"[\u200fx\u200e\u061c]")
                                << u(u"[\u200fx\u200e\u061c]");
    // The NUL is joined on as a QChar, because an expected text given as a plain C string would
    // end at it. The row fails if a reader stops there and loses the "b".
    const QString nulInside = QStringLiteral("[a") + QChar(0) + QStringLiteral("b]");
    QTest::newRow("nul inside") << R"(" a\u0000b ")" << nulInside
                                << QString(QStringLiteral("[ a") + QChar(0) + QStringLiteral("b ]")) << nulInside
                                << nulInside;
}

void TestLenientReaders::textVariantsSideBySide()
{
    QFETCH(QString, json);
    const boost::json::object o = holderOf(json);
    const boost::json::value *v = at(o, "v");
    QTEST(show(readText(v)), "text");
    // readRawText returns a plain text and never none, so the brackets are added by hand.
    QTEST(QString(u'[' + readRawText(v) + u']'), "raw");
    QTEST(show(pickString(&o, {"v"})), "picked");
    QTEST(show(readTextField(v)), "field");
}

void TestLenientReaders::readSwitchReadsWordsAndNumbers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Yes") << "\"Yes\""
                         << "true";
    QTest::newRow(" ON ") << "\" ON \""
                          << "true";
    QTest::newRow("2") << "2"
                       << "true";
    QTest::newRow("no") << "\"no\""
                        << "false";
    QTest::newRow("0") << "0"
                       << "false";
    // A zero written as a real is as false as the integer 0.
    QTest::newRow("0.0") << "0.0"
                         << "false";
    QTest::newRow("off text") << "\"off\""
                              << "false";
    // An unknown word is not "off": the caller gets none and can keep its own default.
    QTest::newRow("maybe") << "\"maybe\""
                           << "<none>";
    QTest::newRow("empty") << "\"\""
                           << "<none>";
    QTest::newRow("null") << "null"
                          << "<none>";
    QTest::newRow("true") << "true"
                          << "true";
}

void TestLenientReaders::readSwitchReadsWordsAndNumbers()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    // readSwitch takes a pointer, so the value needs a name and a lifetime of its own.
    const auto v = valueOf(json);
    QCOMPARE(show(readSwitch(&v)), expected);
}

void TestLenientReaders::readIntOrHexReadsIntegersOnly_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text 12") << "\"12\""
                             << "12";
    // The number 12.9 is cut to 12, whereas the text "12.5" below is refused.
    QTest::newRow("12.9") << "12.9"
                          << "12";
    QTest::newRow("-12.9") << "-12.9"
                           << "-12";
    QTest::newRow("text -3") << "\" -3 \""
                             << "-3";
    // A leading plus sign is accepted in a text and leaves no trace in the result.
    QTest::newRow("text +4") << "\"+4\""
                             << "4";
    QTest::newRow("hex") << "\"0x10\""
                         << "16";
    QTest::newRow("text 12.5") << "\"12.5\""
                               << "<none>";
    QTest::newRow("Persian digits") << "\"\u06F1\u06F2\""
                                    << "<none>";
    QTest::newRow("true") << "true"
                          << "<none>";
    // Twenty digits, where qint64 ends at nineteen: refused and not clamped.
    QTest::newRow("too large") << "\"99999999999999999999\""
                               << "<none>";
    QTest::newRow("huge real") << "1e300"
                               << "<none>";
    QTest::newRow("null") << "null"
                          << "<none>";
}

void TestLenientReaders::readIntOrHexReadsIntegersOnly()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const auto v = valueOf(json);
    QCOMPARE(show(readIntOrHex(&v)), expected);
}

void TestLenientReaders::readTextAndFirstNonBlank()
{
    // One field for each case: a blank text, a whole real, a list, a null and a padded text.
    const auto o = JsonText::parse(QStringLiteral("{\"a\":\"  \",\"b\":7.0,\"c\":[1,\"x\"],\"d\":null,\"e\":\" t \"}"))
                       .get_object();
    QCOMPARE(readText(o, "a"), std::nullopt);
    QCOMPARE(readText(o, "b"), OptionalTextForTest(QStringLiteral("7.0")));
    QCOMPARE(readText(o, "c"), OptionalTextForTest(QStringLiteral("[1, x]")));
    QCOMPARE(readText(o, "d"), std::nullopt);
    QCOMPARE(readText(o, "missing"), std::nullopt);
    // The blank "a" and the null "d" are passed over, "e" gives "t" after trimming, and "b" is not
    // reached.
    QCOMPARE(firstNonBlank(o, {"a", "d", "e", "b"}), OptionalTextForTest(QStringLiteral("t")));
    // The overload for values already read follows the same rule: none and blank are skipped, and
    // the winner is trimmed.
    QCOMPARE(firstNonBlank({std::nullopt, QStringLiteral(" "), QStringLiteral(" x ")}),
             OptionalTextForTest(QStringLiteral("x")));
    // A list is no map: asMap answers with a null pointer, which callers have to check.
    QCOMPARE(asMap(o, "c"), nullptr);
}

void TestLenientReaders::pickDouble_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("expected");
    // A blank text does not end the search, so the second key is read: Persian 35 gives 35.0.
    QTest::newRow("blank then Persian digits") << "{\"currentTime\":\"\",\"current_time\":\"\u06F3\u06F5\"}"
                                               << "35.0";
    // The number 0 is an answer, a position at the very start, so the "9" under the next key is
    // not used.
    QTest::newRow("number 0 ends the search") << "{\"currentTime\":0,\"current_time\":\"9\"}"
                                              << "0.0";
    QTest::newRow("decimal comma") << "{\"current_time\":\"12,5\"}"
                                   << "12.5";
    // A comma is read as the decimal point even before three digits: "1,250" is 1.25, where
    // readGroupedInt would drop the comma.
    QTest::newRow("thousands comma") << "{\"current_time\":\"1,250\"}"
                                     << "1.25";
    QTest::newRow("Arabic-Indic digits") << "{\"current_time\":\"\u0664\u0662\"}"
                                         << "42.0";
    QTest::newRow("word then number") << "{\"currentTime\":\"soon\",\"current_time\":3.9}"
                                      << "3.9";
    QTest::newRow("null skipped") << "{\"currentTime\":null}"
                                  << "<none>";
    // Number parsers commonly accept "NaN", so a result that is not finite has to be refused
    // explicitly; it would spoil every later comparison.
    QTest::newRow("not finite text") << "{\"currentTime\":\"NaN\"}"
                                     << "<none>";
}

void TestLenientReaders::pickDouble()
{
    QFETCH(QString, object);
    QFETCH(QString, expected);
    const auto o = JsonText::parse(object).get_object();
    // The keys are tried in the order given here, not in the order of the object.
    QCOMPARE(show(pickDoubleAnyMap(o, {"currentTime", "current_time"})), expected);
}

void TestLenientReaders::pickIntAndBoolAnyMap_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("intValue");
    QTest::addColumn<bool>("flag");
    QTest::newRow("Persian part, seen") << "{\"a\":\"\u06F3\",\"x\":\"seen\"}"
                                        << "3" << true;
    // "two" is no number, so "b" is read and 2.7 is cut to 2. "no" is a known word and ends the
    // search, so the true under "y" does not count.
    QTest::newRow("word then number, no then true") << "{\"a\":\"two\",\"b\":2.7,\"x\":\"no\",\"y\":true}"
                                                    << "2" << false;
    // An unknown word does not end the search: "sometimes" is passed over and the "1" under "y"
    // gives true.
    QTest::newRow("unknown word passes on") << "{\"x\":\"sometimes\",\"y\":\"1\"}"
                                            << "<none>" << true;
    QTest::newRow("nothing") << "{}"
                             << "<none>" << false;
}

void TestLenientReaders::pickIntAndBoolAnyMap()
{
    QFETCH(QString, object);
    QFETCH(QString, intValue);
    QFETCH(bool, flag);
    const auto o = JsonText::parse(object).get_object();
    QCOMPARE(show(pickIntAnyMap(o, {"a", "b"})), intValue);
    QCOMPARE(pickBoolAnyMap(o, {"x", "y"}), flag);
}

void TestLenientReaders::numericObjectToList()
{
    // Only "1", "2" and "10" qualify. "3" holds a bare number, "a" is no number, and the Persian
    // digit 4 is not accepted as a key here.
    const auto v = JsonText::parse(QStringLiteral("{\"2\":{\"n\":2},\"10\":\"ten\",\"1\":[1],\"3\":3,\"a\":{\"n\":0},"
                                                  "\"\u06F4\":{\"n\":4}}"));
    // The namespace has to be written out, because inside this slot the plain name means the slot
    // itself.
    const auto list = Lenient::numericObjectToList(&v);
    QVERIFY(list);
    QCOMPARE(int(list->size()), 3);
    QCOMPARE(JsonText::compact(*(*list)[0]), QStringLiteral("[1]"));
    QCOMPARE(JsonText::compact(*(*list)[1]), QStringLiteral("{\"n\":2}"));
    // "10" comes last because the keys are ordered as numbers; ordered as text it would stand
    // between "1" and "2".
    QCOMPARE(JsonText::compact(*(*list)[2]), QStringLiteral("\"ten\""));
    const auto none = JsonText::parse(QStringLiteral("{\"a\":{},\"b\":[]}"));
    // With no numbered key the answer is no list at all, not an empty one.
    QVERIFY(!Lenient::numericObjectToList(&none));
    const auto onlyNumbers = JsonText::parse(QStringLiteral("{\"0\":1,\"1\":true}"));
    // Numbered keys alone are not enough: when they hold just numbers and flags there is no list
    // either.
    QVERIFY(!Lenient::numericObjectToList(&onlyNumbers));
}

// indexedNodes is more lenient about keys than numericObjectToList: it takes a padded " 3 ", a
// Persian digit and a negative number, and drops only "x".
void TestLenientReaders::indexedNodesOrderByNumber()
{
    const auto v =
        JsonText::parse(QStringLiteral("{\" 3 \":\"c\",\"\u06F1\":\"a\",\"x\":\"no\",\"-1\":\"m\",\"2\":\"b\"}"));
    QStringList got;
    for (const auto &[n, value] : indexedNodes(&v))
        got << QString::number(n) + u'=' + JsonText::textForm(*value);
    QCOMPARE(got, (QStringList{"-1=m", "1=a", "2=b", "3=c"}));
}

void TestLenientReaders::playableAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https trimmed") << "  https://h.example/x.mp4 "
                                   << "https://h.example/x.mp4";
    // An address without a scheme but with a host is completed with https.
    QTest::newRow("protocol-relative") << "//h.example/x"
                                       << "https://h.example/x";
    // The scheme is recognised in capitals too, and the address comes back as it was written.
    QTest::newRow("http capitals") << "HTTP://h.example/x"
                                   << "HTTP://h.example/x";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "<none>";
    QTest::newRow("other scheme") << "javascript:alert(1)"
                                  << "<none>";
    // There is no base address to resolve a relative path against, so it is refused.
    QTest::newRow("relative") << "/media/x.mp4"
                              << "<none>";
    // The right scheme is not enough: without a host there is no address.
    QTest::newRow("no host") << "https://"
                             << "<none>";
    QTest::newRow("blank") << "  "
                           << "<none>";
}

void TestLenientReaders::playableAddresses()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(playableAddress(text).value_or(QStringLiteral("<none>")), expected);
}

void TestLenientReaders::walkDepthLimitAndResolutionKeys()
{
    // Film-style walk: rows anywhere down to depth 6, qualities learnt from keys above them.
    const auto v = JsonText::parse(QStringLiteral(
        "{\"1080p\":[{\"link\":\"a\"}],\"q480\":\"b\",\"720\":{\"data\":{\"url\":\"c\",\"quality\":\"own\"}},"
        "\"items\":[[[[[{\"link\":\"depth6\"}]]]]],\"data\":[[[[[[{\"link\":\"depth7\"}]]]]]],"
        "\"7\":{\"src\":\"numbered\"}}"));
    RecordWalk rules;
    rules.childKeys = {"items", "data"};
    // With this on, keys such as "1080p", "q480" and "720" hand their quality to the rows below
    // them, in the one form "480p". The key "7" is walked as well but names no quality.
    rules.resolutionKeys = true;
    QStringList seen;
    const WalkVisitor visit = [&seen](const WalkStep &step) {
        // "-" stands for a row with no quality key above it.
        const QString q = step.forcedQuality.value_or(QStringLiteral("-"));
        if (step.value.is_object()) {
            // Objects without a link, such as the root, add nothing to the list; the walk may
            // visit them all the same.
            if (auto link = firstNonBlank(step.value.get_object(), {"link", "url", "src"}))
                seen << *link + u'@' + q;
        } else {
            // A bare text under a quality key is itself the link, as "b" under "q480".
            seen << JsonText::textForm(step.value) + u'@' + q;
        }
        return true;
    };
    walkRecords(v, rules, visit);
    // Counting the root as depth 0, five nested arrays put "depth6" at depth 6, and a sixth puts
    // "depth7" one beyond the limit, so it is missing. "c" shows that the key's quality passes
    // down through "data" and that the row's own "quality" is not what forcedQuality reports.
    QCOMPARE(seen, (QStringList{"a@1080p", "b@480p", "c@720p", "depth6@-", "numbered@-"}));
}

// The generated main needs only the class declaration, so the slots defined below it are still
// found and run.
QTEST_GUILESS_MAIN(TestLenientReaders)
#include "tst_lenient_readers.moc"

void TestLenientReaders::writtenNumbers_data()
{
    // What the client writes into JSON (seeds, config.json): as the text it reads.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("compact");
    // Whole reals keep ".0"; written as "1" they would come back as integers and no longer equal
    // the value that was written.
    QTest::newRow("reals") << "[7.5, 1.0, 0.1, -2.25, 0.0, 100.0]"
                           << "[7.5,1.0,0.1,-2.25,0.0,100.0]";
    // These are the highest signed and unsigned 64-bit values; passing through a double would
    // round both.
    QTest::newRow("integers stay integers") << "[1, -3, 9223372036854775807, 18446744073709551615]"
                                            << "[1,-3,9223372036854775807,18446744073709551615]";
    // As many digits as are needed to read the same double back, and no more: the first value
    // would turn into another one if shortened to 0.3.
    QTest::newRow("shortest round trip") << "[0.30000000000000004, 123456789.125]"
                                         << "[0.30000000000000004,123456789.125]";
    // Numbers are written out from 1e-6 up to below 1e21 and take an exponent outside that range,
    // with a small "e" and a sign: 1e20 is plain, 1e21 becomes 1e+21.
    QTest::newRow("range edges") << "[1e-6, 1e-7, 1.5e-7, 1e21, 1e20, 2.5e300]"
                                 << "[0.000001,1e-7,1.5e-7,1e+21,100000000000000000000.0,2.5e+300]";
    // "z" stays before "a": keys keep the order they came in and are not sorted.
    QTest::newRow("nested, keys in order") << R"({"z": {"rate": 7.5}, "a": [1e0]})"
                                           << R"({"z":{"rate":7.5},"a":[1.0]})";
}

void TestLenientReaders::writtenNumbers()
{
    QFETCH(QString, json);
    QFETCH(QString, compact);
    const auto value = JsonText::parse(json);
    QCOMPARE(JsonText::compact(value), compact);
    // Read back, the same values; the indented form writes the same numbers.
    QCOMPARE(JsonText::parse(compact), value);
    QCOMPARE(JsonText::parse(QString::fromUtf8(JsonText::pretty(value))), value);
    // Boost.JSON's own serializer writes reals with a capital E, as in 7.5E0, and none of that may
    // get through. A row for this test must therefore hold no text with a capital E.
    QVERIFY(!JsonText::pretty(value).contains('E'));
}

void TestLenientReaders::writtenLayout_data()
{
    // The compact form (request bodies, reports) and the indented one (kept files), to the letter.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("compact");
    QTest::addColumn<QString>("indented");
    // Empty objects and lists stay on one line at any level; everything else is indented by two
    // spaces a level, with no line break at the end.
    QTest::newRow("nested, empty containers stay closed")
        << "{\"a\": [1, {\"b\": {}}, []], \"c\": \"x\"}"
        << "{\"a\":[1,{\"b\":{}},[]],\"c\":\"x\"}"
        << "{\n  \"a\": [\n    1,\n    {\n      \"b\": {}\n    },\n    []\n  ],\n  \"c\": \"x\"\n}";
    QTest::newRow("arrays in arrays") << "[[1e0], [true, null]]"
                                      << "[[1.0],[true,null]]"
                                      << "[\n  [\n    1.0\n  ],\n  [\n    true,\n    null\n  ]\n]";
    QTest::newRow("empty at the top") << "{}"
                                      << "{}"
                                      << "{}";
    // A value outside any container is written as it is, with no wrapping in either form.
    QTest::newRow("a lone value") << "7.5"
                                  << "7.5"
                                  << "7.5";
    // The line break inside the text stays an escape, so the real line breaks in the output all
    // belong to the layout.
    QTest::newRow("keys and texts escaped") << "{\"q\\\"\": \"a\\nb\"}"
                                            << "{\"q\\\"\":\"a\\nb\"}"
                                            << "{\n  \"q\\\"\": \"a\\nb\"\n}";
}

void TestLenientReaders::writtenLayout()
{
    QFETCH(QString, json);
    QFETCH(QString, compact);
    QFETCH(QString, indented);
    const auto value = JsonText::parse(json);
    QCOMPARE(JsonText::compact(value), compact);
    // pretty gives UTF-8 bytes and compact a QString, hence the conversion. The whole text is
    // compared, so a single space or line break too many fails the row.
    QCOMPARE(QString::fromUtf8(JsonText::pretty(value)), indented);
}
