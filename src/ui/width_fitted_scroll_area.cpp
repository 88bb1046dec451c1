#include "ui/width_fitted_scroll_area.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>

WidthFittedScrollArea::WidthFittedScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void WidthFittedScrollArea::setContent(QWidget *content)
{
    if (QWidget *old = takeWidget()) {
        old->removeEventFilter(this);
        delete old;
    }
    setWidget(content);
    if (content)
        content->installEventFilter(this);
    fitContent();
}

void WidthFittedScrollArea::fitContent()
{
    QWidget *content = widget();
    if (!content)
        return;
    const int width = viewport()->width();
    int height = content->minimumSizeHint().height();
    if (QLayout *layout = content->layout()) {
        layout->activate();
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    }
    // A short page still fills the view (so a centred card stays centred).
    height = std::max(height, viewport()->height());
    if (content->size() != QSize(width, height))
        content->resize(width, height);
}

void WidthFittedScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitContent();
}

bool WidthFittedScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitContent();
    return QScrollArea::eventFilter(watched, event);
}
