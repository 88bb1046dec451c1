// Direction controls in text from outside are not obeyed: a server text loses its embeddings,
// overrides and isolates, keeps its marks; isolated among other text it loses its embeddings and
// overrides, and whatever isolate it opens is closed inside the isolate; and a
// number with its sign among Persian words is isolated left to right as one piece.
#include "core/text/bidi_text.h"

#include <QtTest>

class TestBidiText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isolate_data();
    void isolate();
    void paragraphSeparatorsAsTheTables();
    void neutralised_data();
    void neutralised();
    void signedRunsIsolated_data();
    void signedRunsIsolated();
};

void TestBidiText::isolate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("isolated");
    QTest::newRow("plain") << QStringLiteral("Dune") << QStringLiteral("\u2068Dune\u2069");
    QTest::newRow("empty") << QString() << QStringLiteral("\u2068\u2069");
    QTest::newRow("override closed by the text")
        << QStringLiteral("a\u202Eb\u202Cc") << QStringLiteral("\u2068abc\u2069");
    QTest::newRow("override left open") << QStringLiteral("a\u202Egnp.exe") << QStringLiteral("\u2068agnp.exe\u2069");
    QTest::newRow("title wrapped in an override")
        << QStringLiteral("\u202Eevil title\u202C") << QStringLiteral("\u2068evil title\u2069");
    QTest::newRow("isolate left open") << QStringLiteral("a\u202Eb \u2067")
                                       << QStringLiteral("\u2068ab \u2067\u2069\u2069");
    QTest::newRow("our own isolates inside it kept")
        << QStringLiteral("a \u2068b\u2069") << QStringLiteral("\u2068a \u2068b\u2069\u2069");
    QTest::newRow("closing isolate it never opened")
        << QStringLiteral("a\u2069\u202Eb") << QStringLiteral("\u2068ab\u2069");
    QTest::newRow("its isolate ends the override inside it")
        << QStringLiteral("\u2067a\u202Eb\u2069c") << QStringLiteral("\u2068\u2067ab\u2069c\u2069");
    QTest::newRow("closing embedding inside an isolate of its own")
        << QStringLiteral("\u202Ba\u2066\u202C") << QStringLiteral("\u2068a\u2066\u2069\u2069");
    QTest::newRow("paragraph break") << QStringLiteral("a\u202Eb\nc")
                                     << QStringLiteral("\u2068ab\u2069\n\u2068c\u2069");
    QTest::newRow("marks kept") << QStringLiteral("\u200Fa\u200E") << QStringLiteral("\u2068\u200Fa\u200E\u2069");
}

void TestBidiText::isolate()
{
    QFETCH(QString, text);
    QFETCH(QString, isolated);
    QCOMPARE(BidiText::isolate(text), isolated);
    QString appended = QStringLiteral("x");
    BidiText::appendIsolated(appended, text);
    QCOMPARE(appended, u'x' + isolated);
}

// The paragraph separators written out are the toolkit's class B, every character of the BMP.
void TestBidiText::paragraphSeparatorsAsTheTables()
{
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const bool tables = QChar(char16_t(u)).direction() == QChar::DirB;
        QVERIFY2(BidiText::isParagraphSeparator(char16_t(u)) == tables, qPrintable(QString::number(u, 16)));
    }
}

void TestBidiText::neutralised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("فیلم Dune") << QStringLiteral("فیلم Dune");
    QTest::newRow("override around a title")
        << QStringLiteral("\u202Eevil title\u202C") << QStringLiteral("evil title");
    QTest::newRow("every embedding, override and isolate")
        << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069")
        << QStringLiteral("abcdefgh");
    QTest::newRow("marks and the non-joiner kept")
        << QStringLiteral("\u061Cمی\u200Cشود\u200E\u200F") << QStringLiteral("\u061Cمی\u200Cشود\u200E\u200F");
}

void TestBidiText::neutralised()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(BidiText::neutralised(text), shown);
    // The quick look at the bytes finds every one that the text holds, and none in a text of none
    // (the non-joiner and the marks share the lead bytes).
    const QByteArray bytes = text.toUtf8();
    QCOMPARE(BidiText::mayHoldDirectionSteering(bytes.constData(), bytes.constData() + bytes.size()), shown != text);
    QCOMPARE(BidiText::leftToRight(text), QChar(0x2066) + shown + QChar(0x2069));
}

void TestBidiText::signedRunsIsolated_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("isolated");
    QTest::newRow("no sign") << QStringLiteral("درام 2020") << QStringLiteral("درام 2020");
    QTest::newRow("a user") << QStringLiteral("کاربر #42") << QStringLiteral("کاربر \u2066#42\u2069");
    QTest::newRow("a gross") << QStringLiteral("فروش کل $10.5M") << QStringLiteral("فروش کل \u2066$10.5M\u2069");
    QTest::newRow("a point after it stays out")
        << QStringLiteral("شماره #11.") << QStringLiteral("شماره \u2066#11\u2069.");
    QTest::newRow("two") << QStringLiteral("#1 و #2") << QStringLiteral("\u2066#1\u2069 و \u2066#2\u2069");
    QTest::newRow("a sign alone") << QStringLiteral("# و $") << QStringLiteral("# و $");
}

void TestBidiText::signedRunsIsolated()
{
    QFETCH(QString, text);
    QFETCH(QString, isolated);
    QCOMPARE(BidiText::withSignedRunsIsolated(text), isolated);
}

QTEST_GUILESS_MAIN(TestBidiText)
#include "tst_bidi_text.moc"
