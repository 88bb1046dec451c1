/*
 * Draws a slider of titles: a stage with cross-faded backdrops, and along its lower edge a
 * scrolling row of poster cards beside a panel of details. The selected index lives in
 * TopHeroSliderState; cards report hover, keyboard focus and taps to it, its changed signal runs
 * showSelection, and that passes the index on to the cards, the backdrop and the panel. Sizes come
 * from geometryFor, which layoutStage applies on resize and after the cards are rebuilt. Cards
 * know their title by index alone, so a new list needs rebuildCards before showSelection.
 */
#include "features/home/views/top_hero_slider.h"
#include "ui/theme/app_theme.h"

#include "ui/elided_text.h"
#include "ui/cards/imdb_rating_label.h"
#include "ui/cards/network_cover_image.h"
#include "ui/cards/top_hero_slider_parts.h"
#include "ui/keyboard_navigation.h"
#include "ui/motion.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace HeroSliderParts;

namespace {

constexpr QRgb kAmber = AppTheme::Colors::highlight;
constexpr qreal kCardRadius = 10;

} // namespace

// ---------------------------------------------------------------------------------------------
// Stage: the backdrop (cross-faded by address), the horizontal shade, and the bottom row's views.

class TopHeroSlider::Stage final : public QWidget
{
public:
    explicit Stage(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("heroStage"));
        // The stage is laid out left to right whatever the application's direction.
        setLayoutDirection(Qt::LeftToRight);
        m_shade = new Shade(this);
    }

    QString backgroundUrl() const { return m_url; }

    void setBackground(const QString &url)
    {
        // The list is tested too: after clearBackground, or before the first picture, even an
        // unchanged address must create a layer.
        if (!m_backdrops.isEmpty() && url == m_url)
            return;
        m_url = url;
        // Square corners, top centre, no overlay.
        auto *cover = new NetworkCoverImage(url, CornerRadii{}, nullptr, Qt::AlignTop | Qt::AlignHCenter, this);
        cover->setObjectName(QStringLiteral("heroBackdrop"));
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover->setGeometry(rect());
        // Directly under the shade means above the older pictures, so the list order and the
        // stacking order agree.
        cover->stackUnder(m_shade);
        cover->show();
        const bool first = m_backdrops.isEmpty();
        m_backdrops.append(cover);
        if (first)
            return;
        // Cross-fade: the new picture fades in while every picture under it fades out from where
        // it stands; a picture that reaches nothing goes.
        const QList<QWidget *> under = m_backdrops.mid(0, m_backdrops.size() - 1);
        // The starting values 0.0 and 1.0 count only for a layer without a tween. If C arrives
        // while B has faded in to 0.4, B's own tween turns back from 0.4 to 0, and A below it
        // carries on towards 0.
        fadeLayer(cover, 0.0, 1.0);
        for (QWidget *layer : under)
            fadeLayer(layer, 1.0, 0.0);
    }

    // Deletes the layers at once instead of fading them. Their tweens are children of the layers
    // and go with them, so no finished handler runs later on a removed picture.
    void clearBackground()
    {
        qDeleteAll(m_backdrops);
        m_backdrops.clear();
        m_url.clear();
    }

    int backdropLayers() const { return int(m_backdrops.size()); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        for (QWidget *w : std::as_const(m_backdrops))
            w->setGeometry(rect());
        m_shade->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(AppTheme::Colors::pageBackground));
    }

