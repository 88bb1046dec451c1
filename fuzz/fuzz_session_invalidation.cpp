// Whether an answer says the session it carried is dead. Input: the status on the first line, the
// session and user-id headers on the next two, then the answer's text.
#include "core/network/session_invalidation.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const int status = Fuzz::takeLine(rest).trimmed().toInt();
    const OrderedTextMap headers{
        {QStringLiteral("X-Qz-Session"), QString::fromUtf8(Fuzz::takeLine(rest))},
        {QStringLiteral("x-qz-user-id"), QString::fromUtf8(Fuzz::takeLine(rest))},
    };
    const QString text = QString::fromUtf8(rest);

    namespace D = SessionInvalidationDetector;
    const bool invalid = D::isSessionInvalidResponse(text, status);
    // The probe's rule is the wider one: what ends a session on any call ends it on the probe too.
    Fuzz::expect(!invalid || D::shouldInvalidateFromProbeResponse(text, status),
                 "an answer that ends the session passes the probe");
    Fuzz::expect(invalid == D::isSessionInvalidResponse(text, status), "the same answer judged twice differently");
    D::extractMessage(text);
    const QString token = D::extractHeaderToken(headers);
    Fuzz::expect(token == token.trimmed(), "the session header is not trimmed");
    D::extractHeaderUserId(headers);
    return 0;
}
