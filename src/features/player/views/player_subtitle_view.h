#pragma once

#include <QColor>
#include "ui/theme/app_theme.h"
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// The current subtitle text over the picture, centred inside insets from the page's edges, in the
// player's style. Plain text, never markup; clicks pass through it.
class PlayerSubtitleView final : public QWidget
{
public:
    struct Style
    {
        bool visible = false;
        QColor color = AppTheme::color(AppTheme::Colors::onSurface);
        QColor background = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x80));
        double size = 28.96;
        std::optional<QString> family;
    };

    explicit PlayerSubtitleView(QWidget *parent = nullptr);
    void setText(const QString &text);
    void setStyle(const Style &style);
    // Moves the text's bottom inset (0..150), over 100 ms or at once.
    void setBottomInset(int bottom, bool animated);
    // Keeps the text above this much of the page's bottom, above the controls while they show (0
    // when they hide).
    void setLift(int lift, bool animated);
    // Where the picture stands in the view (the whole view when it fills it, or before it is known).
    void setPicture(const QRect &picture);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Where the text is drawn now, empty when nothing is shown.
    QRect textRect() const;
    // The text's box: its size, where it is not yet placed.
    QSize boxSize() const;
    // Where the bottom of a box of height h stands for the inset, the lift and the picture now set:
    // the box stands wholly in the band under the picture when it fits there at the inset, else
    // wholly in the picture, the inset measured from the picture's bottom edge (and from the top of
    // the controls while they show); never beyond the view's top.
    int placedBottom(int h) const;
    void refresh();
    // Moves the text from where it stands (its bottom `from` above the view's bottom edge) to the
    // place now asked for.
    void follow(int from, bool animated);
    // How far above the view's bottom edge the text's bottom stands now.
    int shownDistance() const;
    QFont textFont() const;
    QString m_text;
    Style m_style;
    int m_bottom = 10;
    int m_lift = 0;
    QRect m_picture;
    // While the text moves: where its bottom stands, above the view's bottom edge.
    int m_shown = 10;
    // Deletes itself when it ends.
    QPointer<QVariantAnimation> m_move;
};
