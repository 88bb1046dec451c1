/*
 * Runs what the title page's buttons start: playing, picking an episode, voting, the watchlist and
 * the way to the purchase page. Online playback passes through prepareOnlinePlaybackPayload, which
 * either yields play links or has dealt with the refusal itself, then through playerParams and
 * openPlayerScreen; a trailer skips the first step. The flows are coroutines that can outlive the
 * page, so they hold weak pointers to it, some also to this object, and test them after waits.
 * Votes in the page's state are changed by taking a copy, altering it and setting it back, with
 * busy flags around the requests.
 */
#include "features/title/views/title_page_actions.h"
#include "core/json/lenient.h"

#include "core/async/guarded.h"
#include "core/async/detached.h"
#include "core/time/scheduler.h"
#include "core/services/title/download_labels.h"
#include "features/title/views/media_single_screen.h"
#include "features/title/title_episodes.h"
#include "features/title/views/episodes_sheet.h"
#include "features/title/views/title_download_actions.h"
#include "core/services/desktop_api_service.h"
#include "ui/chrome/chrome_page_frame.h"
#include "ui/page_stack.h"

namespace {

// The page lives and is still one of its stack's pages (a popped page lingers until it is deleted).
bool stillShown(const QPointer<MediaSingleScreen> &page)
{
    if (!page)
        return false;
    // A page taken off its stack keeps a valid pointer until it is deleted, so the stack is asked
    // too; a page without a stack counts as gone.
    const PageStack *stack = PageStack::of(page);
    return stack && stack->pages().contains(page.data());
}

} // namespace

TitlePageActions::TitlePageActions(MediaSingleScreen *page) : QObject(page), m_page(page)
{ }

// Gathers what the player needs from the page's present state. Without a page the result holds
// only default values, and openPlayerScreen then does nothing because it tests the same pointer.
SinglePlayerParams TitlePageActions::playerParams(PlayerLaunchMode mode,
                                                  const std::optional<SingleSeriesEpisode> &episode,
                                                  std::optional<SingleDownloadsData> playLinks) const
{
    SinglePlayerParams p;
    if (!m_page)
        return p;
    MediaSingleScreenState &state = m_page->state();
    const std::optional<SingleDetail> &detail = state.detail();
    p.apiBase = state.params().apiBase;
    p.postId = state.item().postId.value_or(0);
    // The loaded detail's title wins over the item's, and a blank one is passed over: a blank
    // detail title with the item title "X" gives "X". The fixed text stands in only when both are
    // blank or absent.
    p.title = Lenient::firstNonBlank({detail ? detail->title : OptionalText(), state.item().title})
                  .value_or(QStringLiteral("در حال پخش"));
    p.launchMode = mode;
    p.postType = state.isSeriesSingle() ? QStringLiteral("series") : QStringLiteral("post");
    // Only an episode fills these fields; for a film or a trailer they keep their defaults.
    if (episode) {
        p.season = episode->season;
        p.part = episode->episode;
        p.episodeTitle = episode->displayTitle;
        p.seasonTitle = episode->seasonTitle;
        p.episodeProgressSeconds = episode->currentSeconds;
    }
    p.trailerUrl = detail ? detail->trailerUrl : OptionalText();
    // Links given with another mode are dropped.
    if (mode == PlayerLaunchMode::online)
        p.preloadedPlayLinks = std::move(playLinks);
    return p;
}

// Ends quietly when there is no page, navigator or page stack. The parameters are taken by value,
// since the caller passes a temporary.
QCoro::Task<> TitlePageActions::openPlayerScreen(SinglePlayerParams params)
{
    QPointer<MediaSingleScreen> page = m_page;
    if (!page)
        co_return;
    QPointer<Navigator> navigator = page->params().opener.navigator;
    if (!navigator || !PageStack::of(page))
        co_return;
    // Waiting for the navigator's task lets its exceptions travel up to reportingPlayFailure when
    // the player was opened for online playback.
    QCoro::Task<> closed = navigator->openPlayer(page.data(), std::move(params));
    co_await std::move(closed);
}

