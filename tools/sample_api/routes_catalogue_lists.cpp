// Artists, the three charts, the questions and answers and the public lists.
#include "account_support.h"

#include <algorithm>
#include <vector>

namespace json = boost::json;

namespace {

// Answers the artist search, the charts, the questions and the public lists. Artists, questions
// and lists come from artists.json, asked for through loadLists on each such request, while chart
// rows and list previews take their titles from the catalogue in the shared state. Those catalogue
// reads run under the state's mutex, because the lookups work with pointers into it. Picture
// addresses may carry a {{BASE}} marker; charts and lists swap it for the public base in the
// finished JSON text, so one pass reaches every nested field.
json::object loadLists(const SampleApi::State &state)
{
    return SampleApi::loadDataFile(state, "artists.json");
}

std::string replaceBase(std::string text, const std::string &base)
{
    const std::string marker = "{{BASE}}";
    // The search resumes where the base was just put in, not after it, so the base must not
    // contain the marker itself or the loop would not end.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), base);
    return text;
}

const json::object *titleById(const SampleApi::State &state, long long id)
{
    const auto it = state.catalogue.find("titles");
    if (it == state.catalogue.end() || !it->value().is_array())
        return nullptr;
    // The first title with the id wins. The pointer leads into the catalogue, so a caller has to
    // hold the state's mutex for as long as it uses it.
    for (const auto &t : it->value().get_array())
        if (t.is_object() && t.get_object().contains("id") && t.get_object().at("id").to_number<long long>() == id)
            return &t.get_object();
    return nullptr;
}

std::string text(const json::object &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end())
        return std::string();
    // Strings come back without quotes and other kinds in JSON form, so a number 7 reads as "7"
    // and can be compared or parsed like text. A missing key reads as empty.
    return it->value().is_string() ? std::string(it->value().get_string()) : json::serialize(it->value());
}

bool contains(const std::string &haystack, const std::string &needle)
{
    std::string h = haystack, n = needle;
    for (auto &c : h)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (auto &c : n)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return h.find(n) != std::string::npos;
}

double rating(const json::object &o)
{
    try {
        // A missing or unreadable rating makes stod throw and counts as 0, which puts the title at
        // the end of a rated chart instead of failing the whole request.
        return std::stod(text(o, "imdb"));
    } catch (...) {
        return 0;
    }
}

// A chart's rows: the box office in catalogue order (its takings fall with the rank), a top 250
// by rating, the highest first (ties in catalogue order).
json::array chartRows(const SampleApi::State &state, const std::string &kind, bool boxOffice)
{
    json::array rows;
    const auto it = state.catalogue.find("titles");
    if (it == state.catalogue.end() || !it->value().is_array())
        return rows;
    std::vector<const json::object *> titles;
    // An empty kind takes titles of both types; otherwise the type must match exactly.
    for (const auto &t : it->value().get_array())
        if (t.is_object() && (kind.empty() || text(t.get_object(), "type") == kind))
            titles.push_back(&t.get_object());
    if (!boxOffice)
        std::stable_sort(titles.begin(), titles.end(),
                         [](const json::object *a, const json::object *b) { return rating(*a) > rating(*b); });
    int rank = 0;
    for (const json::object *t : titles) {
        const auto &o = *t;
        ++rank;
        json::object row;
        row["rank"] = rank;
        // at() throws on a missing key, so each title that reaches a chart needs all the fields
        // copied here, even though the sort above copes without a rating.
        row["post_id"] = o.at("id");
        row["title"] = o.at("faName");
        row["poster"] = o.at("poster");
        row["imdb_rate"] = o.at("imdb");
        row["release"] = o.at("year");
        row["runtime"] = o.at("duration");
        row["type"] = o.at("type");
        if (boxOffice) {
            // The figures are made up from the rank alone: rank 1 gives $37M for the weekend,
            // $375M in total and 2 weeks; rank 2 gives $34M, $350M and 3 weeks.
            row["Weekend Gross"] = "$" + std::to_string(40 - rank * 3) + "M";
            row["Total Gross"] = "$" + std::to_string(400 - rank * 25) + "M";
            row["weeks"] = std::to_string(rank + 1);
        }
        rows.push_back(row);
    }
    return rows;
}

