#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;

// The SVG icons of the program (assets/icons, compiled in), drawn in one colour: the drawing's
// shape filled with the tint. Paths are taken as the screens name them ("assets/icons/x.svg") or
// as resource paths (":/assets/icons/x.svg"). Rendered pixmaps are cached per path, size, colour
// and device pixel ratio.
namespace SvgIcon {

QString resourcePath(const QString &path);
bool exists(const QString &path);

// A tinted pixmap of size logical pixels at the given device pixel ratio (null when the icon is
// missing).
QPixmap pixmap(const QString &path, const QSize &size, const QColor &tint, qreal devicePixelRatio = 1.0);
// Draws the icon centred in rect.
void paint(QPainter &painter, const QRectF &rect, const QString &path, const QColor &tint);
// A QIcon for buttons, tinted once for every state.
QIcon icon(const QString &path, const QColor &tint, const QSize &size = QSize(24, 24));

} // namespace SvgIcon
