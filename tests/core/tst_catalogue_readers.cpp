// The lenient readers of the catalogue services and the shared record walk.
#include "core/json/catalogue_readers.h"
#include "core/json/json_text.h"

#include <QtTest>

using namespace CatalogueReaders;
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

// Goes through realText, which keeps a fraction on whole numbers: a reading of 35 is expected as
// "35.0", not "35".
QString show(const std::optional<double> &v)
{
    return v ? JsonText::realText(*v) : QStringLiteral("<none>");
}

// The value under "v" of a one-key object written as JSON, so that a test row says "v": … .
boost::json::value valueOf(const QString &jsonValue)
{
    // The text is pasted in as it stands, so a row for a JSON string has to bring its own quotes:
    // "\"Yes\"" becomes {"v":"Yes"}, while 2 becomes {"v":2}. The result is returned by value
    // because the parsed document is a temporary that ends with this statement.
    return JsonText::parse(QStringLiteral("{\"v\":") + jsonValue + u'}').get_object()["v"];
}

} // namespace

class TestCatalogueReaders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asBoolReadsWordsAndNumbers_data();
    void asBoolReadsWordsAndNumbers();
    void asIntReadsIntegersOnly_data();
    void asIntReadsIntegersOnly();
    void asStringAndFirstNonBlank();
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

void TestCatalogueReaders::asBoolReadsWordsAndNumbers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Yes") << "\"Yes\"" << "true";
    // Blanks around the word and capitals do not matter.
    QTest::newRow(" ON ") << "\" ON \"" << "true";
    // A number other than 0 counts as true, not just 1.
    QTest::newRow("2") << "2" << "true";
    QTest::newRow("no") << "\"no\"" << "false";
    QTest::newRow("0") << "0" << "false";
    QTest::newRow("0.0") << "0.0" << "false";
    QTest::newRow("off text") << "\"off\"" << "false";
    // A word outside the known ones gives no value instead of false, so a caller can tell "not
    // understood" from "no".
    QTest::newRow("maybe") << "\"maybe\"" << "<none>";
    QTest::newRow("empty") << "\"\"" << "<none>";
    QTest::newRow("null") << "null" << "<none>";
    QTest::newRow("true") << "true" << "true";
}

void TestCatalogueReaders::asBoolReadsWordsAndNumbers()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    // Kept in a named local because asBool takes a pointer to the value.
    const auto v = valueOf(json);
    QCOMPARE(show(asBool(&v)), expected);
}

void TestCatalogueReaders::asIntReadsIntegersOnly_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text 12") << "\"12\"" << "12";
    // A JSON real is cut towards zero. The next row tells this from rounding down, which would
    // turn -12.9 into -13.
    QTest::newRow("12.9") << "12.9" << "12";
    QTest::newRow("-12.9") << "-12.9" << "-12";
    QTest::newRow("text -3") << "\" -3 \"" << "-3";
    QTest::newRow("text +4") << "\"+4\"" << "4";
    // Text with the 0x prefix is read in base 16: 0x10 is 16.
    QTest::newRow("hex") << "\"0x10\"" << "16";
    // A fraction is accepted in a JSON number but not in a text, so "12.5" gives nothing where the
    // bare 12.9 above gives 12.
    QTest::newRow("text 12.5") << "\"12.5\"" << "<none>";
    // asInt leaves Persian digits unread; pickIntAnyMap, tested further down, does read them.
    QTest::newRow("Persian digits") << "\"\u06F1\u06F2\"" << "<none>";
    QTest::newRow("true") << "true" << "<none>";
    // Twenty nines exceed the qint64 maximum of 9223372036854775807. The text has to give no
    // value, neither a wrapped nor a clamped number.
    QTest::newRow("too large") << "\"99999999999999999999\"" << "<none>";
    // A real outside the qint64 range has to be refused before conversion, since casting it would
    // be undefined behaviour.
    QTest::newRow("huge real") << "1e300" << "<none>";
    QTest::newRow("null") << "null" << "<none>";
}

void TestCatalogueReaders::asIntReadsIntegersOnly()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const auto v = valueOf(json);
    QCOMPARE(show(asInt(&v)), expected);
}

