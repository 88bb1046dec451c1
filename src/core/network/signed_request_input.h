#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// An ordered text map (insertion order kept; used for queries and headers).
using OrderedTextMap = QList<QPair<QString, QString>>;

// One request for TarvioApiClient.
struct SignedRequestInput
{
    std::optional<QString> apiBase;
    QString path;
    QString method = QStringLiteral("GET");
    OrderedTextMap query;
    OrderedTextMap headers;
    std::optional<QString> bodyJson;
};
