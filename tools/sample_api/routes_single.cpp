// The title detail ("/single") over the shared catalogue and data/single.json.
#include "library_history.h"
#include "sample_api.h"
#include "single_data.h"

namespace json = boost::json;
using namespace SampleApi;

namespace {

// Makes the short card that the "related" list shows for a catalogue entry. The year goes out as
// text, as "release" does in the main answer, while postID stays a number.
json::object relatedEntry(const json::object &t)
{
    json::object r;
    r["postID"] = SingleData::number(t, "id");
    r["title"] = SingleData::text(t, "faName");
    r["thumbnail"] = SingleData::text(t, "poster");
    r["release"] = std::to_string(SingleData::number(t, "year"));
    r["genre"] = SingleData::text(t, "genre");
    r["imdb_rate"] = SingleData::text(t, "imdb");
    return r;
}

} // namespace

SAMPLE_API_MODULE(singleRoutes)
{
    router.add("GET", "/single", [](Call &call) {
        // Held until the reply is sent, because the title, the extra data and the votes are used
        // in place through pointers and references into the shared state. Another route changing
        // that state meanwhile could move them.
        std::lock_guard lock(call.state.mutex);
        const long long id = call.intParam("postID");
        // Read first: the watchlist's state may be made here, which moves what is held below.
        const bool bookmarked = call.sessionUser && inWatchlist(call.state, *call.sessionUser, id);
        const json::object *t = SingleData::title(call.state, id);
        if (!t) {
            call.json(json::object{{"status", false}, {"message", "عنوان پیدا نشد."}}, 404);
            return;
        }
        json::object &data = SingleData::data(call.state);
        // JSON object keys are text, so the id is looked up in its decimal form: 103 becomes
        // "103". The same key picks the title's votes further down.
        const std::string key = std::to_string(id);
        // Stays null when data has no "titles" object or that has no object for this id. The
        // answer is then built from the catalogue alone, without the extra fields and with an
        // empty "related" list.
        const json::object *extra = nullptr;
        if (auto it = data.find("titles"); it != data.end() && it->value().is_object())
            if (auto e = it->value().get_object().find(key);
                e != it->value().get_object().end() && e->value().is_object())
                extra = &e->value().get_object();

        const bool series = SingleData::text(*t, "type") == "series";
        json::object r;
        r["type"] = series ? "series" : "post";
        r["title"] = SingleData::text(*t, "title");
        r["fa_name"] = SingleData::text(*t, "faName");
        r["fa_plot"] = SingleData::text(*t, "description");
        r["wallpaper"] = SingleData::text(*t, "backdrop");
        r["thumbnail"] = SingleData::text(*t, "poster");
        r["release"] = std::to_string(SingleData::number(*t, "year"));
        r["time"] = SingleData::text(*t, "duration");
        r["genre"] = SingleData::text(*t, "genre");
        r["country"] = SingleData::text(*t, "country");
        r["director"] = SingleData::text(*t, "director");
        r["imdb_rate"] = SingleData::text(*t, "imdb");
        // Only keys that exist are copied, so a client finds a field missing rather than null when
        // the data doesn't have it.
        if (extra) {
            for (const char *k :
                 {"writer", "stars", "language", "age_rate", "awards", "series_status", "network", "day"})
                if (auto it = extra->find(k); it != extra->end())
                    r[k] = it->value();
            if (auto it = extra->find("cast"); it != extra->end())
                r["cast"] = it->value();
        }
        // Only a series gets these two fields, and they go out as text like "release".
        if (series) {
            r["season"] = std::to_string(SingleData::number(*t, "seasons"));
            r["part"] = std::to_string(SingleData::number(*t, "episodesPerSeason"));
        }

        // Votes and comments as the other title routes remember them.
        json::object &votes = SingleData::bucket(call.state, "votes", key);
        const auto [likes, dislikes] = SingleData::voteCounts(votes);
        r["likedCount"] = likes;
        r["dislikedCount"] = dislikes;
        r["totalVote"] = likes + dislikes;
        // A whole percentage of likes; adding half the total before the integer division rounds to
        // the nearest instead of down. With 2 likes and 1 dislike it is (200 + 1) / 3 = 67, where
        // plain division would give 66.
        r["satisfaction"] = (likes * 100 + (likes + dislikes) / 2) / (likes + dislikes);
        // The votes object also holds each voter's choice under the user id as text. Without a
        // session the field is still sent, but empty.
        r["vote"] = call.sessionUser ? SingleData::text(votes, std::to_string(*call.sessionUser).c_str()) : "";

        // The same list the bookmark toggles.
        r["Watchlist"] = bookmarked ? "yes" : "no";
        // The {{BASE}} mark stays in the text here; the finished result is passed through withBase
        // together with publicBase at the end.
        r["trailer_url"] = "{{BASE}}/media/sample-480.mp4";
        // Each notice is copied into the top level of the answer, so it replaces a field of the
        // same name set above. Fields set below, such as "countComments" and "related", replace a
        // notice instead.
        if (auto n = data.find("notices"); n != data.end() && n->value().is_object())
            for (const auto &kv : n->value().get_object())
                r[kv.key()] = kv.value();

        long long count = 0;
        const json::object *last = nullptr;
        // Replies count towards the total, but only a comment whose parent is 0 can become the
        // last one. With parents 0, 0, 5 in list order the count is 3 and the second comment is
        // shown.
        for (const auto &comment : SingleData::comments(call.state, id)) {
            ++count;
            if (comment.is_object() && SingleData::number(comment.get_object(), "parent") == 0)
                last = &comment.get_object();
        }
        r["countComments"] = count;
        if (last)
            r["lastComment"] = json::object{{"author", SingleData::text(*last, "author")},
                                            {"comment_content", SingleData::text(*last, "text")}};

        json::array related;
        // Ids that are not integers or have no catalogue entry are left out, so the list may be
        // shorter than the one in the data.
        if (extra)
            if (auto it = extra->find("related"); it != extra->end() && it->value().is_array())
                for (const auto &rid : it->value().get_array())
                    if (rid.is_int64())
                        if (const json::object *rt = SingleData::title(call.state, rid.get_int64()))
                            related.push_back(relatedEntry(*rt));
        r["related"] = std::move(related);

        json::array lists;
        if (auto it = data.find("lists"); it != data.end() && it->value().is_array()) {
            for (const auto &l : it->value().get_array()) {
                const auto &lo = l.get_object();
                const auto &posts = lo.at("posts").get_array();
                // A list is shown only if this title is among its posts; an entry that isn't an
                // integer simply doesn't match.
                bool holds = false;
                for (const auto &p : posts)
                    holds = holds || (p.is_int64() && p.get_int64() == id);
                if (!holds)
                    continue;
                // The preview covers the whole list in its own order, this title included, and
                // skips posts that the catalogue doesn't have.
                json::array preview;
                for (const auto &p : posts)
                    if (const json::object *pt = SingleData::title(call.state, p.as_int64()))
                        preview.push_back(json::object{{"postID", p.as_int64()},
                                                       {"title", SingleData::text(*pt, "faName")},
                                                       {"thumbnail", SingleData::text(*pt, "poster")}});
                // Each list in the data needs these four keys as well as "posts", since at()
                // throws on a missing one.
                lists.push_back(json::object{{"listID", lo.at("listID")},
                                             {"title", lo.at("title")},
                                             {"author", lo.at("author")},
                                             {"date", lo.at("date")},
                                             {"preview", std::move(preview)}});
            }
        }
        r["lists_included"] = std::move(lists);

        // withBase comes last so that it gets the whole result, with the trailer address, the
        // notices and the lists already in place.
        json::object reply{{"status", true},
                           {"result", SingleData::withBase(json::value(std::move(r)), call.state.publicBase)}};
        call.json(reply);
    });
}
