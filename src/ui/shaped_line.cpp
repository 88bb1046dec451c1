#include "ui/shaped_line.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>

namespace {

// drawText's line width when it does not wrap: wide enough for any line.
constexpr qreal kUnwrappedWidth = 0x01000000;

// Whether drawText lays the text out as it stands on one line, with nothing at its edges that it
// measures apart (blanks) and nothing it rewrites first (breaks, tabs, length variants).
bool isOnePlainLine(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
        case u'\n':
        case u'\t':
        case u'\x9c':
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

bool ShapedLine::Key::operator==(const Key &other) const
{
    return text == other.text && dpi == other.dpi && size == other.size && flags == other.flags
        && hasOption == other.hasOption && alignment == other.alignment && direction == other.direction
        && wrap == other.wrap && elide == other.elide && atBaseline == other.atBaseline && font == other.font;
}

ShapedLine::ShapedLine() = default;
ShapedLine::~ShapedLine() = default;

void ShapedLine::draw(QPainter &p, const QRectF &box, int flags, const QString &text)
{
    Key key;
    key.text = text;
    key.flags = flags;
    key.direction = p.layoutDirection();
    paint(p, box, std::move(key), nullptr);
}

ShapedLine::Key ShapedLine::keyOf(const QString &text, const QTextOption &option)
{
    Key key;
    key.text = text;
    key.hasOption = true;
    key.alignment = option.alignment();
    key.direction = option.textDirection();
    key.wrap = option.wrapMode();
    return key;
}

void ShapedLine::draw(QPainter &p, const QRectF &box, const QString &text, const QTextOption &option)
{
    paint(p, box, keyOf(text, option), &option);
}

void ShapedLine::drawElided(QPainter &p, const QRectF &box, const QString &text, const QTextOption &option,
                            Qt::TextElideMode mode)
{
    Key key = keyOf(text, option);
    key.elide = int(mode);
    paint(p, box, std::move(key), &option);
}

void ShapedLine::drawAt(QPainter &p, const QPointF &baseline, const QString &text)
{
    Key key;
    key.text = text;
    key.atBaseline = true;
    key.direction = p.layoutDirection();
    paint(p, QRectF(baseline, QSizeF()), std::move(key), nullptr);
}

void ShapedLine::paint(QPainter &p, const QRectF &box, Key key, const QTextOption *option)
{
    key.font = p.font();
    key.dpi = p.device() ? p.device()->logicalDpiY() : 0;
    key.size = box.size();
    if (!m_valid || !(key == m_key))
        layOut(key, option);
    if (m_shown.isEmpty())
        return;
    if (!m_layout) {
        if (m_key.atBaseline)
            p.drawText(box.topLeft(), m_shown);
        else if (option)
            p.drawText(box, m_shown, *option);
        else
            p.drawText(box, m_key.flags, m_shown);
        return;
    }
    if (m_key.atBaseline) {
        m_layout->lineAt(0).draw(&p, box.topLeft() + m_offset);
        return;
    }
    // As drawText: clipped to the box when the line does not fit in it.
    const QRectF bounds(box.x() + m_bounds.x(), box.y() + m_bounds.y(), m_bounds.width(), m_bounds.height());
    const bool clip = !box.contains(bounds);
    if (clip) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
    m_layout->lineAt(0).draw(&p, QPointF(box.x() + m_offset.x(), box.y() + m_offset.y()));
    if (clip)
        p.restore();
}

void ShapedLine::layOut(const Key &key, const QTextOption *option)
{
    if (m_shaped)
        m_shaped();
    m_key = key;
    m_valid = true;
    m_layout.reset();
    m_shown = key.elide >= 0
        ? QFontMetricsF(key.font).elidedText(key.text, Qt::TextElideMode(key.elide), key.size.width())
        : key.text;
    const int tf = QStyle::visualAlignment(key.direction, Qt::Alignment(key.flags) | key.alignment);
    // Other flags (wrapping, mnemonics, no clipping) and what the line holds that drawText treats
    // apart leave the drawing to drawText.
    const int otherFlags = key.flags & ~(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextSingleLine);
    if (m_shown.isEmpty() || !isOnePlainLine(m_shown) || otherFlags != 0 || (tf & Qt::AlignJustify)
        || key.wrap != QTextOption::NoWrap || key.font.underline() || key.font.overline() || key.font.strikeOut())
        return;

    // The line as drawText lays it out: the alignment is applied here, not by the layout.
    QTextOption engineOption = option ? *option : QTextOption();
    engineOption.setTextDirection(key.direction);
    engineOption.setAlignment(Qt::AlignLeft);
    m_layout = std::make_unique<QTextLayout>(m_shown, key.font);
    m_layout->setTextOption(engineOption);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    line.setLineWidth(kUnwrappedWidth);
    line.setPosition(QPointF(0, 0));
    m_layout->endLayout();
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    const qreal advance = line.horizontalAdvance();
    const QSizeF box = key.size;
    if (key.atBaseline) {
        // drawText at a point neither aligns nor clips: the line's top lies its ascent above.
        m_bounds = QRectF(0, -line.ascent(), width, height);
        m_offset = QPointF(0, -line.ascent());
        return;
    }

    qreal y = 0;
    if (tf & Qt::AlignBottom)
        y = box.height() - height;
    else if (tf & Qt::AlignVCenter)
        y = (box.height() - height) / 2;
    qreal boundsX = 0;
    qreal x = 0;
    if (tf & Qt::AlignRight) {
        boundsX = box.width() - width;
        x = box.width() - advance;
    } else if (tf & Qt::AlignHCenter) {
        boundsX = (box.width() - width) / 2;
        x = (box.width() - advance) / 2;
    }
    m_bounds = QRectF(boundsX, y, width, height);
    m_offset = QPointF(x, y);
}
