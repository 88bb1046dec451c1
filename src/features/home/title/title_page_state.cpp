/*
 * Holds what the title page shows for one title: the stored session, the loaded detail, the vote
 * figures, the active tab and the load error. start() launches the session read and the detail
 * fetch side by side, and neither waits for the other. Both announce their results through
 * changed(), and displayValues() merges detail, launch item and votes for drawing. The object can
 * be destroyed while either is suspended, so both take a QPointer first and test it before
 * touching members again.
 */
#include "features/home/title/title_page_state.h"

#include "core/async/detached.h"
#include "features/sections/services/desktop_api_service.h"

#include <QPointer>

namespace {

// The page's account service closes its client after the page has gone.
QCoro::Task<> disposeApi(std::unique_ptr<DesktopApiService> api)
{
    // The coroutine frame owns the service through its by-value parameter, so the object stays
    // alive until dispose() has finished.
    co_await api->dispose();
}

// Compares user id and token only; two absent sessions count as equal, an absent and a present one
// do not.
bool sameSession(const std::optional<Session> &a, const std::optional<Session> &b)
{
    const auto id = [](const std::optional<Session> &s) { return s ? std::optional<qint64>(s->userId) : std::nullopt; };
    const auto token = [](const std::optional<Session> &s) { return s ? std::optional<QString>(s->sessionToken) : std::nullopt; };
    return id(a) == id(b) && token(a) == token(b);
}

} // namespace

