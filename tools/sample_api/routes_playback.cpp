// Download box, play links, play settings and play-position reports of the sample titles. Films
// offer a 720p original with Persian and English subtitles and a 480p dubbed version; each series
// season offers the same two versions for every episode, each episode at its own address. One
// film's download box adds a large file served slowly (kSlowDownloadTitle). Positions are
// remembered per user.
#include "library_history.h"
#include "sample_api.h"
#include "single_data.h"

namespace json = boost::json;
using namespace SampleApi;

namespace {

// The {{BASE}} placeholder stays in these paths and in every link built below. Handlers that send
// media links pass the finished reply through SingleData::withBase with the server's publicBase
// just before call.json, so a new route that returns links has to do the same.
const char *const kFa = "{{BASE}}/media/sample-fa.srt";
const char *const kEn = "{{BASE}}/media/sample-en.srt";

std::string media(bool high)
{
    return high ? "{{BASE}}/media/sample-720.mp4" : "{{BASE}}/media/sample-480.mp4";
}

// Joins the two numbers with a colon, so season 2, part 5 becomes "2:5". Reading and saving both
// go through this function, because a position is found again only under the identical key. Films
// are looked up as "0:0".
std::string positionKey(long long season, long long part)
{
    return std::to_string(season) + ":" + std::to_string(part);
}

// The remembered position of a user's title, as {"current_time", "duration"}, or null.
const json::object *position(State &state, std::optional<long long> user, long long postId, long long season,
                             long long part)
{
    // A signed-out caller has no stored positions, and the null result lets callers leave the
    // progress fields out without checking the session themselves.
    if (!user)
        return nullptr;
    // One bucket holds all positions of one user in one title: user 7 and title 12 share the
    // bucket "7/12", with one entry per season and part. The returned pointer refers into the
    // shared state, so it may be used only while the caller holds state.mutex and before that
    // bucket changes.
    json::object &p = SingleData::bucket(state, "positions", std::to_string(*user) + "/" + std::to_string(postId));
    auto it = p.find(positionKey(season, part));
    return it != p.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

// Only the dubbed row carries a "type" field. The /PlayLinks handler sorts the rows by the
// presence of that field, so adding "type" to the 720p row would move it into the 480 group. Here
// access is the text "1" or "0", while the season lists use a boolean.
json::array filmRows(bool signedIn)
{
    json::object hd{{"quality", "720p"},
                    {"size", "3.1 MB"},
                    {"encode", "Tarvio"},
                    {"version", "original"},
                    {"subtitle_type", "soft"},
                    {"link", media(true)},
                    {"faSub", kFa},
                    {"EnSub", kEn},
                    {"text_btn_dl_link", "دانلود"},
                    {"access", signedIn ? "1" : "0"}};
    json::object sd{{"quality", "480p"},
                    {"size", "1.4 MB"},
                    {"type", "dubbed"},
                    {"link", media(false)},
                    {"text_btn_dl_link", "دانلود"},
                    {"access", signedIn ? "1" : "0"}};
    return json::array{hd, sd};
}

// The row of the large, slow file (routes_downloads.cpp), below the film's two.
json::object slowRow(bool signedIn)
{
    // The shift by 20 divides by 1048576 and drops the remainder, so 5767168 bytes would be shown
    // as "5 MB".
    return json::object{{"quality", "1080p"},
                        {"size", std::to_string(kSlowDownloadBytes >> 20) + " MB"},
                        {"encode", "Tarvio"},
                        {"version", "original"},
                        {"subtitle_type", "soft"},
                        {"link", std::string("{{BASE}}/paced/") + kSlowDownloadName},
                        {"faSub", kFa},
                        {"EnSub", kEn},
                        {"text_btn_dl_link", "دانلود"},
                        {"access", signedIn ? "1" : "0"}};
}

// Builds an array with one entry per season, each holding two qualities with a full list of
// episode links. A title with 2 seasons of 3 episodes gives 2 entries with 3 links per quality; a
// season count of zero gives an empty array.
json::array seriesSeasons(const json::object &title, bool signedIn)
{
    const long long seasons = SingleData::number(title, "seasons");
    const long long episodes = SingleData::number(title, "episodesPerSeason");
    json::array out;
    for (long long s = 1; s <= seasons; ++s) {
        // Declared inside the season loop because both lists are moved into the season's entry
        // below; the next season starts with fresh, empty ones.
        json::array soft, dubbed;
        for (long long e = 1; e <= episodes; ++e) {
            // Every episode its own address (the same clip): a client that queues a season's links
            // by their address queues each episode.
            const std::string episode = "?season=" + std::to_string(s) + "&part=" + std::to_string(e);
            soft.push_back(json::object{{"title", "قسمت " + std::to_string(e)},
                                        {"link", media(true) + episode},
                                        {"faSub", kFa},
                                        {"EnSub", kEn}});
            dubbed.push_back(json::object{{"title", "قسمت " + std::to_string(e)}, {"link", media(false) + episode}});
        }
        json::array qualities{json::object{{"quality", "720p"},
                                           {"size", "3.1 MB"},
                                           {"version", "soft"},
                                           {"encoder", "Tarvio"},
                                           {"access", signedIn},
                                           {"subscribed_text", "برای دانلود باید اشتراک تهیه کنید."},
                                           {"links", std::move(soft)}},
                              json::object{{"quality", "480p"},
                                           {"size", "1.4 MB"},
                                           {"type", "dubbed"},
                                           {"access", signedIn},
                                           {"links", std::move(dubbed)}}};
        out.push_back(json::object{{"name", "فصل " + std::to_string(s)}, {"qualities", std::move(qualities)}});
    }
    return out;
}

// With no remembered position the row is left as it is, without either key, rather than with
// zeros. at() throws when a key is missing, so this relies on /SavePlayData writing both fields
// together.
void progressFields(json::object &row, const json::object *p)
{
    if (p) {
        row["current_time"] = p->at("current_time");
        row["duration"] = p->at("duration");
    }
}

// Unlike the download list, the result is made of objects keyed by number as text: season 2,
// episode 3 is found under "2", then "episodes", then "3". Each 720p row also gets the caller's
// remembered position, if there is one.
json::object seriesPlayLinks(State &state, std::optional<long long> user, long long postId, const json::object &title)
{
    const long long seasons = SingleData::number(title, "seasons");
    const long long episodes = SingleData::number(title, "episodesPerSeason");
    json::object bySeason;
    for (long long s = 1; s <= seasons; ++s) {
        json::object byEpisode;
        for (long long e = 1; e <= episodes; ++e) {
            const json::object *p = position(state, user, postId, s, e);
            // Every episode its own address (the same clip), so that a client shows which one it opened.
            const std::string episode = "?season=" + std::to_string(s) + "&part=" + std::to_string(e);
            json::object hd{{"quality", 720},
                            {"version", "soft"},
                            {"link", media(true) + episode},
                            {"faSub", kFa},
                            {"EnSub", kEn},
                            {"season", s},
                            {"part", e},
                            {"is_default", 1},
                            {"part_title", "قسمت " + std::to_string(e) + " فصل " + std::to_string(s)}};
            json::object sd{
                {"quality", "480"}, {"type", "dubbed"}, {"link", media(false) + episode}, {"season", s}, {"part", e}};
            // This has to come before the next statement, which copies hd into the array; fields
            // added to hd later would not reach the reply. Only the 720p row carries the position.
            progressFields(hd, p);
            byEpisode[std::to_string(e)] = json::object{{"qualities", json::array{hd, sd}}};
        }
        bySeason[std::to_string(s)] =
            json::object{{"seasonTitle", "فصل " + std::to_string(s)}, {"episodes", std::move(byEpisode)}};
    }
    return bySeason;
}

// Starts from the defaults and lays the user's saved settings over them, so a user who saved only
// color_subtitle still receives all four settings.
json::object playsetOf(State &state, long long user)
{
    json::object out{{"quality", 0},
                     {"size_subtitle", "28.96"},
                     {"color_subtitle", "#FFFFFF"},
                     {"bg_subtitle", "rgba(0, 0, 0, 0.5)"}};
    for (const auto &kv : SingleData::bucket(state, "playsets", std::to_string(user)))
        out[kv.key()] = kv.value();
    return out;
}

// Answers only when the title is null and does not stop the handler, so callers must return after
// it. The failure is told by the status field in the body; no HTTP status is passed, unlike the
// 404 of /SavePlayData.
void needsTitle(Call &call, const json::object *title)
{
    if (!title)
        call.json(json::object{{"status", false}, {"message", "عنوان پیدا نشد."}});
}

} // namespace

SAMPLE_API_MODULE(playbackRoutes)
{
    router.add("POST", "/downloadLinks", [](Call &call) {
        // The lock is held until the handler ends, because title points into the shared state and
        // the helpers called below take no lock themselves.
        std::lock_guard lock(call.state.mutex);
        const json::object *title = SingleData::title(call.state, call.intParam("postID"));
        if (!title)
            return needsTitle(call, title);
        const bool signedIn = call.sessionUser.has_value();
        json::object reply{{"status", true}};
        // Signed-out callers still receive the rows, with access marked as denied and this extra
        // message.
        if (!signedIn)
            reply["top_message"] = "برای دانلود وارد حساب کاربری خود شوید.";
        if (SingleData::text(*title, "type") == "series")
            reply["data"] = seriesSeasons(*title, signedIn);
        else {
            json::array rows = filmRows(signedIn);
            if (SingleData::number(*title, "id") == kSlowDownloadTitle)
                rows.push_back(slowRow(signedIn));
            reply["data"] = std::move(rows);
        }
        call.json(SingleData::withBase(reply, call.state.publicBase));
    });

    router.add("POST", "/PlayLinks", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        const long long postId = call.intParam("postID");
        const json::object *title = SingleData::title(call.state, postId);
        if (!title)
            return needsTitle(call, title);
        const std::string type = call.param("type");
        json::object reply{{"status", true}};
        if (type == "trailer") {
            reply["data"] = json::object{{"url", "{{BASE}}/media/sample-480.mp4"}};
        } else if (type == "series") {
            // Both the requested type and the stored type must say series. Otherwise the whole
            // reply is replaced, so the status of true set above does not survive.
            if (SingleData::text(*title, "type") != "series") {
                reply = json::object{{"status", false}, {"message", "این عنوان سریال نیست."}};
            } else {
                reply["data"] = seriesPlayLinks(call.state, call.sessionUser, postId, *title);
            }
        } else {
            // Any type other than trailer or series ends up here, an empty one included. The rows
            // are built with access "1" whatever the session is.
            json::array hd, sd;
            for (auto &row : filmRows(true)) {
                json::object r = row.as_object();
                // The quality is dropped from the copied row because the group key, "720p" or
                // "480", already tells it.
                r.erase("quality");
                (r.contains("type") ? sd : hd).push_back(std::move(r));
            }
            reply["data"] = json::object{{"playonline", json::object{{"720p", std::move(hd)}, {"480", std::move(sd)}}}};
            // Films have no season or part, so their position is the one saved under 0 and 0. It
            // goes beside data rather than into a row, and is left out when nothing was saved or
            // nobody is signed in.
            if (const json::object *p = position(call.state, call.sessionUser, postId, 0, 0))
                reply["currentTime"] = p->at("current_time");
        }
        call.json(SingleData::withBase(reply, call.state.publicBase));
    });