QCoro::Task<> TitlePageActions::openPrimaryPlayer()
{
    if (!m_page)
        co_return;
    const qint64 postId = m_page->state().item().postId.value_or(0);
    if (postId < 1) {
        m_page->state().notice(QStringLiteral("شناسه عنوان معتبر نیست."));
        co_return;
    }
    // An id that is missing became 0 above and was refused, so playPrimary can count on a postId
    // of at least 1.
    co_await reportingPlayFailure(playPrimary(postId));
}

// Waits for a playback task and turns an exception from it into a notice. The exception is kept in
// the task and thrown again at the co_await, so the caller may create the task outside this try.
QCoro::Task<> TitlePageActions::reportingPlayFailure(QCoro::Task<> work)
{
    QPointer<MediaSingleScreen> page = m_page;
    std::optional<QString> failure;
    try {
        co_await std::move(work);
    } catch (...) {
        // The message is built inside the handler, where current_exception still refers to the
        // failure, and shown after it if the page is still there.
        failure = TarvioApiException::shownMessage(std::current_exception(), QStringLiteral("ورود به پلیر انجام نشد."));
    }
    if (failure && page)
        page->state().notice(*failure);
}

// A film goes straight to its links; a series first loads its episodes and lets TitleEpisodes
// choose one. Exceptions are left to reportingPlayFailure, so call it through there.
QCoro::Task<> TitlePageActions::playPrimary(qint64 postId)
{
    QPointer<MediaSingleScreen> page = m_page;
    const Guarded self(this);
    if (!page)
        co_return;
    MediaSingleScreenState &state = page->state();
    if (!state.isSeriesSingle()) {
        std::optional<SingleDownloadsData> links = co_await prepareOnlinePlaybackPayload(postId);
        // Empty links need no notice here: prepareOnlinePlaybackPayload has already given one, or
        // the page is gone. Both pointers are tested before playerParams, which is a member call.
        if (page && self && links)
            co_await openPlayerScreen(playerParams(PlayerLaunchMode::online, std::nullopt, std::move(links)));
        co_return;
    }
    const SingleSeriesEpisodesData data = co_await state.service().fetchSeriesEpisodes(state.params().apiBase, postId);
    if (!page || !self)
        co_return;
    const std::optional<SingleSeriesEpisode> episode = TitleEpisodes::chooseEpisodeToPlay(data.episodes);
    if (!episode) {
        // The service's own words are preferred; a missing or blank message gives the fixed text.
        const QString message = data.message.value_or(QString()).trimmed();
        page->state().notice(message.isEmpty() ? QStringLiteral("قسمتی برای پخش ثبت نشده است.") : message);
        co_return;
    }
    co_await playEpisode(postId, *episode);
}

QCoro::Task<> TitlePageActions::playEpisode(qint64 postId, SingleSeriesEpisode episode)
{
    const Guarded self(this);
    // The links are asked for with the title's post id, not the episode's; which episode plays is
    // told only by the season, part and progress that playerParams copies.
    std::optional<SingleDownloadsData> links = co_await prepareOnlinePlaybackPayload(postId);
    if (!self || !m_page || !links)
        co_return;
    // The episode starts where its own watch progress stopped (the player's rule for episodes).
    co_await openPlayerScreen(playerParams(PlayerLaunchMode::online, episode, std::move(links)));
}

// Returns links only when they hold an accessible source. In the other cases it gives a notice or
// leads to the purchase page before returning none, so callers just stop. A failing fetch throws
// to the caller.
QCoro::Task<std::optional<SingleDownloadsData>> TitlePageActions::prepareOnlinePlaybackPayload(qint64 postId)
{
    QPointer<MediaSingleScreen> page = m_page;
    const Guarded self(this);
    if (!page)
        co_return std::nullopt;
    // Refreshed first so that the login test below does not judge an outdated session.
    co_await page->state().refreshSessionState();
    if (!page || !self)
        co_return std::nullopt;
    MediaSingleScreenState &state = page->state();
    // Films and episodes need an account: the play links are not asked for without one.
    if (!state.effectiveLoggedIn()) {
        co_await openPurchaseWithMessage(
            QStringLiteral("برای پخش آنلاین باید وارد حساب کاربری شوید و اشتراک خریداری کنید."));
        co_return std::nullopt;
    }
    const QString kind = state.isSeriesSingle() ? QStringLiteral("series") : QStringLiteral("post");
    SingleDownloadsData links = co_await state.service().fetchPlayLinks(state.params().apiBase, postId, kind);
    if (!page || !self)
        co_return std::nullopt;
    // Tested before the locks, so a title with one open and one locked source still plays.
    if (DownloadLabels::singleDownloadsHasAccessibleOnlineSource(links))
        co_return links;
    if (DownloadLabels::singleDownloadsHasLockedOnlineSource(links)
        || DownloadLabels::singleDownloadsSuggestsSubscriptionRequired(links)) {
        co_await openPurchaseWithMessage(QStringLiteral("برای پخش آنلاین باید اشتراک خریداری کنید."));
        co_return std::nullopt;
    }
    // Neither open nor locked: the first message with words is shown, links.message before
    // links.topMessage.
    page->state().notice(Lenient::firstNonBlank({links.message, links.topMessage})
                             .value_or(QStringLiteral("پخش آنلاین برای این عنوان در دسترس نیست.")));
    co_return std::nullopt;
}

