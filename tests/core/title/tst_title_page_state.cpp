// The title page's state and display rules: the texts shown from the detail or the card, the tab
// set after a load, the session key, the seeds of the archive links, and loads that overtake each
// other.
#include "features/title/title_display.h"
#include "features/title/media_single_screen_state.h"
#include "core/text/shown_text.h"
#include "run_task.h"
#include "wait_for.h"
#include "scripted_server.h"
#include "test_home.h"
#include "title_fixtures.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <thread>

using Reply = ScriptedServer::Reply;
using namespace TitleDisplay;

namespace {

using TitleFixtures::titleFixture;

// A null pointer gives no value, while "" gives a text that is present but empty; the two are
// different inputs for the rules under test.
OptionalText opt(const char *text)
{
    return text ? OptionalText(QString::fromUtf8(text)) : std::nullopt;
}

// Its values differ from those of the film fixture, so a test can tell whether a shown text came
// from the card or from the detail: the rate is 7.1 here and 7.5 there, the title "Card Title"
// against "The Long Road".
HomeMediaItem card(qint64 postId)
{
    HomeMediaItem item;
    item.id = QStringLiteral("rail-") + QString::number(postId);
    item.title = QStringLiteral("Card Title");
    item.posterUrl = QStringLiteral("http://img/card.png");
    item.postId = postId;
    item.releaseYear = QStringLiteral("2021");
    item.faName = QStringLiteral("نام کارت");
    item.ratingText = QStringLiteral("7.1/10");
    item.genre = QStringLiteral("درام، کمدی");
    item.stars = QStringLiteral("A، B");
    return item;
}

// hasSession is what the opening page believes, not what is stored. The label stays the guest's
// even with hasSession set, which lets accountView() see that the opener's label is used as given.
MediaSingleStateParams params(const QString &base, HomeMediaItem item, bool hasSession = false)
{
    MediaSingleStateParams p;
    p.apiBase = base;
    p.item = std::move(item);
    p.hasSession = hasSession;
    p.accountLabel = QStringLiteral("مهمان");
    return p;
}

} // namespace

