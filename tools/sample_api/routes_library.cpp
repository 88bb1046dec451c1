// The archive query and its vocabularies, the watchlist, the watch history and the users' own lists.
// Of the list routes the sample keeps some under their older names only ("/getLists",
// "/lists/edit", "/lists/addItem"), so that the client's route fallback is exercised.
#include "account_support.h"
#include "library_history.h"
#include "single_data.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace json = boost::json;
using namespace SampleApi;

namespace {

// Answers the archive query and its vocabularies, and keeps each user's watchlist, watch history
// and lists in memory. A query reads the request into a TitleFilter, tests each catalogue title
// against it, sorts the matches and only then cuts out a page. The users' data sits in one module
// object that library() seeds on first use and userArray() opens per user. Users' data holds title
// ids only; titles are looked up in the catalogue for each reply. The helpers take no lock, so the
// routes hold the state's mutex while they use them.
std::string text(const json::value &v)
{
    if (v.is_string())
        return std::string(v.get_string());
    if (v.is_null())
        return std::string();
    // Numbers take their JSON form, so an id 101 becomes "101", which also serves as a key in
    // detailOf().
    return json::serialize(v);
}

std::string withBase(State &state, std::string s)
{
    const std::string marker = "{{BASE}}";
    // The search goes on from the start of the text just put in, so the public base must not
    // contain the marker.
    for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at))
        s.replace(at, marker.size(), state.publicBase);
    return s;
}

const json::array &titles(State &state)
{
    // The result is a reference, so a catalogue without titles needs an empty array that outlives
    // the call. Loops over it then simply do nothing.
    static const json::array empty;
    const auto *t = state.catalogue.if_contains("titles");
    return t && t->is_array() ? t->get_array() : empty;
}

const json::object *titleById(State &state, long long id)
{
    // Null means the catalogue has no such title. Routes that show stored ids skip those, so an id
    // may stay in a user's data without appearing. The pointer leads into the catalogue and is
    // used under the lock.
    for (const auto &t : titles(state))
        if (t.is_object() && t.get_object().contains("id") && t.get_object().at("id").to_number<long long>() == id)
            return &t.get_object();
    return nullptr;
}

// A title as the archive, the watchlist and the list items show it.
json::object entryOf(State &state, const json::object &t)
{
    json::object o;
    // at() throws on a missing key: a title must have an id, a title, a poster, a year and a type,
    // while the Persian name and the rating may be absent.
    o["postID"] = t.at("id");
    o["title"] = t.contains("faName") ? t.at("faName") : t.at("title");
    o["name"] = t.at("title");
    o["thumbnail"] = withBase(state, text(t.at("poster")));
    o["release"] = text(t.at("year"));
    // The rating keeps the kind it has in the catalogue, while the year above is turned into text;
    // without a rating the client gets an empty string.
    o["imdb_rate"] = t.contains("imdb") ? t.at("imdb") : json::value("");
    o["type"] = t.at("type");
    return o;
}

// The "، "-separated words of a title's field.
std::vector<std::string> words(const json::object &t, const char *key)
{
    std::vector<std::string> out;
    if (!t.contains(key))
        return out;
    const std::string all = text(t.at(key));
    const std::string sep = "، ";
    size_t from = 0;
    // A text that ends in the separator leaves "from" equal to the size. The equal sign lets that
    // last round run; substr gives an empty piece there, which is dropped.
    while (from <= all.size()) {
        const size_t at = all.find(sep, from);
        const std::string w = all.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!w.empty())
            out.push_back(w);
        if (at == std::string::npos)
            break;
        // The step is the separator's length in bytes, not characters, since the comma takes more
        // than one byte in UTF-8.
        from = at + sep.size();
    }
    return out;
}

bool isSeries(const json::object &t)
{
    // There are two kinds only: a type other than "series" counts as a film throughout the filters
    // and vocabularies.
    return text(t.at("type")) == "series";
}

