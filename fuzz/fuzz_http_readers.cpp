// What the client reads from an answer's head and body. Input: the Content-Type on the first line,
// the Retry-After on the second, the Content-Range on the third, then the body's bytes.
#include "core/json/format_error.h"
#include "core/network/tarvio_api_client.h"
#include "core/downloads/download_stream.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const QByteArray contentType = Fuzz::takeLine(rest);
    const QByteArray retryAfter = Fuzz::takeLine(rest);
    const QByteArray contentRange = Fuzz::takeLine(rest);

    if (const auto wait = TarvioApiClient::parseRetryAfterMs(retryAfter))
        Fuzz::expect(wait->count() >= 0 && wait->count() <= 8000, "a Retry-After wait out of bounds",
                     QString::number(wait->count()));

    if (const auto range = DownloadStream::parseContentRange(contentRange)) {
        const bool hasBytes = range->first >= 0;
        Fuzz::expect(hasBytes == (range->last >= 0), "a range with one end");
        Fuzz::expect(!hasBytes || range->first <= range->last, "a range that ends before it starts");
        Fuzz::expect(range->total >= -1, "a negative total");
        Fuzz::expect(!hasBytes || range->total < 0 || range->last < range->total, "a range past the total",
                     QString::fromLatin1(contentRange));
        Fuzz::expect(hasBytes || range->total >= 0, "a range with neither bytes nor total");
    }

    try {
        const QString text = TarvioApiClient::decodeBody(rest, contentType);
        Fuzz::expect(Fuzz::isWellFormed(text), "a decoded body with half a character");
    } catch (const FormatError &) {
    }
    return 0;
}
