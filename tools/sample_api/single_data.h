#pragma once

// Shared data of the title routes (detail, links, playback, comments): data/single.json, loaded
// once into State::extra["single"], and the remembered votes, comments and play positions.
// Callers hold State::mutex.

#include "sample_api.h"

#include <cstdio>
#include <ctime>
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

// "1403/MM/DD" of a seeded comment.
inline std::string seededDate(int month, int day)
{
    char text[16];
    std::snprintf(text, sizeof text, "1403/%02d/%02d", month, day);
    return text;
}

// Today's date in the Persian (Solar Hijri) calendar as the service writes it, "YYYY/MM/DD": the
// date of a comment sent now.
inline std::string todayPersian()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    // The arithmetic conversion in whole days and the calendar's 33-year cycles (as jdf's
    // gregorian_to_jalali); good for the years a sample runs in.
    const long long gy = utc.tm_year + 1900, gm = utc.tm_mon + 1, gd = utc.tm_mday;
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const long long gy2 = gm > 2 ? gy + 1 : gy;
    long long days = 355666 + 365 * gy + (gy2 + 3) / 4 - (gy2 + 99) / 100 + (gy2 + 399) / 400 + gd + before[gm - 1];
    long long jy = -1595 + 33 * (days / 12053);
    days %= 12053;
    jy += 4 * (days / 1461);
    days %= 1461;
    if (days > 365) {
        jy += (days - 1) / 365;
        days = (days - 1) % 365;
    }
    const long long jm = days < 186 ? 1 + days / 31 : 7 + (days - 186) / 30;
    const long long jd = 1 + (days < 186 ? days % 31 : (days - 186) % 30);
    char text[16];
    std::snprintf(text, sizeof text, "%04lld/%02lld/%02lld", jy, jm, jd);
    return text;
}

// The comments of a title, oldest first: {id, parent, author, user, date, text, spoil, votes{user: word}}.
// Every title starts with twelve comments, the first two with replies, so that paging shows; their
// dates ("1403/MM/DD") follow their order, one a month, and all come before today's.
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
            seeded.push_back(boost::json::object{{"id", id},
                                                 {"parent", 0},
                                                 {"author", authors[i % 4]},
                                                 {"user", 0},
                                                 {"date", seededDate(i, 1 + (i * 7) % 28)},
                                                 {"text", "دیدگاه نمونه شماره " + std::to_string(i)},
                                                 {"spoil", i == 3 ? 1 : 0},
                                                 {"votes", boost::json::object()}});
            if (i <= 2) {
                const long long reply = next.as_int64();
                next = reply + 1;
                seeded.push_back(boost::json::object{{"id", reply},
                                                     {"parent", id},
                                                     {"author", "پاسخ‌گو"},
                                                     {"user", 0},
                                                     {"date", seededDate(i, 28)},
                                                     {"text", "پاسخ به دیدگاه " + std::to_string(i)},
                                                     {"spoil", 0},
                                                     {"votes", boost::json::object()}});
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
