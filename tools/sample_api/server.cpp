#include "sample_api.h"

#include "account_store.h"
#include "core/version/build_config.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace json = boost::json;

namespace SampleApi {

// The list is a local static, built on first use, so a registrar constructed during static
// initialization of another source file finds it ready whatever the initialization order.
std::vector<void (*)(Router &)> &modules()
{
    static std::vector<void (*)(Router &)> list;
    return list;
}

ModuleRegistrar::ModuleRegistrar(void (*install)(Router &))
{
    modules().push_back(install);
}

void Router::add(const std::string &method, const std::string &path, Handler handler, bool requireSignature)
{
    routes.push_back(Route{method, path, std::move(handler), requireSignature});
}

// The result points at the stored element, not a copy, so it must not outlive that element. An
// unknown id gives nullptr.
const Account *State::accountById(long long id) const
{
    for (const auto &a : accounts)
        if (a.userId == id)
            return &a;
    return nullptr;
}

// Live sessions are keyed by the token itself, kept ones by the token's SHA-256 hex, so the second
// lookup has to hash first. The hash is skipped when there are no kept sessions.
std::optional<long long> State::sessionUser(const std::string &token) const
{
    if (token.empty())
        return std::nullopt;
    if (auto it = sessions.find(token); it != sessions.end())
        return it->second;
    if (keptSessions.empty())
        return std::nullopt;
    if (auto it = keptSessions.find(sha256Hex(token)); it != keptSessions.end())
        return it->second;
    return std::nullopt;
}

// Both maps must forget the token, or sessionUser would still find it in the other one.
void State::endSession(const std::string &token)
{
    sessions.erase(token);
    if (!keptSessions.empty())
        keptSessions.erase(sha256Hex(token));
}

// A key in the JSON body wins over a request parameter of the same name, even when its value is
// null, which reads as empty. Strings come back without quotes and other values as their JSON
// text, so 42 gives "42" and true gives "true". A missing key also gives an empty string, so
// callers cannot tell it from an empty value.
std::string Call::param(const std::string &key) const
{
    if (body.is_object()) {
        const auto &o = body.get_object();
        if (auto it = o.find(key); it != o.end()) {
            const auto &v = it->value();
            if (v.is_string())
                return std::string(v.get_string());
            if (v.is_null())
                return std::string();
            return json::serialize(v);
        }
    }
    if (req.has_param(key))
        return req.get_param_value(key);
    return std::string();
}

long long Call::intParam(const std::string &key, long long fallback) const
{
    const std::string v = param(key);
    if (v.empty())
        return fallback;
    try {
        size_t used = 0;
        const long long n = std::stoll(v, &used);
        // The whole text must be a number: "12abc" stops after 2 of 5 characters and gives the
        // fallback. Text with no number, or one too large for long long, throws and ends in the
        // fallback too.
        return used == v.size() ? n : fallback;
    } catch (...) {
        return fallback;
    }
}

void Call::json(const json::value &value, int status)
{
    res.status = status;
    res.set_content(json::serialize(value), "application/json; charset=utf-8");
}

void Call::text(const std::string &text, const std::string &contentType, int status)
{
    res.status = status;
    res.set_content(text, contentType);
}

namespace {
std::string hexOf(const unsigned char *bytes, size_t length)
{
    static const char *hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        // High half first, so the byte 0xa7 becomes "a7".
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
    }
    return s;
}

// Used for new records only. Each record carries its own round count, so older records still
// verify after this value changes.
constexpr int kPasswordRounds = 20000;
constexpr size_t kPasswordKeyBytes = 32;

// Derives 32 bytes and returns them as 64 hex characters, or an empty string on failure. The salt
// goes in as the characters given, without decoding its hex, and both callers rely on that to
// reach the same key.
std::string passwordKey(const std::string &password, const std::string &salt, int rounds)
{
    unsigned char key[kPasswordKeyBytes];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.data()),
                          int(salt.size()), rounds, EVP_sha256(), int(sizeof key), key)
        != 1)
        return std::string();
    return hexOf(key, sizeof key);
}
} // namespace

// Returns 64 lowercase hex characters. verifySignature compares them exactly, so a signature sent
// in uppercase does not match.
std::string hmacSha256Hex(const std::string &key, const std::string &text)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(text.data()), text.size(),
         out, &len);
    return hexOf(out, len);
}

std::string sha256Hex(const std::string &text)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), out, &len, EVP_sha256(), nullptr);
    return hexOf(out, len);
}

// A fresh 16-byte salt goes into every record, so the same password gives a different record each
// time. Compare through passwordMatches, never by comparing two records.
std::string passwordRecord(const std::string &password)
{
    unsigned char salt[16];
    if (RAND_bytes(salt, int(sizeof salt)) != 1)
        throw std::runtime_error("no random bytes for a password's salt");
    const std::string saltHex = hexOf(salt, sizeof salt);
    return "pbkdf2-sha256$" + std::to_string(kPasswordRounds) + "$" + saltHex + "$"
        + passwordKey(password, saltHex, kPasswordRounds);
}

