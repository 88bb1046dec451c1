#include "ui/cards/network_cover_image.h"
#include "ui/theme/app_theme.h"

#include "ui/network_image_loader.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QPainterPath roundedPath(const QRectF &r, const CornerRadii &c)
{
    QPainterPath path;
    if (c.isZero()) {
        path.addRect(r);
        return path;
    }
    const qreal maxR = qMin(r.width(), r.height()) / 2;
    const qreal tl = qMin(c.topLeft, maxR), tr = qMin(c.topRight, maxR), br = qMin(c.bottomRight, maxR),
                bl = qMin(c.bottomLeft, maxR);
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

NetworkCoverImage::NetworkCoverImage(const QString &imageUrl, CornerRadii borderRadius, QWidget *overlay,
                                     Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_url(imageUrl), m_radius(borderRadius), m_overlay(overlay), m_alignment(alignment)
{
    setObjectName(QStringLiteral("networkCoverImage"));
    setAccessibleDescription(m_url);
    setAttribute(Qt::WA_OpaquePaintEvent, m_radius.isZero());
    if (m_overlay) {
        m_overlay->setParent(this);
        m_overlay->show();
    }
    request();
}

NetworkCoverImage::~NetworkCoverImage() = default;

void NetworkCoverImage::setImageUrl(const QString &imageUrl)
{
    if (imageUrl == m_url)
        return;
    m_url = imageUrl;
    setAccessibleDescription(m_url);
    m_image = QImage();
    m_failed = false;
    m_loading = false;
    m_composed = QPixmap();
    update();
    // A load of the last address still under way is let go (its answer is for another generation).
    request();
}

void NetworkCoverImage::setBottomShade(int topAlpha, int bottomAlpha)
{
    setShade(QStringLiteral("bottom %1,%2").arg(topAlpha).arg(bottomAlpha),
             [topAlpha, bottomAlpha](QPainter &p, const QRectF &box) {
                 QLinearGradient shade(box.topLeft(), box.bottomLeft());
                 shade.setColorAt(0, AppTheme::color(AppTheme::Colors::scrim, topAlpha));
                 shade.setColorAt(0.55, AppTheme::color(AppTheme::Colors::scrim, (topAlpha + bottomAlpha) / 3));
                 shade.setColorAt(1, AppTheme::color(AppTheme::Colors::scrim, bottomAlpha));
                 p.fillRect(box, shade);
             });
}

void NetworkCoverImage::setShade(const QString &key, ShadePainter paint)
{
    m_shadeKey = paint ? key : QString();
    m_shade = std::move(paint);
    m_composed = QPixmap();
    update();
}

QColor NetworkCoverImage::placeholderTop()
{
    return AppTheme::color(AppTheme::Colors::coverPlaceholder);
}

QColor NetworkCoverImage::placeholderBottom()
{
    return AppTheme::color(AppTheme::Colors::coverPlaceholderDeep);
}

QSize NetworkCoverImage::decodeBox() const
{
    static constexpr int kStep = 64;
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    const auto up = [](int side) { return std::max(kStep, (side + kStep - 1) / kStep * kStep); };
    return QSize(up(pixels.width()), up(pixels.height()));
}

void NetworkCoverImage::request()
{
    const quint64 generation = ++m_generation;
    m_loadContext.reset();
    if (m_url.trimmed().isEmpty())
        return;
    // The picture is decoded for the size it is drawn at, so it waits for the cover's first size:
    // the one its maker gives it right after making it, or its first layout.
    m_waitingForSize = !testAttribute(Qt::WA_Resized);
    if (m_waitingForSize) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation && m_waitingForSize && testAttribute(Qt::WA_Resized))
                    request();
            },
            Qt::QueuedConnection);
        return;
    }
    m_box = decodeBox();
    NetworkImageLoader &loader = NetworkImageLoader::shared();
    const QImage hit = loader.cached(m_url, m_box);
    if (!hit.isNull()) {
        m_image = hit;
        m_failed = false;
        m_composed = QPixmap();
        return;
    }
    m_loading = true;
    m_loadContext = std::make_unique<QObject>();
    loader.load(
        m_url, m_loadContext.get(),
        [this, generation](const QImage &image) {
            if (generation != m_generation)
                return;
            m_loading = false;
            m_failed = image.isNull();
            // A failure leaves the placeholder as it was: no repaint, so that only showing the box
            // again (scrolled into view, hovered, resized) asks for the picture again.
            if (!m_failed) {
                m_image = image;
                // A cover drawn already while off the screen (a view built and drawn behind the
                // splash) composes the picture now, so that its first frame on the screen blits it.
                const bool drawnOffScreen = !m_composed.isNull() && !isVisible();
                m_composed = QPixmap();
                if (drawnOffScreen)
                    compose();
                update();
            }
            Q_EMIT pictureChanged();
        },
        m_box);
}

