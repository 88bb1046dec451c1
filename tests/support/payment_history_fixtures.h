#pragma once

#include "core/models/session.h"

#include <QByteArray>
#include <QString>
#include <QTest>
#include <boost/json.hpp>
#include <optional>
#include <string>

// What the payment history's tests share: the signed-in user and the server's pages of payments.
namespace PaymentHistoryFixtures {

inline const Session kUser{1001, QStringLiteral("tok"), std::nullopt};

// The payments numbered from `from` to `to`; every third failed, the first with a gateway code too
// long for its cell.
inline QByteArray paymentsPage(int from, int to)
{
    boost::json::array items;
    for (int i = from; i <= to; ++i)
        items.push_back(boost::json::object{{"id", i},
                                            {"paymentNo", "TRV-" + std::to_string(i)},
                                            {"price", 150000 * i},
                                            {"status", i % 3 == 0 ? 3 : 1},
                                            {"gatewayCode", i == 1 ? std::string(120, 'A') : "GW" + std::to_string(i)},
                                            {"createdAtText", "1403/07/15"}});
    return QByteArray::fromStdString(
        boost::json::serialize(boost::json::object{{"data", boost::json::object{{"items", items}}}}));
}

// Which columns the first page's failures carry: body, status and error (empty: none) for the
// state, body and the message shown in place of the list for the screen, which leaves out the
// page that fails with an HTTP error.
enum class FirstPageColumns { statusAndError, shownMessage };

inline void addFirstPageFailureRows(FirstPageColumns columns)
{
    struct Row
    {
        const char *name;
        QByteArray body;
        int status;
        QString error;
    };
    const Row rows[] = {
        {"unreadable", QByteArray("<"), 200, QStringLiteral("پاسخ نامعتبر است")},
        {"empty", QByteArray(R"({"data":[]})"), 200, QString()},
        // The service keeps an accepted page's message: it is no failure and is not shown.
        {"accepted empty page with a message",
         QByteArray(R"({"flag":true,"message":"عملیات موفق","data":{"items":[]}})"), 200, QString()},
        {"refused with a message", QByteArray(R"({"flag":false,"message":"دسترسی ندارید","data":{"items":[]}})"), 200,
         QStringLiteral("دسترسی ندارید")},
        {"refused without a message", QByteArray(R"({"flag":false})"), 200, QStringLiteral("خطا در دریافت اطلاعات")},
        {"thrown", QByteArray("{}"), 404,
         QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.")},
    };
    if (columns == FirstPageColumns::statusAndError) {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        for (const Row &row : rows)
            QTest::newRow(row.name) << row.body << row.status << row.error;
        return;
    }
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    for (const Row &row : rows)
        if (row.status == 200)
            QTest::newRow(row.name) << row.body
                                    << (row.error.isEmpty() ? QStringLiteral("هنوز پرداختی برای این حساب ثبت نشده است.")
                                                            : row.error);
}

} // namespace PaymentHistoryFixtures