private:
    // Eases a layer's opacity towards target (starting from `initial` the first time).
    void fadeLayer(QWidget *layer, double initial, double target)
    {
        // A layer owns at most one tween, found again here as its direct child, so a new fade
        // redirects the running one instead of competing with it.
        auto *tween = layer->findChild<Motion::Tween *>(QString(), Qt::FindDirectChildrenOnly);
        if (!tween) {
            tween = new Motion::Tween(initial, kBackdropFade, Motion::easeOutCubic(), layer);
            QPointer<QWidget> guard(layer);
            QObject::connect(tween, &Motion::Tween::finished, layer, [this, guard, tween] {
                if (!guard)
                    return;
                if (tween->value() >= 1.0) {
                    // Dropping the effect also deletes it, which ends its valueChanged connection;
                    // the tween stays on the layer for a later fade-out.
                    guard->setGraphicsEffect(nullptr);
                } else if (tween->value() <= 0.0) {
                    // The layer leaves the list first so that resizeEvent and setBackground no
                    // longer reach it. deleteLater is needed because this handler runs inside a
                    // signal of the tween, which the layer owns.
                    m_backdrops.removeOne(guard.data());
                    guard->deleteLater();
                }
            });
        }
        // A fully shown picture paints without an effect; fading it again brings one back.
        if (!layer->graphicsEffect()) {
            auto *effect = new QGraphicsOpacityEffect(layer);
            // The effect starts at the tween's present value, because valueChanged reports later
            // steps only; otherwise the layer would show at the effect's default opacity until
            // then.
            effect->setOpacity(tween->value());
            layer->setGraphicsEffect(effect);
            QObject::connect(tween, &Motion::Tween::valueChanged, effect,
                             [effect](double v) { effect->setOpacity(v); });
        }
        tween->set(target);
    }

    // Dark at the right edge behind the panel, almost clear at the left.
    class Shade final : public QWidget
    {
    public:
        explicit Shade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            QLinearGradient g(0, 0, width(), 0);
            g.setColorAt(0.0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::pageBackground, 0x14)));
            g.setColorAt(0.45, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::pageBackground, 0x5A)));
            g.setColorAt(0.75, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::pageBackground, 0xBE)));
            g.setColorAt(1.0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::pageBackground, 0xF0)));
            p.fillRect(rect(), g);
            // The rail's captions sit on the lower edge; a low shade keeps them readable.
            QLinearGradient low(0, height() * 0.55, 0, height());
            low.setColorAt(0, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::pageBackground, 0x00)));
            low.setColorAt(1, AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::pageBackground, 0xC8)));
            p.fillRect(rect(), low);
        }
    };

    QString m_url;
    QList<QWidget *> m_backdrops; // oldest first; the last one is the current picture
    Shade *m_shade = nullptr;
};

// ---------------------------------------------------------------------------------------------
// A card of the rail: poster with shade and rating, hover frame, caption.

class TopHeroSlider::RailCard final : public QWidget
{
public:
    RailCard(const HomeMediaItem &item, int index, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("heroRailCard"));
        setProperty("cardIndex", index);
        setCursor(Qt::PointingHandCursor);
        m_cover = new NetworkCoverImage(item.posterUrl, CornerRadii::all(kCardRadius - 1), nullptr,
                                        Qt::AlignTop | Qt::AlignHCenter, this);
        m_cover->setObjectName(QStringLiteral("heroCardPoster"));
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cover->setBottomShade(0, 200);
        m_rating = new ImdbRatingLabel(item.ratingText.value_or(QStringLiteral("-/10")), m_cover);
        m_rating->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_caption = new ElidedText(titleWithRelease(item), 1, this);
        m_caption->setObjectName(QStringLiteral("heroCardCaption"));
        m_caption->setAlignment(Qt::AlignHCenter);
        m_caption->setTextDirection(Qt::LeftToRight);
        m_caption->setFont(heroFont(13, 500));
        m_caption->setColor(QColor(AppTheme::Colors::text));
        m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(&m_frame, &Motion::Tween::valueChanged, this, [this] { update(); });
        // By keyboard the card is chosen as the pointer chooses it: the focus shows its title.
        KeyboardNavigation::makeTappable(
            this,
            [this] {
                if (onTap)
                    onTap();
            },
            kCardRadius, [this] { return QRect(0, 0, width(), m_posterHeight); },
            [this] {
                if (onHover)
                    onHover();
            });
        setAccessibleName(m_caption->text());
    }

    std::function<void()> onHover;
    std::function<void()> onTap;

    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    QString caption() const { return m_caption->text(); }
    // How far the amber frame has faded in (0..1).
    double frameLevel() const { return m_frame.value(); }

    void setMetrics(double width, double posterHeight)
    {
        m_posterHeight = int(std::lround(posterHeight));
        const int w = int(std::lround(width));
        const int captionTop = m_posterHeight + 6;
        const int captionHeight = m_caption->heightForWidth(w) > 0 ? QFontMetrics(m_caption->font()).lineSpacing() : 0;
        resize(w, captionTop + captionHeight);
        // The poster stops one pixel short of each side because child widgets paint over the card,
        // and the frame drawn in paintEvent would be hidden beneath it.
        m_cover->setGeometry(1, 1, w - 2, m_posterHeight - 2);
        const QSize r = m_rating->sizeHint();
        // The lower left corner of the poster, whatever the layout direction.
        m_rating->setGeometry(8, m_cover->height() - r.height() - 6, r.width(), r.height());
        m_caption->setGeometry(0, captionTop, w, captionHeight);
    }

    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        animateFrame();
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        m_hovered = true;
        animateFrame();
        if (onHover)
            onHover();
    }
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        m_hovered = false;
        animateFrame();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting the press makes this card receive the matching release, which is where the tap
        // is decided; other buttons go on to the parents.
        if (event->button() == Qt::LeftButton)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            if (onTap)
                onTap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (m_frame.value() <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor amber = QColor::fromRgba(kAmber);
        amber.setAlphaF(float(amber.alphaF() * m_frame.value()));
        p.setPen(QPen(amber, 1));
        p.setBrush(Qt::NoBrush);
        // A pen one pixel wide is centred on its path, so the half-pixel offset puts the line on
        // whole pixels instead of smearing it over two.
        p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, m_posterHeight - 1), kCardRadius, kCardRadius);
    }

