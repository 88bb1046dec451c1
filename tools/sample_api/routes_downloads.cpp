// Media files served at a steady, slow pace (unsigned, with HTTP range support), so that a
// download stays in progress long enough to be watched, paused and resumed. Besides the media
// files there is one made on the fly, kSlowDownloadName: the three-minute clip padded to
// kSlowDownloadBytes, served in about 45 seconds.

#include "sample_api.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// 24 KiB every 60 ms: about 400 KiB/s.
constexpr size_t kPaceBytes = 24 * 1024;
// The large file: 64 KiB every 60 ms, about 1 MiB/s.
constexpr size_t kSlowPaceBytes = 64 * 1024;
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

// The head of the large file: a playable clip, then the header of an MP4 "free" box that runs to
// the end of the file (players pass over it), whose body is zeros. Null without the clip.
std::shared_ptr<std::string> slowFileHead(const SampleApi::State &state)
{
    std::shared_ptr<std::string> head = readMedia(state, "sample-long.mp4");
    if (!head)
        head = readMedia(state, "sample-720.mp4");
    if (!head || head->size() + 8 > SampleApi::kSlowDownloadBytes)
        return nullptr;
    const auto box = static_cast<uint32_t>(SampleApi::kSlowDownloadBytes - head->size());
    const char header[8] = {char(box >> 24), char(box >> 16), char(box >> 8), char(box), 'f', 'r', 'e', 'e'};
    head->append(header, sizeof header);
    return head;
}

// Fits the asked range to a file of `size` bytes before the answer is made: a range that ends past
// the end is cut at the end, and one that starts there or later is refused (416 with the file's
// size); false then. The server's own range handling takes the range as asked with content made on
// the fly, and would announce more than the file holds and ask the content for it.
bool fitRange(SampleApi::Call &call, size_t size)
{
    // The request is the server's to change: it handles the ranges only after this route.
    auto &ranges = const_cast<httplib::Request &>(call.req).ranges;
    if (ranges.size() != 1)
        return true;
    auto &[first, last] = ranges.front();
    const auto end = static_cast<ssize_t>(size);
    if (first >= end || (first < 0 && last == 0)) {
        ranges.clear();
        call.res.status = 416;
        call.res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return false;
    }
    if (first >= 0 && last >= end)
        last = end - 1;
    return true;
}

} // namespace

SAMPLE_API_MODULE(installPacedDownloads)
{
    router.add(
        "GET", R"(/paced/([A-Za-z0-9_.-]+))",
        [](SampleApi::Call &call) {
            const std::string name = call.req.matches[1];
            const std::string type = name.ends_with(".mp4") ? "video/mp4" : "application/octet-stream";
            if (name == SampleApi::kSlowDownloadName) {
                std::shared_ptr<std::string> head = slowFileHead(call.state);
                if (!head) {
                    call.text("not found", "text/plain", 404);
                    return;
                }
                if (!fitRange(call, SampleApi::kSlowDownloadBytes))
                    return;
                call.res.set_content_provider(
                    SampleApi::kSlowDownloadBytes, type, [head](size_t offset, size_t length, httplib::DataSink &sink) {
                        std::this_thread::sleep_for(kPaceInterval);
                        std::string chunk(std::min(length, kSlowPaceBytes), '\0');
                        if (offset < head->size())
                            head->copy(chunk.data(), std::min(chunk.size(), head->size() - offset), offset);
                        return sink.write(chunk.data(), chunk.size());
                    });
                return;
            }
            std::shared_ptr<std::string> data = readMedia(call.state, name);
            if (!data) {
                call.text("not found", "text/plain", 404);
                return;
            }
            if (!fitRange(call, data->size()))
                return;
            call.res.set_content_provider(data->size(), type,
                                          [data](size_t offset, size_t length, httplib::DataSink &sink) {
                                              std::this_thread::sleep_for(kPaceInterval);
                                              const size_t n = std::min(length, kPaceBytes);
                                              return sink.write(data->data() + offset, n);
                                          });
        },
        false);
}
