// Version labels and accent colours, file titles and descriptions, episode requests and the three
// judgements over a download box.
#include "core/services/title/download_labels.h"
#include "core/text/digits.h"

#include <QtTest>

using namespace DownloadLabels;

// Checks, row by row, the labels and accent colours worked out for a download entry, the title and
// description built for a file or an episode, and the three yes-or-no judgements about a whole
// download box. Each _data slot declares typed columns and fills rows; Qt Test then runs the slot
// of the same name once per row, where QFETCH reads the columns by name. The registrations here
// let the two project types travel through those columns. Small builders make the inputs, so that
// a row spells out only what it is about, and the class keeps no state between rows.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(SingleDownloadsData)

namespace {

// A null pointer gives an absent value, while "" gives a present but empty one. Rows use both,
// because the functions under test are expected to treat blank text like absent text.
OptionalText opt(const char *text)
{
    return text ? OptionalText(QString::fromUtf8(text)) : std::nullopt;
}

// Leaving out the button text leaves it absent, so a film made this way has no wording that could
// hint at a subscription.
SingleMovieDownloadItem film(bool access, const char *url, const char *button = nullptr)
{
    SingleMovieDownloadItem item;
    item.access = access;
    item.url = QString::fromUtf8(url);
    item.linkButtonText = opt(button);
    return item;
}

// Makes one link per address and keeps blank addresses, so a row can describe a quality that has
// links but nothing to open.
SingleSeriesQualityItem quality(bool access, QStringList urls, const char *notice = nullptr,
                                const char *linkText = nullptr)
{
    SingleSeriesQualityItem item;
    item.access = access;
    item.subscribedText = opt(notice);
    item.subscribedLinkText = opt(linkText);
    for (const QString &url : urls)
        item.links.append(SingleEpisodeDownloadLink{QString(), std::nullopt, std::nullopt, url});
    return item;
}

// Fills only the seasons and leaves the film list empty, so the judgement in such a row can come
// from the series side alone.
SingleDownloadsData withSeason(QList<SingleSeriesQualityItem> items)
{
    SingleDownloadsData data;
    data.seasons.append(SingleSeasonDownloadGroup{QStringLiteral("فصل 1"), items});
    return data;
}

} // namespace

class TestDownloadLabels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionLabelAndColour_data();
    void versionLabelAndColour();
    void dubbedTests_data();
    void dubbedTests();
    void encoderName();
    void fileTitleAndDescription_data();
    void fileTitleAndDescription();
    void digits();
    void seasonAndEpisodeParts_data();
    void seasonAndEpisodeParts();
    void episodeRequest();
    void judgements_data();
    void judgements();
};

