// Resident memory of a rail of 60 posters once every poster has loaded, served over loopback:
//   normal  every poster a 400 x 600 PNG (the feed as the service sends it)
//   bomb    every poster the same 5600 x 5600 PNG of a few kilobytes (120 MiB when decoded)
//   large   every poster a 3000 x 4500 PNG (51 MiB decoded: within the bounds, decoded small)
// Each variant runs in a process of its own (this program with the variant's name); without an
// argument it runs the three and compares them with the normal feed (the anchor); the aims bound
// what the bomb and the large pictures add to it. Only a decoded poster counts as loaded: one the
// loader refused or failed to decode is counted apart, and a variant whose posters the loader should
// have decoded (normal, large) is measured only when every one of them was.
#include "support/aims.h"
#include "ui/theme/app_theme.h"
#include "features/home/views/lazy_tile_row.h"
#include "features/home/views/poster_rail.h"
#include "ui/network_image_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <string>
#include <thread>

namespace {

constexpr int kPosters = 60;

// VmRSS or VmHWM of this process, in MiB.
double statusMiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return -1;
}

std::string picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

int runVariant(int argc, char **argv, const QString &variant)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QSize size = variant == u"bomb" ? QSize(5600, 5600)
        : variant == u"large"             ? QSize(3000, 4500)
                                          : QSize(400, 600);
    const std::string body = picture(size);

    httplib::Server server;
    server.Get(R"(/poster/\d+\.png)", [&body](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(body, "image/png");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    QTemporaryDir cache;
    NetworkImageLoader loader{cache.path()};
    NetworkImageLoader::setShared(&loader);
    int decoded = 0;
    int refused = 0;
    QObject::connect(&loader, &NetworkImageLoader::finished, &app,
                     [&decoded, &refused](const QString &, bool ok) { ++(ok ? decoded : refused); });

    QList<HomeMediaItem> items;
    for (int i = 0; i < kPosters; ++i) {
        HomeMediaItem m;
        m.id = QString::number(i);
        m.title = QStringLiteral("Poster %1").arg(i);
        m.posterUrl = QStringLiteral("http://127.0.0.1:%1/poster/%2.png").arg(port).arg(i);
        m.ratingText = QStringLiteral("7.%1/10").arg(i % 10);
        m.releaseYear = QStringLiteral("2020");
        items.append(m);
    }
    const double before = statusMiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    {
        PosterRail rail(QStringLiteral("Rail"), items, {}, {});
        rail.resize(1500, 430);
        rail.show();
        // Through the whole row, so that every poster is asked for, then back to the start.
        LazyTileRow *row = rail.row();
        for (double o = 0; o <= row->maxOffset() + 1; o += 200) {
            row->jumpTo(o);
            rail.repaint();
            app.processEvents();
        }
        while (decoded + refused < kPosters && clock.elapsed() < 120'000)
            app.processEvents(QEventLoop::AllEvents, 50);
        row->jumpTo(0);
        rail.repaint();
        app.processEvents();
        std::printf("%-6s %dx%d PNG of %zu bytes: %d/%d decoded, %d refused or failed, in %.1f s, resident %.1f MiB "
                    "(%.1f before the rail), peak %.1f MiB\n",
                    qPrintable(variant), size.width(), size.height(), body.size(), decoded, kPosters, refused,
                    clock.elapsed() / 1000.0, statusMiB("VmRSS"), before, statusMiB("VmHWM"));
        std::fflush(stdout);
    }
    NetworkImageLoader::setShared(nullptr);
    server.stop();
    serving.join();
    // Every poster answered; the bomb's may all be refused, the others must all be decoded.
    if (decoded + refused < kPosters)
        return 1;
    return variant == u"bomb" || decoded == kPosters ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        return runVariant(argc, argv, QString::fromLocal8Bit(argv[1]));
    BenchAims aims("image_bomb_feed");
    double normal = 0;
    for (const char *variant : {"normal", "bomb", "large"}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(variant)});
        run.waitForFinished(-1);
        const QString line = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
        std::printf("%s\n", qPrintable(line));
        const bool loaded = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        const bool notDecoded = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 2;
        const double resident = line.section(QStringLiteral("resident "), 1).section(u' ', 0, 0).toDouble();
        const QLatin1String name(variant);
        if (name == QLatin1String("normal")) {
            normal = resident;
            if (!loaded) {
                aims.unmeasured("bomb_growth",
                                notDecoded ? QStringLiteral("a poster of the normal feed was not decoded")
                                           : QStringLiteral("the normal feed did not load"));
                return aims.finish();
            }
            continue;
        }
        const QByteArray key = QByteArray(variant) + "_growth";
        if (loaded)
            aims.check(key.constData(), resident - normal,
                       QStringLiteral("%1 MiB against the normal feed's %2 MiB")
                           .arg(resident, 0, 'f', 1)
                           .arg(normal, 0, 'f', 1));
        else
            aims.unmeasured(key.constData(),
                            notDecoded ? QStringLiteral("not every poster was decoded")
                                       : QStringLiteral("not every poster loaded"));
    }
    return aims.finish();
}
