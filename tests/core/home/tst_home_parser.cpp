/*
 * Checks how HomeParser turns the home answer's JSON into sections, rails and cards. Helpers wrap
 * one card or widget in the smallest payload around it, and the data rows put raw JSON next to the
 * values expected from it. Optional values are compared through helpers that print a marker for an
 * absent one, so absent and empty stay apart. Besides fixed values, readings are compared with
 * each other: a card within a feed with the same card alone, and a feed read from its bytes with
 * one read from the parsed JSON value.
 */
#include "core/json/format_error.h"
#include "core/json/json_text.h"
#include "core/services/home_parser.h"

#include <QFile>
#include <QRandomGenerator>
#include <boost/json/value.hpp>
#include <limits>
#include <QtTest>

namespace {

QString fixture(const QString &name)
{
    // TARVIO_FIXTURES_DIR must be a plain string literal given by the build, since it is joined to
    // the rest of the path at compile time.
    QFile f(QStringLiteral(TARVIO_FIXTURES_DIR "/home/") + name);
    // A missing fixture aborts the whole run, so it cannot be mistaken for an empty payload.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

// A payload with one rail whose only card is the given JSON object text.
QString oneCard(const QString &card)
{
    return QStringLiteral("{\"home_widgets\":[{\"title\":\"r\",\"data\":[%1]}]}").arg(card);
}

// Uses qFatal because QCOMPARE leaves its function with a bare return, which cannot stand in a
// function with a result. The fallback rail has one card as well, so a payload with nothing usable
// gets through here and shows up in the card's fields.
HomeMediaItem onlyCard(const QString &payload)
{
    const QList<HomeRail> rails = HomeParser().parseRails(payload);
    if (rails.size() != 1 || rails[0].items.size() != 1)
        qFatal("expected one rail with one card");
    return rails[0].items[0];
}

// Stands for "no post id" in a qint64 data column, which has no room for an absent value. It is
// the lowest value of the type, and no row expects it as a real id.
constexpr qint64 kNone = std::numeric_limits<qint64>::min();

QString orNone(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("<none>");
}

// Every section holds exactly the part its kind says.
bool sectionsWellFormed(const QList<HomeFeedSection> &sections)
{
    for (const auto &s : sections) {
        const bool rail = s.type == HomeFeedSectionType::rail;
        // For a rail section homeRail must be set and textWidget must not; for a text section it
        // is the other way round. A section holding both or neither fails one of the two tests.
        if (rail != s.homeRail.has_value() || rail == s.textWidget.has_value())
            return false;
    }
    return true;
}

// The quotes keep three cases apart: an absent value gives none, an empty text gives "" and the
// text none gives "none" in its quotes.
QString orText(const std::optional<QString> &v)
{
    return v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("none");
}

// Every field of every section, one line each, to compare two readings.
QString described(const QList<HomeFeedSection> &sections)
{
    QStringList lines;
    for (const HomeFeedSection &s : sections) {
        // Goes by the parts a section holds and not by its type: one that wrongly held both would
        // give a text line and rail lines, and the comparison would show it.
        if (s.textWidget)
            lines << QStringLiteral("text ") + s.textWidget->text;
        if (!s.homeRail)
            continue;
        const HomeRail &r = *s.homeRail;
        // The four texts are filled in by one arg() call, so a percent sign in a server's text is
        // not taken for a marker by a later one.
        lines
            << QStringLiteral("rail %1 | %2 | %3 | %4").arg(r.id, r.title, enumText(r.layout), orText(r.archiveParams));
        // One line per card with its fields in a fixed order. A field added to HomeMediaItem has
        // to be added here too, or a difference in it goes unnoticed.
        for (const HomeMediaItem &c : r.items)
            lines << QStringList{c.id,
                                 c.title,
                                 c.posterUrl,
                                 c.postId ? QString::number(*c.postId) : QStringLiteral("none"),
                                 orText(c.faName),
                                 orText(c.description),
                                 orText(c.metaLine),
                                 orText(c.ratingText),
                                 orText(c.vote),
                                 orText(c.genre),
                                 orText(c.country),
                                 orText(c.stars),
                                 orText(c.director),
                                 orText(c.writer),
                                 orText(c.durationText),
                                 orText(c.year),
                                 orText(c.releaseYear),
                                 orText(c.seasonLabel),
                                 orText(c.episodeLabel),
                                 orText(c.backdropUrl)}
                         .join(QStringLiteral(" | "));
    }
    return lines.join(u'\n');
}

// The feed as read from the answer's bytes, or "refused" when they are refused.
QString readFromBytes(const QByteArray &payload)
{
    // A refusal becomes a text like any other result, so two readings can also agree on refusing.
    // Only FormatError is caught; another exception still fails the test.
    try {
        // The view carries the size, so the bytes need no closing zero, and a zero byte within
        // them would not end the reading.
        return described(HomeParser().parseSections(std::string_view(payload.constData(), size_t(payload.size()))));
    } catch (const FormatError &) {
        return QStringLiteral("refused");
    }
}

// The feed as read from the answer's parsed value, or "refused" when it does not parse.
QString readFromValue(const QByteArray &payload)
{
    try {
        // The whole answer is parsed into a value first and the feed is taken from that, which
        // gives the result that readFromBytes has to match.
        const boost::json::value root = JsonText::parse(std::string_view(payload.constData(), size_t(payload.size())));
        return described(HomeParser::sectionsFromJson(root));
    } catch (const FormatError &) {
        return QStringLiteral("refused");
    }
}

} // namespace

// QCOMPARE uses this to print the two values when they differ. Qt Test frees the text with
// delete[], which is why it is made by qstrdup. It stands outside the unnamed namespace so that
// lookup by the argument's type can find it.
char *toString(HomeRailLayout layout)
{
    return qstrdup(qPrintable(enumText(layout)));
}

char *toString(HomeFeedSectionType type)
{
    return qstrdup(qPrintable(enumText(type)));
}

class TestHomeParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data fills the
    // table first, and the slot of the same name without it then runs once per row.
    void deepNesting();
    void unpairedSurrogateEscapes_data();
    void unpairedSurrogateEscapes();
    void fallbackWhenNothingUsable_data();
    void fallbackWhenNothingUsable();
    void widgetListLocation_data();
    void widgetListLocation();
    void mixedFeedInOrder();
    void railIdsAndHeadings_data();
    void railIdsAndHeadings();
    void textNotices_data();
    void textNotices();
    void layouts_data();
    void layouts();
    void fullCard();
    void cardKeyFallbacks();
    void postIdAndKey_data();
    void postIdAndKey();
    void ratings_data();
    void ratings();
    void seasonAndEpisodeLabels_data();
    void seasonAndEpisodeLabels();
    void years_data();
    void years();
    void cardsOfOneFeedReadAsAlone();
    void archiveParams_data();
    void archiveParams();
    void numberedObjectsAreNoLists();
    void notJsonThrows();
    void bytesReadAsTheParsedValue_data();
    void bytesReadAsTheParsedValue();
    void bytesReadAsTheParsedValueMixed();
    void enumTextForms();
};