bool passwordMatches(const std::string &record, const std::string &password)
{
    // "pbkdf2-sha256$ROUNDS$SALT$KEY"
    const std::string scheme = "pbkdf2-sha256$";
    if (record.rfind(scheme, 0) != 0)
        return false;
    const size_t roundsEnd = record.find('$', scheme.size());
    // A missing separator must be caught before the second search: npos + 1 wraps to 0, and the
    // search would then find the "$" of the scheme prefix.
    const size_t saltEnd = roundsEnd == std::string::npos ? roundsEnd : record.find('$', roundsEnd + 1);
    if (saltEnd == std::string::npos)
        return false;
    int rounds = 0;
    for (size_t i = scheme.size(); i < roundsEnd; ++i) {
        // The limit is tested before each multiplication, so the largest possible result is
        // 10,000,000 * 10 + 9 = 100,000,009, which fits an int. An empty round field leaves 0 and
        // is refused below.
        if (record[i] < '0' || record[i] > '9' || rounds > 10'000'000)
            return false;
        rounds = rounds * 10 + (record[i] - '0');
    }
    if (rounds < 1)
        return false;
    const std::string salt = record.substr(roundsEnd + 1, saltEnd - roundsEnd - 1);
    const std::string key = record.substr(saltEnd + 1);
    const std::string given = passwordKey(password, salt, rounds);
    // An empty derived key means the derivation failed. Without that test it would equal the empty
    // key of a record that ends at its last "$".
    return !given.empty() && given.size() == key.size() && CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

// Returns an empty string when the request is accepted, otherwise the reason, which install()
// sends as the message of a 401 reply.
std::string verifySignature(const httplib::Request &req)
{
    const std::string ts = req.get_header_value("x-qz-ts");
    const std::string nonce = req.get_header_value("x-qz-nonce");
    const std::string sign = req.get_header_value("x-qz-sign");
    if (ts.empty() || nonce.empty() || sign.empty())
        return "missing signature headers";
    if (req.get_header_value("x-qz-app-id") != "tarviotv")
        return "unknown application";
    long long stamp = 0;
    try {
        stamp = std::stoll(ts);
    } catch (...) {
        return "bad time stamp";
    }
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Accepts 300 seconds either way: with now at 10000, stamps from 9700 to 10300 pass.
    if (stamp < now - 300 || stamp > now + 300)
        return "time stamp out of range";
    std::string path = req.path;
    // The signed path leaves out the 8-character "/wp-json" prefix, so "/wp-json/titles" is signed
    // as "/titles".
    if (path.rfind("/wp-json", 0) == 0)
        path = path.substr(8);
    // Four parts joined by newlines, in this order. The time stamp goes in as the header's text,
    // not as the parsed number, so the client must sign exactly the characters it sends.
    const std::string canonical = req.method + "\n" + path + "\n" + ts + "\n" + nonce;
    if (hmacSha256Hex(BuildConfig::signingKey(), canonical) != sign)
        return "bad signature";
    return std::string();
}

namespace {
// A file that cannot be opened gives an empty string, which the constructor then sees as a JSON
// parse error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

Server::Server(Options options) : m_options(std::move(options)), m_state(std::make_unique<State>())
{
    m_state->dataDir = m_options.dataDir;
    m_state->mediaDir = m_options.mediaDir;
    m_state->offerUpdate = m_options.offerUpdate;
    m_state->hostile = m_options.hostile;
    m_state->hostileProbeDir = m_options.hostileProbeDir;
    const std::string catalogue = readFile(m_options.dataDir + "/catalogue.json");
    boost::system::error_code ec;
    auto parsed = json::parse(catalogue, ec);
    // A missing or malformed catalogue is only reported: the server still starts, with the
    // catalogue left as it was.
    if (!ec && parsed.is_object())
        m_state->catalogue = parsed.get_object();
    else
        std::fprintf(stderr, "sample_api: cannot read %s/catalogue.json\n", m_options.dataDir.c_str());
    // The ready-made account (see the README).
    Account demo;
    demo.userId = kDemoUserId;
    demo.username = "demo";
    static const std::string demoPassword = passwordRecord("tarvio123"); // made once: it takes a while
    demo.passwordRecord = demoPassword;
    demo.email = "demo@example.com";
    demo.firstName = "سارا";
    demo.lastName = "محمدی";
    demo.mobile = "09120000000";
    demo.gender = "female";
    demo.displayName = "سارا";
    m_state->accounts.push_back(demo);
    if (!m_options.stateFile.empty()) {
        AccountStore::load(*m_state, m_options.stateFile);
        // The baseline for keepAccounts, taken after loading so that requests which change nothing
        // cause no write.
        m_keptText = AccountStore::snapshot(*m_state);
    }
    // Idle connections are closed soon, so that stopping the server never waits long.
    m_server.set_keep_alive_timeout(1);
    // Address reuse only: without SO_REUSEPORT a second server cannot listen on a port in use.
    m_server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void *>(&yes), sizeof(yes));
    });
    install();
}

