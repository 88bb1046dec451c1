#pragma once

#include "core/async/paged_loader.h"
#include "ui/state_view.h"
#include "features/browse/views/lazy_grid_view.h"

#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// The frame the paged browse screens (watchlist, charts, lists, artists, questions) share: the
// body that shows a spinner, a state view or the content, the grid's page with its floating
// loading pill, and the rule by which a further page only adds cells to the grid.
namespace BrowseParts {

// One of three pages at a time: a spinner (36 px) while the first load runs, a state view (an
// error, an empty list, a sign-in request) or the content.
class StateStack final : public QStackedWidget
{
public:
    explicit StateStack(QWidget *content, QWidget *parent = nullptr);

    void showSpinner();
    void showState(StateView::Kind kind, const std::optional<QString> &title, const QString &message,
                   const QString &actionLabel, std::function<void()> action);
    void showContent();
    bool contentShown() const { return currentWidget() == m_content; }

    // The states of a list's first page: the spinner while it loads, or its error with a retry
    // when nothing was loaded. False when neither is due.
    template<typename T>
    bool showFirstPageState(const Paging::PagingState<T> &state, const std::optional<QString> &title,
                            std::function<void()> retry)
    {
        if (state.loading && state.items.isEmpty()) {
            showSpinner();
            return true;
        }
        if (state.errorShown()) {
            showState(StateView::Kind::failed, title, *state.error, QStringLiteral("تلاش دوباره"), std::move(retry));
            return true;
        }
        return false;
    }

private:
    QWidget *m_spinner;
    StateSlot *m_stateSlot;
    QWidget *m_content;
};

// A grid filling its page, with the loading pill floating over the page's bottom edge while a
// further page loads.
class GridPage final : public QWidget
{
public:
    GridPage(LazyGridView *grid, const QString &pillText, QWidget *parent = nullptr);

    LazyGridView *grid() const { return m_grid; }
    // Shows the pill centred 24 px above the bottom edge, or hides it.
    void setLoadingMore(bool loadingMore);

private:
    LazyGridView *m_grid;
    QWidget *m_pill;
};

// Fills a grid from a paged list: within one start of the list (its generation) a longer list only
// adds cells, as a further page does, and a shorter one builds every cell anew where the grid was
// scrolled to; a new start builds them anew at the grid's top.
class GridFill
{
public:
    void show(LazyGridView *grid, quint64 generation, int count, LazyGridView::Factory factory);

private:
    std::optional<quint64> m_generation;
};

// Whether a grid shown in a body is scrolled to within a distance of its end.
bool nearGridEnd(const StateStack *body, const LazyGridView *grid, int distance);

} // namespace BrowseParts
