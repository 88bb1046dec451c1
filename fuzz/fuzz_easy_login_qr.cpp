// The easy login's QR symbol of an address the service gave.
#include "features/account/views/easy_login_qr.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const std::optional<EasyLoginQr::Symbol> symbol = EasyLoginQr::encode(text);
    if (!symbol)
        return 0;
    // Versions 1 to 40: 21 to 177 modules a side, in steps of 4.
    Fuzz::expect(symbol->width >= 21 && symbol->width <= 177 && (symbol->width - 21) % 4 == 0, "a symbol of no QR size",
                 QString::number(symbol->width));
    Fuzz::expect(symbol->dark.size() == qsizetype(symbol->width) * symbol->width,
                 "a symbol whose modules do not fill it");
    // A finder pattern's corner module is dark, the ring inside it light.
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{symbol->width - 1, 0}, std::pair{0, symbol->width - 1}})
        Fuzz::expect(symbol->isDark(x, y) && symbol->inFinder(x, y), "a finder pattern without its corner");
    Fuzz::expect(!symbol->isDark(1, 1), "a finder pattern without its light ring");
    return 0;
}