    // One handler serves both GET routes below, so their answers stay identical.
    const auto playset = [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        if (!call.sessionUser) {
            call.json(json::object{{"status", false}, {"message", "باید وارد حساب کاربری شوید."}}, 401);
            return;
        }
        call.json(json::object{{"status", true}, {"playset", playsetOf(call.state, *call.sessionUser)}});
    };
    router.add("GET", "/getPlaySet", playset);
    router.add("GET", "/userData", playset);

    router.add("POST", "/SavePlaysetByKey", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        if (!call.sessionUser) {
            call.json(json::object{{"status", false}}, 401);
            return;
        }
        const std::string key = call.param("key");
        // These are the same four keys that have defaults in playsetOf. Keep both lists in step: a
        // key added only there can't be saved, and one added only here has no default.
        static const char *const allowed[] = {"quality", "size_subtitle", "color_subtitle", "bg_subtitle"};
        bool known = false;
        // key is a std::string, so this compares the characters and not the pointers.
        for (const char *a : allowed)
            known = known || key == a;
        // An unknown setting is refused in the answer, as the service does.
        if (!known) {
            call.json(json::object{{"status", false}, {"message", "کلید نامعتبر است."}});
            return;
        }
        SingleData::bucket(call.state, "playsets", std::to_string(*call.sessionUser))[key] = call.param("value");
        call.json(json::object{{"status", true}});
    });

    router.add("POST", "/SavePlayData", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        if (!call.sessionUser) {
            call.json(json::object{{"status", false}}, 401);
            return;
        }
        const long long postId = call.intParam("postID");
        // Checked before anything is written, so reports for unknown titles leave no positions
        // behind.
        if (!SingleData::title(call.state, postId)) {
            call.json(json::object{{"status", false}}, 404);
            return;
        }
        json::object &p = SingleData::bucket(call.state, "positions",
                                             std::to_string(*call.sessionUser) + "/" + std::to_string(postId));
        // Replaces the earlier entry as a whole, so current_time and duration always belong to the
        // same report. Season 2, part 5 at 90 of 1200 is stored as "2:5" with current_time 90 and
        // duration 1200.
        p[positionKey(call.intParam("season"), call.intParam("part"))] =
            json::object{{"current_time", call.intParam("current_time")}, {"duration", call.intParam("duration")}};
        // The watch history receives the title and the times but neither season nor part, and is
        // updated under the same lock as the position.
        recordWatched(call.state, *call.sessionUser, postId, call.intParam("current_time"), call.intParam("duration"));
        call.json(json::object{{"status", true}});
    });
}
