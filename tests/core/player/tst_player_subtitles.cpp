// The player's subtitle rules: colour texts, sizes, fonts, the choice fitted to each source and
// the libmpv track it becomes.
#include "features/player/services/player_subtitles.h"

#include <QtTest>

using namespace PlayerSubtitles;

// QTest keeps table cells by meta type, so the Choice columns below rely on this; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(PlayerSubtitles::Choice)

namespace {

// A null pointer leaves the address as the struct starts out, while "" or " " is stored as given,
// so a test can tell a missing address from a blank one.
DesktopPlayerSource source(const char *fa, const char *en)
{
    DesktopPlayerSource s;
    s.url = QStringLiteral("http://h/v.mp4");
    if (fa)
        s.faSubtitleUrl = QString::fromUtf8(fa);
    if (en)
        s.enSubtitleUrl = QString::fromUtf8(en);
    return s;
}

} // namespace

class TestPlayerSubtitles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest pairs each slot with the one named with _data: the table is filled first, then the
    // test runs once per row.
    void colours_data();
    void colours();
    void sizesAndFonts();
    void choiceFollowsTheSource_data();
    void choiceFollowsTheSource();
    void selection_data();
    void selection();
};

void TestPlayerSubtitles::colours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argb");
    // Must equal the colour that colours() passes as its fallback; a row that expects it shows the
    // text was rejected.
    const QString fallback = QStringLiteral("#ff123456");
    QTest::newRow("blank") << "  " << fallback;
    // Neither spaces nor capitals matter, and the result is full transparency, not the fallback.
    QTest::newRow("none") << " NONE "
                          << "#00000000";
    QTest::newRow("six digits") << "#FFFF00"
                                << "#ffffff00";
    // 80 is the alpha and FF the red. Read in the CSS order, with alpha last, the same text would
    // be fully transparent.
    QTest::newRow("eight digits: alpha first") << "#80FF0000"
                                               << "#80ff0000";
    QTest::newRow("three digits") << "#fff" << fallback;
    QTest::newRow("not hexadecimal") << "#GGGGGG" << fallback;
    QTest::newRow("named colour") << "white" << fallback;
    // 0.5 × 255 = 127.5, which has to round up to 128 (80 in hex); cutting it off would give 7f.
    QTest::newRow("rgba") << "rgba(0, 0, 0, 0.5)"
                          << "#80000000";
    QTest::newRow("capitals") << "RGBA(10,20,30,1)"
                              << "#ff0a141e";
    QTest::newRow("rgb without alpha") << "rgb(1, 2, 3)"
                                       << "#ff010203";
    // Only the channel with the fraction drops to 0; 20 and 30 still come through as 14 and 1e.
    QTest::newRow("decimal channel counts 0") << "rgb(10.5, 20, 30)"
                                              << "#ff00141e";
    QTest::newRow("above 255 clamped") << "rgb(300, 0, 0)"
                                       << "#ffff0000";
    QTest::newRow("alpha above 1") << "rgba(0, 0, 255, 7)"
                                   << "#ff0000ff";
    // An alpha that is no number counts as opaque and the channels are kept, whereas a minus sign
    // in a channel rejects the whole text.
    QTest::newRow("unreadable alpha") << "rgba(0, 0, 255, 1.2.3)"
                                      << "#ff0000ff";
    QTest::newRow("negative is no match") << "rgb(-1, 0, 0)" << fallback;
}

void TestPlayerSubtitles::colours()
{
    QFETCH(QString, text);
    QFETCH(QString, argb);
    // HexArgb writes lower-case digits with the alpha first, so the expected texts must be written
    // that way too.
    const QColor got = colorFromRaw(text, QColor::fromRgba(0xFF123456));
    QCOMPARE(got.name(QColor::HexArgb), argb);
}

