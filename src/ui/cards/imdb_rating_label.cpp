/*
 * Splits a rating at its first slash and paints the two pieces side by side in two fonts. sizeHint
 * and paintEvent both read the cached measures(), so the reported size and the drawn positions
 * agree; setText voids that cache.
 */
#include "ui/cards/imdb_rating_label.h"

#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>

ImdbRatingLabel::ImdbRatingLabel(const QString &text, double valueFontSize, double suffixFontSize, int valueFontWeight,
                                 int suffixFontWeight, const QColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_parts(split(text)), m_valueFont(AppTheme::font(valueFontSize, valueFontWeight)),
      m_suffixFont(AppTheme::font(suffixFontSize, suffixFontWeight)), m_color(color)
{
    setObjectName(QStringLiteral("imdbRatingLabel"));
    // Clicks and hover go to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImdbRatingLabel::ImdbRatingLabel(const QString &text, QWidget *parent)
    : ImdbRatingLabel(text, kValueFontSize, kSuffixFontSize, kValueFontWeight, kSuffixFontWeight,
                      AppTheme::color(AppTheme::Colors::onSurface), parent)
{ }

ImdbRatingLabel::Parts ImdbRatingLabel::split(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('/'));
    Parts parts;
    parts.value = pieces.value(0);
    // "8/10/x" gives "8" and "/10/x"; "/10" gives an empty value.
    if (pieces.size() >= 2)
        parts.suffix = QLatin1Char('/') + pieces.mid(1).join(QLatin1Char('/'));
    return parts;
}

void ImdbRatingLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_parts = split(text);
    // The cache is checked by resolution alone, so without this reset a new text would keep the
    // old widths.
    m_measures.dpi = -1;
    updateGeometry();
    update();
}

const ImdbRatingLabel::Measures &ImdbRatingLabel::measures() const
{
    const int dpi = logicalDpiY();
    if (m_measures.dpi == dpi)
        return m_measures;
    const QFontMetricsF v(m_valueFont, this);
    const QFontMetricsF s(m_suffixFont, this);
    m_measures.dpi = dpi;
    m_measures.valueAdvance = v.horizontalAdvance(m_parts.value);
    m_measures.suffixAdvance = s.horizontalAdvance(m_parts.suffix);
    // The larger descent and height of the two fonts leave room for either part on the shared
    // baseline.
    m_measures.descent = qMax(v.descent(), s.descent());
    m_measures.height = qMax(v.height(), s.height());
    return m_measures;
}

QSize ImdbRatingLabel::sizeHint() const
{
    const Measures &m = measures();
    // Rounded up with a pixel to spare: advances of 24.3 and 15.2 make 39.5, so 41 wide.
    return QSize(qCeil(m.valueAdvance + m.suffixAdvance) + 1, qCeil(m.height));
}

void ImdbRatingLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setLayoutDirection(Qt::LeftToRight);
    p.setPen(m_color);
    const Measures &m = measures();
    // Both parts share one baseline at the bottom of the box.
    const qreal baseline = height() - m.descent;
    p.setFont(m_valueFont);
    m_valueLine.drawAt(p, QPointF(0, baseline), m_parts.value);
    p.setFont(m_suffixFont);
    // Starts where the value's advance ends, so the parts join without a gap.
    m_suffixLine.drawAt(p, QPointF(m.valueAdvance, baseline), m_parts.suffix);
}
