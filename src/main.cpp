#include "app/tarvio_app.h"

int main(int argc, char **argv)
{
    // Everything from here on runs inside the error guard.
    TarvioStartup::installErrorGuard();
    TarvioApplication app(argc, argv);
    TarvioStartup::start(TarvioStartup::defaultOptions());
    return app.exec();
}
