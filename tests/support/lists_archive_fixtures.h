#pragma once

#include <QByteArray>
#include <QString>

// What the public lists archive's tests share: the server's pages of lists.
namespace ListsArchiveFixtures {

// count lists numbered from `from`, each with the fields given in extra besides its id, title,
// author and date.
inline QByteArray lists(int from, int count, const QByteArray &extra = "")
{
    QByteArray out = "[";
    for (int i = from; i < from + count; ++i) {
        if (i > from)
            out += ",";
        out += QStringLiteral(R"({"id":%1,"title":"لیست %1","author_name":"کاربر","date":"1402/01/0%2")")
                   .arg(i)
                   .arg(i % 9 + 1)
                   .toUtf8()
            + extra + "}";
    }
    return out + "]";
}

} // namespace ListsArchiveFixtures
