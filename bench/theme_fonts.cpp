// What the theme's four Vazirmatn faces (400, 500, 600, 700) cost the start: registering them from
// the resources (AppTheme::registerFonts), then the first line of Persian text drawn in each weight.
// Each run is a fresh process, so nothing is cached between runs. The aims bound the medians.
//
//   bench_theme_fonts [runs]          (QT_QPA_PLATFORM=offscreen is enough)
#include "support/aims.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int runChild(int argc, char **argv)
{
    // Built before the clock starts, so the application's own start isn't counted.
    QApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    const bool registered = AppTheme::registerFonts();
    const double registerMs = double(clock.nsecsElapsed()) / 1e6;
    if (!registered) {
        std::printf("no bundled font\n");
        return 1;
    }
    QImage canvas(600, 60, QImage::Format_ARGB32_Premultiplied);
    // Restarted after the canvas exists, so the draw figure covers the four fills and painted
    // lines but not the allocation.
    clock.restart();
    for (int weight : {400, 500, 600, 700}) {
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        p.setFont(AppTheme::font(16, weight));
        p.setPen(Qt::white);
        p.drawText(canvas.rect(),
                   QStringLiteral("در حال آماده‌سازی فیلم‌ها و سریال‌ها ۱۴۰۳"));
    }
    const double drawMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("register %.3f draw %.3f\n", registerMs, drawMs);
    return 0;
}

// Takes its own copy to sort. values must not be empty: main() makes at least one run and returns
// early when a run fails.
double summarise(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle pair: 10, 12, 14, 20 give (12 + 14) / 2 = 13; an odd count
    // takes the middle value.
    const double mid = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("%s: median %.2f ms (%.2f-%.2f)\n", what, mid, values.front(), values.back());
    return mid;
}

} // namespace

int main(int argc, char **argv)
{
    // Tested before an application object is made, since a process can have only one at a time and
    // the child needs a QApplication for its fonts.
    if (argc >= 2 && std::string(argv[1]) == "--child")
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    BenchAims aims("theme_fonts");
    // atoi() gives 0 for text that isn't a number, which is raised to one run.
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> registers, draws;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        double r = 0, d = 0;
        const bool finished = child.waitForFinished(30'000) && child.exitCode() == 0;
        const QByteArray out = child.readAllStandardOutput();
        // Both numbers must be read, so the child's "no bundled font" line can't pass for a
        // result.
        if (!finished || std::sscanf(out.constData(), "register %lf draw %lf", &r, &d) != 2) {
            std::printf("run %d failed: %s\n", i + 1, out.constData());
            // One failed run gives up the whole measure: finish() also reports the aims not yet
            // checked and returns 1.
            aims.unmeasured("register", QStringLiteral("run %1 failed").arg(i + 1));
            return aims.finish();
        }
        registers.push_back(r);
        draws.push_back(d);
        std::printf("run %d: four faces registered in %.2f ms, a first line drawn in each weight in %.2f ms\n", i + 1,
                    r, d);
    }
    const QString over = QStringLiteral("median of %1").arg(runs);
    aims.check("register", summarise("registering the four faces", registers), over);
    aims.check("first_lines", summarise("first line in each of the four weights", draws), over);
    return aims.finish();
}
