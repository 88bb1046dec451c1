/*
 * Classifies Persian outcome messages by the words they contain and draws the status pill, whose
 * size follows its label and whose colours come from the tone it is given.
 */
#include "features/account/views/panel_tone.h"

#include "ui/panel/account_panel_paint.h"

#include "ui/theme/app_theme.h"

#include <QPainter>

namespace {
using PanelPaint::argb;
}

bool PanelText::readsAsSuccess(const QString &text)
{
    // The word for failure contains the word for success, so the first test alone would accept
    // failures too; a text holding both words counts as no success.
    return text.contains(QStringLiteral("موفق")) && !text.contains(QStringLiteral("ناموفق"));
}

bool PanelText::readsAsPending(const QString &text)
{
    return text.contains(QStringLiteral("در حال"));
}

// --- PanelInlineBadge ---

PanelInlineBadge::PanelInlineBadge(QString label, PanelTone tone, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_tone(tone)
{
    setFont(AppTheme::font(12, 700));
    setAccessibleName(m_label);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PanelInlineBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 12 px beside the text and 1 px for the border on each side: a 60 px label gives a
    // pill 86 px wide.
    return QSize(fm.horizontalAdvance(m_label) + 24 + 2, fm.height() + 14 + 2);
}

void PanelInlineBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(argb(m_tone.border), 1.0));
    p.setBrush(argb(m_tone.fill));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(argb(m_tone.text));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
}
