// Download-box and play-link readers: film rows, labels, seasons, the tree walks and the
// web-address rule.
#include "core/json/json_text.h"
#include "core/services/title/single_service.h"
#include "title_fixtures.h"

#include <QFile>
#include <QtTest>

// Checks how download-box and play-link bodies become film rows or seasons of quality groups, and
// which addresses, labels and times survive. The probe forwards to SingleService's static readers,
// and small formatters turn the returned records into one-line texts. The larger tables name a
// case in a JSON fixture; whole payloads are written back to text first, because their readers
// take the raw body. Slots without a table look at what the one-line texts leave out, such as
// subscription fields and subtitle addresses.
struct SingleServiceProbe
{
    static std::optional<SingleMovieDownloadItem> movieItem(const boost::json::object &row)
    {
        return SingleService::_parseMovieDownloadItem(row);
    }
    static SingleDownloadsData downloads(const QString &body, bool series)
    {
        return SingleService::_parseDownloadLinksPayload(body, series);
    }
    static SingleDownloadsData playLinks(const QString &body, const QString &kind)
    {
        return SingleService::_parsePlayLinksPayload(body, kind);
    }
    static QString seasonName(const OptionalText &name, qint64 index)
    {
        return SingleService::_formatSeasonName(name, index);
    }
    static bool episodeLabel(const QString &text) { return SingleService::_isLikelyEpisodeLabel(text); }
};

namespace {

using TitleFixtures::fixtureCase;

// A present but empty text prints as nothing and an absent one as "-", so the tables can tell the
// two apart.
QString opt(const OptionalText &t)
{
    return t ? *t : QStringLiteral("-");
}

QString flag(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

// Field order: address, quality, version, dubbed, version label, subtitle label, access,
// position/duration, subtitle size. A row with just an address and a quality reads address|Full
// HD|-|F|اصلی|-|T|0/0|-.
QString film(const SingleMovieDownloadItem &m)
{
    return QStringList{m.url,
                       opt(m.quality),
                       opt(m.version),
                       flag(m.dubbed),
                       m.versionLabel,
                       opt(m.labelSubtitle),
                       flag(m.access),
                       QString::number(m.currentTime) + u'/' + QString::number(m.duration),
                       opt(m.subtitleSize)}
        .join(u'|');
}

// Prints quality/version/label/count/dubbed and then the links as title>address. The count is the
// record's own number, not links.size(), so the two may differ. Subtitle addresses shrink to +fa
// and +en marks; tests that need the address itself read the record.
QString quality(const SingleSeriesQualityItem &q)
{
    QStringList links;
    for (const auto &l : q.links)
        links << l.title + u'>' + l.url + (l.faSubtitleUrl ? QStringLiteral("+fa") : QString())
                + (l.enSubtitleUrl ? QStringLiteral("+en") : QString());
    return opt(q.quality) + u'/' + opt(q.version) + u'/' + opt(q.versionLabel) + u'/' + QString::number(q.count) + u'/'
        + flag(q.dubbed) + u'[' + links.join(u',') + u']';
}

// The whole record in one line: notice, message, resume, films, seasons.
QString summary(const SingleDownloadsData &d)
{
    QStringList films;
    for (const auto &m : d.movieItems)
        films << m.url + u'@' + opt(m.quality);
    QStringList seasons;
    for (const auto &s : d.seasons) {
        QStringList items;
        for (const auto &q : s.items)
            items << quality(q);
        seasons << s.name + u'{' + items.join(QStringLiteral("; ")) + u'}';
    }
    return QStringLiteral("top=%1 msg=%2 resume=%3 films=[%4] seasons=[%5]")
        .arg(opt(d.topMessage), opt(d.message), QString::number(d.resumeSeconds), films.join(u','), seasons.join(u','));
}

} // namespace

class TestSingleServiceLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void movieRows_data();
    void movieRows();
    void downloadBox_data();
    void downloadBox();
    void syntheticSeasonCarriesFilmFields();
    void playLinks_data();
    void playLinks();
    void seriesGroupsTakeFieldsFromFirstRow();
    void seasonNames_data();
    void seasonNames();
    void episodeLabels_data();
    void episodeLabels();
    void refusalIsEmpty();
    void hugeResumeTimes_data();
    void hugeResumeTimes();
    void rowResumeTimes_data();
    void rowResumeTimes();
};

