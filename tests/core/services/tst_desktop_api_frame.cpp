/*
 * Checks the lenient JSON readers and the request and reply handling of DesktopApiService, partly
 * by plain calls on literal text and partly by sending to scripted servers. Reader results of
 * different types are first printed as text, with "none" for a missing one, so a single table of
 * strings can cover them. The network tests run the service's tasks to their end with
 * TestTasks::run, and sendCode turns a TarvioApiException into its code so that success and
 * failure compare as strings. Tests share no state: each one that needs a service or server
 * creates its own.
 */
#include "core/json/lenient.h"
#include "core/services/desktop_api_subtitle.h"
#include "core/json/json_text.h"
#include "core/services/desktop_api_service.h"
#include "manual_scheduler.h"
#include "run_task.h"
#include "scripted_server.h"
#include "untrusted_tls_server.h"

#include <QtTest>

using Reply = ScriptedServer::Reply;
namespace json = boost::json;
using namespace Lenient;

namespace {

QString shown(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}

// A text that really is "none" prints the same as a missing one, so a table row should not use
// that word as a present value.
QString shown(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("none");
}

// Only a null pointer prints as "none". A pointer to a JSON null still goes through compact, so
// the two stay distinguishable in the expected column.
QString shown(const json::value *v)
{
    return v ? JsonText::compact(*v) : QStringLiteral("none");
}

// Elements are joined by "|" instead of a comma, so their borders stay visible next to the commas
// inside maps: 1 and {"a":2} print as [1|{"a":2}]. An empty list prints as "[]", which keeps it
// apart from a missing list.
QString shown(const std::optional<ValueList> &list)
{
    if (!list)
        return QStringLiteral("none");
    QStringList parts;
    // The list holds pointers, not copies, so the document they point into must live until this
    // text is built.
    for (const json::value *v : *list)
        parts << JsonText::compact(*v);
    return QLatin1Char('[') + parts.join(QLatin1Char('|')) + QLatin1Char(']');
}

// Runs one reader on the input; "v" of the input object is the value under test.
QString runReader(const QString &reader, const QString &input, const QStringList &keys)
{
    // Kept in a local for the whole function because map and v below point into it.
    const auto root = decodeDynamic(input);
    // Null when the input does not decode or its root is not an object. v is then null too, as it
    // is for "{}", which is how the "missing" rows reach a reader with a null pointer.
    const json::object *map = asMap(root ? &*root : nullptr);
    const json::value *v = map ? JsonText::find(*map, "v") : nullptr;
    // QStringList::value gives an empty string past the end, so rows without keys are fine here.
    const std::string k0 = keys.value(0).toStdString();
    const std::string k1 = keys.value(1).toStdString();
    // The braced key list has a fixed length in the source while the row's key count is known only
    // at run time, hence the two forms. Anything but exactly one key takes the two-key form, so a
    // third key in a row would be ignored.
    const auto pick = [&]() { return keys.size() == 1 ? pickValue(map, {k0}) : pickValue(map, {k0, k1}); };
    if (reader == u"pickValue")
        return shown(pick());
    if (reader == u"pickString")
        return shown(keys.size() == 1 ? pickString(map, {k0}) : pickString(map, {k0, k1}));
    if (reader == u"readInt")
        return shown(readInt(v));
    if (reader == u"readGroupedInt")
        return shown(readGroupedInt(v));
    if (reader == u"readFlag")
        return readFlag(v) ? QStringLiteral("true") : QStringLiteral("false");
    if (reader == u"readRawText")
        return readRawText(v);
    // This reader and the next two get the raw text and not the decoded root, because handling
    // input that is not JSON is part of what they are tested for.
    if (reader == u"decodeObject")
        return decodeObject(input) ? QStringLiteral("map") : QStringLiteral("none");
    if (reader == u"extractMessage")
        return shown(extractMessage(input));
    if (reader == u"parseActionSuccess")
        return parseActionSuccess(input) ? QStringLiteral("true") : QStringLiteral("false");
    if (reader == u"extractListRoot")
        return shown(extractListRoot(root ? &*root : nullptr));
    if (reader == u"numberedMapsInOrder")
        return shown(numberedMapsInOrder(map));
    // A misspelt reader name in a row ends here and fails the comparison, so it cannot pass
    // unnoticed.
    return QStringLiteral("<unknown reader>");
}

// Builds a POST endpoint whose paths are tried in the order given. The method has to match the one
// the tests script on the server.
DesktopApiService::Endpoint
endpoint(const QStringList &paths,
         DesktopApiService::RouteFallback fallback = DesktopApiService::RouteFallback::OnNotFoundOrBadRequest)
{
    DesktopApiService::Endpoint e;
    e.method = QStringLiteral("POST");
    e.paths = paths;
    e.fallback = fallback;
    return e;
}

// Returns "ok" or the code of the thrown TarvioApiException. The body is written only on success,
// so after a failure the caller's string is unchanged; any other exception type passes through to
// the test.
QString sendCode(DesktopApiService &service, const DesktopApiService::Endpoint &e, const QString &base,
                 QString *body = nullptr)
{
    try {
        const QString text = TestTasks::run(service.send(e, base, DesktopApiService::RequestParts()));
        if (body)
            *body = text;
        return QStringLiteral("ok");
    } catch (const TarvioApiException &ex) {
        return ex.code;
    }
}

} // namespace

