// The pay service's order calls: placing, paying and cancelling orders.
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVLog.h"
#include "pay/ZVPayFrame.h"
#include "pay/ZVPayUtil.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "portal/ZVNetworkUtil+Pay.h"

using namespace zvpay;
using Json = core::Json;
using Text = ZVPayUtil::Text;

namespace {

// Shown when placing an order fails in transport. The frame test holds its own copy of this text,
// so a change here needs the same change there.
constexpr const char* kOrderTimeout = "获取订单网络超时，请稍后重试";
// Speaks of fetching the bank list, because the online calls' reply is what the client needs to go
// on to the card payment. Both online message-slot editions use it.
constexpr const char* kOnlineTimeout = "获取银行列表网络超时，请稍后重试";

// The single way a password enters a request in this file. An absent password would be digested as
// the empty text, but the four callers refuse absent and empty passwords first.
std::string passwordDigest(const Text& password) {
    return ZVCommonUtil::getPasswdAddDwelKeyFromMD5(password ? *password : std::string());
}

// The order the billing system created, from the message-slot editions,
// where "data" itself is the order.
ZVOrderFromBossPtr orderFromData(const ZVNetworkResult& result, ZVError* error) {
    // Gives null both for a transport failure and for a reply that is no usable object; the
    // time-out text is written for the first alone.
    const Json* reply = usableReply(result, error, kOrderTimeout);
    if (!reply) return nullptr;
    // The portal's own text is copied just for a refusal. When the reply has no errorMessage the
    // slot ends up without a text, not with its old one.
    if (!isStatusZero(*reply)) {
        copyErrorMessage(error, *reply);
        return nullptr;
    }
    const Json* data = dataObject(*reply);
    // The orderID must be a non-empty text: "A17" passes, while a missing, empty or numeric one
    // gives nullptr. The slot stays untouched then, so the caller has a failure without a text.
    if (!data || !ZVPayUtil::hasKeyText(*data, "orderID")) return nullptr;
    auto order = ZVPayUtil::toOrderInfo(*data);
    if (!order) return nullptr;
    auto made = std::make_shared<ZVOrderFromBoss>();
    made->orderInfo = std::move(order);
    // Set to the empty text and not left absent, since these replies are not read for a balance.
    // The handed-back editions leave it absent when the order has none.
    made->balance = std::string();
    return made;
}

// The handed-back editions, where the order is "data"."order" and may carry
// the balance.
ZVOrderFromBossPtr orderFromOrderMember(const ZVNetworkResult& result, core::ErrorPtr* error,
                                        bool orderMustHaveMembers) {
    // The error is filled for a transport failure alone. A refusal or an order that cannot be read
    // gives nullptr with no error, so callers must test the result and not just the error.
    const Json* reply = usableReply(result, error);
    if (!reply || !isStatusZero(*reply)) return nullptr;
    const Json* data = dataObject(*reply);
    if (!data) return nullptr;
    const Json* order = core::json::find(*data, "order");
    if (!order || !order->is_object()) return nullptr;
    if (orderMustHaveMembers && order->empty()) return nullptr;
    if (!ZVPayUtil::hasKeyText(*order, "orderID")) return nullptr;
    auto info = ZVPayUtil::toOrderInfo(*order);
    if (!info) return nullptr;
    auto out = std::make_shared<ZVOrderFromBoss>();
    out->orderInfo = std::move(info);
    // Taken from the order object itself, not from "data" beside it. A number such as 12.5 arrives
    // as the text "12.5".
    out->balance = ZVPayUtil::fieldText(*order, "balance");
    return out;
}

// The code of "data"."back"."result" of the password editions.
// Both editions give 3 for an answer they do not know: it is no low balance.
// The itemised edition logs the reason of a low balance as well.
int64_t balanceResult(const ZVNetworkResult& result, core::ErrorPtr* error, bool itemised) {
    const Json* reply = usableReply(result, error);
    // A refused status gives -1 before "back" is looked at, so codes 1 to 3 mean that the portal
    // accepted the request and then answered about the payment.
    if (!reply || !isStatusZero(*reply)) return -1;
    const Json* data = dataObject(*reply);
    if (!data) return -1;
    const Json* back = core::json::find(*data, "back");
    if (!back || !back->is_object()) return -1;
    // Reading through fieldText makes the number 0 and the text "0" the same answer. A missing or
    // null result gives -1, while an empty text is an answer not known and gives 3.
    Text code = ZVPayUtil::fieldText(*back, "result");
    if (!code) return -1;
    if (*code == "0") return 0;
    if (*code == "1") return 1;
    // For example, "2" is logged in the itemised edition and silent in the plain one, while "5" is
    // logged in both. Codes "0" and "1" have returned above and are not logged.
    if (*code != "2" || itemised)
        core::log::info("payByBalance error:" + ZVPayUtil::fieldText(*back, "reason").value_or("(null)"));
    // Just "2" and unknown codes reach this line, so "5" becomes 3 whichever edition asked.
    return *code == "2" ? 2 : 3;
}

// The online and mixed calls all give the reply's data.
std::optional<Json> dataOfMessageReply(const ZVNetworkResult& result, ZVError* error, const char* timeoutText) {
    const Json* reply = usableReply(result, error, timeoutText);
    if (!reply) return std::nullopt;
    if (!isStatusZero(*reply)) {
        copyErrorMessage(error, *reply);
        return std::nullopt;
    }
    const Json* data = dataObject(*reply);
    if (!data) return std::nullopt;
    // Copies the object out. The callers pass a temporary result that ends with their return
    // statement, so a pointer into it must not leave this function.
    return *data;
}

// The handed-back form. A refusal gives nothing and no error, and the portal's errorMessage is not
// passed on; the returned object is a copy here too.
std::optional<Json> dataOfReply(const ZVNetworkResult& result, core::ErrorPtr* error) {
    const Json* reply = usableReply(result, error);
    if (!reply || !isStatusZero(*reply)) return std::nullopt;
    const Json* data = dataObject(*reply);
    if (!data) return std::nullopt;
    return *data;
}

}  // namespace

