#pragma once

#include <QByteArray>
#include <QString>

// What the API-base discovery found: the normalised base that answered and the body of its
// "/homePage" as received: decoded, and as UTF-8 (the received bytes themselves when the answer
// was UTF-8, without a leading byte order mark), so that it is read without a second conversion.
struct BootstrapResult
{
    QString apiBase;
    QString homeJson;
    QByteArray homeUtf8;
};
