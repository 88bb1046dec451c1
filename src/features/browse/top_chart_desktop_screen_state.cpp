/*
 * Loads a ranked chart page by page through a paged loader and works out the texts its cards show.
 * The loader's callbacks read the base, service and paths stored by setInputs(), so those are
 * stored before it restarts. The card rules are static and share no state: cardKind() sorts a row
 * into box office, series or film, and valueLine() and metaBadges() pick their fields by that
 * kind.
 */
#include "features/browse/top_chart_desktop_screen_state.h"

#include "core/services/desktop_api_service.h"

#include <QRegularExpression>

namespace {

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString cardKind(const TopChartItem &item)
{
    // A missing, blank or unknown type counts as a film: " BoxOffice " gives boxoffice, "movie"
    // gives film.
    const QString kind = item.itemType.value_or(QString()).trimmed().toLower();
    if (kind == u"boxoffice" || kind == u"series")
        return kind;
    return QStringLiteral("film");
}

} // namespace

TopChartDesktopScreenState::TopChartDesktopScreenState(QObject *parent)
    : QObject(parent),
      m_loader(this,
               {.fetch = [this](int page) { return m_api->fetchTopChart(m_apiBase, m_paths, page); },
                .failureText = QStringLiteral("خطا در دریافت اطلاعات"),
                .ready = [this] { return m_started && m_api; },
                .applied =
                    [this](const PagedResult<TopChartItem> &result) {
                        // A page can arrive and still carry a message: a non-blank one becomes the
                        // list's error, a missing or blank one leaves the error as it is.
                        const QString message = result.message.value_or(QString()).trimmed();
                        if (!message.isEmpty())
                            m_loader.state().error = message;
                    },
                .changed = [this] { Q_EMIT changed(); },
                .nearEnd =
                    [this] {
                        const std::optional<int> remaining = m_remainingScroll ? m_remainingScroll() : std::nullopt;
                        return remaining && *remaining < kNextPageDistance;
                    }})
{ }

void TopChartDesktopScreenState::setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll)
{
    m_remainingScroll = std::move(remainingScroll);
    m_loader.setPresence(presence);
}

void TopChartDesktopScreenState::setInputs(const QString &apiBase, DesktopApiService *api, const QStringList &paths)
{
    // The comparison must precede the assignments, which would make old and new equal. A new
    // service alone is stored without a restart.
    const bool startOver = !m_started || apiBase.trimmed() != m_apiBase.trimmed() || paths != m_paths;
    m_started = true;
    m_apiBase = apiBase;
    m_api = api;
    m_paths = paths;
    if (startOver)
        m_loader.restart();
}

// --- rules ---

QString TopChartDesktopScreenState::heroSubtitle(const QStringList &paths)
{
    bool boxOffice = false, series = false;
    for (const QString &p : paths) {
        const QString lower = p.toLower();
        boxOffice = boxOffice || lower.contains(u"boxoffice");
        series = series || lower.contains(u"series") || lower.contains(u"tv");
    }
    // Box office wins when the paths match both kinds; with neither, or no paths at all, the film
    // text stands.
    if (boxOffice)
        return QStringLiteral("پرفروش ترین آثار این هفته در گیشه جهانی");
    if (series)
        return QStringLiteral("لیست برترین سریال های جهان از نگاه کاربران");
    return QStringLiteral("لیست برترین فیلم های جهان از نگاه کاربران");
}

QString TopChartDesktopScreenState::displayRating(const QString &rating)
{
    QString r = rating.trimmed();
    // "8.7 /10" becomes "8.7 " here, hence the second trim.
    r.remove(QStringLiteral("/10"));
    return r.trimmed();
}

std::pair<std::optional<QString>, std::optional<QString>>
TopChartDesktopScreenState::valueLine(const TopChartItem &item)
{
    // Box office cards show weekend then total takings, the others rating then votes: "8.7/10" and
    // "1,200" give "8.7" and "(1,200)".
    if (cardKind(item) == u"boxoffice") {
        const auto total = nonBlank(item.totalGross);
        return {nonBlank(item.weekendGross),
                total ? std::optional<QString>(QStringLiteral("فروش کل ") + *total) : std::nullopt};
    }
    const QString rating = displayRating(item.rating.value_or(QString()));
    const auto votes = nonBlank(item.votes);
    return {rating.isEmpty() ? std::nullopt : std::optional<QString>(rating),
            votes ? std::optional<QString>(QLatin1Char('(') + *votes + QLatin1Char(')')) : std::nullopt};
}

QString TopChartDesktopScreenState::formatEpisodes(const QString &episodes)
{
    // The first run of ASCII digits wins: "62 eps" gives "62 قسمت". Persian digits don't match and
    // go through the word removal below.
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(episodes);
    if (match.hasMatch())
        return match.captured(0) + QStringLiteral(" قسمت");
    // "eps" stands before "ep" because alternatives are tried in order; otherwise "eps" would
    // leave an "s" behind.
    static const QRegularExpression words(QStringLiteral("eps|ep|قسمت"), QRegularExpression::CaseInsensitiveOption);
    QString rest = episodes;
    rest.remove(words);
    rest = rest.trimmed();
    if (rest.isEmpty())
        return QStringLiteral("قسمت");
    return rest + QStringLiteral(" قسمت");
}

QStringList TopChartDesktopScreenState::metaBadges(const TopChartItem &item)
{
    QStringList out;
    const auto add = [&out](const std::optional<QString> &text) {
        if (const auto t = nonBlank(text))
            out << *t;
    };
    const QString kind = cardKind(item);
    if (kind == u"boxoffice") {
        if (const auto weeks = nonBlank(item.weeks))
            out << *weeks + QStringLiteral(" هفته");
    } else if (kind == u"series") {
        add(item.release);
        if (const auto eps = nonBlank(item.episodes))
            out << formatEpisodes(*eps);
        add(item.runtime);
    } else {
        add(item.release);
        add(item.runtime);
        add(item.certificate);
    }
    return out;
}

Qt::LayoutDirection TopChartDesktopScreenState::resolveTextDirection(const QString &text)
{
    // One such character anywhere decides, so "Top فیلم" reads right to left; empty text reads
    // left to right.
    for (QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return Qt::RightToLeft;
    return Qt::LeftToRight;
}
