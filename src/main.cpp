#include "app/tarvio_app.h"
#include "core/platform/quit_signals.h"
#include "core/platform/single_instance_guard.h"

#include <vector>

int main(int argc, char **argv)
{
    // Everything from here on runs inside the error guard.
    TarvioStartup::installErrorGuard();
    std::vector<char *> args = TarvioApplication::toolkitArguments(argc, argv);
    int toolkitArgc = int(args.size()) - 1;
    TarvioApplication app(toolkitArgc, args.data());
    // Before anything reads a kept file: a second client on the same home folder ends here.
    SingleInstanceGuard instanceGuard;
    if (const std::optional<int> exitCode = TarvioStartup::claimHomeFolder(instanceGuard))
        return *exitCode;
    // From here on a shut-down, a log-out or a `kill` ends the client as closing its window does.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &TarvioStartup::quitAsClosed);
    TarvioStartup::Options options = TarvioStartup::defaultOptions();
    options.instanceGuard = &instanceGuard;
    TarvioStartup::start(std::move(options));
    return app.exec();
}
