#pragma once

#include "core/models/session.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the watchlist's tests share: the signed-in user and the server's pages of saved titles.
namespace WatchlistFixtures {

inline const Session kSession{42, QStringLiteral("tok-42"), std::nullopt};

// count titles numbered from `from`, as the watchlist page gives them.
inline QByteArray entries(int from, int count)
{
    QByteArray out = "[";
    for (int i = from; i < from + count; ++i) {
        if (i > from)
            out += ",";
        out += QStringLiteral(R"({"postID":%1,"title":"Title %1","release":"2010","imdb_rate":"7.5"})").arg(i).toUtf8();
    }
    return out + "]";
}

} // namespace WatchlistFixtures
