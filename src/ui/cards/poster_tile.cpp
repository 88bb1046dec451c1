/*
 * Shows one media item as a poster card. The constructor and setItem() derive the caption, rating
 * text and picture address from the item, layoutChildren() places the cover and the rating on it,
 * and paintEvent() draws the frame and caption around those child widgets. Pointer events drive
 * the hover tween and the pressed flag, and a left click and the keyboard route both end in tap().
 */
#include "ui/cards/poster_tile.h"

#include "ui/keyboard_navigation.h"
#include "ui/theme/app_theme.h"
#include "ui/cards/card_parts.h"
#include "ui/cards/imdb_rating_label.h"
#include "ui/cards/network_cover_image.h"
#include "ui/cards/top_hero_slider_parts.h"
#include "ui/motion.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int kFrame = 1;
constexpr int kRatingInset = 10;
} // namespace

// Members initialise in the header's order, so m_cover already exists when it becomes the parent
// of m_rating. The item is read by several initialisers and therefore not moved from.
PosterTile::PosterTile(HomeMediaItem item, std::function<void()> onTap, double width, double posterHeight,
                       QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_width(width), m_posterHeight(posterHeight),
      m_caption(titleWithRelease(item)),
      m_cover(new NetworkCoverImage(item.posterUrl, CornerRadii::all(CardParts::kPosterRadius), nullptr,
                                    Qt::AlignCenter, this)),
      m_rating(new ImdbRatingLabel(ratingTextOf(item), m_cover)),
      m_hover(new Motion::Tween(0.0, std::chrono::milliseconds(kHoverMs), Motion::easeOutCubic(), this))
{
    setObjectName(QStringLiteral("posterTile"));
    setAccessibleName(m_caption);
    // The rectangle is a callback, so it follows the current width; it covers the poster and
    // leaves the caption out. The radius is one more than the cover's because the cover sits one
    // frame pixel further in.
    KeyboardNavigation::makeTappable(
        this, [this] { tap(); }, CardParts::kPosterRadius + 1,
        [this] { return QRect(0, 0, this->width(), qRound(m_posterHeight)); });
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, false);
    m_cover->setBottomShade(0, 0xC8);
    // Presses pass through the cover and the rating inside it, so the tile itself receives them.
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_hover, &Motion::Tween::valueChanged, this, [this] { update(); });
    // Qt holds back the resize event of a widget not yet shown, so the children are placed by hand
    // here.
    setFixedSize(sizeHint());
    layoutChildren();
}

PosterTile::~PosterTile() = default;

void PosterTile::setItem(const HomeMediaItem &item, std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    m_caption = titleWithRelease(item);
    setAccessibleName(m_caption);
    m_rating->setText(ratingTextOf(item));
    m_cover->setImageUrl(item.posterUrl);
    // A press begun on the previous item must not become a click on the new one.
    m_pressed = false;
    m_hover->jump(0.0);
    // The new rating text may need a label of another width.
    layoutChildren();
    update();
}

QString PosterTile::titleWithRelease(const HomeMediaItem &item)
{
    return HeroSliderParts::titleWithRelease(item);
}

QString PosterTile::ratingTextOf(const HomeMediaItem &item)
{
    return item.ratingText ? *item.ratingText : QStringLiteral("-/10");
}

QSize PosterTile::sizeHint() const
{
    return QSize(qMax(1, qRound(m_width)), qRound(m_posterHeight) + kCaptionGap + kCaptionHeight);
}

void PosterTile::layoutChildren()
{
    // With a 160 pixel wide tile and a poster height of 240 the cover is 158 x 238 at (1, 1). The
    // rating is the cover's child, so its position counts from the cover's corner.
    const QRect poster(kFrame, kFrame, width() - 2 * kFrame, qRound(m_posterHeight) - 2 * kFrame);
    m_cover->setGeometry(poster);
    const QSize r = m_rating->sizeHint();
    // The lower left corner of the poster, whatever the layout direction.
    m_rating->setGeometry(kRatingInset, poster.height() - kRatingInset - r.height(), r.width(), r.height());
}

void PosterTile::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void PosterTile::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRectF posterBox(0, 0, width(), qRound(m_posterHeight));
    CardParts::paintHoverFrame(p, posterBox, m_hover->value(), kHoverBorder);
    const QRectF captionBox(0, posterBox.bottom() + kCaptionGap, width(), kCaptionHeight);
    const QFont font = AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 500);
    // A repaint that stays a line's height away from the caption (the strip a scroll uncovers
    // across the poster) draws no glyphs: drawn only to be clipped away, they cost more than the
    // rest of the card.
    const qreal reach = QFontMetricsF(font).height();
    if (!event->rect().intersects(captionBox.adjusted(0, -reach, 0, reach).toAlignedRect()))
        return;
    CardParts::paintCaption(p, m_captionLine, captionBox, m_caption, font, AppTheme::color(AppTheme::Colors::text));
}

void PosterTile::enterEvent(QEnterEvent *event)
{
    m_hover->set(1.0);
    update();
    QWidget::enterEvent(event);
}

void PosterTile::leaveEvent(QEvent *event)
{
    m_pressed = false;
    m_hover->set(0.0);
    update();
    QWidget::leaveEvent(event);
}

void PosterTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PosterTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both fall on the card, caption included. The flag is cleared before
    // tap(), because the callback may remove the tile.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) {
        event->accept();
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PosterTile::tap()
{
    if (m_onTap) {
        // The callback may remove this tile (a rebuild); keep a copy of it.
        auto onTap = m_onTap;
        onTap();
    }
}
