#pragma once

#include "core/models/session.h"

#include <QByteArray>
#include <QString>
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

} // namespace PaymentHistoryFixtures