QRectF NetworkCoverImage::coverSource(const QSizeF &image, const QSizeF &box, Qt::Alignment alignment)
{
    if (image.isEmpty() || box.isEmpty())
        return QRectF();
    const qreal scale = qMax(box.width() / image.width(), box.height() / image.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    qreal x = (image.width() - shown.width()) / 2;
    qreal y = (image.height() - shown.height()) / 2;
    if (alignment & Qt::AlignLeft)
        x = 0;
    else if (alignment & Qt::AlignRight)
        x = image.width() - shown.width();
    if (alignment & Qt::AlignTop)
        y = 0;
    else if (alignment & Qt::AlignBottom)
        y = image.height() - shown.height();
    return QRectF(QPointF(x, y), shown);
}

namespace {

// The last few compositions of a picture: a page rebuilt with the same pictures at the same sizes
// (the title page, on every change of its state) blits them instead of scaling them again.
struct RecentCompositions
{
    static constexpr int kSize = 8;
    QList<QPair<QString, QPixmap>> entries;

    QPixmap find(const QString &key)
    {
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].first == key) {
                entries.move(i, 0);
                return entries.first().second;
            }
        return QPixmap();
    }
    void add(const QString &key, const QPixmap &pixmap)
    {
        entries.prepend({key, pixmap});
        if (entries.size() > kSize)
            entries.removeLast();
    }
};

RecentCompositions &recentCompositions()
{
    static RecentCompositions recent;
    return recent;
}

} // namespace

void NetworkCoverImage::compose()
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty()) {
        m_composed = QPixmap();
        return;
    }
    // The key holds everything drawn; without a picture (loading, failed, no address) every cover
    // of a size looks the same, so that composition is shared too.
    const QString key = QStringLiteral("%1|%2|%3x%4|%5,%6,%7,%8|%9|%10")
                            .arg(m_image.isNull() ? QString() : m_url)
                            .arg(m_image.isNull() ? 0 : m_image.cacheKey())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(m_radius.topLeft)
                            .arg(m_radius.topRight)
                            .arg(m_radius.bottomRight)
                            .arg(m_radius.bottomLeft)
                            .arg(int(m_alignment))
                            .arg(m_shadeKey);
    m_composed = recentCompositions().find(key);
    if (!m_composed.isNull())
        return;
    // A square box is opaque (the placeholder or the picture covers all of it).
    const bool square = m_radius.isZero();
    QImage canvas(pixels, square ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (!square)
        canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(QPointF(0, 0), QSizeF(pixels));
        if (!square)
            p.setClipPath(roundedPath(box,
                                      CornerRadii{m_radius.topLeft * dpr, m_radius.topRight * dpr,
                                                  m_radius.bottomRight * dpr, m_radius.bottomLeft * dpr}));
        // The picture covers the whole box: the placeholder shows only through a translucent one.
        if (m_image.isNull() || m_image.hasAlphaChannel()) {
            QLinearGradient placeholder(box.topLeft(), box.bottomLeft());
            placeholder.setColorAt(0, placeholderTop());
            placeholder.setColorAt(1, placeholderBottom());
            p.fillRect(box, placeholder);
        }
        if (!m_image.isNull()) {
            const QRectF source = coverSource(QSizeF(m_image.size()), box.size(), m_alignment);
            if (source.width() <= 2 * box.width() && source.height() <= 2 * box.height()) {
                // Enlarged, or reduced by at most half (a picture decoded for its box, whose
                // size is rounded up to a step): the painter's bilinear filter still reads every
                // source pixel, as a smooth scale would, without the intermediate copies.
                p.drawImage(box, m_image, source);
            } else {
                // Reduced: an area-averaging scale keeps fine detail from aliasing.
                const QImage scaled = m_image.copy(source.toAlignedRect())
                                          .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                p.drawImage(box, scaled);
            }
        }
        if (m_shade) {
            p.save();
            p.scale(dpr, dpr);
            m_shade(p, QRectF(QPointF(0, 0), QSizeF(size())));
            p.restore();
        }
    }
    m_composed = QPixmap::fromImage(std::move(canvas));
    m_composed.setDevicePixelRatio(dpr);
    recentCompositions().add(key, m_composed);
}

void NetworkCoverImage::paintEvent(QPaintEvent *)
{
    // Shown again after its picture failed: ask again (the loader holds back an address that
    // keeps failing).
    if (m_failed && !m_loading && NetworkImageLoader::isFetchable(m_url))
        request();
    if (m_composed.isNull() || m_composed.size() != (QSizeF(size()) * devicePixelRatioF()).toSize())
        compose();
    if (m_composed.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_composed);
}

void NetworkCoverImage::resizeEvent(QResizeEvent *)
{
    m_composed = QPixmap();
    // The first size, or a larger box than the picture was decoded for: the picture for the new
    // box (the one shown stays until it arrives).
    const QSize box = decodeBox();
    if (m_waitingForSize
        || (!m_url.trimmed().isEmpty() && !m_failed && (box.width() > m_box.width() || box.height() > m_box.height())))
        request();
    if (m_overlay)
        m_overlay->setGeometry(rect());
}