void TestHomeParser::fallbackWhenNothingUsable_data()
{
    QTest::addColumn<QString>("payload");
    QTest::newRow("empty array root") << "[]";
    QTest::newRow("empty object root") << "{}";
    QTest::newRow("number root") << "7";
    QTest::newRow("widget list not a list") << R"({"home_widgets": "x"})";
    QTest::newRow("empty numbered object") << R"({"home_widgets": {}})";
    // The list itself is fine but none of its entries is an object; the nested empty list does not
    // count as a widget either.
    QTest::newRow("only non-objects") << R"({"home_widgets": [1, "a", null, []]})";
    // A rail is kept only if at least one card comes out of it; a text and a number are no cards.
    QTest::newRow("rail without cards") << R"({"home_widgets": [{"title": "t", "data": ["a", 2]}]})";
    QTest::newRow("rail data not a list") << R"({"home_widgets": [{"title": "t", "data": {"a": {}}}]})";
    // A notice needs a title or a text that is not blank. Here one is a space and the other null,
    // so nothing is left and the fallback steps in.
    QTest::newRow("blank text notice") << R"({"home_widgets": [{"type": "text", "title": " ", "text": null}]})";
}

void TestHomeParser::fallbackWhenNothingUsable()
{
    QFETCH(QString, payload);
    const HomeParser parser;
    const QList<HomeFeedSection> sections = parser.parseSections(payload);
    // An answer that is valid JSON but has nothing to show still gives one section, so the screen
    // has a rail to draw. Text that is not JSON is another matter and throws, as notJsonThrows
    // checks.
    QCOMPARE(sections.size(), 1);
    QCOMPARE(sections[0].type, HomeFeedSectionType::rail);
    QVERIFY(!sections[0].textWidget);
    const HomeRail &rail = *sections[0].homeRail;
    QCOMPARE(rail.id, QStringLiteral("fallback-featured"));
    QCOMPARE(rail.title, QStringLiteral("پیشنهادی برای شما"));
    QCOMPARE(rail.layout, HomeRailLayout::row);
    QVERIFY(!rail.archiveParams);
    QCOMPARE(rail.items.size(), 1);
    const HomeMediaItem &card = rail.items[0];
    QCOMPARE(card.id, QStringLiteral("fallback-1"));
    QCOMPARE(card.title, QStringLiteral("Tarvio TV"));
    QVERIFY(!card.posterUrl.isNull() || card.posterUrl.isEmpty());
    QCOMPARE(card.posterUrl, QString());
    QVERIFY(!card.postId);
    QCOMPARE(orNone(card.description), QStringLiteral("داده صفحه اصلی دریافت نشد. اتصال سرور را بررسی کنید."));
    QCOMPARE(orNone(card.metaLine), QStringLiteral("سینما و سریال"));
    // The fallback card carries just the texts checked above; the rest must be absent and not
    // merely empty.
    QVERIFY(!card.faName && !card.ratingText && !card.year && !card.releaseYear && !card.backdropUrl
            && !card.seasonLabel && !card.episodeLabel && !card.genre);

    // The rails read on their own get the same fallback, not an empty list.
    const QList<HomeRail> rails = parser.parseRails(payload);
    QCOMPARE(rails.size(), 1);
    QCOMPARE(rails[0].id, QStringLiteral("fallback-featured"));
}

void TestHomeParser::widgetListLocation_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("railTitle");
    // The rail's title names the place where the list stands, so the title that comes out tells
    // which list was read.
    const QString rail = QStringLiteral(R"({"title": "%1", "data": [{"title": "c"}]})");
    // "data" comes first in the text, yet the root list is taken: the rank of the places decides,
    // not their order in the answer.
    QTest::newRow("root wins over data") << QStringLiteral(R"({"data": {"home_widgets": [%1]}, "home_widgets": [%2]})")
                                                .arg(rail.arg("data"), rail.arg("root"))
                                         << "root";
    // A root entry that is no list does not end the search; the next place is tried.
    QTest::newRow("root not a list: data")
        << QStringLiteral(R"({"home_widgets": 5, "data": {"home_widgets": [%1]}})").arg(rail.arg("data")) << "data";
    QTest::newRow("data without a list: result")
        << QStringLiteral(R"({"data": {"home_widgets": null}, "result": {"home_widgets": [%1]}})")
               .arg(rail.arg("result"))
        << "result";
    // A wrapper has to be an object. "data" is a list here, so the search goes on to "result".
    QTest::newRow("data is a list: result")
        << QStringLiteral(R"({"data": [1], "result": {"home_widgets": [%1]}})").arg(rail.arg("result")) << "result";
    QTest::newRow("then home")
        << QStringLiteral(R"({"result": "x", "home": {"home_widgets": [%1]}})").arg(rail.arg("home")) << "home";
    // "payload" is not among the places looked at, so the expected title is that of the fallback
    // rail.
    QTest::newRow("not under other keys")
        << QStringLiteral(R"({"payload": {"home_widgets": [%1]}})").arg(rail.arg("payload")) << "پیشنهادی برای شما";
}

void TestHomeParser::widgetListLocation()
{
    QFETCH(QString, payload);
    QFETCH(QString, railTitle);
    const QList<HomeRail> rails = HomeParser().parseRails(payload);
    QCOMPARE(rails.size(), 1);
    QCOMPARE(rails[0].title, railTitle);
}

void TestHomeParser::mixedFeedInOrder()
{
    const QString payload = fixture(QStringLiteral("mixed_feed.json"));
    const HomeParser parser;
    const QList<HomeFeedSection> sections = parser.parseSections(payload);
    QVERIFY(sectionsWellFormed(sections));
    QCOMPARE(sections.size(), 4); // the number and the empty rail add nothing
    QCOMPARE(sections[0].type, HomeFeedSectionType::rail);
    QCOMPARE(sections[1].type, HomeFeedSectionType::text);
    QCOMPARE(sections[1].textWidget->text, QStringLiteral("سرویس امشب به روز می‌شود."));
    // The id joins the widget's kind and its place in the answer's list. It says 4 although this
    // is section 2, because the entries that gave no section are counted.
    QCOMPARE(sections[2].homeRail->id, QStringLiteral("series_update-4"));
    QCOMPARE(sections[2].homeRail->layout, HomeRailLayout::updatedSeriesGrid);
    QCOMPARE(sections[3].homeRail->id, QStringLiteral("rail-5"));
    // Without a heading the rail is named by its place counted from one: place 5 gives "ویجت 6".
    QCOMPARE(sections[3].homeRail->title, QStringLiteral("ویجت 6"));
    QVERIFY(!sections[3].homeRail->archiveParams);

    const HomeRail &hero = *sections[0].homeRail;
    QCOMPARE(hero.id, QStringLiteral("slider-0"));
    // The parameters come out as compact JSON, without the blanks between their parts.
    QCOMPARE(orNone(hero.archiveParams), QStringLiteral(R"({"genre":"drama","sort":"new"})"));
    QCOMPARE(hero.items.size(), 2);
    QCOMPARE(hero.items[0].id, QStringLiteral("101-0"));
    QCOMPARE(hero.items[1].id, QStringLiteral("102-2")); // the string at index 1 still counts
    QCOMPARE(hero.items[1].title, QStringLiteral("فروشنده"));
    QCOMPARE(hero.items[1].posterUrl, QString());

    const QList<HomeRail> rails = parser.parseRails(payload);
    // One fewer than the sections: the text notice is no rail.
    QCOMPARE(rails.size(), 3);
    // parseFeed gives sections and rails from one call; both must agree with what the two separate
    // calls return.
    const HomeParser::Feed feed = parser.parseFeed(payload);
    QCOMPARE(feed.sections.size(), sections.size());
    for (qsizetype i = 0; i < rails.size(); ++i) {
        QCOMPARE(rails[i].id, feed.rails[i].id);
        QCOMPARE(rails[i].items.size(), feed.rails[i].items.size());
    }
    QCOMPARE(rails[0].id, sections[0].homeRail->id);
    QCOMPARE(rails[2].id, sections[3].homeRail->id);
}

