#include "ui/width_fitted_scroll_area.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>

WidthFittedScrollArea::WidthFittedScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click still lets the keys scroll the page; Tab goes to the controls on it, not to the page.
    setFocusPolicy(Qt::ClickFocus);
}

void WidthFittedScrollArea::setContent(QWidget *content)
{
    if (content && content == widget()) {
        fitContent();
        return;
    }
    // The old content is deleted where it stands: taking it out of the view first would move its
    // whole tree out of the window and restyle every widget in it just before it goes.
    delete widget();
    // Given the view's width first, the content is not sized to its full size hint on the way in
    // (fitContent below sizes it for that width).
    if (content && !content->testAttribute(Qt::WA_Resized))
        content->resize(viewport()->width(), viewport()->height());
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
