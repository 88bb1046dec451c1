// A server text isolated among other text holds its direction controls: whatever it opens is
// closed inside the isolate and a closing isolate it never opened cannot end the isolate early.
#include "core/text/bidi_text.h"

#include <QtTest>

class TestBidiText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isolate_data();
    void isolate();
    void paragraphSeparatorsAsTheTables();
};

void TestBidiText::isolate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("isolated");
    QTest::newRow("plain") << QStringLiteral("Dune") << QStringLiteral("\u2068Dune\u2069");
    QTest::newRow("empty") << QString() << QStringLiteral("\u2068\u2069");
    QTest::newRow("override closed by the text")
        << QStringLiteral("a\u202Eb\u202Cc") << QStringLiteral("\u2068a\u202Eb\u202Cc\u2069");
    QTest::newRow("override left open") << QStringLiteral("a\u202Egnp.exe")
                                        << QStringLiteral("\u2068a\u202Egnp.exe\u202C\u2069");
    QTest::newRow("isolate left open") << QStringLiteral("a\u202Eb \u2067")
                                       << QStringLiteral("\u2068a\u202Eb \u2067\u2069\u202C\u2069");
    QTest::newRow("closing isolate it never opened")
        << QStringLiteral("a\u2069\u202Eb") << QStringLiteral("\u2068a\u202Eb\u202C\u2069");
    QTest::newRow("its isolate ends the override inside it")
        << QStringLiteral("\u2067a\u202Eb\u2069c") << QStringLiteral("\u2068\u2067a\u202Eb\u2069c\u2069");
    QTest::newRow("closing embedding inside an isolate of its own")
        << QStringLiteral("\u202Ba\u2066\u202C") << QStringLiteral("\u2068\u202Ba\u2066\u202C\u2069\u202C\u2069");
    QTest::newRow("paragraph break") << QStringLiteral("a\u202Eb\nc")
                                     << QStringLiteral("\u2068a\u202Eb\u202C\n\u2068c\u2069");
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

QTEST_GUILESS_MAIN(TestBidiText)
#include "tst_bidi_text.moc"