// Qt Test runs these private slots in declaration order and feeds a slot from the one with the
// same name plus "_data". Renaming a test without its table slot would leave it without rows, and
// QFETCH would find no columns.
class TestDesktopApiFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void subtitles();
    void simpleActionReplies_data();
    void simpleActionReplies();
    void hasMore_data();
    void hasMore();
    void pageNamedByReply_data();
    void pageNamedByReply();
    void statusFromCode();
    void routeFallbacks_data();
    void routeFallbacks();
    void emptyRouteListSendsNothing();
    void sendsPartsUnchanged();
    void friendlyErrors_data();
    void friendlyErrors();
    void certificateNobodyTrusts();
};

// Each row names a reader, its input, the keys for the pick readers and the expected printed
// result. Values must be streamed in the order the columns are added, and "none" the list means no
// keys while "none" the text means no result.
void TestDesktopApiFrame::readers_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    const QStringList none;
    const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList ba{QStringLiteral("b"), QStringLiteral("a")};
    const QStringList a{QStringLiteral("a")};

    // The first key that exists decides, even when its value is null: "a" is found, so the 1 under
    // "b" is never reached. The next row swaps the key order and gets that 1.
    QTest::newRow("pick: present null decides") << "pickValue"
                                                << R"({"a":null,"b":1})" << ab << "none";
    QTest::newRow("pick: listed order") << "pickValue"
                                        << R"({"a":null,"b":1})" << ba << "1";
    QTest::newRow("pick: value wrapper") << "pickValue"
                                         << R"({"a":{"value":5}})" << a << "5";
    // A wrapper is opened only when its "value" is not null; otherwise the whole map is the
    // result, with its other members intact.
    QTest::newRow("pick: null value keeps map") << "pickValue"
                                                << R"({"a":{"value":null,"x":1}})" << a << R"({"value":null,"x":1})";
    // Opening happens once: the outer "value" is removed and the inner {"value":3} is returned as
    // it stands.
    QTest::newRow("pick: one level only") << "pickValue"
                                          << R"({"a":{"value":{"value":3}}})" << a << R"({"value":3})";
    QTest::newRow("pick: no key") << "pickValue"
                                  << R"({"c":1})" << ab << "none";
    QTest::newRow("pick: not a map") << "pickValue"
                                     << "[1]" << a << "none";
    QTest::newRow("pickString: blank") << "pickString"
                                       << R"({"a":"  "})" << a << "none";
    // A real keeps its fraction when turned into text, so 2.0 gives "2.0" and not "2".
    QTest::newRow("pickString: number") << "pickString"
                                        << R"({"a":2.0})" << a << "2.0";
    QTest::newRow("pickString: trimmed") << "pickString"
                                         << R"({"a":" x "})" << a << "x";

    QTest::newRow("readInt: text") << "readInt"
                                   << R"({"v":"12"})" << none << "12";
    QTest::newRow("readInt: padded") << "readInt"
                                     << R"({"v":"  12 "})" << none << "12";
    QTest::newRow("readInt: signs") << "readInt"
                                    << R"({"v":"-7"})" << none << "-7";
    // The plain integer reader takes ASCII digits only and no grouping; the grouped reader further
    // down accepts this same input as 12.
    QTest::newRow("readInt: Persian") << "readInt"
                                      << R"({"v":"۱۲"})" << none << "none";
    QTest::newRow("readInt: comma") << "readInt"
                                    << R"({"v":"1,000"})" << none << "none";
    // Reals are cut toward zero, not rounded: 12.9 gives 12 and -3.7 gives -3.
    QTest::newRow("readInt: real") << "readInt"
                                   << R"({"v":12.9})" << none << "12";
    QTest::newRow("readInt: negative real") << "readInt"
                                            << R"({"v":-3.7})" << none << "-3";
    QTest::newRow("readInt: bool") << "readInt"
                                   << R"({"v":true})" << none << "none";
    // 9223372036854775808 is one more than the largest qint64, so it must be refused, not wrapped.
    // The next row is exactly the smallest qint64 and must be accepted.
    QTest::newRow("readInt: too big") << "readInt"
                                      << R"({"v":"9223372036854775808"})" << none << "none";
    QTest::newRow("readInt: lowest") << "readInt"
                                     << R"({"v":"-9223372036854775808"})" << none << "-9223372036854775808";
    QTest::newRow("readInt: sign only") << "readInt"
                                        << R"({"v":"-"})" << none << "none";
    QTest::newRow("readInt: missing") << "readInt"
                                      << R"({})" << none << "none";
    QTest::newRow("flexible: Persian") << "readGroupedInt"
                                       << R"({"v":"۱۲"})" << none << "12";
    QTest::newRow("flexible: Arabic-Indic") << "readGroupedInt"
                                            << R"({"v":"٣٤"})" << none << "34";
    QTest::newRow("flexible: commas") << "readGroupedInt"
                                      << R"({"v":"1,000"})" << none << "1000";
    // Persian digits and ASCII commas may be mixed in one text: the commas are dropped and the
    // digits mapped, giving 150000.
    QTest::newRow("flexible: Persian thousands") << "readGroupedInt"
                                                 << R"({"v":"۱۵۰,۰۰۰"})" << none << "150000";
    // The Arabic thousands separator is a different character from the comma. The whole text is
    // refused, not read as 150 up to the separator.
    QTest::newRow("flexible: Arabic separator") << "readGroupedInt"
                                                << R"({"v":"150٬000"})" << none << "none";
    // Text with a decimal point is refused, although a JSON real is cut to its whole part, as 15.8
    // gives 15 below.
    QTest::newRow("flexible: decimal point") << "readGroupedInt"
                                             << R"({"v":"1.5"})" << none << "none";
    QTest::newRow("flexible: real") << "readGroupedInt"
                                    << R"({"v":15.8})" << none << "15";

    // Flag words are trimmed and compared without regard to case.
    QTest::newRow("bool: padded Yes") << "readFlag"
                                      << R"({"v":"  Yes "})" << none << "true";
    QTest::newRow("bool: VIP") << "readFlag"
                               << R"({"v":"VIP"})" << none << "true";
    QTest::newRow("bool: active") << "readFlag"
                                  << R"({"v":"active"})" << none << "true";
    // Text and numbers follow different rules: the text "2" is not a known word and is false,
    // while the number 2 below is true because it is not zero.
    QTest::newRow("bool: text 2") << "readFlag"
                                  << R"({"v":"2"})" << none << "false";
    QTest::newRow("bool: number 2") << "readFlag"
                                    << R"({"v":2})" << none << "true";
    // A fraction below one counts as zero, whereas -1 in the next row counts as set.
    QTest::newRow("bool: 0.4") << "readFlag"
                               << R"({"v":0.4})" << none << "false";
    QTest::newRow("bool: -1") << "readFlag"
                              << R"({"v":-1})" << none << "true";
    QTest::newRow("bool: on") << "readFlag"
                              << R"({"v":"on"})" << none << "false";
    QTest::newRow("bool: missing") << "readFlag"
                                   << R"({})" << none << "false";

    QTest::newRow("readRawText: integral real") << "readRawText"
                                                << R"({"v":7.0})" << none << "7.0";
    // Unlike pickString, this reader keeps surrounding spaces, and it returns an empty string
    // instead of no value when nothing is there.
    QTest::newRow("readRawText: untrimmed") << "readRawText"
                                            << R"({"v":" a "})" << none << " a ";
    QTest::newRow("readRawText: none") << "readRawText"
                                       << R"({})" << none << "";

    QTest::newRow("decode: list") << "decodeObject"
                                  << "[1]" << none << "none";
    QTest::newRow("decode: text") << "decodeObject"
                                  << "hello" << none << "none";
    QTest::newRow("decode: object") << "decodeObject"
                                    << R"({"a":1})" << none << "map";

    // A message inside "data" or "result" wins over one at the root and is trimmed. If the wrapper
    // is a list, or its message is blank, the root message is used, as the rows below show.
    QTest::newRow("message: wrapper wins") << "extractMessage"
                                           << R"({"message":"A","data":{"msg":"  B "}})" << none << "B";
    QTest::newRow("message: data list") << "extractMessage"
                                        << R"({"message":"A","data":["x"]})" << none << "A";
    QTest::newRow("message: result wrapper") << "extractMessage"
                                             << R"({"result":{"message":"R"}})" << none << "R";
    QTest::newRow("message: blank wrapper") << "extractMessage"
                                            << R"({"msg":"A","data":{"message":" "}})" << none << "A";
    QTest::newRow("message: not JSON") << "extractMessage"
                                       << "oops" << none << "none";

    // The default is success: only a value that reads as failure gives false. A status of 200
    // decides nothing, and neither do a list or a text that is not JSON, so those give true.
    QTest::newRow("action: undecided status") << "parseActionSuccess"
                                              << R"({"status":200})" << none << "true";
    // "removed" is a success word, and the wrapper is searched before the root, so the false at
    // the root is not consulted.
    QTest::newRow("action: wrapper first") << "parseActionSuccess"
                                           << R"({"data":{"flag":"removed"},"flag":false})" << none << "true";
    QTest::newRow("action: result fail") << "parseActionSuccess"
                                         << R"({"result":{"ok":"fail"}})" << none << "false";
    QTest::newRow("action: list") << "parseActionSuccess"
                                  << "[false]" << none << "true";
    QTest::newRow("action: not JSON") << "parseActionSuccess"
                                      << "<html>" << none << "true";
    QTest::newRow("action: off") << "parseActionSuccess"
                                 << R"({"status":"OFF"})" << none << "true";
    // "off" is a success word (a toggle turned off), not a word that is skipped: it decides before
    // a later candidate that reads as failure, in the wrapper and at the root.
    QTest::newRow("action: off decides in the wrapper")
        << "parseActionSuccess"
        << R"({"data":{"flag":"off"},"status":false})" << none << "true";
    QTest::newRow("action: off decides at the root") << "parseActionSuccess"
                                                     << R"({"flag":" Off ","success":"fail"})" << none << "true";
    // "1.0" is neither a success nor a failure word, so the search leaves the wrapper and "error"
    // at the root decides.
    QTest::newRow("action: skips words to root") << "parseActionSuccess"
                                                 << R"({"data":{"flag":"1.0"},"status":"error"})" << none << "false";
    QTest::newRow("action: bool") << "parseActionSuccess"
                                  << R"({"success":false})" << none << "false";

    // Maps keyed by number stand in for a list only at the root, as two rows below; under "data"
    // the same shape gives no list.
    QTest::newRow("list: data map") << "extractListRoot"
                                    << R"({"data":{"0":{}}})" << none << "none";
    // An empty list is an answer in itself, so the search stops at "items" and does not go on to
    // "data".
    QTest::newRow("list: items before data") << "extractListRoot"
                                             << R"({"items":[],"data":"x"})" << none << "[]";
    QTest::newRow("list: numbered root") << "extractListRoot"
                                         << R"({"0":{"id":1}})" << none << R"([{"id":1}])";
    QTest::newRow("list: bare") << "extractListRoot"
                                << R"([1,{"a":2}])" << none << R"([1|{"a":2}])";
    QTest::newRow("list: result") << "extractListRoot"
                                  << R"({"result":[{"a":1}]})" << none << R"([{"a":1}])";
    // Entries keep the order of the reply, so "1" comes before "0" without sorting. "x" is dropped
    // because its key is not a number and "2" because its value is not a map.
    QTest::newRow("numbered: reply order, maps only")
        << "numberedMapsInOrder"
        << R"({"1":{"n":1},"0":{"n":0},"x":{"n":9},"2":5})" << none << R"([{"n":1}|{"n":0}])";
    QTest::newRow("numbered: none kept") << "numberedMapsInOrder"
                                         << R"({"a":{}})" << none << "none";
}

