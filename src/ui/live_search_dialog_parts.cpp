/*
 * Paints and wires the small widgets of a search dialog: glyph buttons, plain glyphs, posters and
 * result rows. paintGlyph() draws the line glyphs for GlyphButton, GlyphView and the poster's
 * placeholder, scaled to the rectangle it is given. GlyphButton and ResultRow share one pattern: a
 * press is accepted, a release inside runs the callback, and KeyboardNavigation gets a function
 * that runs the same callback. Hovering sets a flag and asks for a repaint, so the look depends on
 * state alone when paintEvent() runs.
 */
#include "ui/live_search_dialog_parts.h"

#include "ui/theme/app_theme.h"
#include "ui/elided_text.h"
#include "ui/keyboard_navigation.h"
#include "ui/network_image_loader.h"
#include "ui/svg_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace LiveSearchParts {

namespace {
constexpr QRgb kMuted = AppTheme::Colors::mutedText;
constexpr QRgb kRowHover = AppTheme::withAlpha(AppTheme::Colors::veil, 0x14);
} // namespace

// Glyphs are described in fractions of a square centred in rect, so one description serves all
// sizes and a rectangle that is not square does not distort them. The painter's state is saved and
// restored, so the caller's pen, brush and hints survive.
void paintGlyph(QPainter &p, const QRectF &rect, Glyph glyph, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    // The stroke grows with the glyph but never drops below 1.6: a 20 px glyph gets about 1.67,
    // while 18 px would give 1.5 and is raised to 1.6.
    QPen pen(color, std::max<qreal>(1.6, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Maps (0, 0) to the top left and (1, 1) to the bottom right of the square; in a 20 px one,
    // at(0.5, 0.5) is 10 px in from both edges.
    const auto at = [&box](qreal x, qreal y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    switch (glyph) {
    case Glyph::close:
    // Both share the cross; clear adds a ring around it.
    case Glyph::clear:
        p.drawLine(at(0.28, 0.28), at(0.72, 0.72));
        p.drawLine(at(0.72, 0.28), at(0.28, 0.72));
        if (glyph == Glyph::clear)
            p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
        break;
    case Glyph::search:
        p.drawEllipse(QRectF(at(0.18, 0.18), at(0.62, 0.62)));
        // The circle has its centre at 0.4 and a radius of 0.22, so its rim on the diagonal lies
        // near 0.56, where the handle starts.
        p.drawLine(at(0.56, 0.56), at(0.82, 0.82));
        break;
    case Glyph::explore: {
        p.drawEllipse(QRectF(at(0.14, 0.14), at(0.86, 0.86)));
        QPainterPath needle;
        needle.moveTo(at(0.66, 0.34));
        needle.lineTo(at(0.56, 0.56));
        needle.lineTo(at(0.34, 0.66));
        needle.lineTo(at(0.44, 0.44));
        needle.closeSubpath();
        // The brush is set only after the circle is drawn, so the circle stays hollow and just the
        // needle is filled.
        p.setBrush(color);
        p.drawPath(needle);
        break;
    }
    case Glyph::film: {
        p.drawRoundedRect(QRectF(at(0.2, 0.14), at(0.8, 0.86)), s * 0.06, s * 0.06);
        p.drawLine(at(0.34, 0.14), at(0.34, 0.86));
        p.drawLine(at(0.66, 0.14), at(0.66, 0.86));
        p.drawLine(at(0.34, 0.5), at(0.66, 0.5));
        break;
    }
    case Glyph::chevronLeft: {
        QPainterPath path;
        path.moveTo(at(0.6, 0.28));
        path.lineTo(at(0.38, 0.5));
        path.lineTo(at(0.6, 0.72));
        p.drawPath(path);
        break;
    }
    }
    p.restore();
}

GlyphButton::GlyphButton(Glyph glyph, bool circle, const QString &tooltip, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_circle(circle), m_onTap(std::move(onTap))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() reads m_circle, which the initialiser list has already set: 36 px for a circle,
    // 28 px otherwise.
    setFixedSize(sizeHint());
    KeyboardNavigation::makeTappable(
        this,
        [this] {
            if (m_onTap) {
                const auto tap = m_onTap;
                tap();
            }
        },
        sizeHint().height() / 2.0);
}

QSize GlyphButton::sizeHint() const
{
    return m_circle ? QSize(36, 36) : QSize(28, 28);
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A circle button has its disc all the time and brightens it on hover; the other kind shows a
    // disc only while hovered.
    if (m_circle || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::Colors::veil, m_hovered ? 40 : 22));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const qreal glyph = m_circle ? 20 : 18;
    paintGlyph(p, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), m_glyph,
               m_circle ? QColor(AppTheme::Colors::text) : QColor(kMuted));
}

void GlyphButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void GlyphButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void GlyphButton::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default, which would pass it on to the parent. Accepting it keeps
    // the click, and so the release, with this button.
    event->accept();
}

void GlyphButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the button before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The copy keeps the function alive if the call replaces m_onTap or ends the button's
        // life; no member is touched after the call.
        const auto tap = m_onTap;
        tap();
    }
}

GlyphView::GlyphView(Glyph glyph, int size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_color(color)
{
    setFixedSize(size, size);
    // Clicks pass through to whatever the glyph decorates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGlyph(p, QRectF(rect()), m_glyph, m_color);
}

SearchPoster::SearchPoster(const std::optional<QString> &imageUrl, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("liveSearchPoster"));
    setFixedSize(44, 62);
    // An absent or blank address starts no load, and the placeholder stays.
    const QString url = imageUrl.value_or(QString()).trimmed();
    if (!url.isEmpty())
        NetworkImageLoader::shared().load(url, this, [this](const QImage &image) { setImage(image); });
}

void SearchPoster::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void SearchPoster::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(clip, QColor(AppTheme::Colors::searchThumbFill));
    if (m_image.isNull()) {
        // The insets leave a 24 px square in the middle of the 44 by 62 box.
        paintGlyph(p, QRectF(rect()).adjusted(10, 19, -10, -19), Glyph::film, QColor(kMuted));
        // Returning here also keeps the scale below from dividing by the zero size of a null
        // image.
        return;
    }
    // Scaled to cover the box, centred.
    p.setClipPath(clip);
    const QSizeF src = m_image.size();
    // The larger ratio covers the box, and the clip cuts off the rest: a 100 by 100 image gets
    // max(0.44, 0.62) = 0.62, is drawn 62 by 62 and loses 9 px at the left and right.
    const qreal scale = std::max(width() / src.width(), height() / src.height());
    const QSizeF drawn = src * scale;
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

// The texts and the chevron let mouse events through, and the poster handles none itself, so a
// click anywhere on the row reaches the row's own handlers.
ResultRow::ResultRow(qint64 postId, const QString &title, const QString &subtitle,
                     const std::optional<QString> &imageUrl, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("liveSearchRow"));
    setProperty("postId", postId);
    setCursor(Qt::PointingHandCursor);
    // A result is a button named by its title.
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    KeyboardNavigation::makeTappable(
        this,
        [this] {
            if (m_onTap) {
                const auto tap = m_onTap;
                tap();
            }
        },
        12);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(12);
    row->addWidget(new SearchPoster(imageUrl, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleText = new ElidedText(title, 1, this);
    titleText->setObjectName(QStringLiteral("liveSearchRowTitle"));
    titleText->setFont(AppTheme::font(AppTheme::TextRole::titleSmall, 15, 600));
    titleText->setColor(AppTheme::color(AppTheme::Colors::text));
    titleText->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Equal stretches above and below centre the texts vertically, whether or not there is a
    // subtitle line.
    texts->addStretch(1);
    texts->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        auto *meta = new ElidedText(subtitle, 1, this);
        meta->setObjectName(QStringLiteral("liveSearchRowSubtitle"));
        meta->setFont(AppTheme::font(AppTheme::TextRole::bodySmall, 12, 400));
        meta->setColor(QColor(kMuted));
        meta->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(meta);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // An empty widget that only reserves 20 by 20 px in the layout. paintEvent() finds it by its
    // object name and draws the icon at its place, so the name must be the same in both.
    auto *chevron = new QWidget(this);
    chevron->setFixedSize(20, 20);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setObjectName(QStringLiteral("liveSearchRowChevron"));
    row->addWidget(chevron);
}

void ResultRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        p.setPen(Qt::NoPen);
        // fromRgba() is needed to keep the alpha of the hover colour; the QColor constructor for a
        // QRgb ignores it and would give an opaque fill.
        p.setBrush(QColor::fromRgba(kRowHover));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
    }
    // The chevron at the left end.
    if (auto *chevron = findChild<QWidget *>(QStringLiteral("liveSearchRowChevron")))
        SvgIcon::paint(p, QRectF(chevron->geometry()), QStringLiteral("assets/icons/ic_chevron_left.svg"),
                       QColor(kMuted));
}

void ResultRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void ResultRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void ResultRow::mousePressEvent(QMouseEvent *event)
{
    // As in GlyphButton, accepting the press is what brings the release to the row instead of its
    // parent.
    event->accept();
}

void ResultRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // A result's callback may well close the dialog that holds the row, so a copy is called
        // and nothing of the row is used afterwards.
        const auto tap = m_onTap;
        tap();
    }
}

} // namespace LiveSearchParts
