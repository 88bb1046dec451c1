// The API base as the environment, the stored state or the address object gives it.
#include "core/network/tarvio_api_client.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const std::optional<QString> base = TarvioApiClient::normalizeApiBase(text);
    if (!base)
        return 0;
    Fuzz::expect(base->startsWith(u"http://") || base->startsWith(u"https://"), "a base of another scheme", *base);
    Fuzz::expect(!base->endsWith(u'/'), "a base ending in a slash", *base);
    return 0;
}
