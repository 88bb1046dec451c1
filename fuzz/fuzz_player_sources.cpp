// The last step before an address reaches libmpv: the play links (a film's, a series', the
// trailer's) turned into the player's sources. Input: the service base (first line), a season and
// an episode number (second line), a bare address (third line) and the play-links answer (the rest).
// Only http(s) addresses may come out.
#include "core/json/format_error.h"
#include "features/player/services/player_sources.h"
#include "fuzz_support.h"
#include "single_probe.h"

TARVIO_FUZZ_INIT

namespace {

// What libmpv is handed: an http(s) address with a host, as it reads the text (the text is passed
// on as the links give it, so characters a strict parser refuses may stay in its path or query).
void expectHttp(const QString &address, const char *what)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    Fuzz::expect(
        (address.startsWith(u"http://", Qt::CaseInsensitive) || address.startsWith(u"https://", Qt::CaseInsensitive))
            && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty(),
        what, address);
}

void expectPlayable(const QList<DesktopPlayerSource> &sources, const char *what)
{
    for (const DesktopPlayerSource &s : sources) {
        expectHttp(s.url, what);
        if (s.faSubtitleUrl)
            expectHttp(*s.faSubtitleUrl, "a Persian subtitle that is not a web address");
        if (s.enSubtitleUrl)
            expectHttp(*s.enSubtitleUrl, "an English subtitle that is not a web address");
        Fuzz::expect(s.resumeSeconds >= 0 && s.resumeSeconds <= PlayerSources::kMaxSeconds,
                     "a resume point out of range", QString::number(s.resumeSeconds));
    }
}

std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const QString base = QString::fromUtf8(Fuzz::takeLine(rest));
    const QStringList numbers = QString::fromUtf8(Fuzz::takeLine(rest)).split(u' ');
    const QString address = QString::fromUtf8(Fuzz::takeLine(rest));
    const QString body = QString::fromUtf8(rest);

    if (const OptionalText url = PlayerSources::resolvePlayableUrl(address, base))
        expectHttp(*url, "a resolved address that is not a web address");

    PlayerSources::Context context;
    context.apiBase = base;
    context.season = number(numbers.value(0));
    context.part = number(numbers.value(1));
    context.resumeSeconds = number(numbers.value(2)).value_or(0) & 0xFFFFFF;
    expectPlayable(PlayerSources::trailerSources(std::nullopt, address, base),
                   "a trailer source that is not a web address");
    // The readers refuse what is no answer at all (FormatError); what they return goes on.
    try {
        expectPlayable(
            PlayerSources::resolvePostSources(SingleServiceProbe::playLinks(body, QStringLiteral("post")), context),
            "a film source that is not a web address");
        expectPlayable(
            PlayerSources::resolveSeriesSources(SingleServiceProbe::playLinks(body, QStringLiteral("series")), context),
            "an episode source that is not a web address");
        expectPlayable(PlayerSources::trailerSources(SingleServiceProbe::trailer(body), address, base),
                       "a trailer source that is not a web address");
    } catch (const FormatError &) {
    }
    return 0;
}