void TestDesktopApiFrame::readers()
{
    // QFETCH looks a column up by name and checks its type, so a change to a column in the table
    // must be repeated here.
    QFETCH(QString, reader);
    QFETCH(QString, input);
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    QCOMPARE(runReader(reader, input, keys), expected);
}

// The year comes first, the parts are trimmed and joined by three spaces, and a blank or absent
// part is left out together with its label. With no part left the result is nullopt, not an empty
// string.
void TestDesktopApiFrame::subtitles()
{
    QCOMPARE(buildSubtitle(QStringLiteral("2010"), QString()), QStringLiteral("سال: 2010"));
    QCOMPARE(buildSubtitle(std::nullopt, QStringLiteral(" 7.5 ")), QStringLiteral("IMDB: 7.5"));
    QCOMPARE(buildSubtitle(QStringLiteral("2010"), QStringLiteral("7.5")), QStringLiteral("سال: 2010   IMDB: 7.5"));
    QCOMPARE(buildSubtitle(QStringLiteral(" "), std::nullopt), std::nullopt);
}

void TestDesktopApiFrame::simpleActionReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("userId");
    // The null under "flag" decides and reads as false, so the true under "status" is not used.
    QTest::newRow("first present key decides") << R"({"flag":null,"status":true})" << false << "none"
                                               << "none";
    QTest::newRow("status words") << R"({"status":"yes","message":" done ","userID":"7"})" << true << "done"
                                  << "7";
    // The user id is read under either spelling, and a number is returned as text.
    QTest::newRow("user_id") << R"({"ok":1,"user_id":9})" << true << "none"
                             << "9";
    // Only the root is read here, unlike parseActionSuccess, which searches the "data" wrapper
    // first. A missing flag means failure here, not success.
    QTest::newRow("wrapper ignored") << R"({"data":{"status":true}})" << false << "none"
                                     << "none";
    // A reply that is not an object does not throw: it gives ok = false with this fixed message.
    QTest::newRow("list") << "[1,2]" << false << "پاسخ نامعتبر است"
                          << "none";
    QTest::newRow("not JSON") << "ok" << false << "پاسخ نامعتبر است"
                              << "none";
}