ZVOrderFromBossPtr ZVPayUtil::getNewOrderFromBoss4Kostrel(const Text& goodsID, const Text& count, const Text& goodsName,
                                                          const Text& goodsPrice, const Text& goodsDes,
                                                          const Text& payType, const Text& priceOnline,
                                                          const Text& priceBalance, ZVError* error) {
    // The name is for the log and is shared with the edition that takes no payType, so a logged
    // exception does not tell the two apart.
    return zvGuard("getOrderFromBoss4Kostrel", ZVOrderFromBossPtr(), [&]() -> ZVOrderFromBossPtr {
        // These five texts are tested before anything is built or sent. The goods name, price and
        // description are not among them and go through unchecked() instead.
        if (!present(goodsID) || !present(count) || !present(payType) || !present(priceOnline) ||
            !present(priceBalance))
            return nullptr;
        Json params = Json::object();
        params["goodsID"] = *goodsID;
        params["count"] = *count;
        params["goodsName"] = unchecked(goodsName);
        // The portal's key is "goodsPrices", although the argument is goodsPrice; both Kostrel
        // order calls use this spelling.
        params["goodsPrices"] = unchecked(goodsPrice);
        params["goodsDes"] = unchecked(goodsDes);
        params["payType"] = *payType;
        params["priceOnline"] = *priceOnline;
        params["priceBalance"] = *priceBalance;
        // The temporary network result lives until orderFromData has returned, so reading through
        // pointers into it is fine for the length of the call.
        return orderFromData(ZVNetworkUtil_Pay::getOrderFromBoss(params), error);
    });
}

ZVOrderFromBossPtr ZVPayUtil::getOrderFromBoss4Kostrel(const Text& goodsID, const Text& count, const Text& goodsName,
                                                       const Text& goodsPrice, const Text& goodsDes, ZVError* error) {
    return zvGuard("getOrderFromBoss4Kostrel", ZVOrderFromBossPtr(), [&]() -> ZVOrderFromBossPtr {
        // Needs just the goods and the count, as this edition does not split the price between
        // online and balance payment.
        if (!present(goodsID) || !present(count)) return nullptr;
        Json params = Json::object();
        params["goodsID"] = *goodsID;
        params["count"] = *count;
        params["goodsName"] = unchecked(goodsName);
        params["goodsPrices"] = unchecked(goodsPrice);
        params["goodsDes"] = unchecked(goodsDes);
        return orderFromData(ZVNetworkUtil_Pay::getOrderFromBoss(params), error);
    });
}

