// The home feed, the address-bootstrap object, the health probe and the media files.
#include "sample_api.h"

#include <fstream>
#include <sstream>

namespace json = boost::json;

SAMPLE_API_MODULE(homeRoutes)
{
    router.add(
        "GET", "/health", [](SampleApi::Call &call) { call.text("ok"); }, false);

    // The address-bootstrap object: a plain text whose whole content is the API base (unsigned, as
    // the operator publishes it on an object store).
    router.add(
        "GET", "/address",
        [](SampleApi::Call &call) {
            std::string base;
            {
                std::lock_guard lock(call.state.mutex);
                base = call.state.publicBase;
            }
            call.text(base + "\n", "text/plain; charset=utf-8");
        },
        false);

    router.add("GET", "/homePage", [](SampleApi::Call &call) {
        std::lock_guard lock(call.state.mutex);
        const auto it = call.state.catalogue.find("homePage");
        if (it == call.state.catalogue.end()) {
            call.json(json::object{{"status", false}, {"message", "no home page"}}, 500);
            return;
        }
        // Image addresses in the catalogue are relative to the service: make them absolute.
        std::string text = json::serialize(it->value());
        const std::string marker = "{{BASE}}";
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.replace(at, marker.size(), call.state.publicBase);
        call.text(text, "application/json; charset=utf-8");
    });

    // Media and images with HTTP range support (unsigned, as the client fetches them).
    router.add(
        "GET", R"(/media/([A-Za-z0-9_.-]+))",
        [](SampleApi::Call &call) {
            const std::string name = call.req.matches[1];
            std::ifstream in(call.state.mediaDir + "/" + name, std::ios::binary);
            if (!in) {
                std::ifstream alt(call.state.dataDir + "/media/" + name, std::ios::binary);
                if (!alt) {
                    call.text("not found", "text/plain", 404);
                    return;
                }
                std::ostringstream ss;
                ss << alt.rdbuf();
                call.res.set_content(ss.str(), name.ends_with(".svg") ? "image/svg+xml" : "application/octet-stream");
                return;
            }
            std::ostringstream ss;
            ss << in.rdbuf();
            std::string type = "application/octet-stream";
            if (name.ends_with(".mp4"))
                type = "video/mp4";
            else if (name.ends_with(".srt"))
                type = "application/x-subrip";
            else if (name.ends_with(".png"))
                type = "image/png";
            else if (name.ends_with(".jpg"))
                type = "image/jpeg";
            call.res.set_content(ss.str(), type);
        },
        false);
}
