// sample_api [--port N] [--data DIR] [--media DIR] [--quiet] [--offer-update] [--ready-file PATH]
//            [--hostile [--probe-dir DIR]] [--state-file PATH | --no-state]
// --ready-file: the file is written once this process holds the port (scripts/run waits for it, so
// that it never takes another process on the port for its own).
// --hostile: hostile data in every JSON answer (SampleApi::Options::hostile); its local-file
// addresses and shell commands point into --probe-dir.
// --state-file: where the accounts and sessions are kept between runs (Options::stateFile), by
// default sample_api_state.json in the build folder (sample_api_state-PORT.json on a port other than
// 18730, so that two services side by side keep theirs apart); --no-state keeps nothing.
#include "sample_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    SampleApi::Options options;
    constexpr int kDefaultPort = 18730;
    int port = kDefaultPort;
    bool stateFileGiven = false;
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
        else if (!std::strcmp(argv[i], "--hostile"))
            options.hostile = true;
        else if (!std::strcmp(argv[i], "--probe-dir") && hasValue)
            options.hostileProbeDir = argv[++i];
        else if (!std::strcmp(argv[i], "--state-file") && hasValue && argv[i + 1][0]) {
            options.stateFile = argv[++i];
            stateFileGiven = true;
        } else if (!std::strcmp(argv[i], "--no-state")) {
            options.stateFile.clear();
            stateFileGiven = true;
        } else {
            std::fprintf(stderr,
                         "usage: sample_api [--port N] [--data DIR] [--media DIR] [--quiet] [--offer-update] "
                         "[--ready-file PATH] [--hostile [--probe-dir DIR]] [--state-file PATH | --no-state]\n");
            return 2;
        }
    }
    if (!stateFileGiven) {
        options.stateFile = SAMPLE_API_STATE_FILE;
        if (port != kDefaultPort) // "…/sample_api_state.json" → "…/sample_api_state-PORT.json"
            options.stateFile.insert(options.stateFile.size() - 5, "-" + std::to_string(port));
    }
    SampleApi::Server server(options);
    bool bound = false;
    const bool served = server.listen(port, [&bound, port, readyFile] {
        bound = true;
        std::fprintf(stdout, "sample_api: listening on http://127.0.0.1:%d\n", port);
        std::fflush(stdout);
        if (readyFile) {
            // Written beside and renamed into place: whoever sees the file reads the whole port.
            const std::string part = std::string(readyFile) + ".part";
            if (std::FILE *ready = std::fopen(part.c_str(), "w")) {
                std::fprintf(ready, "%d\n", port);
                if (std::fclose(ready) == 0)
                    std::rename(part.c_str(), readyFile);
            }
        }
    });
    if (!bound) {
        std::fprintf(stderr, "sample_api: port %d is already in use (is another sample_api running?); not started\n",
                     port);
        return 1;
    }
    return served ? 0 : 1;
}