void TestHomeParser::railIdsAndHeadings_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    const QString cards = QStringLiteral(R"("data": [{"title": "c"}])");
    // The number takes place 0 though it gives nothing, so the rail is at place 1: its id is
    // "rail-1" and its heading, counted from one, "ویجت 2".
    QTest::newRow("skipped number counts") << QStringLiteral(R"({"home_widgets": [3, {%1}]})").arg(cards) << "rail-1"
                                           << "ویجت 2";
    QTest::newRow("kind lower-cased and trimmed")
        << QStringLiteral(R"({"home_widgets": [{"type": " Slider ", "title": "t", %1}]})").arg(cards) << "slider-0"
        << "t";
    // A blank title counts as missing, and the widget's text becomes the heading.
    QTest::newRow("heading from text")
        << QStringLiteral(R"({"home_widgets": [{"title": "  ", "text": "from text", %1}]})").arg(cards) << "rail-0"
        << "from text";
    // A number used as a heading keeps its decimal part: 7.0 becomes "7.0" and not "7".
    QTest::newRow("numeric title") << QStringLiteral(R"({"home_widgets": [{"title": 7.0, %1}]})").arg(cards) << "rail-0"
                                   << "7.0";
}

void TestHomeParser::railIdsAndHeadings()
{
    QFETCH(QString, payload);
    QFETCH(QString, id);
    QFETCH(QString, title);
    const QList<HomeRail> rails = HomeParser().parseRails(payload);
    QCOMPARE(rails.size(), 1);
    QCOMPARE(rails[0].id, id);
    QCOMPARE(rails[0].title, title);
}

void TestHomeParser::textNotices_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("isNotice");
    QTest::addColumn<QString>("text");
    QTest::newRow("type with spaces and capital") << R"({"type": " Text ", "text": "hello"})" << true << "hello";
    // The title is enough to make this a notice, but it is not moved into the text, which stays
    // empty.
    QTest::newRow("title only: empty text") << R"({"type": "text", "title": "heading"})" << true << "";
    QTest::newRow("title not kept") << R"({"type": "TEXT", "title": "heading", "text": " body "})" << true << "body";
    // Without a type the widget is read as a rail, and its text serves as the heading, which the
    // test checks as "hello".
    QTest::newRow("no type is a rail") << R"({"text": "hello", "data": [{"title": "c"}]})" << false << "";
}

void TestHomeParser::textNotices()
{
    QFETCH(QString, widget);
    QFETCH(bool, isNotice);
    QFETCH(QString, text);
    const QList<HomeFeedSection> sections =
        HomeParser().parseSections(QStringLiteral(R"({"home_widgets": [%1]})").arg(widget));
    QCOMPARE(sections.size(), 1);
    QVERIFY(sectionsWellFormed(sections));
    // Compares two truth values, so a row can also say that its widget is not a notice.
    QCOMPARE(sections[0].type == HomeFeedSectionType::text, isNotice);
    if (isNotice) {
        QCOMPARE(sections[0].textWidget->text, text);
        // A feed of notices only has no rails (and no fallback rail).
        QVERIFY(HomeParser().parseRails(QStringLiteral(R"({"home_widgets": [%1]})").arg(widget)).isEmpty());
    } else {
        QCOMPARE(sections[0].homeRail->title, QStringLiteral("hello"));
    }
}

void TestHomeParser::layouts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("grid");
    // Either the title or the kind can ask for the grid. A title must hold both the word for
    // series and the one for updated; here the kind is the plain "rail".
    QTest::newRow("title with both words") << "rail"
                                           << "سریال‌های بروز شده" << true;
    QTest::newRow("series_update kind") << "series_update"
                                        << "تازه‌ها" << true;
    // The kind needs to contain the word only somewhere, and its case does not matter.
    QTest::newRow("kind containing updated") << "Updated_Series"
                                             << "x" << true;
    QTest::newRow("serial_update kind") << "home_serial_update"
                                        << "x" << true;
    // The title speaks of series but not of an update, so the rail stays a row.
    QTest::newRow("only one word") << "rail"
                                   << "سریال‌های جدید" << false;
    QTest::newRow("plain") << "slider"
                           << "Films" << false;
}

void TestHomeParser::layouts()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, grid);
    // kind and title go into a JSON string as they are, so a row must not use quotes or
    // backslashes.
    const QString payload =
        QStringLiteral(R"({"home_widgets": [{"type": "%1", "title": "%2", "data": [{"title": "c"}]}]})")
            .arg(kind, title);
    const QList<HomeRail> rails = HomeParser().parseRails(payload);
    QCOMPARE(rails[0].layout, grid ? HomeRailLayout::updatedSeriesGrid : HomeRailLayout::row);
}

