#pragma once

#include "core/async/paged_loader.h"
#include "core/async/screen_presence.h"
#include "core/models/catalogue_models.h"
#include "features/browse/public_screen_inputs.h"

#include <QObject>
#include <functional>
#include <optional>

// The public lists archive's state, apart from its widgets: the inputs the shell handed in and the
// lists loaded page by page (12 a page, no session). The screen draws from it and rebuilds on
// changed().
class ListsArchiveDesktopScreenState final : public QObject
{
    Q_OBJECT
public:
    // The next page is asked for while the grid ends within this distance of the view's end.
    static constexpr int kNextPageDistance = 900;

    enum class View { firstPageSpinner, error, empty, grid };

    explicit ListsArchiveDesktopScreenState(QObject *parent = nullptr);

    // The screen's presence, and how far its grid is from its end (none while the grid is not the
    // page shown).
    void setView(ScreenPresence *presence, std::function<std::optional<int>()> remainingScroll);

    // New inputs from the shell: the first ones, or another trimmed base, start over. Nothing loads
    // before the first.
    void setInputs(PublicScreenInputs inputs);
    const PublicScreenInputs &inputs() const { return m_inputs; }

    // Forgets the lists and loads page 1 (the retry of the error and empty views).
    void resetAndLoad() { m_loader.restart(); }
    // The grid scrolled: the next page when it ends near the view.
    void checkNearEnd() { m_loader.checkNearEnd(); }

    View view() const;
    const Paging::PagingState<UserListArchiveItem> &paging() const { return m_loader.state(); }
    // Counts the starts over (and retries): a longer list within one start only adds cells.
    quint64 generation() const { return m_loader.generation(); }

    // Whether a list's card opens the archive filtered by it: only a list with an id does.
    static bool opens(const UserListArchiveItem &item) { return item.listId > 0; }

Q_SIGNALS:
    void changed();

private:
    PublicScreenInputs m_inputs;
    bool m_started = false;
    std::function<std::optional<int>()> m_remainingScroll;
    Paging::PagedLoader<UserListArchiveItem> m_loader;
};
