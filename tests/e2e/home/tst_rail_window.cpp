/*
 * Shows a film rail, an updated-series rail and a text notice in one right-to-left window and
 * checks what they draw once their covers come from a local sample server. One test method does it
 * all, in steps that build on each other: covers settle first, then the failed one, the arrows and
 * a pixel of the placeholder are checked, and only then is the rail scrolled and covered by a
 * message and an overlay. The image loader is shared through a static pointer, so it is set before
 * the rails are built and cleared at the end.
 */
#include "ui/theme/app_theme.h"
#include "artifacts.h"
#include "chevron_shape.h"
#include "features/home/views/home_text_notice.h"
#include "features/home/views/lazy_tile_row.h"
#include "ui/cards/network_cover_image.h"
#include "features/home/views/poster_rail.h"
#include "ui/cards/poster_tile.h"
#include "features/home/views/updated_series_rail.h"
#include "sample_api.h"
#include "ui/message_bar.h"
#include "ui/motion.h"
#include "ui/network_image_loader.h"
#include "cover_loads.h"
#include "ui/overlay_host.h"
#include "wait_for.h"

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The id also picks the poster: 101 asks for /media/poster-101.png under base. An id without a
// picture on the server therefore gives a tile whose cover fails.
HomeMediaItem title(const QString &base, int id, const QString &name, const QString &rating, const QString &year)
{
    HomeMediaItem m;
    m.id = QString::number(id);
    m.title = name;
    m.posterUrl = base + QStringLiteral("/media/poster-%1.png").arg(id);
    m.ratingText = rating;
    m.releaseYear = year;
    return m;
}

} // namespace

class TestRailWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // instance() returns a QCoreApplication pointer, hence the cast; QTEST_MAIN has built the
        // application before this slot runs.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    void railsWithPosters()
    {
        SampleApi::Options options;
        options.quiet = true;
        SampleApi::Server sample(options);
        QVERIFY(sample.start() > 0);
        const QString base = QString::fromStdString(sample.baseUrl());
        QTemporaryDir cache;
        NetworkImageLoader loader(cache.path());
        NetworkImageLoader::setShared(&loader);
        const CoverLoads loads(loader);

        QList<HomeMediaItem> films = {
            title(base, 101, QStringLiteral("The Long Road"), "7.5/10", "2021"),
            title(base, 102, QStringLiteral("شب‌های روشن"), "8.1/10", "1399"),
            title(base, 999, QStringLiteral("Missing Poster"), "6.4/10", "2019"), // answered 404
            title(base, 103, QStringLiteral("Harbour Lights"), "6.9/10", "2018"),
            title(base, 104, QStringLiteral("سفر به شمال"), "7.2/10", "1401"),
            title(base, 105, QStringLiteral("Quiet Hours"), "5.8/10", "2020"),
            title(base, 106, QStringLiteral("Paper Moon Over the Sea"), "7.9/10", "2022"),
            title(base, 107, QStringLiteral("Atlas"), "6.1/10", "2023"),
            title(base, 108, QStringLiteral("Blue Hour"), "8.4/10", "2017"),
        };
        films[4].ratingText.reset(); // shows "-/10"
        QList<HomeMediaItem> series;
        for (int id : {201, 202, 203}) {
            HomeMediaItem m = title(base, id, QStringLiteral("Series %1").arg(id), "8.0/10", QString());
            m.backdropUrl = base + QStringLiteral("/media/backdrop-%1.png").arg(id);
            // Ids 201, 202 and 203 give episodes 6, 7 and 8.
            m.episodeLabel = QStringLiteral("قسمت %1").arg(id - 195);
            m.seasonLabel = QStringLiteral("فصل ۲");
            series.append(m);
        }
        // The third series goes without both labels, so the rail is also laid out with a tile that
        // has none.
        series[2].episodeLabel.reset();
        series[2].seasonLabel.reset();

        // Declared after the loader and the server, so the window and its covers are destroyed
        // before them.
        QWidget window;
        window.setWindowTitle(QStringLiteral("Tarvio"));
        window.setAutoFillBackground(true);
        window.resize(1500, 1000);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(28);
        auto *rail = new PosterRail(QStringLiteral("فیلم‌های تازه"), films, {}, {}, &window);
        column->addWidget(rail);
        column->addWidget(
            new UpdatedSeriesRail(QStringLiteral("سریال‌های به‌روز شده"), series, {}, &window));
        column->addWidget(new HomeTextNotice(
            QStringLiteral("اطلاعیه: پخش آنلاین برای همه‌ی کاربران فعال است."),
            &window));
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Every cover ends loaded or failed.
        const auto allSettled = [&window, &loads] {
            // A window without covers does not count as settled, so the wait cannot end before
            // there is something to check.
            return !window.findChildren<NetworkCoverImage *>().isEmpty() && loads.allSettled(&window);
        };
        WAIT_FOR_WITH_LIMIT(allSettled(), std::chrono::seconds(10));
        // Index 2 is the film with id 999; the checks below depend on its place in the list.
        auto *missing = qobject_cast<PosterTile *>(rail->row()->tileAt(2));
        QVERIFY(missing);
        auto *missingCover = missing->findChild<NetworkCoverImage *>();
        QVERIFY(missingCover);
        QVERIFY(!missingCover->hasPicture());
        // Having no picture could also mean still loading; this tells a failed load from a pending
        // one.
        QVERIFY(loads.failed(missingCover));
        QVERIFY(qobject_cast<PosterTile *>(rail->row()->tileAt(0))->findChild<NetworkCoverImage *>()->hasPicture());
        for (QScrollBar *bar : window.findChildren<QScrollBar *>())
            QVERIFY(!bar->isVisible());
        // The theme went on before the right-to-left switch: the arrows still point their own way,
        // the left one beside the title.
        QWidget *previous = rail->findChild<QWidget *>("railPrevious");
        QWidget *next = rail->findChild<QWidget *>("railNext");
        QCOMPARE(ChevronShape::direction(previous), -1);
        QCOMPARE(ChevronShape::direction(next), +1);
        // x() grows to the right in either layout direction, so the previous arrow stands to the
        // right of the next one.
        QVERIFY(previous->x() > next->x());

        // The tile whose poster was answered 404 keeps the placeholder gradient.
        Artifacts::saveWindowShot(&window, QStringLiteral("rail_posters.png"));
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        // Four pixels below the cover's top edge, where a gradient is still close to its top
        // colour.
        const QPoint inMissing = missingCover->mapTo(&window, QPoint(missingCover->width() / 2, 4));
        // The grabbed image is in device pixels: at a ratio of 2, the window point (100, 50) is
        // read at (200, 100).
        const QColor placeholder = shot.pixelColor(inMissing * shot.devicePixelRatio());
        // Only the red channel is compared, with 3 steps allowed either way.
        QVERIFY2(qAbs(placeholder.red() - NetworkCoverImage::placeholderTop().red()) <= 3,
                 qPrintable(placeholder.name()));

        // Hover on the first tile, the rail moved by one arrow, a message and an overlay.
        Motion::setDurationScale(0);
        QTest::mouseMove(rail->row()->tileAt(1), QPoint(30, 30));
        QTest::mouseClick(rail->findChild<QWidget *>("railNext"), Qt::LeftButton);
        // Read straight after the click with no wait, which is why the duration scale is set to 0
        // first.
        QVERIFY(rail->row()->offset() > 0);
        Artifacts::saveWindowShot(&window, QStringLiteral("rail_scrolled_hover.png"));

        MessageBar::of(&window)->showMessage(QStringLiteral("نشست شما باطل شده است. لطفا دوباره وارد شوید."));
        auto *dialog = new QLabel(QStringLiteral("پنجره‌ی نمونه روی ریل"));
        dialog->setAlignment(Qt::AlignCenter);
        dialog->setMinimumSize(420, 180);
        dialog->setStyleSheet(
            QStringLiteral("background: #0E1318; border: 1px solid #D79608; border-radius: 14px; font-size: 18px;"));
        OverlayOptions o;
        // Alpha 0x26 is 38 of 255, about 15% black, so the rails stay visible behind the dialog in
        // the screenshot.
        o.barrierColor = QColor(0, 0, 0, 0x26);
        o.barrierLabel = QStringLiteral("close-categories-menu");
        OverlayHost::of(&window)->open(dialog, o);
        Artifacts::saveWindowShot(&window, QStringLiteral("rail_overlay_message.png"));
        // The duration scale and the shared loader are static settings that outlast this method;
        // the loader itself is a local, so the pointer to it must be gone before it is destroyed.
        Motion::setDurationScale(1);
        NetworkImageLoader::setShared(nullptr);
    }
};

QTEST_MAIN(TestRailWindow)
#include "tst_rail_window.moc"
