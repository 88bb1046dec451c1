#pragma once

#include <QColor>

// What the panel kit's sources paint with; not part of the kit that the screens use.
namespace PanelPaint {
inline QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// The colour a share t (0 … 1) of the way from a to b, alpha included.
inline QColor mixColors(const QColor &a, const QColor &b, double t)
{
    const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}
} // namespace PanelPaint