void TestHomeParser::fullCard()
{
    // A card with the known keys filled in, so that each field can be traced to its key. "extra"
    // is a key that gives nothing and must do no harm.
    const HomeMediaItem c = onlyCard(oneCard(QStringLiteral(
        R"({"postID": 2381, "title": " Dark ", "fa_name": "تاریکی", "thumbnail": "cdn.example/p.png", "wallpaper": "cdn.example/b.png",
            "release": "2017-12-01", "imdb_rate": 8.7, "vote": "1350", "fa_plot": "داستان", "genre": "درام",
            "country": "آلمان", "stars": "Louis Hofmann", "director": "Baran bo Odar", "writer": "Jantje Friese",
            "time": "60 دقیقه", "season": "2", "part": "8", "extra": "ignored"})")));
    // The id joins the post id and the card's place in its rail, so the same title at two places
    // gets two ids.
    QCOMPARE(c.id, QStringLiteral("2381-0"));
    QCOMPARE(c.title, QStringLiteral("Dark"));
    QCOMPARE(c.posterUrl, QStringLiteral("cdn.example/p.png"));
    QCOMPARE(c.postId, std::optional<qint64>(2381));
    QCOMPARE(orNone(c.faName), QStringLiteral("تاریکی"));
    QCOMPARE(orNone(c.description), QStringLiteral("داستان"));
    // Each server text is isolated in the composed line.
    QCOMPARE(orNone(c.metaLine),
             QStringLiteral("\u20682017-12-01\u2069 \u2022 \u2068درام\u2069 \u2022 IMDB \u20688.7\u2069"));
    // The IMDb rate is used although there is a vote as well; the vote is kept as its own text.
    QCOMPARE(orNone(c.ratingText), QStringLiteral("8.7/10"));
    QCOMPARE(orNone(c.vote), QStringLiteral("1350"));
    QCOMPARE(orNone(c.genre), QStringLiteral("درام"));
    QCOMPARE(orNone(c.country), QStringLiteral("آلمان"));
    QCOMPARE(orNone(c.stars), QStringLiteral("Louis Hofmann"));
    QCOMPARE(orNone(c.director), QStringLiteral("Baran bo Odar"));
    QCOMPARE(orNone(c.writer), QStringLiteral("Jantje Friese"));
    QCOMPARE(orNone(c.durationText), QStringLiteral("60 دقیقه"));
    // The year is taken out of the release date "2017-12-01", while the composed line above shows
    // the whole date.
    QCOMPARE(orNone(c.year), QStringLiteral("2017"));
    QCOMPARE(orNone(c.releaseYear), QStringLiteral("2017"));
    // The label is the word for season followed by the number; the next line does the same for the
    // episode with "part".
    QCOMPARE(orNone(c.seasonLabel), QStringLiteral("فصل 2"));
    QCOMPARE(orNone(c.episodeLabel), QStringLiteral("قسمت 8"));
    QCOMPARE(orNone(c.backdropUrl), QStringLiteral("cdn.example/b.png"));
}

void TestHomeParser::cardKeyFallbacks()
{
    // The first two entries are no cards but take places 0 and 1, so the three cards stand at
    // places 2, 3 and 4.
    const QList<HomeRail> rails = HomeParser().parseRails(QStringLiteral(
        R"({"home_widgets": [{"title": "r", "data": ["s", 1, {"fa_name": " نام "}, {"title": "", "vote": "6"}, {"release": "x"}]}]})"));
    const QList<HomeMediaItem> &items = rails[0].items;
    QCOMPARE(items.size(), 3);
    // Without a post id the id starts with "x"; the place after it still tells such cards of one
    // rail apart.
    QCOMPARE(items[0].id, QStringLiteral("x-2"));
    // The Persian name, trimmed, steps in for the missing title and is kept in its own field too.
    QCOMPARE(items[0].title, QStringLiteral("نام"));
    QCOMPARE(orNone(items[0].faName), QStringLiteral("نام"));
    QCOMPARE(items[0].posterUrl, QString());
    QCOMPARE(orNone(items[0].description), QStringLiteral("اطلاعات تکمیلی این عنوان به زودی نمایش داده می شود"));
    // With no release, genre or rate there is nothing to compose, so a general text is used. The
    // description above has its own such text.
    QCOMPARE(orNone(items[0].metaLine), QStringLiteral("فیلم و سریال"));
    QVERIFY(!items[0].ratingText && !items[0].year && !items[0].backdropUrl);
    // An empty title and no Persian name give a title numbered from one: place 3 becomes "Untitled
    // 4".
    QCOMPARE(items[1].title, QStringLiteral("Untitled 4"));
    QCOMPARE(orNone(items[1].ratingText), QStringLiteral("6.0/10")); // the vote when there is no IMDb rate
    QCOMPARE(items[2].title, QStringLiteral("Untitled 5"));
    // A single part stands as it is, without the isolating marks that fullCard expects around each
    // of several parts.
    QCOMPARE(orNone(items[2].metaLine), QStringLiteral("x"));
    // The release "x" is good enough to show in the line but holds no year.
    QVERIFY(!items[2].year && !items[2].releaseYear);
}

void TestHomeParser::postIdAndKey_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("postId"); // kNone: absent
    QTest::newRow("integer") << "2381"
                             << "2381-0" << qint64(2381);
    QTest::newRow("text abc") << "\"abc\""
                              << "abc-0" << kNone;
    // The card's id keeps the blanks of the raw text, while the post id is read from the trimmed
    // number.
    QTest::newRow("text kept untrimmed") << "\" 42 \""
                                         << " 42 -0" << qint64(42);
    // The fraction is cut off and not rounded: 12.9 gives 12, and -3.7 below gives -3 and not -4.
    // The card's id keeps the number as written.
    QTest::newRow("real truncated") << "12.9"
                                    << "12.9-0" << qint64(12);
    QTest::newRow("integral real") << "7.0"
                                   << "7.0-0" << qint64(7);
    QTest::newRow("negative real") << "-3.7"
                                   << "-3.7-0" << qint64(-3);
    // Text in hexadecimal is read as a number: 0x1F is 16 + 15 = 31.
    QTest::newRow("hex text") << "\"0x1F\""
                              << "0x1F-0" << qint64(31);
    QTest::newRow("signed text") << "\"-7\""
                                 << "-7-0" << qint64(-7);
    // Persian digits give no post id, unlike in ratings, seasons and years, where they are read.
    QTest::newRow("Persian digits not read") << "\"۱۲\""
                                             << "۱۲-0" << kNone;
    QTest::newRow("boolean") << "true"
                             << "true-0" << kNone;
    // A null counts as missing, so the id starts with "x" as for a card without the key. A
    // boolean, by contrast, is kept as the text "true".
    QTest::newRow("null") << "null"
                          << "x-0" << kNone;
    // Twenty digits do not fit into 64 bits. The post id is then absent, neither cut nor wrapped,
    // and the card's id still holds the text.
    QTest::newRow("too large") << "\"99999999999999999999\""
                               << "99999999999999999999-0" << kNone;
}

void TestHomeParser::postIdAndKey()
{
    QFETCH(QString, raw);
    QFETCH(QString, id);
    QFETCH(qint64, postId);
    // The raw column goes in as it stands, so a row for a text has to bring its own JSON quotes.
    const HomeMediaItem c = onlyCard(oneCard(QStringLiteral(R"({"postID": %1, "title": "t"})").arg(raw)));
    QCOMPARE(c.id, id);
    QCOMPARE(c.postId, postId == kNone ? std::nullopt : std::optional<qint64>(postId));
}

void TestHomeParser::ratings_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("rating");
    // The Persian digit is read, but the Arabic decimal separator ends the number, so 7 is what
    // remains.
    QTest::newRow("Arabic decimal separator") << R"("imdb_rate": "۷٫۸")"
                                              << "7.0/10";
    // Ratings are held within 0 and 10: 12 becomes 10.0 here and -3 becomes 0.0 in the next row.
    QTest::newRow("above ten") << R"("imdb_rate": "12")"
                               << "10.0/10";
    QTest::newRow("below zero") << R"("imdb_rate": "-3")"
                                << "0.0/10";
    // 7.25 can be held exactly in binary, so it is a true tie between 7.2 and 7.3 and goes up.
    QTest::newRow("exact tie rounds up") << R"("imdb_rate": 7.25)"
                                         << "7.3/10";
    // The nearest double to 7.35 lies just below it, so it is nearer to 7.3 and no tie. The same
    // holds for 9.95 below, which gives 9.9 and not 10.0.
    QTest::newRow("not a tie in binary") << R"("imdb_rate": "7.35")"
                                         << "7.3/10";
    QTest::newRow("tie up to the next whole") << R"("imdb_rate": "9.95")"
                                              << "9.9/10";
    QTest::newRow("9.96 carries") << R"("imdb_rate": "9.96")"
                                  << "10.0/10";
    QTest::newRow("integer") << R"("imdb_rate": 8)"
                             << "8.0/10";
    // The first number in the text is taken; the 10 further on is not looked at.
    QTest::newRow("text around") << R"("imdb_rate": "IMDb: 7.5 of 10k")"
                                 << "7.5/10";
    // A vote may be a count of votes and not a mark. 1350 is treated like any number above ten and
    // comes out as 10.0.
    QTest::newRow("vote count rates ten") << R"("vote": "1350")"
                                          << "10.0/10";
    // The first key that is not blank decides, even if it holds no number: "N/A" gives no rating,
    // and the vote of 7 is not tried.
    QTest::newRow("first present decides") << R"("imdb_rate": "N/A", "vote": "7")"
                                           << "<none>";
    QTest::newRow("blank rate falls to vote") << R"("imdb_rate": "  ", "vote": "6.5")"
                                              << "6.5/10";
    QTest::newRow("none") << R"("title": "t")"
                          << "<none>";
}