void serveChart(SampleApi::Call &call, const std::string &kind, bool boxOffice)
{
    json::array rows;
    {
        // The rows are copies of the catalogue's values, so the lock is needed only while they are
        // gathered and not while the reply is built from them.
        std::lock_guard lock(call.state.mutex);
        rows = chartRows(call.state, kind, boxOffice);
    }
    json::object reply{{"flag", true}, {"data", json::object{{"items", rows}}}};
    call.text(replaceBase(json::serialize(reply), call.state.publicBase), "application/json; charset=utf-8");
}

} // namespace

SAMPLE_API_MODULE(catalogueListRoutes)
{
    router.add("GET", "/artistsApp", [](SampleApi::Call &call) {
        const json::object data = loadLists(call.state);
        const std::string search = call.param("str");
        const std::string career = call.param("career");
        const std::string gender = call.param("gender");
        const long long page = call.intParam("page", 1);
        json::array items;
        if (const auto it = data.find("artists"); it != data.end()) {
            for (const auto &a : it->value().get_array()) {
                const auto &o = a.get_object();
                // A search passes on either name: the English one in any letter case, the Persian
                // one byte for byte. Career also matches on a part of the text, while gender must
                // be equal.
                if (!search.empty() && !contains(text(o, "name"), search)
                    && text(o, "persian_name").find(search) == std::string::npos)
                    continue;
                if (!career.empty() && !contains(text(o, "career"), career))
                    continue;
                if (!gender.empty() && text(o, "gender") != gender)
                    continue;
                json::object item = o;
                // The picture number follows the place among the artists kept so far, not the
                // artist: the first four get 1 to 4 and the fifth gets 1 again. The same artist
                // can thus show another picture under another filter.
                item["profile"] =
                    call.state.publicBase + "/media/artist-" + std::to_string(items.size() % 4 + 1) + ".png";
                items.push_back(item);
            }
        }
        // All matches go out on page 1, so a later page is empty and "has_more" stays false.
        if (page > 1)
            items.clear();
        call.json(json::object{
            {"flag", true},
            {"data",
             json::object{{"items", items}, {"pagination", json::object{{"page", page}, {"has_more", false}}}}}});
    });
    router.add("GET", "/boxoffice", [](SampleApi::Call &call) { serveChart(call, "movie", true); });
    // The first route of each top-250 chart is missing, as on older servers: clients fall back.
    router.add("GET", "/top250movie", [](SampleApi::Call &call) { serveChart(call, "movie", false); });
    router.add("GET", "/top250series", [](SampleApi::Call &call) { serveChart(call, "series", false); });
    router.add("GET", "/faqs", [](SampleApi::Call &call) {
        const json::object data = loadLists(call.state);
        const auto it = data.find("faqs");
        call.json(json::object{
            {"data", json::object{{"items", it == data.end() ? json::value(json::array()) : it->value()}}}});
    });
    router.add("GET", "/listsArchive", [](SampleApi::Call &call) {
        const json::object data = loadLists(call.state);
        json::array items;
        if (const auto it = data.find("lists"); it != data.end() && call.intParam("page", 1) <= 1) {
            std::lock_guard lock(call.state.mutex);
            for (const auto &l : it->value().get_array()) {
                json::object list = l.get_object();
                json::array previews;
                for (const auto &id : list["titles"].get_array()) {
                    // Ids that the catalogue does not hold are passed over, so a list may show
                    // fewer previews than it has titles.
                    if (const json::object *t = titleById(call.state, id.to_number<long long>()))
                        previews.push_back(json::object{{"postID", t->at("id")}, {"image", t->at("poster")}});
                }
                // Only the reply's copy of the list changes: the bare ids give way to the previews
                // built from them.
                list.erase("titles");
                list["items"] = previews;
                items.push_back(list);
            }
        }
        json::object reply{{"status", true}, {"items", items}};
        call.text(replaceBase(json::serialize(reply), call.state.publicBase), "application/json; charset=utf-8");
    });
}
