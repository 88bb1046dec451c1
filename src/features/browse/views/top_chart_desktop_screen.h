#pragma once

#include "features/browse/top_chart_desktop_screen_state.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

// One ranked chart of the service (box office, top films, top series) as a grid of cards under a
// hero, 24 rows a page as the grid scrolls; a card with a title id opens its title page through
// the navigator. Its state (the inputs, the paging, the card rules) is a
// TopChartDesktopScreenState.
class TopChartDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    // Nothing loads before the first setContext.
    TopChartDesktopScreen(ScreenContext context, QString title, QWidget *parent = nullptr);
    ~TopChartDesktopScreen() override;

    // New inputs from the shell: the first ones, another trimmed base or another path list start over.
    void setContext(ScreenContext context, const QStringList &paths);

    // The grid's geometry at a width: 1 to 3 columns of 182 px high cards.
    static LazyGridView::Metrics gridMetrics(int width);

    TopChartDesktopScreenState &state() { return *m_state; }
    const TopChartDesktopScreenState &state() const { return *m_state; }

private:
    void rebuild();

    ScreenContext m_context;
    QString m_title;
    TopChartDesktopScreenState *m_state;
    BrowseParts::GridFill m_gridFill;

    BrowseParts::StateStack *m_body;
    LazyGridView *m_grid;
    QWidget *m_pill;
    QLabel *m_subtitleLabel;
};