std::string lower(std::string s)
{
    for (auto &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The names of a title's field as a list: "، "-separated words or an array of names.
std::vector<std::string> names(const json::object &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_array())
        return words(o, key);
    std::vector<std::string> out;
    // Names in an array are taken whole, so one that holds the separator is not split, unlike a
    // name in a plain text field.
    for (const auto &n : it->value().get_array())
        out.push_back(text(n));
    return out;
}

bool namesHold(const std::vector<std::string> &all, const std::string &name)
{
    const std::string wanted = lower(name);
    // Whole names are compared, not parts: "drama" finds "Drama" but not "Melodrama".
    return std::any_of(all.begin(), all.end(), [&wanted](const std::string &n) { return lower(n) == wanted; });
}

// What data/single.json adds to a title (stars, writers, languages); empty when nothing.
const json::object &detailOf(State &state, const json::object &t)
{
    static const json::object none;
    const json::object &data = SingleData::data(state);
    const auto *all = data.if_contains("titles");
    // Details are keyed by the title's id as text. Each level is checked, so a title without an
    // entry gets the shared empty object and its stars, writers and languages read as empty lists.
    const auto *mine = all && all->is_object() ? all->get_object().if_contains(text(t.at("id"))) : nullptr;
    return mine && mine->is_object() ? mine->get_object() : none;
}

// A public list's id: its "listID", else the number its address starts the last part with
// (".../lists/303-animations"), as the client reads it; 0 when neither.
long long listIdOf(const json::object &l)
{
    if (const auto *id = l.if_contains("listID"); id && id->is_number())
        return id->to_number<long long>();
    const auto *link = l.if_contains("permalink");
    if (!link || !link->is_string())
        return 0;
    const std::string address(link->get_string());
    // The last "/lists/" counts, and 7 is its length, so reading starts right behind it. Without
    // it the start is the end of the address, the loop does not run and the id stays 0.
    const size_t at = address.rfind("/lists/");
    long long id = 0;
    for (size_t i = at == std::string::npos ? address.size() : at + 7;
         i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])); ++i)
        id = id * 10 + (address[i] - '0');
    return id;
}

// The titles of a public list, from the lists archive and from the lists the title pages name.
std::vector<long long> listedTitles(State &state, long long listId)
{
    std::vector<long long> out;
    // The two sources name their ids differently, "titles" in the archive and "posts" in the title
    // data, hence the key argument. A list found in both adds its ids twice, which does no harm to
    // a membership test.
    const auto collect = [&](const json::value *lists, const char *key) {
        if (!lists || !lists->is_array())
            return;
        for (const auto &l : lists->get_array()) {
            const bool same = l.is_object() && listIdOf(l.get_object()) == listId;
            const auto *items = l.is_object() ? l.get_object().if_contains(key) : nullptr;
            if (same && items && items->is_array())
                for (const auto &item : items->get_array())
                    out.push_back(item.to_number<long long>());
        }
    };
    const json::object archive = loadDataFile(state, "artists.json");
    collect(archive.if_contains("lists"), "titles");
    collect(SingleData::data(state).if_contains("lists"), "posts");
    return out;
}

double imdbOf(const json::object &t)
{
    try {
        // The lookup is inside the try as well, so a missing rating counts as 0 just like one that
        // stod cannot read.
        return std::stod(text(t.at("imdb")));
    } catch (...) {
        return 0;
    }
}

// The archive filters of a query. Taxonomy values are matched as whole words of the title's
// field; people by name, in any letter case.
struct TitleFilter
{
    std::string kind; // "movie" (films), "series", empty for both
    std::string slug; // a category (movies, series, suggestions) or a taxonomy term's slug
    std::string search; // "str": in the English or the Persian title
    std::vector<std::pair<std::string, std::string>> taxonomy; // meta pairs and the plain keys
    std::string rating; // "imdbRate": up9 … up5, down5
    // 0 stands for no list. It cannot be looked up as an id, because listIdOf() also gives 0 for
    // lists whose id cannot be read.
    long long listId = 0;
    std::string actor; // anyone credited in front of or behind the camera (artist cards send it)
    std::string director;
    std::string writer;
    // For both years 0 leaves that side open; a set bound includes its own year.
    long long minYear = 0;
    long long maxYear = 0;
    // For both flags false means that the title's value does not matter, not that dubbed or 4K
    // titles are left out.
    bool dubbed = false;
    bool k4 = false;

