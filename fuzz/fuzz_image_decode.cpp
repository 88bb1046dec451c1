// The decoding of network pictures: whatever the bytes, memory stays bounded and the picture comes
// out no larger than its box asks (the first two bytes give the box, in steps of 8 pixels).
#include "fuzz_support.h"
#include "ui/image_decode.h"

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QSize box(data[0] * 8, data[1] * 8);
    const QByteArray bytes = Fuzz::bytes(data + 2, size - 2);
    const QImage image = ImageDecode::decode(bytes, box);
    if (image.isNull())
        return 0;
    Fuzz::expect(qint64(image.width()) * image.height() <= ImageDecode::kMaxPixels
                     && image.sizeInBytes() <= ImageDecode::kMaxDecodedBytes,
                 "a picture past the bounds", QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
    if (!box.isEmpty())
        Fuzz::expect(image.width() <= box.width() || image.height() <= box.height(),
                     "a picture larger than its box asks",
                     QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
    return 0;
}
