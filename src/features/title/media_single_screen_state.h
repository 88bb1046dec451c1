#pragma once

#include "core/async/paged_loader.h"
#include "core/models/navigation_types.h"
#include "core/models/session.h"
#include "core/storage/persisted_state_store.h"
#include "core/services/title/single_service.h"
#include "features/title/title_comments.h"
#include "features/title/title_display.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QCoroTask>

class DesktopApiService;

// What a title page's state starts from: the API base (untrimmed), the card, and the opener's
// account view.
struct MediaSingleStateParams
{
    QString apiBase;
    HomeMediaItem item;
    bool hasSession = false;
    QString accountLabel;
};

// The title page's state, apart from its widgets: the stored session as the page last read it,
// the loaded detail, the active tab, the vote and watchlist fields and the download tab's data.
// The page renders from it and rebuilds on changed(); a change of the download box's fields alone
// (its load starting, its answer) is downloadLinksChanged() instead, which redraws only the download
// tab. Every change after an await is made only while the state lives, and an answer of an older
// load never replaces a newer one.
class MediaSingleScreenState : public QObject
{
    Q_OBJECT
public:
    explicit MediaSingleScreenState(MediaSingleStateParams params, QObject *parent = nullptr);
    ~MediaSingleScreenState() override;

    // Starts the session read, then the detail load, without waiting for either.
    void start();

    const MediaSingleStateParams &params() const { return m_params; }
    const HomeMediaItem &item() const { return m_params.item; }
    SingleService &service() { return m_service; }
    DesktopApiService &api() { return *m_api; }

    // The session read again from the stored state; true when the page's session changed.
    QCoro::Task<bool> refreshSessionState();
    // The stored session read again when the page comes back into view or a sign-in page it opened
    // has closed: when it changed, the download box held or shown is asked for the new account.
    QCoro::Task<> followStoredSession();
    // Loads the detail (nothing without a post id or with a blank API base).
    QCoro::Task<> loadSingle();
    // The download box for the current session key: held data is reused unless forced, a load
    // asked for while one runs returns what is held at once; the result is the loaded box, or none
    // after a failure (or when nothing could be asked).
    QCoro::Task<std::optional<SingleDownloadsData>> loadDownloadLinks(bool force);
    // The comment thread: page 1, the next page, the sort, a comment or a reply (true when the
    // server accepted it), and a vote on one comment. A forced load starts over, dropping the
    // answers under way; an unforced one does nothing while a page loads, or while comments are
    // shown and no error stands. A load of page 1 ends once its answer is shown, has failed or was
    // overtaken.
    QCoro::Task<> loadComments(bool force);
    void loadMoreComments();
    void setCommentsSort(CommentSort sort);
    QCoro::Task<bool> sendComment(QString text, qint64 parentId);
    QCoro::Task<> voteComment(SingleCommentItem comment, CommentVoteChoice choice);
    const CommentsState &comments() const { return m_comments; }
    // The thread's pages loaded so far and their paging.
    const Paging::PagingState<SingleCommentItem> &commentThread() const { return m_commentPages.state(); }

    // The tab strip's choice (also the hero panel's download button).
    void handleSelectTab(SingleTab tab);
    QList<SingleTab> availableTabs() const;
    SingleTab activeTab() const { return m_activeTab; }

    const std::optional<SingleDetail> &detail() const { return m_detail; }
    const std::optional<Session> &session() const { return m_session; }
    QString currentSessionKey() const { return TitleDisplay::sessionKey(m_session); }
    // The account view: the opener's until the page has read the stored session, from then on the
    // stored session's (a session ended meanwhile shows the guest, whatever the opener believed).
    bool effectiveLoggedIn() const;
    QString effectiveAccountLabel() const;
    // Whether a click that leads to the section must pass the sign-in page first: the section shows
    // the user's own data and the page, as it last read the stored session, holds none.
    bool needsSignInFor(Section section) const;
    bool isSeriesSingle() const;
    TitleDisplay::SingleDisplayValues displayValues() const;

    // The download tab's data.
    const std::optional<SingleDownloadsData> &downloadLinks() const { return m_downloadLinks; }
    bool downloadLinksLoading() const { return m_downloadLinksLoading; }
    const std::optional<QString> &downloadLinksError() const { return m_downloadLinksError; }
    // Counts the boxes stored so far (the tab builds its rows again only for another box).
    quint64 downloadLinksRevision() const { return m_downloadLinksRevision; }
    // The poster that goes with every file handed to the download manager: the detail's, else the
    // card's; none when both are blank.
    std::optional<QString> downloadPosterUrl() const;

    // The vote box and the bookmark, as the hero panel's actions leave them.
    struct Votes
    {
        std::optional<bool> postVote;
        bool postVoteBusy = false;
        std::optional<qint64> likedCount, dislikedCount, totalVote, satisfaction;
        std::optional<bool> inWatchlist;
        bool watchlistBusy = false;
    };
    const Votes &votes() const { return m_votes; }
    // One state change of the vote box and bookmark (the hero panel's actions).
    void setVotes(Votes votes);

    // Shows a notice for 2 seconds at the bottom of the window (while the page is shown).
    void notice(const QString &text);

    // Why the title's load failed (the page shows it in its error view), and the session key the
    // download box was loaded for.
    std::optional<QString> loadError() const { return m_loadError; }
    const QString &downloadLinksSessionKey() const { return m_downloadLinksSessionKey; }

Q_SIGNALS:
    void changed();
    // Only the download box's fields changed (loading, box, error).
    void downloadLinksChanged();
    void noticeRequested(const QString &text);

private:
    Paging::PagedLoader<SingleCommentItem>::Setup commentPaging();
    QCoro::Task<PagedResult<SingleCommentItem>> fetchCommentPage(int page);

    MediaSingleStateParams m_params;
    PersistedStateStore m_store;
    SingleService m_service;
    std::unique_ptr<DesktopApiService> m_api;
    std::optional<SingleDetail> m_detail;
    std::optional<QString> m_loadError;
    std::optional<SingleDownloadsData> m_downloadLinks;
    bool m_downloadLinksLoading = false;
    std::optional<QString> m_downloadLinksError;
    QString m_downloadLinksSessionKey;
    // The latest download box request: an answer of an older one changes nothing.
    quint64 m_downloadRequest = 0;
    quint64 m_downloadLinksRevision = 0;
    SingleTab m_activeTab = SingleTab::download;
    Votes m_votes;
    CommentsState m_comments;
    Paging::PagedLoader<SingleCommentItem> m_commentPages;
    std::optional<Session> m_session;
    // The stored session has been read once: the opener's account view no longer stands in.
    bool m_sessionRead = false;
    quint64 m_loadGeneration = 0;
};
