#pragma once

#include "features/browse/archive/archive_results.h"
#include "features/browse/archive_desktop_screen_state.h"
#include "core/models/library_models.h"
#include "core/models/title_ref.h"
#include "ui/navigation/screen_context.h"
#include "ui/state_view.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class ArchiveFilterBar;
class ArchiveResultGrid;
class QStackedWidget;

// What the host hands the archive. The home shell passes its context, its current seed and seed
// counter; the title page's archive page passes its own service with the opener's API base and
// navigator, the seed it was opened with, a counter of 1 and its own way of opening titles.
struct ArchiveDesktopScreenParams
{
    // Its service is the host's: the screen neither makes nor disposes it, and it outlives the screen.
    ScreenContext context;
    // Opens the title picked (its id, title text and image address); empty: the navigator's title page.
    OpenTitle onOpenTitle;
    std::optional<ArchiveLaunchSeed> launchSeed;
    // Raised by the host with every new seed; a change applies launchSeed again.
    int seedRevision = 0;
};

// The archive: two rows of filter chips over an endless grid of title posters that the archive
// query returns page by page (40 a page, at most 1,400 held). It starts loading when it is made,
// asks the next page when less than 1,300 px remain to scroll or a tile of the last two grid rows
// is built, and drops answers for an older filter, seed or API base. A poster opens its title
// through the host's onOpenTitle, else through the navigator. The filters and the rows are an
// ArchiveDesktopScreenState.
class ArchiveDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit ArchiveDesktopScreen(ArchiveDesktopScreenParams params, QWidget *parent = nullptr);
    ~ArchiveDesktopScreen() override;

    // New inputs from the host (the way titles open stays): a changed trimmed API base resets the
    // filters and reloads; else a new seed revision applies the seed and reloads when it changed
    // anything.
    void setContext(ScreenContext context, std::optional<ArchiveLaunchSeed> launchSeed, int seedRevision);
    const ArchiveDesktopScreenParams &params() const { return m_params; }

    ArchiveDesktopScreenState &state() { return *m_state; }
    const ArchiveDesktopScreenState &state() const { return *m_state; }

private:
    // A page is in the list: a first page is a new grid, a further one adds its rows.
    void pageApplied(bool first, int removed);
    QWidget *makeTile(int index, const ArchiveResults::GridLayout &layout, QWidget *parent);
    bool refillTile(QWidget *tile, int index);
    void openRow(qint64 postId);

    // The chips and their sheets.
    void updateFilterBar();
    QCoro::Task<> showSectionChoiceSheet();
    enum class QuickChoice { sort, rating };
    // The sort order's or the rating band's choice sheet.
    QCoro::Task<> showQuickChoiceSheet(QuickChoice which);
    QCoro::Task<> showAdvancedSheet();

    void updateBody();
    // Shows the state page of a kind with a message (the one shown stays when of the same kind).
    void showState(StateView::Kind kind, const QString &message);

    ArchiveDesktopScreenParams m_params;
    ArchiveDesktopScreenState *m_state;

    ArchiveFilterBar *m_bar;
    QStackedWidget *m_body;
    QWidget *m_spinnerPage;
    StateView *m_stateView = nullptr;
    QWidget *m_gridPage;
    ArchiveResultGrid *m_grid;
    QWidget *m_morePill;
};
