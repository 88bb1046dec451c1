#pragma once

#include "core/text/bidi_text.h"
#include "ui/text_block_label.h"

#include <QLabel>
#include <QPainter>
#include <QTextOption>
#include <QRect>
#include <QString>
#include <QTextDocument>
#include <QWidget>

// Right-to-left helpers. The application is laid out right to left (a row's first child sits at
// the right edge); a few rows keep the left-to-right order on purpose (player controls, digits,
// captions with Latin titles), and those say so with forceLeftToRight.
namespace Rtl {

// Text at the right edge whatever the widget's direction. Qt mirrors a plain Qt::AlignRight in a
// right-to-left widget (it then means the end, the left edge), so right-aligned text says this.
inline constexpr Qt::Alignment alignRight = Qt::AlignRight | Qt::AlignAbsolute;

// Lays widget (and what it holds) out left to right, whatever the application's direction.
inline void forceLeftToRight(QWidget *widget)
{
    if (widget)
        widget->setLayoutDirection(Qt::LeftToRight);
}
inline void forceRightToLeft(QWidget *widget)
{
    if (widget)
        widget->setLayoutDirection(Qt::RightToLeft);
}
inline bool isRightToLeft(const QWidget *widget)
{
    return widget ? widget->layoutDirection() == Qt::RightToLeft : false;
}

// A rectangle of width w at the logical start (right edge in right to left) of an area.
inline QRect atStart(const QRect &area, int w, Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? QRect(area.right() - w + 1, area.top(), w, area.height())
                                        : QRect(area.left(), area.top(), w, area.height());
}
// x of a box of width w placed logicalX from the logical start of an area of the given width.
inline int visualX(int logicalX, int w, int areaWidth, Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? areaWidth - logicalX - w : logicalX;
}

// A tooltip for text from the server or a file. A tooltip reads text that looks like markup as
// rich text ("<b>", "<img src=…>" would be drawn, and the picture loaded); such text is shown
// escaped instead, as the characters it holds.
inline QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Marks that keep a run of left-to-right text in its direction inside text of the other.
inline QString isolateLeftToRight(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

// A local file path as shown to the user: left to right and isolated from the text around it,
// each folder or file name isolated in its own direction, so that Persian names keep the order
// of the path instead of running together into one right-to-left stretch.
inline QString pathForDisplay(const QString &path)
{
    QString out(QChar(0x2066));
    QString name;
    const auto flush = [&] {
        if (!name.isEmpty())
            out += QChar(0x2068) + name + QChar(0x2069);
        name.clear();
    };
    for (const QChar c : path) {
        if (c == u'/' || c == u'\\') {
            flush();
            out += c;
        } else {
            name += c;
        }
    }
    flush();
    return out + QChar(0x2069);
}

// Paints one line of Persian text as a right-to-left paragraph, whatever the painter's direction
// (a label such as "فقط 4K" keeps its words in order).
inline void drawRightToLeftText(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text)
{
    QTextOption option(alignment);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(rect, text, option);
}

} // namespace Rtl

// Server texts are shown as plain text, never as markup: every label of such text is made here.
// A number or code with its sign among Persian words keeps the sign where it is written ("#42",
// "$10M"; see BidiText::withSignedRunsIsolated).
inline QLabel *makePlainLabel(const QString &text = QString(), QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(BidiText::withSignedRunsIsolated(text));
    return label;
}
// A wrapping block of plain text at the right edge, in a font and a colour.
inline QLabel *makeTextBlock(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr)
{
    QLabel *label = new TextBlockLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(BidiText::withSignedRunsIsolated(text));
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
inline void setPlainText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(BidiText::withSignedRunsIsolated(text));
}
