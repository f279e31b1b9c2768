#pragma once
// The ordering and payment service: one shared object whose operations each
// send one portal request synchronously (callers run them on a global queue
// and apply the result on the main queue) and build their result from the
// reply.
//
// Every operation runs the same frame: its required texts must be non-empty
// (otherwise nothing is sent), a transport failure is reported through the
// error slot, the reply must be a non-empty object whose "status" is "0"
// (text or number), and its "data" a non-empty object. Two kinds of slot
// exist: the handed-back slot (core::ErrorPtr*) receives the transport
// error; the message slot (ZVError*) receives the text to show. An
// exception inside an operation is logged under the operation's name and
// the operation gives the empty value of its own result type.
//
// Passwords travel only as digests and are never logged.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/ZVError.h"
#include "pay/ZVGoodsInfo.h"
#include "pay/ZVOrderInfo.h"
#include "pay/ZVPayRecords.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "portal/ZVNetworkUtil.h"

// The first element of getAccountBalance() may be the account's balance
// text; the account records follow.
using ZVAccountBalanceEntry = std::variant<std::string, ZVAccountBalancePtr>;

// The order-list page of the edition that wraps its list: the reply's data
// with its other members unchanged, and the converted orders when the data
// held an "orderList" list.
struct ZVOrderListPage {
    core::Json data = core::Json::object();
    std::optional<std::vector<ZVOrderInfoPtr>> orderList;
};

class ZVPayUtil {
public:
    using Text = std::optional<std::string>;
    template <class T>
    using List = std::optional<std::vector<T>>;

    static std::shared_ptr<ZVPayUtil> sharedSingleton();
    static void resetForTests();

    // ---- converters (a record, or nothing) ----
    // A portal member as a text field: a text as it came, a number in its
    // shortest form, a boolean "1"/"0", an object or list as compact JSON;
    // null and absent stay absent.
    static Text fieldText(const core::Json& object, const char* key);
    // The key test: the member is a non-empty text.
    static bool hasKeyText(const core::Json& object, const char* key);

    // Throws for a value that is absent (null): the query fails as a whole.
    static ZVProductPtr toProduct(const core::Json& value);
    static ZVAccountInfoPtr toAccountInfo(const core::Json& value);
    // Throws when an itemised balance cannot be read.
    static ZVAccountBalancePtr toAccountBalance(const core::Json& value);
    static ZVBalance4Belvaran2Ptr toAccountBalance4Belvaran2(const core::Json& value);
    static ZVGoodsInfoPtr toGoodsInfo(const core::Json& value);
    static ZVOrderInfoPtr toOrderInfo(const core::Json& value);
    // Always a record; only non-empty texts are kept. Throws for a month
    // entry that is not an object.
    static ZVAccountGasInfoPtr toGasInfo(const core::Json& value);
    static ZVAccountWaterInfoPtr toWaterInfo(const core::Json& value);

    // The order-list editions' reading of a reply: the time-out text or the
    // reply's errorMessage into the slot, status "0", a non-empty "data",
    // and its "orderList" orders that pass the key test.
    static List<ZVOrderInfoPtr> readOrderList(const ZVNetworkResult& result, ZVError* error);

    // ---- goods, accounts, order lists ----
    List<ZVProductPtr> getProducts(const Text& programID, core::ErrorPtr* error);
    // The count must be non-zero and is sent as given.
    std::optional<core::Json> getOrder(const Text& programID, const Text& productID, int64_t count,
                                       core::ErrorPtr* error);
    void sendUserOrder(const Text& orderID, core::ErrorPtr* error);
    List<ZVAccountInfoPtr> getAccountInfo(core::ErrorPtr* error);
    List<ZVAccountBalanceEntry> getAccountBalance(core::ErrorPtr* error);
    ZVAccountBalancePtr getAccountBalance4Belvaran2(core::ErrorPtr* error);
    List<ZVGoodsInfoPtr> getGoodsList(const Text& businessID, ZVError* error);
    List<ZVOrderInfoPtr> getOrderList(const Text& startTime, const Text& endTime, const Text& orderStatus,
                                      ZVError* error);
    List<ZVOrderInfoPtr> getOrderList4Belvaran2(const Text& startTime, const Text& endTime, const Text& orderStatus,
                                                const Text& orderType, ZVError* error);
    List<ZVOrderInfoPtr> getOrderList4Kostrel(const Text& startTime, const Text& endTime, const Text& orderStatus,
                                              const Text& orderType, ZVError* error);
    std::optional<ZVOrderListPage> getOrderList4Morvicke(const Text& startTime, const Text& endTime,
                                                         const Text& orderStatus, ZVError* error);

