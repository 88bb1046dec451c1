/*
 * Lays out a titled row of picture cards, each with an episode badge, a season badge, a rating and
 * a caption. The rail owns the titles and gives LazyTileRow a factory that builds the card for an
 * index. A tap travels from the card through the factory's lambda, which looks the title up by
 * that index and hands a copy to onItemTap. The card width follows the rail's width and is sent to
 * the row again on each resize; static functions choose the width, the picture and the badge
 * texts.
 */
#include "features/home/views/updated_series_rail.h"

#include "ui/theme/app_theme.h"
#include "ui/cards/card_parts.h"
#include "ui/cards/imdb_rating_label.h"
#include "features/home/views/lazy_tile_row.h"
#include "ui/cards/network_cover_image.h"
#include "ui/cards/poster_tile.h"
#include "features/home/views/rail_header_parts.h"
#include "ui/keyboard_navigation.h"
#include "ui/motion.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kCaptionGap = 8;
constexpr int kCaptionHeight = 24;
constexpr int kBadgeInset = 10;

// `_Badge`: a rounded label with its text centred.
class Badge final : public QWidget
{
public:
    Badge(const QString &label, QColor background, QColor textColor, QWidget *parent)
        : QWidget(parent), m_label(label), m_background(background), m_text(textColor)
    {
        setObjectName(QStringLiteral("badge"));
        setAccessibleName(label);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The label has no setter, so one measurement fixes the size; place() relies on it to put
        // the badge in its corner.
        setFixedSize(sizeHint());
    }
    QString label() const { return m_label; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return QSize(fm.horizontalAdvance(m_label) + 16, 24);
    }
    // Hides QWidget::font, so measuring and painting use this same font and setFont on the badge
    // has no effect on its text.
    QFont font() const { return AppTheme::font(AppTheme::TextRole::labelMedium, 12, 600); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        p.drawRoundedRect(QRectF(rect()), 7, 7);
        p.setFont(font());
        p.setPen(m_text);
        QTextOption option(Qt::AlignCenter);
        // Fixes the paragraph direction, so a label mixing Persian words with digits is ordered
        // from the right.
        option.setTextDirection(Qt::RightToLeft);
        p.drawText(QRectF(rect()), m_label, option);
    }

private:
    QString m_label;
    QColor m_background;
    QColor m_text;
};

// `_UpdatedSeriesCard`.
class UpdatedSeriesCard final : public QWidget
{
public:
    UpdatedSeriesCard(const HomeMediaItem &item, double width, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_title(item.title), m_onTap(std::move(onTap)),
          m_cover(new NetworkCoverImage(UpdatedSeriesRail::pictureUrlOf(item),
                                        CornerRadii::all(CardParts::kPosterRadius), nullptr,
                                        Qt::AlignTop | Qt::AlignHCenter, this)),
          m_hover(new Motion::Tween(0.0, std::chrono::milliseconds(PosterTile::kHoverMs), Motion::easeOutCubic(), this))
    {
        setObjectName(QStringLiteral("updatedSeriesCard"));
        setAccessibleName(m_title);
        setCursor(Qt::PointingHandCursor);
        // this->width() is spelled out because the constructor's width parameter hides the method,
        // and the lambda must read the card's present width.
        KeyboardNavigation::makeTappable(
            this,
            [this] {
                if (m_onTap) {
                    // Calls a copy: if the tap leads to this card being deleted, m_onTap goes with
                    // it while the copy is still running.
                    auto onTap = m_onTap;
                    onTap();
                }
            },
            CardParts::kPosterRadius + 1,
            [this] { return QRect(0, 0, this->width(), UpdatedSeriesRail::kPictureHeight); });
        m_cover->setBottomShade(0, 0xC8);
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_episode = new Badge(UpdatedSeriesRail::episodeBadgeOf(item), AppTheme::color(AppTheme::Colors::primary),
                              AppTheme::color(AppTheme::Colors::badgeDark), m_cover);
        m_episode->setObjectName(QStringLiteral("episodeBadge"));
        m_season = new Badge(UpdatedSeriesRail::seasonBadgeOf(item),
                             AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::surface, 0xE6)),
                             AppTheme::color(AppTheme::Colors::onSurface), m_cover);
        m_season->setObjectName(QStringLiteral("seasonBadge"));
        m_rating = new ImdbRatingLabel(PosterTile::ratingTextOf(item), m_cover);
        connect(m_hover, &Motion::Tween::valueChanged, this, [this] { update(); });
        setFixedSize(qMax(1, int(std::lround(width))),
                     UpdatedSeriesRail::kPictureHeight + kCaptionGap + kCaptionHeight);
        // resizeEvent comes only once the card is shown, so the children are placed here too; all
        // of them must have been created by now.
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF pictureBox(0, 0, width(), UpdatedSeriesRail::kPictureHeight);
        CardParts::paintHoverFrame(p, pictureBox, m_hover->value(), PosterTile::kHoverBorder);
        CardParts::paintCaption(p, QRectF(0, pictureBox.bottom() + kCaptionGap, width(), kCaptionHeight), m_title,
                                AppTheme::font(AppTheme::TextRole::bodyMedium, 14, 500),
                                AppTheme::color(AppTheme::Colors::text));
    }

    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        m_hover->set(1.0);
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        m_pressed = false;
        m_hover->set(0.0);
        update();
        QWidget::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Every button is accepted, so the release comes back here too, but only a left press can
        // become a click.
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (click && m_onTap) {
            auto onTap = m_onTap;
            onTap();
        }
    }

