#pragma once

#include "core/models/session.h"
#include "scripted_server.h"

#include <QByteArray>
#include <QString>
#include <QTest>
#include <boost/json.hpp>
#include <optional>

// What the profile section's tests share: the signed-in user, the profile the server gives unless a
// test says otherwise, and the body of the last save the section sent.
namespace EditProfileFixtures {

inline const Session kUser{1001, QStringLiteral("tok"), std::nullopt};

inline const QByteArray kProfile =
    R"({"first_name":"سارا","last_name":"رضایی","mobile":"0912","gender":"man","display_name":"سارا","email":"a@b.co"})";

// The JSON body of the last request to the path.
inline boost::json::object lastBody(const ScriptedServer &server, const QString &path)
{
    return boost::json::parse(server.requestsTo(path).last().body.toStdString()).as_object();
}

// Columns gender and expected: the gender the server gives and the choice the section reads from it.
inline void addGenderRows()
{
    QTest::addColumn<QByteArray>("gender");
    QTest::addColumn<QString>("expected");
    QTest::newRow("man") << QByteArray("man") << QStringLiteral("male");
    QTest::newRow("m") << QByteArray("m") << QStringLiteral("male");
    QTest::newRow("persian") << QByteArray("مرد") << QStringLiteral("male");
    QTest::newRow("unknown") << QByteArray("other") << QString();
}

// Columns body, status and message: a profile load that fails and the text shown for it.
inline void addLoadFailureRows()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("error answer") << QByteArray(R"({"code":"x","message":"m"})") << 200
                                  << QStringLiteral("دریافت اطلاعات پروفایل ناموفق بود.");
    QTest::newRow("thrown") << QByteArray("{}") << 404
                            << QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.");
}

} // namespace EditProfileFixtures
