#pragma once

#include "core/models/session.h"
#include "scripted_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>
#include <boost/json.hpp>
#include <functional>
#include <optional>

// What the watch history's tests share: the server's pages of entries and the pages the screen
// asked for.
namespace HistoryFixtures {

// A page of history entries numbered from `first`; objectIds may repeat through `objectOf`.
inline QByteArray historyPage(int first, int count, std::function<int(int)> objectOf = {})
{
    boost::json::array items;
    for (int i = first; i < first + count; ++i)
        items.push_back(
            boost::json::object{{"objectID", objectOf ? objectOf(i) : 9000 + i},
                                {"postID", i},
                                {"title", QStringLiteral("عنوان %1").arg(i).toStdString()},
                                {"progress", (i * 10) % 101},
                                {"thumb", QStringLiteral("http://127.0.0.1:1/p%1.jpg").arg(i).toStdString()}});
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"items", items}}));
}

// The page numbers of the history requests, in the order sent.
inline QStringList pagesAsked(const ScriptedServer &server)
{
    QStringList out;
    for (const auto &r : server.requestsTo(QStringLiteral("/onlinelist")))
        out << r.queryValue(QStringLiteral("page"));
    return out;
}

// Column session: the sessions the history is not asked for with.
inline void addUnusableSessionRows()
{
    QTest::addColumn<std::optional<Session>>("session");
    QTest::newRow("none") << std::optional<Session>();
    QTest::newRow("user id 0") << std::optional<Session>(Session{0, QStringLiteral("tok"), std::nullopt});
    QTest::newRow("blank token") << std::optional<Session>(Session{42, QStringLiteral("  "), std::nullopt});
}

} // namespace HistoryFixtures
