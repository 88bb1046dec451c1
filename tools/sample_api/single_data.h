#pragma once

// Shared data of the title routes (detail, links, playback, comments): data/single.json, loaded
// once into State::extra["single"], and the remembered votes, comments and play positions.
// Callers hold State::mutex.

#include "sample_api.h"

#include <fstream>
#include <sstream>
#include <string>

namespace SampleApi::SingleData {

inline boost::json::object &data(State &state)
{
    if (auto *existing = state.extra.if_contains("single"); existing && existing->is_object())
        return existing->get_object();
    std::ifstream in(state.dataDir + "/single.json", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    boost::system::error_code ec;
    boost::json::value parsed = boost::json::parse(ss.str(), ec);
    boost::json::object built = (!ec && parsed.is_object()) ? parsed.get_object() : boost::json::object();
    built["votes"] = boost::json::object();
    built["comments"] = boost::json::object();
    built["positions"] = boost::json::object();
    built["playsets"] = boost::json::object();
    built["nextCommentId"] = 5000;
    state.extra.insert_or_assign("single", std::move(built));
    return state.extra.at("single").get_object();
}

// The catalogue entry of a title, or nullptr.
inline const boost::json::object *title(State &state, long long id)
{
    const auto it = state.catalogue.find("titles");
    if (it == state.catalogue.end() || !it->value().is_array())
        return nullptr;
    for (const auto &t : it->value().get_array()) {
        if (t.is_object() && t.get_object().contains("id") && t.get_object().at("id").is_int64()
            && t.get_object().at("id").get_int64() == id)
            return &t.get_object();
    }
    return nullptr;
}

inline std::string text(const boost::json::object &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end())
        return std::string();
    if (it->value().is_string())
        return std::string(it->value().get_string());
    return boost::json::serialize(it->value());
}

inline long long number(const boost::json::object &o, const char *key)
{
    const auto it = o.find(key);
    return (it != o.end() && it->value().is_int64()) ? it->value().get_int64() : 0;
}

inline std::string withBase(std::string text, const std::string &base)
{
    const std::string marker = "{{BASE}}";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), base);
    return text;
}

inline boost::json::value withBase(const boost::json::value &value, const std::string &base)
{
    return boost::json::parse(withBase(boost::json::serialize(value), base));
}

// A title's object under data()[bucket][id], made on first use.
inline boost::json::object &bucket(State &state, const char *name, const std::string &key)
{
    auto &b = data(state)[name];
    if (!b.is_object())
        b = boost::json::object();
    auto &slot = b.get_object()[key];
    if (!slot.is_object())
        slot = boost::json::object();
    return slot.get_object();
}

// The comments of a title, oldest first: {id, parent, author, user, date, text, spoil, votes{user: word}}.
// Every title starts with twelve comments, the first two with replies, so that paging shows.
inline boost::json::array &comments(State &state, long long postId)
{
    auto &all = data(state)["comments"];
    if (!all.is_object())
        all = boost::json::object();
    auto &slot = all.get_object()[std::to_string(postId)];
    if (!slot.is_array()) {
        boost::json::array seeded;
        static const char *const authors[] = {"سارا", "علی", "مریم", "رضا"};
        auto &next = data(state)["nextCommentId"];
        for (int i = 1; i <= 12; ++i) {
            const long long id = next.as_int64();
            next = id + 1;
            seeded.push_back(boost::json::object{{"id", id}, {"parent", 0}, {"author", authors[i % 4]}, {"user", 0},
                                                 {"date", "1403/0" + std::to_string(1 + i % 9) + "/1" + std::to_string(i % 10)},
                                                 {"text", "دیدگاه نمونه شماره " + std::to_string(i)}, {"spoil", i == 3 ? 1 : 0},
                                                 {"votes", boost::json::object()}});
            if (i <= 2) {
                const long long reply = next.as_int64();
                next = reply + 1;
                seeded.push_back(boost::json::object{{"id", reply}, {"parent", id}, {"author", "پاسخ‌گو"}, {"user", 0},
                                                     {"date", "1403/10/01"}, {"text", "پاسخ به دیدگاه " + std::to_string(i)},
                                                     {"spoil", 0}, {"votes", boost::json::object()}});
            }
        }
        slot = std::move(seeded);
    }
    return slot.get_array();
}

// Likes and dislikes of a title: the sample's base counts plus the users' votes ({user id: word}).
inline std::pair<long long, long long> voteCounts(const boost::json::object &votes)
{
    long long likes = 12, dislikes = 3;
    for (const auto &kv : votes) {
        if (kv.value() == "like")
            ++likes;
        else if (kv.value() == "dislike")
            ++dislikes;
    }
    return {likes, dislikes};
}

} // namespace SampleApi::SingleData
