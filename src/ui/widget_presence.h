#pragma once

#include "core/async/screen_presence.h"

class QWidget;

// A widget's presence on screen, for what lives apart from it (a paged list, a screen's state): a
// child of the widget, gone with it. On screen while the widget is visible with all its parents;
// each show is told once the layout of the show is done (after the events the show queued).
class WidgetPresence final : public ScreenPresence
{
    Q_OBJECT
public:
    explicit WidgetPresence(QWidget *widget);

    bool onScreen() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
};
