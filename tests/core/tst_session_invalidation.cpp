#include "core/network/session_invalidation.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QtTest>

using namespace SessionInvalidationDetector;

class TestSessionInvalidation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void callRule_data();
    void callRule();
    void probeRule_data();
    void probeRule();
    void messages_data();
    void messages();
    void headers();
    void busDeliversLaterAndOnlyToListeners();
};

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
    QCoreApplication::processEvents();
    QVERIFY(heard.isEmpty());

    SessionInvalidationBus::emitSignal({QStringLiteral("  "), 1, std::nullopt}); // blank token: dropped
    SessionInvalidationBus::emitSignal({QStringLiteral("t1"), 5, QStringLiteral("m")});
    QVERIFY(heard.isEmpty()); // asynchronous: not within the emitting step
    WAIT_FOR_COMPARE(heard.size(), 1);
    QCOMPARE(heard[0].sessionToken, QStringLiteral("t1"));
    QCOMPARE(heard[0].userId, std::optional<qint64>(5));
}

QTEST_GUILESS_MAIN(TestSessionInvalidation)
#include "tst_session_invalidation.moc"
