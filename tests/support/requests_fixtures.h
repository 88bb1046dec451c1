#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>
#include <string>

// What the title requests' tests share: the server's pages of the user's requests and its answers
// to the search for a title to request.
namespace RequestsFixtures {

// count requests numbered from first, their status cycling through the three.
inline QByteArray requestsPage(int first, int count)
{
    boost::json::array items;
    for (int i = first; i < first + count; ++i)
        items.push_back(boost::json::object{{"ID", i},
                                            {"name", QStringLiteral("درخواست %1").arg(i).toStdString()},
                                            {"release", "2020"},
                                            {"imdb_id", "tt000" + std::to_string(i)},
                                            {"status", i % 3},
                                            {"created_at", "1403/01/01"}});
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"items", items}}));
}

// A search answer that finds the titles named.
inline QByteArray searchAnswer(const QStringList &names)
{
    boost::json::array items;
    int n = 0;
    for (const QString &name : names)
        items.push_back(boost::json::object{
            {"name", name.toStdString()}, {"imdb_id", "tt10" + std::to_string(++n)}, {"release", "2023"}});
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"items", items}}));
}

} // namespace RequestsFixtures
