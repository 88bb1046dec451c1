/*
 * Holds and changes the state behind a title page through coroutines: the session read, the detail
 * load, the download box, and the comments with their sending and votes. start() launches a
 * session read and loadSingle(), which resets the page's data, stores the detail and then loads
 * the tab it settled on. After an await the code checks a Guarded handle before it touches
 * members, and compares a counter or the session key to drop answers that were overtaken. Failed
 * requests become stored error texts or notices, and the page hears of changes through signals.
 */
#include "features/title/media_single_screen_state.h"
#include "core/json/lenient.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/services/desktop_api_service.h"
#include "core/text/digits.h"
#include <utility>

namespace {

// The page's account service closes its client after the page has gone.
QCoro::Task<> disposeApi(std::unique_ptr<DesktopApiService> api)
{
    // The coroutine's parameter owns the service, which keeps it alive until dispose() has
    // finished.
    co_await api->dispose();
}

// A comment's id as the vote request reads it: trimmed, Persian and Arabic-Indic digits made ASCII.
bool sameSession(const std::optional<Session> &a, const std::optional<Session> &b)
{
    // Only the user id and the token count. Two missing sessions are equal, a missing and a
    // present one are not, and user 5 with a new token is a different session.
    const auto id = [](const std::optional<Session> &s) { return s ? std::optional<qint64>(s->userId) : std::nullopt; };
    const auto token = [](const std::optional<Session> &s) {
        return s ? std::optional<QString>(s->sessionToken) : std::nullopt;
    };
    return id(a) == id(b) && token(a) == token(b);
}

} // namespace

// m_service takes its own copy of m_store, so m_store must stay declared before it.
// commentPaging() runs during construction and only builds callbacks that capture this; it must
// not call them there.
MediaSingleScreenState::MediaSingleScreenState(MediaSingleStateParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params)), m_service(m_store), m_api(std::make_unique<DesktopApiService>()),
      m_commentPages(this, commentPaging())
{ }

MediaSingleScreenState::~MediaSingleScreenState()
{
    Detached::run(disposeApi(std::move(m_api)));
}

void MediaSingleScreenState::start()
{
    // The guard is passed as a parameter, not captured: a coroutine copies its parameters into its
    // frame, while the lambda object is a temporary that is gone once this statement ends.
    Detached::run(this, [](Guarded<MediaSingleScreenState> self) -> QCoro::Task<> {
        if (self)
            co_await self->refreshSessionState();
    }(Guarded(this)));
    Detached::run(this, loadSingle());
}