private:
    // One target for both reasons: a selected card stays framed when the pointer leaves, and a
    // hovered one when the selection moves on.
    void animateFrame() { m_frame.set((m_hovered || m_selected) ? 1.0 : 0.0); }

    int m_posterHeight = 0;
    bool m_selected = false;
    bool m_hovered = false;
    // Held by value although its parent is the card: members are destroyed before QWidget deletes
    // its children, so by then the tween has removed itself from that list.
    Motion::Tween m_frame{0.0, kFrameFade, Motion::easeOutCubic(), this};
    NetworkCoverImage *m_cover = nullptr;
    ImdbRatingLabel *m_rating = nullptr;
    ElidedText *m_caption = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The rail: a horizontal list, left to right, scrolled only by the user.

class TopHeroSlider::Rail final : public QScrollArea
{
public:
    explicit Rail(QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("heroRail"));
        // Tab goes to the cards, not to the rail around them.
        setFocusPolicy(Qt::NoFocus);
        setLayoutDirection(Qt::LeftToRight);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        m_content = new QWidget;
        m_content->setAutoFillBackground(false);
        setWidget(m_content);
    }

    std::function<void(bool)> onHoverChanged;

    QWidget *content() const { return m_content; }

    // Lays the cards out in one line and sizes the content to fit. Three cards 150 wide land at 1,
    // 163 and 325, x ends at 487, and taking off the last gap and adding the edge pixel gives 476.
    // Without cards the width is 0.
    void placeCards(const QList<RailCard *> &cards, double cardWidth, double posterHeight)
    {
        // One pixel of room at the edges so that a card's frame is not cut off.
        int x = 1;
        int height = 0;
        for (RailCard *card : cards) {
            card->setMetrics(cardWidth, posterHeight);
            card->move(x, 1);
            x += card->width() + int(kCardGap);
            height = std::max(height, card->height() + 2);
        }
        const int width = cards.isEmpty() ? 0 : x - int(kCardGap) + 1;
        m_content->resize(width, height + int(kRailBottomSpace));
    }

protected:
    // Left and Right move along the cards as they are laid (left to right), Home and End to the ends.
    void keyPressEvent(QKeyEvent *event) override
    {
        QList<QWidget *> cards;
        for (QWidget *child :
             m_content->findChildren<QWidget *>(QStringLiteral("heroRailCard"), Qt::FindDirectChildrenOnly))
            cards.append(child);
        // Child order can change when widgets are raised, so the cards are put in the order of
        // their index before the key is applied.
        std::sort(cards.begin(), cards.end(), [](const QWidget *a, const QWidget *b) {
            return a->property("cardIndex").toInt() < b->property("cardIndex").toInt();
        });
        if (KeyboardNavigation::handleLineKey(event, cards, Qt::Horizontal, layoutDirection()))
            return;
        QScrollArea::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QScrollArea::enterEvent(event);
        if (onHoverChanged)
            onHoverChanged(true);
    }
    void leaveEvent(QEvent *event) override
    {
        QScrollArea::leaveEvent(event);
        if (onHoverChanged)
            onHoverChanged(false);
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // The wheel scrolls the rail sideways.
        const QPoint delta = event->angleDelta();
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = horizontalScrollBar();
        if (bar->maximum() <= bar->minimum()) {
            QScrollArea::wheelEvent(event);
            return;
        }
        // A usual notch down gives -120 and so moves the rail 120 to the right; setValue keeps the
        // result in range. The event is accepted even at either end, so the page around the rail
        // doesn't move there.
        bar->setValue(bar->value() - step);
        event->accept();
    }

