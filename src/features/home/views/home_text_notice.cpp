/*
 * Shows one text on a rounded box: the label holds and wraps the text, and the widget paints the
 * box behind it.
 */
#include "features/home/views/home_text_notice.h"

#include "ui/theme/app_theme.h"
#include "ui/rtl.h"

#include <QPainter>
#include <QVBoxLayout>

HomeTextNotice::HomeTextNotice(const QString &text, QWidget *parent)
    : QWidget(parent), m_label(makePlainLabel(text, this))
{
    setObjectName(QStringLiteral("homeTextNotice"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_label->setObjectName(QStringLiteral("homeTextNoticeText"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Rtl::alignRight | Qt::AlignVCenter);
    Rtl::forceRightToLeft(m_label);
    m_label->setFont(AppTheme::font(AppTheme::TextRole::bodyLarge, 16, 500));
    // The label's background is transparent so that the box painted by the parent shows through.
    m_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppTheme::cssColor(AppTheme::Colors::darkLabel)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(m_label);
}

QString HomeTextNotice::text() const
{
    return m_label->text();
}

// Runs before the child label paints, so the text lands on top. Without a pen the fill has no
// outline.
void HomeTextNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::color(AppTheme::Colors::primary));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}
