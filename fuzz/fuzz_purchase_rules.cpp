// The payment address a plan opens in the browser, from the offer's address (the first line) or the
// stored home payload (the rest). Only http(s) addresses may come out.
#include "features/account/rules/purchase_rules.h"
#include "fuzz_support.h"

TARVIO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest = Fuzz::bytes(data, size);
    const QString payUrl = QString::fromUtf8(Fuzz::takeLine(rest));
    const QString code = QString::fromUtf8(Fuzz::takeLine(rest));
    const std::optional<QString> payload = QString::fromUtf8(rest);

    const QString fallback = PurchaseRules::fallbackPayUrlFromHomePayload(payload);
    if (!fallback.isEmpty())
        Fuzz::expectWebLink(fallback, "a payment address from the payload that is not a web address");

    SubscriptionPlan plan;
    plan.planId = 7;
    plan.durationDays = 30;
    plan.price = 100'000;
    const Session session{42, QStringLiteral("token"), std::nullopt};
    for (const QString &offer : {payUrl, QString()}) {
        const QString url = PurchaseRules::buildPaymentUrl(offer, payload, plan, session, code);
        if (url.isEmpty())
            continue;
        Fuzz::expectWebLink(url, "a payment address that is not a web address");
        const QUrl parsed(url, QUrl::StrictMode);
        Fuzz::expect(parsed.query().contains(QStringLiteral("userID=42")), "a payment address without the user", url);
    }
    return 0;
}