private:
    void place()
    {
        // The picture leaves a one-pixel border for the hover frame. Badges and rating are
        // children of the cover, so they are placed in its coordinates: on a card 300 wide the
        // picture is 298, a badge 60 wide goes to x = 298 - 10 - 60 = 228, the episode at y = 10
        // and the season at y = 10 + 24 + 6 = 40.
        const QRect picture(1, 1, width() - 2, UpdatedSeriesRail::kPictureHeight - 2);
        m_cover->setGeometry(picture);
        // The badges sit in the top right corner, one above the other; the rating in the lower left.
        const QSize e = m_episode->size();
        const QSize s = m_season->size();
        m_episode->move(picture.width() - kBadgeInset - e.width(), kBadgeInset);
        m_season->move(picture.width() - kBadgeInset - s.width(), kBadgeInset + e.height() + 6);
        const QSize r = m_rating->sizeHint();
        m_rating->setGeometry(kBadgeInset, picture.height() - kBadgeInset - r.height(), r.width(), r.height());
    }

    QString m_title;
    std::function<void()> m_onTap;
    NetworkCoverImage *m_cover;
    Badge *m_episode = nullptr;
    Badge *m_season = nullptr;
    ImdbRatingLabel *m_rating = nullptr;
    Motion::Tween *m_hover;
    bool m_hovered = false;
    bool m_pressed = false;
};

double usableWidth(double width)
{
    return std::isfinite(width) ? width : 0.0;
}

} // namespace

double UpdatedSeriesRail::visibleCardCount(double width)
{
    return usableWidth(width) >= 1080 ? 4.5 : 3.6;
}

double UpdatedSeriesRail::cardWidthFor(double width)
{
    const double w = usableWidth(width);
    const double n = visibleCardCount(w);
    // A row showing n cards has n - 1 gaps, the cut-off last card included; without a usable width
    // the card is 380. At 900 wide, 900 / 3.6 = 250 is below the lower limit even before gaps are
    // taken off, so the card is 260 and fewer than 3.6 are seen.
    const double card = w > 0 ? (w - (n - 1) * kGap) / n : 380.0;
    return std::clamp(card, 260.0, 420.0);
}

QString UpdatedSeriesRail::pictureUrlOf(const HomeMediaItem &item)
{
    if (item.backdropUrl && !item.backdropUrl->trimmed().isEmpty())
        return *item.backdropUrl;
    return item.posterUrl;
}

QString UpdatedSeriesRail::episodeBadgeOf(const HomeMediaItem &item)
{
    // Only an absent label gets the dash text; a label that is present but empty is passed on as
    // it is.
    return item.episodeLabel ? *item.episodeLabel : QStringLiteral("قسمت -");
}

QString UpdatedSeriesRail::seasonBadgeOf(const HomeMediaItem &item)
{
    return item.seasonLabel ? *item.seasonLabel : QStringLiteral("فصل -");
}

UpdatedSeriesRail::UpdatedSeriesRail(const QString &title, QList<HomeMediaItem> items,
                                     std::function<void(const HomeMediaItem &)> onItemTap, QWidget *parent)
    : QWidget(parent), m_title(title), m_items(std::move(items)), m_onItemTap(std::move(onItemTap)),
      m_row(new LazyTileRow(this))
{
    setObjectName(QStringLiteral("updatedSeriesRail"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    column->addWidget(new RailHeaderParts::ElidedTitle(m_title, this));
    m_row->setFixedHeight(kListHeight);
    column->addWidget(m_row);
    m_row->setModel(int(m_items.size()), [this](int index, QWidget *parent) -> QWidget * {
        auto onTap = [this, index] {
            // The index is checked at tap time, and the title and callback are copied so that both
            // outlive whatever the callback does to the rail.
            if (m_onItemTap && index < m_items.size()) {
                auto onItemTap = m_onItemTap;
                const HomeMediaItem tapped = m_items.at(index);
                onItemTap(tapped);
            }
        };
        return new UpdatedSeriesCard(m_items.at(index), cardWidth(), onTap, parent);
    });
    // The rail has not been laid out yet, so this width is provisional and resizeEvent sends the
    // real one. The height must equal the card's own fixed height.
    m_row->setTileSize(cardWidth(), kPictureHeight + kCaptionGap + kCaptionHeight, kGap);
}

UpdatedSeriesRail::~UpdatedSeriesRail() = default;

double UpdatedSeriesRail::cardWidth() const
{
    return cardWidthFor(width());
}

void UpdatedSeriesRail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_row->setTileSize(cardWidth(), kPictureHeight + kCaptionGap + kCaptionHeight, kGap);
}
