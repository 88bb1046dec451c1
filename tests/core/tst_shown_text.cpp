// What a label shows of a server text: the text itself up to its field's limit; a longer one cut
// between two characters as a reader sees them (never between a letter and its marks, inside an
// emoji sequence or a surrogate pair), its trailing blanks dropped, with an ellipsis, the whole
// within the limit however long the text.
#include "core/text/shown_text.h"

#include <QElapsedTimer>
#include <QtTest>

class TestShownText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void capped_data();
    void capped();
    void megabyteTextIsCutAtOnce();
};

void TestShownText::capped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    const QString e = QString(ShownText::kEllipsis);
    QTest::newRow("short") << QStringLiteral("Dune") << 10 << QStringLiteral("Dune");
    QTest::newRow("at the limit") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
    QTest::newRow("one over") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcd") + e;
    QTest::newRow("blank before the cut") << QStringLiteral("ab   cdef") << 5 << QStringLiteral("ab") + e;
    // "کتاب" with a kasra (U+0650) on its last letter: the cut falls before the letter, not
    // between it and its mark.
    QTest::newRow("letter and its mark") << QStringLiteral("کتاب\u0650 و") << 5 << QStringLiteral("کتا") + e;
    QTest::newRow("surrogate pair") << QStringLiteral("ab\U0001F3AC cd") << 4 << QStringLiteral("ab") + e;
    QTest::newRow("emoji sequence") << QStringLiteral("a\U0001F469\u200D\U0001F467 b") << 6 << QStringLiteral("a") + e;
    QTest::newRow("non-joiner kept") << QStringLiteral("می\u200Cخواهم بروم") << 5 << QStringLiteral("می\u200Cخ") + e;
    QTest::newRow("no room") << QStringLiteral("abc") << 0 << QString();
}

void TestShownText::capped()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    const QString got = ShownText::capped(text, limit);
    QCOMPARE(got, shown);
    QVERIFY(got.size() <= std::max(limit, 0));
    QCOMPARE(ShownText::capped(std::optional<QString>(text), limit), std::optional<QString>(shown));
}

// A megabyte of Persian text with marks: the cut looks at the start of the text only.
void TestShownText::megabyteTextIsCutAtOnce()
{
    QString text;
    while (text.size() < (1 << 20))
        text += QStringLiteral("نامِ ");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i) {
        const QString shown = ShownText::capped(text, ShownText::kPlotLength);
        QVERIFY(shown.size() <= ShownText::kPlotLength);
        QVERIFY(text.startsWith(shown.chopped(1)));
        QVERIFY(!text.at(shown.size() - 1).isMark());
    }
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(ShownText::capped(std::optional<QString>(), 5), std::optional<QString>());
}

QTEST_GUILESS_MAIN(TestShownText)
#include "tst_shown_text.moc"
