// sample_api [--port N] [--data DIR] [--media DIR] [--quiet] [--offer-update] [--hostile [--probe-dir DIR]]
#include "sample_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    SampleApi::Options options;
    int port = 18730;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--port") && hasValue)
            port = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--data") && hasValue)
            options.dataDir = argv[++i];
        else if (!std::strcmp(argv[i], "--media") && hasValue)
            options.mediaDir = argv[++i];
        else if (!std::strcmp(argv[i], "--quiet"))
            options.quiet = true;
        else if (!std::strcmp(argv[i], "--offer-update"))
            options.offerUpdate = true;
        else if (!std::strcmp(argv[i], "--hostile"))
            options.hostile = true;
        else if (!std::strcmp(argv[i], "--probe-dir") && hasValue)
            options.hostileProbeDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: sample_api [--port N] [--data DIR] [--media DIR] [--quiet] [--offer-update] [--hostile [--probe-dir DIR]]\n");
            return 2;
        }
    }
    SampleApi::Server server(options);
    bool bound = false;
    const bool served = server.listen(port, [&bound, port] {
        bound = true;
        std::fprintf(stdout, "sample_api: listening on http://127.0.0.1:%d\n", port);
        std::fflush(stdout);
    });
    if (!bound) {
        std::fprintf(stderr, "sample_api: port %d is already in use (is another sample_api running?); not started\n", port);
        return 1;
    }
    return served ? 0 : 1;
}
