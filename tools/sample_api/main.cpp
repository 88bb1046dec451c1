// sample_api [--port N] [--data DIR] [--media DIR] [--quiet] [--offer-update] [--ready-file PATH]
// --ready-file: the file is written once this process holds the port (scripts/run waits for it, so
// that it never takes another process on the port for its own).
#include "sample_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    SampleApi::Options options;
    int port = 18730;
    const char *readyFile = nullptr;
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
        else if (!std::strcmp(argv[i], "--ready-file") && hasValue)
            readyFile = argv[++i];
        else {
            std::fprintf(stderr, "usage: sample_api [--port N] [--data DIR] [--media DIR] [--quiet] [--offer-update] "
                                 "[--ready-file PATH]\n");
            return 2;
        }
    }
    SampleApi::Server server(options);
    bool bound = false;
    const bool served = server.listen(port, [&bound, port, readyFile] {
        bound = true;
        std::fprintf(stdout, "sample_api: listening on http://127.0.0.1:%d\n", port);
        std::fflush(stdout);
        if (readyFile) {
            if (std::FILE *ready = std::fopen(readyFile, "w")) {
                std::fprintf(ready, "%d\n", port);
                std::fclose(ready);
            }
        }
    });
    if (!bound) {
        std::fprintf(stderr, "sample_api: port %d is already in use (is another sample_api running?); not started\n", port);
        return 1;
    }
    return served ? 0 : 1;
}
