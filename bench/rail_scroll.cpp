// Scrolls a rail of 60 posters (all in the image cache) in a real window and reports frame times;
// the aim bounds their 99th percentile.
#include "support/aims.h"
#include "support/loopback_peer.h"
#include "ui/theme/app_theme.h"
#include "features/home/views/lazy_tile_row.h"
#include "features/home/views/poster_rail.h"
#include "ui/network_image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BenchAims aims("rail_scroll");
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    NetworkImageLoader loader{QString()};
    NetworkImageLoader::setShared(&loader);

    // Each poster, 400 x 600, is loaded once from a loopback peer before the scroll: the memory
    // cache then holds it decoded at its own size, and the rail draws it from there.
    LoopbackPeer peer;
    QList<HomeMediaItem> items;
    for (int i = 0; i < 60; ++i) {
        HomeMediaItem m;
        m.id = QString::number(i);
        m.title = QStringLiteral("Poster %1").arg(i);
        m.posterUrl = peer.baseUrl() + QStringLiteral("/poster-%1.png").arg(i);
        m.ratingText = QStringLiteral("7.%1/10").arg(i % 10);
        m.releaseYear = QStringLiteral("2020");
        QImage img(400, 600, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        peer.play({LoopbackPeer::write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                       + QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png)});
        bool answered = false;
        bool loaded = false;
        loader.load(m.posterUrl, &app, [&answered, &loaded](const QImage &image) {
            answered = true;
            loaded = !image.isNull();
        });
        QElapsedTimer waited;
        waited.start();
        while (!answered && waited.elapsed() < 10000)
            app.processEvents(QEventLoop::AllEvents, 5);
        if (!loaded) {
            aims.unmeasured("frame_p99", QStringLiteral("poster %1 did not load").arg(i));
            NetworkImageLoader::setShared(nullptr);
            return aims.finish();
        }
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
    // Where the slowest frames fell (frame number in the run).
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&frames](size_t a, size_t b) { return frames[a] > frames[b]; });
    std::printf("slowest:");
    for (size_t i = 0; i < std::min<size_t>(5, order.size()); ++i)
        std::printf(" #%zu %.2f ms", order[i], frames[order[i]]);
    std::printf("\n");
    // The first frame carries the window's first full paint; the others are the steady scroll.
    const double first = frames.front();
    const double steadyMax = frames.size() > 1 ? *std::max_element(frames.begin() + 1, frames.end()) : first;
    std::printf("first frame %.2f ms  max after the first %.2f ms\n", first, steadyMax);
    std::sort(frames.begin(), frames.end());
    const double median = frames[frames.size() / 2];
    const double p99 = frames[std::min(frames.size() - 1, size_t(frames.size() * 0.99))];
    std::printf("frames %zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", frames.size(), median, p99, frames.back());
    aims.check("frame_p99", p99, QStringLiteral("%1 frames").arg(frames.size()));
    NetworkImageLoader::setShared(nullptr);
    return aims.finish();
}
