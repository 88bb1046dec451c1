/*
 * Checks the home view's horizontal rails and the covers, rating labels and text notices used with
 * them. Sizes, captions and crops are checked through static functions, many from tables of rows,
 * while scrolling, taps, hover and pictures are checked on live widgets by sending events and
 * reading pixels. The suite first sets motion scale 0, a right-to-left application, the theme and
 * a shared image loader, and later tests depend on that, for instance when they read a scroll
 * offset straight after a click. Picture tests encode their own PNG, serve it from a scripted
 * server and wait for the cover before grabbing it.
 */
#include "ui/theme/app_theme.h"
#include "chevron_shape.h"
#include "features/home/views/home_text_notice.h"
#include "ui/cards/imdb_rating_label.h"
#include "features/home/views/lazy_tile_row.h"
#include "ui/cards/network_cover_image.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "features/home/views/updated_series_rail.h"
#include "painted_pixels.h"
#include "scripted_server.h"
#include "ui/motion.h"
#include "ui/network_image_loader.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

HomeMediaItem item(int i)
{
    HomeMediaItem m;
    m.id = QStringLiteral("t-%1").arg(i);
    m.title = QStringLiteral("Title %1").arg(i);
    return m;
}

// Ids run from t-0 upwards in list order, so the id a tap reports tells which tile was hit. A
// count of 0 gives an empty list.
QList<HomeMediaItem> items(int n)
{
    QList<HomeMediaItem> out;
    for (int i = 0; i < n; ++i)
        out.append(item(i));
    return out;
}