void TestDesktopApiFrame::simpleActionReplies()
{
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QString, userId);
    const SimpleActionResult r = DesktopApiService::parseSimple(reply);
    QCOMPARE(r.ok, ok);
    QCOMPARE(shown(r.message), message);
    QCOMPARE(shown(r.userId), userId);
}

// The rows follow the order of precedence: an explicit has-more flag, then the total number of
// pages, then the count of kept items against the page size of 40.
void TestDesktopApiFrame::hasMore_data()
{
    QTest::addColumn<QString>("pagination");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("expected");
    QTest::newRow("has_more word") << R"({"has_more":"yes"})" << 1 << 0 << true;
    QTest::newRow("hasMore false wins over count") << R"({"hasMore":false})" << 1 << 40 << false;
    // A null flag does not decide, so the total is used: page 3 of 3 has no next page, while page
    // 2 of 3 in the next row has one even with no items kept.
    QTest::newRow("total pages, last") << R"({"has_more":null,"total_pages":3})" << 3 << 40 << false;
    QTest::newRow("total pages, before last") << R"({"has_more":null,"total_pages":3})" << 2 << 0 << true;
    QTest::newRow("totalPages text") << R"({"totalPages":"4"})" << 3 << 0 << true;
    // Empty text does not decode, so no pagination map is passed and the count decides: 40 kept
    // fills the page and 39 does not. An empty map, as in the last row, is treated the same way.
    QTest::newRow("no pagination, full page") << "" << 1 << 40 << true;
    QTest::newRow("no pagination, short page") << "" << 1 << 39 << false;
    QTest::newRow("empty pagination") << "{}" << 1 << 39 << false;
}

