/*
 * Switches a browse screen between spinner, state view and content, floats a loading pill over a
 * grid, and decides whether a changed list extends the grid or refills it. GridFill remembers the
 * generation it last showed, so one instance belongs to one grid.
 */
#include "features/browse/views/paged_grid_parts.h"
#include "ui/browse_page.h"

#include <QVBoxLayout>

namespace BrowseParts {

StateStack::StateStack(QWidget *content, QWidget *parent)
    : QStackedWidget(parent), m_spinner(new StateView(StateView::Look::page, StateView::Kind::loading)),
      m_stateSlot(new StateSlot()), m_content(content)
{
    // Added first, the spinner is the page a new stack opens on.
    addWidget(m_spinner);
    addWidget(m_stateSlot);
    addWidget(m_content);
}

void StateStack::showSpinner()
{
    setCurrentWidget(m_spinner);
}

void StateStack::showState(StateView::Kind kind, const std::optional<QString> &title, const QString &message,
                           const QString &actionLabel, std::function<void()> action)
{
    m_stateSlot->showState(kind, title, message, actionLabel, std::move(action));
    setCurrentWidget(m_stateSlot);
}

void StateStack::showContent()
{
    setCurrentWidget(m_content);
}

GridPage::GridPage(LazyGridView *grid, const QString &pillText, QWidget *parent) : QWidget(parent), m_grid(grid)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    // The pill stays out of the layout, so it floats and has to be placed by hand.
    m_pill = loadingPill(pillText, this);
    m_pill->hide();
}

void GridPage::setLoadingMore(bool loadingMore)
{
    m_pill->setVisible(loadingMore);
    if (!loadingMore)
        return;
    // Sized first, because the centring below uses its width.
    m_pill->adjustSize();
    m_pill->move((width() - m_pill->width()) / 2, height() - m_pill->height() - 24);
    m_pill->raise();
}

void GridFill::show(LazyGridView *grid, quint64 generation, int count, LazyGridView::Factory factory)
{
    if (m_generation == generation) {
        // Going from 12 items to 24 keeps the built cells. The new factory is dropped here, so the
        // earlier one must read the live list.
        if (count >= grid->count())
            grid->setCount(count);
        else
            grid->replaceCells(count, std::move(factory));
        return;
    }
    m_generation = generation;
    grid->setModel(count, std::move(factory));
}

bool nearGridEnd(const StateStack *body, const LazyGridView *grid, int distance)
{
    return body->contentShown() && grid->remainingScroll() < distance;
}

} // namespace BrowseParts
