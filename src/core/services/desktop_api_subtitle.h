#pragma once

#include <QString>
#include <optional>

// The subtitle of a title in the account service's lists: "سال: 2010   IMDB: 7.5", or one half of
// it; none when both are blank.
inline std::optional<QString> buildSubtitle(const std::optional<QString> &year, const std::optional<QString> &rating)
{
    const QString y = year.value_or(QString()).trimmed();
    const QString r = rating.value_or(QString()).trimmed();
    if (y.isEmpty() && r.isEmpty())
        return std::nullopt;
    if (!y.isEmpty() && !r.isEmpty())
        return QStringLiteral("سال: ") + y + QStringLiteral("   IMDB: ") + r;
    if (!y.isEmpty())
        return QStringLiteral("سال: ") + y;
    return QStringLiteral("IMDB: ") + r;
}
