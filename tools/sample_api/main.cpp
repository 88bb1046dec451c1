// sample_api [--port N] [--data DIR] [--media DIR] [--quiet]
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
        else {
            std::fprintf(stderr, "usage: sample_api [--port N] [--data DIR] [--media DIR] [--quiet]\n");
            return 2;
        }
    }
    SampleApi::Server server(options);
    std::fprintf(stdout, "sample_api: listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    if (!server.listen(port)) {
        std::fprintf(stderr, "sample_api: cannot listen on port %d\n", port);
        return 1;
    }
    return 0;
}
