// Subtitle files for the player: WebVTT in Persian and English, and files that are not subtitles
// at all (binary, empty, ten megabytes of text), each unsigned like the other media.
#include "sample_api.h"

#include <random>

using namespace SampleApi;

namespace {

// The first cue ends exactly where the second begins, so from 0.2 s to 3 min one cue is on
// display. The blank lines are part of the WebVTT format: they end the header and separate the
// cues.
const char *const kFaVtt = "WEBVTT\n\n00:00:00.200 --> 00:00:30.000\nزیرنویس نمونه فارسی\n\n"
                           "00:00:30.000 --> 00:03:00.000\nپایان نمونه\n";
const char *const kEnVtt = "WEBVTT\n\n00:00:00.200 --> 00:00:30.000\nSample English subtitle\n\n"
                           "00:00:30.000 --> 00:03:00.000\nEnd of sample\n";

// The seed is fixed at 7 and the standard fixes what mt19937 yields for a seed, so each run serves
// the same 64 KiB.
std::string binaryBytes()
{
    std::string bytes(64 * 1024, '\0');
    std::mt19937 random(7);
    for (char &c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

std::string hugeText()
{
    std::string text;
    text.reserve(10 * 1024 * 1024);
    // The size is tested before a whole line is added, so the text ends on a full line just past
    // 10 MiB: 161,320 lines of 65 bytes make 10,485,800 bytes.
    while (text.size() < 10 * 1024 * 1024)
        text += "this is not a subtitle file, only a long run of plain text lines\n";
    return text;
}

} // namespace

SAMPLE_API_MODULE(playerMediaRoutes)
{
    router.add(
        "GET", "/media/player/sample-fa.vtt", [](Call &call) { call.text(kFaVtt, "text/vtt; charset=utf-8"); }, false);
    router.add(
        "GET", "/media/player/sample-en.vtt", [](Call &call) { call.text(kEnVtt, "text/vtt; charset=utf-8"); }, false);
    router.add(
        "GET", "/media/player/binary.vtt",
        [](Call &call) {
            static const std::string bytes = binaryBytes();
            call.text(bytes, "text/vtt");
        },
        false);
    router.add(
        "GET", "/media/player/empty.vtt", [](Call &call) { call.text("", "text/vtt"); }, false);
    router.add(
        "GET", "/media/player/huge.vtt",
        [](Call &call) {
            // Built on the first request and kept for the life of the process, so later requests
            // don't repeat the work.
            static const std::string text = hugeText();
            call.text(text, "text/vtt");
        },
        false);
}