void TestHomeParser::ratings()
{
    QFETCH(QString, keys);
    QFETCH(QString, rating);
    // A row lists just the card's keys and the braces are added here. The cards have no title in
    // most rows, which does not stop them from being read.
    QCOMPARE(orNone(onlyCard(oneCard(QLatin1Char('{') + keys + QLatin1Char('}'))).ratingText), rating);
}

void TestHomeParser::seasonAndEpisodeLabels_data()
{
    QTest::addColumn<QString>("season");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("seasonLabel");
    QTest::addColumn<QString>("episodeLabel");
    // The number is kept as it was written, with its leading zero, and a minus sign before it is
    // taken as part of it: "E-2" gives -2.
    QTest::newRow("leading zero and sign") << "\"01\""
                                           << "\"E-2\""
                                           << "فصل 01"
                                           << "قسمت -2";
    // The first number is used for both labels, so the episode label reads 02 and not 05 when
    // "part" holds the whole code.
    QTest::newRow("code") << "\"S02E05\""
                          << "\"S02E05\""
                          << "فصل 02"
                          << "قسمت 02";
    // Persian digits come out as ASCII digits in the label.
    QTest::newRow("Persian digits") << "\"فصل ۳\""
                                    << "\"قسمت ۱۲\""
                                    << "فصل 3"
                                    << "قسمت 12";
    QTest::newRow("numbers") << "2"
                             << "1.5"
                             << "فصل 2"
                             << "قسمت 1.5";
    // A text without a number gives no label at all, and neither does null; the word for season is
    // not shown by itself.
    QTest::newRow("no token") << "\"ویژه\""
                              << "null"
                              << "<none>"
                              << "<none>";
}

void TestHomeParser::seasonAndEpisodeLabels()
{
    QFETCH(QString, season);
    QFETCH(QString, part);
    QFETCH(QString, seasonLabel);
    QFETCH(QString, episodeLabel);
    const HomeMediaItem c = onlyCard(oneCard(QStringLiteral(R"({"season": %1, "part": %2})").arg(season, part)));
    QCOMPARE(orNone(c.seasonLabel), seasonLabel);
    QCOMPARE(orNone(c.episodeLabel), episodeLabel);
}

void TestHomeParser::years_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("year");
    QTest::newRow("date") << "\"2019-05-01\""
                          << "2019";
    // A year of the solar calendar, 1399 here, is not taken for a release year. Neither is 1850 in
    // the last row.
    QTest::newRow("solar year") << "\"۱۳۹۹\""
                                << "<none>";
    QTest::newRow("Persian digits") << "\"سال ۲۰۱۰\""
                                    << "2010";
    QTest::newRow("number") << "1999"
                            << "1999";
    // The four digits must stand alone: a letter right before them or a fifth digit, as in the row
    // after, rules them out.
    QTest::newRow("letter before") << "\"a2019\""
                                   << "<none>";
    QTest::newRow("five digits") << "\"20190\""
                                 << "<none>";
    // The search goes on after a number that does not qualify: 1999 is joined to a letter, and
    // 2001 between the brackets is taken.
    QTest::newRow("second one stands alone") << "\"x1999 (2001)\""
                                             << "2001";
    QTest::newRow("other century") << "\"1850\""
                                   << "<none>";
}

void TestHomeParser::years()
{
    QFETCH(QString, release);
    QFETCH(QString, year);
    const HomeMediaItem c = onlyCard(oneCard(QStringLiteral(R"({"release": %1})").arg(release)));
    QCOMPARE(orNone(c.year), year);
    QCOMPARE(orNone(c.releaseYear), year);
}

// The texts that cards share, and what is made of them (the meta line, the rating, the year), are
// made once per feed: every card of a feed still reads exactly as it does alone, whatever came
// before it. Texts too long to share (the long release dates) and values that are no text come
// right after cards whose results were kept.
void TestHomeParser::cardsOfOneFeedReadAsAlone()
{
    // Puts 200 characters in front of the part that differs, so the long texts below agree at the
    // start and differ only near the end.
    const QString longPad(200, u'x');
    // Neighbouring cards repeat some texts and change one thing: the vote, a missing rate, the
    // same date as a genre instead of a release, blanks around a text, or an escaped spelling. A
    // result kept under too short or too loose a key would show up in the next card.
    const QStringList cards = {
        R"({"release": "2017-12-01", "genre": "درام", "imdb_rate": "8.7", "vote": "1"})",
        R"({"release": "2017-12-01", "genre": "درام", "imdb_rate": "8.7", "vote": "2"})",
        R"({"release": "2017-12-01", "genre": "درام", "vote": "7.25"})",
        R"({"release": "2017-12-01", "imdb_rate": 8.7})",
        R"({"release": "2017-12-01"})",
        R"({"genre": "2017-12-01"})",
        R"({"release": " 2017-12-01 ", "genre": "درام ", "imdb_rate": " 8.7"})",
        R"({"release": "\u0031\u0039\u0039\u0039", "imdb_rate": "۸٫۷"})",
        QStringLiteral(R"({"release": "%1 2001", "imdb_rate": "%1 6.1"})").arg(longPad),
        QStringLiteral(R"({"release": "%1 2002", "imdb_rate": "%1 6.2"})").arg(longPad),
        QStringLiteral(R"({"release": "%1 2001", "imdb_rate": "%1 6.1"})").arg(longPad),
        R"({"release": "", "genre": " ", "imdb_rate": null, "vote": 5})",
        R"({"release": 2003, "genre": ["درام"], "imdb_rate": true})",
        R"({"release": "1999", "genre": "کمدی", "imdb_rate": "9"})",
    };
    const QList<HomeRail> rails = HomeParser().parseRails(
        QStringLiteral(R"({"home_widgets": [{"title": "r", "data": [%1]}]})").arg(cards.join(u',')));
    QCOMPARE(rails.size(), 1);
    const QList<HomeMediaItem> &items = rails[0].items;
    // No card may be dropped, or the places compared below would no longer match.
    QCOMPARE(items.size(), cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // The card is read by a new parser in a payload of its own, so nothing made for an earlier
        // card can reach it.
        const HomeMediaItem alone = onlyCard(oneCard(cards[i]));
        const QByteArray where = "card " + QByteArray::number(i);
        // The comparison runs in a loop, so the message has to name the card and show what it got.
        QVERIFY2(items[i].metaLine == alone.metaLine,
                 QByteArray(where + ": " + orNone(items[i].metaLine).toUtf8()).constData());
        QVERIFY2(items[i].ratingText == alone.ratingText,
                 QByteArray(where + ": " + orNone(items[i].ratingText).toUtf8()).constData());
        QVERIFY2(items[i].year == alone.year && items[i].releaseYear == alone.releaseYear, where);
        QVERIFY2(items[i].genre == alone.genre, where);
    }
    // Fixed values for the long texts: the loop compares two readings and would not see a mistake
    // that both make. Cards 9 and 10 differ from their neighbours only after the shared 200
    // characters.
    QCOMPARE(orNone(items[9].year), QStringLiteral("2002"));
    QCOMPARE(orNone(items[9].ratingText), QStringLiteral("6.2/10"));
    QCOMPARE(orNone(items[10].year), QStringLiteral("2001"));
}

