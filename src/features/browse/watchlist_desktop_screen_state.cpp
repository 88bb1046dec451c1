/*
 * Holds the watchlist's session inputs, its paged list and the removals under way, and reports
 * changes by signals. Inputs that start over restart the loader, which fetches with whatever
 * inputs are current and asks the view's callback whether the grid is near its end. A removal
 * edits the loader's list in place after the server agrees, without reloading. The static
 * functions at the end turn an entry into a poster card by reading year and rating out of its
 * subtitle text.
 */
#include "features/browse/watchlist_desktop_screen_state.h"

#include "core/async/guarded.h"
#include "core/services/desktop_api_service.h"
#include "core/text/digits.h"

#include <QRegularExpression>

WatchlistDesktopScreenState::WatchlistDesktopScreenState(QObject *parent)
    : QObject(parent),
      m_loader(
          this,
          {.fetch =
               [this](int page) { return m_inputs.api->fetchWatchlist(m_inputs.apiBase, page, *m_inputs.session); },
           .failureText = QStringLiteral("خطا در دریافت اطلاعات"),
           .ready = [this] { return hasValidSession(); },
           .changed = [this] { Q_EMIT changed(); },
           .nearEnd =
               [this] {
                   // Without a callback or a distance no page is due. A remaining distance of 899
                   // asks for the next page, 900 does not.
                   const std::optional<int> remaining = m_remainingScroll ? m_remainingScroll() : std::nullopt;
                   return remaining && *remaining < kNextPageDistance;
               }})
{ }

void WatchlistDesktopScreenState::setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll)
{
    m_remainingScroll = std::move(remainingScroll);
    m_loader.setPresence(presence);
}

void WatchlistDesktopScreenState::setInputs(SessionScreenInputs inputs)
{
    // Compared before the old inputs are overwritten on the next line. The new ones are stored
    // even when nothing starts over, so later requests use them.
    const bool startOver = !m_started || inputs.startsOverFrom(m_inputs);
    m_inputs = std::move(inputs);
    if (!startOver)
        return;
    // Must come before the session check, since hasValidSession() is false until this is set.
    m_started = true;
    if (hasValidSession()) {
        resetAndLoad();
        return;
    }
    m_removingIds.clear();
    m_loader.clear();
}

void WatchlistDesktopScreenState::resetAndLoad()
{
    // Forgets only the marks: a removal request already sent runs on and still reports its
    // outcome.
    m_removingIds.clear();
    m_loader.restart();
}

WatchlistDesktopScreenState::View WatchlistDesktopScreenState::view() const
{
    // The order decides. A missing session wins over whatever the loader holds, and the spinner
    // needs an empty list, so loading with 40 titles present does not hide them.
    const Paging::PagingState<QueryMediaItem> &state = m_loader.state();
    if (!hasValidSession())
        return View::signIn;
    if (state.loading && state.items.isEmpty())
        return View::firstPageSpinner;
    if (state.errorShown())
        return View::error;
    if (state.items.isEmpty())
        return View::empty;
    return View::grid;
}

QCoro::Task<> WatchlistDesktopScreenState::removeItem(QueryMediaItem entry)
{
    // The request below dereferences the session, so it must exist.
    if (!m_inputs.session) {
        Q_EMIT loginRequired();
        co_return;
    }
    const qint64 postId = entry.postId;
    if (m_removingIds.contains(postId))
        co_return;
    // Marked before the signal and the wait, so the rebuild shows the spinner and a second request
    // for this title returns early.
    m_removingIds.insert(postId);
    Q_EMIT changed();
    const Guarded guard(this);
    try {
        // An empty result is handled like a dead guard in the catch block: return without touching
        // a member.
        const std::optional<SimpleActionResult> result =
            co_await guard(m_inputs.api->removeFromWatchlist(m_inputs.apiBase, postId, *m_inputs.session));
        if (!result)
            co_return;
        m_removingIds.remove(postId);
        // A refusal leaves the list as it was; only the mark goes, so the title can be tried
        // again.
        if (!result->ok) {
            Q_EMIT changed();
            Q_EMIT noticeRequested(QStringLiteral("حذف از نشان‌شده‌ها انجام نشد"));
            co_return;
        }
        // By the title's id only: the list may have changed while the request ran.
        QList<QueryMediaItem> &items = m_loader.state().items;
        // Stops at the first match, before the shifted indices matter. If the title is no longer
        // listed, nothing is removed but success is still announced.
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].postId == postId) {
                items.removeAt(i);
                break;
            }
        }
        Q_EMIT changed();
        const QString message = result->message.value_or(QString()).trimmed();
        Q_EMIT noticeRequested(message.isEmpty() ? QStringLiteral("با موفقیت حذف شد!") : message);
    } catch (const std::exception &error) {
        // After an exception the state may be gone too, so this check precedes the first use of a
        // member.
        if (!guard)
            co_return;
        m_removingIds.remove(postId);
        Q_EMIT changed();
        Q_EMIT noticeRequested(desktopFriendlyError(error, QStringLiteral("خطا در حذف")));
    }
}

std::optional<QString> WatchlistDesktopScreenState::extractReleaseYear(const QString &subtitle)
{
    // Matches the Persian word for year, a colon and four digits, ASCII or Persian. The digits are
    // converted after the match, so ۱۴۰۲ comes out as 1402.
    static const QRegularExpression pattern(QStringLiteral("سال\\s*:\\s*([0-9۰-۹]{4})"));
    const QRegularExpressionMatch match = pattern.match(subtitle);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits;
    for (QChar c : Digits::toAscii(match.captured(1), Digits::kPersianOnly))
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    digits = digits.left(4);
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

std::optional<QString> WatchlistDesktopScreenState::extractImdbRate(const QString &subtitle)
{
    static const QRegularExpression pattern(QStringLiteral("IMDB\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)"));
    // Converted before matching, unlike the year, because this pattern knows only ASCII digits:
    // "IMDB: ۷.۵" gives 7.5, and a whole number such as 8 matches too.
    const QRegularExpressionMatch match = pattern.match(Digits::toAscii(subtitle, Digits::kPersianOnly));
    if (!match.hasMatch())
        return std::nullopt;
    const QString rate = match.captured(1).trimmed();
    if (rate.isEmpty())
        return std::nullopt;
    return rate;
}

HomeMediaItem WatchlistDesktopScreenState::toHomeMediaItem(const QueryMediaItem &entry)
{
    HomeMediaItem item;
    item.id = QStringLiteral("watchlist-") + QString::number(entry.postId);
    item.title = entry.title;
    item.posterUrl = entry.imageUrl.value_or(QString()).trimmed();
    item.postId = entry.postId;
    const QString subtitle = entry.subtitle.value_or(QString());
    // A subtitle without a rating leaves ratingText untouched; 7.5 becomes "7.5/10".
    if (const auto rate = extractImdbRate(subtitle))
        item.ratingText = *rate + QStringLiteral("/10");
    item.releaseYear = extractReleaseYear(subtitle);
    return item;
}