void TestPlayerSubtitles::sizesAndFonts()
{
    // The comma stands for the decimal point, and spaces around the number are ignored.
    QCOMPARE(parseSize(QStringLiteral(" 28,96 ")), std::optional<double>(28.96));
    QCOMPARE(parseSize(QStringLiteral("۴۵")), std::optional<double>(45));
    // Zero gives no size at all, just like text that is not a number.
    QCOMPARE(parseSize(QStringLiteral("0")), std::optional<double>());
    QCOMPARE(parseSize(QStringLiteral("big")), std::optional<double>());
    QCOMPARE(fontFamily(std::nullopt), std::optional<QString>(QStringLiteral("IranSansX")));
    QCOMPARE(fontFamily(QStringLiteral(" IRANSans Bold ")), std::optional<QString>(QStringLiteral("IranSansX")));
    QCOMPARE(fontFamily(QStringLiteral("Tahoma")), std::optional<QString>());
    QCOMPARE(sizeOptions()[1].value, QStringLiteral("28.96"));
}

void TestPlayerSubtitles::choiceFollowsTheSource_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<bool>("touched");
    QTest::addColumn<bool>("fa");
    QTest::addColumn<bool>("en");
    QTest::addColumn<Choice>("expected");
    // Until the user has chosen, the incoming choice carries no weight: off becomes Persian here,
    // but stays off in the last row, where touched is true.
    QTest::newRow("untouched, both") << Choice::off << false << true << true << Choice::fa;
    QTest::newRow("untouched, English only") << Choice::off << false << false << true << Choice::en;
    QTest::newRow("untouched, none: the stream's own") << Choice::en << false << false << false << Choice::fa;
    QTest::newRow("English picked, source without English") << Choice::en << true << true << false << Choice::fa;
    QTest::newRow("English picked, no files") << Choice::en << true << false << false << Choice::fa;
    QTest::newRow("Persian picked, English only") << Choice::fa << true << false << true << Choice::en;
    QTest::newRow("off stays off") << Choice::off << true << true << true << Choice::off;
}

void TestPlayerSubtitles::choiceFollowsTheSource()
{
    QFETCH(Choice, choice);
    QFETCH(bool, touched);
    QFETCH(bool, fa);
    QFETCH(bool, en);
    QFETCH(Choice, expected);
    // The two absent files differ on purpose: Persian is a blank text, English is never set, and
    // both must count as no file.
    const DesktopPlayerSource s = source(fa ? "http://h/fa.vtt" : " ", en ? "http://h/en.vtt" : nullptr);
    QCOMPARE(normalizeChoiceForSource(choice, touched, s), expected);
}

void TestPlayerSubtitles::selection_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<bool>("fa");
    QTest::addColumn<bool>("en");
    QTest::addColumn<QString>("expected");
    QTest::newRow("off") << Choice::off << true << true << "none";
    QTest::newRow("Persian file") << Choice::fa << true << true << "http://h/fa.vtt|fa|فارسی";
    // The stream's own track is taken even though an English file exists.
    QTest::newRow("Persian without file") << Choice::fa << false << true << "auto";
    QTest::newRow("English file") << Choice::en << false << true << "http://h/en.vtt|en|English";
    // With a Persian file present, a missing English one turns subtitles off; only with neither
    // file does the next row fall back to the stream's own track.
    QTest::newRow("English without file, Persian there") << Choice::en << true << false << "none";
    QTest::newRow("English, no files") << Choice::en << false << false << "auto";
}

void TestPlayerSubtitles::selection()
{
    QFETCH(Choice, choice);
    QFETCH(bool, fa);
    QFETCH(bool, en);
    QFETCH(QString, expected);
    // The Persian address is padded and the table expects it trimmed; here the absent English file
    // is an empty text.
    const Selection s = selectionFor(choice, source(fa ? " http://h/fa.vtt " : nullptr, en ? "http://h/en.vtt" : ""));
    QString got;
    // Each selection becomes one text to compare; a kind not handled here would leave it empty and
    // fail every row.
    switch (s.kind) {
    case Selection::Kind::none:
        got = QStringLiteral("none");
        break;
    case Selection::Kind::automatic:
        got = QStringLiteral("auto");
        break;
    case Selection::Kind::external:
        got = s.url + u'|' + s.language + u'|' + s.title;
        break;
    }
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestPlayerSubtitles)
#include "tst_player_subtitles.moc"
