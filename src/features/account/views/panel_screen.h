#pragma once

#include "core/models/session.h"
#include "ui/overlay_host.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QAbstractScrollArea;
class QLayout;
class QScrollBar;
class WidthFittedScrollArea;

// Whether a screen's parameters let it ask the service: a valid session and a service to ask.
template<typename Params>
bool panelCanAsk(const Params &params)
{
    return params.session && params.session->isValid() && params.api;
}

// Controls that wrap into as many rows as they need, laid out right to left (the first at the
// right edge), each row aligned to the right.
class PanelWrapRow : public QWidget
{
    Q_OBJECT
public:
    explicit PanelWrapRow(int spacing = 10, QWidget *parent = nullptr);
    // Appends a control (the row takes ownership).
    void addControl(QWidget *control);
    QList<QWidget *> controls() const { return m_controls; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Places the controls at a width (or only measures); returns the height used.
    int arrange(int width, bool place) const;

    int m_spacing;
    QList<QWidget *> m_controls;
};

// Panel dialogs (the list dialogs, the new-ticket and new-request dialogs): centred over a backdrop
// of the dialog barrier colour inside a frame 28 px from the window's sides and 24 px from its top and bottom; a
// click on the backdrop answers nothing.
// The dialog's card is at most maxWidth wide and as tall as content asks for that width.
OverlayOptions panelDialogOptions(QWidget *content, int maxWidth);

// A panel dialog that sends a request of its own: while it is on its way (the dialog's
// requestUnderWay()) the backdrop and Escape leave it open, so its outcome reaches the screen
// that opened it.
template<typename Dialog>
OverlayOptions panelRequestDialogOptions(Dialog *dialog, int maxWidth)
{
    OverlayOptions o = panelDialogOptions(dialog, maxWidth);
    o.mayDismiss = [target = QPointer<Dialog>(dialog)] { return !target || !target->requestUnderWay(); };
    return o;
}

// A list whose viewport and content let the card beneath show through.
void panelMakeTransparent(QAbstractScrollArea *area);

// Empties a holder layout, deleting the widgets it held.
void panelClearLayout(QLayout *layout);
// Replaces what holder shows: its items are deleted and view takes their place.
void panelReplaceContent(QLayout *holder, QWidget *view);

// A list's content rebuilt while its scroll position stays where the user left it.
void panelReplaceListContent(WidthFittedScrollArea *list, QWidget *content);

// Paging on scroll: the distance still to scroll of a vertical bar, 0 when none is left.
int panelRemainingScroll(const QScrollBar *bar);