// Needs a post id and a trailer address, but neither an account nor play links, so it does not go
// through prepareOnlinePlaybackPayload.
QCoro::Task<> TitlePageActions::openTrailerPlayer()
{
    QPointer<MediaSingleScreen> page = m_page;
    if (!page)
        co_return;
    MediaSingleScreenState &state = page->state();
    if (state.item().postId.value_or(0) <= 0) {
        state.notice(QStringLiteral("شناسه عنوان معتبر نیست."));
        co_return;
    }
    const std::optional<SingleDetail> &detail = state.detail();
    if (!detail || !TitleDisplay::hasValue(detail->trailerUrl)) {
        state.notice(QStringLiteral("تریلر برای این عنوان ثبت نشده است."));
        co_return;
    }
    co_await openPlayerScreen(playerParams(PlayerLaunchMode::trailer, std::nullopt, std::nullopt));
}

QCoro::Task<> TitlePageActions::openEpisodesScreen()
{
    QPointer<MediaSingleScreen> page = m_page;
    const Guarded self(this);
    if (!page)
        co_return;
    MediaSingleScreenState &state = page->state();
    if (!state.isSeriesSingle()) {
        state.notice(QStringLiteral("این عنوان قسمت‌بندی ندارد."));
        co_return;
    }
    const qint64 postId = state.item().postId.value_or(0);
    if (postId <= 0) {
        state.notice(QStringLiteral("شناسه عنوان معتبر نیست."));
        co_return;
    }
    const std::optional<SingleDetail> &detail = state.detail();
    const QString title = Lenient::firstNonBlank({detail ? detail->title : OptionalText(), state.item().title})
                              .value_or(QStringLiteral("نمایش قسمت‌ها"));
    const std::optional<SingleSeriesEpisode> picked =
        co_await showSingleEpisodesSheet(page, state.params().apiBase, postId, title);
    // Without a picked episode the flow ends quietly. The page is tested as well, since it may
    // have closed while the sheet was open.
    if (!page || !self || !picked)
        co_return;
    // Playing a picked episode takes the same path as the primary button from playEpisode on, with
    // the same failure notice.
    co_await reportingPlayFailure(playEpisode(postId, *picked));
}