QCoro::Task<bool> MediaSingleScreenState::refreshSessionState()
{
    const Guarded self(this);
    std::optional<Session> read;
    try {
        read = (co_await m_store.load()).session;
    } catch (...) {
        // No readable home folder: the page keeps the session it holds.
        co_return false;
    }
    if (!self)
        co_return false;
    // A stored session that is not valid counts as none, so m_session never holds an invalid one.
    if (read && !read->isValid())
        read.reset();
    // Set only after a read that succeeded. While the store cannot be read, the opener's account
    // view stays in force.
    const bool firstRead = !std::exchange(m_sessionRead, true);
    // Example: the opener said signed in and the store holds no session. Both sides are empty, so
    // the session did not change and the result is false, yet effectiveLoggedIn() turns from true
    // to false and the page must redraw.
    if (sameSession(m_session, read)) {
        // The first read of no session takes the opener's view down all the same.
        if (firstRead && m_params.hasSession)
            Q_EMIT changed();
        co_return false;
    }
    m_session = read;
    // A box loaded under another session key belongs to another account, so it goes together with
    // its error before anyone is told of the new session.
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
    const std::optional<qint64> postId = m_params.item.postId;
    if (!postId || m_params.apiBase.trimmed().isEmpty())
        co_return;
    const Guarded self(this);
    // The number taken here is compared after the fetch. If a second load starts meanwhile, the
    // counter moves from 1 to 2, and the first load drops its answer or its error.
    const quint64 generation = ++m_loadGeneration;
    m_loadError.reset();
    m_votes = Votes();
    m_downloadLinks.reset();
    m_downloadLinksError.reset();
    // Clearing the flag lets a new box request start at once, and raising the request counter
    // makes the answer of one still running be ignored. Either step without the other would block
    // the new request or let the old answer in.
    m_downloadLinksLoading = false;
    ++m_downloadRequest;
    m_comments = CommentsState();
    // The thread is forgotten with the pages under way, and stands as before its first load.
    m_commentPages.clear();
    m_commentPages.state() = {};
    Q_EMIT changed();

    std::optional<QString> failure;
    try {
        SingleDetail loaded = co_await m_service.fetchSingle(m_params.apiBase, *postId);
        // A newer load (or the page going away) makes this answer stale.
        if (!self || generation != m_loadGeneration)
            co_return;
        // The tab is settled against the new detail, which may not offer the one that was active.
        const SingleTab tab = TitleDisplay::resolvedActiveTab(m_activeTab, loaded);
        // The counts and the bookmark are copied out of the detail because displayValues() passes
        // them separately, so setVotes() can change them without touching the detail.
        m_votes.likedCount = loaded.likedCount;
        m_votes.dislikedCount = loaded.dislikedCount;
        m_votes.totalVote = loaded.totalVote;
        m_votes.satisfaction = loaded.satisfaction;
        m_votes.inWatchlist = loaded.inWatchlist;
        m_detail = std::move(loaded);
        m_activeTab = tab;
        Q_EMIT changed();
        // The detail is already stored at this point, as the download request depends on
        // isSeriesSingle(), which reads it.
        if (tab == SingleTab::download)
            co_await loadDownloadLinks(true);
        else if (tab == SingleTab::comments)
            co_await loadComments(true);
    } catch (...) {
        failure = TarvioApiException::shownMessage(std::current_exception(),
                                                   QStringLiteral("دریافت اطلاعات سینگل انجام نشد."));
    }
    if (failure && self && generation == m_loadGeneration) {
        m_loadError = failure;
        Q_EMIT changed();
    }
}

QCoro::Task<std::optional<SingleDownloadsData>> MediaSingleScreenState::loadDownloadLinks(bool force)
{
    const Guarded self(this);
    // The stored session is read first, so that the key taken below belongs to the account now
    // signed in. That read may also drop a box held for the previous account.
    co_await refreshSessionState();
    if (!self)
        co_return std::nullopt;
    const std::optional<qint64> postId = m_params.item.postId;
    if (!postId || m_params.apiBase.trimmed().isEmpty())
        co_return std::nullopt;
    // One request at a time: the caller gets what is held now and does not wait for the running one.
    if (m_downloadLinksLoading)
        co_return m_downloadLinks;
    const QString key = currentSessionKey();
    const bool keyChanged = key != m_downloadLinksSessionKey;
    // Held data is reused only under the same key and with no error standing, so an unforced call
    // after a failure asks again.
    if (!force && m_downloadLinks && !m_downloadLinksError && !keyChanged)
        co_return m_downloadLinks;

    const quint64 request = ++m_downloadRequest;
    m_downloadLinksLoading = true;
    m_downloadLinksError.reset();
    if (force || keyChanged)
        m_downloadLinks.reset();
    Q_EMIT downloadLinksChanged();

    std::optional<SingleDownloadsData> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await m_service.fetchDownloadLinks(m_params.apiBase, isSeriesSingle(), *postId);
    } catch (...) {
        failure =
            TarvioApiException::shownMessage(std::current_exception(), QStringLiteral("دریافت باکس دانلود انجام نشد."));
    }
    // A newer request (a reload of the whole page) owns the tab's fields now.
    if (!self || request != m_downloadRequest)
        co_return std::nullopt;
    // Cleared before the key check, since the repeated call below would otherwise take this
    // finished request for a running one and return without asking.
    m_downloadLinksLoading = false;
    if (key != currentSessionKey()) {
        // The account changed while the box was asked for (a sign-in or sign-out): the answer is
        // the other account's and is dropped. The box shown is asked for again for this one.
        Q_EMIT downloadLinksChanged();
        if (m_activeTab != SingleTab::download)
            co_return std::nullopt;
        co_return co_await loadDownloadLinks(false);
    }
    if (loaded) {
        m_downloadLinks = loaded;
        ++m_downloadLinksRevision;
    } else
        m_downloadLinksError = failure;
    // The key is kept after a failure too: it names the account the outcome belongs to, whether
    // that is a box or an error.
    m_downloadLinksSessionKey = key;
    Q_EMIT downloadLinksChanged();
    co_return loaded;
}