void TestCatalogueReaders::asStringAndFirstNonBlank()
{
    const auto o = JsonText::parse(QStringLiteral("{\"a\":\"  \",\"b\":7.0,\"c\":[1,\"x\"],\"d\":null,\"e\":\" t \"}")).get_object();
    // A text of blanks counts as absent, the same as null and a missing key below.
    QCOMPARE(asString(o, "a"), std::nullopt);
    // A number is given back as text with its fraction kept, so 7.0 does not shrink to "7".
    QCOMPARE(asString(o, "b"), OptionalTextForTest(QStringLiteral("7.0")));
    // A list is flattened to a display form, with a space after the comma and no quotes round x;
    // it is not JSON any more.
    QCOMPARE(asString(o, "c"), OptionalTextForTest(QStringLiteral("[1, x]")));
    QCOMPARE(asString(o, "d"), std::nullopt);
    QCOMPARE(asString(o, "missing"), std::nullopt);
    // "a" is blank and "d" is null, so both are passed over. "e" wins before "b" is reached, and
    // its text comes back trimmed.
    QCOMPARE(firstNonBlank(o, {"a", "d", "e", "b"}), OptionalTextForTest(QStringLiteral("t")));
    QCOMPARE(firstNonBlank({std::nullopt, QStringLiteral(" "), QStringLiteral(" x ")}), OptionalTextForTest(QStringLiteral("x")));
    // An array is not a map, and the answer is a null pointer, so callers have to test it before
    // use.
    QCOMPARE(asMap(o, "c"), nullptr);
}

void TestCatalogueReaders::pickDouble_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("expected");
    // An empty text does not end the search: the second key is read, and its Persian digits give
    // 35.
    QTest::newRow("blank then Persian digits") << "{\"currentTime\":\"\",\"current_time\":\"\u06F3\u06F5\"}" << "35.0";
    // Zero is a real answer. If the search tested for a non-zero value, it would go on to "9" and
    // report 9.0.
    QTest::newRow("number 0 ends the search") << "{\"currentTime\":0,\"current_time\":\"9\"}" << "0.0";
    QTest::newRow("decimal comma") << "{\"current_time\":\"12,5\"}" << "12.5";
    // A comma is taken as the decimal sign wherever it stands, so "1,250" means one and a quarter,
    // not one thousand two hundred and fifty.
    QTest::newRow("thousands comma") << "{\"current_time\":\"1,250\"}" << "1.25";
    QTest::newRow("Arabic-Indic digits") << "{\"current_time\":\"\u0664\u0662\"}" << "42.0";
    QTest::newRow("word then number") << "{\"currentTime\":\"soon\",\"current_time\":3.9}" << "3.9";
    QTest::newRow("null skipped") << "{\"currentTime\":null}" << "<none>";
    // Text that spells a non-finite number is refused, so NaN cannot get into later arithmetic.
    QTest::newRow("not finite text") << "{\"currentTime\":\"NaN\"}" << "<none>";
}

void TestCatalogueReaders::pickDouble()
{
    QFETCH(QString, object);
    QFETCH(QString, expected);
    const auto o = JsonText::parse(object).get_object();
    // The order of the keys is the order of preference; the rows rely on currentTime being tried
    // first.
    QCOMPARE(show(pickDoubleAnyMap(o, {"currentTime", "current_time"})), expected);
}

void TestCatalogueReaders::pickIntAndBoolAnyMap_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("intValue");
    QTest::addColumn<bool>("flag");
    QTest::newRow("Persian part, seen") << "{\"a\":\"\u06F3\",\"x\":\"seen\"}" << "3" << true;
    // "two" cannot be read as a number, so "b" is tried and 2.7 is cut to 2. For the flag, "no" is
    // already an answer, so the true under "y" is not reached.
    QTest::newRow("word then number, no then true") << "{\"a\":\"two\",\"b\":2.7,\"x\":\"no\",\"y\":true}" << "2" << false;
    // An unknown word is not an answer, so the search moves on to "y", where the text "1" counts
    // as true.
    QTest::newRow("unknown word passes on") << "{\"x\":\"sometimes\",\"y\":\"1\"}" << "<none>" << true;
    // The integer reader can say "nothing", but pickBoolAnyMap returns a plain bool, and with no
    // readable key that is false.
    QTest::newRow("nothing") << "{}" << "<none>" << false;
}

void TestCatalogueReaders::pickIntAndBoolAnyMap()
{
    QFETCH(QString, object);
    QFETCH(QString, intValue);
    QFETCH(bool, flag);
    const auto o = JsonText::parse(object).get_object();
    QCOMPARE(show(pickIntAnyMap(o, {"a", "b"})), intValue);
    QCOMPARE(pickBoolAnyMap(o, {"x", "y"}), flag);
}