void TestSingleServiceLinks::movieRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, const QString &expected) {
        QTest::newRow(name) << QString::fromUtf8(name) << expected;
    };
    // This row shows the defaults: label اصلی, access granted, times 0/0, and the address with its
    // surrounding blanks removed.
    row("trimmed address, defaults", "https://h.example/a.mp4|Full HD|-|F|اصلی|-|T|0/0|-");
    row("only subscribed link", "https://h.example/buy.mp4|-|-|F|اصلی|-|T|0/0|-");
    row("no address", "<none>");
    row("file address", "<none>");
    row("dubbed type", "https://h.example/d.mp4|-|dubbed|T|دوبله|-|T|0/0|-");
    // The same word soft gives label اصلی when it comes as the version, but سافت ساب when it comes
    // as the type.
    row("soft version", "https://h.example/s.mp4|-|soft|F|اصلی|-|T|0/0|-");
    row("soft type", "https://h.example/s.mp4|-|soft|F|سافت ساب|-|T|0/0|-");
    row("hard subtitle", "https://h.example/h.mp4|-|-|F|هاردساب|هاردساب|T|0/0|-");
    row("sticky", "https://h.example/k.mp4|-|-|F|اصلی|زیرنویس چسبیده|T|0/0|-");
    // A label of the row's own replaces the derived one, while the dubbed flag and the subtitle
    // label are still set.
    row("version label wins", "https://h.example/v.mp4|-|dubbed|T|نسخه ویژه|هاردساب|T|0/0|-");
    row("own encode", "https://h.example/e.mp4|-|-|F|انکود اختصاصی|-|T|0/0|-");
    row("no subtitle", "https://h.example/n.mp4|-|-|F|بدون زیرنویس|بدون زیرنویس|T|0/0|-");
    // Access defaults to granted: a recognised off word closes it, an unknown word leaves it T.
    row("access off", "https://h.example/o.mp4|-|-|F|اصلی|-|F|0/0|-");
    row("access unknown", "https://h.example/o.mp4|-|-|F|اصلی|-|T|0/0|-");
    row("size as subtitle size", "https://h.example/z.mp4|-|-|F|اصلی|-|T|0/0|1.2 GB");
    row("Persian digits in times", "https://h.example/t.mp4|-|-|F|اصلی|-|T|35/12|-");
    row("position 3.9", "https://h.example/t.mp4|-|-|F|اصلی|-|T|3/1|-");
}

void TestSingleServiceLinks::movieRows()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // get_object() requires that the value is an object, so each case of movie-rows.json used here
    // must be one.
    const auto item = SingleServiceProbe::movieItem(fixtureCase(QStringLiteral("movie-rows.json"), name).get_object());
    QCOMPARE(item ? film(*item) : QStringLiteral("<none>"), expected);
}

