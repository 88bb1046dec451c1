// Home feed parsing speed: a generated 4 MiB "/homePage" payload (Persian titles, many rails) parsed
// into HomeViewData from its bytes, as the start-up reads an answer, next to Boost.JSON's raw parse of
// the same bytes into a monotonic arena (the anchor: the allocator the parser gives its own decoding,
// a fresh arena each round as the parser has). The two run in turn, each result freed once its clock
// has stopped. Prints MB/s for both and the parser's best time against the raw parse's best, which
// its aim bounds; the offline start's reading of the stored text is shown beside them.
#include "core/services/home_parser.h"
#include "support/aims.h"

#include <QElapsedTimer>
#include <QString>
#include <boost/json.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace json = boost::json;

namespace {

std::string makePayload(size_t target)
{
    const char *names[] = {"تلقین",
                           "فروشنده",
                           "میان ستاره ای",
                           "جدایی نادر از سیمین",
                           "انگل",
                           "ماتریکس",
                           "بچه های آسمان",
                           "شهر اشباح",
                           "شهرزاد",
                           "تاریکی",
                           "تاج"};
    const char *genres[] = {"درام، هیجان انگیز", "علمی تخیلی، اکشن", "کمدی", "انیمیشن، خانوادگی"};
    json::array widgets;
    size_t size = 0;
    int postId = 1000;
    for (int w = 0; size < target; ++w) {
        if (w % 9 == 4) {
            widgets.push_back(json::object{
                {"type", "text"}, {"text", "اطلاعیه شماره " + std::to_string(w) + ": سرویس امشب به روز می شود."}});
            continue;
        }
        json::array cards;
        for (int c = 0; c < 24; ++c, ++postId) {
            const std::string name = std::string(names[postId % 11]) + " " + std::to_string(postId);
            json::object card{
                {"postID", postId},
                {"title", "Title " + std::to_string(postId)},
                {"fa_name", name},
                {"thumbnail", "https://cdn.example/posters/" + std::to_string(postId) + ".webp"},
                {"wallpaper", "https://cdn.example/backdrops/" + std::to_string(postId) + ".webp"},
                {"release", std::to_string(1990 + postId % 35) + "-05-01"},
                {"imdb_rate", std::to_string(5 + postId % 5) + "." + std::to_string(postId % 10)},
                {"vote", std::to_string(postId * 7 % 5000)},
                {"fa_plot", "خلاصه داستان " + name + ": داستانی دیدنی درباره خانواده ای که در شهری بزرگ زندگی می کند."},
                {"genre", genres[postId % 4]},
                {"country", "ایران، فرانسه"},
                {"stars", "بازیگر یک، بازیگر دو، بازیگر سه"},
                {"director", "کارگردان " + std::to_string(postId % 40)},
                {"writer", "نویسنده " + std::to_string(postId % 30)},
                {"time", std::to_string(90 + postId % 60) + " دقیقه"},
            };
            if (w % 5 == 2) {
                card["season"] = "فصل " + std::to_string(1 + postId % 6);
                card["part"] = "قسمت ۱" + std::to_string(postId % 10);
            }
            cards.push_back(std::move(card));
        }
        json::object widget{{"type", w % 5 == 2 ? "series_update" : "rail"},
                            {"title", w % 5 == 2 ? "سریال های بروز شده" : "فیلم های منتخب " + std::to_string(w)},
                            {"s_params", json::object{{"genre", "drama"}, {"page", w}}},
                            {"data", std::move(cards)}};
        size += json::serialize(widget).size();
        widgets.push_back(std::move(widget));
    }
    return json::serialize(
        json::object{{"status", true}, {"data", json::object{{"home_widgets", std::move(widgets)}}}});
}

// The best time of `runs` calls of make(). Each call's result is kept until its clock has stopped:
// what is timed is reading the bytes into a result, on either side, not freeing the result.
template<typename F>
double timedMs(F &&make)
{
    QElapsedTimer t;
    t.start();
    const auto result = make();
    return double(t.nsecsElapsed()) / 1e6;
}

template<typename F>
double bestMs(int runs, F &&make)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, timedMs(make));
    return best;
}

} // namespace

int main()
{
    BenchAims aims("home_parser");
    const std::string utf8 = makePayload(4u << 20);
    const QString text = QString::fromStdString(utf8);
    const double mb = double(utf8.size()) / 1e6;
    const HomeParser parser;
    const int runs = 25;

    size_t sink = 0;
    const auto rawParse = [&] {
        // The value goes before its arena.
        auto arena = std::make_unique<json::monotonic_resource>();
        boost::system::error_code ec;
        json::value root = json::parse(utf8, ec, arena.get());
        sink += ec ? 0 : root.as_object().size();
        return std::pair{std::move(arena), std::move(root)};
    };
    const auto feedParse = [&] {
        HomeParser::Feed f = parser.parseFeed(std::string_view(utf8));
        HomeViewData view{QStringLiteral("https://api.example"), std::move(f.rails), std::move(f.sections)};
        sink += size_t(view.rails.size());
        return view;
    };
    // The two in turn, so that both meet the same load on the machine.
    double raw = 1e18, feed = 1e18;
    for (int i = 0; i < runs; ++i) {
        raw = std::min(raw, timedMs(rawParse));
        feed = std::min(feed, timedMs(feedParse));
    }
    const double both = bestMs(runs, [&] {
        HomeViewData view{QStringLiteral("https://api.example"), parser.parseRails(text), parser.parseSections(text)};
        sink += size_t(view.sections.size());
        return view;
    });
    // Where the time goes: the text's conversion to UTF-8, the decoding, the records.
    const double utf8Ms = bestMs(runs, [&] {
        QByteArray bytes = text.toUtf8();
        sink += size_t(bytes.size());
        return bytes;
    });
    const json::value decoded = json::parse(utf8);
    const double records = bestMs(runs, [&] {
        QList<HomeFeedSection> sections = HomeParser::sectionsFromJson(decoded);
        sink += size_t(sections.size());
        return sections;
    });
    const HomeParser::Feed f = parser.parseFeed(text);
    qsizetype cards = 0;
    for (const auto &r : f.rails)
        cards += r.items.size();

    std::printf("payload: %zu bytes, %lld sections, %lld rails, %lld cards (best of %d)\n", utf8.size(),
                (long long)f.sections.size(), (long long)f.rails.size(), (long long)cards, runs);
    std::printf("Boost.JSON raw parse, arena   : %7.2f ms  %7.1f MB/s\n", raw, mb / raw * 1000);
    std::printf("HomeParser.parseFeed -> view  : %7.2f ms  %7.1f MB/s  (%.2fx raw)\n", feed, mb / feed * 1000,
                feed / raw);
    std::printf("stored text: rails + sections : %7.2f ms  %7.1f MB/s  (%.2fx raw)\n", both, mb / both * 1000,
                both / raw);
    std::printf("  of which QString -> UTF-8   : %7.2f ms\n", utf8Ms);
    std::printf("  records from decoded value  : %7.2f ms\n", records);
    if (sink == 0)
        aims.unmeasured("feed_vs_raw", QStringLiteral("the parser gave nothing"));
    else
        aims.check("feed_vs_raw", feed / raw,
                   QStringLiteral("parseFeed %1 ms, raw parse %2 ms, best of %3")
                       .arg(feed, 0, 'f', 2)
                       .arg(raw, 0, 'f', 2)
                       .arg(runs));
    return aims.finish();
}
