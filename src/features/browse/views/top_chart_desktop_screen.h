#pragma once

#include "core/models/catalogue_models.h"
#include "core/models/title_ref.h"
#include "ui/browse_page.h"
#include "core/async/paged_loader.h"
#include "ui/navigation/screen_context.h"
#include "features/browse/views/lazy_grid_view.h"
#include "features/browse/views/paged_grid_parts.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>

class DesktopApiService;
class QLabel;

// One ranked chart of the service (box office, top films, top series) as a grid of cards under a
// hero, 24 rows a page as the grid scrolls; a card with a title id opens its title page through
// the navigator.
class TopChartDesktopScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNextPageDistance = 900;

    // Nothing loads before the first setContext.
    TopChartDesktopScreen(ScreenContext context, QString title, QWidget *parent = nullptr);
    ~TopChartDesktopScreen() override;

    // New inputs from the shell: the first ones, another trimmed base or another path list start over.
    void setContext(ScreenContext context, const QStringList &paths);

    // The rules of the chart and its cards.
    static QString heroSubtitle(const QStringList &paths);
    static LazyGridView::Metrics gridMetrics(int width);
    // The two texts of a card's value line (each none when blank).
    static std::pair<std::optional<QString>, std::optional<QString>> valueLine(const TopChartItem &item);
    static QStringList metaBadges(const TopChartItem &item);
    static QString formatEpisodes(const QString &episodes);
    static QString displayRating(const QString &rating);
    // Right to left when the text holds a character of U+0600 … U+06FF.
    static Qt::LayoutDirection resolveTextDirection(const QString &text);

    const QList<TopChartItem> &items() const { return m_loader.state().items; }
    // A further page is on its way.
    bool loadingMore() const { return m_loader.state().loadingMore; }
    LazyGridView *grid() const { return m_grid; }

private:
    void rebuild();

    ScreenContext m_context;
    QString m_title;
    BrowseParts::ShellInputs m_inputs;
    BrowseParts::GridFill m_gridFill;
    Paging::PagedLoader<TopChartItem> m_loader;

    BrowseParts::StateStack *m_body;
    LazyGridView *m_grid;
    QWidget *m_pill;
    QLabel *m_subtitleLabel;
};