MediaSingleScreenState::MediaSingleScreenState(MediaSingleParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_service(m_store), m_api(std::make_unique<DesktopApiService>())
{
}

MediaSingleScreenState::~MediaSingleScreenState()
{
    Detached::run(disposeApi(std::move(m_api)));
}

void MediaSingleScreenState::start()
{
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // copied into the coroutine frame while captures would die with the temporary lambda.
    Detached::run(this, [](QPointer<MediaSingleScreenState> self) -> QCoro::Task<> {
        if (self)
            co_await self->refreshSessionState();
    }(this));
    Detached::run(this, loadSingle());
}

// Returns true only when the held session was replaced. A failed read, an unchanged session or a
// destroyed page gives false and emits nothing.
QCoro::Task<bool> MediaSingleScreenState::refreshSessionState()
{
    QPointer<MediaSingleScreenState> self(this);
    std::optional<Session> read;
    try {
        read = (co_await m_store.load()).session;
    } catch (...) {
        // No readable home folder: the page keeps the session it holds.
        co_return false;
    }
    if (!self)
        co_return false;
    // An invalid stored session is treated as none, so it compares equal to a page that holds no
    // session.
    if (read && !read->isValid())
        read.reset();
    if (sameSession(m_session, read))
        co_return false;
    m_session = read;
    // Download links belong to the session they were loaded for, so a different key drops them
    // together with their error.
    if (m_downloadLinksSessionKey != TitleDisplay::sessionKey(read)) {
        m_downloadLinks.reset();
        m_downloadLinksError.reset();
        m_downloadLinksSessionKey.clear();
    }
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<> MediaSingleScreenState::loadSingle()
{
    // Without a post id or with a blank API base nothing is touched: no reset, no error and no
    // signal.
    const std::optional<qint64> postId = m_params.item.postId;
    if (!postId || m_params.apiBase.trimmed().isEmpty())
        co_return;
    QPointer<MediaSingleScreenState> self(this);
    // Numbers this load so that only the latest may write its result. If a reload raises the
    // counter from 1 to 2 during the first fetch, the first answer finds 1 != 2 and is dropped.
    const quint64 generation = ++m_loadGeneration;
    m_loadError.reset();
    // Votes, links and errors are reset before the fetch, but m_detail is not, so a reload keeps
    // the earlier detail in place until the new one arrives, even if the fetch fails.
    m_votes = Votes();
    m_downloadLinks.reset();
    m_downloadLinksError.reset();
    m_downloadLinksLoading = false;
    Q_EMIT changed();

    std::optional<QString> failure;
    try {
        SingleDetail loaded = co_await m_service.fetchSingle(m_params.apiBase, *postId);
        // A newer load (or the page going away) makes this answer stale.
        if (!self || generation != m_loadGeneration)
            co_return;
        // The tab is resolved and the vote figures are copied while loaded is still intact; the
        // move into m_detail below empties it.
        const SingleTab tab = TitleDisplay::resolvedActiveTab(m_activeTab, loaded);
        m_votes.likedCount = loaded.likedCount;
        m_votes.dislikedCount = loaded.dislikedCount;
        m_votes.totalVote = loaded.totalVote;
        m_votes.satisfaction = loaded.satisfaction;
        m_votes.inWatchlist = loaded.inWatchlist;
        m_detail = std::move(loaded);
        m_activeTab = tab;
        Q_EMIT changed();
        if (tab == SingleTab::download)
            co_await loadDownloadLinks(true);
        else if (tab == SingleTab::comments)
            co_await loadComments(true);
    } catch (const SingleFailure &e) {
        failure = e.message;
    } catch (...) {
        failure = QStringLiteral("دریافت اطلاعات سینگل انجام نشد.");
    }
    // A failure passes the same staleness test as an answer, so an overtaken load cannot put its
    // error over a newer result.
    if (failure && self && generation == m_loadGeneration) {
        m_loadError = failure;
        Q_EMIT changed();
    }
}

QCoro::Task<> MediaSingleScreenState::loadDownloadLinks(bool)
{
    co_return;
}

QCoro::Task<> MediaSingleScreenState::loadComments(bool)
{
    co_return;
}

// Choosing the active tab again emits nothing but still calls its loader. A tab the title doesn't
// offer falls back to the first available one, and an empty tab list changes nothing.
void MediaSingleScreenState::handleSelectTab(SingleTab tab)
{
    const QList<SingleTab> tabs = availableTabs();
    if (tabs.contains(tab)) {
        if (tab != m_activeTab) {
            m_activeTab = tab;
            Q_EMIT changed();
        }
        if (tab == SingleTab::download)
            Detached::run(this, loadDownloadLinks(false));
        else if (tab == SingleTab::comments)
            Detached::run(this, loadComments(false));
        return;
    }
    if (!tabs.isEmpty() && m_activeTab != tabs.first()) {
        m_activeTab = tabs.first();
        Q_EMIT changed();
    }
}

QList<SingleTab> MediaSingleScreenState::availableTabs() const
{
    return TitleDisplay::availableTabsForDetail(m_detail ? &*m_detail : nullptr);
}

bool MediaSingleScreenState::effectiveLoggedIn() const
{
    // Either source is enough: a valid session held here, or the flag the page was opened with.
    return (m_session && m_session->isValid()) || m_params.hasSession;
}

QString MediaSingleScreenState::effectiveAccountLabel() const
{
    if (m_session && m_session->isValid())
        return QStringLiteral("کاربر #") + QString::number(m_session->userId);
    return m_params.accountLabel;
}

bool MediaSingleScreenState::isSeriesSingle() const
{
    return TitleDisplay::isSeriesSingle(m_detail ? &*m_detail : nullptr, m_params.item);
}

TitleDisplay::SingleDisplayValues MediaSingleScreenState::displayValues() const
{
    // Votes come from m_votes rather than the detail, so a change made through setVotes() shows
    // without another fetch. Before the detail has loaded, a null pointer is passed along with the
    // launch item.
    TitleDisplay::SingleStateOverlay overlay;
    overlay.loadError = m_loadError;
    overlay.likedCount = m_votes.likedCount;
    overlay.dislikedCount = m_votes.dislikedCount;
    overlay.totalVote = m_votes.totalVote;
    overlay.satisfaction = m_votes.satisfaction;
    overlay.inWatchlist = m_votes.inWatchlist;
    overlay.watchlistBusy = m_votes.watchlistBusy;
    overlay.postVote = m_votes.postVote;
    overlay.activeTab = m_activeTab;
    return TitleDisplay::displayValues(m_detail ? &*m_detail : nullptr, m_params.item, overlay);
}

void MediaSingleScreenState::setVotes(Votes votes)
{
    // Replaces the whole set, so a caller changing one figure must start from the current votes to
    // keep the others.
    m_votes = std::move(votes);
    Q_EMIT changed();
}

void MediaSingleScreenState::notice(const QString &text)
{
    Q_EMIT noticeRequested(text);
}
