#pragma once

#include <QColor>

// What the panel kit's sources paint with; not part of the kit that the screens use.
namespace PanelPaint {
inline QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}
} // namespace PanelPaint