    // All the filters must pass, and the first that fails ends the test. A filter left at its
    // default passes every title, so an empty query lists the whole catalogue.
    bool matches(State &state, const json::object &t) const
    {
        const bool series = isSeries(t);
        if ((kind == "movie" && series) || (kind == "series" && !series))
            return false;
        if (!slugMatches(t, series))
            return false;
        // The English title is searched in any letter case and the Persian one as typed; a part of
        // either is enough.
        if (!search.empty() && lower(text(t.at("title"))).find(lower(search)) == std::string::npos
            && text(t.at("faName")).find(search) == std::string::npos)
            return false;
        const json::object &detail = detailOf(state, t);
        // Languages are read from the detail data and other keys from the title itself. Pairs add
        // up: two genres ask for a title that has both. A key the title lacks gives no names, so
        // such a pair matches nothing.
        for (const auto &[key, value] : taxonomy) {
            const auto ws = key == "language" ? names(detail, "language") : names(t, key.c_str());
            if (!namesHold(ws, value))
                return false;
        }
        if (!ratingMatches(imdbOf(t)))
            return false;
        if (listId > 0) {
            // The list's titles are gathered again for each title that gets this far, so this is
            // the costly filter; the cheaper tests above spare it some titles.
            const auto listed = listedTitles(state, listId);
            if (std::find(listed.begin(), listed.end(), t.at("id").to_number<long long>()) == listed.end())
                return false;
        }
        // Besides the stars this accepts the director, so an artist's card also finds the films
        // that person directed.
        if (!actor.empty() && !namesHold(names(detail, "stars"), actor) && !namesHold(names(t, "director"), actor))
            return false;
        if (!director.empty() && !namesHold(names(t, "director"), director))
            return false;
        if (!writer.empty() && !namesHold(names(detail, "writer"), writer))
            return false;
        // The year is read even without bounds, so each title tested up to here needs a numeric
        // one; to_number throws on text.
        const long long year = t.at("year").to_number<long long>();
        if ((minYear > 0 && year < minYear) || (maxYear > 0 && year > maxYear))
            return false;
        const auto flag = [&t](const char *key) {
            // Only a JSON true counts. A missing key, a 1 or a "true" in quotes reads as false.
            return t.contains(key) && t.at(key).is_bool() && t.at(key).get_bool();
        };
        return (!dubbed || flag("dubbed")) && (!k4 || flag("k4"));
    }

private:
    bool slugMatches(const json::object &t, bool series) const
    {
        // The fixed slugs are tried first, and what is left is taken as the name of a genre or a
        // country. This works because "/taxTv" hands out names as slugs. A slug that is neither
        // finds nothing.
        if (slug.empty() || slug == "all")
            return true;
        if (slug == "movies" || slug == "post")
            return !series;
        if (slug == "series")
            return series;
        if (slug == "suggestions")
            return imdbOf(t) >= 8.5;
        return namesHold(words(t, "genre"), slug) || namesHold(words(t, "country"), slug);
    }

    bool ratingMatches(double imdb) const
    {
        // rfind with position 0 tests only the start of the text, so it serves as a prefix check.
        const bool up = rating.rfind("up", 0) == 0, down = rating.rfind("down", 0) == 0;
        if (!up && !down)
            return true;
        try {
            // The number follows the prefix of 2 or 4 letters: "up9" keeps 9 and above, "down5"
            // keeps what is below 5. A title at exactly 5 therefore belongs to "up5" and not to
            // "down5". Without a readable number the filter lets everything pass.
            const double bound = std::stod(rating.substr(up ? 2 : 4));
            return up ? imdb >= bound : imdb < bound;
        } catch (...) {
            return true;
        }
    }
};

