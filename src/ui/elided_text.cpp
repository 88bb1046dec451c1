/*
 * Breaks a plain text into lines for a width and paints them. measureLines() does the breaking and
 * cutting, and linesAt() keeps its results for a few widths. heightForWidth() and paintEvent()
 * both read from linesAt(), so the height asked for and the lines drawn agree. A change of text,
 * line limit, direction or font must go through forgetLines(); colour and alignment move no line
 * break and only repaint.
 */
#include "ui/elided_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <QTextLayout>

namespace {

// Whether a text holds a run of more characters than any line holds, with no space to break at.
bool hasUnbrokenRun(const QString &text)
{
    constexpr int kLongRun = 400;
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        // A run of 400 passes; the 401st character in a row without a space ends the search.
        if (run > kLongRun)
            return true;
    }
    return false;
}

} // namespace

ElidedText::ElidedText(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ElidedText::ElidedText(const QString &text, int maxLines, QWidget *parent) : ElidedText(parent)
{
    m_text = text;
    m_maxLines = maxLines;
    setAccessibleName(text);
}

void ElidedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    forgetLines();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedText::setMaxLines(int lines)
{
    m_maxLines = lines;
    forgetLines();
    updateGeometry();
    update();
}

void ElidedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedText::setTextDirection(Qt::LayoutDirection direction)
{
    m_direction = direction;
    forgetLines();
    update();
}

void ElidedText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ElidedText::forgetLines()
{
    m_measured.clear();
    m_firstLineAdvance.reset();
}

const QStringList &ElidedText::linesAt(int width) const
{
    for (const auto &[measuredWidth, lines] : std::as_const(m_measured))
        if (measuredWidth == width)
            return lines;
    // A few widths: the layout's trial widths and the one the widget has.
    constexpr qsizetype kKept = 4;
    // The oldest measurement goes first: with 100, 200, 300 and 400 held, asking for 500 drops
    // 100. The reference returned holds only until the next new width or forgetLines(), so callers
    // must not keep it.
    if (m_measured.size() >= kKept)
        m_measured.removeFirst();
    m_measured.append({width, measureLines(width)});
    return m_measured.constLast().second;
}

QStringList ElidedText::measureLines(int width) const
{
    QStringList out;
    if (m_text.isEmpty() || width <= 0)
        return out;
    const QFontMetrics fm(font());
    // Hard line breaks start new paragraphs; each wraps at the width.
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (int pi = 0; pi < paragraphs.size(); ++pi) {
        const QString &para = paragraphs[pi];
        QTextLayout layout(para, font());
        QTextOption option;
        option.setTextDirection(m_direction);
        // A paragraph with a run too long for any line (a hostile text without spaces) breaks
        // anywhere: looking for a word's end in it would scan the rest of the run for every line.
        option.setWrapMode(hasUnbrokenRun(para) ? QTextOption::WrapAnywhere
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<QPair<int, int>> spans;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The line is filled when its width is set, so its length can be read only afterwards.
            line.setLineWidth(width);
            spans.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        // Gives a blank paragraph one empty line, so that its height is kept.
        if (spans.isEmpty())
            spans.append({0, 0});
        for (int li = 0; li < spans.size(); ++li) {
            // With a limit of 2, this line is the last when out already holds one. It needs an
            // ellipsis if this paragraph or a later one goes on.
            const bool last = m_maxLines > 0 && out.size() == m_maxLines - 1;
            const bool more = li + 1 < spans.size() || pi + 1 < paragraphs.size();
            if (last && more) {
                // Takes the text to the paragraph's end, not just this line's share, since
                // elidedText() cuts only what is wider than the width.
                const QString rest = para.mid(spans[li].first).simplified();
                QString cut = fm.elidedText(rest, Qt::ElideRight, width);
                if (cut == rest) { // the rest fits, but more paragraphs follow
                    // With a limit of 1, the paragraph "One" followed by "Two" comes here and is
                    // drawn as "One…" where that fits.
                    const QString ellipsis(QChar(0x2026));
                    cut = fm.horizontalAdvance(rest + ellipsis) <= width
                        ? rest + ellipsis
                        : fm.elidedText(rest, Qt::ElideRight, width - fm.horizontalAdvance(ellipsis)) + ellipsis;
                }
                out.append(cut);
                return out;
            }
            // Drops the space left at a wrap, which would otherwise push a right-aligned line off
            // its edge.
            out.append(para.mid(spans[li].first, spans[li].second).trimmed());
            if (m_maxLines > 0 && out.size() == m_maxLines)
                return out;
        }
    }
    return out;
}

QSize ElidedText::sizeHint() const
{
    if (!m_firstLineAdvance)
        m_firstLineAdvance = QFontMetrics(font()).horizontalAdvance(m_text.section(QLatin1Char('\n'), 0, 0));
    // An advance of 300 gives a width of 302, while one of 900 stops at 480 and wraps. Only the
    // first paragraph counts here; the height covers all the lines at that width.
    const int oneLine = *m_firstLineAdvance + 2;
    const int w = qMin(oneLine, 480);
    return QSize(w, heightForWidth(w));
}

QSize ElidedText::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(0, m_text.isEmpty() ? 0 : fm.height());
}

int ElidedText::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    return int(linesAt(width).size()) * fm.lineSpacing();
}

void ElidedText::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setPen(m_color);
    p.setFont(font());
    const QFontMetrics fm(font());
    const QStringList &lines = linesAt(width());
    const QRect dirty = event->rect();
    // Only the lines the paint reaches (a long answer has a thousand).
    const int step = std::max(1, fm.lineSpacing());
    const int first = std::max(0, dirty.top() / step);
    const int last = std::min(int(lines.size()) - 1, dirty.bottom() / step);
    int y = first * step;
    for (int i = first; i <= last; ++i) {
        const QString &line = lines[i];
        QTextOption option;
        option.setTextDirection(m_direction);
        // Right means the right edge, whatever the widget's direction.
        option.setAlignment(m_alignment | Qt::AlignAbsolute | Qt::AlignTop);
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(QRectF(0, y, width(), fm.lineSpacing()), line, option);
        y += fm.lineSpacing();
    }
}

void ElidedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Line breaks and advances measured in the old font no longer hold.
        forgetLines();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
