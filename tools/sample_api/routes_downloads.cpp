// Media files served at a steady, slow pace (unsigned, with HTTP range support), so that a
// download stays in progress long enough to be watched, paused and resumed.

#include "sample_api.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// 24 KiB every 60 ms: about 400 KiB/s.
constexpr size_t kPaceBytes = 24 * 1024;
constexpr std::chrono::milliseconds kPaceInterval{60};

std::shared_ptr<std::string> readMedia(const SampleApi::State &state, const std::string &name)
{
    for (const std::string &dir : {state.mediaDir, state.dataDir + "/media"}) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream ss;
        ss << in.rdbuf();
        return std::make_shared<std::string>(ss.str());
    }
    return nullptr;
}

} // namespace

SAMPLE_API_MODULE(installPacedDownloads)
{
    router.add("GET", R"(/paced/([A-Za-z0-9_.-]+))", [](SampleApi::Call &call) {
        const std::string name = call.req.matches[1];
        std::shared_ptr<std::string> data = readMedia(call.state, name);
        if (!data) {
            call.text("not found", "text/plain", 404);
            return;
        }
        const std::string type = name.ends_with(".mp4") ? "video/mp4" : "application/octet-stream";
        call.res.set_content_provider(data->size(), type, [data](size_t offset, size_t length, httplib::DataSink &sink) {
            std::this_thread::sleep_for(kPaceInterval);
            const size_t n = std::min(length, kPaceBytes);
            return sink.write(data->data() + offset, n);
        });
    }, false);
}
