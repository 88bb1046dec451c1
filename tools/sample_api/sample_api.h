#pragma once

// The sample service: a loopback HTTP server that checks each request's signature with the build's
// key and serves a small catalogue. Plain C++ (no Qt), so it runs as its own process or inside a test.

#include <boost/json.hpp>
#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace SampleApi {

// The account the sample starts with ("demo" / "tarvio123"), the one with a history of its own.
inline constexpr long long kDemoUserId = 42;

// The film whose download box offers a large file at a slow pace (routes_downloads.cpp), so that a
// download can be watched, paused and resumed: Interstellar, its 1080p row.
inline constexpr long long kSlowDownloadTitle = 103;
inline constexpr const char *kSlowDownloadName = "slow-1080.mp4"; // under /paced/
inline constexpr size_t kSlowDownloadBytes = 48 * 1024 * 1024;

struct Account
{
    long long userId = 0;
    std::string username;
    std::string passwordRecord; // passwordRecord() of the password, never the password itself
    std::string email;
    std::string firstName;
    std::string lastName;
    std::string mobile;
    std::string gender;
    std::string displayName;
};

// Everything the service keeps in memory. Route handlers lock `mutex` while they touch it.
struct State
{
    std::mutex mutex;
    std::string dataDir;
    std::string mediaDir;
    bool offerUpdate = false; // "/updateapp" offers data/support.json's newer version
    bool hostile = false; // JSON answers rewritten by Hostile::rewrite (see Options::hostile)
    std::string hostileProbeDir;
    std::string publicBase; // "http://127.0.0.1:PORT"
    boost::json::object catalogue; // data/catalogue.json
    std::vector<Account> accounts;
    std::map<std::string, long long> sessions; // token -> user id, of the sessions opened by this run
    // SHA-256 of a token (hex) -> user id: the sessions of earlier runs, from the state file.
    std::map<std::string, long long> keptSessions;
    long long nextUserId = 1000;
    // Free-form per-module state (keyed by module), as JSON.
    boost::json::object extra;
    // The requests' methods and targets as received ("GET /query?page=1&..."), in order, for the
    // end-to-end tests (the latest few thousand). Guarded by `mutex`.
    std::vector<std::string> requestLog;

    const Account *accountById(long long id) const;
    // The user of a session token, whichever run opened it.
    std::optional<long long> sessionUser(const std::string &token) const;
    void endSession(const std::string &token);
};

// One request as a route handler sees it.
struct Call
{
    const httplib::Request &req;
    httplib::Response &res;
    State &state;
    boost::json::value body; // the parsed JSON body (null when none or not JSON)
    std::optional<long long> sessionUser; // from valid x-qz-user-id + x-qz-session headers

    // The body's or the query's value for a key (body first), as text; empty when absent.
    std::string param(const std::string &key) const;
    long long intParam(const std::string &key, long long fallback = 0) const;
    void json(const boost::json::value &value, int status = 200);
    void text(const std::string &text, const std::string &contentType = "text/plain", int status = 200);
};

using Handler = std::function<void(Call &)>;

struct Router
{
    // Registers a signed route; unsigned routes (media, health, the other-device helpers) say so.
    void add(const std::string &method, const std::string &path, Handler handler, bool requireSignature = true);
    struct Route
    {
        std::string method;
        std::string path;
        Handler handler;
        bool requireSignature;
    };
    std::vector<Route> routes;
};

// Modules register at static initialisation.
struct ModuleRegistrar
{
    explicit ModuleRegistrar(void (*install)(Router &));
};
std::vector<void (*)(Router &)> &modules();

struct Options
{
    std::string dataDir = SAMPLE_API_DATA_DIR;
    std::string mediaDir = SAMPLE_API_MEDIA_DIR;
    bool quiet = false;
    // Offer the newer version of data/support.json; without it every client is up to date.
    bool offerUpdate = false;
    // Hostile data in every JSON answer: local-file, script and custom-scheme addresses beside the
    // real ones, markup in every text, path tricks, device names, direction controls and shell
    // metacharacters in titles and names, a 100 KB title, deep nesting in an unused field.
    bool hostile = false;
    // The folder that the hostile local-file addresses and shell commands point into, so that a
    // test can watch it: nothing may ever be read, run or made there.
    std::string hostileProbeDir = "/tmp/tarvio-hostile-probe";
    // Where the accounts and sessions are kept between runs (account_store.h): read at the start,
    // written whole after each request that changed them. Empty: nothing is kept, the default, so
    // that a service a test starts in its own process stays its own. The sample_api program keeps
    // them in the build folder unless told otherwise (main.cpp).
    std::string stateFile;
};

namespace Hostile {
// The hostile form of a JSON answer of `path` (a body that is not JSON comes back unchanged).
std::string rewrite(const std::string &body, const std::string &path, const std::string &probeDir);
// The addresses the hostile form puts into address fields.
std::vector<std::string> addresses(const std::string &probeDir);
} // namespace Hostile

class Server
{
public:
    explicit Server(Options options = Options());
    ~Server();
    // Binds 127.0.0.1 (port 0: any) and serves in a thread; returns the port.
    int start(int port = 0);
    void stop();
    // Serves on the calling thread until stopped; onBound runs once the port is taken. False when
    // the port cannot be had (another process listens on it).
    bool listen(int port, const std::function<void()> &onBound = {});
    int port() const { return m_port; }
    std::string baseUrl() const;
    State &state() { return *m_state; }

private:
    void install();
    // Writes the accounts and sessions to Options::stateFile when they changed since the last write.
    void keepAccounts();
    Options m_options;
    std::unique_ptr<State> m_state;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_keepMutex; // one write at a time, each of the state as it was when it began
    std::string m_keptText; // what the state file holds (or would, for a fresh start)
    bool m_keepFailed = false; // the last write failed (said once on standard error)
};

// Verifies the signature headers of a request; empty when valid, else the reason.
std::string verifySignature(const httplib::Request &req);
std::string hmacSha256Hex(const std::string &key, const std::string &text);
std::string sha256Hex(const std::string &text);
// A password as the service keeps it: "pbkdf2-sha256$ROUNDS$SALT$KEY" (hex), with a salt of its own.
std::string passwordRecord(const std::string &password);
// Whether a password is the one a record was made of (false for a record of another form).
bool passwordMatches(const std::string &record, const std::string &password);

} // namespace SampleApi

#define SAMPLE_API_MODULE(name)                                                                                        \
    static void name(SampleApi::Router &);                                                                             \
    static SampleApi::ModuleRegistrar name##_registrar(&name);                                                         \
    static void name(SampleApi::Router &router)