private:
    QWidget *m_content = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The information panel: title, subtitle, pills and plot, right to left, scrolling vertically.

class TopHeroSlider::InfoPanel final : public QScrollArea
{
public:
    explicit InfoPanel(QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("heroInfoPanel"));
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        m_body = new InfoBody;
        m_body->setLayoutDirection(Qt::RightToLeft);
        setWidget(m_body);
    }

    void setItem(const HomeMediaItem &item)
    {
        m_body->setItem(item);
        verticalScrollBar()->setValue(0);
    }

    const InfoBody *body() const { return m_body; }

private:
    InfoBody *m_body = nullptr;
};

// ---------------------------------------------------------------------------------------------

TopHeroSlider::Geometry TopHeroSlider::geometryFor(double width, double windowWidth)
{
    const double w = std::isfinite(width) ? width : windowWidth;
    Geometry g;
    // For w = 1000 the compact branch gives inset 30, gap 10, panel 280 and rail room 1000 - 60 -
    // 10 - 280 = 650; five cards share it less four gaps, (650 - 48) / 5 = 120.4 each, and the
    // stage takes its minimum of 340.
    g.compact = w < 1180;
    g.sideInset = std::clamp(0.03 * w, 16.0, 40.0);
    g.cardsInView = g.compact ? 5 : 6;
    g.panelGap = g.compact ? 10 : 12;
    g.panelWidth = g.compact ? std::clamp(0.28 * w, 220.0, 320.0) : std::clamp(0.3 * w, 280.0, 440.0);
    g.railRoom = std::max(0.0, w - 2 * g.sideInset - g.panelGap - g.panelWidth);
    const double card = g.railRoom > 0 ? (g.railRoom - (g.cardsInView - 1) * kCardGap) / g.cardsInView : 120;
    // The lower limit makes the row overflow on narrow widths: at w = 600 the room is 334 and the
    // share 57.2, so five cards of 92 with their gaps need 508 and the rail scrolls.
    g.cardWidth = std::clamp(card, 92.0, 190.0);
    g.posterHeight = 1.5 * g.cardWidth;
    // Of the 44 pixels beyond the poster, placeCards uses 24 (6 above the caption, 2 for the
    // frame, 16 below), which leaves 20 for the caption's line. With cards at most 190 wide the
    // sum is at most 329, below the smallest stage height of 340, so the row never starts above
    // the stage.
    g.railHeight = 44 + 1.5 * g.cardWidth;
    g.height = g.compact ? std::clamp(0.32 * w, 340.0, 500.0) : std::clamp(0.29 * w, 380.0, 540.0);
    return g;
}

// The stage, rail and panel must exist before rebuildCards, which puts cards in the rail and lays
// out all three; the cards must exist before showSelection marks one. The state's signal is
// connected only after that, so it can't reach a half-built view.
TopHeroSlider::TopHeroSlider(QList<HomeMediaItem> items, ItemTap onItemTap, QWidget *parent)
    : QWidget(parent), m_state(new TopHeroSliderState(std::move(items), this)), m_onItemTap(std::move(onItemTap))
{
    setObjectName(QStringLiteral("topHeroSlider"));
    // The height follows the width; a fixed vertical policy would cap it at a hint taken for an
    // older width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_stage = new Stage(this);
    m_rail = new Rail(m_stage);
    m_rail->onHoverChanged = [this](bool hovering) { m_state->setHovering(hovering); };
    m_panel = new InfoPanel(m_stage);

    rebuildCards();
    showSelection();
    connect(m_state, &TopHeroSliderState::changed, this, &TopHeroSlider::showSelection);
    m_state->startAutoAdvance();
}

