#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/home_models.h"
#include "core/models/library_models.h"
#include "features/browse/session_screen_inputs.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

// The watchlist's state, apart from its widgets: the inputs the shell handed in, the titles loaded
// page by page (40 a page) and the removals under way, by title id. The screen draws from it and
// rebuilds on changed().
class WatchlistDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    // The next page is asked for while the grid ends within this distance of the view's end.
    static constexpr int kNextPageDistance = 900;

    enum class View { signIn, firstPageSpinner, error, empty, grid };

    explicit WatchlistDesktopScreenState(QObject *parent = nullptr);

    // The screen's presence, and how far its grid is from its end (none while the grid is not the
    // page shown).
    void setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll);

    // New inputs from the shell: the first ones, or ones that differ by base, user, token or
    // refresh counter, start over: a load with a valid session, else an empty sign-in view. Nothing
    // loads before the first.
    void setInputs(SessionScreenInputs inputs);
    const SessionScreenInputs &inputs() const { return m_inputs; }
    // The session counts from the first inputs on.
    bool hasValidSession() const { return m_started && m_inputs.hasValidSession(); }

    // Forgets the list and the removals under way and loads page 1 (the retry).
    void resetAndLoad();
    // The grid scrolled: the next page when it ends near the view.
    void checkNearEnd() { m_loader.checkNearEnd(); }

    // Removes a title from the watchlist (once at a time per title); the notice tells the outcome.
    // Without a session it asks for sign-in instead.
    QCoro::Task<> removeItem(QueryMediaItem entry);
    bool isRemoving(qint64 postId) const { return m_removingIds.contains(postId); }

    View view() const;
    const Paging::PagingState<QueryMediaItem> &paging() const { return m_loader.state(); }
    // Counts the starts over (and retries): a load belongs to the one it was asked in.
    quint64 generation() const { return m_loader.generation(); }

    // The poster card of an entry, and the year and IMDb rating its subtitle carries.
    static std::optional<QString> extractReleaseYear(const QString &subtitle);
    static std::optional<QString> extractImdbRate(const QString &subtitle);
    static HomeMediaItem toHomeMediaItem(const QueryMediaItem &entry);

Q_SIGNALS:
    void changed();
    // A transient bar at the bottom of the window.
    void noticeRequested(const QString &text);
    // The sign-in page is wanted.
    void loginRequired();

private:
    SessionScreenInputs m_inputs;
    bool m_started = false;
    std::function<std::optional<int>()> m_remainingScroll;
    Paging::PagedLoader<QueryMediaItem> m_loader;
    // The titles whose removal is under way.
    QSet<qint64> m_removingIds;
};
