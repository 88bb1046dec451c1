#pragma once

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

// A right-to-left window on the page background holding one column, for the account screens'
// window tests.
inline QVBoxLayout *preparePanelWindow(QWidget &window, int margin = 24)
{
    window.setLayoutDirection(Qt::RightToLeft);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::Colors::pageBackground));
    window.setPalette(pal);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(margin, margin, margin, margin);
    return column;
}