void TestCatalogueReaders::numericObjectToList()
{
    // Of six entries three survive: "3" falls out because its value is a bare number, "a" because
    // its key is not a number, and the last because its key is a Persian digit.
    const auto v = JsonText::parse(QStringLiteral("{\"2\":{\"n\":2},\"10\":\"ten\",\"1\":[1],\"3\":3,\"a\":{\"n\":0},"
                                                  "\"\u06F4\":{\"n\":4}}"));
    const auto list = CatalogueReaders::numericObjectToList(&v);
    QVERIFY(list);
    QCOMPARE(int(list->size()), 3);
    // The order follows the numeric value of the keys, 1, 2, 10. Sorted as text, "10" would come
    // before "2".
    QCOMPARE(JsonText::compact(*(*list)[0]), QStringLiteral("[1]"));
    QCOMPARE(JsonText::compact(*(*list)[1]), QStringLiteral("{\"n\":2}"));
    QCOMPARE(JsonText::compact(*(*list)[2]), QStringLiteral("\"ten\""));
    // When nothing qualifies the result is empty, not a list of size zero, so callers can fall
    // back to another reading of the object.
    const auto none = JsonText::parse(QStringLiteral("{\"a\":{},\"b\":[]}"));
    QVERIFY(!CatalogueReaders::numericObjectToList(&none));
    const auto onlyNumbers = JsonText::parse(QStringLiteral("{\"0\":1,\"1\":true}"));
    QVERIFY(!CatalogueReaders::numericObjectToList(&onlyNumbers));
}

void TestCatalogueReaders::indexedNodesOrderByNumber()
{
    // Keys are read more freely here than in numericObjectToList: blanks are trimmed, a Persian
    // digit counts and a negative number is kept. "x" is dropped.
    const auto v = JsonText::parse(QStringLiteral("{\" 3 \":\"c\",\"\u06F1\":\"a\",\"x\":\"no\",\"-1\":\"m\",\"2\":\"b\"}"));
    QStringList got;
    for (const auto &[n, value] : indexedNodes(&v))
        got << QString::number(n) + u'=' + JsonText::textForm(*value);
    QCOMPARE(got, (QStringList{"-1=m", "1=a", "2=b", "3=c"}));
}

void TestCatalogueReaders::playableAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https trimmed") << "  https://h.example/x.mp4 " << "https://h.example/x.mp4";
    // An address without a scheme is completed with https.
    QTest::newRow("protocol-relative") << "//h.example/x" << "https://h.example/x";
    // The scheme is matched without regard to case, but the address is returned as it was written.
    QTest::newRow("http capitals") << "HTTP://h.example/x" << "HTTP://h.example/x";
    QTest::newRow("file") << "file:///etc/passwd" << "<none>";
    QTest::newRow("other scheme") << "javascript:alert(1)" << "<none>";
    QTest::newRow("relative") << "/media/x.mp4" << "<none>";
    QTest::newRow("no host") << "https://" << "<none>";
    QTest::newRow("blank") << "  " << "<none>";
}

void TestCatalogueReaders::playableAddresses()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(playableAddress(text).value_or(QStringLiteral("<none>")), expected);
}

void TestCatalogueReaders::walkDepthLimitAndResolutionKeys()
{
    // Film-style walk: rows anywhere down to depth 6, qualities learnt from keys above them.
    const auto v = JsonText::parse(QStringLiteral(
        "{\"1080p\":[{\"link\":\"a\"}],\"q480\":\"b\",\"720\":{\"data\":{\"url\":\"c\",\"quality\":\"own\"}},"
        "\"items\":[[[[[{\"link\":\"depth6\"}]]]]],\"data\":[[[[[[{\"link\":\"depth7\"}]]]]]],"
        "\"7\":{\"src\":\"numbered\"}}"));
    RecordWalk rules;
    // Only values under these keys, under resolution keys and under numbered keys are expected to
    // be entered in this sample.
    rules.childKeys = {"items", "data"};
    rules.resolutionKeys = true;
    QStringList seen;
    // Records the address and the quality forced by a key above it, "-" when there is none.
    // Objects without an address are passed over silently, so containers leave no trace in the
    // list.
    const WalkVisitor visit = [&seen](const WalkStep &step) {
        const QString q = step.forcedQuality.value_or(QStringLiteral("-"));
        if (step.value.is_object()) {
            if (auto link = firstNonBlank(step.value.get_object(), {"link", "url", "src"}))
                seen << *link + u'@' + q;
        } else {
            seen << JsonText::textForm(step.value) + u'@' + q;
        }
        return true;
    };
    walkRecords(v, rules, visit);
    // "1080p", "q480" and "720" all name a quality, and it reaches the records below them, through
    // "data" as well. The five nested arrays under "items" put their object at depth 6, which is
    // still visited; the six under "data" put theirs at depth 7, which is not. "7" is entered as a
    // numbered key but is no resolution, so it forces nothing.
    QCOMPARE(seen, (QStringList{"a@1080p", "b@480p", "c@720p", "depth6@-", "numbered@-"}));
}