ZVOrderFromBossPtr ZVPayUtil::getOrderFromBoss(const Text& goodsID, const Text& count, core::ErrorPtr* error) {
    // Has no present() test of its own. The frame test still expects an absent goodsID to give
    // nullptr and to send nothing, so unchecked() cannot be replaced by a form that lets an absent
    // text through.
    return zvGuard("getOrderFromBoss", ZVOrderFromBossPtr(), [&]() -> ZVOrderFromBossPtr {
        Json params = Json::object();
        params["goodsID"] = unchecked(goodsID);
        params["count"] = unchecked(count);
        return orderFromOrderMember(ZVNetworkUtil_Pay::getOrderFromBoss(params), error, false);
    });
}

ZVOrderFromBossPtr ZVPayUtil::getOrderFromBoss4Belvaran2(const Text& goodsID, const Text& accountNo, const Text& count,
                                                         const Text& priceID, core::ErrorPtr* error) {
    return zvGuard("getOrderFromBoss4Belvaran2", ZVOrderFromBossPtr(), [&]() -> ZVOrderFromBossPtr {
        Json params = Json::object();
        params["goodsID"] = unchecked(goodsID);
        params["count"] = unchecked(count);
        // accountNo and priceID are optional: the order is made without them, and their absence
        // must not stop the call as an absent count does.
        putIfPresent(params, "accountNo", accountNo);
        putIfPresent(params, "priceID", priceID);
        return orderFromOrderMember(ZVNetworkUtil_Pay::getOrderFromBoss(params), error, true);
    });
}

int64_t ZVPayUtil::payByBalance4Kostrel(const Text& orderID, const Text& totalPrice, ZVError* error) {
    // The fallback equals the "not paid" code, so an exception can never look like a successful
    // payment. The log name is the one the password edition uses as well.
    return zvGuard("payByBalance", int64_t(-1), [&]() -> int64_t {
        if (!present(orderID) || !present(totalPrice)) return -1;
        Json params = Json::object();
        // This request spells the key "orderId", while the password editions of the same portal
        // call send "orderID". The two must not be unified without the portal.
        params["orderId"] = *orderID;
        params["totalPrice"] = *totalPrice;
        // Kept in a named variable because reply is used over several statements and must not
        // outlive the result it was read from.
        ZVNetworkResult result = ZVNetworkUtil_Pay::payByBalance(params);
        const Json* reply = usableReply(result, error, "网络超时，请稍后重试");
        if (!reply) return -1;
        // The status alone decides. The reply's data is not read, so an accepted reply with empty
        // or null data still counts as paid.
        if (isStatusZero(*reply)) return 0;
        copyErrorMessage(error, *reply);
        return -1;
    });
}

int64_t ZVPayUtil::payByBalance(const Text& password, const Text& orderID, core::ErrorPtr* error) {
    return zvGuard("payByBalance", int64_t(-1), [&]() -> int64_t {
        // Runs before the digest is made: the digest of an empty password would be an ordinary
        // text, and the request would go out with it.
        if (!present(password) || !present(orderID)) return -1;
        Json params = Json::object();
        params["password"] = passwordDigest(password);
        params["orderID"] = *orderID;
        // The final false selects the plain edition, which gives 2 for a low balance without
        // logging the portal's reason.
        return balanceResult(ZVNetworkUtil_Pay::payByBalance(params), error, false);
    });
}

int64_t ZVPayUtil::payByBalance4Belvaran2(const Text& password, const Text& orderID, const Text& balanceDetail,
                                          core::ErrorPtr* error) {
    return zvGuard("payByBalance4Belvaran2", int64_t(-1), [&]() -> int64_t {
        // The balanceDetail is required in addition to the password and the order, and is sent on
        // exactly as the caller gave it.
        if (!present(password) || !present(orderID) || !present(balanceDetail)) return -1;
        Json params = Json::object();
        params["password"] = passwordDigest(password);
        params["orderID"] = *orderID;
        params["balanceDetail"] = *balanceDetail;
        // Passing true makes a low balance log its reason; the returned codes are the same as in
        // payByBalance.
        return balanceResult(ZVNetworkUtil_Pay::payByBalance(params), error, true);
    });
}

