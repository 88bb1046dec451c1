/*
 * Checks when an answer's text and status are taken to mean that the session has ended, and how
 * the message, token and user id are read from an answer. Most tests are tables: a data slot lists
 * texts with the expected verdict, and the slot of the same name feeds each row to the detector.
 * For plain text the verdict is also computed by simple reference functions that search for one
 * word at a time, and the detector must agree with them at several statuses. The last test follows
 * a signal through the bus, which needs a running event loop for delivery.
 */
#include "core/network/session_invalidation.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QtTest>

using namespace SessionInvalidationDetector;

namespace {

// The rules as they read, each word looked for on its own over the whole text: what the detector's
// single walk over an answer has to agree with. Plain text only (no JSON container).
const QStringList kMarkers = {"qz_session_invalid", "qz_no_session", "qz_session_replaced", "rest_not_logged_in",
                              "invalid_session"};
// These phrases are compared with lowered text, so an entry must itself be in lower case or it
// could never match. Unlike the markers they need no boundary: "xsession expiredy" counts too.
const QStringList kInvalidPhrases = {"invalid session",    "session invalid", "session expired",  "session has expired",
                                     "session is expired", "session revoked", "session replaced", "session not valid"};
const QStringList kLoginPhrases = {"please login",           "please log in",        "login required",
                                   "authorization required", "not logged in",        "user not logged in",
                                   "لطفا ابتدا وارد شوید",   "برای ادامه وارد شوید", "ابتدا وارد حساب شوید"};
// A session word alone proves nothing. It counts only together with one of the invalidity words
// below, in either order and at any distance within the text.
const QStringList kSessionWords = {"نشست", "سشن"};
const QStringList kInvalidityWords = {"منقضی", "باطل", "فعال نیست", "نامعتبر", "دوباره وارد"};

// Lowers only A to Z, by adding 32 ('S' 83 becomes 's' 115), and leaves every other character as
// it is. The length never changes, so an index found in the lowered text is valid in the original
// too; referenceStrong depends on that.
QString asciiLowered(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

bool containsOne(const QString &text, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), [&text](const QString &w) { return text.contains(w); });
}

// Decides what may not touch a marker. Persian letters, spaces, hyphens and punctuation are not
// token characters, so a marker right beside them still stands on its own.
bool isTokenChar(QChar c)
{
    c = c.toLower();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A marker counts only when it is bounded on both sides by the text's edge or a non-token
// character. In "qz_session_invalid_session" the marker "qz_session_invalid" spans 0 to 17 but is
// followed by '_', and "invalid_session" starts at 11 but is preceded by '_', so the result is
// false.
bool referenceStrong(const QString &text)
{
    const QString lower = asciiLowered(text);
    // The search goes on from at + 1 after an unbounded hit, because a later occurrence of the
    // same marker may be bounded, as in "xinvalid_session invalid_session".
    for (const QString &marker : kMarkers)
        for (qsizetype at = lower.indexOf(marker); at >= 0; at = lower.indexOf(marker, at + 1)) {
            const qsizetype end = at + marker.size();
            if ((at == 0 || !isTokenChar(text[at - 1])) && (end >= text.size() || !isTokenChar(text[end])))
                return true;
        }
    return false;
}

// The English phrases are sought in lowered text and the Persian pair in the text as it stands.
// One match from either side of the || is enough.
bool referenceInvalid(const QString &text)
{
    return containsOne(asciiLowered(text), kInvalidPhrases)
        || (containsOne(text, kSessionWords) && containsOne(text, kInvalidityWords));
}

bool referenceLogin(const QString &text)
{
    return containsOne(asciiLowered(text), kLoginPhrases);
}

// Raises the characters at even indexes: "invalid session" becomes "InVaLiD SeSsIoN". Persian
// letters have no upper case, so those words come back unchanged.
QString mixedCase(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); i += 2)
        out[i] = out[i].toUpper();
    return out;
}

} // namespace

class TestSessionInvalidation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void callRule_data();
    void callRule();
    void probeRule_data();
    void probeRule();
    void onePassMatchesEachWordAlone_data();
    void onePassMatchesEachWordAlone();
    void messages_data();
    void messages();
    void headers();
    void busDeliversLaterAndOnlyToListeners();
};

