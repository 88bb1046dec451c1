#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

class ShapedLine;

// What the poster tile and the updated-series card draw alike.
namespace CardParts {

inline constexpr qreal kPosterRadius = 12;

// The hover frame: a one-pixel line around the poster box, its colour blended from transparent to
// amber by t (0..1).
inline void paintHoverFrame(QPainter &p, const QRectF &posterBox, qreal t, QRgb amber)
{
    if (t <= 0)
        return;
    QColor c = QColor::fromRgba(amber);
    c.setAlphaF(c.alphaF() * qBound(0.0, t, 1.0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(posterBox.adjusted(0.5, 0.5, -0.5, -0.5), kPosterRadius + 1, kPosterRadius + 1);
    p.restore();
}

// A one-line caption centred in rect, cut with an ellipsis, laid out left to right.
void paintCaption(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color);
// The same, shaped once in line and drawn from it until the text, font or box changes.
void paintCaption(QPainter &p, ShapedLine &line, const QRectF &rect, const QString &text, const QFont &font,
                  const QColor &color);

} // namespace CardParts