void TestSingleServiceLinks::downloadBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("series");
    QTest::addColumn<QString>("expected");
    const QString refused = QStringLiteral("دسترسی به لینک\u200Cها امکان\u200Cپذیر نیست.");
    // One case can run in both modes. The suffix keeps the row tags distinct, while the fetched
    // name stays the plain fixture key.
    const auto row = [](const char *name, bool series, const QString &expected) {
        QTest::newRow(qPrintable(QString::fromUtf8(name) + (series ? " (series)" : "")))
            << QString::fromUtf8(name) << series << expected;
    };
    // The top notice survives a refusal, and the default refusal text appears because the body
    // brings no message; "closed" two rows below replaces it.
    row("refused false", false, "top=notice msg=" + refused + " resume=0 films=[] seasons=[]");
    row("refused 0", true, "top=- msg=" + refused + " resume=0 films=[] seasons=[]");
    row("refused off with msg", false, "top=- msg=closed resume=0 films=[] seasons=[]");
    row("refused no", false, "top=- msg=" + refused + " resume=0 films=[] seasons=[]");
    row("empty list", false, "top=- msg=- resume=0 films=[] seasons=[]");
    row("bare list", false, "top=- msg=- resume=0 films=[https://h.example/a.mp4@1080p] seasons=[]");
    row("data holds links", false, "top=top msg=- resume=0 films=[https://h.example/b.mp4@720p] seasons=[]");
    // A null data value does not end the search: the links are then taken from result.
    row("null data uses result", false, "top=- msg=- resume=0 films=[https://h.example/r.mp4@-] seasons=[]");
    // Qualities nested in a film turn it into a season even when the caller asked for a film.
    // Series mode, in the next row, also lists a second season, فصل S.
    row("film with qualities", false,
        "top=- msg=- resume=0 films=[] seasons=[فصل 1{720p/-/-/1/F[قسمت 1>https://h.example/e1.mp4]}]");
    row("film with qualities", true,
        "top=- msg=- resume=0 films=[] seasons=[فصل 1{720p/-/-/1/F[قسمت 1>https://h.example/e1.mp4]},"
        "فصل S{-/-/-/1/F[قسمت 1>https://h.example/x]}]");
    // In series mode a body of plain films is gathered into one made-up season فصل 1, with one
    // quality group per film and links titled دانلود قسمت 1 and 2. The next row reads the same
    // body in film mode and keeps two films.
    row("series only films", true,
        "top=- msg=- resume=0 films=[] seasons=[فصل 1{720p/-/اصلی/1/F[دانلود قسمت 1>https://h.example/1.mp4+fa]; "
        "480p/dubbed/دوبله/1/T[دانلود قسمت 2>https://h.example/2.mp4]}]");
    row("series only films", false,
        "top=- msg=- resume=0 films=[https://h.example/1.mp4@720p,https://h.example/2.mp4@480p] seasons=[]");
    // With a real season present, nothing is made up: the plain film stays in the film list beside
    // S1.
    row("series mixed", true,
        "top=- msg=- resume=0 films=[https://h.example/film.mp4@-] seasons=[S1{-/-/-/1/F[قسمت 1>https://h.example/s1e1.mp4]}]");
    // The count need not match the links: 0 and 1000000 come with no links, and 3 comes with four.
    row("counts and positions", false,
        "top=- msg=- resume=0 films=[https://h.example/f@-] seasons=[فصل 3{720p/-/-/0/F[]; 480p/-/-/1000000/F[]; "
        "360p/-/-/3/F[قسمت 1>https://h.example/1,قسمت 2>https://h.example/2,قسمت 3>https://h.example/3,قسمت 4>https://h.example/4]}]");
    // Numbers in link titles can jump, here from 2 to 4, so a title must not be derived from the
    // place in the final list.
    row("episode elements", false,
        "top=- msg=- resume=0 films=[] seasons=[فصل 1{-/-/-/5/F[قسمت 1>https://h.example/e1,قسمت 2>https://h.example/e2+fa,"
        "قسمت 4>https://h.example/e4,Five>https://h.example/e5,قسمت 8>https://h.example/e8]}]");
    row("season subscribed link", true, "top=- msg=- resume=0 films=[] seasons=[فصل 2{-/-/-/0/F[]},فصل 3{}]");
    row("numbered episodes", false,
        "top=- msg=- resume=0 films=[] seasons=[فصل 1{720p/-/-/2/F[قسمت 1>https://h.example/n0,قسمت 2>https://h.example/n1]}]");
    row("unsafe film rows", false, "top=- msg=- resume=0 films=[https://h.example/ok@-] seasons=[]");
}