void TestHomeParser::archiveParams_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("params");
    // The keys keep the order of the answer, "genre" before "a"; only the blanks between the parts
    // go.
    QTest::newRow("object compact, key order") << R"({"genre": "drama", "a": [1, 2]})"
                                               << R"({"genre":"drama","a":[1,2]})";
    // An empty object is still a value and is kept, unlike the blank text below, which counts as
    // absent.
    QTest::newRow("empty object") << "{}"
                                  << "{}";
    // A text is trimmed and passed on as it is; it does not have to be JSON.
    QTest::newRow("text trimmed") << R"(" genre=drama ")"
                                  << "genre=drama";
    QTest::newRow("blank text") << R"("   ")"
                                << "<none>";
    QTest::newRow("null") << "null"
                          << "<none>";
    QTest::newRow("number") << "12"
                            << "12";
    // Numbers must come out as they went in: 1.0 does not become 1, and 0.1 does not grow a tail
    // of digits.
    QTest::newRow("real numbers") << R"({"rate": 7.5, "n": 1.0, "f": 0.1})"
                                  << R"({"rate":7.5,"n":1.0,"f":0.1})";
    // false is a value like any other and not a sign that the parameters are missing.
    QTest::newRow("boolean") << "false"
                             << "false";
}

void TestHomeParser::archiveParams()
{
    QFETCH(QString, value);
    QFETCH(QString, params);
    const QList<HomeRail> rails = HomeParser().parseRails(
        QStringLiteral(R"({"home_widgets": [{"title": "r", "s_params": %1, "data": [{"title": "c"}]}]})").arg(value));
    QCOMPARE(orNone(rails[0].archiveParams), params);
}

void TestHomeParser::numberedObjectsAreNoLists()
{
    // The widget list and a rail's cards are arrays; an object keyed "0", "1", … is no list.
    const QList<HomeFeedSection> widgets = HomeParser().parseSections(
        QStringLiteral(R"({"home_widgets": {"0": {"title": "r", "data": [{"title": "a"}]}}})"));
    // No widget is read from the object, so the fallback rail stands here and not the one titled
    // "r".
    QCOMPARE(widgets.size(), 1);
    QCOMPARE(widgets[0].homeRail->id, QStringLiteral("fallback-featured"));

    const QList<HomeRail> rails = HomeParser().parseRails(QStringLiteral(
        R"({"home_widgets": [{"title": "numbered", "data": {"0": {"title": "a"}}}, {"title": "kept", "data": [{"title": "b"}]}]})"));
    // Only the rail whose data is no list drops out; the one after it is still read.
    QCOMPARE(rails.size(), 1);
    QCOMPARE(rails[0].title, QStringLiteral("kept"));
}

void TestHomeParser::notJsonThrows()
{
    // A page of HTML, such as a busy server may send, throws instead of giving the fallback rail,
    // so a caller can tell it from an empty feed. The JSON cut short below does the same.
    QVERIFY_THROWS_EXCEPTION(FormatError, HomeParser().parseSections(QStringLiteral("<html>busy</html>")));
    QVERIFY_THROWS_EXCEPTION(FormatError, HomeParser().parseRails(QStringLiteral("{\"home_widgets\": [")));
}