std::optional<Json> ZVPayUtil::payNewByOnline4Kostrel(const Text& orderID, const Text& orderDes, const Text& totalPrice,
                                                      const Text& encryptKey, const Text& passThrough,
                                                      const Text& userCode, const Text& orderDate,
                                                      const Text& goodsName, const Text& goodsAmount,
                                                      const Text& orderPrice, ZVError* error) {
    // Uses the older edition's log name and gives nothing after an exception.
    return zvGuard("payByOnline4Kostrel", std::optional<Json>(), [&]() -> std::optional<Json> {
        // Six texts are required. orderDes, userCode, goodsName and goodsAmount are not, and their
        // keys are still set below.
        if (!present(orderID) || !present(totalPrice) || !present(encryptKey) || !present(passThrough) ||
            !present(orderDate) || !present(orderPrice))
            return std::nullopt;
        Json params = Json::object();
        params["orderID"] = *orderID;
        params["orderDes"] = orEmpty(orderDes);
        params["totalPrice"] = *totalPrice;
        params["encryptKey"] = *encryptKey;
        params["passThrough"] = *passThrough;
        params["userCode"] = orEmpty(userCode);
        params["orderDate"] = *orderDate;
        params["goodsName"] = orEmpty(goodsName);
        params["goodsAmount"] = orEmpty(goodsAmount);
        // The one key this request has beyond the older edition's; the portal call and the reading
        // of the reply are the same.
        params["orderPrice"] = *orderPrice;
        return dataOfMessageReply(ZVNetworkUtil_Pay::payByOnline(params), error, kOnlineTimeout);
    });
}

std::optional<Json> ZVPayUtil::payByOnline4Kostrel(const Text& orderID, const Text& orderDes, const Text& totalPrice,
                                                   const Text& encryptKey, const Text& passThrough,
                                                   const Text& userCode, const Text& orderDate, const Text& goodsName,
                                                   const Text& goodsAmount, ZVError* error) {
    return zvGuard("payByOnline4Kostrel", std::optional<Json>(), [&]() -> std::optional<Json> {
        // Just the order and the total price are tested. The seven other texts go through
        // orEmpty(), so their keys are set even when the caller has no value.
        if (!present(orderID) || !present(totalPrice)) return std::nullopt;
        Json params = Json::object();
        params["orderID"] = *orderID;
        params["orderDes"] = orEmpty(orderDes);
        params["totalPrice"] = *totalPrice;
        params["encryptKey"] = orEmpty(encryptKey);
        params["passThrough"] = orEmpty(passThrough);
        params["userCode"] = orEmpty(userCode);
        params["orderDate"] = orEmpty(orderDate);
        params["goodsName"] = orEmpty(goodsName);
        params["goodsAmount"] = orEmpty(goodsAmount);
        return dataOfMessageReply(ZVNetworkUtil_Pay::payByOnline(params), error, kOnlineTimeout);
    });
}

std::optional<Json> ZVPayUtil::payByOnline(const Text& orderID, core::ErrorPtr* error) {
    // The fallback is an empty object, not an absent value. After an exception the caller
    // therefore gets a value with no members, while a bad argument, a transport failure or a
    // refusal gives no value at all.
    return zvGuard("payByOnline", std::optional<Json>(Json::object()), [&]() -> std::optional<Json> {
        if (!present(orderID)) return std::nullopt;
        return dataOfReply(ZVNetworkUtil_Pay::payByOnline(Json{{"orderID", *orderID}}), error);
    });
}

