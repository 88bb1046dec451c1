// Accounts and sessions: sign-in, registration, sign-out and the session probe.
#include "account_support.h"

namespace json = boost::json;
using namespace SampleApi;

namespace {

// Leaves the password record out, so a caller can send the object as it is. The user id is a JSON
// number here, while openSession gives it as text.
json::object userJson(const Account &a)
{
    json::object o;
    o["userID"] = a.userId;
    o["username"] = a.username;
    o["email"] = a.email;
    o["first_name"] = a.firstName;
    o["last_name"] = a.lastName;
    o["mobile"] = a.mobile;
    o["gender"] = a.gender;
    o["display_name"] = a.displayName;
    return o;
}

// One sign-in name may be a username, an e-mail or a mobile number; the first account that fits
// wins. An empty name finds nobody, else it would match an account whose mobile is empty. The
// result points into state.accounts, so use it only under the lock.
Account *findAccount(State &state, const std::string &name)
{
    for (auto &a : state.accounts)
        if (!name.empty() && (a.username == name || a.email == name || a.mobile == name))
            return &a;
    return nullptr;
}

// Opens a session for a user and answers as the service's sign-in does. Lock the state first.
json::object openSession(State &state, const Account &a, const std::string &text)
{
    const std::string token = randomToken();
    // From here on the token stands for the user id, so the client must send it back unchanged.
    state.sessions[token] = a.userId;
    json::object o;
    o["flag"] = "1";
    o["message"] = text;
    o["userID"] = std::to_string(a.userId);
    o["session_token"] = token;
    o["expires"] = "2099-12-31 23:59:59";
    return o;
}

} // namespace

namespace SampleApi {
json::object openSampleSession(State &state, long long userId, const std::string &text)
{
    const Account *a = state.accountById(userId);
    return a ? openSession(state, *a, text) : json::object();
}
} // namespace SampleApi

SAMPLE_API_MODULE(accountRoutes)
{
    router.add("POST", "/login", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        const Account *a = findAccount(call.state, call.param("username"));
        // An unknown name and a wrong password get the same answer; the null test must come first,
        // since the record is read through the pointer.
        if (!a || !passwordMatches(a->passwordRecord, call.param("password"))) {
            json::object o;
            o["flag"] = "0";
            o["message"] = "نام کاربری یا رمز عبور اشتباه است";
            call.json(o);
            return;
        }
        call.json(openSession(call.state, *a, "خوش آمدید"));
    });

    // Registers without opening a session (the client signs in afterwards).
    router.add("POST", "/register", [](Call &call) {
        std::lock_guard lock(call.state.mutex);
        const std::string username = call.param("username");
        const std::string email = call.param("email");
        const std::string password = call.param("password");
        if (username.empty() || email.empty() || password.size() < 6) {
            call.json(message(false, "نام کاربری، ایمیل و رمز عبور (دست کم ۶ حرف) لازم است"));
            return;
        }
        // findAccount compares with all three sign-in fields, so a username equal to someone's
        // e-mail or mobile is refused too.
        if (findAccount(call.state, username) || findAccount(call.state, email)) {
            call.json(message(false, "این نام کاربری یا ایمیل قبلا ثبت شده است"));
            return;
        }
        Account a;
        // Refused registrations have returned by now and use up no id: with the counter at 43,
        // this account gets 43 and the next one 44.
        a.userId = call.state.nextUserId++;
        a.username = username;
        a.email = email;
        a.passwordRecord = passwordRecord(password);
        a.mobile = call.param("mobile");
        a.displayName = username;
        call.state.accounts.push_back(a);
        call.json(message(true, "ثبت نام انجام شد"));
    });

    router.add("POST", "/logout", [](Call &call) {
        // requireUser has already answered 401 when it gives none, so the route must return
        // without a second answer.
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        call.state.endSession(call.req.get_header_value("x-qz-session"));
        call.json(message(true, "از حساب خارج شدید"));
    });

    router.add("GET", "/userData", [](Call &call) {
        const auto user = requireUser(call);
        if (!user)
            return;
        std::lock_guard lock(call.state.mutex);
        const Account *a = call.state.accountById(*user);
        json::object o;
        o["status"] = true;
        // A session whose account is gone still gets status true here, with an empty data object.
        o["data"] = a ? userJson(*a) : json::object();
        call.json(o);
    });
}