// Encodes in memory: the buffer writes into the returned array. The picture has the 60 x 90 size
// of the covers under test, so neither scaling nor cropping can alter the colour that is read
// back.
QByteArray png(QColor color)
{
    QImage image(QSize(60, 90), QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture whose right half is red and left half green (a crop or a mirror shows).
QByteArray halvesPng(QSize size, QImage::Format format)
{
    // The split falls at half the width: of 20 columns, 0 to 9 are green and 10 to 19 red. The
    // format decides whether the encoded picture carries alpha.
    QImage image(size, format);
    image.fill(Qt::green);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixelColor(x, y, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a test once for each row
// of the slot named after it with _data added. A failed check returns from the running test
// function, so the checks after it are skipped for that row.
class TestPosterRail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // With no time given to motion, a click or jump has reached its final offset when the next
        // line reads it.
        Motion::setDurationScale(0);
        // Widgets without a direction of their own inherit this one. The position checks count on
        // it: the first tile at the right edge, the rail's title to the right of its arrows.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(*qApp);
        m_loader = std::make_unique<NetworkImageLoader>(QString());
        // The shared pointer is a plain one and m_loader keeps the ownership, so the loader has to
        // outlive the widgets that use it.
        NetworkImageLoader::setShared(m_loader.get());
    }
    // Clears the plain pointer while the loader still exists; m_loader destroys it later, together
    // with the test object.
    void cleanupTestCase() { NetworkImageLoader::setShared(nullptr); }

    void railGeometry_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("tile");
        QTest::addColumn<double>("step");
        const double inf = std::numeric_limits<double>::infinity();
        // Infinity, NaN and 0 give no width to divide, so the tile takes the fixed 188 and the
        // step becomes (188 + 12) * 2.75 = 550.
        QTest::newRow("unbounded") << inf << 188.0 << (188.0 + 12) * 2.75;
        QTest::newRow("not a number") << std::nan("") << 188.0 << (188.0 + 12) * 2.75;
        QTest::newRow("0") << 0.0 << 188.0 << (188.0 + 12) * 2.75;
        // With 6.2 tiles across there are 5.2 gaps of 12: (600 - 62.4) / 6.2 is about 86.7, which
        // is raised to 140. The step is then (140 + 12) * 2.75 = 418.
        QTest::newRow("600: raised to 140") << 600.0 << 140.0 << 418.0;
        QTest::newRow("1079: 6.2 across")
            << 1079.0 << (1079.0 - 5.2 * 12) / 6.2 << ((1079.0 - 5.2 * 12) / 6.2 + 12) * 2.75;
        // The first width with 7.5 tiles across and 6.5 gaps: (1080 - 78) / 7.5 = 133.6, raised to
        // 140. One pixel less gives about 164, so tiles get narrower as the window crosses this
        // limit.
        QTest::newRow("1080: 7.5 across, raised") << 1080.0 << 140.0 << 418.0;
        // (1500 - 78) / 7.5 = 189.6 and (189.6 + 12) * 2.75 = 554.4. The scrolling tests below use
        // this width and these two numbers.
        QTest::newRow("1500") << 1500.0 << 189.6 << 554.4;
        QTest::newRow("1920") << 1920.0 << (1920.0 - 78) / 7.5 << ((1920.0 - 78) / 7.5 + 12) * 2.75;
    }
    void railGeometry()
    {
        QFETCH(double, width);
        QFETCH(double, tile);
        QFETCH(double, step);
        // The widths come from divisions such as the one by 6.2, so they are compared within a
        // small tolerance rather than bit for bit.
        QVERIFY(qAbs(PosterRail::tileWidthFor(width) - tile) < 1e-9);
        QVERIFY(qAbs(PosterRail::scrollStepFor(width) - step) < 1e-9);
    }

    void updatedSeriesGeometry_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("card");
        QTest::newRow("unbounded") << std::numeric_limits<double>::infinity() << 380.0;
        // With 3.6 cards across, (500 - 2.6 * 12) / 3.6 is about 130, far under the lower limit of
        // 260. The card test further down relies on this same width.
        QTest::newRow("500: raised to 260") << 500.0 << 260.0;
        QTest::newRow("1079: 3.6 across") << 1079.0 << (1079.0 - 2.6 * 12) / 3.6;
        // From 1080 on there are 4.5 cards and 3.5 gaps: (1080 - 42) / 4.5 is about 230.7, so the
        // lower limit still applies. At 1300 the result, about 279.6, stands unchanged.
        QTest::newRow("1080: 4.5 across, raised") << 1080.0 << 260.0;
        QTest::newRow("1300: 4.5 across") << 1300.0 << (1300.0 - 3.5 * 12) / 4.5;
        QTest::newRow("1500") << 1500.0 << (1500.0 - 42) / 4.5;
        // (3000 - 42) / 4.5 is about 657, so the upper limit of 420 decides.
        QTest::newRow("3000: cut to 420") << 3000.0 << 420.0;
    }
    void updatedSeriesGeometry()
    {
        QFETCH(double, width);
        QFETCH(double, card);
        QVERIFY(qAbs(UpdatedSeriesRail::cardWidthFor(width) - card) < 1e-9);
    }

    void ratingSplit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("7.5/10") << "7.5/10"
                                << "7.5"
                                << "/10";
        // An item without a rating gets the text "-/10", which then splits like a real rating into
        // "-" and "/10".
        QTest::newRow("absent") << PosterTile::ratingTextOf(item(0)) << "-"
                                << "/10";
        QTest::newRow("no slash") << "8.1"
                                  << "8.1"
                                  << "";
        // The split is made at the first slash, and the suffix keeps that slash with everything
        // after it. Value and suffix joined therefore give the text back, as they do in the other
        // rows.
        QTest::newRow("two slashes") << "7/10/x"
                                     << "7"
                                     << "/10/x";
        QTest::newRow("trailing slash") << "7/"
                                        << "7"
                                        << "/";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void ratingSplit()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(QString, suffix);
        const auto parts = ImdbRatingLabel::split(text);
        QCOMPARE(parts.value, value);
        QCOMPARE(parts.suffix, suffix);
    }

    void caption_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("year");
        QTest::addColumn<std::optional<QString>>("season");
        QTest::addColumn<std::optional<QString>>("episode");
        QTest::addColumn<QString>("caption");
        const std::optional<QString> none;
        // The year is not added a second time when the title already ends in it, and such a title
        // stays free of isolate characters.
        QTest::newRow("already ends in the year")
            << "Dune 2021" << std::optional<QString>("2021") << none << none << "Dune 2021";
        // The year is trimmed first. Title and year are then each wrapped in U+2068 and U+2069,
        // which keep the writing direction of one from reordering the other.
        QTest::newRow("year with blanks")
            << "Dune" << std::optional<QString>("  2021 ") << none << none << "\u2068Dune\u2069 \u20682021\u2069";
        QTest::newRow("episode label, no year") << "Show" << none << none << std::optional<QString>("قسمت ۳") << "Show";
        // A season label that is present but empty still marks the item as a series, and a series
        // gets no year. An absent label and an empty one are therefore different input.
        QTest::newRow("empty season label")
            << "Show" << std::optional<QString>("2020") << std::optional<QString>("") << none << "Show";
        QTest::newRow("no year") << "Film" << none << none << none << "Film";
        QTest::newRow("blank year") << "Film" << std::optional<QString>("  ") << none << none << "Film";
    }
    void caption()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, year);
        QFETCH(std::optional<QString>, season);
        QFETCH(std::optional<QString>, episode);
        QFETCH(QString, caption);
        HomeMediaItem m = item(0);
        m.title = title;
        m.releaseYear = year;
        m.seasonLabel = season;
        m.episodeLabel = episode;
        QCOMPARE(PosterTile::titleWithRelease(m), caption);
    }

    void updatedSeriesCardFields()
    {
        HomeMediaItem m = item(0);
        m.posterUrl = "http://x/poster.png";
        // A backdrop of blanks counts as missing, so the poster is used; once a real backdrop is
        // set it is preferred.
        m.backdropUrl = "   ";
        QCOMPARE(UpdatedSeriesRail::pictureUrlOf(m), QStringLiteral("http://x/poster.png"));
        m.backdropUrl = "http://x/backdrop.png";
        QCOMPARE(UpdatedSeriesRail::pictureUrlOf(m), QStringLiteral("http://x/backdrop.png"));
        // Without labels the badges still show their word followed by a dash, so a card has both
        // badges in either case.
        QCOMPARE(UpdatedSeriesRail::episodeBadgeOf(m), QStringLiteral("قسمت -"));
        QCOMPARE(UpdatedSeriesRail::seasonBadgeOf(m), QStringLiteral("فصل -"));
        m.episodeLabel = QStringLiteral("قسمت ۵");
        m.seasonLabel = QStringLiteral("فصل ۲");
        QCOMPARE(UpdatedSeriesRail::episodeBadgeOf(m), QStringLiteral("قسمت ۵"));
        QCOMPARE(UpdatedSeriesRail::seasonBadgeOf(m), QStringLiteral("فصل ۲"));

        UpdatedSeriesRail rail(QStringLiteral("سریال‌های به‌روز"), {m}, {});
        rail.resize(500, 300);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        QWidget *card = rail.row()->tileAt(0);
        QVERIFY(card);
        // At 500 wide the computed card would be narrower than 260, so this also shows that the
        // live card obeys the lower limit of cardWidthFor.
        QCOMPARE(card->width(), 260);
        QCOMPARE(card->findChild<QWidget *>("episodeBadge")->accessibleName(), QStringLiteral("قسمت ۵"));
        QCOMPARE(card->findChild<QWidget *>("seasonBadge")->accessibleName(), QStringLiteral("فصل ۲"));
        // The badges sit at the top right, the episode above the season.
        QWidget *episode = card->findChild<QWidget *>("episodeBadge");
        QWidget *season = card->findChild<QWidget *>("seasonBadge");
        QVERIFY(episode->geometry().right() > card->width() / 2);
        QVERIFY(episode->y() < season->y());
    }

    void emptyRailKeepsItsHeader()
    {
        PosterRail rail(QStringLiteral("Empty"), {}, {}, {});
        rail.resize(1200, 500);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        QVERIFY(rail.findChild<QAbstractButton *>("railPrevious")->isVisible());
        QVERIFY(rail.findChild<QAbstractButton *>("railNext")->isEnabled());
        QCOMPARE(rail.findChild<QAbstractButton *>("railMore")->text(), QStringLiteral("مشاهده کل"));
        // The row keeps its full height with no tiles in it, so a rail without titles takes up the
        // same space as a filled one.
        QCOMPARE(rail.row()->height(), 372);
        // Reading order from the right: title, left arrow, right arrow, see-all.
        QVERIFY(rail.findChild<QWidget *>("railTitle")->x() > rail.findChild<QWidget *>("railPrevious")->x());
        QVERIFY(rail.findChild<QWidget *>("railPrevious")->x() > rail.findChild<QWidget *>("railNext")->x());
        QVERIFY(rail.findChild<QWidget *>("railNext")->x() > rail.findChild<QWidget *>("railMore")->x());
        // The arrow stays enabled on an empty rail, so a click must be harmless: there is nothing
        // to scroll and the offset remains 0.
        QTest::mouseClick(rail.findChild<QAbstractButton *>("railNext"), Qt::LeftButton);
        QCOMPARE(rail.row()->offset(), 0.0);
    }

    // The left arrow points left and the right arrow right whatever the direction and whenever it
    // was set; only their places follow the direction.
    void arrowsPointTheirWay_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // Qt::LeftToRight is 0 and Qt::RightToLeft is 1, so -1 is free to mean that the direction
        // is not changed after showing.
        QTest::newRow("built right to left") << int(Qt::RightToLeft) << -1;
        QTest::newRow("switched to right to left once shown") << int(Qt::LeftToRight) << int(Qt::RightToLeft);
        QTest::newRow("switched to left to right once shown") << int(Qt::RightToLeft) << int(Qt::LeftToRight);
        QTest::newRow("built left to right") << int(Qt::LeftToRight) << -1;
    }
    void arrowsPointTheirWay()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QWidget window;
        window.setLayoutDirection(Qt::LayoutDirection(before));
        // The rail is a child of the window and sets no direction here, so it gets the window's,
        // both at the start and when the window changes later.
        auto *rail = new PosterRail(QStringLiteral("Rail"), items(3), {}, {}, &window);
        rail->resize(1200, 500);
        window.resize(1200, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (after >= 0)
            window.setLayoutDirection(Qt::LayoutDirection(after));
        // Lets pending layout work finish, since the arrows' x positions are compared below.
        QCoreApplication::processEvents();
        QWidget *previous = rail->findChild<QWidget *>("railPrevious");
        QWidget *next = rail->findChild<QWidget *>("railNext");
        QCOMPARE(ChevronShape::direction(previous), -1);
        QCOMPARE(ChevronShape::direction(next), +1);
        const bool rtl = (after >= 0 ? after : before) == int(Qt::RightToLeft);
        QCOMPARE(previous->x() > next->x(), rtl);
    }

    void arrowsScrollAndClampAtTheEnd()
    {
        int more = 0;
        PosterRail rail(QStringLiteral("Rail"), items(20), {}, [&more] { ++more; });
        // Before it is laid out an arrow does nothing.
        rail.shift(500);
        // The rail has not been resized or shown yet, so the 500 asked for is dropped and not kept
        // for later.
        QCOMPARE(rail.row()->offset(), 0.0);

        rail.resize(1500, 500);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        QCOMPARE(rail.tileWidth(), 189.6);
        // Twenty tiles and nineteen gaps less the view: 3792 + 228 - 1500 = 2520.
        const double maxOffset = 20 * 189.6 + 19 * 12 - 1500;
        QCOMPARE(rail.row()->maxOffset(), maxOffset);

        QTest::mouseClick(rail.findChild<QAbstractButton *>("railNext"), Qt::LeftButton);
        QCOMPARE(rail.row()->offset(), 554.4);
        QTest::mouseClick(rail.findChild<QAbstractButton *>("railPrevious"), Qt::LeftButton);
        QCOMPARE(rail.row()->offset(), 0.0);
        // Ten steps would reach 5544. Four give 2217.6 and the fifth would pass 2520, so from
        // there on the clicks must leave the offset at the end.
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(rail.findChild<QAbstractButton *>("railNext"), Qt::LeftButton);
        QCOMPARE(rail.row()->offset(), maxOffset);
        QTest::mouseClick(rail.findChild<QAbstractButton *>("railMore"), Qt::LeftButton);
        QCOMPARE(more, 1);
    }

    // Only the tiles near the view exist, and they sit right to left.
    void buildsOnlyNearTheView()
    {
        PosterRail rail(QStringLiteral("Rail"), items(60), {}, {});
        rail.resize(1500, 500);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        LazyTileRow *row = rail.row();
        QList<int> built = row->builtIndices();
        QCOMPARE(built.first(), 0);
        // About 7.5 tiles fit, so 8 are in sight. At offset 0 tiles can be built ahead on one side
        // only, hence a single kBuildAhead in the bound.
        QVERIFY(built.size() <= 8 + LazyTileRow::kBuildAhead + 1);
        QWidget *first = row->tileAt(0);
        QCOMPARE(first->geometry().right(), row->width() - 1); // the first tile at the right edge
        QVERIFY(row->tileAt(1)->geometry().right() < first->geometry().left());

        // Offset 6048 puts tile 30 at the start of the view, well short of the end at 10584, so
        // the jump is not clamped.
        row->jumpTo(30 * (189.6 + 12));
        built = row->builtIndices();
        QVERIFY(!built.contains(0));
        QVERIFY(built.contains(30));
        // In the middle of the row there are kept tiles on both sides, so the margin counts twice.
        QVERIFY(built.size() <= 8 + 2 * LazyTileRow::kKeepAhead + 2);
        QCOMPARE(row->tileAt(30)->geometry(), row->tileRect(30));
        // The rail keeps its offset when its width changes.
        rail.resize(1600, 500);
        QVERIFY(row->offset() > 0);
    }

    void tapReportsTheItemAndHoverShowsTheFrame()
    {
        QList<HomeMediaItem> tapped;
        PosterRail rail(QStringLiteral("Rail"), items(5), [&tapped](const HomeMediaItem &m) { tapped.append(m); }, {});
        rail.resize(1200, 500);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        auto *tile = qobject_cast<PosterTile *>(rail.row()->tileAt(2));
        QVERIFY(tile);
        QCOMPARE(tile->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 320)); // on the caption
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first().id, QStringLiteral("t-2"));

        // The frame's four sides, at their middles, in the hover colour.
        const int posterHeight = tile->height() - PosterTile::kCaptionGap - PosterTile::kCaptionHeight;
        // Points are taken at the middle of each side, away from the corners, and on the poster
        // only: the caption and its gap lie below posterHeight.
        const QList<QPoint> sides{{tile->width() / 2, 0},
                                  {tile->width() / 2, posterHeight - 1},
                                  {0, posterHeight / 2},
                                  {tile->width() - 1, posterHeight / 2}};
        // Returns how many sides carry the hover colour, so a failure tells how much of the frame
        // is missing. rgb() leaves out alpha on both sides of the comparison.
        const auto framedSides = [&] {
            const QImage painted = paintedAlone(tile);
            return int(std::count_if(sides.cbegin(), sides.cend(), [&](QPoint at) {
                return painted.pixelColor(at).rgb() == QColor::fromRgba(PosterTile::kHoverBorder).rgb();
            }));
        };
        // The event is sent straight to the tile, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(tile, &enter);
        QCOMPARE(framedSides(), 4);
        QCOMPARE(tile->grab().toImage().pixelColor(tile->width() / 2, 0).rgb(),
                 QColor::fromRgba(PosterTile::kHoverBorder).rgb());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
        QCOMPARE(framedSides(), 0);
        QVERIFY(tile->grab().toImage().pixelColor(tile->width() / 2, 0).rgb()
                != QColor::fromRgba(PosterTile::kHoverBorder).rgb());
    }

    void coverImageFailsToThePlaceholder()
    {
        ScriptedServer server;
        server.script("GET", "/ok.png", {ScriptedServer::Reply::text(200, png(Qt::blue), "image/png")});
        server.script("GET", "/missing.png", {ScriptedServer::Reply::text(404, "no")});
        NetworkCoverImage ok(server.baseUrl() + "/ok.png", CornerRadii::all(0), nullptr, Qt::AlignCenter);
        NetworkCoverImage missing(server.baseUrl() + "/missing.png", CornerRadii::all(0), nullptr, Qt::AlignCenter);
        NetworkCoverImage blank(QStringLiteral("  "), CornerRadii::all(0), nullptr, Qt::AlignCenter);
        for (auto *w : {&ok, &missing, &blank})
            w->resize(60, 90);
        // The missing picture's load ends (its one signal) with no picture.
        QSignalSpy missingEnded(&missing, &NetworkCoverImage::pictureChanged);
        // The failed load may end during this first wait. The spy is already attached, so its
        // signal is counted then and the next wait finds it.
        WAIT_FOR(ok.hasPicture());
        WAIT_FOR(missingEnded.count() == 1);
        QVERIFY(!missing.hasPicture());
        QCOMPARE(ok.grab().toImage().pixelColor(30, 45).rgb(), QColor(Qt::blue).rgb());
        // The placeholder gradient stays, top lighter than bottom.
        for (auto *w : {&missing, &blank}) {
            const QImage img = w->grab().toImage();
            QCOMPARE(img.pixelColor(30, 0).rgb(), NetworkCoverImage::placeholderTop().rgb());
            QVERIFY(img.pixelColor(30, 89).lightness() < img.pixelColor(30, 0).lightness());
        }
        // One request in total: the failed load is not repeated while the covers are being
        // grabbed.
        QCOMPARE(server.count("/missing.png"), 1);
    }

    void coverImageComposesThePicture_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("shaded");
        QTest::addColumn<QColor>("left"); // at (10, 45) of the 60 x 90 box
        QTest::addColumn<QColor>("right"); // at (50, 45)
        const QColor green(Qt::green), red(Qt::red), top = NetworkCoverImage::placeholderTop();
        // All these pictures have the box's 2 : 3 shape, so nothing is cropped and the colour
        // border lies at x = 30. 20 x 30 is enlarged three times and 240 x 360 reduced to a
        // quarter.
        QTest::newRow("enlarged") << halvesPng(QSize(20, 30), QImage::Format_RGB32) << 0.0 << false << green << red;
        QTest::newRow("reduced") << halvesPng(QSize(240, 360), QImage::Format_RGB32) << 0.0 << false << green << red;
        QTest::newRow("rounded") << halvesPng(QSize(20, 30), QImage::Format_RGB32) << 16.0 << false << green << red;
        // Black with alpha 128 leaves 255 * 127 / 255 = 127 of a full channel; the check allows a
        // difference of 2 from the 128 given here.
        QTest::newRow("shaded") << halvesPng(QSize(20, 30), QImage::Format_RGB32) << 0.0 << true << QColor(0, 128, 0)
                                << QColor(128, 0, 0);
        // A fully transparent picture leaves the placeholder under it in sight.
        QImage clear(QSize(20, 30), QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QByteArray clearPng;
        QBuffer buffer(&clearPng);
        buffer.open(QIODevice::WriteOnly);
        clear.save(&buffer, "PNG");
        QTest::newRow("translucent") << clearPng << 0.0 << false << top << top;
    }

    void coverImageComposesThePicture()
    {
        QFETCH(QByteArray, picture);
        QFETCH(qreal, radius);
        QFETCH(bool, shaded);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        ScriptedServer server;
        server.script("GET", "/picture.png", {ScriptedServer::Reply::text(200, picture, "image/png")});
        NetworkCoverImage cover(server.baseUrl() + "/picture.png", CornerRadii::all(radius), nullptr, Qt::AlignCenter);
        if (shaded)
            cover.setShade(QStringLiteral("half"),
                           [](QPainter &p, const QRectF &box) { p.fillRect(box, QColor(0, 0, 0, 128)); });
        cover.resize(60, 90);
        WAIT_FOR(cover.hasPicture());
        const QImage shot = cover.grab().toImage();
        // The translucent row is measured at the top, where the placeholder has its top colour.
        const int y = left == NetworkCoverImage::placeholderTop() ? 0 : 45;
        // One point on each side of the middle at x = 30. A mirrored picture, possible in a
        // right-to-left application, would swap the two colours.
        for (const auto &[x, expected] : {std::pair{10, left}, std::pair{50, right}}) {
            const QColor got = shot.pixelColor(x, y);
            QVERIFY2(std::abs(got.red() - expected.red()) <= 2 && std::abs(got.green() - expected.green()) <= 2
                         && std::abs(got.blue() - expected.blue()) <= 2,
                     qPrintable(QStringLiteral("at %1: %2, expected %3").arg(x).arg(got.name(), expected.name())));
        }
        // The rounding must cut the corner pixel out of the green half; the points tested above
        // lie outside the corners and keep their colours.
        if (radius > 0)
            QVERIFY(shot.pixelColor(0, 0).rgb() != QColor(Qt::green).rgb());
    }

    void coverSourceCropsByAlignment()
    {
        // A tall picture in a wide box: the top centre keeps the top, the centre the middle.
        QCOMPARE(NetworkCoverImage::coverSource(QSizeF(100, 300), QSizeF(200, 100), Qt::AlignTop | Qt::AlignHCenter),
                 QRectF(0, 0, 100, 50));
        // The box is 2 : 1, so the full picture width of 100 needs a height of 50, and centring
        // leaves (300 - 50) / 2 = 125 above it.
        QCOMPARE(NetworkCoverImage::coverSource(QSizeF(100, 300), QSizeF(200, 100), Qt::AlignCenter),
                 QRectF(0, 125, 100, 50));
        // Here the sides are cut: a 100 x 100 piece starting at (400 - 100) / 2 = 150.
        QCOMPARE(NetworkCoverImage::coverSource(QSizeF(400, 100), QSizeF(100, 100), Qt::AlignCenter),
                 QRectF(150, 0, 100, 100));
    }

    void textNoticeIsPlainAndRightToLeft()
    {
        // The tags are there to show that the notice displays its text literally and does not
        // treat it as markup.
        HomeTextNotice notice(QStringLiteral("<b>اطلاعیه</b>"));
        auto *label = notice.findChild<QLabel *>("homeTextNoticeText");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->layoutDirection(), Qt::RightToLeft);
        QVERIFY(label->alignment() & Qt::AlignRight);
        QVERIFY(label->wordWrap());
    }

private:
    std::unique_ptr<NetworkImageLoader> m_loader;
};

// Creates the QApplication that initTestCase styles. The class is declared in a source file, so
// the moc output has to be included after it.
QTEST_MAIN(TestPosterRail)
#include "tst_poster_rail.moc"
