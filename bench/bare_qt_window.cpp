// The yardstick of the start-up benchmark: the smallest Qt Widgets program (one label in a window)
// that quits on its first paint. Built with the same compiler and Qt, linked only to Qt Widgets.
// Prints the monotonic clock (ms) at its first paint; the start-up benchmark times its first frame
// on the X server, the same way as the client's.
// With --load-libmpv it first loads libmpv (as the client must before its window), then shows
// the window: the floor of the client's start-up order.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLibrary>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

class FirstPaint final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("bareLabel")) {
            painted = true;
            std::printf("frame %.3f\n", monotonicMs());
            std::fflush(stdout);
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--load-libmpv") {
        QLibrary mpv;
        mpv.setFileNameAndVersion(QStringLiteral("mpv"), 2);
        if (!mpv.load()) {
            std::printf("libmpv: %s\n", qPrintable(mpv.errorString()));
            return 1;
        }
    }
    FirstPaint probe;
    app.installEventFilter(&probe);
    QLabel label(QStringLiteral("Tarvio"));
    label.setObjectName(QStringLiteral("bareLabel"));
    label.resize(400, 200);
    label.show();
    return app.exec();
}