std::optional<QString> MediaSingleScreenState::downloadPosterUrl() const
{
    return Lenient::firstNonBlank({m_detail ? m_detail->posterUrl : std::nullopt, m_params.item.posterUrl});
}

namespace {

bool canAskComments(const MediaSingleStateParams &params)
{
    return params.item.postId && !params.apiBase.trimmed().isEmpty();
}

// What a failed first page of comments shows when the failure has no text of its own.
QString commentsFailedText()
{
    return QStringLiteral("دریافت دیدگاه‌ها انجام نشد.");
}

} // namespace

Paging::PagedLoader<SingleCommentItem>::Setup MediaSingleScreenState::commentPaging()
{
    return {
        .fetch = [this](int page) { return fetchCommentPage(page); },
        .failureText = commentsFailedText(),
        // The title service's failures carry the text to show.
        .describeFailure =
            [](std::exception_ptr failure) { return TarvioApiException::shownMessage(failure, commentsFailedText()); },
        .ready = [this] { return canAskComments(m_params); },
        .moreFailed =
            [this](std::exception_ptr failure) {
                // A further page that fails is told by a notice, so the comments already shown can
                // stay in view.
                notice(TarvioApiException::shownMessage(
                    failure, QStringLiteral("بارگزاری دیدگاه‌های بیشتر انجام نشد.")));
            },
        .changed = [this] { Q_EMIT changed(); }};
}

QCoro::Task<PagedResult<SingleCommentItem>> MediaSingleScreenState::fetchCommentPage(int page)
{
    const Guarded self(this);
    // The sort is read before the await, when the fetch begins, so a caller that changes it must
    // do so before asking for a reload.
    const QString sort = TitleComments::sortApiKey(m_comments.sort);
    QList<SingleCommentItem> loaded =
        co_await m_service.fetchComments(m_params.apiBase, page, *m_params.item.postId, sort);
    PagedResult<SingleCommentItem> result;
    result.page = page;
    // A full page suggests that another follows; a shorter one is the last.
    result.hasMore = loaded.size() >= TitleComments::kPageSize;
    // Page 1 replaces the thread, so it needs no comparison with what is shown. With the state
    // gone, the loader's pages must not be read at all.
    if (page == 1 || !self) {
        result.items = std::move(loaded);
        co_return result;
    }
    // A further page adds only the comments not shown yet; with none new the paging ends on the
    // page reached.
    const Paging::PagingState<SingleCommentItem> &pages = m_commentPages.state();
    // Built after the await, from the thread as it stands now. With 7 and 8 shown, a page bringing
    // 8 and 9 adds only 9.
    QSet<QString> known;
    for (const SingleCommentItem &c : pages.items)
        known.insert(c.id.trimmed());
    for (const SingleCommentItem &c : loaded)
        if (!known.contains(c.id.trimmed()))
            result.items.append(c);
    // Example: page 2 was reached and page 3 brings only known comments. The result then says page
    // 2 with nothing more, which stops further requests.
    if (result.items.isEmpty()) {
        result.page = pages.page;
        result.hasMore = false;
    }
    co_return result;
}