void TestDownloadLabels::versionLabelAndColour_data()
{
    // The five input columns stand in the order of the arguments of both functions under test. The
    // accent travels as an int, and the slot casts its result the same way before comparing.
    QTest::addColumn<bool>("dubbed");
    QTest::addColumn<OptionalText>("encoder");
    QTest::addColumn<OptionalText>("label");
    QTest::addColumn<OptionalText>("type");
    QTest::addColumn<OptionalText>("version");
    QTest::addColumn<OptionalText>("expectedLabel");
    QTest::addColumn<int>("expectedAccent");

    // The flag decides before any text is looked at: the version says "hard", yet label and accent
    // are both expected to be the dubbed ones.
    QTest::newRow("dubbed flag beats hard") << true << opt(nullptr) << opt(nullptr) << opt(nullptr) << opt("hard")
                                            << opt("دوبله") << int(DownloadAccent::dubbed);
    QTest::newRow("dubbed version text") << false << opt(nullptr) << opt(nullptr) << opt(nullptr) << opt(" Dubled ")
                                         << opt("دوبله") << int(DownloadAccent::dubbed);
    QTest::newRow("dubbed subtitle label") << false << opt(nullptr) << opt("نسخه دوبله فارسی") << opt(nullptr)
                                           << opt(nullptr) << opt("دوبله") << int(DownloadAccent::dubbed);
    // The version text alone earns the in-house label, but not the in-house accent. The next row
    // gives the name as the encoder instead, and there both follow.
    QTest::newRow("in-house encode version, amber")
        << false << opt("other") << opt(nullptr) << opt(nullptr) << opt("  TarvioEncode ") << opt("انکود اختصاصی")
        << int(DownloadAccent::other);
    QTest::newRow("in-house encoder, teal") << false << opt(" TARVIO ") << opt(nullptr) << opt(nullptr) << opt(nullptr)
                                            << opt("انکود اختصاصی") << int(DownloadAccent::inHouseEncode);
    // Label and accent part ways here. The word for "without" is enough for the noSubtitle accent,
    // but the label needs more than that word and stays absent.
    QTest::newRow("without, not no-subtitle") << false << opt(nullptr) << opt("بدون سانسور") << opt(nullptr)
                                              << opt(nullptr) << opt(nullptr) << int(DownloadAccent::noSubtitle);
    // With both words present the label takes the hard-subtitle reading while the accent takes the
    // "without" reading, so the two functions check their cases in different orders.
    QTest::newRow("hard and without") << false << opt(nullptr) << opt("هاردساب بدون سانسور") << opt(nullptr)
                                      << opt(nullptr) << opt("هاردساب") << int(DownloadAccent::noSubtitle);
    QTest::newRow("hard subtitle type") << false << opt(nullptr) << opt(nullptr) << opt("HARD") << opt(nullptr)
                                        << opt("هاردساب") << int(DownloadAccent::hardsub);
    // A no_subtitle type outranks an original version in both results; the row below shows that
    // "Original" gets its own label once the type is merely "soft".
    QTest::newRow("original with no_subtitle")
        << false << opt(nullptr) << opt(nullptr) << opt("no_subtitle") << opt("original") << opt("بدون زیرنویس")
        << int(DownloadAccent::noSubtitle);
    QTest::newRow("original") << false << opt(nullptr) << opt(nullptr) << opt("soft") << opt("Original") << opt("اصلی")
                              << int(DownloadAccent::other);
    QTest::newRow("nothing") << false << opt(nullptr) << opt(nullptr) << opt(nullptr) << opt(nullptr) << opt(nullptr)
                             << int(DownloadAccent::other);
}

void TestDownloadLabels::versionLabelAndColour()
{
    QFETCH(bool, dubbed);
    QFETCH(OptionalText, encoder);
    QFETCH(OptionalText, label);
    QFETCH(OptionalText, type);
    QFETCH(OptionalText, version);
    QFETCH(OptionalText, expectedLabel);
    QFETCH(int, expectedAccent);
    // Both functions get the same five inputs and are compared separately, since several rows
    // expect a label and an accent that do not match each other.
    QCOMPARE(guessDownloadVersionLabel(dubbed, encoder, label, type, version), expectedLabel);
    QCOMPARE(int(downloadAccent(dubbed, encoder, label, type, version)), expectedAccent);
}

void TestDownloadLabels::dubbedTests_data()
{
    QTest::addColumn<OptionalText>("text");
    QTest::addColumn<bool>("dubbed");
    QTest::newRow("absent") << opt(nullptr) << false;
    QTest::newRow("blank") << opt("   ") << false;
    QTest::newRow("dub") << opt("dub") << true;
    QTest::newRow("Dubbed, padded") << opt("  Dubbed ") << true;
    QTest::newRow("duble") << opt("duble") << true;
    QTest::newRow("soft") << opt("soft") << false;
}

void TestDownloadLabels::dubbedTests()
{
    QFETCH(OptionalText, text);
    QFETCH(bool, dubbed);
    QCOMPARE(isDubbedPlayerType(text), dubbed);
    // The same word as the subtitle label also counts (it is looked for there as "dub").
    QCOMPARE(isDubbedPlayerVariant(false, text, std::nullopt, std::nullopt), dubbed);
}

void TestDownloadLabels::encoderName()
{
    // The input is trimmed before the call, so this line checks only the change of letter case.
    // The next one checks that an unknown encoder passes through unchanged.
    QCOMPARE(normalizeEncoderName(QStringLiteral(" TARVIO ").trimmed()), QStringLiteral("Tarvio"));
    QCOMPARE(normalizeEncoderName(QStringLiteral("x265")), QStringLiteral("x265"));
}

