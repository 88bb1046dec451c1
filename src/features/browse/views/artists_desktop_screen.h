#pragma once

#include "features/browse/artists_desktop_screen_state.h"
#include "ui/browse_controls.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLineEdit;

// The artists directory: a searchable grid of the service's artists, 40 a page as the grid
// scrolls, narrowed by a type and a gender selector; an artist opens the archive of their titles
// through the navigator. Its state (the search, the selections, the paging) is an
// ArtistsDesktopScreenState.
class ArtistsDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    // Nothing loads before the first setContext.
    explicit ArtistsDesktopScreen(ScreenContext context, QWidget *parent = nullptr);
    ~ArtistsDesktopScreen() override;

    // The shell's context of the moment: the first one, or a changed trimmed base, starts over with
    // the search and selections the screen has.
    void setContext(ScreenContext context);

    // The narrowest card of a grid of more than two columns.
    static constexpr int kMinCardWidth = 140;
    static LazyGridView::Metrics gridMetrics(int width);

    ArtistsDesktopScreenState &state() { return *m_state; }
    const ArtistsDesktopScreenState &state() const { return *m_state; }

private:
    QCoro::Task<> showSelectSheet(bool career);
    void rebuild();
    void updateSelectors();

    QPointer<Navigator> m_navigator;
    ArtistsDesktopScreenState *m_state;
    BrowseParts::GridFill m_gridFill;

    QLineEdit *m_search;
    BrowseParts::LabelButton *m_careerButton;
    BrowseParts::LabelButton *m_genderButton;
    BrowseParts::StateStack *m_body;
    BrowseParts::GridPage *m_gridPage;
    LazyGridView *m_grid;
};