QCoro::Task<> MediaSingleScreenState::loadComments(bool force)
{
    const Paging::PagingState<SingleCommentItem> &pages = m_commentPages.state();
    if (!canAskComments(m_params))
        co_return;
    if (!force && (pages.loading || pages.loadingMore || (!pages.items.isEmpty() && !pages.error)))
        co_return;
    // Starting over (another sort, a retry, the reload after a send) ends the loads under way, so
    // an answer for the earlier sort or from before the send never lands. The user's votes stay:
    // they are the same comments of the same title, and the reloaded list does not tell them.
    co_await m_commentPages.reload();
}

void MediaSingleScreenState::loadMoreComments()
{
    m_commentPages.loadMore();
}

void MediaSingleScreenState::setCommentsSort(CommentSort sort)
{
    if (sort == m_comments.sort)
        return;
    // Must be set before the reload, because fetchCommentPage() takes the sort from here.
    m_comments.sort = sort;
    Q_EMIT changed();
    Detached::run(this, loadComments(true));
}

QCoro::Task<bool> MediaSingleScreenState::sendComment(QString text, qint64 parentId)
{
    if (!canAskComments(m_params) || m_comments.sending)
        co_return false;
    const QString trimmed = text.trimmed();
    // Measured after trimming: a single letter followed by spaces has size 1 and is refused before
    // anything is sent.
    if (trimmed.size() < 2) {
        notice(QStringLiteral("متن دیدگاه کوتاه است."));
        co_return false;
    }
    const Guarded self(this);
    // Stays set until the reload after the send has ended, so a second send is refused during
    // both.
    m_comments.sending = true;
    Q_EMIT changed();
    std::optional<SingleSendCommentResult> result;
    std::optional<QString> failure;
    try {
        result = co_await m_service.sendComment(m_params.apiBase, trimmed, parentId, *m_params.item.postId);
    } catch (...) {
        failure = TarvioApiException::shownMessage(std::current_exception(), QStringLiteral("ارسال دیدگاه انجام نشد."));
    }
    if (!self)
        co_return false;
    if (!result) {
        notice(*failure);
        m_comments.sending = false;
        Q_EMIT changed();
        co_return false;
    }
    // The server's own message is preferred, and the fixed text stands in for a blank one. This
    // runs for a refusal as well; the refusal shows only in the returned value.
    notice(result->message.trimmed().isEmpty() ? QStringLiteral("دیدگاه ارسال شد.") : result->message.trimmed());
    co_await loadComments(true);
    if (!self)
        co_return false;
    m_comments.sending = false;
    Q_EMIT changed();
    co_return result->ok;
}

