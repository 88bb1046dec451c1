#include "features/player/views/player_subtitle_view.h"

#include "ui/theme/app_theme.h"
#include "ui/motion.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kSideInset = 6;
constexpr double kLineHeight = 1.35;
constexpr int kPadX = 12;
constexpr int kPadY = 4;
constexpr std::chrono::milliseconds kMove{100};
} // namespace

PlayerSubtitleView::PlayerSubtitleView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playerSubtitleView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PlayerSubtitleView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    refresh();
}

void PlayerSubtitleView::refresh()
{
    // Shown only while there is text to draw, and only where it is: the layer over the picture is
    // composed into every frame, and the picture elsewhere goes to the screen without the window.
    const QRect box = textRect();
    setVisible(!box.isEmpty());
    if (!box.isEmpty())
        setMask(box);
    update();
}

void PlayerSubtitleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void PlayerSubtitleView::setStyle(const Style &style)
{
    m_style = style;
    refresh();
}

void PlayerSubtitleView::setBottomInset(int bottom, bool animated)
{
    const int from = shownDistance();
    m_bottom = std::clamp(bottom, 0, 150);
    follow(from, animated);
}

void PlayerSubtitleView::setLift(int lift, bool animated)
{
    const int from = shownDistance();
    m_lift = std::max(0, lift);
    follow(from, animated);
}

void PlayerSubtitleView::setPicture(const QRect &picture)
{
    if (picture == m_picture)
        return;
    const int from = shownDistance();
    m_picture = picture;
    follow(from, false);
}

int PlayerSubtitleView::shownDistance() const
{
    if (m_move)
        return m_shown;
    return height() - placedBottom(boxSize().height());
}

void PlayerSubtitleView::follow(int from, bool animated)
{
    const int target = height() - placedBottom(boxSize().height());
    if (m_move && m_move->endValue().toInt() == target)
        return; // already on its way there
    if (m_move)
        m_move->stop();
    if (!animated || target == from) {
        m_shown = target;
        refresh();
        return;
    }
    m_shown = from;
    m_move = Motion::animate(this, from, target, kMove, Motion::easeOutCubic(),
                             [this](const QVariant &v) {
                                 m_shown = v.toInt();
                                 refresh();
                             },
                             {});
}

int PlayerSubtitleView::placedBottom(int h) const
{
    const QRect picture = m_picture.isEmpty() ? rect() : m_picture.intersected(rect());
    // The controls, while they show, stand over the bottom of the page: nothing goes under them.
    const int floor = height() - std::min(m_lift, height());
    const int pictureBottom = picture.isEmpty() ? height() : picture.y() + picture.height();
    // In the band under the picture, when the box fits there whole.
    if (pictureBottom < height() && floor - m_bottom - h >= pictureBottom)
        return floor - m_bottom;
    // Else in the picture, the inset from its bottom edge (or from the controls' top).
    const int bottom = std::min(pictureBottom, floor) - m_bottom;
    return std::max(bottom, std::min(h, height()));
}

QFont PlayerSubtitleView::textFont() const
{
    QFont font = AppTheme::font(std::clamp(m_style.size, 12.0, 84.0), 500);
    if (m_style.family) {
        QStringList families{*m_style.family};
        families << AppTheme::fontFamilies();
        font.setFamilies(families);
    } else {
        font.setFamilies(QStringList());
    }
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setWordSpacing(0);
    return font;
}

QSize PlayerSubtitleView::boxSize() const
{
    const QString text = m_text.trimmed();
    if (!m_style.visible || text.isEmpty())
        return QSize();
    const QFontMetricsF metrics(textFont());
    const int areaWidth = std::max(0, width() - 2 * kSideInset);
    const double textWidth = std::max(0, areaWidth - 2 * kPadX);
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, textWidth, 100000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const int lines = std::max(1, int(std::lround(bounds.height() / metrics.lineSpacing())));
    const int h = int(std::ceil(metrics.height() * kLineHeight * lines)) + 2 * kPadY;
    const int w = std::min(areaWidth, int(std::ceil(bounds.width())) + 2 * kPadX + 2);
    return QSize(w, h);
}

QRect PlayerSubtitleView::textRect() const
{
    const QSize box = boxSize();
    if (box.isEmpty())
        return QRect();
    const int areaWidth = std::max(0, width() - 2 * kSideInset);
    const int bottom = m_move ? height() - m_shown : placedBottom(box.height());
    return QRect(kSideInset + (areaWidth - box.width()) / 2, bottom - box.height(), box.width(), box.height());
}

void PlayerSubtitleView::paintEvent(QPaintEvent *)
{
    const QRect box = textRect();
    if (box.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_style.background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_style.background);
        p.drawRoundedRect(box, 6, 6);
    }
    p.setFont(textFont());
    p.setPen(m_style.color);
    // Each line in its own direction (a Persian line right to left, an English one left to right).
    // Line by line at the line height, each line centred and in its own direction (a Persian line
    // right to left, an English one left to right).
    const QString text = m_text.trimmed();
    QTextLayout layout(text, textFont());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    const QFontMetricsF metrics(textFont());
    const double lineHeight = metrics.height() * kLineHeight;
    const double innerWidth = box.width() - 2 * kPadX;
    layout.beginLayout();
    double y = box.top() + kPadY + (lineHeight - metrics.height()) / 2;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(innerWidth);
        line.setPosition(QPointF(0, y - box.top()));
        y += lineHeight;
    }
    layout.endLayout();
    layout.draw(&p, QPointF(box.left() + kPadX, box.top()));
}