void TestSingleServiceLinks::downloadBox()
{
    QFETCH(QString, name);
    QFETCH(bool, series);
    QFETCH(QString, expected);
    const QString body = JsonText::compact(fixtureCase(QStringLiteral("download-box.json"), name));
    QCOMPARE(summary(SingleServiceProbe::downloads(body, series)), expected);
}

// Checks that a film folded into the made-up season hands over its subscription text, link and
// subtitle, which the summary does not print in full.
void TestSingleServiceLinks::syntheticSeasonCarriesFilmFields()
{
    const QString body =
        JsonText::compact(fixtureCase(QStringLiteral("download-box.json"), QStringLiteral("series only films")));
    const SingleDownloadsData d = SingleServiceProbe::downloads(body, true);
    QCOMPARE(d.seasons.size(), 1);
    // QCOMPARE leaves the slot on failure, so seasons[0] is read only when the one season exists.
    const SingleSeriesQualityItem &q = d.seasons[0].items[0];
    QCOMPARE(q.subscribedText, OptionalText(QStringLiteral("برای دانلود این نسخه باید اشتراک تهیه کنید.")));
    QCOMPARE(q.subscribedLink, OptionalText(QStringLiteral("https://h.example/1.mp4")));
    QCOMPARE(q.subscribedLinkText, OptionalText(QStringLiteral("go")));
    QCOMPARE(q.faSubtitle, OptionalText(QStringLiteral("https://h.example/1.srt")));
    QVERIFY(d.movieItems.isEmpty());
}

void TestSingleServiceLinks::playLinks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // The default message depends on the kind: films speak of a missing link, series of a missing
    // episode list.
    const QString noLink = QStringLiteral("لینک پخش پیدا نشد.");
    const QString noList = QStringLiteral("لیست قسمت\u200Cها در دسترس نیست.");
    const auto row = [](const char *name, const char *kind, const QString &expected) {
        QTest::newRow(qPrintable(QString::fromUtf8(name) + " / " + kind))
            << QString::fromUtf8(name) << QString::fromUtf8(kind) << expected;
    };
    row("film nested qualities", "post",
        "top=- msg=- resume=0 films=[https://h.example/1080.mp4@1080p,https://h.example/own.mp4@HD,"
        "https://h.example/blank.mp4@1080p,https://h.example/720.mp4@720p,https://h.example/480.mp4@480p] seasons=[]");
    // The kind is trimmed and compared without regard to case, so " POST " gives the same films as
    // "post".
    row("film nested qualities", " POST ",
        "top=- msg=- resume=0 films=[https://h.example/1080.mp4@1080p,https://h.example/own.mp4@HD,"
        "https://h.example/blank.mp4@1080p,https://h.example/720.mp4@720p,https://h.example/480.mp4@480p] seasons=[]");
    row("film duplicates", "post",
        "top=- msg=- resume=0 films=[https://h.example/x@-,https://h.example/y@-] seasons=[]");
    row("film depth", "post", "top=- msg=- resume=0 films=[https://h.example/d6@-] seasons=[]");
    row("film only file key", "post", "top=- msg=" + noLink + " resume=0 films=[] seasons=[]");
    row("film unsafe", "post", "top=- msg=- resume=0 films=[https://h.example/safe.mp4@-] seasons=[]");
    // A refusal drops the links but not the resume position, which stays 120 for either kind.
    row("refused", "post", "top=- msg=" + noLink + " resume=120 films=[] seasons=[]");
    row("refused", "series", "top=- msg=" + noList + " resume=120 films=[] seasons=[]");
    row("refused with message", "series", "top=- msg=later resume=9 films=[] seasons=[]");
    row("resume from data", "post", "top=- msg=- resume=75 films=[https://h.example/r@-] seasons=[]");
    row("empty with message", "series", "top=- msg=nothing yet resume=0 films=[] seasons=[]");
    // Groups are split by the exact version text: dubbed and Dubbed stay two groups for 720p,
    // although both are flagged as dubbed and share a label.
    row("series one season", "series",
        "top=- msg=- resume=0 films=[] seasons=[فصل 1{1080p/-/-/1/F[قسمت 1>https://h.example/e1]; "
        "720p/dubbed/دوبله/1/T[قسمت 2>https://h.example/e2a]; 720p/Dubbed/دوبله/1/T[قسمت 2>https://h.example/e2b]}]");
    // Rows that agree in quality and version join one group, so the count is 2 and each link keeps
    // its own subtitle mark.
    row("series numbered episodes", "series",
        "top=- msg=- resume=0 films=[] seasons=[Season 2{-/-/-/2/F[قسمت 4>https://h.example/p3+fa,قسمت 5>https://h.example/p4+en]}]");
    row("series single episode", "series",
        "top=- msg=- resume=0 films=[] seasons=[فصل Only{720p/-/-/1/F[Only>https://h.example/only]}]");
    row("series no rows", "series",
        "top=- msg=- resume=0 films=[] seasons=[فصل 2{-/soft/سافت ساب/1/F[قسمت 1>https://h.example/ok]}]");
    row("series seasons keyed by words", "series",
        "top=- msg=- resume=0 films=[] seasons=[Season One{-/-/-/1/F[قسمت 1>https://h.example/s1e1]},"
        "S3{720p/-/-/1/F[قسمت 3>https://h.example/s3e2]}]");
    // The remaining link keeps number 2, so rejected rows still use up their number.
    row("series unsafe", "series",
        "top=- msg=- resume=0 films=[] seasons=[فصل 1{-/-/-/1/F[قسمت 2>https://h.example/ok]}]");
}