TopHeroSlider::~TopHeroSlider() = default;

// Replaces the titles in three steps: state, cards, view. The blocker's scope ends before
// rebuildCards, and showSelection is then called by hand in place of the signals held back.
void TopHeroSlider::setItems(QList<HomeMediaItem> items)
{
    {
        // The cards are made for the new titles before the selection is drawn on them.
        const QSignalBlocker quiet(m_state);
        m_state->setItems(std::move(items));
    }
    rebuildCards();
    showSelection();
    // Going from no titles to some, or back, changes heightForWidth between 0 and a real height,
    // so the layout has to ask again.
    updateGeometry();
}

void TopHeroSlider::rebuildCards()
{
    qDeleteAll(m_cards);
    m_cards.clear();
    const QList<HomeMediaItem> &items = m_state->items();
    for (int i = 0; i < items.size(); ++i) {
        auto *card = new RailCard(items[i], i, m_rail->content());
        card->onHover = [this, i] { m_state->selectFromHover(i); };
        card->onTap = [this, i] {
            m_state->selectNow(i);
            if (i >= m_state->items().size())
                return;
            // Item and callback are copied because the tap could call setItems, which replaces the
            // list and deletes this card together with the function now running.
            const HomeMediaItem item = m_state->items()[i];
            const ItemTap tap = m_onItemTap;
            if (tap)
                tap(item);
        };
        // Cards added to a rail already on screen stay hidden until shown explicitly.
        card->show();
        m_cards.append(card);
    }
    layoutStage();
}

void TopHeroSlider::showSelection()
{
    const int index = m_state->selectedIndex();
    // An index below 0 means nothing is selected: the stage goes with its rail and panel, and the
    // backdrops are cleared so that the next title appears without a cross-fade from an old one.
    m_stage->setVisible(index >= 0);
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setSelected(i == index);
    if (index < 0) {
        m_stage->clearBackground();
        return;
    }
    m_stage->setBackground(m_state->backgroundUrl());
    m_panel->setItem(m_state->items()[index]);
}

TopHeroSlider::Geometry TopHeroSlider::currentGeometry() const
{
    const QWidget *top = window();
    return geometryFor(width(), top ? top->width() : width());
}

void TopHeroSlider::layoutStage()
{
    if (m_state->items().isEmpty() || width() <= 0)
        return;
    const Geometry g = currentGeometry();
    const int stageHeight = int(std::lround(g.height));
    m_stage->setGeometry(0, 0, width(), stageHeight);
    // The bottom row hangs from the lower edge. At 1000 wide the stage is 340 and the row 224.6,
    // so it starts at 115; the rail spans 30 to 680 and the panel begins at 690, one gap further.
    const int rowTop = int(std::lround(g.height - g.railHeight));
    const int inset = int(std::lround(g.sideInset));
    const int panelWidth = int(std::lround(g.panelWidth));
    const int gap = int(std::lround(g.panelGap));
    const int railHeight = int(std::lround(g.railHeight));
    const int railWidth = std::max(0, width() - 2 * inset - gap - panelWidth);
    m_rail->setGeometry(inset, rowTop, railWidth, railHeight);
    m_panel->setGeometry(width() - inset - panelWidth, rowTop, panelWidth, railHeight);
    m_rail->placeCards(m_cards, g.cardWidth, g.posterHeight);
}

QSize TopHeroSlider::sizeHint() const
{
    const int w = parentWidget() ? parentWidget()->width() : 1280;
    return QSize(w, heightForWidth(w));
}

QSize TopHeroSlider::minimumSizeHint() const
{
    return QSize(0, 0);
}

int TopHeroSlider::heightForWidth(int width) const
{
    // No titles, no height, not even the space below, so an empty slider leaves no gap of its own.
    if (m_state->items().isEmpty())
        return 0;
    // At 1000 wide this is 340 + 10 = 350, while layoutStage gives the stage only the 340.
    return int(std::lround(geometryFor(width, width).height + kSpaceBelow));
}

void TopHeroSlider::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_state->setHovering(true);
}

void TopHeroSlider::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_state->setHovering(false);
}

void TopHeroSlider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutStage();
}