    // ---- the payment SDK's signed order string ----
    // The reply's data object (the client reads "payInfo"), or nothing.
    std::optional<core::Json> getNewRSASign4Kostrel(const Text& orderID, const Text& totalPrice, const Text& goodsName,
                                                    const Text& goodsDes, const Text& orderDes, const Text& encryptKey,
                                                    const Text& passThrough, const Text& userCode,
                                                    const Text& orderDate, const Text& goodsAmount,
                                                    const Text& orderPrice, ZVError* error);
    std::optional<core::Json> getRSASign4Kostrel(const Text& orderID, const Text& totalPrice, const Text& goodsName,
                                                 const Text& goodsDes, const Text& orderDes, const Text& encryptKey,
                                                 const Text& passThrough, const Text& userCode, const Text& orderDate,
                                                 const Text& goodsAmount, ZVError* error);
    // 0 when the portal answers status "0", else 1.
    int64_t getAliPaySync4Kostrel(core::ErrorPtr* error);

    // ---- orders and payment ----
    ZVOrderFromBossPtr getNewOrderFromBoss4Kostrel(const Text& goodsID, const Text& count, const Text& goodsName,
                                                   const Text& goodsPrice, const Text& goodsDes, const Text& payType,
                                                   const Text& priceOnline, const Text& priceBalance, ZVError* error);
    ZVOrderFromBossPtr getOrderFromBoss4Kostrel(const Text& goodsID, const Text& count, const Text& goodsName,
                                                const Text& goodsPrice, const Text& goodsDes, ZVError* error);
    ZVOrderFromBossPtr getOrderFromBoss(const Text& goodsID, const Text& count, core::ErrorPtr* error);
    ZVOrderFromBossPtr getOrderFromBoss4Belvaran2(const Text& goodsID, const Text& accountNo, const Text& count,
                                                  const Text& priceID, core::ErrorPtr* error);
    // 0 paid, -1 not paid.
    int64_t payByBalance4Kostrel(const Text& orderID, const Text& totalPrice, ZVError* error);
    // 0 paid, 1 wrong password, 2 balance too low, 3 another answer, -1 failure.
    int64_t payByBalance(const Text& password, const Text& orderID, core::ErrorPtr* error);
    int64_t payByBalance4Belvaran2(const Text& password, const Text& orderID, const Text& balanceDetail,
                                   core::ErrorPtr* error);
    // The reply's data object (the card gateway's data for the order), or nothing.
    std::optional<core::Json> payNewByOnline4Kostrel(const Text& orderID, const Text& orderDes, const Text& totalPrice,
                                                     const Text& encryptKey, const Text& passThrough,
                                                     const Text& userCode, const Text& orderDate, const Text& goodsName,
                                                     const Text& goodsAmount, const Text& orderPrice, ZVError* error);
    std::optional<core::Json> payByOnline4Kostrel(const Text& orderID, const Text& orderDes, const Text& totalPrice,
                                                  const Text& encryptKey, const Text& passThrough, const Text& userCode,
                                                  const Text& orderDate, const Text& goodsName, const Text& goodsAmount,
                                                  ZVError* error);
    std::optional<core::Json> payByOnline(const Text& orderID, core::ErrorPtr* error);
    std::optional<core::Json> payByMixed4Kostrel(const Text& orderID, const Text& orderDes, const Text& totalPrice,
                                                 const Text& onlinePrice, const Text& balancePrice,
                                                 const Text& encryptKey, const Text& passThrough, const Text& userCode,
                                                 const Text& orderDate, const Text& goodsName, const Text& goodsAmount,
                                                 core::ErrorPtr* error);
    std::optional<core::Json> payByMixed(const Text& password, const Text& orderID, const Text& totalPrice,
                                         const Text& balancePrice, const Text& onlinePrice, core::ErrorPtr* error);
    std::optional<core::Json> payByMixed4Belvaran2(const Text& password, const Text& orderID, const Text& totalPrice,
                                                   const Text& balanceDetail, const Text& onlinePrice,
                                                   core::ErrorPtr* error);
    // 0 cancelled, 1 not.
    int64_t cancellationOfOrder(const Text& orderID, core::ErrorPtr* error);

    // ---- bills and the recharge card ----
    List<ZVAccountGasInfoPtr> getAccountGas(const Text& gasID, const Text& operate, core::ErrorPtr* error);
    List<ZVAccountWaterInfoPtr> getAccountWater(const Text& waterID, const Text& operate, core::ErrorPtr* error);
    // 0 recharged, 1 not. The card password is sent as typed (the portal's
    // protocol) and never logged.
    int64_t rechargeCard4Belvaran2(const Text& cardPassword, const Text& cardId, core::ErrorPtr* error);

    // The programme last offered for purchase; the player repeats its
    // play-right check for it.
    Text businessID() const;
    void setBusinessID(Text value);

private:
    mutable std::mutex mutex_;
    Text businessID_;
};
