/*
 * Puts a small cache in front of QLabel's text measuring. The size queries first call refresh(),
 * which compares a snapshot of the label's settings with the last one and drops the kept answers
 * when they differ; QLabel is asked only for what is then missing.
 */
#include "ui/text_block_label.h"

#include <algorithm>

TextBlockLabel::TextBlockLabel(QWidget *parent) : QLabel(parent)
{ }

TextBlockLabel::Inputs TextBlockLabel::currentInputs() const
{
    Inputs in;
    in.text = text();
    in.font = font();
    in.alignment = int(alignment());
    in.wordWrap = wordWrap();
    in.margin = margin();
    in.indent = indent();
    // The frame and the margins: what the text's room leaves of the label.
    const QRect room = contentsRect();
    // QRect::right() is the last column inside, hence the extra 1: width 100 with room from 5 to
    // 94 leaves 100 - 94 - 1 = 5.
    in.contents = QMargins(room.left(), room.top(), width() - room.right() - 1, height() - room.bottom() - 1);
    in.policy = sizePolicy();
    in.minimum = minimumSize();
    in.direction = layoutDirection();
    in.format = textFormat();
    return in;
}

void TextBlockLabel::refresh() const
{
    Inputs now = currentInputs();
    if (m_known && now == m_inputs)
        return;
    m_inputs = std::move(now);
    m_known = true;
    // An invalid size marks a hint as not yet measured.
    m_sizeHint = QSize();
    m_minimumSizeHint = QSize();
    m_keptWidths = 0;
    m_nextSlot = 0;
}

int TextBlockLabel::heightForWidth(int width) const
{
    refresh();
    for (int i = 0; i < m_keptWidths; ++i)
        if (m_widths[i] == width)
            return m_heights[i];
    const int height = QLabel::heightForWidth(width);
    m_widths[m_nextSlot] = width;
    m_heights[m_nextSlot] = height;
    // The slots form a ring: a fifth width overwrites the oldest.
    m_nextSlot = (m_nextSlot + 1) % kKeptWidths;
    m_keptWidths = std::min(m_keptWidths + 1, kKeptWidths);
    return height;
}

QSize TextBlockLabel::sizeHint() const
{
    refresh();
    if (!m_sizeHint.isValid())
        m_sizeHint = QLabel::sizeHint();
    return m_sizeHint;
}

QSize TextBlockLabel::minimumSizeHint() const
{
    refresh();
    if (!m_minimumSizeHint.isValid())
        m_minimumSizeHint = QLabel::minimumSizeHint();
    return m_minimumSizeHint;
}
