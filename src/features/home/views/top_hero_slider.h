#pragma once

#include "core/time/scheduler.h"
#include "core/models/home_models.h"

#include <QList>
#include <QWidget>
#include <chrono>
#include <functional>

class QScrollArea;

// The first block of the home feed: a wide stage with the backdrop of the selected title and its
// information panel, over a rail of poster cards of all the slider's titles. The selection moves on
// every 8 seconds unless the pointer is over the slider, follows the pointer 120 ms after it rests on
// a card, and a click on a card selects it and hands its title to onItemTap.
//
// The stage is laid out left to right whatever the application's direction: the rail on the left,
// the information panel on the right. The slider's height follows its width (heightForWidth).
class TopHeroSlider : public QWidget
{
    Q_OBJECT
public:
    using ItemTap = std::function<void(const HomeMediaItem &)>;

    static constexpr std::chrono::milliseconds kAdvanceInterval{8000};
    static constexpr std::chrono::milliseconds kHoverSelectDelay{120};
    static constexpr std::chrono::milliseconds kBackdropFade{540};
    static constexpr std::chrono::milliseconds kFrameFade{300};
    static constexpr double kCardGap = 12;
    static constexpr double kRailBottomSpace = 16;
    // Space the home feed leaves under the slider (part of the widget's height).
    static constexpr double kSpaceBelow = 10;

    // Sizes of the slider for the width it is given.
    struct Geometry
    {
        bool compact = false;
        double sideInset = 0;
        int cardsInView = 0;
        double panelGap = 0;
        double panelWidth = 0;
        double railRoom = 0;
        double cardWidth = 0;
        double posterHeight = 0;
        // The bottom row: the rail of cards and the information panel beside it.
        double railHeight = 0;
        // The stage (without the space below).
        double height = 0;
    };
    // width that is infinite or not a number is replaced by windowWidth.
    static Geometry geometryFor(double width, double windowWidth);

    explicit TopHeroSlider(QList<HomeMediaItem> items, ItemTap onItemTap, QWidget *parent = nullptr);
    ~TopHeroSlider() override;

    // New titles from the owner; the selection stays where it can (clamped to the new list).
    void setItems(QList<HomeMediaItem> items);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // For tests: the titles held, the one shown, whether the automatic advance is paused under the
    // pointer, and the backdrop's address (the stage is painted, so none of it is seen outside).
    const QList<HomeMediaItem> &items() const { return m_items; }
    // The index shown (the selection clamped to the titles), -1 with no titles.
    int selectedIndex() const;
    // Whether the pointer is over the slider (the automatic advance pauses).
    bool hovering() const { return m_hovering; }
    // The backdrop address shown now (the selected title's backdrop, else its poster).
    QString backgroundUrl() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Stage;
    class Rail;
    class RailCard;
    class InfoPanel;

    void startAutoAdvance();
    void selectFromHover(int index);
    void selectNow(int index);
    void setSelected(int index);
    void setHovering(bool hovering) { m_hovering = hovering; }
    void rebuildCards();
    void showSelection();
    void layoutStage();
    Geometry currentGeometry() const;

    QList<HomeMediaItem> m_items;
    ItemTap m_onItemTap;
    int m_selectedIndex = 0;
    bool m_hovering = false;
    Scheduler::Handle m_hoverTimer;
    Scheduler::Handle m_autoAdvanceTimer;

    Stage *m_stage = nullptr;
    Rail *m_rail = nullptr;
    InfoPanel *m_panel = nullptr;
    QList<RailCard *> m_cards;
};
