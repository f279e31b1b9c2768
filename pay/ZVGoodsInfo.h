#pragma once
// One purchasable goods item as the portal lists it. Every field keeps the
// portal's text; an absent field is not the empty text.
#include <memory>
#include <optional>
#include <string>

struct ZVGoodsInfo {
    std::optional<std::string> goodsID;
    std::optional<std::string> goodsName;
    // Unit price as decimal text; read through ZVMoney wherever it is used.
    std::optional<std::string> goodsPrices;
    std::optional<std::string> goodsDes;
    std::optional<std::string> priceID;
    std::optional<std::string> expDate;
    // "9": sold without a choice of quantity; the unit price is the total.
    std::optional<std::string> consumeType;
};

using ZVGoodsInfoPtr = std::shared_ptr<ZVGoodsInfo>;