void TestDownloadLabels::fileTitleAndDescription_data()
{
    QTest::addColumn<OptionalText>("title");
    QTest::addColumn<OptionalText>("quality");
    QTest::addColumn<OptionalText>("extra");
    QTest::addColumn<OptionalText>("version");
    QTest::addColumn<QString>("fileTitle");
    QTest::addColumn<QString>("description");
    // Blank and absent parts count alike. With nothing left, title and description each fall back
    // to a fixed text of their own instead of showing bare separators.
    QTest::newRow("all blank") << opt(" ") << opt(nullptr) << opt(nullptr) << opt("") << QStringLiteral("دانلود")
                               << QStringLiteral("دانلود فایل");
    QTest::newRow("film row") << opt(" فیلم ") << opt("720p") << opt(nullptr) << opt("دوبله")
                              << QStringLiteral("فیلم - 720p • دوبله") << QStringLiteral("کیفیت: 720p | نسخه: دوبله");
    // The extra part moves: it follows the quality in the title but comes first in the
    // description, where the quality also gets its caption. The padded quality is trimmed in both.
    QTest::newRow("episode") << opt("سریال") << opt(" 1080p ") << opt("فصل 2 • قسمت 3") << opt(nullptr)
                             << QStringLiteral("سریال - 1080p • فصل 2 • قسمت 3")
                             << QStringLiteral("فصل 2 • قسمت 3 | کیفیت: 1080p");
}

void TestDownloadLabels::fileTitleAndDescription()
{
    QFETCH(OptionalText, title);
    QFETCH(OptionalText, quality);
    QFETCH(OptionalText, extra);
    QFETCH(OptionalText, version);
    QFETCH(QString, fileTitle);
    QFETCH(QString, description);
    QCOMPARE(buildDownloadFileTitle(title, quality, extra, version), fileTitle);
    QCOMPARE(buildDownloadSubtitle(quality, extra, version), description);
}

void TestDownloadLabels::digits()
{
    // The input mixes two digit sets, Persian for 12 and Arabic-Indic for 3, and both must become
    // ASCII while the letters stay as they are.
    QCOMPARE(Digits::toAscii(QStringLiteral("فصل ۱۲ ٣")), QStringLiteral("فصل 12 3"));
    // A code point outside the Basic Multilingual Plane stays whole.
    const QString emoji = QString::fromUcs4(U"\U0001F3AC۵");
    // The emoji takes two UTF-16 units, so a conversion that handled units carelessly could split
    // it. Only the digit after it may change, from Persian five to 5.
    QCOMPARE(Digits::toAscii(emoji), QString::fromUcs4(U"\U0001F3AC5"));
}

void TestDownloadLabels::seasonAndEpisodeParts_data()
{
    // The kind column picks the function to call. The position matters only for episodes and
    // descriptors; season rows carry 0 as a filler.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::newRow("season, Persian two") << "season" << QStringLiteral("فصل ۲") << 0 << QStringLiteral("فصل 2");
    // Text that already begins with the season word is only trimmed. Adding the word again would
    // double it, whereas the Latin name in the next row does get it.
    QTest::newRow("season word, no digit") << "season" << QStringLiteral(" فصل آخر ") << 0 << QStringLiteral("فصل آخر");
    QTest::newRow("season, Latin name") << "season" << QStringLiteral("Finale") << 0 << QStringLiteral("فصل Finale");
    QTest::newRow("season, blank") << "season" << QStringLiteral("  ") << 0 << QString();
    // The number in the name wins over position 3, and its leading zero is kept. Position is used
    // when the name offers neither a digit nor the episode word, as "Pilot" shows with 5.
    QTest::newRow("episode, leading zero") << "episode" << QStringLiteral("E07") << 3 << QStringLiteral("قسمت 07");
    QTest::newRow("episode word, no digit")
        << "episode" << QStringLiteral("قسمت آخر") << 3 << QStringLiteral("قسمت آخر");
    QTest::newRow("episode, other name") << "episode" << QStringLiteral("Pilot") << 5 << QStringLiteral("قسمت 5");
    QTest::newRow("descriptor, blank season") << "descriptor" << QString() << 2 << QStringLiteral("قسمت 2");
}

void TestDownloadLabels::seasonAndEpisodeParts()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(int, position);
    QFETCH(QString, expected);
    // Any other kind goes to the descriptor, with the input as its season. The fixed title "x"
    // holds no digit, so the episode number there comes from the position.
    if (kind == u"season")
        QCOMPARE(normalizeSeasonDownloadLabel(input), expected);
    else if (kind == u"episode")
        QCOMPARE(normalizeEpisodeDownloadLabel(input, position), expected);
    else
        QCOMPARE(buildEpisodeDownloadDescriptor(QStringLiteral("x"), position, input), expected);
}

