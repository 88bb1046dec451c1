/*
 * Paints a caption on one line in two ways: one cuts and lays out the text on every call, the
 * other leaves both to a ShapedLine that the caller keeps between paints. Both restore the
 * painter's state before returning.
 */
#include "ui/cards/card_parts.h"

#include "ui/shaped_line.h"

#include <QFontMetricsF>
#include <QTextOption>

namespace CardParts {

void paintCaption(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.setLayoutDirection(Qt::LeftToRight);
    const QFontMetricsF fm(font);
    // Measured with the font that draws it, so the cut text fits the width that NoWrap holds to
    // one line.
    const QString shown = fm.elidedText(text, Qt::ElideRight, rect.width());
    QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(rect, shown, option);
    p.restore();
}

void paintCaption(QPainter &p, ShapedLine &line, const QRectF &rect, const QString &text, const QFont &font,
                  const QColor &color)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.setLayoutDirection(Qt::LeftToRight);
    QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    line.drawElided(p, rect, text, option);
    p.restore();
}

} // namespace CardParts