void TestDesktopApiFrame::hasMore()
{
    QFETCH(QString, pagination);
    QFETCH(int, page);
    QFETCH(int, kept);
    QFETCH(bool, expected);
    // The decoded object must stay in this local, since the call below receives a pointer into it.
    const auto map = decodeObject(pagination);
    QCOMPARE(DesktopApiService::resolveHasMore(page, kept, map ? &*map : nullptr, 40), expected);
}

void TestDesktopApiFrame::pageNamedByReply_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("page"); // the JSON of the reply's "page"
    QTest::addColumn<int>("expected"); // page 2 was asked for
    // All three parsers must follow the same page rule, so each gets the same six rows.
    for (const QString reader : {"artists", "payments", "lists"}) {
        // addRow takes a printf format and needs a C string, so the bytes are kept alive here for
        // the whole loop pass.
        const QByteArray r = reader.toUtf8();
        QTest::addRow("%s, a page", r.constData()) << reader << "3" << 3;
        QTest::addRow("%s, a page as text", r.constData()) << reader << "\"4\"" << 4;
        // A page that cannot be asked for again: the asked one stands.
        QTest::addRow("%s, page 0", r.constData()) << reader << "0" << 2;
        QTest::addRow("%s, negative", r.constData()) << reader << "-5" << 2;
        // 2147483647 is the largest int. The page after it could not be expressed, so the
        // requested page 2 is kept.
        QTest::addRow("%s, no next page number", r.constData()) << reader << "2147483647" << 2;
        // 4294967299 is 2^32 + 3. Cut to 32 bits it would look like page 3, so getting 2 shows
        // that the range is checked before narrowing.
        QTest::addRow("%s, beyond int", r.constData()) << reader << "4294967299" << 2;
    }
}

