// The state file: {"format": 1, "nextUserId": n, "accounts": [{…}], "sessions": {SHA-256 of a token: user id}}.
// It holds neither a password (only its salted record) nor a session token (only its hash).
#include "account_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace json = boost::json;
namespace fs = std::filesystem;

namespace SampleApi::AccountStore {

namespace {

// Written by snapshot() and required by read(). A file with another number is refused as a whole,
// so raising it makes load() set existing files aside.
constexpr long long kFormat = 1;

// What read() gathers before anything reaches the State, so a file that fails halfway leaves the
// running state as it was.
struct Loaded
{
    std::vector<Account> accounts;
    std::map<std::string, long long> sessions;
    long long nextUserId = 0;
};

// A missing key and a null both give an empty text, or an exception if the field is required. A
// value of another type throws in either case. A required field may still be present and empty,
// which is why read() checks the user name again.
std::string field(const json::object &o, const char *key, bool required = false)
{
    const json::value *v = o.if_contains(key);
    if (!v || v->is_null()) {
        if (required)
            throw std::runtime_error(std::string("an account without ") + key);
        return std::string();
    }
    if (!v->is_string())
        throw std::runtime_error(std::string("an account's ") + key + " is not a text");
    return std::string(v->get_string());
}

// Takes the pointer straight from if_contains(), so a missing key is reported like a wrong type.
// Boost.JSON keeps 1.0 as a double and numbers above the signed 64-bit range as unsigned, and both
// are refused.
long long wholeNumber(const json::value *v, const char *what)
{
    if (!v || !v->is_int64())
        throw std::runtime_error(std::string(what) + " is not a whole number");
    return v->get_int64();
}

// The file's content, or an exception that says why it is not one the store wrote.
Loaded read(const std::string &text)
{
    boost::system::error_code ec;
    // With the error code given, bad syntax is reported through ec and not thrown, and so gets a
    // message of this store's own.
    const json::value root = json::parse(text, ec);
    if (ec)
        throw std::runtime_error("not JSON (" + ec.message() + ")");
    if (!root.is_object())
        throw std::runtime_error("not a JSON object");
    const json::object &o = root.get_object();
    if (wholeNumber(o.if_contains("format"), "the format") != kFormat)
        throw std::runtime_error("an unknown format");
    Loaded out;
    out.nextUserId = wholeNumber(o.if_contains("nextUserId"), "the next user id");
    const json::value *accounts = o.if_contains("accounts");
    if (!accounts || !accounts->is_array())
        throw std::runtime_error("no list of accounts");
    for (const json::value &entry : accounts->get_array()) {
        if (!entry.is_object())
            throw std::runtime_error("an account that is not an object");
        const json::object &a = entry.get_object();
        Account account;
        account.userId = wholeNumber(a.if_contains("userId"), "an account's user id");
        if (account.userId <= 0)
            throw std::runtime_error("an account's user id is not above 0");
        account.username = field(a, "username", true);
        account.passwordRecord = field(a, "passwordRecord", true);
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        if (account.passwordRecord.rfind("pbkdf2-sha256$", 0) != 0)
            throw std::runtime_error("an account's password record of another form");
        account.email = field(a, "email");
        account.firstName = field(a, "firstName");
        account.lastName = field(a, "lastName");
        account.mobile = field(a, "mobile");
        account.gender = field(a, "gender");
        account.displayName = field(a, "displayName");
        if (account.username.empty())
            throw std::runtime_error("an account without a user name");
        // Sessions refer to accounts by this id alone, so two accounts sharing one would leave a
        // session's owner unclear.
        for (const Account &other : out.accounts)
            if (other.userId == account.userId)
                throw std::runtime_error("two accounts with one user id");
        out.accounts.push_back(std::move(account));
    }
    const json::value *sessions = o.if_contains("sessions");
    if (!sessions || !sessions->is_object())
        throw std::runtime_error("no table of sessions");
    for (const auto &kv : sessions->get_object()) {
        const long long user = wholeNumber(&kv.value(), "a session's user id");
        // A SHA-256 is 32 bytes, written as 64 hexadecimal digits. Only the length is checked.
        if (kv.key().size() != 64)
            throw std::runtime_error("a session that is not a token's hash");
        // A session of an account the file does not hold is left out (it could not be used).
        if (std::any_of(out.accounts.begin(), out.accounts.end(),
                        [user](const Account &a) { return a.userId == user; }))
            out.sessions[std::string(kv.key())] = user;
    }
    return out;
}

// Moves the file out of the way, so that a later save to the same path does not overwrite what
// might be recovered by hand. The program goes on either way, with the reason on stderr.
void setAside(const std::string &path, const std::string &why)
{
    const std::string aside = path + ".damaged";
    std::error_code ec;
    // An earlier ".damaged" file is replaced, so only the latest one is kept.
    fs::rename(path, aside, ec);
    if (ec)
        std::fprintf(stderr,
                     "sample_api: the state file %s cannot be read (%s) nor set aside (%s); starting with no "
                     "accounts but the ready-made one and no sessions\n",
                     path.c_str(), why.c_str(), ec.message().c_str());
    else
        std::fprintf(stderr,
                     "sample_api: the state file %s cannot be read (%s); set aside as %s, starting with no "
                     "accounts but the ready-made one and no sessions\n",
                     path.c_str(), why.c_str(), aside.c_str());
    std::fflush(stderr);
}

} // namespace

// Replaces the state with the file's content, or leaves it as the caller prepared it when there is
// no file or it cannot be used. No error is returned, so the caller must have put the ready-made
// account into the state first.
void load(State &state, const std::string &path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return;
    std::string text;
    {
        // The stream lives only in this block. It is closed before a failed read() leads to the
        // rename in setAside(), which Windows can refuse for an open file.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            setAside(path, std::strerror(errno));
            return;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    Loaded loaded;
    try {
        loaded = read(text);
    } catch (const std::exception &e) {
        setAside(path, e.what());
        return;
    }
    // The ready-made account stays, as the file left it (its profile, its password) or afresh.
    const bool hasDemo = std::any_of(loaded.accounts.begin(), loaded.accounts.end(),
                                     [](const Account &a) { return a.userId == kDemoUserId; });
    // Taken from the state as it was before loading, so this must come before state.accounts is
    // replaced below.
    if (!hasDemo)
        for (const Account &a : state.accounts)
            if (a.userId == kDemoUserId)
                loaded.accounts.insert(loaded.accounts.begin(), a);
    // The next id must lie above each id in use, whatever the file claims: with a stored 5, a
    // state at 3 and an account 9, the result is 10.
    long long next = std::max(loaded.nextUserId, state.nextUserId);
    for (const Account &a : loaded.accounts)
        next = std::max(next, a.userId + 1);
    state.accounts = std::move(loaded.accounts);
    // The file knows only hashes, so the sessions read from it go to keptSessions, while the table
    // keyed by the tokens themselves starts empty.
    state.sessions.clear();
    state.keptSessions = std::move(loaded.sessions);
    state.nextUserId = next;
}

// Turns the state into the text that read() accepts, without touching the disk. write() takes that
// text, so the state is not needed while the file is written.
std::string snapshot(const State &state)
{
    json::array accounts;
    for (const Account &a : state.accounts)
        accounts.push_back(json::object{{"userId", a.userId},
                                        {"username", a.username},
                                        {"passwordRecord", a.passwordRecord},
                                        {"email", a.email},
                                        {"firstName", a.firstName},
                                        {"lastName", a.lastName},
                                        {"mobile", a.mobile},
                                        {"gender", a.gender},
                                        {"displayName", a.displayName}});
    json::object sessions;
    for (const auto &[hash, user] : state.keptSessions)
        sessions[hash] = user;
    // Live sessions are hashed here, so no token reaches the text. One whose hash is also among
    // the kept ones takes the same key and appears once.
    for (const auto &[token, user] : state.sessions)
        sessions[sha256Hex(token)] = user;
    const json::object root{{"format", kFormat},
                            {"nextUserId", state.nextUserId},
                            {"accounts", std::move(accounts)},
                            {"sessions", std::move(sessions)}};
    return json::serialize(root) + "\n";
}

// Returns an empty text on success and otherwise the reason. The content goes to a temporary file
// that then takes the place of the old one, so a failure while writing leaves the previous state
// file whole.
std::string write(const std::string &path, const std::string &text)
{
#ifdef _WIN32
    const std::string temporary = path + ".new-" + std::to_string(_getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Errors of buffered output may show only when it is flushed, so this must come before the
        // check.
        out.flush();
        if (!out)
            return "cannot write " + temporary;
    }
    std::error_code permissions;
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, permissions);
#else
    // The process id keeps two processes from writing to one temporary file. It lies beside the
    // target, because a rename works only within one file system.
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    // Owner-only from the start: the file holds passwords and session tokens.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return "cannot make " + temporary + ": " + std::strerror(errno);
    bool ok = ::fchmod(fd, 0600) == 0; // a left-over file of the same name keeps its mode otherwise
    // One call may take only part of the text: if 4,096 of 10,000 bytes were written, the next
    // starts at 4,096 with 5,904 left. An interrupted call is repeated, and one that writes
    // nothing ends the loop as a failure.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    // The data must be on the disk before the rename, or a power loss could leave the final name
    // on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Saved now, since the close below may change errno.
    const std::string why = ok ? std::string() : std::strerror(errno);
    // The close stands first in the condition, so the descriptor is released even after an earlier
    // failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return "cannot write " + temporary + ": " + (why.empty() ? std::string("close failed") : why);
    }
#endif
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        // The text is copied first because the removal reuses ec and would overwrite it.
        const std::string renameError = ec.message();
        fs::remove(temporary, ec);
        return "cannot replace " + path + ": " + renameError;
    }
    return std::string();
}

} // namespace SampleApi::AccountStore