QCoro::Task<> MediaSingleScreenState::voteComment(SingleCommentItem comment, CommentVoteChoice choice)
{
    if (!canAskComments(m_params))
        co_return;
    bool numeric = false;
    // The request needs a positive number: an id of ۱۲ with spaces around it becomes 12, while 12a
    // or 0 ends here without a request.
    const qint64 commentId = Digits::toAscii(comment.id.trimmed(), Digits::kPersianAndArabicIndic).toLongLong(&numeric);
    if (!numeric || commentId <= 0)
        co_return;
    // The key is the trimmed id with its own digits, not the converted number, so that it matches
    // the ids in the shown list.
    const QString key = comment.id.trimmed();
    // One vote at a time for each comment; votes on different comments may run side by side.
    if (m_comments.votesInFlight.contains(key))
        co_return;
    const Guarded self(this);
    m_comments.votesInFlight.insert(key);
    Q_EMIT changed();
    const QString word = choice == CommentVoteChoice::dislike ? QStringLiteral("dislike") : QStringLiteral("like");
    std::optional<SingleCommentVoteResult> result;
    std::optional<QString> failure;
    try {
        result = co_await m_service.voteComment(m_params.apiBase, commentId, *m_params.item.postId, word);
    } catch (...) {
        failure =
            TarvioApiException::shownMessage(std::current_exception(), QStringLiteral("ثبت رای دیدگاه انجام نشد."));
    }
    if (!self)
        co_return;
    if (!result) {
        notice(*failure);
    } else {
        const QString vote = result->vote.trimmed().toLower();
        const bool unchanged =
            result->likedCount == comment.likedCount && result->dislikedCount == comment.dislikedCount;
        // A refusal that names no vote and no counts is no news about the comment.
        const bool noCounts = result->likedCount == 0 && result->dislikedCount == 0;
        // Example: the comment stands at 5 likes and 1 dislike. A refusal without a vote and with
        // 0 and 0, or with 5 and 1, shows at most its message. One that reports 6 and 1 does bring
        // news and is applied like an accepted vote.
        if (!result->ok && (vote.isEmpty() || vote == u"none") && (unchanged || noCounts)) {
            if (!result->message.trimmed().isEmpty())
                notice(result->message.trimmed());
        } else {
            m_comments.voteChoices[key] = vote == u"like" ? CommentVoteChoice::like
                : vote == u"dislike"                      ? CommentVoteChoice::dislike
                                                          : CommentVoteChoice::none;
            // This edits the loader's own list in place; the changed() at the end of the method is
            // what makes the page redraw it.
            QList<SingleCommentItem> &shown = m_commentPages.state().items;
            shown = TitleComments::updateCommentVotes(shown, key, result->likedCount, result->dislikedCount);
        }
    }
    m_comments.votesInFlight.remove(key);
    Q_EMIT changed();
}

void MediaSingleScreenState::handleSelectTab(SingleTab tab)
{
    const QList<SingleTab> tabs = availableTabs();
    if (tabs.contains(tab)) {
        if (tab != m_activeTab) {
            m_activeTab = tab;
            Q_EMIT changed();
        }
        // Runs even when the tab was already active, so choosing it again retries a failed load.
        // The load is unforced, so data already held is not asked for again.
        if (tab == SingleTab::download)
            Detached::run(this, [](Guarded<MediaSingleScreenState> self) -> QCoro::Task<> {
                if (self)
                    co_await self->loadDownloadLinks(false);
            }(Guarded(this)));
        else if (tab == SingleTab::comments)
            Detached::run(this, loadComments(false));
        return;
    }
    // A tab the title does not offer falls back to the first one offered. This only switches the
    // tab and starts no load.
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
    if (m_session && m_session->isValid())
        return true;
    // Until the first successful read the opener's word counts; after it, a missing session means
    // signed out.
    return !m_sessionRead && m_params.hasSession;
}

QString MediaSingleScreenState::effectiveAccountLabel() const
{
    if (m_session && m_session->isValid())
        return QStringLiteral("کاربر #") + QString::number(m_session->userId);
    return m_sessionRead ? QStringLiteral("مهمان") : m_params.accountLabel;
}

bool MediaSingleScreenState::needsSignInFor(Section section) const
{
    return sectionNeedsSession(section) && !effectiveLoggedIn();
}

QCoro::Task<> MediaSingleScreenState::followStoredSession()
{
    const Guarded self(this);
    const bool changed = co_await refreshSessionState();
    if (!self || !changed)
        co_return;
    // Forced, because the session has just changed. With another tab active and no box or error
    // held, nothing is asked until the download tab is chosen.
    if (m_activeTab == SingleTab::download || m_downloadLinks || m_downloadLinksError)
        co_await loadDownloadLinks(true);
}

bool MediaSingleScreenState::isSeriesSingle() const
{
    return TitleDisplay::isSeriesSingle(m_detail ? &*m_detail : nullptr, m_params.item);
}

TitleDisplay::SingleDisplayValues MediaSingleScreenState::displayValues() const
{
    // The overlay carries what may differ from the loaded detail, such as counts changed by a vote
    // or the load's error text.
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
    m_votes = std::move(votes);
    Q_EMIT changed();
}

void MediaSingleScreenState::notice(const QString &text)
{
    Q_EMIT noticeRequested(text);
}