void TestDesktopApiFrame::pageNamedByReply()
{
    QFETCH(QString, reader);
    QFETCH(QString, page);
    QFETCH(int, expected);
    // The page goes in without added quotes, so a row decides by its own quotes whether the reply
    // holds a number or a text.
    const QString body = QStringLiteral(R"({"status":true,"data":{"items":[],"pagination":{"page":%1}}})").arg(page);
    int got = 0;
    if (reader == u"artists")
        got = DesktopApiService::parseArtists(body, 2).page;
    else if (reader == u"payments")
        got = DesktopApiService::parsePaymentHistory(body, 2).page;
    else
        got = DesktopApiService::parseUserManagedLists(body, 2).page;
    QCOMPARE(got, expected);
}

// A status is found only when digits follow the "HTTP_" prefix; an empty or non-numeric rest gives
// nullopt, not zero.
void TestDesktopApiFrame::statusFromCode()
{
    QCOMPARE(DesktopApiService::statusCodeFromException(QStringLiteral("HTTP_404")), std::optional<int>(404));
    QCOMPARE(DesktopApiService::statusCodeFromException(QStringLiteral("HTTP_")), std::nullopt);
    QCOMPARE(DesktopApiService::statusCodeFromException(QStringLiteral("HTTP_x1")), std::nullopt);
    QCOMPARE(DesktopApiService::statusCodeFromException(QStringLiteral("NETWORK_TIMEOUT")), std::nullopt);
}

void TestDesktopApiFrame::routeFallbacks_data()
{
    QTest::addColumn<bool>("notFoundOnly");
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("secondCalls");
    QTest::newRow("400 moves on") << false << 400 << 200 << "ok" << 1;
    QTest::newRow("404 moves on") << false << 404 << 200 << "ok" << 1;
    // A 500 does not mean that the route is missing, so the second path is not tried even though
    // it would answer 200.
    QTest::newRow("500 stops") << false << 500 << 200 << "HTTP_500" << 0;
    QTest::newRow("second 500 propagates") << false << 400 << 500 << "HTTP_500" << 1;
    // When the last path fails too, its own error is reported: 404 here, not the 400 of the first
    // path.
    QTest::newRow("last 404 propagates") << false << 400 << 404 << "HTTP_404" << 1;
    QTest::newRow("404-only: 404 moves on") << true << 404 << 200 << "ok" << 1;
    // Under the stricter rule a 400 is a real answer and ends the search; compare the first row,
    // where it moves on.
    QTest::newRow("404-only: 400 stops") << true << 400 << 200 << "HTTP_400" << 0;
    QTest::newRow("404-only: 401 stops") << true << 401 << 200 << "HTTP_401" << 0;
}