void TestSingleServiceLinks::playLinks()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString body = JsonText::compact(fixtureCase(QStringLiteral("play-links.json"), name));
    QCOMPARE(summary(SingleServiceProbe::playLinks(body, kind)), expected);
}

// The rows for قسمت 4 and قسمت 5 share one group. Its fields come from the first row, and a field
// that row lacks can be filled by a later one, which is why the two subtitle addresses below end
// in different numbers.
void TestSingleServiceLinks::seriesGroupsTakeFieldsFromFirstRow()
{
    const QString body =
        JsonText::compact(fixtureCase(QStringLiteral("play-links.json"), QStringLiteral("series numbered episodes")));
    const SingleDownloadsData d = SingleServiceProbe::playLinks(body, QStringLiteral("series"));
    const SingleSeriesQualityItem &q = d.seasons[0].items[0];
    QCOMPARE(q.size, OptionalText(QStringLiteral("1 GB")));
    QCOMPARE(q.labelSubtitle, OptionalText(QStringLiteral("زیرنویس فارسی")));
    QCOMPARE(q.faSubtitle, OptionalText(QStringLiteral("https://h.example/fa3")));
    QCOMPARE(q.enSubtitle, OptionalText(QStringLiteral("https://h.example/en4"))); // filled by the later row
}

void TestSingleServiceLinks::seasonNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    // The index counts from 0, so an absent name at 0 becomes فصل 1.
    QTest::newRow("absent") << QString() << 0 << "فصل 1";
    QTest::newRow("digit") << " 2 " << 0 << "فصل 2";
    QTest::newRow("Persian digit keeps its form") << "\u06F2" << 0 << "فصل \u06F2";
    // Names that already read as a season, in either language, are left as they are; others get
    // فصل put in front, as Finale does below.
    QTest::newRow("begins with فصل") << "فصل دوم" << 0 << "فصل دوم";
    QTest::newRow("Season and blank") << "SEASON Two" << 0 << "SEASON Two";
    QTest::newRow("bare season") << "Season" << 0 << "Season";
    QTest::newRow("S2") << "S2" << 0 << "S2";
    QTest::newRow("season2") << "season2" << 0 << "season2";
    QTest::newRow("other") << "Finale" << 0 << "فصل Finale";
    // An episode label is no season name, so it is dropped and the index decides: 3 gives فصل 4.
    QTest::newRow("episode label") << "قسمت 5" << 3 << "فصل 4";
}