// The rows pin two rules. A marker counts at any status, but not inside a JSON list, except for
// strings and objects standing directly in an "errors" list. A phrase in plain text counts only
// with 401 or 403, so "Session expired" is invalid at 401 and not at 500.
void TestSessionInvalidation::callRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("code marker on 200") << R"({"code":"rest_not_logged_in"})" << 200 << true;
    QTest::newRow("marker followed by underscore") << "error invalid_session_extra" << 401 << false;
    QTest::newRow("marker after hyphen") << "error-invalid_session" << 200 << true;
    QTest::newRow("marker in upper case") << R"({"status":"QZ_SESSION_REPLACED"})" << 200 << true;
    QTest::newRow("marker in data object") << R"({"data":{"code":"qz_no_session"}})" << 200 << true;
    QTest::newRow("marker written with escapes") << R"({"code":"\u0071z_no_session"})" << 200 << true;
    QTest::newRow("marker split by an escape") << R"({"code":"qz_no\u005Fsession"})" << 200 << true;
    QTest::newRow("marker mixed case in text") << "Error: Invalid_Session." << 200 << true;
    QTest::newRow("marker inside a comment list")
        << R"({"status":true,"comments":[{"text":"my invalid_session joke"}]})" << 200 << false;
    QTest::newRow("marker deep in data list") << R"({"data":{"items":[{"t":"qz_session_invalid"}]}})" << 403 << false;
    QTest::newRow("marker in error object 401") << R"({"error":{"code":"qz_session_invalid"}})" << 401 << true;
    QTest::newRow("marker in error object 200")
        << R"({"error":{"status":401,"code":"QZ_SESSION_REPLACED"}})" << 200 << true;
    QTest::newRow("marker in errors list") << R"({"errors":["qz_no_session"]})" << 200 << true;
    QTest::newRow("marker in errors list of objects")
        << R"({"errors":[{"code":"rest_not_logged_in","message":"x"}]})" << 200 << true;
    QTest::newRow("marker deep in errors list")
        << R"({"errors":[{"source":{"comments":["invalid_session"]}}]})" << 401 << false;
    QTest::newRow("marker in data list beside errors")
        << R"({"errors":[],"data":[{"text":"qz_no_session"}]})" << 401 << false;
    // Only a list named "errors" is an exception; a list with another name hides its markers even
    // within an "error" object.
    QTest::newRow("marker in error's nested list") << R"({"error":{"items":["qz_no_session"]}})" << 200 << false;
    // Named under "result", deeper inside "data" or "error", or as a key: the service's own words too.
    for (const int status : {200, 401}) {
        QTest::addRow("marker under result %d", status)
            << R"({"result":{"code":"rest_not_logged_in"}})" << status << true;
        QTest::addRow("marker under result beside status %d", status)
            << R"({"status":false,"result":{"code":"qz_session_invalid"}})" << status << true;
        QTest::addRow("marker in data's error object %d", status)
            << R"({"data":{"error":{"code":"qz_no_session"}}})" << status << true;
        QTest::addRow("marker as a key %d", status) << R"({"invalid_session":true})" << status << true;
    }
    QTest::newRow("marker as a nested key") << R"({"data":{"flags":{"QZ_NO_SESSION":1}}})" << 200 << true;
    QTest::newRow("marker in a nested errors list")
        << R"({"result":{"errors":[{"code":"qz_session_replaced"}]}})" << 200 << true;
    QTest::newRow("marker as a key inside a list") << R"({"data":{"items":[{"invalid_session":"x"}]}})" << 200 << false;
    QTest::newRow("answer that is a list of comments") << R"([{"text":"my qz_no_session joke"}])" << 401 << false;
    QTest::newRow("plain session expired 401") << "Session expired" << 401 << true;
    QTest::newRow("plain session expired 500") << "Session expired" << 500 << false;
    QTest::newRow("persian session and expiry 403") << "نشست شما منقضی شده است" << 403 << true;
    QTest::newRow("persian expiry only 403") << "منقضی شده" << 403 << false;
    QTest::newRow("blank") << "   " << 401 << false;
}

void TestSessionInvalidation::callRule()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(bool, invalid);
    QCOMPARE(isSessionInvalidResponse(text, status), invalid);
}

// A probe is judged more broadly than an ordinary call. An invalid-session phrase counts at any
// status, here 500, and a login phrase counts with 401 or 403, or at 200 when the answer also
// carries a false flag, bare or quoted.
void TestSessionInvalidation::probeRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("please login with false flag") << R"({"message":"please login","flag": false})" << 200 << true;
    QTest::newRow("please login with quoted false flag")
        << R"({"message":"Please Login","flag":"false"})" << 200 << true;
    QTest::newRow("please login alone") << "please login" << 200 << false;
    QTest::newRow("please login 401") << "please login" << 401 << true;
    QTest::newRow("invalid session any status") << "session has expired" << 500 << true;
    QTest::newRow("persian login phrase 403") << "لطفا ابتدا وارد شوید" << 403 << true;
    QTest::newRow("nothing") << R"({"status":true})" << 200 << false;
}