// The tests up to the archive seeds call plain functions on hand-made values; those after them run
// a MediaSingleScreenState against a scripted server or the stored session. There TestHome is
// declared first, so it is destroyed last and outlives the state that reads the stored session.
class TestTitlePageState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void singleTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<OptionalText>("release");
        QTest::addColumn<QString>("expected");
        QTest::newRow("holds release") << "Dune 2021" << opt("2021") << "Dune 2021";
        QTest::newRow("appends release") << " Dune " << opt(" 2021-09-15 ") << "Dune 2021-09-15";
        // An empty title still gets the joining space, so the result starts with one: "" and 2021
        // give " 2021".
        QTest::newRow("no title") << "" << opt("2021") << " 2021";
        QTest::newRow("blank release") << "Dune" << opt("  ") << "Dune";
        QTest::newRow("no release") << "Dune" << OptionalText() << "Dune";
    }
    void singleTitle()
    {
        QFETCH(QString, title);
        QFETCH(OptionalText, release);
        QFETCH(QString, expected);
        QCOMPARE(TitleDisplay::singleTitle(title, release), expected);
    }

    // As shown, the title and the release are each isolated and the line reads in the title's
    // direction, so a Persian title keeps its year at its left end.
    void shownSingleTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<OptionalText>("release");
        QTest::addColumn<QString>("expected");
        // Text inside an isolate does not count towards a line's direction, and the joined line
        // consists of two isolates. The mark in front, U+200E for a left-to-right title and U+200F
        // for a right-to-left one, sets the direction instead.
        QTest::newRow("Latin title") << " Dune " << opt("2021") << "\u200E\u2068Dune\u2069 \u20682021\u2069";
        QTest::newRow("Persian title") << "فروشنده" << opt("2016") << "\u200F\u2068فروشنده\u2069 \u20682016\u2069";
        // Nothing is joined here, so the plain title comes back without marks; its own first
        // letter gives the direction.
        QTest::newRow("holds release") << "Dune 2021" << opt("2021") << "Dune 2021";
        QTest::newRow("no release") << "فروشنده" << OptionalText() << "فروشنده";
    }
    void shownSingleTitle()
    {
        QFETCH(QString, title);
        QFETCH(OptionalText, release);
        QFETCH(QString, expected);
        const QString shown = TitleDisplay::shownSingleTitle(title, release);
        QCOMPARE(shown, expected);
        QCOMPARE(shown.isRightToLeft(), title.isRightToLeft());
    }

    // The number readers and the running time, each a function name and its input.
    void textRules_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<OptionalText>("input");
        QTest::addColumn<OptionalText>("expected");
        QTest::newRow("year ascii") << "year" << opt("2021-09-15") << opt("2021");
        QTest::newRow("year persian") << "year" << opt("تولید ۱۹۹۹ آمریکا") << opt("1999");
        // 1401 is a year of the solar calendar and is refused here, though it has four digits;
        // seedForField() does accept it, as the "year solar" row further down shows.
        QTest::newRow("year solar only") << "year" << opt("۱۴۰۱") << OptionalText();
        // The digits 2021 do occur in 120211, but with a digit on either side, so they are part of
        // a longer number and no year.
        QTest::newRow("year inside a number") << "year" << opt("120211") << OptionalText();
        QTest::newRow("year blank") << "year" << opt("  ") << OptionalText();
        QTest::newRow("rate with label") << "rate" << opt("IMDb 7.5/10") << opt("7.5");
        QTest::newRow("rate persian point") << "rate" << opt("۷.۸") << opt("7.8");
        // The Arabic decimal sign U+066B does not continue the number, so reading ends after the
        // first digit and gives 7, while the row above with a plain point gives 7.8.
        QTest::newRow("rate arabic decimal sign") << "rate" << opt("۷\u066B۸") << opt("7");
        QTest::newRow("rate none") << "rate" << opt("بدون امتیاز") << OptionalText();
        QTest::newRow("rate of ten") << "rate" << opt("10/10") << opt("10");
        QTest::newRow("rate above ten") << "rate" << opt("IMDb 1000000000000000000") << OptionalText();
        // Ten is the last accepted rate. A value past it is dropped as a whole, not lowered to 10,
        // and in the next row the minus sign is respected, so -3.5 does not turn into 3.5.
        QTest::newRow("rate just above ten") << "rate" << opt("10.1") << OptionalText();
        QTest::newRow("rate below zero") << "rate" << opt("IMDb -3.5") << OptionalText();
        QTest::newRow("runtime plain") << "runtime" << opt(" ۱۲۰ ") << opt("\u2068۱۲۰\u2069 دقیقه");
        // A text that already has the word for minutes is kept as it is, without a second one and
        // without isolates.
        QTest::newRow("runtime with word") << "runtime" << opt("۹۰ دقیقه") << opt("۹۰ دقیقه");
        QTest::newRow("runtime none") << "runtime" << OptionalText() << OptionalText();
        QTest::newRow("runtime below zero") << "runtime" << opt("-5") << OptionalText();
        QTest::newRow("runtime below zero with word") << "runtime" << opt("-۹۰ دقیقه") << OptionalText();
        QTest::newRow("runtime of nothing") << "runtime" << opt("0") << OptionalText();
        QTest::newRow("runtime absurd") << "runtime" << opt("1000000000000000000") << OptionalText();
        // Text that is more than a plain number is kept and still gets the word for minutes; the
        // isolate keeps its Latin letters from disturbing the order of the line.
        QTest::newRow("runtime words kept") << "runtime" << opt("2h 10m") << opt("\u20682h 10m\u2069 دقیقه");
    }
    void textRules()
    {
        QFETCH(QString, function);
        QFETCH(OptionalText, input);
        QFETCH(OptionalText, expected);
        const OptionalText got = function == u"year" ? extractYear(input)
            : function == u"rate"                    ? extractImdbRate(input)
                                                     : runtimeWithMinute(input);
        QCOMPARE(got, expected);
    }

    void splitting_data()
    {
        QTest::addColumn<bool>("genreRule");
        QTest::addColumn<OptionalText>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("genres bullet and bar")
            << true << opt("درام • جنایی | هیجانی") << QStringList{"درام", "جنایی", "هیجانی"};
        QTest::newRow("genres empty piece") << true << opt("درام,, کمدی") << QStringList{"درام", "کمدی"};
        QTest::newRow("genres none") << true << OptionalText() << QStringList{};
        QTest::newRow("items comma and bar") << false << opt("A، B | C") << QStringList{"A", "B", "C"};
        QTest::newRow("items slash and dash") << false << opt("A / B - C") << QStringList{"A", "B", "C"};
        QTest::newRow("items keep duplicates") << false << opt("A،A") << QStringList{"A", "A"};
        QTest::newRow("items placeholder") << false << opt(" ثبت نشده ") << QStringList{};
        QTest::newRow("items blanks") << false << opt("   ") << QStringList{};
    }
    void splitting()
    {
        QFETCH(bool, genreRule);
        QFETCH(OptionalText, text);
        QFETCH(QStringList, expected);
        if (genreRule) {
            HomeMediaItem item;
            item.genre = text;
            // Without a detail the card's genre text is the one that is split, so the null pointer
            // tests the splitting rule alone.
            QCOMPARE(genres(nullptr, item), expected);
        } else {
            QCOMPARE(splitArchiveItems(text), expected);
        }
    }

    // Values that count, in the table's order; "ثبت نشده" and blanks give no line.
    void moreInfo()
    {
        MoreInfoValues v;
        v.episodeLabel = QStringLiteral("8");
        v.seasonLabel = QStringLiteral("ثبت نشده");
        v.network = QStringLiteral("  ");
        v.country = QStringLiteral("ایران");
        v.genres = {QStringLiteral("درام"), QStringLiteral("کمدی")};
        v.language = QStringLiteral("فارسی");
        v.imdbRate = QStringLiteral("7.5");
        const QList<MoreInfoLine> lines = moreInfoLines(v);
        QStringList shown;
        // Each line becomes label=value, with a star when it is linked, so one list comparison
        // covers order, wording and links. The season with the placeholder and the blank network
        // leave no entry.
        for (const MoreInfoLine &l : lines)
            shown << l.label + u'=' + l.value + (l.linked ? u"*" : u"");
        QCOMPARE(shown, (QStringList{"قسمت=8", "کشور=ایران*", "ژانر=درام، کمدی*", "زبان=فارسی*", "امتیاز IMDb=7.5"}));
        QVERIFY(moreInfoLines(MoreInfoValues()).isEmpty());
        // The long year label is mapped to a shorter field name, which seedForField() accepts as
        // well. The language gives no field name, although its line is linked.
        QCOMPARE(archiveFieldForLabel(QStringLiteral("سال انتشار")), opt("سال"));
        QCOMPARE(archiveFieldForLabel(QStringLiteral("زبان")), OptionalText());
    }

    // The server's placeholder "ثبت نشده" counts as no text wherever the page reads one: the card's
    // value (or the page's own default) shows instead, and nothing is built from the placeholder.
    void placeholderCountsAsEmpty_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("detailValue"); // "-" for none
        QTest::addColumn<QString>("cardValue"); // "-" for none
        QTest::addColumn<QString>("shown"); // "-" for none; lists joined by "|"
        const QString placeholder = QStringLiteral(" ثبت نشده ");
        // The page's default sentence contains the placeholder's words itself, so the shown plot
        // cannot be judged by searching for them; the row compares the whole text.
        QTest::newRow("plot") << "plot" << placeholder << "-"
                              << "خلاصه داستان این عنوان هنوز ثبت نشده است.";
        QTest::newRow("plot from the card") << "plot" << placeholder << "از کارت"
                                            << "از کارت";
        QTest::newRow("plot of the card") << "plot"
                                          << "-"
                                          << "ثبت نشده"
                                          << "خلاصه داستان این عنوان هنوز ثبت نشده است.";
        QTest::newRow("running time") << "runtime" << placeholder << "-"
                                      << "-";
        QTest::newRow("running time from the card")
            << "runtime" << placeholder << "۹۰" << QStringLiteral("\u2068۹۰\u2069 دقیقه");
        QTest::newRow("persian name") << "faName" << placeholder << "-"
                                      << "-";
        QTest::newRow("persian name from the card") << "faName" << placeholder << "نام کارت"
                                                    << "نام کارت";
        // Genres are joined into one text before the comparison, so no genres read as an empty
        // text here and not as "-".
        QTest::newRow("genre text") << "genresText" << placeholder << "-"
                                    << "";
        QTest::newRow("genre list") << "genres"
                                    << "ثبت نشده"
                                    << "درام"
                                    << "درام";
        // The placeholder is judged piece by piece in a genre text: it is dropped and the genre
        // beside it stays.
        QTest::newRow("genre piece") << "genresText"
                                     << "درام، ثبت نشده"
                                     << "-"
                                     << "درام";
        QTest::newRow("release") << "release" << placeholder << "2019"
                                 << "2019";
        QTest::newRow("title release") << "titleRelease" << placeholder << "-"
                                       << "Dune";
        QTest::newRow("imdb votes") << "vote" << placeholder << "-"
                                    << "-";
        QTest::newRow("stars from the card") << "stars" << placeholder << "A، B"
                                             << "A، B";
        QTest::newRow("director") << "director" << placeholder << "-"
                                  << "-";
        QTest::newRow("country") << "country" << placeholder << "-"
                                 << "-";
        QTest::newRow("series status") << "seriesStatus" << placeholder << "-"
                                       << "-";
        QTest::newRow("network") << "network" << placeholder << "-"
                                 << "-";
        QTest::newRow("notice") << "notice1" << placeholder << "-"
                                << "-";
        QTest::newRow("trailer") << "trailerUrl" << placeholder << "-"
                                 << "-";
        QTest::newRow("last comment") << "lastCommentText" << placeholder << "-"
                                      << "-";
    }
    void placeholderCountsAsEmpty()
    {
        QFETCH(QString, field);
        QFETCH(QString, detailValue);
        QFETCH(QString, cardValue);
        QFETCH(QString, shown);
        const auto value = [](const QString &v) { return v == u"-" ? OptionalText() : OptionalText(v); };
        SingleDetail d;
        d.title = QStringLiteral("Dune");
        HomeMediaItem c;
        c.title = QStringLiteral("Dune");
        c.postId = 7;
        const OptionalText dv = value(detailValue);
        const OptionalText cv = value(cardValue);
        // Each field name needs a branch here to fill the detail and the card, and one in the
        // second chain to read the result. If the second is missing, got stays empty and the
        // comparison fails for a row that expects a text.
        if (field == u"plot") {
            d.plot = dv;
            c.description = cv;
        } else if (field == u"runtime") {
            d.durationText = dv;
            c.durationText = cv;
        } else if (field == u"faName") {
            d.faName = dv;
            c.faName = cv;
        } else if (field == u"genresText") {
            d.genresText = dv;
            c.genre = cv;
        } else if (field == u"genres") {
            // The list takes the value itself, so a "genres" row must give a detail value; "-"
            // would dereference an empty optional. Both the list and the text hold the
            // placeholder, which leaves the card's genre as the source.
            d.genres = {*dv};
            d.genresText = dv;
            c.genre = cv;
        } else if (field == u"release" || field == u"titleRelease") {
            // Both names fill the same two fields; they differ in what is read back, the year for
            // one and the title with its release for the other.
            d.release = dv;
            c.releaseYear = cv;
        } else if (field == u"vote") {
            d.vote = dv;
            c.vote = cv;
        } else if (field == u"stars") {
            d.stars = dv;
            c.stars = cv;
        } else if (field == u"director") {
            d.director = dv;
            c.director = cv;
        } else if (field == u"country") {
            d.country = dv;
            c.country = cv;
        } else if (field == u"seriesStatus") {
            d.seriesStatus = dv;
        } else if (field == u"network") {
            d.network = dv;
        } else if (field == u"notice1") {
            d.notice1 = dv;
        } else if (field == u"trailerUrl") {
            d.trailerUrl = dv;
        } else if (field == u"lastCommentText") {
            d.lastCommentText = dv;
        }
        const SingleDisplayValues v = displayValues(&d, c, SingleStateOverlay());
        const auto text = [](const OptionalText &t) { return t.value_or(QStringLiteral("-")); };
        QString got;
        if (field == u"plot")
            got = v.plot;
        else if (field == u"runtime")
            got = text(v.runtime);
        else if (field == u"faName")
            got = text(v.faName);
        else if (field.startsWith(u"genres"))
            got = v.genres.join(u'|');
        else if (field == u"release")
            got = text(v.year);
        else if (field == u"titleRelease")
            got = v.displayTitle;
        else if (field == u"vote")
            got = text(v.voteCount);
        else if (field == u"stars")
            got = text(v.stars);
        else if (field == u"director")
            got = text(v.director);
        else if (field == u"country")
            got = text(v.country);
        else if (field == u"seriesStatus")
            got = text(v.seriesStatus);
        else if (field == u"network")
            got = text(v.network);
        else if (field == u"notice1")
            got = text(v.notice1);
        else if (field == u"trailerUrl")
            got = text(v.trailerUrl);
        else if (field == u"lastCommentText")
            got = text(v.lastCommentText);
        QCOMPARE(got, shown);
    }

    // A number no title can have shows nothing: a vote count below zero or beyond any count, a rate
    // of a related title above ten; counts as people write them stay as sent.
    void impossibleValuesShowNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown"); // "-" for none
        // The value is trimmed but its grouping comma stays: what is shown is the text as sent,
        // while the limits are checked on the number it stands for.
        QTest::newRow("votes grouped") << "vote"
                                       << " 1,204 "
                                       << "1,204";
        QTest::newRow("votes in words") << "vote"
                                        << "1.2K"
                                        << "1.2K";
        QTest::newRow("votes below zero") << "vote"
                                          << "-12"
                                          << "-";
        QTest::newRow("votes absurd") << "vote"
                                      << "1000000000000000000"
                                      << "-";
        // The commas are left out of account when the size is judged: this is 10 to the power of
        // 12 and is refused, as is the ungrouped 10 to the power of 18 in the row before.
        QTest::newRow("votes grouped beyond any count") << "vote"
                                                        << "1,000,000,000,000"
                                                        << "-";
        QTest::newRow("votes grouped below zero") << "vote"
                                                  << "-1,204"
                                                  << "-";
        QTest::newRow("rate absurd") << "imdbRate"
                                     << "1000000000000000000"
                                     << "-";
        QTest::newRow("rate shown") << "imdbRate"
                                    << "IMDb 8.1"
                                    << "8.1";
        QTest::newRow("running time below zero") << "runtime"
                                                 << "-5"
                                                 << "-";
        QTest::newRow("related rate kept as sent") << "relatedRate"
                                                   << "7.5"
                                                   << "7.5";
        QTest::newRow("related rate above ten") << "relatedRate"
                                                << "75"
                                                << "-";
        QTest::newRow("related rate of no number") << "relatedRate"
                                                   << "N/A"
                                                   << "-";
    }
    void impossibleValuesShowNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        SingleDetail d;
        d.title = QStringLiteral("Dune");
        if (field == u"vote")
            d.vote = value;
        else if (field == u"imdbRate")
            d.imdbRate = value;
        else if (field == u"runtime")
            d.durationText = value;
        else
            d.related = {
                SingleRelatedItem{7, QStringLiteral("Seven"), std::nullopt, std::nullopt, std::nullopt, value}};
        // The card carries no votes, rate or running time, so a refused value cannot be covered up
        // by a fallback, and "-" means that nothing is shown.
        HomeMediaItem c;
        c.postId = 3;
        const SingleDisplayValues v = displayValues(&d, c, SingleStateOverlay());
        const auto text = [](const OptionalText &t) { return t.value_or(QStringLiteral("-")); };
        const QString got = field == u"vote" ? text(v.voteCount)
            : field == u"imdbRate"           ? text(v.imdbRate)
            : field == u"runtime"            ? text(v.runtime)
                                             : text(v.related.value(0).imdbRate);
        QCOMPARE(got, shown);
    }

    // A text of any length from the server: what the page shows of it is cut to its field's limit,
    // at a character's end, with an ellipsis; the detail keeps the whole text.
    void hugeTextsAreCut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("limit");
        QTest::newRow("title") << "title" << int(ShownText::kNameLength);
        QTest::newRow("persian name") << "faName" << int(ShownText::kNameLength);
        QTest::newRow("plot") << "plot" << int(ShownText::kPlotLength);
        QTest::newRow("notice") << "notice1" << int(ShownText::kNoticeLength);
        QTest::newRow("stars") << "stars" << int(ShownText::kLineLength);
        QTest::newRow("network") << "network" << int(ShownText::kLineLength);
        QTest::newRow("last comment") << "lastCommentText" << int(ShownText::kNoticeLength);
        QTest::newRow("a genre") << "genre" << int(ShownText::kNameLength);
        QTest::newRow("a cast name") << "cast" << int(ShownText::kNameLength);
    }
    void hugeTextsAreCut()
    {
        QFETCH(QString, field);
        QFETCH(int, limit);
        QString huge;
        // One word of five units is repeated up to the first length at or past 1 << 20, which is
        // 1,048,580. Its fourth unit is a combining vowel mark, so a cut at a fixed length could
        // fall between a letter and its mark.
        while (huge.size() < (1 << 20))
            huge += QStringLiteral("نامِ ");
        SingleDetail d;
        d.title = QStringLiteral("Dune");
        // Points at the detail field that receives the text, so that the length of the original
        // can be checked at the end. It stays null for a genre and a cast name, which sit in lists
        // and are filled below.
        OptionalText *kept = nullptr;
        if (field == u"title")
            kept = &d.title;
        else if (field == u"faName")
            kept = &d.faName;
        else if (field == u"plot")
            kept = &d.plot;
        else if (field == u"notice1")
            kept = &d.notice1;
        else if (field == u"stars")
            kept = &d.stars;
        else if (field == u"network")
            kept = &d.network;
        else if (field == u"lastCommentText")
            kept = &d.lastCommentText;
        if (kept)
            *kept = huge;
        else if (field == u"genre")
            d.genres = {huge};
        else
            d.cast = {SingleCastItem{huge, std::nullopt, std::nullopt}};
        HomeMediaItem c;
        c.postId = 3;
        const SingleDisplayValues v = displayValues(&d, c, SingleStateOverlay());
        const QString shown = field == u"title" ? v.displayTitle
            : field == u"faName"                ? v.faName.value_or(QString())
            : field == u"plot"                  ? v.plot
            : field == u"notice1"               ? v.notice1.value_or(QString())
            : field == u"stars"                 ? v.stars.value_or(QString())
            : field == u"network"               ? v.network.value_or(QString())
            : field == u"lastCommentText"       ? v.lastCommentText.value_or(QString())
            : field == u"genre"                 ? v.genres.value(0)
                                                : v.cast.value(0).name;
        // The limit includes the ellipsis. Moving the cut back to the end of a character costs a
        // few units at most, so a length of limit - 10 or less would mean that too much was lost.
        QVERIFY2(shown.size() <= limit && shown.size() > limit - 10, qPrintable(QString::number(shown.size())));
        QVERIFY(shown.endsWith(ShownText::kEllipsis));
        // Taking off the last unit, the ellipsis, must leave an exact beginning of the source
        // text: nothing may be changed or reordered before the cut.
        QVERIFY(huge.startsWith(shown.chopped(1)));
        // With the ellipsis as its last unit, shown has size() - 1 units of the source, so this
        // index is the first unit left out. If it were a mark, the letter before it would have
        // lost its vowel: cutting after three units of the word would do that.
        QVERIFY(!huge.at(shown.size() - 1).isMark());
        // The detail is not changed.
        if (kept)
            QCOMPARE(kept->value_or(QString()).size(), huge.size());
    }

    // A genre text of any number of pieces: the page shows the first ones, up to its cap, in their
    // order (each a chip of the hero and a name of the more-information row).
    void manyGenresAreCapped_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("the detail's genre text") << "detailText";
        QTest::newRow("the card's genre text") << "cardText";
        QTest::newRow("the detail's genre list") << "detailList";
    }
    void manyGenresAreCapped()
    {
        QFETCH(QString, source);
        QStringList pieces;
        for (int i = 1; i <= 100; ++i)
            pieces << QStringLiteral("ژانر %1").arg(i);
        SingleDetail d;
        d.title = QStringLiteral("Dune");
        HomeMediaItem c;
        c.postId = 3;
        // Each source uses another form, a Persian comma, a bar or a ready list, so the cap is
        // checked after each way of getting the genres.
        if (source == u"detailText")
            d.genresText = pieces.join(QStringLiteral("، "));
        else if (source == u"cardText")
            c.genre = pieces.join(QStringLiteral(" | "));
        else
            d.genres = pieces;
        const SingleDisplayValues v = displayValues(&d, c, SingleStateOverlay());
        // The size is compared on its own because mid() returns fewer names when the cap exceeds
        // the list; with a cap of 200 the next comparison would still pass with all 100.
        QCOMPARE(v.genres.size(), qsizetype(TitleDisplay::kMaxShownGenres));
        QCOMPARE(v.genres, pieces.mid(0, TitleDisplay::kMaxShownGenres));
    }

    // The key names the user and a digest of the trimmed token, never the token itself.
    void sessionKeys()
    {
        QCOMPARE(sessionKey(std::nullopt), QStringLiteral("guest"));
        // A user id of 0 or a blank token makes no session, so such a stored record shares the
        // guest's key.
        QCOMPARE(sessionKey(Session{0, QStringLiteral("tok"), std::nullopt}), QStringLiteral("guest"));
        QCOMPARE(sessionKey(Session{5, QStringLiteral("  "), std::nullopt}), QStringLiteral("guest"));
        const QString key = sessionKey(Session{42, QStringLiteral(" secret-token "), std::nullopt});
        QVERIFY(key.startsWith(QStringLiteral("42:")));
        QVERIFY(!key.contains(QStringLiteral("secret")));
        QCOMPARE(key, sessionKey(Session{42, QStringLiteral("secret-token"), std::nullopt}));
        // A new token for the same user gives a new key, so data kept under the key of the earlier
        // sign-in no longer matches.
        QVERIFY(key != sessionKey(Session{42, QStringLiteral("other-token"), std::nullopt}));
    }

    void seeds_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stars") << "ستارگان"
                               << " Tom Hardy "
                               << "actor=Tom Hardy";
        // After the Arabic letters are folded to Persian ones this label still has one letter more
        // than the director's, so it is an unknown label and the value becomes a text search.
        QTest::newRow("arabic yeh and kaf") << "كارگرداني"
                                            << "X"
                                            << "str=X";
        // The Arabic kaf is treated as the Persian one; compared as they stand, the two spellings
        // are different characters and the label would not be recognised.
        QTest::newRow("director arabic kaf") << "كارگردان"
                                             << "X"
                                             << "director=X";
        QTest::newRow("writer arabic yeh") << "نويسنده"
                                           << "Y"
                                           << "writer=Y";
        // The country is the one seed whose text here also reports a section, so losing the
        // section would fail this row.
        QTest::newRow("country") << "کشور"
                                 << "ایران"
                                 << "country=ایران;section";
        QTest::newRow("year gregorian") << "سال"
                                        << "2021-09-15"
                                        << "year=2021";
        // The archive seed takes solar years, unlike extractYear(): the Persian digits are turned
        // into 1401 instead of being refused.
        QTest::newRow("year solar") << "سال انتشار"
                                    << " ۱۴۰۱ "
                                    << "year=1401";
        QTest::newRow("other label") << "برچسب"
                                     << "Noir"
                                     << "str=Noir";
        QTest::newRow("blank value") << "ستارگان"
                                     << "  "
                                     << "none";
    }
    void seeds()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const std::optional<ArchiveLaunchSeed> seed = seedForField(label, value);
        QString got = QStringLiteral("none");
        // These checks are not exclusive: the last field that is set decides the text, in the
        // order actor, director, writer, country, year, str.
        if (seed) {
            if (seed->actor)
                got = u"actor=" + *seed->actor;
            if (seed->director)
                got = u"director=" + *seed->director;
            if (seed->writer)
                got = u"writer=" + *seed->writer;
            if (seed->country)
                got = u"country=" + *seed->country + (seed->section ? u";section" : u"");
            if (seed->minYear)
                got = u"year=" + *seed->minYear;
            if (seed->str)
                got = u"str=" + *seed->str;
            QVERIFY(!seed->clearFilters);
        }
        QCOMPARE(got, expected);
        // One letter after trimming is too short for a search and two are enough; these checks do
        // not depend on the row and run with each.
        QVERIFY(!seedForSearch(QStringLiteral(" a ")));
        QCOMPARE(seedForSearch(QStringLiteral(" ab "))->str, opt("ab"));
        QVERIFY(seedForSearch(QStringLiteral("ab"))->clearFilters);
    }

    // Until the detail arrives the card's values stand in; the film without related titles then
    // offers four tabs starting on the download box.
    void cardThenDetail()
    {
        TestHome home;
        ScriptedServer server;
        server.script("GET", "/single", {Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        MediaSingleScreenState state(params(server.baseUrl(), card(101)));
        const SingleDisplayValues before = state.displayValues();
        QCOMPARE(before.displayTitle, QStringLiteral("Card Title 2021"));
        QCOMPARE(before.faName, opt("نام کارت"));
        QCOMPARE(before.imdbRate, opt("7.1"));
        QCOMPARE(before.genres, (QStringList{"درام", "کمدی"}));
        QCOMPARE(before.plot, QStringLiteral("خلاصه داستان این عنوان هنوز ثبت نشده است."));
        // Whether there are related titles is not known yet, so the related tab is still among the
        // five; the loaded film then takes it away.
        QCOMPARE(before.tabs.size(), 5);
        QCOMPARE(before.likes, 0);

        TestTasks::run(state.loadSingle());
        QCOMPARE(server.count(QStringLiteral("/single")), 1);
        const SingleDisplayValues after = state.displayValues();
        QCOMPARE(after.displayTitle, QStringLiteral("The Long Road 2021-09-15"));
        QCOMPARE(after.year, opt("2021"));
        QCOMPARE(after.imdbRate, opt("7.5"));
        QCOMPARE(after.runtime, opt("\u2068۱۲۰\u2069 دقیقه"));
        QCOMPARE(after.genres, (QStringList{"درام", "جنایی", "هیجانی"}));
        // The detail's stars are the placeholder: the card's stand in.
        QCOMPARE(after.stars, opt("A، B"));
        QCOMPARE(after.likes, 12);
        QCOMPARE(after.satisfaction, 80);
        QVERIFY(!after.isSeries);
        QCOMPARE(
            after.tabs,
            (QList<SingleTab>{SingleTab::download, SingleTab::moreInfo, SingleTab::userLists, SingleTab::comments}));
        QCOMPARE(after.activeTab, SingleTab::download);
    }

    // The series keeps its five tabs; a chosen related tab that goes away lands on the first.
    void tabsFollowTheDetail()
    {
        TestHome home;
        ScriptedServer server;
        // The two answers are given in this order, one for each loadSingle(): first a series with
        // related titles, then a film without them.
        server.script("GET", "/single",
                      {Reply::json(200, titleFixture(QStringLiteral("series.json"))),
                       Reply::json(200, titleFixture(QStringLiteral("film.json")))});
        MediaSingleScreenState state(params(server.baseUrl(), card(201)));
        // Before a detail is loaded the related tab can be chosen, which is the state the two
        // loads then have to deal with.
        state.handleSelectTab(SingleTab::related);
        QCOMPARE(state.activeTab(), SingleTab::related);
        TestTasks::run(state.loadSingle());
        QCOMPARE(state.availableTabs().size(), 5);
        QCOMPARE(state.activeTab(), SingleTab::related);
        QVERIFY(state.isSeriesSingle());
        // Server text stays as sent (the view shows it as plain text).
        QCOMPARE(state.displayValues().displayTitle, QStringLiteral("<b>Northern Lights</b> 2019"));
        TestTasks::run(state.loadSingle());
        QCOMPARE(state.activeTab(), SingleTab::download);
        // Choosing a tab that is not in the current set has no effect; without this the page could
        // stand on a tab it does not offer.
        state.handleSelectTab(SingleTab::related);
        QCOMPARE(state.activeTab(), SingleTab::download);
        state.handleSelectTab(SingleTab::comments);
        QCOMPARE(state.activeTab(), SingleTab::comments);
    }

    // A first load held by the server and answered after a second one (after a sign-in) does not
    // replace the second's detail; a failure keeps the detail and shows the service's message.
    void staleLoadIsDropped()
    {
        TestHome home;
        ScriptedServer server;
        // The handler waits in a loop while the test goes on with a second request, so it runs
        // beside the test's own thread; the flag and the counter are atomic for that reason.
        std::atomic<bool> release{false};
        std::atomic<int> calls{0};
        const QByteArray film = titleFixture(QStringLiteral("film.json"));
        server.handle("GET", "/single", [&](const ScriptedServer::Request &) {
            const int n = ++calls;
            // The first call alone is held back; a second call finds n at 2 and is answered at
            // once, which makes the answers arrive in reverse order.
            if (n == 1)
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            QByteArray body = film;
            body.replace("The Long Road", n == 1 ? "First Answer" : "Second Answer");
            return Reply::json(200, body);
        });
        MediaSingleScreenState state(params(server.baseUrl(), card(101)));
        QCoro::Task<> first = state.loadSingle();
        // The second load may start when the first request has reached the handler. Otherwise the
        // numbers could be swapped and the wrong answer held.
        WAIT_FOR(calls.load() == 1);
        TitleFixtures::storeSession(42, QStringLiteral("tok-42"));
        QVERIFY(TestTasks::run(state.refreshSessionState()));
        QCOMPARE(state.effectiveAccountLabel(), QStringLiteral("کاربر #42"));
        TestTasks::run(state.loadSingle());
        QCOMPARE(*state.detail()->title, QStringLiteral("Second Answer"));
        release = true;
        // The first load is run to its end before the check; without that its late answer might
        // not have been handled yet and the test would prove nothing. The task is moved because it
        // cannot be copied.
        TestTasks::run(std::move(first));
        QCOMPARE(*state.detail()->title, QStringLiteral("Second Answer"));
        QCOMPARE(server.requestsTo(QStringLiteral("/single")).last().header("x-qz-user-id"), QByteArray("42"));

        server.script("GET", "/single", {Reply::json(500, "{}")});
        TestTasks::run(state.loadSingle());
        QVERIFY(state.loadError() && !state.loadError()->isEmpty());
        QCOMPARE(*state.detail()->title, QStringLiteral("Second Answer"));
    }

    // No post id or a blank base: no request, no error.
    void nothingToLoad()
    {
        TestHome home;
        ScriptedServer server;
        HomeMediaItem noId = card(1);
        noId.postId.reset();
        MediaSingleScreenState a(params(server.baseUrl(), noId));
        TestTasks::run(a.loadSingle());
        // A base of blanks counts as none. No request to it could reach the test's server, so for
        // this page the absent error is the telling check.
        MediaSingleScreenState b(params(QStringLiteral("   "), card(1)));
        TestTasks::run(b.loadSingle());
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!a.loadError() && !b.loadError());
    }

    // The account view: the opener's until the stored session is read, from then on the stored
    // one's. A session that ends while the page is open shows the guest, though the opener believed
    // in one, and a click that needs a session then leads to the sign-in page.
    void accountView()
    {
        TestHome home;
        MediaSingleScreenState state(params(QString(), card(1), true));
        // The spy is connected before the first refresh, so it counts the signal that turns the
        // opener's view into the guest's.
        QSignalSpy changes(&state, &MediaSingleScreenState::changed);
        QVERIFY(state.effectiveLoggedIn());
        QCOMPARE(state.effectiveAccountLabel(), QStringLiteral("مهمان"));
        QVERIFY(!state.needsSignInFor(Section::history));
        // The result tells whether the stored session differs from the one read before, starting
        // from none. With nothing stored it is false, yet the view changes and changed() is
        // emitted once, because the opener's claim is given up.
        QVERIFY(!TestTasks::run(state.refreshSessionState()));
        QVERIFY(!state.effectiveLoggedIn());
        QCOMPARE(changes.size(), 1);
        TitleFixtures::storeSession(9, QStringLiteral("t"));
        QVERIFY(TestTasks::run(state.refreshSessionState()));
        QVERIFY(state.effectiveLoggedIn());
        QCOMPARE(state.effectiveAccountLabel(), QStringLiteral("کاربر #9"));
        QVERIFY(!state.needsSignInFor(Section::userPanel));
        QVERIFY(!TestTasks::run(state.refreshSessionState()));
        // User id 0 is stored but counts as no session: the page goes from user 9 back to the
        // guest, which is a change, so the refresh returns true.
        TitleFixtures::storeSession(0, QStringLiteral("t"));
        QVERIFY(TestTasks::run(state.refreshSessionState()));
        QVERIFY(!state.effectiveLoggedIn());
        QCOMPARE(state.effectiveAccountLabel(), QStringLiteral("مهمان"));
    }

    // Which clicks pass the sign-in page first once the stored session has ended: the sections
    // of the user's own data, not the others.
    void signInFirst_data()
    {
        QTest::addColumn<Section>("section");
        QTest::addColumn<bool>("signInFirst");
        QTest::newRow("home") << Section::home << false;
        QTest::newRow("archive") << Section::archive << false;
        QTest::newRow("history") << Section::history << true;
        QTest::newRow("watchlist") << Section::watchlist << true;
        QTest::newRow("downloads") << Section::downloads << false;
        QTest::newRow("play settings") << Section::playSettings << true;
        QTest::newRow("user panel") << Section::userPanel << true;
    }
    void signInFirst()
    {
        QFETCH(Section, section);
        QFETCH(bool, signInFirst);
        TestHome home;
        TitleFixtures::storeSession(7001, QStringLiteral("tok"));
        MediaSingleScreenState state(params(QString(), card(1), true));
        // With a session stored nothing asks for a sign-in; this first read also replaces the
        // opener's claim, so the later answers rest on the store alone.
        TestTasks::run(state.refreshSessionState());
        QVERIFY(!state.needsSignInFor(section));
        // The service ended it: the stored session is gone, the opener still said signed in.
        PersistedStateStore().saveNow(PersistedState());
        TestTasks::run(state.refreshSessionState());
        QCOMPARE(state.needsSignInFor(section), signInFirst);
    }

    // Back in view after a sign-in on a page above: the new account, and the download box asked
    // for it again.
    void followsTheStoredSession()
    {
        TestHome home;
        ScriptedServer server;
        // Handlers answer any number of requests in the same way, so a detail that is loaded again
        // after the sign-in also gets its film.
        server.handle("GET", "/single", [](const ScriptedServer::Request &) {
            return Reply::json(200, titleFixture(QStringLiteral("film.json")));
        });
        server.handle("POST", "/downloadLinks", [](const ScriptedServer::Request &) { return Reply::json(200, "{}"); });
        MediaSingleScreenState state(params(server.baseUrl(), card(101), false));
        state.start();
        // start() is not awaited, so the test waits for both the detail and the box it asks for;
        // counting earlier could miss a request still under way.
        WAIT_FOR(state.detail() && !state.downloadLinksLoading());
        const int boxes = server.count(QStringLiteral("/downloadLinks"));
        QCOMPARE(boxes, 1);
        // Following an unchanged session must not ask for the box again; the count stays at 1.
        TestTasks::run(state.followStoredSession());
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), boxes);
        TitleFixtures::storeSession(42, QStringLiteral("tok-42"));
        TestTasks::run(state.followStoredSession());
        QCOMPARE(state.effectiveAccountLabel(), QStringLiteral("کاربر #42"));
        // The box's load can outlast the task that started it, and its key is compared when it has
        // ended.
        WAIT_FOR(!state.downloadLinksLoading());
        QCOMPARE(state.downloadLinksSessionKey(), state.currentSessionKey());
        QVERIFY(state.downloadLinksSessionKey().startsWith(QStringLiteral("42:")));
        // One request more, 2 in all: the sign-in leads to a single new load, not one for each
        // reader of the session.
        QCOMPARE(server.count(QStringLiteral("/downloadLinks")), boxes + 1);
    }
};

// The test runs with a core application and no window system, but with the event loop that the
// requests need. The include after it is required because the class with Q_OBJECT is defined in
// this source file.
QTEST_GUILESS_MAIN(TestTitlePageState)
#include "tst_title_page_state.moc"
