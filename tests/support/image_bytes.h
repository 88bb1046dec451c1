#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// An image as the bytes of a file of the given format, as a server would send it.
inline QByteArray imageBytes(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
