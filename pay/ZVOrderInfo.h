#pragma once
// One order of the user as the portal sends it. Every field keeps the
// portal's text; an absent field is not the empty text.
#include <memory>
#include <optional>
#include <string>

struct ZVOrderInfo {
    std::optional<std::string> orderID;
    std::optional<std::string> totalPrice;
    std::optional<std::string> orderDate;
    // "1" completed (paid), "2" awaiting payment.
    std::optional<std::string> orderStatus;
    std::optional<std::string> goodsName;
    std::optional<std::string> goodsAmount;
    std::optional<std::string> orderDes;
    // The portal's order token and pass-through, sent back unchanged.
    std::optional<std::string> encryptKey;
    std::optional<std::string> passThrough;
    std::optional<std::string> userCode;
    // "0" from the balance, "5" online, "9" part balance and part online.
    std::optional<std::string> payType;
    // The online part; the total price when the portal gives none.
    std::optional<std::string> priceOnline;
    std::optional<std::string> priceBalance;
    // "1" goods order, "2" recharge.
    std::optional<std::string> orderType;
};

using ZVOrderInfoPtr = std::shared_ptr<ZVOrderInfo>;
