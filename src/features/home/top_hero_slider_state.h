#pragma once

#include "core/models/home_models.h"
#include "core/time/scheduler.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>

// The hero slider's state, apart from its widgets: the titles, the selected index, whether the
// pointer is over the slider, and the two timers that move the selection (the 8-second advance,
// paused under the pointer, and the pending selection of the card the pointer rests on). The
// slider draws the selection anew on changed().
class TopHeroSliderState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAdvanceInterval{8000};
    static constexpr std::chrono::milliseconds kHoverSelectDelay{120};

    explicit TopHeroSliderState(QList<HomeMediaItem> items, QObject *parent = nullptr);
    ~TopHeroSliderState() override;

    const QList<HomeMediaItem> &items() const { return m_items; }
    // New titles; the selection stays where it can (clamped to the new list).
    void setItems(QList<HomeMediaItem> items);

    // The index shown (the selection clamped to the titles), -1 with no titles.
    int selectedIndex() const;
    // The backdrop address shown (the selected title's trimmed backdrop, else its poster).
    QString backgroundUrl() const;

    // Whether the pointer is over the slider (the automatic advance pauses).
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering) { m_hovering = hovering; }

    // (Re)starts the automatic advance.
    void startAutoAdvance();
    // The pointer rests on a card: it is selected after a short delay, unless another comes first.
    void selectFromHover(int index);
    // A click on a card: selected at once, the pending hover selection dropped.
    void selectNow(int index);

Q_SIGNALS:
    void changed();

private:
    void setSelected(int index);

    QList<HomeMediaItem> m_items;
    int m_selectedIndex = 0;
    bool m_hovering = false;
    Scheduler::Handle m_hoverTimer;
    Scheduler::Handle m_autoAdvanceTimer;
};