void TestDownloadLabels::episodeRequest()
{
    const SingleEpisodeDownloadLink untitled{QString(), std::nullopt, std::nullopt,
                                             QStringLiteral(" http://a/e1.mp4 ")};
    // The second argument is an index from zero: index 0 with an untitled link becomes episode 1.
    // The Persian season digit is turned into an ASCII 3 on the way.
    const DownloadRequest first =
        buildEpisodeDownloadRequest(opt("سریال"), 0, untitled, opt("720p"), QStringLiteral("فصل ۳"));
    QCOMPARE(first.url, QStringLiteral(" http://a/e1.mp4 ")); // as stored; the hand-offs trim it
    QCOMPARE(first.fileTitle, QStringLiteral("سریال - 720p • فصل 3 • قسمت 1"));
    QCOMPARE(first.subtitle, QStringLiteral("فصل 3 • قسمت 1 | کیفیت: 720p"));

    // The number in the link's own title wins: index 2 would give episode 3, but the title says 9.
    // Blank season and absent quality leave no separators behind.
    const SingleEpisodeDownloadLink titled{QStringLiteral("قسمت ۹"), std::nullopt, std::nullopt, QStringLiteral("u")};
    QCOMPARE(buildEpisodeDownloadRequest(opt(nullptr), 2, titled, opt(nullptr), QString()).fileTitle,
             QStringLiteral("دانلود - قسمت 9"));
}

void TestDownloadLabels::judgements_data()
{
    QTest::addColumn<SingleDownloadsData>("data");
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("subscription");

    QTest::newRow("nothing at all") << SingleDownloadsData() << false << false << false;

    SingleDownloadsData open;
    // The button mentions buying a subscription, but the film is open, so that wording must not
    // count as a sign that one is required.
    open.movieItems = {film(true, "http://a/1.mp4", "خرید اشتراک")};
    QTest::newRow("subscription word on an open film button") << open << true << false << false;

    SingleDownloadsData blankAddress;
    // An open film with a blank address is neither accessible nor locked: access alone gives
    // nothing to play.
    blankAddress.movieItems = {film(true, "   ")};
    QTest::newRow("open film without address") << blankAddress << false << false << false;

    // The notice is in capitals, so the search for the word must ignore case.
    QTest::newRow("VIP on a locked quality")
        << withSeason({quality(false, {"http://a/e.mp4"}, "ONLY FOR VIP")}) << false << true << true;
    // The locked quality has an address and the open one has only a blank, so nothing is
    // accessible. Being locked does not by itself suggest a subscription.
    QTest::newRow("locked address never counts as open")
        << withSeason({quality(false, {"http://a/e.mp4"}), quality(true, {" "})}) << false << true << false;
    // One usable link is enough; the blank one before it does not spoil the quality.
    QTest::newRow("open quality with a link")
        << withSeason({quality(true, {"", "http://a/e2.mp4"})}) << true << false << false;

    SingleDownloadsData message;
    message.message = QStringLiteral("برای تماشا اشتراک تهیه کنید.");
    QTest::newRow("message speaks of a subscription") << message << false << false << true;

    SingleDownloadsData lockedFilm;
    // Accessible and locked are not opposites. With one film of each kind both are true, and the
    // locked film's button supplies the subscription hint.
    lockedFilm.movieItems = {film(false, "http://a/1.mp4", "Subscribe now"), film(true, "http://a/2.mp4")};
    QTest::newRow("one locked, one open film") << lockedFilm << true << true << true;
}

void TestDownloadLabels::judgements()
{
    QFETCH(SingleDownloadsData, data);
    QFETCH(bool, accessible);
    QFETCH(bool, locked);
    QFETCH(bool, subscription);
    QCOMPARE(singleDownloadsHasAccessibleOnlineSource(data), accessible);
    QCOMPARE(singleDownloadsHasLockedOnlineSource(data), locked);
    QCOMPARE(singleDownloadsSuggestsSubscriptionRequired(data), subscription);
}

// Runs the slots under a core application without a GUI. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDownloadLabels)
#include "tst_download_labels.moc"