TitleFilter titleFilter(Call &call)
{
    TitleFilter f;
    // "post_type" is the archive's kind: "post" is its default, which every opener of the archive
    // sends unless it asks for series (a cleared archive, a search, a list, an artist, a country),
    // so it stands for every title, and only "series" (or "movie") narrows. "type" names the kind
    // outright ("post" or "movie" for films), as the rails and a list's title search send it.
    const std::string type = call.param("type");
    const std::string postType = call.param("post_type");
    const std::string &kind = type.empty() ? postType : type;
    // So "type=post" gives films only, while "post_type=post" without a type leaves the kind empty
    // and gives films and series alike.
    if (kind == "movie" || (kind == "post" && !type.empty()))
        f.kind = "movie";
    else if (kind == "series")
        f.kind = "series";
    f.slug = call.param("slug");
    f.search = call.param("str");
    // Indexes 0 to 7 are all tried, so a gap in the numbering does not end the reading.
    // "genreseries" is a vocabulary of its own in "/taxTv", but titles of both kinds keep their
    // genres under "genre".
    for (int i = 0; i < 8; ++i) {
        const std::string k = call.param("meta_key[" + std::to_string(i) + "]");
        if (!k.empty())
            f.taxonomy.emplace_back(k == "genreseries" ? "genre" : k,
                                    call.param("meta_value[" + std::to_string(i) + "]"));
    }
    // The home rails hand these over as plain keys.
    for (const char *key : {"genre", "country", "language"})
        if (const std::string v = call.param(key); !v.empty())
            f.taxonomy.emplace_back(key, v);
    // The rating stays text here and is parsed by ratingMatches() for each title.
    f.rating = call.param("imdbRate");
    f.listId = call.intParam("listID");
    f.actor = call.param("actor");
    f.director = call.param("director");
    f.writer = call.param("writer");
    f.minYear = call.intParam("min_yaer");
    f.maxYear = call.intParam("max_yaer");
    f.dubbed = call.param("dubbing") == "1";
    f.k4 = call.param("k4") == "1";
    return f;
}

// "order" (newest, oldest, modified, imdb_rate, imdb_vote, tarvio_vote); a rail's own "sort"
// (new, imdb) stands while the client asks for the default order.
std::string queryOrder(Call &call)
{
    std::string order = call.param("order");
    if (order.empty() || order == "newest") {
        const std::string sort = call.param("sort");
        // An empty order with "sort=imdb" becomes "imdb_rate", and with no sort or "new" it
        // becomes "newest". With "order=oldest" the sort is not looked at.
        order = sort == "imdb" ? "imdb_rate" : sort.empty() || sort == "new" ? "newest" : sort;
    }
    return order == "imdb" ? "imdb_rate" : order;
}

void sortTitles(std::vector<const json::object *> &found, const std::string &order)
{
    // Missing or unreadable numbers count as 0, so such titles come last in the vote orders.
    const auto number = [](const json::object *t, const char *key) {
        try {
            return t->contains(key) ? std::stod(text(t->at(key))) : 0.0;
        } catch (...) {
            return 0.0;
        }
    };
    const auto modified = [](const json::object *t) {
        // Change dates are compared as text, and a title without one has an empty text, which
        // sorts behind the others.
        return t->contains("modified") ? text(t->at("modified")) : std::string();
    };
    // Equal titles keep their catalogue order, so the pages of one query fit together from request
    // to request.
    std::stable_sort(found.begin(), found.end(), [&](const json::object *a, const json::object *b) {
        if (order == "imdb_rate")
            return imdbOf(*a) > imdbOf(*b);
        if (order == "imdb_vote")
            return number(a, "imdbVotes") > number(b, "imdbVotes");
        if (order == "tarvio_vote")
            return number(a, "tarvioRate") > number(b, "tarvioRate");
        if (order == "modified")
            return modified(a) > modified(b);
        // An order not named above ends here and sorts by year, the latest first.
        const auto ya = a->at("year").to_number<long long>(), yb = b->at("year").to_number<long long>();
        return order == "oldest" ? ya < yb : ya > yb;
    });
}

