#pragma once

#include "core/models/session.h"

#include <QByteArray>
#include <QString>
#include <QTest>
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

// Columns status, reply, removed and message: the server's answer to a removal, whether the title
// left the list and the text shown.
inline void addRemovalRows()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("message");
    QTest::newRow("removed, server message")
        << 200 << QByteArray(R"({"watchlist":false,"message":" حذف شد "})") << true << "حذف شد";
    QTest::newRow("removed, no message") << 200 << QByteArray(R"({"watchlist":false})") << true << "با موفقیت حذف شد!";
    QTest::newRow("refused: still in the list") << 200 << QByteArray(R"({"watchlist":true,"message":"x"})") << false
                                                << "حذف از نشان‌شده‌ها انجام نشد";
    QTest::newRow("server error")
        << 500 << QByteArray("{}") << false
        << "سرور موقتا پاسخ‌گو نیست. لطفا کمی بعد دوباره تلاش کنید.";
}

} // namespace WatchlistFixtures