void TestDesktopApiFrame::routeFallbacks()
{
    QFETCH(bool, notFoundOnly);
    QFETCH(int, firstStatus);
    QFETCH(int, secondStatus);
    QFETCH(QString, outcome);
    QFETCH(int, secondCalls);
    ManualScheduler clock(true);
    ScriptedServer server;
    // The two bodies differ so that the check at the end can tell which path supplied the returned
    // text.
    server.script(QStringLiteral("POST"), QStringLiteral("/first"), {Reply::json(firstStatus, R"({"r":1})")});
    server.script(QStringLiteral("POST"), QStringLiteral("/second"), {Reply::json(secondStatus, R"({"r":2})")});
    DesktopApiService service;
    const auto rule = notFoundOnly ? DesktopApiService::RouteFallback::OnNotFound
                                   : DesktopApiService::RouteFallback::OnNotFoundOrBadRequest;
    QString body;
    QCOMPARE(sendCode(service, endpoint({QStringLiteral("/first"), QStringLiteral("/second")}, rule), server.baseUrl(),
                      &body),
             outcome);
    // Exactly one call: a failing path is left or reported, not tried again, and this holds for
    // the 500 row too.
    QCOMPARE(server.count(QStringLiteral("/first")), 1);
    QCOMPARE(server.count(QStringLiteral("/second")), secondCalls);
    if (outcome == u"ok")
        QCOMPARE(body, QStringLiteral(R"({"r":2})"));
    // Disposal is run to its end while the server and the clock still exist.
    TestTasks::run(service.dispose());
}

void TestDesktopApiFrame::emptyRouteListSendsNothing()
{
    ScriptedServer server;
    DesktopApiService service;
    auto e = endpoint({});
    try {
        TestTasks::run(service.send(e, server.baseUrl(), DesktopApiService::RequestParts()));
        // Reached only if send returns normally; without it a send that did not throw would pass
        // this part of the test.
        QFAIL("an empty route list must fail");
    } catch (const TarvioApiException &ex) {
        QCOMPARE(ex.code, QStringLiteral("ENDPOINT_UNAVAILABLE"));
        // No reply was received, so the exception has neither a status nor a body.
        QCOMPARE(ex.statusCode, std::nullopt);
        QVERIFY(ex.body.isEmpty());
    }
    // A code set on the endpoint replaces the general one when there are no paths to try.
    e.emptyCode = QStringLiteral("FAQ_ENDPOINT_UNAVAILABLE");
    QCOMPARE(sendCode(service, e, server.baseUrl()), QStringLiteral("FAQ_ENDPOINT_UNAVAILABLE"));
    QVERIFY(server.requests().isEmpty());
}

// The first path answers 404, so the same parts are sent twice. Comparing both recorded requests
// shows that moving to the next path does not lose or alter the query, headers or body.
void TestDesktopApiFrame::sendsPartsUnchanged()
{
    ScriptedServer server;
    server.script(QStringLiteral("POST"), QStringLiteral("/first"), {Reply::json(404, "{}")});
    server.script(QStringLiteral("POST"), QStringLiteral("/second"), {Reply::json(200, "{}")});
    DesktopApiService service;
    DesktopApiService::RequestParts parts;
    parts.query = {{QStringLiteral("userID"), QStringLiteral("42")}, {QStringLiteral("page"), QStringLiteral("2")}};
    Session session{42, QStringLiteral("tok"), std::nullopt};
    parts.headers = DesktopApiService::sessionHeaders(session);
    json::object body;
    body["userID"] = 42;
    // A letter outside ASCII shows that the body travels as plain UTF-8 and not as an escape
    // sequence.
    body["title"] = "ف";
    parts.bodyJson = DesktopApiService::bodyText(body);
    const auto e = endpoint({QStringLiteral("/first"), QStringLiteral("/second")});
    TestTasks::run(service.send(e, server.baseUrl(), parts));
    const auto requests = server.requests();
    // Checked before the loop, since a loop over an empty list would pass without comparing
    // anything.
    QCOMPARE(requests.size(), 2);
    for (const auto &r : requests) {
        // The parameters must keep the order in which they were added, as must the members of the
        // body below.
        QCOMPARE(r.rawQuery, QStringLiteral("userID=42&page=2"));
        QCOMPARE(r.header("x-qz-user-id"), QByteArray("42"));
        QCOMPARE(r.header("x-qz-session"), QByteArray("tok"));
        QCOMPARE(QString::fromUtf8(r.body), QStringLiteral(R"({"userID":42,"title":"ف"})"));
    }
}

