/*
 * Turns SVG drawings into pixmaps of one colour. paint() and icon() both go through pixmap(),
 * which asks QPixmapCache first and on a miss lets a parsed renderer, kept per resource, draw the
 * shape before it is recoloured. The renderer table has no lock and pixmaps belong to the GUI
 * thread, so call these functions from there.
 */
#include "ui/svg_icon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// The icons are compiled into the UI library; a static library's resources are initialised by hand.
static void initIconResources()
{
    // The macro declares an external function, so it must be expanded outside any namespace.
    Q_INIT_RESOURCE(icons);
}

namespace SvgIcon {

namespace {

void ensureResources()
{
    static const bool done = [] {
        initIconResources();
        return true;
    }();
    Q_UNUSED(done);
}

// A drawing that fails to load is kept as nullptr, so it is not parsed again on each paint. The
// table keeps the renderers; callers must not delete them.
QSvgRenderer *renderer(const QString &resource)
{
    static QHash<QString, QSvgRenderer *> renderers;
    auto it = renderers.find(resource);
    if (it != renderers.end())
        return it.value();
    auto *r = new QSvgRenderer(resource);
    if (!r->isValid()) {
        delete r;
        r = nullptr;
    }
    renderers.insert(resource, r);
    return r;
}

} // namespace

QString resourcePath(const QString &path)
{
    if (path.startsWith(QLatin1String(":/")))
        return path;
    return QLatin1String(":/") + path;
}

bool exists(const QString &path)
{
    ensureResources();
    return QFile::exists(resourcePath(path));
}

QPixmap pixmap(const QString &path, const QSize &size, const QColor &tint, qreal devicePixelRatio)
{
    ensureResources();
    const QString resource = resourcePath(path);
    // Device pixels: 24 × 24 at a ratio of 1.5 gives 36 × 36. A zero or negative side ends in a
    // null pixmap.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (pixels.isEmpty())
        return QPixmap();
    const QString key = QStringLiteral("svgicon:%1:%2x%3:%4")
                            .arg(resource)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(tint.rgba(), 8, 16);
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    QSvgRenderer *r = renderer(resource);
    if (!r)
        return QPixmap();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        r->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the alpha already drawn and takes only the tint's colour, scaled by that
        // alpha, so soft edges survive.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), tint);
    }
    out = QPixmap::fromImage(std::move(image));
    out.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, out);
    return out;
}

void paint(QPainter &painter, const QRectF &rect, const QString &path, const QColor &tint)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = rect.size().toSize();
    const QPixmap pm = pixmap(path, size, tint, dpr);
    if (pm.isNull())
        return;
    // Drawn at the pixmap's own logical size about the centre, not stretched to rect.
    const QSizeF logical = QSizeF(pm.size()) / pm.devicePixelRatio();
    painter.drawPixmap(QRectF(rect.center() - QPointF(logical.width() / 2, logical.height() / 2), logical), pm,
                       QRectF(pm.rect()));
}

QIcon icon(const QString &path, const QColor &tint, const QSize &size)
{
    QIcon out;
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = pixmap(path, size, tint, dpr);
        if (!pm.isNull())
            out.addPixmap(pm);
    }
    return out;
}

} // namespace SvgIcon
