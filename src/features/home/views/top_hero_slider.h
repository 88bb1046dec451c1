#pragma once

#include "core/models/home_models.h"
#include "features/home/top_hero_slider_state.h"

#include <QList>
#include <QWidget>
#include <chrono>
#include <functional>

class QScrollArea;

// The first block of the home feed: a wide stage with the backdrop of the selected title and its
// information panel, over a rail of poster cards of all the slider's titles. The selection moves on
// every 8 seconds unless the pointer is over the slider, follows the pointer 120 ms after it rests on
// a card, and a click on a card selects it and hands its title to onItemTap. The titles, the
// selection and its timers are the slider's state; the view draws from it.
//
// The stage is laid out left to right whatever the application's direction: the rail on the left,
// the information panel on the right. The slider's height follows its width (heightForWidth).
class TopHeroSlider : public QWidget
{
    Q_OBJECT
public:
    using ItemTap = std::function<void(const HomeMediaItem &)>;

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
    TopHeroSliderState &state() { return *m_state; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Stage;
    class Rail;
    class RailCard;
    class InfoPanel;

    void rebuildCards();
    void showSelection();
    void layoutStage();
    Geometry currentGeometry() const;

    TopHeroSliderState *m_state;
    ItemTap m_onItemTap;

    Stage *m_stage = nullptr;
    Rail *m_rail = nullptr;
    InfoPanel *m_panel = nullptr;
    QList<RailCard *> m_cards;
};