void TestHomeParser::bytesReadAsTheParsedValue_data()
{
    // The feed is read from the answer's bytes as they are walked, without its parsed value; what it
    // gives must be what the parsed value gives, field for field.
    QTest::addColumn<QByteArray>("payload");
    const QByteArray card = R"({"postID": 7, "title": "T", "fa_name": "ن", "thumbnail": "p", "release": "2001-01-01",
        "imdb_rate": "7.25", "genre": "g", "season": "فصل ۲", "part": "3"})";
    // Wraps the given cards in a rail, or the full card above when given none. The return type is
    // spelt out because joining byte arrays with + may yield a builder that refers to temporaries,
    // which must not leave the lambda.
    const auto rail = [&card](const QByteArray &cards) -> QByteArray {
        return QByteArray(R"({"title": "r", "data": [)") + (cards.isEmpty() ? card : cards) + "]}";
    };
    QTest::newRow("root list") << QByteArray(R"({"home_widgets": [)") + rail({}) + "]}";
    // A parsed object keeps the last of two equal keys, so the 5 replaces the list and "data" is
    // used. A reader walking the bytes has to give up the list it has already read.
    QTest::newRow("root list, then not a list") << QByteArray(R"({"home_widgets": [)") + rail({})
            + R"(], "home_widgets": 5, "data": {"home_widgets": [{"title": "d", "data": [{"title": "x"}]}]}})";
    QTest::newRow("not a list, then the root list")
        << QByteArray(R"({"home_widgets": {"a": 1}, "home_widgets": [)") + rail({}) + "]}";
    QTest::newRow("an empty root list wins")
        << QByteArray(R"({"home_widgets": [], "data": {"home_widgets": [)") + rail({}) + "]}}";
    // The second "data" replaces the first as a whole. It is no object, so the feed comes from
    // "home", although a list was met before it.
    QTest::newRow("data, then data that is no object") << QByteArray(R"({"data": {"home_widgets": [)") + rail({})
            + R"(]}, "data": 3, "home": {"home_widgets": [)" + rail(R"({"title": "h"})") + "]}}";
    QTest::newRow("data twice, the last without a list")
        << QByteArray(R"({"data": {"home_widgets": [)") + rail({}) + R"(]}, "data": {"x": [1]}})";
    // "home" comes first in the text but ranks after "result", so the reader cannot settle for the
    // first wrapper it meets.
    QTest::newRow("result before home") << QByteArray(R"({"home": {"home_widgets": [)") + rail(R"({"title": "h"})")
            + R"(]}, "result": {"home_widgets": [)" + rail({}) + "]}}";
    QTest::newRow("list twice in a wrapper") << QByteArray(R"({"result": {"home_widgets": [)") + rail({})
            + R"(], "home_widgets": [)" + rail(R"({"title": "second"})") + "]}}";
    QTest::newRow("wrapper deeper is not looked at")
        << QByteArray(R"({"x": {"data": {"home_widgets": [)") + rail({}) + "]}}}";
    QTest::newRow("root a list") << QByteArray("[") + rail({}) + "]";
    QTest::newRow("root a text") << QByteArray(R"("home_widgets")");
    QTest::newRow("entries that are no objects") << QByteArray(R"({"home_widgets": [1, "w", null, [)") + rail({})
            + "], " + rail(R"(2, [3], {"title": "c"}, "x")") + "]}";
    // The type stands before and after the title with different values. What the widget is can be
    // settled only at its end, and the cards of the first "data" must not remain.
    QTest::newRow("widget keys twice") << QByteArray(R"({"home_widgets": [{"type": "text", "title": "a", "type": "rail",
        "title": "b", "data": [{"title": "first"}], "data": [{"title": "second"}, {"title": "third"}]}]})");
    // The later "data" is no list and takes the place of the cards already read, which leaves the
    // rail without any.
    QTest::newRow("cards, then data that is no list")
        << QByteArray(R"({"home_widgets": [{"title": "r", "data": [{"title": "c"}], "data": {"0": {"title": "d"}}}]})");
    QTest::newRow("text widgets") << QByteArray(
        R"({"home_widgets": [{"type": "TEXT", "text": "a", "data": [{"title": "c"}]},
        {"type": "text"}, {"type": "text", "title": 5}, {"type": 1, "title": "n", "data": [{"title": "c"}]}]})");
    // A later value replaces an earlier one even when it is null: the genre "g" must be gone, and
    // the post id comes from "0x1f", which is 31.
    QTest::newRow("card keys twice") << QByteArray(R"({"home_widgets": [{"title": "r", "data": [{"title": "a",
        "postID": 1, "title": "b", "postID": "0x1f", "genre": "g", "genre": null}]}]})");
    QTest::newRow("card keys in another order") << QByteArray(R"({"home_widgets": [{"title": "r", "data": [{"part": "2",
        "time": "90", "genre": "g", "postID": 3, "release": "1999", "title": "t", "fa_plot": "p"}]}]})");
    QTest::newRow("escapes in keys and texts") << QByteArray(R"({"home_\u0077idgets": [{"t\u0069tle": "r\n\u0633",
        "data": [{"post\u0049D": 4, "fa_name": "\u0646\u0634\t", "genre": "\u0067", "release": "\u0032\u0030\u0031\u0030",
        "thumbnail": "a\/b"}]}]})");
    QTest::newRow("surrogate escapes") << QByteArray(R"({"home_widgets": [{"title": "\ud83d\ude00 \ud83d",
        "data": [{"title": "\ude00x", "genre": "\ud83d"}]}]})");
    // Lists and objects stand where a text or a number is looked for. One of them repeats a key
    // inside, which counts if the value is written out as text.
    QTest::newRow("values that are lists and objects") << QByteArray(R"({"home_widgets": [{"title": {"a": [1, "b"]},
        "text": [1, 2.5], "data": [{"title": ["x", {"y": null}], "postID": {"a": 1}, "thumbnail": [],
        "season": [1, 2], "genre": {"k": "v", "k": "w"}, "imdb_rate": [8.1], "release": {"y": 2001}}]}]})");
    // The parameters are written out again as text, so number forms such as 1.0, 1e2 and -0 and
    // the repeated key "b" must come out alike in both readings.
    QTest::newRow("archive parameters") << QByteArray(R"({"home_widgets": [{"title": "r", "s_params": {"b": 1.0,
        "a": [1e2, -0, true, null, "x"], "b": {"c": 2}}, "data": [{"title": "c"}]}, {"title": "s", "s_params": " q ",
        "data": [{"title": "c"}]}, {"title": "n", "s_params": 12, "data": [{"title": "c"}]}, {"title": "z",
        "s_params": null, "data": [{"title": "c"}]}]})");
    // Among the ids are the largest signed 64-bit number, which still fits a post id, and the
    // largest unsigned one, which does not.
    QTest::newRow("ids of every kind") << QByteArray(R"({"home_widgets": [{"title": "r", "data": [{"postID": -5},
        {"postID": 18446744073709551615}, {"postID": 2.5}, {"postID": " 42 "}, {"postID": "0X1f"}, {"postID": true},
        {"postID": null}, {}, {"postID": 9223372036854775807}]}]})");
    QTest::newRow("numbers as texts") << QByteArray(R"({"home_widgets": [{"title": 12, "data": [{"title": 1.5,
        "vote": 7, "imdb_rate": 8, "release": 2001, "season": 3, "part": 1e1, "time": false, "fa_plot": " "}]}]})");
    QTest::newRow("texts with wide spaces and a mark") << QByteArray(
        "{\"home_widgets\": [{\"title\": \"\xC2\xA0r\xE3\x80\x80\", \"data\": [{\"title\": \"\xEF\xBB\xBF \", "
        "\"genre\": \" \xEF\xBB\xBFg\"}]}]}");
    // Two cards with the same genre of 200 characters, past the length up to which texts are
    // shared.
    QTest::newRow("a text past the shared length")
        << QByteArray(R"({"home_widgets": [{"title": "r", "data": [{"genre": ")") + QByteArray(200, 'g') + "\"}, "
            + R"({"genre": ")" + QByteArray(200, 'g') + "\"}]}]}";
    // Values under keys that are not used still have to be passed over correctly, here 500 nested
    // lists. The "home_widgets" inside "z" must not be taken for a feed.
    QTest::newRow("deep values passed over") << QByteArray(R"({"home_widgets": [{"title": "r", "x": )")
            + QByteArray(500, '[') + QByteArray(500, ']')
            + R"(, "data": [{"title": "c", "y": {"a": {"b": [{"c": "d"}]}}}]}], "z": {"home_widgets": 1}})";
    QTest::newRow("white space around") << QByteArray(" \n\t{\"home_widgets\": []}\r\n ");
    // From here on come answers that are broken as a whole or in part. What counts is that both
    // readings agree, be it on a feed or on "refused".
    QTest::newRow("text after the value") << QByteArray(R"({"home_widgets": []} x)");
    QTest::newRow("two values") << QByteArray(R"({} {})");
    QTest::newRow("cut short") << QByteArray(R"({"home_widgets": [{"title": "r")");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a byte order mark before") << QByteArray("\xEF\xBB\xBF{}");
    QTest::newRow("bad UTF-8 in a card") << QByteArray(
        "{\"home_widgets\": [{\"title\": \"r\", \"data\": [{\"title\": \"a\xC0\x80\"}]}]}");
    // The broken bytes stand in a key that the feed does not use. A reader that skips it still has
    // to judge the bytes as the parser does, or the two results would differ.
    QTest::newRow("bad UTF-8 in a key passed over") << QByteArray("{\"x\xED\xA0\x80\": 1, \"home_widgets\": []}");
    QTest::newRow("bad UTF-8 in a value passed over")
        << QByteArray("{\"x\": \"\xF4\x90\x80\x80\", \"home_widgets\": []}");
    QTest::newRow("a sequence cut at the end of a text") << QByteArray("{\"x\": \"\xD8\", \"home_widgets\": []}");
    QTest::newRow("four-byte and three-byte texts")
        << QByteArray("{\"home_widgets\": [{\"title\": \"\xF0\x9F\x98\x80\xE2\x82\xAC\", \"data\": [{\"title\": "
                      "\"\xEF\xBF\xBF\"}]}]}");
}

void TestHomeParser::bytesReadAsTheParsedValue()
{
    QFETCH(QByteArray, payload);
    // Does not say what the right feed is, just that both ways give the same; the other tests hold
    // the fixed values.
    QCOMPARE(readFromBytes(payload), readFromValue(payload));
}