json::object &library(State &state)
{
    json::object &mine = moduleState(state, "library");
    // The flag makes the seeding happen once per state; without it each call would put the sample
    // data back over what users have changed.
    if (!mine.contains("seeded")) {
        mine["seeded"] = true;
        mine["watchlist"] = json::object{{"42", json::array{101, 201}}};
        // The two entries show both forms of progress a client may meet: a ready percentage, and a
        // position with a length, here 600 of 2400, a quarter.
        mine["history"] = json::object{
            {"42",
             json::array{
                 json::object{{"objectID", 9001}, {"postID", 103}, {"progress", 45.5}},
                 json::object{{"objectID", 9002}, {"postID", 202}, {"current_time", 600}, {"duration", 2400}}}}};
        mine["lists"] = json::object{{"42",
                                      json::array{json::object{{"ID", 501},
                                                               {"title", "فیلم‌های آخر هفته"},
                                                               {"description", "برای تماشای خانوادگی"},
                                                               {"type", "movies"},
                                                               {"items", json::array{104, 107}}}}}};
        // Both counters start just past the highest seeded number, 501 for lists and 9002 for
        // history entries, so new entries cannot clash with the seeded ones.
        mine["nextListId"] = 502;
        mine["nextObjectId"] = 9003;
    }
    return mine;
}

json::array &userArray(State &state, const char *section, long long user)
{
    // The section must be one that library() seeds: another name would be added as null, and
    // as_object() throws on that.
    json::object &all = library(state)[section].as_object();
    // A user's first access creates an empty array, even when it only reads. Adding a user may
    // move the other users' arrays, so a reference from an earlier call for someone else should
    // not be kept.
    json::value &mine = all[std::to_string(user)];
    if (!mine.is_array())
        mine = json::array();
    return mine.as_array();
}

json::object page(const json::array &all, long long page, long long perPage)
{
    page = std::max(1LL, page);
    // Pages below 1 count as 1, and sizes are held between 1 and 200, which also keeps the
    // division below away from 0.
    perPage = std::clamp(perPage, 1LL, 200LL);
    json::array slice;
    // Page 3 of 40 starts at index 80. A page past the end gives an empty slice and still reports
    // the page asked for.
    for (size_t i = size_t((page - 1) * perPage); i < all.size() && slice.size() < size_t(perPage); ++i)
        slice.push_back(all[i]);
    // Rounded up: 41 items at 40 a page make (41 + 39) / 40 = 2 pages. No items would make 0,
    // which is raised to 1.
    const long long totalPages = std::max(1LL, (static_cast<long long>(all.size()) + perPage - 1) / perPage);
    return json::object{{"items", slice}, {"pagination", json::object{{"page", page}, {"total_pages", totalPages}}}};
}

json::object *listOf(State &state, long long user, long long listId)
{
    // Only this user's own lists are searched, so the id of somebody else's list gives null, the
    // same as an unknown one. The pointer holds until the user's lists change.
    for (auto &l : userArray(state, "lists", user))
        if (l.as_object().at("ID").to_number<long long>() == listId)
            return &l.as_object();
    return nullptr;
}

json::object listJson(State &state, const json::object &l)
{
    // The stored list stays as it is; the ids are dropped and the preview added in this copy only.
    json::object o = l;
    json::array preview;
    for (const auto &id : l.at("items").as_array())
        if (const auto *t = titleById(state, id.to_number<long long>()); t && preview.size() < 6)
            preview.push_back(entryOf(state, *t));
    o.erase("items");
    o["item_count"] = l.at("items").as_array().size();
    o["preview"] = preview;
    return o;
}

// Create and edit share their checks; gives the error text, or empty.
std::string readListFields(Call &call, json::object &l)
{
    // Either of two parameter names is accepted for title and type; "title" and "type" go first,
    // and "name_list" and "type_list" stand in when they are empty.
    const std::string title = call.param("title").empty() ? call.param("name_list") : call.param("title");
    if (title.empty())
        return "عنوان لیست را بنویسید";
    const std::string type = call.param("type").empty() ? call.param("type_list") : call.param("type");
    if (type != "movies" && type != "series")
        return "نوع لیست نامعتبر است";
    // Nothing is written until both checks have passed. The description is written even when
    // empty, so an edit without one clears the old text.
    l["title"] = title;
    l["description"] = call.param("description");
    l["type"] = type;
    return std::string();
}

} // namespace

