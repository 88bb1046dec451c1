#pragma once

#include <QImage>
#include <QRgb>
#include <QWidget>

// What a painted widget shows, read from its pixels: the widget alone (no background, no
// children) drawn on a transparent image, so where it paints nothing the alpha stays 0.
inline QImage paintedAlone(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The opacity the widget painted a point with: the alpha of that pixel (of an opaque colour).
inline double paintedOpacity(QWidget *widget, QPoint at)
{
    return qAlpha(paintedAlone(widget).pixel(at)) / 255.0;
}

// How many pixels the widget paints in exactly this colour (a glyph's or an icon's fully covered
// pixels come out in the colour they are drawn in).
inline int pixelsOfColor(QWidget *widget, QRgb color)
{
    const QImage image = paintedAlone(widget).convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color;
    return count;
}
