// The signed-in user's tickets (with threads and replies), content requests and payments.
#include "sample_api.h"

#include <algorithm>

namespace json = boost::json;

namespace {

// On false the 401 answer is already written, so the caller must return without writing another.
// On true the caller may dereference call.sessionUser.
bool requireSession(SampleApi::Call &call)
{
    if (call.sessionUser)
        return true;
    call.json(json::object{{"code", "rest_not_logged_in"}, {"message", "لطفا ابتدا وارد شوید"}}, 401);
    return false;
}

// The demo account's history: two tickets with their threads, three content requests, two payments.
json::object demoUserData(long long userId)
{
    // In a thread, user_id tells the two sides apart: the account's own messages carry its id, the
    // answer carries 1.
    json::array tickets;
    tickets.push_back(
        json::object{{"ID", 11},
                     {"title", "مشکل در پخش زیرنویس"},
                     {"status", 3},
                     {"depart", 1},
                     {"created_at", "1403/08/02"},
                     {"messages",
                      json::array{json::object{{"id", 1},
                                               {"message", "زیرنویس فارسی سریال نمایش داده نمی شود."},
                                               {"user_id", userId},
                                               {"created_at", "1403/08/02"}},
                                  json::object{{"id", 2},
                                               {"message", "سلام، مشکل برطرف شد. لطفا دوباره امتحان کنید."},
                                               {"user_id", 1},
                                               {"created_at", "1403/08/03"}}}}});
    tickets.push_back(json::object{{"ID", 12},
                                   {"title", "سوال درباره تمدید اشتراک"},
                                   {"status", 1},
                                   {"depart", 2},
                                   {"created_at", "1403/09/10"},
                                   {"messages",
                                    json::array{json::object{{"id", 3},
                                                             {"message", "آیا تمدید خودکار انجام می شود؟"},
                                                             {"user_id", userId},
                                                             {"created_at", "1403/09/10"}}}}});
    json::array requests;
    requests.push_back(json::object{{"ID", 21},
                                    {"name", "Oppenheimer"},
                                    {"release", "2023"},
                                    {"imdb_id", "tt15398776"},
                                    {"status", 1},
                                    {"message", "به آرشیو اضافه شد"},
                                    {"created_at", "1403/05/01"}});
    // There is no "message" here, just as in the requests that "/sendRequest" stores, so readers
    // can't count on that key.
    requests.push_back(json::object{{"ID", 22},
                                    {"name", "Past Lives"},
                                    {"release", "2023"},
                                    {"imdb_id", "tt13238346"},
                                    {"status", 0},
                                    {"created_at", "1403/09/01"}});
    requests.push_back(json::object{{"ID", 23},
                                    {"name", "Perfect Days"},
                                    {"release", "2023"},
                                    {"imdb_id", "tt27503384"},
                                    {"status", 2},
                                    {"message", "لطفا نسخه دوبله را هم اضافه کنید"},
                                    {"created_at", "1403/07/12"}});
    json::array payments;
    payments.push_back(json::object{{"id", 501},
                                    {"paymentNo", "TRV-1403-0501"},
                                    {"price", "1250000"},
                                    {"status", 1},
                                    {"gatewayCode", "zarinpal"},
                                    {"createdAtText", "1403/07/15"}});
    // Differs from the first payment on purpose of shape: the price is a number instead of text
    // and there is no paymentNo, so a client has to cope with both forms.
    payments.push_back(json::object{
        {"id", 502}, {"price", 450000}, {"status", 3}, {"gatewayCode", "mellat"}, {"createdAtText", "1403/08/20"}});
    // nextId starts above the ticket, message and request ids used here, so new ones can't repeat
    // them. Payment ids are higher, but no route in this module adds a payment.
    return json::object{{"tickets", tickets}, {"requests", requests}, {"payments", payments}, {"nextId", 100}};
}

// Per-user state under extra["user_support"][user id] (created on first use; "support" holds the
// service-wide sample data of the update and bug-report routes). The demo account starts with its
// history; every other account starts with nothing of its own. Lock the state first.
json::object &userData(SampleApi::State &state, long long userId)
{
    // The [] operator adds a null value for a missing key, so the is_object() test covers both the
    // first use and a value of another kind.
    json::value &support = state.extra["user_support"];
    if (!support.is_object())
        support = json::object();
    // Adding another user to this object can move its values, so the returned reference is good
    // only while the lock is held and must not be kept between requests.
    json::value &user = support.as_object()[std::to_string(userId)];
    if (!user.is_object()) {
        // Both branches set the same four keys, which lets the routes call as_array() on them
        // without checking first.
        user = userId == SampleApi::kDemoUserId
            ? demoUserData(userId)
            : json::object{
                {"tickets", json::array()}, {"requests", json::array()}, {"payments", json::array()}, {"nextId", 100}};
    }
    return user.as_object();
}

// Returns the stored value and leaves the next one behind: with 100 stored it returns 100 and
// stores 101. Tickets, messages and requests of a user draw from this one sequence, so their ids
// have gaps within each kind. The caller must hold the state's mutex, or two requests could get
// the same id.
long long nextId(json::object &user)
{
    const long long id = user["nextId"].to_number<long long>();
    user["nextId"] = id + 1;
    return id;
}

} // namespace