void TestSessionInvalidation::probeRule()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(bool, invalid);
    QCOMPARE(shouldInvalidateFromProbeResponse(text, status), invalid);
}

// There is no column for the expected verdict, since the test computes it from the reference
// functions. A word added to one of the lists above gets its seven rows here without further work.
void TestSessionInvalidation::onePassMatchesEachWordAlone_data()
{
    QTest::addColumn<QString>("text");
    QStringList words = kMarkers + kInvalidPhrases + kLoginPhrases + kSessionWords + kInvalidityWords;
    for (const QString &w : QStringList(words)) {
        QTest::addRow("alone: %s", qPrintable(w)) << w;
        QTest::addRow("at the end: %s", qPrintable(w)) << QStringLiteral("پاسخ: ") + w;
        QTest::addRow("at the start: %s", qPrintable(w)) << w + QStringLiteral(" است");
        QTest::addRow("mixed case: %s", qPrintable(w)) << QStringLiteral("x ") + mixedCase(w) + QStringLiteral(" y");
        QTest::addRow("cut short at the end: %s", qPrintable(w)) << QStringLiteral("پاسخ ") + w.chopped(1);
        // The added 'a' and '9' are token characters, so a marker loses its boundary here while a
        // phrase or a Persian word is still found.
        QTest::addRow("within a word: %s", qPrintable(w)) << QStringLiteral("a") + w + QStringLiteral("9");
        // A matcher that has followed the first, broken copy almost to its end must still pick up
        // the whole word that starts where that copy stops.
        QTest::addRow("twice, the first cut short: %s", qPrintable(w)) << w.left(w.size() - 1) + w;
    }
    // Words that overlap: the end of one is the start of another, or one holds another.
    QTest::newRow("marker over marker") << "qz_session_invalid_session";
    QTest::newRow("marker bounded after an unbounded one") << "qz_session_invalid_session invalid_session";
    QTest::newRow("unbounded then bounded, same marker") << "xinvalid_session invalid_session";
    // Both verdicts hold here: the marker ends at index 17 before a space, and "invalid session"
    // starts at index 11, inside that marker.
    QTest::newRow("phrase inside a marker") << "qz_session_invalid session";
    QTest::newRow("phrase over phrase") << "invalid session has expired";
    QTest::newRow("login phrase in another") << "user not logged in";
    QTest::newRow("login phrase overlapping a marker") << "rest_not_logged_in not logged in";
    QTest::newRow("persian words sharing letters") << "نشستنامعتبر";
    // The first word holds both session words, which share one letter: the last of the shorter is
    // the first of the longer.
    QTest::newRow("persian words overlapping") << "سشنشست منقضیباطل";
    // The first login phrase breaks off at the fourth word, while another one that began inside it
    // runs on to its end.
    QTest::newRow("persian login phrases overlapping") << "لطفا ابتدا وارد حساب شوید";
    QTest::newRow("repeated openings") << "sessssion session session expire session expired";
    QTest::newRow("escape at the end") << "code \\u00";
    QTest::newRow("escape cut short") << "code \\u0";
    // The Persian words are looked for as they are: a word written with a zero-width non-joiner,
    // a kashida or another letter form is another word.
    QTest::newRow("zwnj in the invalidity word") << "نشست شما فعال\u200Cنیست";
    QTest::newRow("zwnj between session and word") << "نشست\u200Cمنقضی";
    QTest::newRow("kashida in the session word") << "نشـست شما منقضی شده";
    QTest::newRow("kashida in the invalidity word") << "نشست شما منقـضی شده";
    QTest::newRow("arabic yeh in the invalidity word") << "نشست شما منقضي شده";
    QTest::newRow("zwnj in a login phrase") << "لطفا\u200Cابتدا وارد شوید";
    QTest::newRow("kashida in a login phrase") << "برای ادامـه وارد شوید";
    QTest::newRow("nothing") << "فیلم سینمایی خوب";
    QTest::newRow("only the lead letters") << "q i r s n پ ن س م ب ف ل ا د \\";
}

