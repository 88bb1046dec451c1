#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/library_models.h"
#include "features/browse/session_screen_inputs.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

// The watch history's state, apart from its widgets: the inputs the shell handed in, the entries
// loaded page by page (40 a page) and the removals. Every load belongs to a generation that a
// reset (new base, user, token or refresh counter, a retry) ends, so pages asked for an earlier
// user or before a reload are dropped. The screen draws from it and rebuilds on changed().
class HistoryDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    // The next page is asked for while the grid ends within this distance of the view's end.
    static constexpr int kLoadMoreDistance = 700;

    enum class View { signIn, firstPageSpinner, error, empty, grid };

    explicit HistoryDesktopScreenState(SessionScreenInputs inputs, QObject *parent = nullptr);

    // The screen's presence, and how far its grid is from its end (none while the grid is not the
    // page shown): pages that do not fill the view then pull the next ones.
    void setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll);

    // The first show: loads with a valid session, else empties into the sign-in view.
    void start();
    // New inputs from the shell: the list starts over (as start does) when they differ from the
    // ones held by base, user, token or refresh counter.
    void setInputs(SessionScreenInputs inputs);
    const SessionScreenInputs &inputs() const { return m_inputs; }

    // Forgets the list and loads page 1 (the retry of the error and empty views).
    void resetAndLoad();
    // The grid scrolled: the next page when it ends near the view.
    void checkNearEnd() { m_loader.checkNearEnd(); }

    // Removes every entry of the removed entry's id once the service answers; the notice tells the
    // outcome. Nothing without a session.
    QCoro::Task<> removeFromHistory(HistoryMediaItem entry);

    View view() const;
    const Paging::PagingState<HistoryMediaItem> &paging() const { return m_loader.state(); }
    // Counts the starts (a longer list within one start only adds cells).
    quint64 generation() const { return m_loader.generation(); }

Q_SIGNALS:
    void changed();
    // A transient bar at the bottom of the window (4 s).
    void noticeRequested(const QString &text);

private:
    SessionScreenInputs m_inputs;
    std::function<std::optional<int>()> m_remainingScroll;
    Paging::PagedLoader<HistoryMediaItem> m_loader;
};
