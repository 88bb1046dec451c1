#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <functional>
#include <memory>

class QPainter;

// One line of painted text that is shaped once and drawn from its shaped glyphs until its text,
// font, box size, alignment or direction changes. It draws exactly what QPainter::drawText draws
// for the same box and flags (or text option), so a painted label keeps its look while its paint
// events stop shaping the text again; optionally the text is first cut with an ellipsis to the
// box's width, as QFontMetrics::elidedText cuts it. The painter's font is the text's font.
//
// Text that drawText treats as more than one plain line (line breaks, tabs, length variants) or
// with edge blanks or decorations is drawn by drawText itself, uncached.
class ShapedLine
{
public:
    ShapedLine();
    ~ShapedLine();
    ShapedLine(const ShapedLine &) = delete;
    ShapedLine &operator=(const ShapedLine &) = delete;

    // As p.drawText(box, flags, text): flags are an alignment with Qt::TextSingleLine at most,
    // the direction is the painter's.
    void draw(QPainter &p, const QRectF &box, int flags, const QString &text);
    // As p.drawText(box, text, option), for a no-wrap option.
    void draw(QPainter &p, const QRectF &box, const QString &text, const QTextOption &option);
    // As p.drawText(box, fontMetrics.elidedText(text, mode, box.width()), option).
    void drawElided(QPainter &p, const QRectF &box, const QString &text, const QTextOption &option,
                    Qt::TextElideMode mode = Qt::ElideRight);
    // As p.drawText(baseline, text): the line starts at the point, its baseline through it.
    void drawAt(QPainter &p, const QPointF &baseline, const QString &text);

    // Called each time the line is laid out anew (its inputs changed), not when it is drawn from
    // the glyphs it kept: what a paint costs can be told apart from what it draws.
    void setShapedObserver(std::function<void()> observer) { m_shaped = std::move(observer); }

private:
    struct Key
    {
        QString text;
        QFont font;
        int dpi = 0;
        QSizeF size;
        int flags = 0;
        bool hasOption = false;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QTextOption::WrapMode wrap = QTextOption::NoWrap;
        int elide = -1;
        bool atBaseline = false;
        bool operator==(const Key &other) const;
    };
    static Key keyOf(const QString &text, const QTextOption &option);
    void paint(QPainter &p, const QRectF &box, Key key, const QTextOption *option);
    void layOut(const Key &key, const QTextOption *option);

    Key m_key;
    bool m_valid = false;
    // The text shown (after the ellipsis); without a layout drawText draws it.
    QString m_shown;
    std::unique_ptr<QTextLayout> m_layout;
    // The line's box and its drawing position, from the box's top left corner.
    QRectF m_bounds;
    QPointF m_offset;
    std::function<void()> m_shaped;
};