// Compares the detector with the reference functions, first on the whole text and then on the text
// cut off inside a word.
void TestSessionInvalidation::onePassMatchesEachWordAlone()
{
    QFETCH(QString, text);
    if (text.trimmed().startsWith(u'{') || text.trimmed().startsWith(u'['))
        QSKIP("plain text only");
    const bool strong = referenceStrong(text);
    const bool invalid = referenceInvalid(text);
    const bool login = referenceLogin(text);
    QCOMPARE(hasStrongSessionInvalidMarker(text), strong);
    QCOMPARE(looksLikeInvalidSessionMessage(text), invalid);
    QCOMPARE(looksLikeLoginRequiredMessage(text), login);
    // Two statuses that ask for a login and two that do not, so the part of each rule that depends
    // on the status is checked both ways.
    for (const int status : {200, 401, 403, 500}) {
        const bool asked = status == 401 || status == 403;
        QCOMPARE(isSessionInvalidResponse(text, status), strong || (asked && invalid));
        QCOMPARE(shouldInvalidateFromProbeResponse(text, status),
                 strong || invalid || (login && (asked || hasFalseFlag(text))));
    }
    // The same text at the very end of a larger buffer whose next units would complete a word: what
    // lies past the text's end is never looked at.
    for (const QString &w : {QStringLiteral("invalid_session"), QStringLiteral("نشست منقضی")}) {
        // The cut stops one short of the full word, so the appended word is never complete. With
        // cut 14 the head ends in "invalid_sessio" and the 'n' lies just past it in the buffer.
        for (qsizetype cut = 1; cut < w.size(); ++cut) {
            const QString buffer = text + QStringLiteral(" ") + w;
            const qsizetype length = text.size() + 1 + cut;
            // fromRawData shares the buffer without copying, so head has no terminator at its end
            // and is valid only while buffer lives. The copy on the next line owns its characters
            // and serves as the expectation.
            const QString head = QString::fromRawData(buffer.constData(), length);
            const QString copy(buffer.constData(), length);
            QCOMPARE(hasStrongSessionInvalidMarker(head), referenceStrong(copy));
            QCOMPARE(looksLikeInvalidSessionMessage(head), referenceInvalid(copy));
            QCOMPARE(isSessionInvalidResponse(head, 401), isSessionInvalidResponse(copy, 401));
        }
    }
}

// The message at the top level is trimmed and wins unless blank, in which case the one under
// "data" is used. An empty expected value stands for no message, as the test turns a missing one
// into an empty string.
void TestSessionInvalidation::messages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("html") << "<html><body>message</body></html>" << QString();
    QTest::newRow("blank top falls to data") << R"({"message":" ","data":{"message":"x"}})"
                                             << "x";
    QTest::newRow("top") << R"({"message":" gone "})"
                         << "gone";
    QTest::newRow("array") << R"([{"message":"x"}])" << QString();
    QTest::newRow("number message") << R"({"message":12})"
                                    << "12";
}

void TestSessionInvalidation::messages()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(extractMessage(text).value_or(QString()), message);
}

// Header names match in any letter case and values are trimmed. A user id that is not wholly a
// number, such as "4x", yields none.
void TestSessionInvalidation::headers()
{
    const OrderedTextMap h = {{"X-Qz-Session", " tok "}, {"x-qz-user-id", " 42 "}};
    QCOMPARE(extractHeaderToken(h), QStringLiteral("tok"));
    QCOMPARE(extractHeaderUserId(h), std::optional<qint64>(42));
    const OrderedTextMap exact = {{"X-QZ-SESSION", "other"}, {"x-qz-session", ""}, {"x-qz-user-id", "4x"}};
    QCOMPARE(extractHeaderToken(exact), QString()); // the exact name wins, even when empty
    QCOMPARE(extractHeaderUserId(exact), std::nullopt);
}

void TestSessionInvalidation::busDeliversLaterAndOnlyToListeners()
{
    // Emitted before anyone listens: lost.
    SessionInvalidationBus::emitSignal({QStringLiteral("early"), std::nullopt, std::nullopt});
    QObject context;
    QList<SessionInvalidationSignal> heard;
    SessionInvalidationBus::listen(&context, [&heard](const SessionInvalidationSignal &s) { heard.append(s); });
    // Gives a wrongly kept early signal the chance to arrive; without this turn of the event loop
    // the emptiness check would prove little.
    QCoreApplication::processEvents();
    QVERIFY(heard.isEmpty());

    SessionInvalidationBus::emitSignal({QStringLiteral("  "), 1, std::nullopt}); // blank token: dropped
    SessionInvalidationBus::emitSignal({QStringLiteral("t1"), 5, QStringLiteral("m")});
    QVERIFY(heard.isEmpty()); // asynchronous: not within the emitting step
    // Waits for the queued delivery. That the first signal heard is "t1" also shows that the blank
    // one sent before it was dropped.
    WAIT_FOR_COMPARE(heard.size(), 1);
    QCOMPARE(heard[0].sessionToken, QStringLiteral("t1"));
    QCOMPARE(heard[0].userId, std::optional<qint64>(5));
}

// Runs the tests under a QCoreApplication, which provides the event loop the bus test needs
// without a display.
QTEST_GUILESS_MAIN(TestSessionInvalidation)
#include "tst_session_invalidation.moc"
