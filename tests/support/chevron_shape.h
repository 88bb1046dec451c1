#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

// Which way a chevron drawn in a widget points: -1 left, +1 right, 0 when no chevron is found.
// The glyph's bright pixels on its middle row (the tip) lie on the side it points to.
namespace ChevronShape {

inline int direction(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    const auto brightXs = [&image](int y) {
        QList<int> xs;
        for (int x = 4; x < image.width() - 4; ++x)
            if (image.pixelColor(x, y).lightness() > 180)
                xs.append(x);
        return xs;
    };
    int top = -1, bottom = -1;
    for (int y = 4; y < image.height() - 4; ++y) {
        if (!brightXs(y).isEmpty()) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0 || bottom - top < 4)
        return 0;
    const QList<int> tip = brightXs((top + bottom) / 2), end = brightXs(top);
    if (tip.isEmpty() || end.isEmpty())
        return 0;
    return tip.constFirst() < end.constFirst() ? -1 : +1;
}

} // namespace ChevronShape
