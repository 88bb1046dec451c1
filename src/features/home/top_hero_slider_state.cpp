/*
 * Keeps the hero slider's selection and moves it by timer, hover or click. Hover and click end in
 * setSelected(), while the periodic advance wraps around by itself. Both timers are cancelled on
 * destruction, and each change is announced through changed().
 */
#include "features/home/top_hero_slider_state.h"

#include <algorithm>

TopHeroSliderState::TopHeroSliderState(QList<HomeMediaItem> items, QObject *parent)
    : QObject(parent), m_items(std::move(items))
{ }

TopHeroSliderState::~TopHeroSliderState()
{
    m_hoverTimer.cancel();
    m_autoAdvanceTimer.cancel();
}

void TopHeroSliderState::setItems(QList<HomeMediaItem> items)
{
    m_items = std::move(items);
    // With index 4 selected, a new list of 3 titles gives 3 < 5 and moves the selection to 2.
    if (m_items.isEmpty())
        m_selectedIndex = 0;
    else if (m_items.size() < m_selectedIndex + 1)
        m_selectedIndex = int(m_items.size()) - 1;
    Q_EMIT changed();
}

int TopHeroSliderState::selectedIndex() const
{
    if (m_items.isEmpty())
        return -1;
    return std::clamp(m_selectedIndex, 0, int(m_items.size()) - 1);
}

QString TopHeroSliderState::backgroundUrl() const
{
    const int index = selectedIndex();
    if (index < 0)
        return QString();
    const HomeMediaItem &item = m_items[index];
    const QString backdrop = item.backdropUrl.value_or(QString()).trimmed();
    return backdrop.isEmpty() ? item.posterUrl : backdrop;
}

void TopHeroSliderState::startAutoAdvance()
{
    m_autoAdvanceTimer.cancel();
    m_autoAdvanceTimer = Scheduler::current().periodic(kAdvanceInterval, this, [this] {
        // The timer keeps running while paused; its ticks are skipped under the pointer or with
        // fewer than two titles.
        if (m_hovering || m_items.size() < 2)
            return;
        // Wraps at the end: from index 4 of 5, (4 + 1) % 5 is 0.
        m_selectedIndex = (selectedIndex() + 1) % int(m_items.size());
        Q_EMIT changed();
    });
}

void TopHeroSliderState::selectFromHover(int index)
{
    if (index == m_selectedIndex)
        return;
    m_hoverTimer.cancel();
    m_hoverTimer = Scheduler::current().singleShot(kHoverSelectDelay, this, [this, index] {
        // The list may have been emptied during the delay.
        if (m_items.isEmpty())
            return;
        setSelected(index);
    });
}

void TopHeroSliderState::selectNow(int index)
{
    m_hoverTimer.cancel();
    if (m_items.isEmpty())
        return;
    setSelected(index);
}

void TopHeroSliderState::setSelected(int index)
{
    // Needs a non-empty list, which both callers check: with none, the upper bound would be -1,
    // below the lower.
    m_selectedIndex = std::clamp(index, 0, int(m_items.size()) - 1);
    Q_EMIT changed();
}
