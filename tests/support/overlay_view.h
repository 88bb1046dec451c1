#pragma once

#include <QList>
#include <QWidget>

// The overlays a window shows, read from its overlay layer's widgets: each open overlay is a
// barrier over the window holding its content, stacked in the order they opened (the last one on
// top). One that closes lets clicks through while it plays its way out, and no longer counts.
namespace OverlayView {

inline QList<QWidget *> openBarriers(const QWidget *host)
{
    QList<QWidget *> open;
    for (QWidget *barrier :
         host->findChildren<QWidget *>(QStringLiteral("overlayBarrier"), Qt::FindDirectChildrenOnly)) {
        if (!barrier->testAttribute(Qt::WA_TransparentForMouseEvents))
            open.append(barrier);
    }
    return open;
}

inline int openCount(const QWidget *host)
{
    return int(openBarriers(host).size());
}

// The content of the overlay on top; nullptr when none is open.
inline QWidget *topContent(const QWidget *host)
{
    const QList<QWidget *> open = openBarriers(host);
    if (open.isEmpty())
        return nullptr;
    return open.last()->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace OverlayView
