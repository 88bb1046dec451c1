#pragma once

#include "core/async/completion.h"
#include "ui/theme/app_theme.h"

#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>

class OverlayLayer;

// How an overlay (dialog, bottom sheet, menu) sits over the window and comes and goes.
struct OverlayOptions
{
    // Drawn over the whole window below the content.
    QColor barrierColor = AppTheme::color(AppTheme::withAlpha(AppTheme::Colors::scrim, 0x8A));
    // The barrier's accessible name (what a screen reader says to close it).
    QString barrierLabel;
    // A click on the barrier (or Escape) closes the overlay with dismissResult.
    bool barrierDismissible = true;
    QVariant dismissResult;
    // Asked before the barrier (or Escape) closes a dismissible overlay: false keeps it open for
    // now (the content has a request of its own on its way). Without it, always true.
    std::function<bool()> mayDismiss;

    // The transition: the content fades in (when fade), slides from slideFrom × its own height
    // (negative: from above) and scales from scaleFrom, on curveIn; the reverse on curveOut. The
    // barrier fades with it.
    std::chrono::milliseconds transitionDuration{150};
    bool fade = true;
    double slideFrom = 0.0;
    double scaleFrom = 1.0;
    QEasingCurve curveIn = QEasingCurve(QEasingCurve::OutCubic);
    QEasingCurve curveOut = QEasingCurve(QEasingCurve::InCubic);

    // Where the content goes inside the window's rectangle, given its size hint. The default
    // centres it, inside margins of 40 × 24.
    std::function<QRect(const QRect &area, const QSize &hint)> geometry;

    // Presets: a centred dialog, and a sheet at the bottom edge (up to maxWidth wide, sliding up).
    static OverlayOptions dialog();
    static OverlayOptions bottomSheet(int maxWidth = 640);
    static QRect centred(const QRect &area, const QSize &hint);
};

// The layer of overlays inside one window: dialogs, bottom sheets and menus over the pages and
// the message bar. open() returns the awaitable answer; the content closes itself with
// OverlayHost::closeOverlay(this, answer), and the barrier closes it with the options' dismiss
// result. Every overlay is answered exactly once (an empty QVariant when the window goes away).
//
//   QVariant choice = co_await OverlayHost::of(this)->open(sheet, OverlayOptions::bottomSheet());
class OverlayHost final : public QWidget
{
    Q_OBJECT
public:
    // The host of widget's window, made on first use.
    static OverlayHost *of(QWidget *widget);
    ~OverlayHost() override;

    // Shows content (the host takes ownership) over everything open so far.
    ResultCompletion open(QWidget *content, OverlayOptions options = OverlayOptions::dialog());
    // Closes the overlay that holds content: answers result at once, then plays the way out and
    // deletes the content. False when content is not an open overlay.
    bool close(QWidget *content, const QVariant &result = {});
    // Closes the overlay that holds widget (or one of its ancestors).
    static bool closeOverlay(QWidget *widget, const QVariant &result = {});
    // Closes the top overlay as its barrier would (only when it is dismissible).
    bool dismissTop();

Q_SIGNALS:
    void overlaysChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayHost(QWidget *window);
    friend class OverlayLayer;
    void layerGone(OverlayLayer *layer);
    OverlayLayer *layerOf(const QWidget *content) const;
    void updateVisibility();

    QList<QPointer<OverlayLayer>> m_layers; // bottom to top, open and closing ones
};
