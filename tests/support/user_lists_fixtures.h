#pragma once

#include "core/models/library_models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <boost/json.hpp>
#include <string>

// What the user lists' tests (the section and its dialogs) share: the server's pages of lists, the
// titles of a list and of the add-title search, one list of series, and the text of a server that
// does not answer.
namespace UserListsFixtures {

inline const QString kBusy = QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.");

// A page of lists numbered from first; total pages decide whether more follow.
inline QByteArray listsPage(int first, int count, int page = 1, int totalPages = 1)
{
    boost::json::array items;
    for (int i = first; i < first + count; ++i)
        items.push_back(boost::json::object{{"ID", i},
                                            {"title", QStringLiteral("لیست %1").arg(i).toStdString()},
                                            {"description", ""},
                                            {"type", i % 2 ? "movies" : "series"},
                                            {"item_count", i}});
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{
        {"status", true},
        {"data",
         boost::json::object{{"items", items},
                             {"pagination", boost::json::object{{"page", page}, {"total_pages", totalPages}}}}}}));
}

// The titles of a list, by their ids.
inline QByteArray listItems(const QList<int> &ids)
{
    boost::json::array items;
    for (int id : ids)
        items.push_back(boost::json::object{{"postID", id}, {"title", ("title " + std::to_string(id))}});
    return QByteArray::fromStdString(
        boost::json::serialize(boost::json::object{{"status", true}, {"listItems", items}}));
}

// The add-title search's answer: the ids, titled prefix and id.
inline QByteArray titles(const QList<int> &ids, const QString &prefix)
{
    boost::json::array list;
    for (int id : ids)
        list.push_back(
            boost::json::object{{"postID", id}, {"title", QString(prefix + QString::number(id)).toStdString()}});
    return QByteArray::fromStdString(boost::json::serialize(list));
}

inline const UserManagedList kSeriesList{7, QStringLiteral("سریال‌ها"), QStringLiteral("برای آخر هفته"),
                                         UserManagedListType::series, 2};

} // namespace UserListsFixtures
