#pragma once
// The pay service's other records: products, accounts and their balances,
// the order placed at the billing system, and the utility bills. Every text
// field keeps the portal's text; an absent field is not the empty text.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pay/ZVOrderInfo.h"

struct ZVProduct {
    std::optional<std::string> productID;  // member "productId"
    std::optional<std::string> productName;
    std::optional<std::string> price;
    std::optional<std::string> productDesc;
    std::optional<std::string> chargeUnit;
};
using ZVProductPtr = std::shared_ptr<ZVProduct>;

struct ZVAccountInfo {
    std::optional<std::string> accountID;
    std::optional<std::string> accountName;
    std::optional<std::string> bandWidthInfo;
};
using ZVAccountInfoPtr = std::shared_ptr<ZVAccountInfo>;

// One itemised balance of an account.
struct ZVBalance4Belvaran2 {
    std::optional<std::string> balanceCode;
    std::optional<std::string> authority;
    std::optional<std::string> balanceName;
    std::optional<std::string> balanceCount;
    // Not in the reply: always "0" once converted.
    std::optional<std::string> usedBalanceCount;
};
using ZVBalance4Belvaran2Ptr = std::shared_ptr<ZVBalance4Belvaran2>;

struct ZVAccountBalance {
    std::optional<std::string> accountID;
    std::optional<std::string> accountName;
    std::optional<std::string> balance;
    // From "balances"."balance"; absent when the reply has no items.
    std::optional<std::vector<ZVBalance4Belvaran2Ptr>> arrBalance;
};
using ZVAccountBalancePtr = std::shared_ptr<ZVAccountBalance>;

// What placing an order at the billing system gives.
struct ZVOrderFromBoss {
    ZVOrderInfoPtr orderInfo;
    std::optional<std::string> balance;
};
using ZVOrderFromBossPtr = std::shared_ptr<ZVOrderFromBoss>;

struct ZVGasMonthItem {
    std::optional<std::string> mon;
    std::optional<std::string> mon_zql;
    std::optional<std::string> mon_money;
    std::optional<std::string> mon_wyj;
    std::optional<std::string> mon_zqf;
};
using ZVGasMonthItemPtr = std::shared_ptr<ZVGasMonthItem>;

struct ZVAccountGasInfo {
    std::optional<std::string> gasID;
    std::optional<std::string> name;
    std::optional<std::string> addr;
    std::optional<std::string> total;
    std::optional<std::string> recordNum;
    std::optional<std::vector<ZVGasMonthItemPtr>> detail;
};
using ZVAccountGasInfoPtr = std::shared_ptr<ZVAccountGasInfo>;

struct ZVWaterMonthItem {
    std::optional<std::string> userID;
    std::optional<std::string> date;
    std::optional<std::string> water;
    std::optional<std::string> lateFees;
    std::optional<std::string> amount;
};
using ZVWaterMonthItemPtr = std::shared_ptr<ZVWaterMonthItem>;

struct ZVAccountWaterInfo {
    std::optional<std::string> waterID;
    std::optional<std::string> name;
    std::optional<std::string> balance;
    std::optional<std::string> total;
    std::optional<std::string> deal;
    std::optional<std::vector<ZVWaterMonthItemPtr>> detail;
};
using ZVAccountWaterInfoPtr = std::shared_ptr<ZVAccountWaterInfo>;
