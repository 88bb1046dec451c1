#pragma once

#include <QProxyStyle>
#include <QRect>
#include <QRectF>

class QPainter;
class QWidget;

// The one keyboard focus ring of the program, in the theme's colours: an amber line with a dark
// line inside it, so it shows on the dark surfaces and on the amber buttons alike. The application
// style draws it for the toolkit's own controls; a control that paints itself calls paint() when
// shown() says so. As the toolkit's own controls do, it shows only while the control holds the focus
// and the focus came by keyboard: a click gives no ring.
namespace FocusRing {

inline constexpr qreal kWidth = 2;

// Whether the widget holds the focus and its window's last focus change came from the keyboard.
bool shown(const QWidget *widget);

// Paints the ring just inside `rect` with corners of `radius` (the control's own corners).
void paint(QPainter &painter, const QRectF &rect, qreal radius);

// paint() over the widget's whole rectangle when shown(widget).
void paintIfShown(QPainter &painter, const QWidget *widget, qreal radius);

// For a control whose children cover its own painting (a card under its picture): the ring on a
// layer laid over the control, made when the control first takes the focus. The control calls
// updateOverlay() from its focusInEvent and focusOutEvent; `area` (the control's rectangle when
// empty) is where the ring goes.
void updateOverlay(QWidget *control, qreal radius, const QRect &area = QRect());

// Moves the focus to `target` as a key press does (the arrows of a row or a menu): the ring follows.
void moveByKey(QWidget *target);

// The application style: the base style, with the focus frame of every stock control drawn as the
// ring. While it is the application's style, a press of a mouse button in a window ends that
// window's keyboard focus look (the toolkit keeps it until the window is activated again).
class Style : public QProxyStyle
{
    Q_OBJECT
public:
    explicit Style(QStyle *base);
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace FocusRing
