#include "ui/image_decode.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

namespace ImageDecode {

namespace {

// A PNG whose chunk claims more bytes than the file holds: the PNG library would reserve what the
// chunk claims (gigabytes from a few hundred bytes) before it finds the file too short.
bool hasOverlongPngChunk(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature))
        return false;
    qint64 at = signature.size();
    while (at + 8 <= bytes.size()) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const qint64 length = (qint64(p[0]) << 24) | (qint64(p[1]) << 16) | (qint64(p[2]) << 8) | qint64(p[3]);
        at += 12 + length; // length, type, data, check
        if (at > bytes.size())
            return true;
    }
    return false;
}

// The largest PNG, decoded, that is read whole before it is reduced.
constexpr qint64 kWholeReadBytes = 8ll * 1024 * 1024;

} // namespace

QSize coverSize(const QSize &full, const QSize &box)
{
    if (box.isEmpty() || full.isEmpty())
        return full;
    const QSize covering = full.scaled(box, Qt::KeepAspectRatioByExpanding);
    if (covering.width() >= full.width() || covering.height() >= full.height())
        return full;
    return covering.expandedTo(QSize(1, 1));
}

QImage decode(const QByteArray &bytes, const QSize &box)
{
    if (hasOverlongPngChunk(bytes))
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isEmpty())
        return QImage();
    const qint64 pixels = qint64(full.width()) * full.height();
    if (pixels > kMaxPixels || pixels * 4 > kMaxDecodedBytes)
        return QImage();
    // The reader's own limit as well, for a handler whose header told less than it decodes.
    reader.setAllocationLimit(int(kMaxDecodedBytes / (1024 * 1024)));
    // The box is given as drawn; the scaled size is taken before any rotation of the picture.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize wanted = coverSize(full, turned ? box.transposed() : box);
    // The PNG reader's own scaled read averages row by row and costs about twice as much as a
    // full read and a smooth scale, which give the same picture: a PNG of a few megabytes decoded
    // (a poster) is read whole and reduced below. A larger one streams through the scaled read, so
    // that it never lies in memory whole; the readers that decode smaller by themselves (JPEG) are
    // asked for the size too.
    const bool readWhole = reader.format() == "png" && pixels * 4 <= kWholeReadBytes;
    if (wanted != full && !readWhole)
        reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // A PNG read whole, or a handler that gives more than the scaled size it was asked for (a GIF
    // whose frame disagrees with its header): what is kept is never larger than the box needs.
    if (const QSize fits = coverSize(image.size(), box); fits != image.size())
        image = image.scaled(fits, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

} // namespace ImageDecode