bool SampleApi::inWatchlist(State &state, long long user, long long postId)
{
    // Takes no lock itself, so the caller has to hold the state's mutex. For a user without data
    // this creates the empty watchlist.
    const json::array &list = userArray(state, "watchlist", user);
    return std::any_of(list.begin(), list.end(),
                       [postId](const json::value &v) { return v.to_number<long long>() == postId; });
}

void SampleApi::recordWatched(State &state, long long user, long long postId, long long currentSeconds,
                              long long durationSeconds)
{
    json::object &lib = library(state);
    // The counter is read (and made) before the history is held: adding a key to the library
    // object may move its values, the history array among them.
    long long nextObjectId = lib.contains("nextObjectId") ? lib.at("nextObjectId").to_number<long long>() : 9100;
    lib["nextObjectId"] = nextObjectId;
    json::array &history = userArray(state, "history", user);
    long long objectId = 0;
    for (auto it = history.begin(); it != history.end(); ++it) {
        // A title appears once in the history. Watching 103 again removes its old entry and puts a
        // new one in front with the same objectID, 9001 in the seeded data. The loop has to stop
        // at the erase, because that invalidates the iterator.
        if (it->as_object().at("postID").to_number<long long>() == postId) {
            objectId = it->as_object().at("objectID").to_number<long long>();
            history.erase(it);
            break;
        }
    }
    // 0 means the title was not in the history, so 0 must not be used as an objectID. A new title
    // takes the counter's value, 9003 at first, and moves the counter to 9004.
    if (objectId == 0) {
        objectId = nextObjectId;
        // at() is used here because it cannot add a key, which keeps the history reference valid
        // for the insert below.
        lib.at("nextObjectId") = objectId + 1;
    }
    history.insert(history.begin(),
                   json::object{{"objectID", objectId},
                                {"postID", postId},
                                {"current_time", currentSeconds},
                                {"duration", durationSeconds}});
}

