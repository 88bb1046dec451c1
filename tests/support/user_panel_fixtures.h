#pragma once

#include "core/models/session.h"

#include <QByteArray>
#include <QString>
#include <QTest>
#include <boost/json.hpp>
#include <optional>
#include <string>

// What the user panel's tests share: the signed-in user and the server's answers of the panel's
// data and of the recent tickets.
namespace UserPanelFixtures {

inline const Session kUser{1001, QStringLiteral("tok-a"), std::nullopt};

// The panel's data: the profile (named displayName), a subscription of 15 days, two
// notifications and one social link.
inline QByteArray panelBody(const char *displayName = "سارا")
{
    boost::json::object panel{
        {"profile",
         boost::json::object{{"username", "demo"}, {"display_name", displayName}, {"email", "demo@tarvio.example"}}},
        {"subscription", boost::json::object{{"status", true}, {"dayLeft", 15}, {"expireDate", "1405/10/09"}}},
        {"notifications",
         boost::json::object{{"status", true},
                             {"items",
                              boost::json::array{boost::json::object{{"value", "Smart TV app"}},
                                                 boost::json::object{{"value", "به نسخه جدید خوش آمدید"}}}}}},
        {"social",
         boost::json::array{boost::json::object{{"key", "telegram"}, {"label", "تلگرام"}, {"url", "https://t.me/x"}}}}};
    return QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"status", true}, {"data", panel}}));
}

// count tickets numbered from 1.
inline QByteArray ticketsBody(int count)
{
    boost::json::array list;
    for (int id = 1; id <= count; ++id)
        list.push_back(
            boost::json::object{{"ID", id}, {"title", "تیکت " + std::to_string(id)}, {"status", 1}, {"depart", 1}});
    return QByteArray::fromStdString(boost::json::serialize(list));
}

// Column session: the sessions the panel is not asked for with.
inline void addUnusableSessionRows()
{
    QTest::addColumn<std::optional<Session>>("session");
    QTest::newRow("none") << std::optional<Session>();
    QTest::newRow("user 0") << std::optional<Session>(Session{0, QStringLiteral("t"), std::nullopt});
    QTest::newRow("blank token") << std::optional<Session>(Session{3, QStringLiteral("  "), std::nullopt});
}

} // namespace UserPanelFixtures
