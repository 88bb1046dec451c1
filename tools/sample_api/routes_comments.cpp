// Threaded comments of the sample titles with paging, sending, and the like/dislike votes of
// comments and titles. Everything a signed-in user sends is kept in memory.
#include "sample_api.h"
#include "single_data.h"

#include <algorithm>

namespace json = boost::json;
using namespace SampleApi;

namespace {

// Serves the comment threads of a title, takes new comments and records votes on comments and
// titles. Comments lie in one flat array per title, and "parent" links a reply to the comment
// above it; commentView turns that into nested "childs" when a reply is built. Votes are objects
// from user id to word, changed through applyVote and counted afresh for each answer. Each route
// holds the state's mutex from its first line to its last, because it works on references and
// pointers into the shared data.
std::pair<long long, long long> commentCounts(const json::object &comment)
{
    long long likes = 0, dislikes = 0;
    // A comment without a votes object counts as 0 and 0. Each word other than "like" lands among
    // the dislikes, so the routes must check the word before they store it: {"42": "like", "7":
    // "dislike"} gives 1 and 1.
    if (auto it = comment.find("votes"); it != comment.end() && it->value().is_object())
        for (const auto &kv : it->value().get_object())
            (kv.value() == "like" ? likes : dislikes) += 1;
    return {likes, dislikes};
}

json::object commentView(const json::array &all, const json::object &c)
{
    const auto [likes, dislikes] = commentCounts(c);
    json::array childs;
    // Replies are found by scanning the whole array for each comment, and the call repeats itself
    // for each one found, to any depth. It ends only while no comment is its own ancestor; sent
    // comments keep to that, since their parent must exist before they get their id. Replies stay
    // in array order.
    for (const auto &other : all)
        if (SingleData::number(other.get_object(), "parent") == SingleData::number(c, "id"))
            childs.push_back(commentView(all, other.get_object()));
    return json::object{{"commentID", SingleData::number(c, "id")},
                        {"comment_author", c.at("author")},
                        {"comment_date", c.at("date")},
                        {"comment_text", c.at("text")},
                        {"likedCount", likes},
                        {"dislikedCount", dislikes},
                        {"spoil", c.at("spoil")},
                        {"user_id", std::to_string(SingleData::number(c, "user"))},
                        {"childs", std::move(childs)}};
}

void signInNeeded(Call &call, const std::string &what)
{
    // The text passed in goes into the middle of the Persian sentence, so it has to be a noun
    // phrase. The caller must return straight after, as this has already answered.
    call.json(json::object{{"status", false}, {"message", "برای " + what + " باید وارد حساب کاربری شوید."}});
}

// Sets or clears a user's vote in votes ({user: word}); the same word again takes it back.
std::string applyVote(json::object &votes, long long user, const std::string &word)
{
    // JSON keys are strings, so the user id is stored as text. One key per user means one vote per
    // user: a "dislike" after a "like" replaces it, and a second "dislike" then removes it and
    // gives "none".
    const std::string key = std::to_string(user);
    if (auto it = votes.find(key); it != votes.end() && it->value() == word.c_str()) {
        votes.erase(it);
        return "none";
    }
    votes[key] = word;
    return word;
}

} // namespace