// Sends a like (true) or a dislike (false) and shows the counts from the answer. One busy flag
// covers both, so a dislike tapped while a like is under way is ignored.
QCoro::Task<> TitlePageActions::voteSingle(bool like)
{
    QPointer<MediaSingleScreen> page = m_page;
    if (!page)
        co_return;
    MediaSingleScreenState &state = page->state();
    const std::optional<qint64> postId = state.item().postId;
    if (!postId || state.params().apiBase.trimmed().isEmpty() || state.votes().postVoteBusy)
        co_return;
    // Tapping the vote already given takes it back, as far as this page can tell.
    const std::optional<bool> local = state.votes().postVote == like ? std::nullopt : std::optional<bool>(like);
    // Set before the wait, so that a second tap finds postVoteBusy and returns.
    MediaSingleScreenState::Votes busy = state.votes();
    busy.postVoteBusy = true;
    state.setVotes(busy);
    std::optional<QString> failure;
    try {
        const SinglePostVoteResult answer = co_await state.service().votePost(
            state.params().apiBase, *postId, like ? QStringLiteral("like") : QStringLiteral("dislike"));
        if (!page)
            co_return;
        // Taken afresh after the wait: setting the copy from before it would undo other changes
        // made meanwhile, such as a watchlist mark.
        MediaSingleScreenState::Votes v = page->state().votes();
        // A refusal keeps the counts shown unless it names them.
        if (answer.ok || answer.hasCounts) {
            v.likedCount = answer.likedCount;
            v.dislikedCount = answer.dislikedCount;
            v.totalVote = answer.totalVote;
            v.satisfaction = answer.satisfaction;
        }
        // The answer's vote is compared trimmed and in lower case, so " Like" counts as a like.
        // With any other word the local guess holds: like tapped while like stood gives none, like
        // tapped while dislike stood gives like. A refusal leaves the shown vote as it was.
        if (answer.ok) {
            const QString vote = answer.vote.trimmed().toLower();
            v.postVote = vote == u"like" ? std::optional<bool>(true)
                : vote == u"dislike"     ? std::optional<bool>(false)
                                         : local;
        }
        page->state().setVotes(v);
        QString message = answer.message.trimmed();
        // A refusal that brought no words of its own is not reported as a recorded vote.
        if (!answer.ok && message == u"ثبت رای انجام شد.")
            message = QStringLiteral("ثبت رای انجام نشد.");
        if (!message.isEmpty())
            page->state().notice(message);
    } catch (...) {
        failure = TarvioApiException::shownMessage(std::current_exception(), QStringLiteral("ثبت رای انجام نشد."));
    }
    if (!page)
        co_return;
    if (failure)
        page->state().notice(*failure);
    // Reached after an answer and after an exception alike; if the flag stayed set, the test at
    // the top would turn away later votes. The fresh copy keeps the counts set above.
    MediaSingleScreenState::Votes done = page->state().votes();
    done.postVoteBusy = false;
    page->state().setVotes(done);
}

// Adds or removes the title's bookmark, asking for a sign-in first when there is no valid session.
// After a successful sign-in the toggle goes on by itself, without another tap.
QCoro::Task<> TitlePageActions::toggleWatchlist()
{
    QPointer<MediaSingleScreen> page = m_page;
    const Guarded self(this);
    if (!page)
        co_return;
    const std::optional<qint64> postId = page->state().item().postId;
    if (!postId || page->state().params().apiBase.trimmed().isEmpty() || page->state().votes().watchlistBusy)
        co_return;
    co_await page->state().refreshSessionState();
    if (!page || !self)
        co_return;
    // Reads the session from the page at each call instead of keeping a copy. It dereferences
    // page, so call it only after the page has been tested.
    const auto validSession = [&page] {
        const std::optional<Session> &s = page->state().session();
        return s && s->isValid();
    };
    if (!validSession()) {
        const bool signedIn = co_await signInAndReload();
        if (!page || !self || !signedIn)
            co_return;
    }
    MediaSingleScreenState &state = page->state();
    const std::optional<SingleDetail> &detail = state.detail();
    // Read after the possible sign-in, because that reloads the title. A mark known in the votes
    // wins over the detail's: an empty vote mark with a detail that says true gives true, and with
    // neither it is false.
    const bool current = state.votes().inWatchlist.value_or(detail ? detail->inWatchlist : false);
    // Holds a session on both ways here: validSession found one or signInAndReload returned true.
    // The copy stays usable while the request runs, even if the page's session changes.
    const Session session = *state.session();
    MediaSingleScreenState::Votes busy = state.votes();
    busy.watchlistBusy = true;
    state.setVotes(busy);
    QString notice;
    try {
        const WatchlistToggleResult answer =
            co_await state.api().toggleWatchlist(state.params().apiBase, current, *postId, session);
        if (!page)
            co_return;
        // A refusal leaves the shown mark alone; an accepted toggle takes the state from the
        // answer rather than assuming the opposite of current.
        if (answer.ok) {
            MediaSingleScreenState::Votes v = page->state().votes();
            v.inWatchlist = answer.inWatchlist;
            page->state().setVotes(v);
        }
        notice = answer.message.value_or(QString()).trimmed();
        if (notice.isEmpty())
            notice = !answer.ok      ? QStringLiteral("ثبت نشان انجام نشد.")
                : answer.inWatchlist ? QStringLiteral("به نشان‌شده‌ها اضافه شد.")
                                     : QStringLiteral("از نشان‌شده‌ها حذف شد.");
    } catch (...) {
        notice = desktopFriendlyError(std::current_exception(), QStringLiteral("ثبت نشان انجام نشد."));
    }
    if (!page)
        co_return;
    page->state().notice(notice);
    // Clears the flag after success, refusal and exception alike, on a fresh copy that keeps the
    // new mark.
    MediaSingleScreenState::Votes done = page->state().votes();
    done.watchlistBusy = false;
    page->state().setVotes(done);
}

