#pragma once

#include "sample_api.h"

#include <memory>

// Makes the sample service in the test process, quiet, for the whole of a test case, and starts
// it; false when it did not start (the server is made all the same, for the clean-up to stop).
inline bool startQuietSample(std::unique_ptr<SampleApi::Server> &server)
{
    SampleApi::Options options;
    options.quiet = true;
    server = std::make_unique<SampleApi::Server>(options);
    return server->start() > 0;
}
