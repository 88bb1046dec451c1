#pragma once

#include "ui/browse_painted.h"
#include "run_task.h"

#include <QImage>
#include <QString>
#include <QWidget>

// How the one-line texts of the browse cards are drawn, for the tests of the direction they read in.

// Where a widget paints: the pixels that differ from the black it was painted on.
inline QImage inkOf(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage ink(image.size(), QImage::Format_Mono);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink.setPixel(x, y, image.pixel(x, y) == qRgb(0, 0, 0) ? 0 : 1);
    return ink;
}

// The line of that name below root once it shows with a width; nullptr when none did in time.
inline BrowseParts::OneLineText *shownLine(QWidget *root, const QString &name)
{
    BrowseParts::OneLineText *shown = nullptr;
    if (!TestTasks::waitUntil([&] {
            shown = root->findChild<BrowseParts::OneLineText *>(name);
            return shown && shown->isVisible() && shown->width() > 0;
        }))
        return nullptr;
    return shown;
}