QCoro::Task<> TitlePageActions::openPurchaseWithMessage(QString text)
{
    QPointer<MediaSingleScreen> page = m_page;
    const Guarded self(this);
    if (!page)
        co_return;
    const QString trimmed = text.trimmed();
    // A blank text is replaced, so the notice before the purchase page always has words.
    page->state().notice(trimmed.isEmpty() ? QStringLiteral("باید اشتراک خریداری کنید.") : trimmed);
    co_await Scheduler::current().sleep(kPurchaseAfterNotice);
    // The user can leave the page during the pause. Its pointer may still be valid then, so
    // stillShown is needed to keep the purchase page from opening over another one.
    if (!stillShown(page) || !self)
        co_return;
    co_await openPurchaseFromHeader();
}

// Opens the purchase page and returns without waiting for it to close, so a caller such as
// prepareOnlinePlaybackPayload ends soon after.
QCoro::Task<> TitlePageActions::openPurchaseFromHeader()
{
    QPointer<MediaSingleScreen> page = m_page;
    const Guarded self(this);
    if (!page)
        co_return;
    co_await page->state().refreshSessionState();
    if (!self || !stillShown(page))
        co_return;
    MediaSingleScreenState &state = page->state();
    QPointer<Navigator> navigator = page->params().opener.navigator;
    if (!navigator)
        co_return;
    PurchasePageRequest p;
    // The opener with this page's account view; no session: the purchase section acts for the
    // stored one.
    p.opener = page->childOpener();
    p.api = &state.api();
    // The purchase page can call these after this coroutine has ended. They therefore capture weak
    // pointers by value and do nothing once the target is gone.
    p.onRequireLogin = [self] {
        if (self)
            Detached::run(self.get(), self->handlePurchaseLoginRequest());
    };
    p.onOpenLogin = [page] {
        if (page)
            Detached::run(page, page->openAuthFlow());
    };
    p.onOpenSearch = [page] {
        if (page)
            page->openLiveSearchDialog();
    };
    p.onOpenArchive = [page] {
        if (page)
            page->openArchiveFromHeader();
    };
    p.title = QStringLiteral("خرید اشتراک");
    // Not waited for.
    Detached::run(page, navigator->openPurchasePage(page, std::move(p)));
}

// Runs when the purchase page asks for a login: closes that page, signs in, then hands over to
// resumeDownloadAccessAfterAuth. That one tests the login itself, so a sign-in given up halfway
// needs no test here; an account still without access is led back to the purchase page.
QCoro::Task<> TitlePageActions::handlePurchaseLoginRequest()
{
    QPointer<MediaSingleScreen> page = m_page;
    if (!page)
        co_return;
    // Only the purchase page itself is closed: the title page stays under the sign-in page.
    if (PageStack *stack = PageStack::of(page);
        stack && stack->top() && stack->top()->inherits("PurchaseStandaloneScreen"))
        stack->pop();
    co_await page->openAuthFlow(false);
    if (!page)
        co_return;
    co_await page->downloads().resumeDownloadAccessAfterAuth();
}

// Returns true only when the session is valid after the reload; a closed page or an abandoned
// sign-in gives false.
QCoro::Task<bool> TitlePageActions::signInAndReload()
{
    QPointer<MediaSingleScreen> page = m_page;
    if (!page)
        co_return false;
    co_await page->openAuthFlow(false);
    if (!page)
        co_return false;
    // The title is loaded again after the sign-in, so toggleWatchlist goes on from the reloaded
    // state.
    co_await page->state().loadSingle();
    if (!page)
        co_return false;
    const std::optional<Session> &session = page->state().session();
    co_return session && session->isValid();
}