// The handlers share one order: the session check, which touches no shared state and may end the
// request, then the lock, then userData. The lock lasts to the end of the handler because the
// references from userData point into the shared state.
SAMPLE_API_MODULE(userSupportRoutes)
{
    router.add("GET", "/tickets", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        std::lock_guard lock(call.state.mutex);
        json::array out;
        for (const auto &t : userData(call.state, *call.sessionUser)["tickets"].as_array()) {
            // The row is a copy, so dropping its thread for the overview leaves the stored ticket
            // whole; "/getTicket" serves the thread.
            json::object row = t.as_object();
            row.erase("messages");
            out.push_back(row);
        }
        call.json(json::object{{"data", out}});
    });
    router.add("GET", "/getTicket", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        const long long id = call.intParam("ticketID");
        std::lock_guard lock(call.state.mutex);
        // Only the signed-in user's own tickets are searched, so the id of someone else's ticket
        // gets the same 404 as one that doesn't exist. A missing ticketID reads as 0, which no
        // ticket has.
        for (const auto &t : userData(call.state, *call.sessionUser)["tickets"].as_array()) {
            if (t.as_object().at("ID").to_number<long long>() == id) {
                // Page by page when a page size is asked for (oldest first), else the whole thread.
                const json::array &all = t.as_object().at("messages").as_array();
                const long long perPage = call.intParam("per_page");
                // A missing per_page reads as 0 and so means the whole thread, as does a negative
                // one.
                if (perPage <= 0) {
                    call.json(json::object{{"data", all}});
                    return;
                }
                // Pages count from 1, and a page of 0 or less is taken as the first. For three
                // messages with per_page 2, page 2 starts at index 2 and holds one message.
                const long long first = std::max(0LL, call.intParam("page", 1) - 1) * perPage;
                json::array page;
                // Both limits are needed: the size cuts off a short last page, and a page beyond
                // the end comes out as an empty array with status 200.
                for (long long i = first; i < (long long)all.size() && i < first + perPage; ++i)
                    page.push_back(all[std::size_t(i)]);
                call.json(json::object{{"data", page}});
                return;
            }
        }
        call.json(json::object{{"code", "not_found"}, {"message", "تیکت پیدا نشد"}}, 404);
    });
    router.add("POST", "/ResponseTicket", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        const long long id = call.intParam("ticketID");
        const std::string message = call.param("message");
        std::lock_guard lock(call.state.mutex);
        json::object &user = userData(call.state, *call.sessionUser);
        for (auto &t : user["tickets"].as_array()) {
            if (t.as_object().at("ID").to_number<long long>() == id) {
                // nextId only changes the number under an existing key, so the reference to the
                // ticket stays good while the message is built.
                t.as_object()["messages"].as_array().push_back(json::object{{"id", nextId(user)},
                                                                            {"message", message},
                                                                            {"user_id", *call.sessionUser},
                                                                            {"created_at", "1403/09/25"}});
                // A reply moves the ticket to status 2 whatever it was before; "/sendTickets"
                // starts new ones at 1.
                t.as_object()["status"] = 2;
                call.json(json::object{{"flag", true}, {"message", "پاسخ شما ثبت شد"}});
                return;
            }
        }
        // An unknown ticket is reported by flag false with status 200, unlike the 404 of
        // "/getTicket", so a client must look at the flag.
        call.json(json::object{{"flag", false}, {"message", "تیکت پیدا نشد"}});
    });
    router.add("POST", "/sendTickets", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        std::lock_guard lock(call.state.mutex);
        json::object &user = userData(call.state, *call.sessionUser);
        // Taken before the ticket is built, so the ticket's id comes ahead of its first message's:
        // on a fresh account they are 100 and 101.
        const long long id = nextId(user);
        // New tickets go to the front, and "/tickets" keeps the stored order, so the latest is
        // listed first. The position from begin() stays valid because nextId doesn't touch the
        // tickets array.
        user["tickets"].as_array().insert(user["tickets"].as_array().begin(),
                                          json::object{{"ID", id},
                                                       {"title", call.param("titleTicket")},
                                                       {"status", 1},
                                                       {"depart", call.intParam("depart", 3)},
                                                       {"created_at", "1403/09/25"},
                                                       {"messages",
                                                        json::array{json::object{{"id", nextId(user)},
                                                                                 {"message", call.param("textTicket")},
                                                                                 {"user_id", *call.sessionUser},
                                                                                 {"created_at", "1403/09/25"}}}}});
        call.json(json::object{{"flag", true}, {"message", "تیکت شما ثبت شد"}});
    });
    router.add("GET", "/getRequests", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        std::lock_guard lock(call.state.mutex);
        // Unlike the ticket list, the stored entries go out whole, in stored order.
        call.json(json::object{{"items", userData(call.state, *call.sessionUser)["requests"]}});
    });
    router.add("GET", "/requests", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        // The titles that can be searched are fixed and the same for each user, so this handler
        // reads no shared state and takes no lock.
        static const std::pair<const char *, const char *> kRequestable[] = {{"Oppenheimer", "tt15398776"},
                                                                             {"Past Lives", "tt13238346"},
                                                                             {"Dune: Part Two", "tt15239678"},
                                                                             {"Perfect Days", "tt27503384"},
                                                                             {"The Zone of Interest", "tt7160372"}};
        // Both the search text and the names are lowered byte by byte, which makes the match
        // ignore case for English letters. The cast to unsigned char is needed because tolower is
        // undefined for negative values, which the bytes of Persian text can be.
        std::string str = call.param("str");
        for (auto &c : str)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        json::array items;
        for (const auto &[name, imdb] : kRequestable) {
            std::string lower = name;
            for (auto &c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The text may stand anywhere in the name: "pe" finds both "Oppenheimer" and "Perfect
            // Days". An empty search lists everything.
            if (str.empty() || lower.find(str) != std::string::npos)
                items.push_back(json::object{{"name", name}, {"imdb_id", imdb}, {"release", "2023"}});
        }
        call.json(json::object{{"items", items}});
    });
    router.add("POST", "/sendRequest", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        std::lock_guard lock(call.state.mutex);
        json::object &user = userData(call.state, *call.sessionUser);
        // Goes to the front like a new ticket, with status 0 and the texts as the client sent
        // them; a missing one is stored empty. Nothing compares it with earlier requests, so
        // sending the same title twice makes two entries.
        user["requests"].as_array().insert(user["requests"].as_array().begin(),
                                           json::object{{"ID", nextId(user)},
                                                        {"name", call.param("name")},
                                                        {"release", call.param("release")},
                                                        {"imdb_id", call.param("imdb_id")},
                                                        {"status", 0},
                                                        {"created_at", "1403/09/25"}});
        call.json(json::object{{"flag", true}, {"message", "درخواست شما ثبت شد"}});
    });
    router.add("GET", "/paymentHistory", [](SampleApi::Call &call) {
        if (!requireSession(call))
            return;
        std::lock_guard lock(call.state.mutex);
        // The whole list is sent whatever page is asked for; the number is only echoed, and
        // has_more is false so that a client stops after one page.
        call.json(json::object{
            {"flag", true},
            {"data",
             json::object{{"items", userData(call.state, *call.sessionUser)["payments"]},
                          {"pagination", json::object{{"page", call.intParam("page", 1)}, {"has_more", false}}}}}});
    });
}
