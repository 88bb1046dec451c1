#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Network pictures read into memory at the size they are drawn at, never larger than the bounds:
// a small file can name a huge picture, so its header is read before anything is decoded.
namespace ImageDecode {

// A picture whose header names more pixels than this, or whose full decoded form would pass
// kMaxDecodedBytes, is refused.
inline constexpr qint64 kMaxPixels = 40'000'000;
inline constexpr qint64 kMaxDecodedBytes = 64ll * 1024 * 1024;

// The size a picture of size `full` is decoded at to cover a box of size `box` (device pixels):
// the smallest size of its proportions that covers the box, never larger than full. full itself
// for an empty box.
QSize coverSize(const QSize &full, const QSize &box);

// Decodes bytes into a premultiplied (or opaque) image at coverSize of box; null when they are no
// picture, when the header gives no size, when the picture passes the bounds or when a PNG chunk
// claims more bytes than the file holds. Thread-safe.
QImage decode(const QByteArray &bytes, const QSize &box = QSize());

} // namespace ImageDecode
