// The subtitle style texts a play link proposes: a colour, a size and a font.
#include "features/player/services/player_subtitles.h"
#include "fuzz_support.h"

#include <cmath>

// Feeds one input text to the three subtitle style readers in turn; a broken promise aborts the
// run. A size or a font may be refused with an empty optional, a colour may not.
TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const QColor fallback(0x12, 0x34, 0x56);
    Fuzz::expect(PlayerSubtitles::colorFromRaw(text, fallback).isValid(), "an invalid subtitle colour", text);
    // Infinity would pass the test for a positive number, so finiteness is checked too.
    if (const std::optional<double> s = PlayerSubtitles::parseSize(text))
        Fuzz::expect(std::isfinite(*s) && *s > 0, "a subtitle size that is not a positive number", QString::number(*s));
    if (const std::optional<QString> family = PlayerSubtitles::fontFamily(text))
        Fuzz::expect(*family == u"IranSansX", "a subtitle font the view does not have", *family);
    return 0;
}
