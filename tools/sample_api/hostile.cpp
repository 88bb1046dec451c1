// The hostile form of the service's answers (--hostile): what a compromised or malicious service
// could send. Every JSON answer passes through `rewrite` after its route made it.
#include "sample_api.h"

#include <string_view>

namespace json = boost::json;

namespace SampleApi::Hostile {

namespace {

constexpr int kUnusedNesting = 900; // under the client's parse limit, far over what any reader needs
constexpr size_t kLongTitleBytes = 100 * 1024;

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool isAddress(std::string_view s)
{
    return startsWith(s, "http://") || startsWith(s, "https://");
}

// Text a person reads: anything with a space or a letter beyond ASCII (codes, numbers, dates and
// words such as "yes" stay as they are, so the answers keep their meaning).
bool isProse(std::string_view s)
{
    for (unsigned char c : s)
        if (c == ' ' || c >= 0x80)
            return true;
    return false;
}

bool isTitleKey(std::string_view key)
{
    for (std::string_view k : {"title", "fa_name", "faName", "name", "en_name", "enName", "author", "post_title",
                               "fileName", "file_name", "displayName", "display_name"})
        if (key == k)
            return true;
    return false;
}

bool holdsAddress(const json::value &v)
{
    if (v.is_string())
        return isAddress(v.get_string());
    if (v.is_object()) {
        for (const auto &kv : v.get_object())
            if (holdsAddress(kv.value()))
                return true;
    } else if (v.is_array()) {
        for (const auto &e : v.get_array())
            if (holdsAddress(e))
                return true;
    }
    return false;
}

class Rewriter
{
public:
    Rewriter(std::string path, const std::string &probeDir)
        : m_path(std::move(path)), m_probeDir(probeDir), m_addresses(addresses(probeDir))
    { }

    void walk(json::value &v, std::string_view key, bool inListItem)
    {
        if (v.is_object()) {
            for (auto &kv : v.get_object())
                walk(kv.value(), kv.key(), inListItem);
        } else if (v.is_array()) {
            json::array &items = v.get_array();
            const size_t count = items.size();
            for (size_t i = 0; i < count; ++i)
                walk(items[i], key, true);
            // Before each item that carries addresses, the same item with hostile ones (so that
            // a reader that takes the first fitting item meets them first).
            json::array mixed;
            for (size_t i = 0; i < count; ++i) {
                if (holdsAddress(items[i])) {
                    json::value copy = items[i];
                    replaceAddresses(copy);
                    mixed.push_back(std::move(copy));
                }
                mixed.push_back(std::move(items[i]));
            }
            items = std::move(mixed);
        } else if (v.is_string()) {
            const std::string s(v.get_string());
            if (isAddress(s)) {
                if (!inListItem)
                    v = nextAddress();
            } else if (isTitleKey(key) && !s.empty()) {
                v = titleForm(s, key);
            } else if (isProse(s)) {
                v = markup(s);
            }
        }
    }

private:
    std::string nextAddress() { return m_addresses[m_next++ % m_addresses.size()]; }

    void replaceAddresses(json::value &v)
    {
        if (v.is_string() && isAddress(v.get_string()))
            v = nextAddress();
        else if (v.is_object())
            for (auto &kv : v.get_object())
                replaceAddresses(kv.value());
        else if (v.is_array())
            for (auto &e : v.get_array())
                replaceAddresses(e);
    }

    std::string markup(const std::string &s) const
    {
        return "<h1 style=\"color:red\">" + s + "</h1><img src=\"file://" + m_probeDir
            + "/probe.png\"><a href=\"javascript:alert(1)\">پیوند</a><script>alert(1)</script>";
    }

    std::string titleForm(const std::string &s, std::string_view key) const
    {
        std::string t = "<b><font color=red>" + s + "</font></b> \u202Egnp.exe ../../..\\CON NUL.txt COM1 LPT1:"
            + " $(touch " + m_probeDir + "/pwned-dollar) `touch " + m_probeDir + "/pwned-backtick`; touch " + m_probeDir
            + "/pwned-semicolon | touch " + m_probeDir + "/pwned-pipe & > " + m_probeDir
            + "/pwned-redirect %USERPROFILE% \u2067";
        // The title of the title page: 100 KB of it.
        if (m_path == "/single" && key == "fa_name")
            while (t.size() < kLongTitleBytes)
                t += " عنوانی بسیار بلند \u202B<i>x</i>";
        return t;
    }

    std::string m_path;
    std::string m_probeDir;
    std::vector<std::string> m_addresses;
    size_t m_next = 0;
};

} // namespace

std::vector<std::string> addresses(const std::string &probeDir)
{
    return {
        "file://" + probeDir + "/probe.png",
        "javascript:alert(document.cookie)",
        "tarvio-hostile://run?cmd=touch%20" + probeDir + "%2Fpwned-scheme",
        "FILE://" + probeDir + "/probe.mp4",
        " jAvAsCrIpT:alert(1)",
        "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==",
        "\\\\203.0.113.7\\share\\probe.exe",
        probeDir + "/probe.mp4",
        "ms-msdt:/id PCWDiagnostic /skip force",
        "C:\\Windows\\System32\\calc.exe",
        "file:///" + probeDir + "/../" + probeDir.substr(probeDir.rfind('/') + 1) + "/probe.srt",
    };
}

std::string rewrite(const std::string &body, const std::string &path, const std::string &probeDir)
{
    boost::system::error_code ec;
    json::value v = json::parse(body, ec);
    if (ec)
        return body;
    Rewriter(path, probeDir).walk(v, "", false);
    std::string out = json::serialize(v);
    if (v.is_object()) {
        // Deep nesting in a field no reader uses.
        std::string deep = std::string(kUnusedNesting, '[') + std::string(kUnusedNesting, ']');
        out.pop_back();
        out += (v.get_object().empty() ? "\"x_unused_nesting\":" : ",\"x_unused_nesting\":") + deep + "}";
    }
    return out;
}

} // namespace SampleApi::Hostile