std::optional<Json> ZVPayUtil::payByMixed4Kostrel(const Text& orderID, const Text& orderDes, const Text& totalPrice,
                                                  const Text& onlinePrice, const Text& balancePrice,
                                                  const Text& encryptKey, const Text& passThrough, const Text& userCode,
                                                  const Text& orderDate, const Text& goodsName, const Text& goodsAmount,
                                                  core::ErrorPtr* error) {
    return zvGuard("payByMixed4Kostrel", std::optional<Json>(), [&]() -> std::optional<Json> {
        // Seven texts are required but no password is taken. The online and balance parts are sent
        // as given; nothing here checks that "1.00" and "2.00" add up to a total of "3.00".
        if (!present(orderID) || !present(totalPrice) || !present(onlinePrice) || !present(balancePrice) ||
            !present(encryptKey) || !present(passThrough) || !present(orderDate))
            return std::nullopt;
        Json params = Json::object();
        params["orderID"] = *orderID;
        params["totalPrice"] = *totalPrice;
        params["onlinePrice"] = *onlinePrice;
        params["balancePrice"] = *balancePrice;
        params["encryptKey"] = *encryptKey;
        params["passThrough"] = *passThrough;
        params["orderDate"] = *orderDate;
        // These four may be absent and go through putIfPresent(), unlike in the online editions,
        // where orEmpty() sets the key in every case.
        putIfPresent(params, "goodsName", goodsName);
        putIfPresent(params, "goodsAmount", goodsAmount);
        putIfPresent(params, "userCode", userCode);
        putIfPresent(params, "orderDes", orderDes);
        return dataOfReply(ZVNetworkUtil_Pay::payByMixed(params), error);
    });
}

// The balance part comes before the online part, the reverse of payByMixed4Kostrel. All are of
// type Text, so a swap compiles and would charge the wrong amounts.
std::optional<Json> ZVPayUtil::payByMixed(const Text& password, const Text& orderID, const Text& totalPrice,
                                          const Text& balancePrice, const Text& onlinePrice, core::ErrorPtr* error) {
    return zvGuard("payByMixed", std::optional<Json>(), [&]() -> std::optional<Json> {
        // All five must be present, the password included, so an incomplete split of the price is
        // never sent.
        if (!present(password) || !present(orderID) || !present(totalPrice) || !present(balancePrice) ||
            !present(onlinePrice))
            return std::nullopt;
        Json params = Json::object();
        params["password"] = passwordDigest(password);
        params["orderID"] = *orderID;
        params["totalPrice"] = *totalPrice;
        params["balancePrice"] = *balancePrice;
        params["onlinePrice"] = *onlinePrice;
        return dataOfReply(ZVNetworkUtil_Pay::payByMixed(params), error);
    });
}

std::optional<Json> ZVPayUtil::payByMixed4Belvaran2(const Text& password, const Text& orderID, const Text& totalPrice,
                                                    const Text& balanceDetail, const Text& onlinePrice,
                                                    core::ErrorPtr* error) {
    return zvGuard("payByMixed4Belvaran2", std::optional<Json>(), [&]() -> std::optional<Json> {
        if (!present(password) || !present(orderID) || !present(totalPrice) || !present(balanceDetail) ||
            !present(onlinePrice))
            return std::nullopt;
        Json params = Json::object();
        params["password"] = passwordDigest(password);
        params["orderID"] = *orderID;
        params["totalPrice"] = *totalPrice;
        // Takes the place of the balancePrice that payByMixed sends; this edition has no separate
        // amount for the balance part.
        params["balanceDetail"] = *balanceDetail;
        params["onlinePrice"] = *onlinePrice;
        return dataOfReply(ZVNetworkUtil_Pay::payByMixed(params), error);
    });
}

int64_t ZVPayUtil::cancellationOfOrder(const Text& orderID, core::ErrorPtr* error) {
    // An exception gives 1, so an order is reported as cancelled just when the portal said so.
    return zvGuard("cancellationOfOrder", int64_t(1), [&]() -> int64_t {
        if (!present(orderID)) return 1;
        ZVNetworkResult result = ZVNetworkUtil_Pay::cancellationOfOrder(Json{{"orderID", *orderID}});
        const Json* reply = usableReply(result, error);
        if (!reply) return 1;
        // A refusal and an unusable reply both give 1 with no error; a transport failure gives 1
        // with the error filled. The reply's data is not needed for success.
        return isStatusZero(*reply) ? 0 : 1;
    });
}
