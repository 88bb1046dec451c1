// Password recovery, easy login, profile, user panel, plans and discount codes.
#include "account_support.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace json = boost::json;
using namespace SampleApi;

namespace {

// Sets both the stored expiry and the expires_in sent to the client, so the client's countdown
// agrees with the server's check.
constexpr long long kOfferSeconds = 180;

// Seconds of the steady clock, which a change of the system time doesn't move. The number is no
// date and only compares with others taken in the same process.
long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// data/account.json, read once per server. Lock the state first.
const json::object &accountData(State &state)
{
    // The parsed file sits under "data" in the same object that holds the parts made by section(),
    // so no section may take that name.
    json::object &mine = moduleState(state, "account");
    if (!mine.contains("data")) {
        std::ifstream in(state.dataDir + "/account.json", std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        const std::string marker = "{{BASE}}";
        // Replaces the marker in the raw text before parsing, so it works in whichever field it
        // stands: with a base of "B", "{{BASE}}/pay" becomes "B/pay".
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.replace(at, marker.size(), state.publicBase);
        boost::system::error_code ec;
        json::value parsed = json::parse(text, ec);
        // A missing, malformed or non-object file becomes an empty object, and that is cached as
        // well. The error is printed once, the routes fall back to their defaults, and a corrected
        // file is read only after a restart.
        if (ec || !parsed.is_object()) {
            std::fprintf(stderr, "sample_api: cannot read %s/account.json\n", state.dataDir.c_str());
            parsed = json::object();
        }
        mine["data"] = std::move(parsed);
    }
    return mine["data"].get_object();
}

// Gives a named part of the account module's state, creating it when absent: "recovery" maps an
// e-mail to its code, "offers" maps a token to its easy-login offer. Creating a part can move the
// other values of the object, so don't keep a reference from accountData or section across the
// first use of another name.
json::object &section(State &state, const char *name)
{
    json::object &mine = moduleState(state, "account");
    if (!mine[name].is_object())
        mine[name] = json::object();
    return mine[name].get_object();
}

// Matches the e-mail alone, unlike the sign-in lookup, because recovery codes are stored by
// e-mail. The pointer is writable, and /changePass stores the new password record through it.
Account *accountByEmail(State &state, const std::string &email)
{
    for (auto &a : state.accounts)
        if (!email.empty() && a.email == email)
            return &a;
    return nullptr;
}

// Takes the first six of twelve hex digits, each modulo 10: "3fa07c" gives 3, 5, 0, 0, 7, 2, so
// "350072". A leading 0 becomes 7, so the code keeps its length when it is sent as a number:
// "0fa07c" gives "750072".
std::string sixDigits()
{
    std::string code;
    const std::string hex = randomToken(12);
    for (char c : hex)
        if (code.size() < 6)
            code += char('0' + (std::stoi(std::string(1, c), nullptr, 16) % 10));
    if (code[0] == '0')
        code[0] = '7';
    return code;
}

// Checks an e-mailed recovery code; the client sends it as a number.
bool codeMatches(Call &call)
{
    const json::object &codes = section(call.state, "recovery");
    // An e-mail with no code pending fails here. A call without a code counts as -1, which can't
    // equal a stored code, since those are digits only.
    const auto it = codes.find(call.param("email"));
    // The client sends the code as a number: a code that starts with 0 arrives without it.
    return it != codes.end() && call.intParam("code", -1) == std::stoll(std::string(it->value().as_string()));
}

// Starts from "no subscription, 0 days" and looks the user up by id as text, so user 42 is the key
// "42". A record found replaces both defaults as a whole, so its dayLeft comes from the file
// alone; status is then set to true whatever the record says.
json::object subscriptionOf(State &state, long long userId)
{
    const json::object &data = accountData(state);
    json::object sub;
    sub["status"] = false;
    sub["dayLeft"] = 0;
    if (const auto *subs = data.if_contains("subscriptions"); subs && subs->is_object()) {
        if (const auto *mine = subs->get_object().if_contains(std::to_string(userId)); mine && mine->is_object()) {
            sub = mine->get_object();
            sub["status"] = true;
        }
    }
    return sub;
}

} // namespace

SAMPLE_API_MODULE(accountPanelRoutes)
{
    // --- Password recovery: the code is "e-mailed" to standard output. ---
    router.add("POST", "/forgetPass", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        const std::string email = call.param("email");
        const Account *a = accountByEmail(call.state, email);
        if (!a) {
            call.json(message(false, "حسابی با این ایمیل پیدا نشد"));
            return;
        }
        // Recovery uses the first five of the six digits, so "350072" becomes "35007"; the first
        // digit is still not 0.
        const std::string code = sixDigits().substr(0, 5);
        // One code is kept for each e-mail: asking again overwrites the earlier code, which stops
        // working.
        section(call.state, "recovery")[email] = code;
        std::fprintf(stdout, "sample_api: recovery code for %s: %s\n", email.c_str(), code.c_str());
        // Standard output may be buffered when it goes to a pipe or file; without the flush the
        // code could show up long after the client asks for it.
        std::fflush(stdout);
        json::object o = message(true, "کد بازیابی به ایمیل شما فرستاده شد");
        o["userID"] = a->userId;
        call.json(o);
    });