QTEST_GUILESS_MAIN(TestCatalogueReaders)
#include "tst_catalogue_readers.moc"

void TestCatalogueReaders::writtenNumbers_data()
{
    // What the client writes into JSON (seeds, config.json): as the text it reads.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("compact");
    QTest::newRow("reals") << "[7.5, 1.0, 0.1, -2.25, 0.0, 100.0]" << "[7.5,1.0,0.1,-2.25,0.0,100.0]";
    // The last number is the largest unsigned 64-bit value. It does not fit a signed integer, and
    // going through a double would lose its final digits.
    QTest::newRow("integers stay integers") << "[1, -3, 9223372036854775807, 18446744073709551615]"
                                             << "[1,-3,9223372036854775807,18446744073709551615]";
    // A real is written with as many digits as are needed to read the same double back, and no
    // more.
    QTest::newRow("shortest round trip") << "[0.30000000000000004, 123456789.125]" << "[0.30000000000000004,123456789.125]";
    // Plain digits are used from 1e-6 up to 1e20; outside that an exponent appears, with an
    // explicit plus sign when it is positive. 1e20 still ends in ".0", so it is read back as a
    // real.
    QTest::newRow("range edges") << "[1e-6, 1e-7, 1.5e-7, 1e21, 1e20, 2.5e300]"
                                  << "[0.000001,1e-7,1.5e-7,1e+21,100000000000000000000.0,2.5e+300]";
    // "z" stays ahead of "a": keys keep the order in which they were read and are not sorted.
    QTest::newRow("nested, keys in order") << R"({"z": {"rate": 7.5}, "a": [1e0]})" << R"({"z":{"rate":7.5},"a":[1.0]})";
}

void TestCatalogueReaders::writtenNumbers()
{
    QFETCH(QString, json);
    QFETCH(QString, compact);
    const auto value = JsonText::parse(json);
    QCOMPARE(JsonText::compact(value), compact);
    // Read back, the same values; the indented form writes the same numbers.
    QCOMPARE(JsonText::parse(compact), value);
    // pretty() gives UTF-8 bytes, while parse() takes a QString, hence the conversion.
    QCOMPARE(JsonText::parse(QString::fromUtf8(JsonText::pretty(value))), value);
    // Exponents use a small e. No row contains a capital E of its own, so the whole text can be
    // searched.
    QVERIFY(!JsonText::pretty(value).contains('E'));
}

void TestCatalogueReaders::writtenLayout_data()
{
    // The compact form (request bodies, reports) and the indented one (kept files), to the letter.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("compact");
    QTest::addColumn<QString>("indented");
    // Two spaces are added per level, and an empty object or array stays on one line at whatever
    // depth it sits.
    QTest::newRow("nested, empty containers stay closed")
        << "{\"a\": [1, {\"b\": {}}, []], \"c\": \"x\"}" << "{\"a\":[1,{\"b\":{}},[]],\"c\":\"x\"}"
        << "{\n  \"a\": [\n    1,\n    {\n      \"b\": {}\n    },\n    []\n  ],\n  \"c\": \"x\"\n}";
    QTest::newRow("arrays in arrays") << "[[1e0], [true, null]]" << "[[1.0],[true,null]]"
                                      << "[\n  [\n    1.0\n  ],\n  [\n    true,\n    null\n  ]\n]";
    // The expected texts have no final newline, and the comparison is exact, so a writer that
    // added one would fail here.
    QTest::newRow("empty at the top") << "{}" << "{}" << "{}";
    QTest::newRow("a lone value") << "7.5" << "7.5" << "7.5";
    // Quotes and line breaks are escaped in keys as well as in values, and the indented form
    // escapes them the same way.
    QTest::newRow("keys and texts escaped") << "{\"q\\\"\": \"a\\nb\"}" << "{\"q\\\"\":\"a\\nb\"}"
                                            << "{\n  \"q\\\"\": \"a\\nb\"\n}";
}

void TestCatalogueReaders::writtenLayout()
{
    QFETCH(QString, json);
    QFETCH(QString, compact);
    QFETCH(QString, indented);
    const auto value = JsonText::parse(json);
    QCOMPARE(JsonText::compact(value), compact);
    QCOMPARE(QString::fromUtf8(JsonText::pretty(value)), indented);
}
