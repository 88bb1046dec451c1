/*
 * Supplies the content pieces of the panel screens: tinted icons, wrapped multi-paragraph text,
 * spinners, a loading pill and coloured labels. One layout routine serves both measuring and
 * painting of the text, so the height reported to a parent layout matches what is drawn at the
 * same width, font and line limit. No layout is kept between calls; a setter only stores its value
 * and asks for new geometry and a repaint. The loading pill instead follows its host through an
 * event filter.
 */
#include "ui/panel/panel_content.h"

#include "ui/spinner.h"
#include "ui/panel/account_panel_paint.h"

#include "ui/theme/app_theme.h"
#include "ui/rtl.h"
#include "ui/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
using PanelPaint::argb;
}

// --- PanelSvgIcon ---

PanelSvgIcon::PanelSvgIcon(QString asset, int size, QColor color, QWidget *parent)
    : QWidget(parent), m_asset(std::move(asset)), m_color(std::move(color))
{
    setFixedSize(size, size);
    // Clicks pass through the icon to the widget beneath it, so an icon placed inside a button
    // doesn't swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelSvgIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SvgIcon::paint(p, QRectF(rect()), m_asset, m_color);
}

// --- panelSpinner ---

Spinner *panelSpinner(int size)
{
    auto *spinner = new Spinner(size, Spinner::Look::highlight(size));
    spinner->setObjectName(QStringLiteral("panelSpinner"));
    return spinner;
}

// --- PanelParagraphs ---

namespace {

// One paragraph with its own layout, whose line positions start at 0; the painter adds the heights
// of the paragraphs above.
struct LaidParagraph
{
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
};

// Lays out the paragraphs at a width; with maxLines, stops there and marks the text cut.
std::vector<LaidParagraph> layParagraphs(const QString &text, const QFont &font, int width, int maxLines, bool *cut)
{
    std::vector<LaidParagraph> out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    const QFontMetricsF fm(font);
    int lines = 0;
    if (cut)
        *cut = false;
    for (const QString &paragraph : paragraphs) {
        // The limit counts lines across all paragraphs. With a limit of 2, "a\nb\nc" stops here on
        // reaching "c", leaving two paragraphs laid out and the text marked cut.
        if (maxLines > 0 && lines >= maxLines) {
            if (cut)
                *cut = true;
            break;
        }
        LaidParagraph laid;
        laid.layout = std::make_unique<QTextLayout>(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(paragraph.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        // The absolute flag keeps right-to-left paragraphs at the right edge too; without it Qt
        // would mirror the alignment to the left.
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        laid.layout->setTextOption(option);
        laid.layout->beginLayout();
        qreal y = 0;
        while (true) {
            // This test comes before the next line is requested, so the mark means that the limit
            // was reached: it is also set when the paragraph ends exactly on the last allowed
            // line.
            if (maxLines > 0 && lines >= maxLines) {
                if (cut)
                    *cut = true;
                break;
            }
            QTextLine line = laid.layout->createLine();
            if (!line.isValid())
                break;
            // A widget that has no width yet is laid out at 1 pixel, so the line width is never
            // zero or negative.
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            // Lines advance by the font's spacing, not by their own measured height, so three
            // lines at a spacing of 20 make a paragraph 60 high.
            y += fm.lineSpacing();
            ++lines;
        }
        laid.layout->endLayout();
        laid.height = std::max<qreal>(y, fm.lineSpacing());
        out.push_back(std::move(laid));
    }
    return out;
}

} // namespace

PanelParagraphs::PanelParagraphs(QString text, QFont font, QColor color, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_color(std::move(color))
{
    setFont(font);
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PanelParagraphs::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    // The wrapped height depends on the text, so the parent layout has to ask for it again; a
    // repaint alone would draw into the old size.
    updateGeometry();
    update();
}

void PanelParagraphs::setMaxLines(int lines)
{
    // A negative limit becomes 0, which means no limit.
    m_maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

// Lays the whole text out afresh on each call, with the same font and line limit as the painter,
// and rounds up so that a fractional last line isn't clipped.
int PanelParagraphs::heightForWidth(int width) const
{
    qreal h = 0;
    for (const LaidParagraph &p : layParagraphs(m_text, font(), width, m_maxLines, nullptr))
        h += p.height;
    return int(std::ceil(h));
}

QSize PanelParagraphs::sizeHint() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString &paragraph : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(paragraph));
    // Two spare pixels guard against rounding in the measured width. A widest paragraph of 300
    // asks for 302, while one of 900 is held to 640 and wraps.
    const int w = std::min(widest + 2, 640);
    return QSize(w, heightForWidth(w));
}

QSize PanelParagraphs::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the text narrower than its longest word, since
    // wrapping may break anywhere.
    return QSize(0, QFontMetrics(font()).lineSpacing());
}

void PanelParagraphs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color);
    p.setFont(font());
    bool cut = false;
    std::vector<LaidParagraph> laid = layParagraphs(m_text, font(), width(), m_maxLines, &cut);
    qreal y = 0;
    for (size_t i = 0; i < laid.size(); ++i) {
        QTextLayout &layout = *laid[i].layout;
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            // Just the final line of the final paragraph laid out can be the cut one; the lines
            // before it are drawn as they are.
            const bool last = cut && i + 1 == laid.size() && l + 1 == layout.lineCount();
            if (last) {
                // Takes everything from this line's start to the end of the paragraph, not just
                // the words that wrapped onto it, so that elidedText sees the overflow. Text that
                // fits the width comes back unchanged.
                const QString rest = layout.text().mid(line.textStart());
                const QString elided = QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width());
                // The cut line is laid out as its paragraph (direction, alignment, baseline), so a
                // Latin one ends in the ellipsis.
                QTextLayout cutLine(elided, font());
                QTextOption option = layout.textOption();
                option.setWrapMode(QTextOption::NoWrap);
                cutLine.setTextOption(option);
                cutLine.beginLayout();
                QTextLine only = cutLine.createLine();
                only.setLineWidth(std::max(1, width()));
                // The replacement keeps the cut line's offset within its paragraph; drawing then
                // adds the paragraph's own offset.
                only.setPosition(QPointF(0, line.y()));
                cutLine.endLayout();
                cutLine.draw(&p, QPointF(0, y));
            } else {
                line.draw(&p, QPointF(0, y));
            }
        }
        y += laid[i].height;
    }
}

