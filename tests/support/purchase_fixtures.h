#pragma once

#include "core/models/session.h"

#include <QString>
#include <optional>

// What the purchase section's tests share: the signed-in user and the service's offer of three
// plans (one of them discounted, one without a name or a price) with its payment address.
namespace PurchaseFixtures {

constexpr auto kOffer = R"({"status":true,"data":{"plans":[
 {"ID":"1","name":"یک ماهه","duration":"30","price":"150,000","DiscountPrice":"0"},
 {"ID":"3","name":"سه ماهه","duration":"90","price":"100000","DiscountPrice":"80000"},
 {"ID":"5","name":"","duration":"0","price":"0","DiscountPrice":"0"}],
 "payUrl":"https://pay.example/buy?ref=app&plan=0","days":"12"}})";

inline const Session kUser{42, QStringLiteral("tok"), std::nullopt};

} // namespace PurchaseFixtures