void TestHomeParser::bytesReadAsTheParsedValueMixed()
{
    // Answers put together at random from the pieces that read differently (repeated keys, values
    // of every kind where a text or a list is looked for, escapes, broken UTF-8), read both ways.
    const QByteArrayList values = {"\"t\"",     "\" \\u0074 \"", "12",          "-1.5e3", "true",     "null",
                                   "[1,\"a\"]", "{\"k\":\"v\"}", "\"\\ud83d\"", "\"۱۲\"", "\"2001\"", "{}",
                                   "[]",        "\"\xC3\x28\"",  "\"0x10\""};
    // The last key is "title" with one letter escaped, so a card can hold the same key in two
    // spellings.
    const QByteArrayList cardKeys = {"postID", "title",   "fa_name", "thumbnail", "wallpaper",  "release",  "imdb_rate",
                                     "vote",   "fa_plot", "genre",   "country",   "stars",      "director", "writer",
                                     "time",   "season",  "part",    "other",     "ti\\u0074le"};
    const QByteArrayList widgetKeys = {"title", "text", "s_params", "data", "x"};
    const QByteArrayList rootKeys = {"home_widgets", "data", "result", "home", "other"};
    // The fixed seed gives the same answers on each run, so a failure can be repeated. Adding or
    // reordering a random call changes the answers that follow it.
    QRandomGenerator random(83);
    const auto pick = [&random](const QByteArrayList &from) -> QByteArray {
        return from[random.bounded(int(from.size()))];
    };
    const auto cardOf = [&]() -> QByteArray {
        QByteArrayList entries;
        // Counts down to 0 inclusive, so there are one to eight entries. Keys are drawn
        // independently and may repeat, which is wanted here.
        for (int k = random.bounded(8); k >= 0; --k)
            entries << "\"" + pick(cardKeys) + "\": " + pick(values);
        return "{" + entries.join(", ") + "}";
    };
    const auto widgetOf = [&]() -> QByteArray {
        QByteArrayList entries;
        for (int k = random.bounded(6); k >= 0; --k) {
            // Out of six draws one gives a list of cards, one a type, and the other four a random
            // key with a random value.
            const int kind = random.bounded(6);
            if (kind == 0) {
                QByteArrayList cards;
                // One to four entries, about one in five of them a random value that may be no
                // card at all.
                for (int c = random.bounded(4); c >= 0; --c)
                    cards << (random.bounded(5) == 0 ? pick(values) : cardOf());
                entries << "\"data\": [" + cards.join(", ") + "]";
            } else if (kind == 1) {
                // Half of the types are "text", so that notices come up often enough next to
                // rails.
                entries << "\"type\": " + (random.bounded(2) ? QByteArray("\"text\"") : pick(values));
            } else {
                entries << "\"" + pick(widgetKeys) + "\": " + pick(values);
            }
        }
        return "{" + entries.join(", ") + "}";
    };
    for (int round = 0; round < 400; ++round) {
        QByteArrayList widgets;
        for (int w = random.bounded(4); w >= 0; --w)
            widgets << (random.bounded(6) == 0 ? pick(values) : widgetOf());
        const QByteArray list = "[" + widgets.join(", ") + "]";
        QByteArrayList root;
        for (int k = random.bounded(4); k >= 0; --k) {
            const QByteArray key = pick(rootKeys);
            // Only "data", "result" and "home" can become wrappers, and in about two cases out of
            // three.
            const bool wrapper = key != "home_widgets" && key != "other" && random.bounded(3) != 0;
            // What is not a wrapper gets the bare list in two cases out of three and a random
            // value otherwise, so "home_widgets" is at times no list and the search has to go on.
            const QByteArray value = wrapper ? QByteArray("{\"home_widgets\": " + list + "}")
                : random.bounded(3)          ? list
                                             : pick(values);
            root << "\"" + key + "\": " + value;
        }
        const QByteArray payload = "{" + root.join(", ") + "}";
        // QCOMPARE leaves the test at the first answer that reads differently, and its message
        // shows both readings.
        QCOMPARE(readFromBytes(payload), readFromValue(payload));
    }
}

void TestHomeParser::enumTextForms()
{
    // The text is the type's name, a dot and the value's name. The failure messages and
    // described() above use this form too.
    QCOMPARE(enumText(HomeRailLayout::updatedSeriesGrid), QStringLiteral("HomeRailLayout.updatedSeriesGrid"));
    QCOMPARE(enumText(HomeFeedSectionType::text), QStringLiteral("HomeFeedSectionType.text"));
}

void TestHomeParser::deepNesting()
{
    // A valid payload nested 100 levels deep is read; 100,000 levels are refused whole.
    const auto nested = [](int depth) -> QString {
        return QString(depth, u'[') + QStringLiteral("1") + QString(depth, u']');
    };
    // arg() fills both places marked %1, so the deep value stands once in the rail and once in its
    // card, each time under a key that is not used.
    const QList<HomeRail> rails = HomeParser().parseRails(
        QStringLiteral(R"({"home_widgets": [{"title": "deep", "extra": %1, "data": [{"title": "c", "x": %1}]}]})")
            .arg(nested(100)));
    QCOMPARE(rails.size(), 1);
    QCOMPARE(rails[0].title, QStringLiteral("deep"));
    QCOMPARE(rails[0].items[0].title, QStringLiteral("c"));
    // The deep value is under an unused key and the rest is in order, yet the answer must be
    // refused by an exception and neither read in part nor replaced by the fallback.
    QVERIFY_THROWS_EXCEPTION(
        FormatError,
        HomeParser().parseSections(
            QStringLiteral(R"({"home_widgets": [{"title": "r", "x": %1, "data": [{"title": "c"}]}]})")
                .arg(nested(100'000))));
}

void TestHomeParser::unpairedSurrogateEscapes_data()
{
    // The raw strings hold the backslashes exactly as the parser sees them, while the expected
    // titles are ordinary C++ literals with their own escapes.
    QTest::addColumn<QString>("escaped"); // as it stands in the JSON text
    QTest::addColumn<QString>("title");
    QTest::newRow("high alone") << R"(a\ud83d)" << QStringLiteral("a\uFFFD");
    QTest::newRow("low alone") << R"(\ude00b)" << QStringLiteral("\uFFFDb");
    // Only the unpaired half is replaced; the escape after it is a letter of its own and must not
    // be swallowed.
    QTest::newRow("high then no low") << R"(\ud83d\u0041)" << QStringLiteral("\uFFFDA");
    // The first half has no partner and is replaced; the second one pairs with the low half after
    // it and gives one character.
    QTest::newRow("two highs then a low") << R"(\ud83d\ud83d\ude00)" << QStringLiteral("\uFFFD\U0001F600");
    QTest::newRow("a pair") << R"(\ud83d\ude00)" << QStringLiteral("\U0001F600");
    // The first backslash escapes the second, so "ud83d" is plain text and nothing is replaced.
    QTest::newRow("escaped backslash is text") << R"(\\ud83d)" << QStringLiteral("\\ud83d");
    QTest::newRow("upper-case hex at the end") << R"(x\uD83D)" << QStringLiteral("x\uFFFD");
    QTest::newRow("after an escaped quote") << R"(\"\ud83d)" << QStringLiteral("\"\uFFFD");
    // Of the three backslashes the first two make one backslash of text and the third starts an
    // escape. Whether an escape begins depends on the count of backslashes before the u.
    QTest::newRow("escaped backslash, then an escape") << R"(\\\ud83d)" << QStringLiteral("\\\uFFFD");
    QTest::newRow("escaped backslash before a pair") << R"(\\\ud83d\ude00)" << QStringLiteral("\\\U0001F600");
}

void TestHomeParser::unpairedSurrogateEscapes()
{
    // One broken title does not lose the feed.
    QFETCH(QString, escaped);
    QFETCH(QString, title);
    const QList<HomeRail> rails = HomeParser().parseRails(
        QStringLiteral(R"({"home_widgets": [{"title": "r", "data": [{"title": "%1"}, {"title": "next"}]}]})")
            .arg(escaped));
    QCOMPARE(rails.size(), 1);
    // The card after the broken title is still there, so the damage stays within that one text.
    QCOMPARE(rails[0].items.size(), 2);
    QCOMPARE(rails[0].items[0].title, title);
    QCOMPARE(rails[0].items[1].title, QStringLiteral("next"));
}

// Parsing needs no display, so the guiless main is enough. The moc include after it belongs to the
// Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestHomeParser)
#include "tst_home_parser.moc"