// --- PanelLoadingMoreOverlay ---

PanelLoadingMoreOverlay::PanelLoadingMoreOverlay(QWidget *host) : QWidget(host)
{
    setObjectName(QStringLiteral("panelLoadingMore"));
    setFixedSize(56, 40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(panelSpinner(20), 0, Qt::AlignCenter);
    // The host is both parent and watched object and is used here unchecked, so it must not be
    // null.
    host->installEventFilter(this);
    hide();
    place();
}

bool PanelLoadingMoreOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Passing the event on to the base class afterwards leaves the host's own handling untouched.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

void PanelLoadingMoreOverlay::place()
{
    if (auto *host = parentWidget()) {
        // In a host of 400 by 600 the 56 by 40 pill lands at x 172 and y 548, 12 pixels above the
        // bottom edge.
        move((host->width() - width()) / 2, host->height() - height() - 12);
        // Brings the pill back above siblings added to the host since the last placement.
        raise();
    }
}

void PanelLoadingMoreOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(argb(AppTheme::Colors::hairline), 1.0));
    p.setBrush(argb(AppTheme::Colors::panelSurface));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height rounds the ends into full semicircles: 19.5 for a box 39 high.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// --- panelLabel and panelCentredSpinner ---

QLabel *panelLabel(const QString &text, const QFont &font, QRgb color)
{
    QLabel *label = makeTextBlock(text, font, argb(color));
    // Sets the colour a second time, through the style sheet, because makeTextBlock sets it only
    // in the palette.
    panelSetLabelColor(label, color);
    return label;
}

void panelSetLabelColor(QLabel *label, QRgb color)
{
    const QColor c = argb(color);
    // Replaces the label's whole style sheet, so any other rule set on the label is lost when its
    // colour changes.
    label->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); background: transparent; }")
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue())
                             .arg(c.alpha()));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

// The holder is created without a parent, so the caller owns it until it is put into a layout or
// given a parent; the spinner inside goes with it.
QWidget *panelCentredSpinner(int size)
{
    auto *holder = new QWidget();
    auto *layout = new QVBoxLayout(holder);
    layout->addWidget(panelSpinner(size), 0, Qt::AlignCenter);
    return holder;
}
