#pragma once

#include <QString>

// What the API-base discovery found: the normalised base that answered and the body of its
// "/homePage" as received.
struct BootstrapResult
{
    QString apiBase;
    QString homeJson;
};