void TestDesktopApiFrame::friendlyErrors_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    const QString network =
        QStringLiteral("ارتباط با سرور برقرار نشد. اینترنت یا VPN را بررسی کنید و دوباره تلاش کنید.");
    // The escape is a zero-width non-joiner. It is invisible when typed directly, yet the
    // comparison fails without it.
    const QString busy = QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.");
    const QString address = QStringLiteral("آدرس سرور در دسترس نیست. چند دقیقه دیگر تلاش کنید.");
    QTest::newRow("permission") << "NETWORK_PERMISSION_DENIED"
                                << "دسترسی شبکه برای اپ غیرفعال است. لطفا اپ را کامل ببندید و دوباره اجرا کنید.";
    for (const char *code :
         {"NETWORK_TIMEOUT", "NETWORK_SOCKET_ERROR", "NETWORK_HTTP_ERROR", "NETWORK_RETRY_EXHAUSTED"})
        QTest::newRow(code) << code << network;
    for (const char *code : {"BOOTSTRAP_UNAVAILABLE", "BOOTSTRAP_ADDRESS_UNAVAILABLE", "BOOTSTRAP_ADDRESS_INVALID"})
        QTest::newRow(code) << code << address;
    // A refused secure connection has its own sentence and must not fall into the group of network
    // codes above.
    QTest::newRow("secure connection refused") << "NETWORK_TLS_ERROR"
                                               << "اتصال امن به سرور برقرار نشد.";
    QTest::newRow("HTTP_503") << "HTTP_503" << busy;
    QTest::newRow("HTTP_404") << "HTTP_404" << busy;
    // The status at the end of this code puts it with the HTTP errors, not with the address
    // messages above.
    QTest::newRow("address fail 403") << "BOOTSTRAP_ADDRESS_FAIL_403" << busy;
    // Codes without a sentence of their own return the caller's fallback text.
    QTest::newRow("base required") << "API_BASE_REQUIRED"
                                   << "fallback";
    QTest::newRow("endpoint unavailable") << "ENDPOINT_UNAVAILABLE"
                                          << "fallback";
    // The prefix is matched with regard to case, so this is not taken for an HTTP error.
    QTest::newRow("lower case http") << "http_404"
                                     << "fallback";
}

// The same error is passed once directly and once as an exception_ptr, and both forms must agree.
// An exception of a foreign type gives the fallback, so its own text "x" is not shown.
void TestDesktopApiFrame::friendlyErrors()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    const QString fallback = QStringLiteral("fallback");
    const TarvioApiException error(code);
    QCOMPARE(desktopFriendlyError(error, fallback), expected);
    QCOMPARE(desktopFriendlyError(std::make_exception_ptr(error), fallback), expected);
    QCOMPARE(desktopFriendlyError(std::runtime_error("x"), fallback), fallback);
    QCOMPARE(desktopFriendlyError(std::make_exception_ptr(std::runtime_error("x")), fallback), fallback);
}

// A service whose certificate is not trusted: the call fails as a refused secure connection, and
// the screens say so rather than blaming the network.
void TestDesktopApiFrame::certificateNobodyTrusts()
{
    ManualScheduler clock(true);
    UntrustedTlsServer tls;
    DesktopApiService service;
    QString code;
    std::exception_ptr failure;
    try {
        TestTasks::run(service.fetchFaqs(tls.baseUrl()));
    } catch (const TarvioApiException &e) {
        code = e.code;
        // current_exception gives the exception only inside the handler. The pointer keeps it
        // alive for the message check after the catch block.
        failure = std::current_exception();
    }
    // If nothing was thrown, code is still empty and the test stops here, before the null pointer
    // could be passed on.
    QCOMPARE(code, QStringLiteral("NETWORK_TLS_ERROR"));
    QCOMPARE(desktopFriendlyError(failure, QStringLiteral("fallback")),
             QStringLiteral("اتصال امن به سرور برقرار نشد."));
    // The connection must be refused before any HTTP request reaches the server.
    QCOMPARE(tls.requestCount(), 0);
    TestTasks::run(service.dispose());
}

// Supplies main with a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDesktopApiFrame)
#include "tst_desktop_api_frame.moc"
