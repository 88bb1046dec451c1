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
    // Lifts the text by this much more, above the controls while they show (0 when they hide).
    void setLift(int lift, bool animated);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Where the text is drawn now, empty when nothing is shown.
    QRect textRect() const;
    void refresh();
    // Moves the text to the inset and lift now asked for.
    void follow(bool animated);
    QFont textFont() const;
    QString m_text;
    Style m_style;
    int m_bottom = 10;
    int m_lift = 0;
    // Where the text's bottom stands now, above the page's bottom edge (moves towards m_bottom + m_lift).
    int m_shown = 10;
    // Deletes itself when it ends.
    QPointer<QVariantAnimation> m_move;
};