SAMPLE_API_MODULE(libraryRoutes)
{
    // The archive query: "page", "per_page"/"postsperpage" and the filters of titleFilter(), in the
    // order of queryOrder(). Every filter the client can send narrows the answer.
    router.add("GET", "/query", [](Call &call) {
        // Held to the end of the route, as "found" points straight into the catalogue.
        std::lock_guard lock(call.state.mutex);
        const TitleFilter filter = titleFilter(call);
        std::vector<const json::object *> found;
        for (const auto &v : titles(call.state))
            if (filter.matches(call.state, v.get_object()))
                found.push_back(&v.get_object());
        // The whole result is sorted before it is cut, so page 2 goes on where page 1 ended.
        sortTitles(found, queryOrder(call));
        json::array all;
        for (const auto *t : found)
            all.push_back(entryOf(call.state, *t));
        // "per_page" goes before "postsperpage", and without either a page holds 12. page() then
        // applies its own bounds.
        const long long perPage = call.intParam("per_page", call.intParam("postsperpage", 12));
        json::object paged = page(all, call.intParam("page", 1), perPage);
        // Only the items are sent; the page count that page() works out is left out of this
        // answer.
        call.json(json::object{{"status", true}, {"data", paged["items"]}});
    });

    router.add("GET", "/taxTv", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        std::vector<std::string> genres, seriesGenres, countries, languages;
        // Words keep the order of their first appearance in the catalogue. The comparison is exact
        // here, so two spellings that differ in letter case give two entries, though the filters
        // treat them alike.
        const auto addUnique = [](std::vector<std::string> &to, const std::vector<std::string> &from) {
            for (const auto &w : from)
                if (std::find(to.begin(), to.end(), w) == to.end())
                    to.push_back(w);
        };
        for (const auto &v : titles(call.state)) {
            const json::object &t = v.get_object();
            addUnique(isSeries(t) ? seriesGenres : genres, words(t, "genre"));
            addUnique(countries, words(t, "country"));
            addUnique(languages, names(detailOf(call.state, t), "language"));
        }
        // The counter is shared by reference and runs on through the sections, past ids 1 and 2 of
        // the fixed categories. With three film genres these get 10 to 12 and the series genres
        // start at 13, so the ids depend on the catalogue and on the order of the calls below.
        long long termId = 10;
        const auto section = [&termId](const std::string &title, const std::vector<std::string> &names) {
            json::array items;
            for (const auto &n : names)
                items.push_back(json::object{{"term_id", termId++}, {"name", n}, {"slug", n}});
            return json::object{{"title", title}, {"items", items}};
        };
        json::object o;
        o["category"] =
            json::object{{"title", "دسته بندی"},
                         {"items",
                          json::array{json::object{{"term_id", 1}, {"name", "فیلم"}, {"slug", "movies"}},
                                      json::object{{"term_id", 2}, {"name", "سریال"}, {"slug", "series"}}}}};
        o["genre"] = section("ژانر فیلم", genres);
        o["genreseries"] = section("ژانر سریال", seriesGenres);
        o["country"] = section("کشور", countries);
        o["language"] = section("زبان", languages);
        call.json(o);
    });

    router.add("POST", "/AddToWatchlist", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        const long long postId = call.intParam("postID");
        if (!titleById(call.state, postId)) {
            call.json(json::object{{"status", false}, {"flag", "error"}, {"message", "عنوان پیدا نشد"}});
            return;
        }
        // One route both adds and removes: the seeded title 101 is taken out by a first call and
        // put back, at the front, by a second.
        json::array &list = userArray(call.state, "watchlist", *user);
        const auto it = std::find_if(list.begin(), list.end(),
                                     [postId](const json::value &v) { return v.to_number<long long>() == postId; });
        // Noted before the list changes, since the insert or erase makes the iterator useless and
        // the answer still needs the result.
        const bool added = it == list.end();
        if (added)
            list.insert(list.begin(), postId);
        else
            list.erase(it);
        call.json(json::object{{"flag", added ? "added" : "removed"},
                               {"message", added ? "به لیست تماشا اضافه شد" : "از لیست تماشا حذف شد"},
                               {"data", json::object{{"watchlist", added}}}});
    });

    router.add("GET", "/watchlist", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        // Ids unknown to the catalogue drop out before paging, so they leave no holes in a page
        // and do not raise the page count.
        json::array all;
        for (const auto &id : userArray(call.state, "watchlist", *user))
            if (const auto *t = titleById(call.state, id.to_number<long long>()))
                all.push_back(entryOf(call.state, *t));
        call.json(page(all, call.intParam("page", 1), call.intParam("per_page", 40)));
    });

    router.add("GET", "/onlinelist", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        json::array all;
        for (const auto &v : userArray(call.state, "history", *user)) {
            // A copy, so title and picture are added for the reply only. They come from the
            // catalogue each time, and the stored history keeps just the ids and the progress.
            json::object h = v.as_object();
            const auto *t = titleById(call.state, h.at("postID").to_number<long long>());
            if (!t)
                continue;
            h["title"] = t->contains("faName") ? t->at("faName") : t->at("title");
            h["thumb"] = withBase(call.state, text(t->at("poster")));
            all.push_back(h);
        }
        call.json(page(all, call.intParam("page", 1), call.intParam("per_page", 40)));
    });

    router.add("POST", "/removeFromOnline", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        json::array &list = userArray(call.state, "history", *user);
        const long long objectId = call.intParam("objectID");
        const auto it = std::find_if(list.begin(), list.end(), [objectId](const json::value &v) {
            // Entries are removed by their own objectID, not by the title's id. An unknown id also
            // gets the success answer, so repeating the request does no harm.
            return v.as_object().at("objectID").to_number<long long>() == objectId;
        });
        if (it != list.end())
            list.erase(it);
        call.json(message(true, "از سابقه تماشا حذف شد"));
    });

    router.add("GET", "/getLists", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        json::array all;
        for (const auto &l : userArray(call.state, "lists", *user))
            all.push_back(listJson(call.state, l.as_object()));
        call.json(json::object{{"status", true},
                               {"data", page(all, call.intParam("page", 1), call.intParam("per_page", 14))}});
    });

    router.add("GET", "/listItems", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        const json::object *l = listOf(call.state, *user, call.intParam("listID"));
        if (!l) {
            call.json(json::object{{"status", false}, {"message", "لیست پیدا نشد"}});
            return;
        }
        json::array items;
        // The whole list goes out at once, in the order the titles were added; this route has no
        // pages.
        for (const auto &id : l->at("items").as_array())
            if (const auto *t = titleById(call.state, id.to_number<long long>()))
                items.push_back(entryOf(call.state, *t));
        call.json(json::object{{"status", true}, {"listItems", items}});
    });

    router.add("POST", "/createList", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        json::object l;
        // The fields are checked before a number is drawn, so a refused list does not use one up.
        if (const std::string why = readListFields(call, l); !why.empty()) {
            call.json(message(false, why));
            return;
        }
        json::object &lib = library(call.state);
        const long long id = lib["nextListId"].to_number<long long>();
        lib["nextListId"] = id + 1;
        l["ID"] = id;
        // A new list needs its empty array at once, because listJson(), "/listItems" and the item
        // routes read "items" without asking whether it is there.
        l["items"] = json::array();
        userArray(call.state, "lists", *user).push_back(l);
        json::object o = message(true, "لیست ساخته شد");
        o["listID"] = id;
        call.json(o);
    });

    router.add("POST", "/lists/edit", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        json::object *l = listOf(call.state, *user, call.intParam("listID"));
        if (!l) {
            call.json(message(false, "لیست پیدا نشد"));
            return;
        }
        json::object fields;
        if (const std::string why = readListFields(call, fields); !why.empty()) {
            call.json(message(false, why));
            return;
        }
        // Only the title, description and type are copied over, so the list keeps its ID and its
        // items.
        for (const auto &f : fields)
            (*l)[f.key()] = f.value();
        call.json(message(true, "لیست ویرایش شد"));
    });

    router.add("POST", "/deleteList", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        json::array &lists = userArray(call.state, "lists", *user);
        const long long listId = call.intParam("listID");
        // The search is written out here since erase needs an iterator and listOf() gives a
        // pointer. The counter only goes up, so a deleted list's number is not given out again.
        const auto it = std::find_if(lists.begin(), lists.end(), [listId](const json::value &v) {
            return v.as_object().at("ID").to_number<long long>() == listId;
        });
        if (it == lists.end()) {
            call.json(message(false, "لیست پیدا نشد"));
            return;
        }
        lists.erase(it);
        call.json(message(true, "لیست حذف شد"));
    });

    const auto changeItem = [](bool add) {
        // Makes the handler for adding or for removing. The flag is captured by value, because the
        // handler is called long after this function has returned.
        return [add](Call &call) {
            const auto user = requireUser(call);
            if (!user)
                return;
            std::lock_guard lock(call.state.mutex);
            json::object *l = listOf(call.state, *user, call.intParam("listID"));
            const long long postId = call.intParam("itemID", call.intParam("postID"));
            // Removing, too, asks for a title that the catalogue knows.
            if (!l || !titleById(call.state, postId)) {
                call.json(message(false, "لیست یا عنوان پیدا نشد"));
                return;
            }
            json::array &items = (*l)["items"].as_array();
            const auto it = std::find_if(items.begin(), items.end(),
                                         [postId](const json::value &v) { return v.to_number<long long>() == postId; });
            // Adding a title already there or removing one that is not changes nothing and still
            // reports success, so a list holds no title twice through this route.
            if (add && it == items.end())
                items.push_back(postId);
            if (!add && it != items.end())
                items.erase(it);
            call.json(message(true, add ? "به لیست اضافه شد" : "از لیست حذف شد"));
        };
    };
    router.add("POST", "/lists/addItem", changeItem(true));
    router.add("POST", "/removeListItem", changeItem(false));
}