Server::~Server()
{
    stop();
}

void Server::install()
{
    Router router;
    for (auto *module : modules())
        module(router);
    for (const auto &route : router.routes) {
        // The route is captured by value because the router is a local of install() while the
        // handlers live as long as the server.
        auto handler = [this, route](const httplib::Request &req, httplib::Response &res) {
            if (route.requireSignature) {
                const std::string why = verifySignature(req);
                if (!why.empty()) {
                    res.status = 401;
                    json::object o;
                    o["code"] = "bad_signature";
                    o["message"] = why;
                    res.set_content(json::serialize(o), "application/json; charset=utf-8");
                    return;
                }
            }
            Call call{req, res, *m_state, nullptr, std::nullopt};
            if (!req.body.empty()) {
                boost::system::error_code ec;
                auto v = json::parse(req.body, ec);
                // A body that is not valid JSON is no error here: call.body stays null and
                // Call::param falls back to request parameters.
                if (!ec)
                    call.body = std::move(v);
            }
            const std::string token = req.get_header_value("x-qz-session");
            const std::string uid = req.get_header_value("x-qz-user-id");
            if (!token.empty()) {
                // The lock covers the lookup only and is released before the handler runs.
                // keepAccounts takes the same mutex afterwards.
                std::lock_guard lock(m_state->mutex);
                const std::optional<long long> user = m_state->sessionUser(token);
                // The user id header must name the session's own user. On a mismatch the call goes
                // on without a session user, and it is up to the handler to refuse it.
                if (user && std::to_string(*user) == uid)
                    call.sessionUser = user;
            }
            route.handler(call);
            // Runs after the handler has finished and before the reply goes out, so a change is
            // written, or its failure reported, by the time the client hears of it.
            if (!m_options.stateFile.empty())
                keepAccounts();
            if (m_options.hostile && res.get_header_value("Content-Type").rfind("application/json", 0) == 0)
                res.body = Hostile::rewrite(res.body, req.path, m_options.hostileProbeDir);
        };
        if (route.method == "GET")
            m_server.Get(route.path, handler);
        else if (route.method == "POST")
            m_server.Post(route.path, handler);
        else if (route.method == "PUT")
            m_server.Put(route.path, handler);
        else if (route.method == "DELETE")
            m_server.Delete(route.path, handler);
    }
    m_server.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->requestLog.push_back(req.method + " " + req.target);
            // The 4001st entry triggers the cut: the oldest 2000 go and 2001 remain.
            if (m_state->requestLog.size() > 4000) // a long manual run keeps the latest only
                m_state->requestLog.erase(m_state->requestLog.begin(), m_state->requestLog.begin() + 2000);
        }
        if (!m_options.quiet)
            std::fprintf(stdout, "sample_api: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        std::fflush(stdout);
    });
}

void Server::keepAccounts()
{
    // Held from snapshot to write, so that two requests cannot write their snapshots in the wrong
    // order. The state mutex is taken inside it and only for the snapshot, which keeps file
    // writing from blocking handlers. Code holding the state mutex must not call this.
    std::lock_guard keep(m_keepMutex);
    std::string text;
    {
        std::lock_guard lock(m_state->mutex);
        text = AccountStore::snapshot(*m_state);
    }
    if (text == m_keptText)
        return;
    const std::string why = AccountStore::write(m_options.stateFile, text);
    if (why.empty()) {
        m_keptText = std::move(text);
        m_keepFailed = false;
        return;
    }
    // Reports the first failure of a run only. m_keptText stays unchanged after a failure, so the
    // next request tries the write again, and a success rearms the message.
    if (!m_keepFailed)
        std::fprintf(stderr, "sample_api: accounts and sessions not kept: %s\n", why.c_str());
    m_keepFailed = true;
}

// Serves on a background thread. Port 0 picks a free port; the result is the port in use, or a
// value of 0 or less when binding failed.
int Server::start(int port)
{
    if (port == 0)
        m_port = m_server.bind_to_any_port("127.0.0.1");
    else
        m_port = m_server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port <= 0)
        return m_port;
    // Set before the thread starts, since handlers may read it from the first request on. It needs
    // m_port, which baseUrl() puts in the address.
    m_state->publicBase = baseUrl();
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

// Serves on the calling thread and returns once the server stops, or false at once if the port
// cannot be bound. onBound runs when the port is already held but before the blocking loop, the
// last chance to announce the address.
bool Server::listen(int port, const std::function<void()> &onBound)
{
    m_port = port;
    m_state->publicBase = baseUrl();
    if (!m_server.bind_to_port("127.0.0.1", port))
        return false;
    if (onBound)
        onBound();
    return m_server.listen_after_bind();
}

// The thread uses this object, so it must end before the members are destroyed, and destroying a
// joinable std::thread would terminate the program. The joinable test allows repeated calls and
// covers listen(), which starts no thread.
void Server::stop()
{
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string Server::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace SampleApi