void TestSingleServiceLinks::seasonNames()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, expected);
    // QString() in the table marks an absent name; a null check is used because an empty string
    // would be a present name.
    QCOMPARE(SingleServiceProbe::seasonName(name.isNull() ? OptionalText() : OptionalText(name), index), expected);
}

void TestSingleServiceLinks::episodeLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("قسمت Persian number") << "قسمت \u06F1\u06F2" << true;
    QTest::newRow("قسمت ASCII") << "قسمت 3" << true;
    QTest::newRow("Episode 4") << "Episode 4" << true;
    QTest::newRow("ep12") << "ep12" << true;
    QTest::newRow("Part 2") << "Part 2" << true;
    QTest::newRow("download episode joined") << "دانلود قسمت" << true;
    QTest::newRow("فصل 1") << "فصل 1" << false;
    QTest::newRow("season 1") << "season 1" << false;
    QTest::newRow("blank") << "  " << false;
}

void TestSingleServiceLinks::episodeLabels()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(SingleServiceProbe::episodeLabel(text), expected);
}

// isEmpty() looks at the content and not at the message, so a caller must read the message to
// learn of a refusal.
void TestSingleServiceLinks::refusalIsEmpty()
{
    const QString body =
        JsonText::compact(fixtureCase(QStringLiteral("download-box.json"), QStringLiteral("refused false")));
    const SingleDownloadsData d = SingleServiceProbe::downloads(body, false);
    QVERIFY(d.isEmpty());
    QVERIFY(d.message);
    SingleDownloadsData withFilm;
    withFilm.movieItems.append(SingleMovieDownloadItem());
    QVERIFY(!withFilm.isEmpty());
}

void TestSingleServiceLinks::hugeResumeTimes_data()
{
    // The resume position is read up to what the player accepts (99,999,999 s).
    QTest::addColumn<QString>("body");
    QTest::addColumn<qint64>("resume");
    QTest::newRow("infinity") << R"({"currentTime": 1e400})" << qint64(99'999'999);
    QTest::newRow("largest unsigned") << R"({"currentTime": 18446744073709551615})" << qint64(99'999'999);
    QTest::newRow("under data") << R"({"data": {"current_time": 9223372036854775807}})" << qint64(99'999'999);
    QTest::newRow("in range") << R"({"currentTime": 99999998.7})" << qint64(99'999'998);
}

void TestSingleServiceLinks::hugeResumeTimes()
{
    QFETCH(QString, body);
    QFETCH(qint64, resume);
    QCOMPARE(SingleServiceProbe::playLinks(body, QStringLiteral("post")).resumeSeconds, resume);
}

void TestSingleServiceLinks::rowResumeTimes_data()
{
    // A download row's resume position: within 0..99,999,999 s whatever the answer says.
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("resume");
    // The limit also holds for digits sent as text, however long.
    QTest::newRow("sixty digits") << QString(60, u'2') << qint64(99'999'999);
    QTest::newRow("negative") << QStringLiteral("-5") << qint64(0);
    QTest::newRow("in range") << QStringLiteral("125.9") << qint64(125);
}

void TestSingleServiceLinks::rowResumeTimes()
{
    QFETCH(QString, time);
    QFETCH(qint64, resume);
    // The time goes in quotes and so arrives as JSON text. The link is needed, because a row
    // without an address would give no item to look at.
    const QString body =
        QStringLiteral(
            "{\"status\": true, \"data\": [{\"link\": \"https://h.example/t.mp4\", \"currentTime\": \"%1\"}]}")
            .arg(time);
    const SingleDownloadsData box = SingleServiceProbe::downloads(body, false);
    QCOMPARE(box.movieItems.size(), 1);
    QCOMPARE(box.movieItems.first().currentTime, resume);
}

QTEST_GUILESS_MAIN(TestSingleServiceLinks)
#include "tst_single_service_links.moc"
