// Start-up speed: from the process's start to the first painted frame of the splash. Runs the real
// start-up sequence (video library, error hooks, theme, window) on the platform of QT_QPA_PLATFORM.
#include "app/tarvio_app.h"
#include "process_clock.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class FirstSplashFrame final : public QObject
{
public:
    QElapsedTimer sinceMain;
    double atFrame = -1;
    double mainAt = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (atFrame < 0 && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("splashLogo")) {
            atFrame = msSinceProcessStart();
            std::printf("process start -> first splash frame: %.1f ms (main -> frame %.1f ms, process start -> main %.1f ms)\n",
                        atFrame, double(sinceMain.nsecsElapsed()) / 1e6, mainAt);
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    FirstSplashFrame probe;
    probe.mainAt = msSinceProcessStart();
    probe.sinceMain.start();
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("TARVIO_ADDRESS_URL");
    qputenv("TARVIO_API_BASE", "http://127.0.0.1:9"); // nothing answers: only the splash matters

    TarvioStartup::installErrorGuard();
    TarvioApplication app(argc, argv);
    app.installEventFilter(&probe);
    TarvioStartup::start(TarvioStartup::defaultOptions());
    QTimer::singleShot(20'000, &app, [] {
        std::printf("no splash frame within 20 s\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}
