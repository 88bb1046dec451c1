// The update offer with its installer, and the bug-report endpoints.
#include "sample_api.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace json = boost::json;

namespace {

// A file that can't be opened leaves the text empty, which fails to parse like broken JSON does;
// both give an empty object rather than an exception.
json::object loadSupport(const std::string &dataDir)
{
    std::ifstream in(dataDir + "/support.json");
    std::stringstream ss;
    ss << in.rdbuf();
    boost::system::error_code ec;
    json::value v = json::parse(ss.str(), ec);
    return !ec && v.is_object() ? v.get_object() : json::object();
}

// Reads the file on first use and then keeps the object in state.extra, so later edits of the file
// are not seen by a running service. A failed load is kept too, as an empty object, and not tried
// again. Callers hold the state's mutex, since this may write to the state and returns a reference
// into it.
json::object &support(SampleApi::State &state)
{
    auto it = state.extra.find("support");
    if (it == state.extra.end() || !it->value().is_object())
        state.extra["support"] = loadSupport(state.dataDir);
    return state.extra["support"].as_object();
}

// Takes only JSON integers; a missing key, a fraction or a number written as text gives the
// fallback. Boost.JSON stores integers too large for int64 as uint64, hence the second check.
long long intOf(const json::object &o, const char *key, long long fallback)
{
    const auto it = o.find(key);
    if (it == o.end())
        return fallback;
    if (it->value().is_int64())
        return it->value().get_int64();
    if (it->value().is_uint64())
        return (long long)it->value().get_uint64();
    return fallback;
}

std::string textOf(const json::object &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? std::string(it->value().get_string()) : std::string();
}

// Packs up to three dotted parts into one comparable number: "1.12.3" gives 10000 + 1200 + 3 =
// 11203, and "2.1" gives 20100 because missing parts count as 0. The order holds while the second
// and third parts stay below 100. Parts after the third are ignored, and a part that doesn't start
// with a number makes the whole result 0.
long long codeOf(const std::string &version)
{
    long long parts[3] = {0, 0, 0};
    int i = 0;
    std::stringstream ss(version);
    std::string piece;
    while (i < 3 && std::getline(ss, piece, '.')) {
        try {
            parts[i++] = std::stoll(piece);
        } catch (...) {
            return 0;
        }
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

// The installer's bytes: a recognisable header and a fixed pattern.
char installerByte(size_t offset)
{
    // Each byte depends on its offset alone, so the content is the same however it is cut into
    // chunks. The header fills offsets 0 to 25, without its closing zero byte; offset 26 gives
    // (806 + 7) & 0xff = 45.
    static const char header[] = "MZ-tarvio-sample-installer";
    if (offset < sizeof(header) - 1)
        return header[offset];
    return char((offset * 31 + 7) & 0xff);
}

} // namespace

SAMPLE_API_MODULE(supportRoutes)
{
    router.add("GET", "/updateapp", [](SampleApi::Call &call) {
        std::lock_guard lock(call.state.mutex);
        // The support data must hold an "update" object, as as_object() throws on anything else.
        const json::object offer = support(call.state)["update"].as_object();
        const std::string version = textOf(offer, "version");
        const long long running = call.intParam("version_code", 0);
        // A client that sends no version_code counts as 0 and so is older than any offer with a
        // positive code. An offer whose version can't be read has code 0 and is never made to a
        // client reporting 0 or more. The refusal has the same fields as an offer, with the
        // client's own version echoed back.
        if (!call.state.offerUpdate || running >= codeOf(version)) {
            call.json(json::object{{"version", call.param("version")},
                                   {"force", false},
                                   {"update_url", nullptr},
                                   {"size", 0},
                                   {"changelog", nullptr}});
            return;
        }
        json::object answer;
        answer["version"] = version;
        answer["force"] = offer.contains("force") ? offer.at("force") : json::value(false);
        // The address ends in the installer name that the "/updates/" route below compares with,
        // so both must come from the same field.
        answer["update_url"] = call.state.publicBase + "/updates/" + textOf(offer, "installer");
        answer["size"] = offer.contains("size") ? offer.at("size") : json::value(0);
        answer["changelog"] = textOf(offer, "changelog");
        call.json(answer);
    });

    router.add(
        "GET", R"(/updates/([A-Za-z0-9_.-]+))",
        [](SampleApi::Call &call) {
            // The offer is copied so that the mutex is released before the transfer starts; a slow
            // download then doesn't hold up the other routes.
            json::object offer;
            {
                std::lock_guard lock(call.state.mutex);
                offer = support(call.state)["update"].as_object();
            }
            // The name is only compared with the one in the offer and never used to open a file:
            // the bytes are computed.
            if (call.req.matches[1] != textOf(offer, "installer")) {
                call.text("not found", "text/plain", 404);
                return;
            }
            const size_t total = size_t(intOf(offer, "installerBytes", 1 << 20));
            // The floor of 1024 keeps a zero or negative setting from producing empty chunks that
            // would never finish the file.
            const size_t chunk = size_t(std::max<long long>(1024, intOf(offer, "chunkBytes", 65536)));
            const auto delay = std::chrono::milliseconds(intOf(offer, "chunkDelayMs", 0));
            call.res.set_header("Content-Disposition", "attachment; filename=\"" + textOf(offer, "installer") + "\"");
            // httplib calls the provider after the handler has returned, so total, chunk and delay
            // are captured by value.
            call.res.set_content_provider(total, "application/octet-stream",
                                          [total, chunk, delay](size_t offset, size_t length, httplib::DataSink &sink) {
                                              // The pause comes before each chunk. With the
                                              // defaults of 1 MiB and 65536 bytes there are 16
                                              // chunks, so a delay of 100 ms makes the download
                                              // last at least 1.6 s.
                                              if (delay.count() > 0)
                                                  std::this_thread::sleep_for(delay);
                                              const size_t n = std::min({length, chunk, total - offset});
                                              std::string bytes(n, '\0');
                                              for (size_t i = 0; i < n; ++i)
                                                  bytes[i] = installerByte(offset + i);
                                              // A false result tells httplib to stop the transfer,
                                              // for instance when the client has gone.
                                              return sink.write(bytes.data(), bytes.size());
                                          });
        },
        false);

    for (const char *path : {"/clientLog", "/clientErrorLog", "/mobileErrorLog", "/bugReport"}) {
        const std::string route = path;
        router.add("POST", route, [route](SampleApi::Call &call) {
            json::value answer;
            {
                std::lock_guard lock(call.state.mutex);
                json::object &s = support(call.state);
                const auto &answers = s["bugReportRoutes"].as_object();
                // This is a copy, so it can be sent after the mutex is released and isn't affected
                // when "received" is added to the same object below.
                answer = answers.contains(route) ? answers.at(route) : json::value(json::object{{"status", false}});
                const json::value &ack = answer.is_object() && answer.as_object().contains("status")
                    ? answer.as_object().at("status")
                    : json::value(false);
                // A report is kept only when the configured answer has the boolean true as its
                // status; a 1 or a text doesn't count. The client gets the configured answer
                // either way.
                if (ack.is_bool() && ack.get_bool()) {
                    if (!s["received"].is_array())
                        s["received"] = json::array();
                    // This is the parsed body, so a report that isn't JSON is stored as null; its
                    // raw text still reaches standard output below.
                    s["received"].as_array().push_back(call.body);
                }
            }
            std::fprintf(stdout, "sample_api: bug report on %s: %s\n", route.c_str(), call.req.body.c_str());
            std::fflush(stdout);
            call.json(answer);
        });
    }
}
