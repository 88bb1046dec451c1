// Scrolls a rail of 60 posters (all in the image cache) in a real window and reports frame times.
#include "app/theme/app_theme.h"
#include "features/home/views/lazy_tile_row.h"
#include "features/home/views/poster_rail.h"
#include "ui/network_image_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    NetworkImageLoader loader{QString()};
    NetworkImageLoader::setShared(&loader);

    QList<HomeMediaItem> items;
    for (int i = 0; i < 60; ++i) {
        HomeMediaItem m;
        m.id = QString::number(i);
        m.title = QStringLiteral("Poster %1").arg(i);
        m.posterUrl = QStringLiteral("http://127.0.0.1:1/poster-%1.png").arg(i);
        m.ratingText = QStringLiteral("7.%1/10").arg(i % 10);
        m.releaseYear = QStringLiteral("2020");
        // Put a decoded 400 x 600 poster in memory as a finished load would.
        QImage img(400, 600, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        loader.insertForBenchmark(m.posterUrl, img);
        items.append(m);
    }
    PosterRail rail(QStringLiteral("Rail"), items, {}, {});
    rail.resize(1500, 430);
    rail.show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();

    LazyTileRow *row = rail.row();
    std::vector<double> frames;
    QElapsedTimer t;
    const double step = 12;
    for (int pass = 0; pass < 2; ++pass) {
        for (double o = 0; o <= row->maxOffset(); o += step) {
            t.start();
            row->jumpTo(pass == 0 ? o : row->maxOffset() - o);
            rail.repaint();
            app.processEvents();
            frames.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames[frames.size() / 2];
    const double p99 = frames[std::min(frames.size() - 1, size_t(frames.size() * 0.99))];
    std::printf("frames %zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", frames.size(), median, p99, frames.back());
    NetworkImageLoader::setShared(nullptr);
    return 0;
}
