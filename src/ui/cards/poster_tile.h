#pragma once

#include "core/models/home_models.h"
#include "ui/shaped_line.h"
#include "ui/theme/app_theme.h"

#include <QWidget>
#include <functional>

class NetworkCoverImage;
class ImdbRatingLabel;
namespace Motion {
class Tween;
}

// The poster card of the rails, the archive grid, the watchlist and the related titles: the poster
// (network picture with a shade and the rating in its lower left corner) inside a one-pixel frame
// that turns amber while the pointer is over the card, and below it the caption in one line.
// A click anywhere on the card calls onTap, and so do Return and Space while the card holds the
// focus (Tab reaches it; it wears the focus ring). The caption is painted; screen readers get it as
// the card's accessible name, and the card as a button.
class PosterTile final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCaptionGap = 8;
    static constexpr int kCaptionHeight = 24;
    static constexpr int kHoverMs = 300;
    static constexpr QRgb kHoverBorder = AppTheme::Colors::highlight;

    PosterTile(HomeMediaItem item, std::function<void()> onTap, double width, double posterHeight,
               QWidget *parent = nullptr);
    ~PosterTile() override;

    // The caption: the title, with the trimmed release year after one blank unless the item has a
    // season or episode label, has no year, or the title already holds it.
    static QString titleWithRelease(const HomeMediaItem &item);
    // The rating text shown ("-/10" when the item has none).
    static QString ratingTextOf(const HomeMediaItem &item);

    // Shows another item in the same card (a view that reuses its cards as it scrolls): its
    // caption, rating and poster, with onTap for its clicks; not hovered, not pressed.
    void setItem(const HomeMediaItem &item, std::function<void()> onTap);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void tap();
    void layoutChildren();

    std::function<void()> m_onTap;
    double m_width;
    double m_posterHeight;
    QString m_caption;
    ShapedLine m_captionLine;
    bool m_pressed = false;
    NetworkCoverImage *m_cover;
    ImdbRatingLabel *m_rating;
    Motion::Tween *m_hover;
};
