/*
 * Gathers what the panel screens share for layout: a row that wraps its controls, the placing of
 * dialogs, and helpers that swap the content of holders and lists. PanelWrapRow uses no QLayout;
 * its size hints and its placing both go through arrange, so the height it reports matches the
 * rows it lays out.
 */
#include "features/account/views/panel_screen.h"

#include "ui/theme/app_theme.h"
#include "ui/width_fitted_scroll_area.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

// --- PanelWrapRow ---

PanelWrapRow::PanelWrapRow(int spacing, QWidget *parent) : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PanelWrapRow::addControl(QWidget *control)
{
    control->setParent(this);
    // setParent hides a widget, so the control has to be shown again explicitly.
    control->show();
    m_controls.append(control);
    updateGeometry();
    arrange(width(), true);
}

// Walks the controls once, measuring from the starting edge and mirroring x only when placing. At
// width 300 with spacing 10, controls 120, 120 and 100 px wide and 30 px high go to x 180 and 50
// in the first right-to-left row; the third would end at 360, so it wraps to y 40, x 200. The
// result is 70.
int PanelWrapRow::arrange(int width, bool place) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, lineHeight = 0;
    for (QWidget *control : m_controls) {
        const QSize hint = control->sizeHint().expandedTo(control->minimumSizeHint());
        const int w = std::min(hint.width(), std::max(1, width));
        // The x > 0 test keeps a control as wide as the row from wrapping away from an empty row
        // and leaving a gap above it.
        if (x > 0 && x + w > width) {
            y += lineHeight + m_spacing;
            x = 0;
            lineHeight = 0;
        }
        if (place)
            control->setGeometry(rtl ? width - x - w : x, y, w, hint.height());
        x += w + m_spacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight;
}

int PanelWrapRow::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize PanelWrapRow::sizeHint() const
{
    int w = 0;
    for (QWidget *control : m_controls)
        w += control->sizeHint().width() + m_spacing;
    w = std::max(0, w - m_spacing);
    return QSize(w, heightForWidth(w));
}

QSize PanelWrapRow::minimumSizeHint() const
{
    int w = 0;
    for (QWidget *control : m_controls)
        w = std::max(w, control->sizeHint().width());
    return QSize(w, heightForWidth(w));
}

void PanelWrapRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

// A LayoutRequest arrives when a control's size hint changes; with no QLayout here, the row must
// place its controls again itself.
bool PanelWrapRow::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange)
        arrange(width(), true);
    return QWidget::event(event);
}

// --- dialogs and paging ---

OverlayOptions panelDialogOptions(QWidget *content, int maxWidth)
{
    OverlayOptions o = OverlayOptions::dialog();
    o.barrierColor = QColor::fromRgba(AppTheme::Colors::dialogBarrier);
    o.dismissResult = QVariant();
    QPointer<QWidget> target(content);
    // In a 1000 x 700 area with maxWidth 560 the frame is 944 x 652 and the card's left edge is 28
    // + (944 - 560) / 2 = 220. The QPointer lets this run after the content is gone, using the
    // hint alone.
    o.geometry = [target, maxWidth](const QRect &area, const QSize &hint) {
        const QRect frame = area.adjusted(28, 24, -28, -24);
        const int w = std::max(0, std::min(maxWidth, frame.width()));
        int h = hint.height();
        if (target && target->hasHeightForWidth())
            h = std::max(h, target->heightForWidth(w));
        h = std::min(h, frame.height());
        return QRect(frame.left() + (frame.width() - w) / 2, frame.top() + (frame.height() - h) / 2, w, h);
    };
    return o;
}

void panelMakeTransparent(QAbstractScrollArea *area)
{
    area->setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; border: none; }"));
    area->viewport()->setAutoFillBackground(false);
    area->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
}

// Deletes at once, so no pointer to a held widget may be used afterwards. A nested layout is its
// own item: it is emptied first, then deleted as the item.
void panelClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        if (QLayout *inner = item->layout())
            panelClearLayout(inner);
        delete item;
    }
}

void panelReplaceContent(QLayout *holder, QWidget *view)
{
    panelClearLayout(holder);
    holder->addWidget(view);
}

// The scroll value must be read before setContent, since new content can move the bar.
void panelReplaceListContent(WidthFittedScrollArea *list, QWidget *content)
{
    const int value = list->verticalScrollBar()->value();
    list->setContent(content);
    // The scroll area paints its content's background; the card beneath shows through instead.
    content->setAutoFillBackground(false);
    list->verticalScrollBar()->setValue(value);
}

int panelRemainingScroll(const QScrollBar *bar)
{
    return bar ? std::max(0, bar->maximum() - bar->value()) : 0;
}