SAMPLE_API_MODULE(commentRoutes)
{
    router.add("GET", "/SingleComments", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        const long long postId = call.intParam("postID");
        if (!SingleData::title(call.state, postId)) {
            call.json(json::object{{"status", false}, {"message", "عنوان پیدا نشد."}}, 404);
            return;
        }
        // With 0 the page holds the comments that start a thread; with a comment's id it holds the
        // direct replies to that comment.
        const long long parent = call.intParam("parent_id", 0);
        const long long page = std::max(1LL, call.intParam("page", 1));
        // Sizes outside 1 to 50 are pulled to the nearest bound: 0 becomes 1 and 500 becomes 50.
        const long long perPage = std::clamp(call.intParam("per_page", 10), 1LL, 50LL);
        const json::array &all = SingleData::comments(call.state, postId);
        std::vector<const json::object *> top;
        for (const auto &c : all)
            if (SingleData::number(c.get_object(), "parent") == parent)
                top.push_back(&c.get_object());
        // Newest first by date, the later sent first on one day; "oldest" the other way round;
        // "helpful" by likes less dislikes, the newest first among equals.
        const std::string sort = call.param("sort");
        const auto newer = [](const json::object *a, const json::object *b) {
            // Dates are compared as text, which follows time only while they are written year
            // first and with parts of equal width.
            const std::string da = SingleData::text(*a, "date"), db = SingleData::text(*b, "date");
            return da != db ? da > db : SingleData::number(*a, "id") > SingleData::number(*b, "id");
        };
        std::stable_sort(top.begin(), top.end(), [&](const json::object *a, const json::object *b) {
            // Swapping the arguments reverses both the date and the id rule, and keeps the
            // comparison strict, which the sort requires.
            if (sort == "oldest")
                return newer(b, a);
            if (sort == "helpful") {
                const auto [la, xa] = commentCounts(*a);
                const auto [lb, xb] = commentCounts(*b);
                // With 5 likes and 1 dislike a comment scores 4 and stands before one with 3 likes
                // and none against. Equal scores fall through to the date.
                if (la - xa != lb - xb)
                    return la - xa > lb - xb;
            }
            return newer(a, b);
        });
        json::array pageItems;
        // Page 2 of 10 takes indexes 10 to 19, or fewer at the end; a page past the end gives an
        // empty array. Only the comments in "top" count towards the size, and each brings its
        // whole tree of replies.
        for (long long i = (page - 1) * perPage; i < page * perPage && i < (long long)top.size(); ++i)
            pageItems.push_back(commentView(all, *top[size_t(i)]));
        call.json(json::object{{"status", true}, {"data", std::move(pageItems)}});
    });

    router.add("POST", "/SendComments", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        if (!call.sessionUser)
            return signInNeeded(call, "ارسال دیدگاه");
        const long long postId = call.intParam("postID");
        std::string text = call.param("content");
        if (!SingleData::title(call.state, postId)) {
            call.json(json::object{{"status", false}, {"message", "عنوان پیدا نشد."}});
            return;
        }
        // The check only refuses a text made wholly of blanks; an accepted one is stored as sent,
        // with its outer spaces.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            call.json(json::object{{"status", false}, {"message", "متن دیدگاه خالی است."}});
            return;
        }
        json::array &all = SingleData::comments(call.state, postId);
        const long long parent = call.intParam("parent_id", 0);
        // A reply must name a comment of the same title. This comes before the counter is touched,
        // so a refused comment uses up no id.
        if (parent != 0) {
            bool found = false;
            for (const auto &c : all)
                found = found || SingleData::number(c.get_object(), "id") == parent;
            if (!found) {
                call.json(json::object{{"status", false}, {"message", "دیدگاه والد پیدا نشد."}});
                return;
            }
        }
        const Account *account = call.state.accountById(*call.sessionUser);
        auto &next = SingleData::data(call.state)["nextCommentId"];
        // as_int64 throws unless the counter is stored as a signed integer, which happens before
        // the comment is added.
        const long long id = next.as_int64();
        next = id + 1;
        // The author's name is copied in at this moment, so a later change of the account's name
        // does not reach comments already sent. A session without an account gets a general name.
        all.push_back(json::object{{"id", id},
                                   {"parent", parent},
                                   {"author", account ? account->displayName : std::string("کاربر")},
                                   {"user", *call.sessionUser},
                                   {"date", SingleData::todayPersian()},
                                   {"text", text},
                                   {"spoil", call.intParam("spoil", 0)},
                                   {"votes", json::object()}});
        // The view is made from the stored element after push_back, since adding may move the
        // array's elements.
        call.json(json::object{{"status", true},
                               {"message", "دیدگاه شما با موفقیت ثبت شد."},
                               {"data", commentView(all, all.back().get_object())}});
    });

    router.add("POST", "/likeDislikeComments", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        if (!call.sessionUser)
            return signInNeeded(call, "ثبت رای");
        const std::string word = call.param("vote");
        // Only these two words may reach the votes, as commentCounts takes the rest for dislikes.
        if (word != "like" && word != "dislike") {
            call.json(json::object{{"success", false}, {"message", "نوع رای نامعتبر است."}});
            return;
        }
        const long long commentId = call.intParam("commentID");
        for (auto &c : SingleData::comments(call.state, call.intParam("postID"))) {
            auto &co = c.as_object();
            if (SingleData::number(co, "id") != commentId)
                continue;
            const std::string now = applyVote(co["votes"].as_object(), *call.sessionUser, word);
            // Counted after the vote is applied, so the client gets the new totals along with its
            // own standing vote, which is "none" when it was taken back.
            const auto [likes, dislikes] = commentCounts(co);
            call.json(json::object{
                {"success", true},
                {"message", "رای شما ثبت شد."},
                {"data", json::object{{"likedCount", likes}, {"dislikedCount", dislikes}, {"vote", now}}}});
            return;
        }
        call.json(json::object{{"success", false}, {"message", "دیدگاه پیدا نشد."}});
    });

    router.add("POST", "/likeDislike", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        if (!call.sessionUser)
            return signInNeeded(call, "ثبت رای");
        const long long postId = call.intParam("postID");
        const std::string word = call.param("vote");
        if (!SingleData::title(call.state, postId) || (word != "like" && word != "dislike")) {
            call.json(json::object{{"status", false}, {"message", "درخواست نامعتبر است."}});
            return;
        }
        // Title votes are kept apart from comment votes, in a bucket named by the title's id, but
        // follow the same one-vote-per-user rule through applyVote.
        json::object &votes = SingleData::bucket(call.state, "votes", std::to_string(postId));
        const std::string now = applyVote(votes, *call.sessionUser, word);
        const auto [likes, dislikes] = SingleData::voteCounts(votes);
        call.json(
            json::object{{"status", true},
                         {"data",
                          json::object{{"likedCount", likes},
                                       {"dislikedCount", dislikes},
                                       {"totalVote", likes + dislikes},
                                       {"satisfaction", (likes * 100 + (likes + dislikes) / 2) / (likes + dislikes)},
                                       {"vote", now}}}});
    });
}