    router.add("POST", "/confrimCode", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        // Only checks the code and leaves it stored, because /changePass has to be given the same
        // code again.
        if (!codeMatches(call)) {
            call.json(message(false, "کد وارد شده درست نیست"));
            return;
        }
        call.json(message(true, "کد تایید شد"));
    });

    router.add("POST", "/changePass", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        Account *a = accountByEmail(call.state, call.param("email"));
        const std::string password = call.param("password");
        // The code is checked again here, so this route doesn't depend on an earlier call to
        // /confrimCode. An unknown e-mail and a wrong code get the same answer.
        if (!a || !codeMatches(call)) {
            call.json(message(false, "کد وارد شده درست نیست"));
            return;
        }
        // Comes before the code is erased, so after a password that is too short the user can try
        // again with the same code.
        if (password.size() < 6) {
            call.json(message(false, "رمز عبور دست کم ۶ حرف است"));
            return;
        }
        a->passwordRecord = passwordRecord(password);
        // Makes the code work for one change only. The account was found by an exact match of the
        // e-mail, so a->email is the key the code was stored under.
        section(call.state, "recovery").erase(a->email);
        json::object o = message(true, "رمز عبور تغییر کرد");
        o["userID"] = a->userId;
        call.json(o);
    });

    // --- Easy login: an offer, polled until the other device confirms it. ---
    router.add("GET", "/Qrdata", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        // The token is the secret of the device that polls; the short code is what the other
        // device confirms. An offer goes from pending to confirmed to used, or from pending to
        // expired, and its userId stays 0 until it is confirmed.
        const std::string token = randomToken();
        const std::string code = sixDigits();
        section(call.state, "offers")[token] = json::object{
            {"code", code}, {"state", "pending"}, {"userId", 0}, {"expiresAt", nowSeconds() + kOfferSeconds}};
        json::object data;
        data["url"] = call.state.publicBase + "/easy-login?code=" + code;
        data["code"] = code;
        data["token"] = token;
        data["expires_in"] = kOfferSeconds;
        call.json(json::object{{"status", true}, {"data", data}});
    });

    router.add("POST", "/qrLoginCheck", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        json::object &offers = section(call.state, "offers");
        const auto it = offers.find(call.param("token"));
        if (it == offers.end()) {
            call.json(json::object{{"flag", false}, {"status", "expired"}, {"message", "این کد دیگر معتبر نیست"}});
            return;
        }
        json::object &offer = it->value().as_object();
        // A copy, so that the branches below can go on comparing it after the offer's own state is
        // changed.
        std::string state(offer["state"].as_string());
        // Expiry is noticed when the client polls, and only for a pending offer. An offer made at
        // second 1000 expires at 1180: a poll at 1180 still finds it pending, one at 1181 finds it
        // expired.
        if (state == "pending" && offer["expiresAt"].as_int64() < nowSeconds())
            offer["state"] = state = "expired";
        if (state == "expired") {
            call.json(json::object{{"flag", false}, {"status", "expired"}, {"message", "این کد دیگر معتبر نیست"}});
        } else if (state == "used") {
            call.json(json::object{{"flag", false}, {"status", "used"}, {"message", "این کد یک بار به کار رفته است"}});
        } else if (state == "pending") {
            call.json(json::object{{"flag", false}, {"status", "pending"}, {"message", "در انتظار تایید"}});
        } else {
            // Marked while the lock is held, so one poll alone gets the session; a repeated poll
            // is told "used".
            offer["state"] = "used";
            json::object o = openSampleSession(call.state, offer["userId"].as_int64(), "ورود با موفقیت انجام شد");
            o["status"] = "confirmed";
            call.json(o);
        }
    });

    // Stands for the other device that confirms an offer by its code (unsigned, for tests and
    // developers): {"code": "…"} signs in as demo, or {"code": "…", "userID": n}.
    router.add(
        "POST", "/dev/easyLogin/confirm",
        [](Call &call) {
            std::lock_guard lock(call.state.mutex);
            const std::string code = call.param("code");
            const long long userId = call.intParam("userID", 42);
            // Checked before the offer is touched, so a wrong user id leaves it pending.
            if (!call.state.accountById(userId)) {
                call.json(message(false, "unknown user"), 404);
                return;
            }
            // Offers are keyed by token, which the confirming device doesn't have, so they are
            // searched by code. Used and expired offers are passed over even when their code is
            // the same, and the first pending match is taken.
            for (auto &entry : section(call.state, "offers")) {
                json::object &offer = entry.value().as_object();
                if (std::string_view(offer["code"].as_string()) == code
                    && std::string_view(offer["state"].as_string()) == "pending") {
                    offer["state"] = "confirmed";
                    offer["userId"] = userId;
                    call.json(message(true, "confirmed"));
                    return;
                }
            }
            call.json(message(false, "no pending offer with this code"), 404);
        },
        false);

    // --- Profile and password ---
    router.add("GET", "/profile", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        const Account *a = call.state.accountById(*user);
        if (!a) { // a session left over from an account that is gone
            call.json(message(false, "invalid session"), 401);
            return;
        }
        json::object o;
        o["status"] = true;
        o["first_name"] = a->firstName;
        o["last_name"] = a->lastName;
        o["mobile"] = a->mobile;
        o["gender"] = a->gender;
        o["display_name"] = a->displayName;
        o["email"] = a->email;
        call.json(o);
    });

    router.add("POST", "/editProfile", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        Account *a = nullptr;
        for (auto &candidate : call.state.accounts)
            if (candidate.userId == *user)
                a = &candidate;
        const std::string email = call.param("email");
        // Refuses before the first field is written, so a bad e-mail leaves the whole profile as
        // it was.
        if (email.find('@') == std::string::npos) {
            call.json(message(false, "ایمیل درست نیست"));
            return;
        }
        // All six fields are overwritten and none keeps its old value by default, so the client
        // has to send the complete form.
        a->firstName = call.param("first_name");
        a->lastName = call.param("last_name");
        a->mobile = call.param("mobile");
        a->gender = call.param("gender");
        a->displayName = call.param("display_name");
        a->email = email;
        call.json(message(true, "اطلاعات ذخیره شد"));
    });

    router.add("POST", "/changeProfilePassword", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        const std::string password = call.param("password");
        // A mismatch and a short password share one message, and both return before an account is
        // changed.
        if (password != call.param("repeat_password") || password.size() < 6) {
            call.json(
                message(false, "رمز عبور و تکرار آن یکی نیستند یا کوتاه‌اند"));
            return;
        }
        for (auto &a : call.state.accounts)
            if (a.userId == *user)
                a.passwordRecord = passwordRecord(password);
        call.json(message(true, "رمز عبور تغییر کرد"));
    });

    // --- User panel (nested form; the menu is left to the client's defaults) ---
    router.add("GET", "/userPanelData", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        const Account *a = call.state.accountById(*user);
        if (!a) { // a session left over from an account that is gone
            call.json(message(false, "invalid session"), 401);
            return;
        }
        // This reference stays good through the subscriptionOf call below: the data is cached by
        // then, so the second accountData call inserts nothing.
        const json::object &data = accountData(call.state);
        json::object panel;
        panel["profile"] =
            json::object{{"username", a->username}, {"display_name", a->displayName}, {"email", a->email}};
        panel["subscription"] = subscriptionOf(call.state, *user);
        // Each account's own notices; an account without any gets those of a new account.
        const auto *all = data.if_contains("notifications");
        const auto *mine = all && all->is_object() ? all->get_object().if_contains(std::to_string(*user)) : nullptr;
        // The fallback applies when the user has no entry. An entry that is an empty list still
        // counts as the account's own, so it is sent empty.
        if (const auto *n = mine ? mine : data.if_contains("newAccountNotifications"))
            panel["notifications"] = *n;
        if (const auto *s = data.if_contains("social"))
            panel["social"] = *s;
        call.json(json::object{{"status", true}, {"data", panel}});
    });

    // --- Plans and discount codes ---
    router.add("GET", "/subscribers", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        const json::object &data = accountData(call.state);
        json::object offer;
        // Plans and payUrl get empty defaults, so both fields are present even when the data file
        // lacks them; topMessage is left out instead.
        offer["plans"] = json::array();
        if (const auto *plans = data.if_contains("plans"))
            offer["plans"] = *plans;
        offer["payUrl"] = "";
        if (const auto *pay = data.if_contains("payUrl"))
            offer["payUrl"] = *pay;
        // Plans are shown without signing in, but the days left go only to the session's own user.
        // The ids are compared as text: session 42 needs a user_id of exactly "42".
        if (call.sessionUser && std::to_string(*call.sessionUser) == call.param("user_id"))
            offer["days"] = subscriptionOf(call.state, *call.sessionUser)["dayLeft"];
        if (const auto *top = data.if_contains("topMessage"))
            offer["topMessage"] = *top;
        call.json(json::object{{"status", true}, {"data", offer}});
    });

    router.add("POST", "/discount", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        const json::object &data = accountData(call.state);
        const json::value *discount = nullptr;
        if (const auto *codes = data.if_contains("discounts"); codes && codes->is_object())
            discount = codes->get_object().if_contains(call.param("code"));
        // An unknown code and an entry that isn't an object are refused alike.
        if (!discount || !discount->is_object()) {
            call.json(json::object{{"success", false}, {"message", "کد تخفیف معتبر نیست"}});
            return;
        }
        // Works on a copy, so the cached entry stays as the file gave it. Setting success
        // afterwards overrides a field of that name in the entry.
        json::object o = discount->get_object();
        o["success"] = true;
        call.json(o);
    });
}
