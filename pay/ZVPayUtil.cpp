// The pay service's queries, the payment SDK's order string, the bills and
// the recharge card.
#include "pay/ZVPayUtil.h"

#include <stdexcept>

#include "foundation/ZVLog.h"
#include "pay/ZVPayFrame.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil+Account.h"
#include "portal/ZVNetworkUtil+Pay.h"

using namespace zvpay;
using Json = core::Json;

namespace {

// Guards the gShared pointer for both lazy creation and the test reset. The instance's businessID_
// has its own lock, mutex_.
std::mutex gSingletonMutex;
std::shared_ptr<ZVPayUtil> gShared;

constexpr const char* kOrderListTimeout = "获取订单列表网络超时，请稍后重试";

// The records of a list member that pass the key test, in reply order; a
// member that is no list gives an empty list.
template <class Record, class Convert>
std::vector<std::shared_ptr<Record>> keyedList(const Json& data, const char* member, const char* key, Convert convert) {
    // The result can be shorter than the portal's list but holds no null pointers: elements that
    // fail the key test and records that convert to null are both skipped. An exception from
    // convert is not caught here, so one throwing element costs the caller the whole list.
    std::vector<std::shared_ptr<Record>> out;
    const Json* list = core::json::find(data, member);
    if (!list || !list->is_array()) return out;
    for (const Json& element : *list) {
        // The object test comes first so that hasKeyText is handed only objects; an element such
        // as 5 is skipped before the key is looked up.
        if (!element.is_object() || !ZVPayUtil::hasKeyText(element, key)) continue;
        if (auto record = convert(element)) out.push_back(std::move(record));
    }
    return out;
}

// The order-list frame shared by the editions: the reply's data, or nothing.
const Json* orderListData(const ZVNetworkResult& result, ZVError* error) {
    // Null has three causes with different traces in the slot: a transport failure writes the
    // time-out text, a non-zero status copies the portal's own message, and a zero status without
    // usable data writes nothing.
    const Json* reply = usableReply(result, error, kOrderListTimeout);
    if (!reply) return nullptr;
    if (!isStatusZero(*reply)) {
        copyErrorMessage(error, *reply);
        return nullptr;
    }
    return dataObject(*reply);
}
// The returned pointer refers into the result, so a temporary would leave it dangling. Deleting
// this overload turns that mistake into a compile error.
const Json* orderListData(ZVNetworkResult&& result, ZVError* error) = delete;

// A missing "orderList", or one that is no list, gives an empty vector here. Callers therefore see
// "no orders" rather than the nullopt of a failed query.
std::vector<ZVOrderInfoPtr> orders(const Json& data) {
    return keyedList<ZVOrderInfo>(data, "orderList", "orderID", ZVPayUtil::toOrderInfo);
}

}  // namespace

// The lock covers both the test and the creation, so two threads making the first call get the
// same instance.
std::shared_ptr<ZVPayUtil> ZVPayUtil::sharedSingleton() {
    std::lock_guard<std::mutex> lock(gSingletonMutex);
    if (!gShared) gShared = std::make_shared<ZVPayUtil>();
    return gShared;
}

// Replaces the instance instead of clearing it, which also drops a stored business ID. Code that
// still holds the old pointer keeps using the old instance, so tests should fetch the singleton
// again after a reset.
void ZVPayUtil::resetForTests() {
    std::lock_guard<std::mutex> lock(gSingletonMutex);
    gShared = std::make_shared<ZVPayUtil>();
}

// Returns a copy made under the lock; a reference would let the caller read the field while
// setBusinessID is changing it.
ZVPayUtil::Text ZVPayUtil::businessID() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return businessID_;
}

void ZVPayUtil::setBusinessID(Text value) {
    std::lock_guard<std::mutex> lock(mutex_);
    businessID_ = std::move(value);
}

// ---- goods, accounts, order lists ----------------------------------------------

ZVPayUtil::List<ZVOrderInfoPtr> ZVPayUtil::readOrderList(const ZVNetworkResult& result, ZVError* error) {
    // Callers pass a temporary result. It lives until their full expression ends, and data is used
    // only within this function, so the pointer stays valid. The named parameter also selects the
    // overload that is not deleted.
    const Json* data = orderListData(result, error);
    if (!data) return std::nullopt;
    return orders(*data);
}

// As in the other list queries, the two empty outcomes differ. nullopt means a missing parameter,
// a failed transport or a reply without usable content; an engaged empty list is the fallback
// zvGuard gives when the lambda throws, or a reply whose list held no records.
ZVPayUtil::List<ZVProductPtr> ZVPayUtil::getProducts(const Text& programID, core::ErrorPtr* error) {
    return zvGuard("getProducts", List<ZVProductPtr>(std::vector<ZVProductPtr>()), [&]() -> List<ZVProductPtr> {
        if (!present(programID)) return std::nullopt;
        ZVNetworkResult result = ZVNetworkUtil_Pay::getProduct(Json{{"programId", *programID}});
        const Json* reply = usableReply(result, error);
        if (!reply) return std::nullopt;
        const Json* status = core::json::find(*reply, "status");
        // Only a status that reads "1" is a refusal here. A reply with no status, or with "2",
        // goes on to its data, whereas the account queries below insist on status zero.
        if (status && core::json::stringValue(*status) == "1") return std::nullopt;
        const Json* data = dataObject(*reply);
        if (!data) return std::nullopt;
        const Json* products = core::json::find(*data, "products");
        if (!products) return std::nullopt;
        // A missing "products" member returned nullopt above, but one of the wrong type throws and
        // so ends in the guard's empty list. For example, {"products": 5} gives an empty list.
        if (!products->is_array()) throw std::invalid_argument("\"products\" is no list");
        std::vector<ZVProductPtr> out;
        // A null element converts to no product and is skipped, while an empty object still counts
        // as one. An element such as "x" makes toProduct throw, which discards the products
        // already collected.
        for (const Json& element : *products)
            if (auto p = toProduct(element)) out.push_back(std::move(p));
        return out;
    });
}

std::optional<Json> ZVPayUtil::getOrder(const Text& programID, const Text& productID, int64_t count,
                                        core::ErrorPtr* error) {
    return zvGuard("getOrder", std::optional<Json>(Json::object()), [&]() -> std::optional<Json> {
        // A zero count is refused before any request is made. Other counts are sent as decimal
        // text, so 3 goes out as "3".
        if (!present(programID) || !present(productID) || count == 0) return std::nullopt;
        Json params = {{"programId", *programID}, {"productId", *productID}, {"count", std::to_string(count)}};
        ZVNetworkResult result = ZVNetworkUtil_Pay::getOrder(params);
        const Json* reply = usableReply(result, error);
        if (!reply) return std::nullopt;
        // Unlike dataObject, this lookup accepts an empty object or a value of another type, and
        // the status is not consulted. The caller has to inspect what it receives.
        const Json* data = core::json::find(*reply, "data");
        if (!data) return std::nullopt;
        // Copies the value out, because reply and data point into result, which is destroyed when
        // the lambda returns.
        return *data;
    });
}

void ZVPayUtil::sendUserOrder(const Text& orderID, core::ErrorPtr*) {
    zvGuard("sendUserOrder", [&] {
        if (!present(orderID)) return;
        ZVNetworkUtil_Pay::sendUserOrder(Json{{"orderID", *orderID}});
    });
}

ZVPayUtil::List<ZVAccountInfoPtr> ZVPayUtil::getAccountInfo(core::ErrorPtr* error) {
    using R = List<ZVAccountInfoPtr>;
    return zvGuard("getAccountInfo", R(std::vector<ZVAccountInfoPtr>()), [&]() -> R {
        ZVNetworkResult result = ZVNetworkUtil_Pay::getAccountInfo();
        const Json* reply = usableReply(result, error);
        // A failed transport and a refused status both give nullopt, but usableReply sets the
        // error only for the first. A caller that finds no error cannot conclude that the portal
        // accepted the query.
        if (!reply || !isStatusZero(*reply)) return std::nullopt;
        const Json* data = dataObject(*reply);
        if (!data) return std::nullopt;
        return keyedList<ZVAccountInfo>(*data, "accountInfo", "accountID", toAccountInfo);
    });
}

ZVPayUtil::List<ZVAccountBalanceEntry> ZVPayUtil::getAccountBalance(core::ErrorPtr* error) {
    using R = List<ZVAccountBalanceEntry>;
    return zvGuard("getAccountBalance", R(std::vector<ZVAccountBalanceEntry>()), [&]() -> R {
        ZVNetworkResult result = ZVNetworkUtil_Pay::getAccountBalance();
        const Json* reply = usableReply(result, error);
        if (!reply || !isStatusZero(*reply)) return std::nullopt;
        const Json* data = dataObject(*reply);
        if (!data) return std::nullopt;
        std::vector<ZVAccountBalanceEntry> out;
        const Json* balance = core::json::find(*data, "balance");
        // A textual overall balance becomes the first entry, ahead of the accounts; a numeric one
        // is left out. With "balance" as "12.00" and two usable accounts there are three entries.
        // Without it the first entry is already an account, so readers must test each entry's kind
        // instead of relying on its index.
        if (balance && balance->is_string()) out.emplace_back(balance->get<std::string>());
        // The temporary vector lives as long as the loop does, so its pointers can be moved out
        // without touching their reference counts.
        for (auto& account : keyedList<ZVAccountBalance>(*data, "accountBalance", "accountID", toAccountBalance))
            out.emplace_back(std::move(account));
        return out;
    });
}

ZVAccountBalancePtr ZVPayUtil::getAccountBalance4Belvaran2(core::ErrorPtr* error) {
    return zvGuard("getAccountBalance4Belvaran2", ZVAccountBalancePtr(), [&]() -> ZVAccountBalancePtr {
        ZVNetworkResult result = ZVNetworkUtil_Pay::getAccountBalance();
        const Json* reply = usableReply(result, error);
        if (!reply || !isStatusZero(*reply)) return nullptr;
        const Json* data = dataObject(*reply);
        if (!data) return nullptr;
        const Json* account = core::json::find(*data, "accountBalance");
        // This uses the same request as getAccountBalance, but expects "accountBalance" to be a
        // single object; a list gives null here. There is no accountID key test either. Null also
        // covers exceptions, since it is the guard's fallback.
        if (!account || !account->is_object()) return nullptr;
        return toAccountBalance(*account);
    });
}

ZVPayUtil::List<ZVGoodsInfoPtr> ZVPayUtil::getGoodsList(const Text& businessID, ZVError* error) {
    using R = List<ZVGoodsInfoPtr>;
    return zvGuard("getGoodsList", R(std::vector<ZVGoodsInfoPtr>()), [&]() -> R {
        // The business comes from the parameter, which hides the accessor of the same name. The ID
        // stored by setBusinessID is not consulted, so callers have to pass it in.
        if (!present(businessID)) return std::nullopt;
        ZVNetworkResult result = ZVNetworkUtil_Pay::getGoodsList(Json{{"businessID", *businessID}});
        const Json* reply = usableReply(result, error, "获取商品列表网络超时，请稍后重试");
        if (!reply) return std::nullopt;
        // Only a refusal carries the portal's text into the slot. A zero status without a usable
        // "data" returns nullopt below and adds no message.
        if (!isStatusZero(*reply)) {
            copyErrorMessage(error, *reply);
            return std::nullopt;
        }
        const Json* data = dataObject(*reply);
        if (!data) return std::nullopt;
        return keyedList<ZVGoodsInfo>(*data, "goodsList", "goodsID", toGoodsInfo);
    });
}

ZVPayUtil::List<ZVOrderInfoPtr> ZVPayUtil::getOrderList(const Text& startTime, const Text& endTime,
                                                        const Text& orderStatus, ZVError* error) {
    using R = List<ZVOrderInfoPtr>;
    return zvGuard("getOrderList", R(std::vector<ZVOrderInfoPtr>()), [&]() -> R {
        // All three texts are required, and an empty one counts as missing, so such a call returns
        // nullopt without a request or a message.
        if (!present(startTime) || !present(endTime) || !present(orderStatus)) return std::nullopt;
        Json params = {{"startTime", *startTime}, {"endTime", *endTime}, {"orderStatus", *orderStatus}};
        return readOrderList(ZVNetworkUtil_Pay::getOrderList(params), error);
    });
}

ZVPayUtil::List<ZVOrderInfoPtr> ZVPayUtil::getOrderList4Belvaran2(const Text& startTime, const Text& endTime,
                                                                  const Text& orderStatus, const Text& orderType,
                                                                  ZVError* error) {
    using R = List<ZVOrderInfoPtr>;
    return zvGuard("getOrderList4Belvaran2", R(std::vector<ZVOrderInfoPtr>()), [&]() -> R {
        if (!present(startTime) || !present(endTime)) return std::nullopt;
        // Only the times are required. Status and type are sent even when absent, as "", so the
        // request always has the same four keys.
        Json params = {{"startTime", *startTime},
                       {"endTime", *endTime},
                       {"orderStatus", orEmpty(orderStatus)},
                       {"orderType", orEmpty(orderType)}};
        return readOrderList(ZVNetworkUtil_Pay::getOrderList(params), error);
    });
}

ZVPayUtil::List<ZVOrderInfoPtr> ZVPayUtil::getOrderList4Kostrel(const Text& startTime, const Text& endTime,
                                                                const Text& orderStatus, const Text& orderType,
                                                                ZVError* error) {
    using R = List<ZVOrderInfoPtr>;
    return zvGuard("getOrderList", R(std::vector<ZVOrderInfoPtr>()), [&]() -> R {
        // Here the type and status are mandatory too, in contrast to getOrderList4Belvaran2, which
        // sends "" for them.
        if (!present(startTime) || !present(endTime) || !present(orderStatus) || !present(orderType))
            return std::nullopt;
        Json params = {
            {"startTime", *startTime}, {"endTime", *endTime}, {"orderStatus", *orderStatus}, {"orderType", *orderType}};
        return readOrderList(ZVNetworkUtil_Pay::getOrderList(params), error);
    });
}

std::optional<ZVOrderListPage> ZVPayUtil::getOrderList4Morvicke(const Text& startTime, const Text& endTime,
                                                                const Text& orderStatus, ZVError* error) {
    using R = std::optional<ZVOrderListPage>;
    return zvGuard("getOrderList", R(ZVOrderListPage()), [&]() -> R {
        if (!present(startTime) || !present(endTime) || !present(orderStatus)) return std::nullopt;
        Json params = {{"startTime", *startTime}, {"endTime", *endTime}, {"orderStatus", *orderStatus}};
        // Repeats the order-list steps instead of calling readOrderList, because the page also
        // returns the rest of the data object and has to treat data of the wrong type separately.
        ZVNetworkResult result = ZVNetworkUtil_Pay::getOrderList(params);
        const Json* reply = usableReply(result, error, kOrderListTimeout);
        if (!reply) return std::nullopt;
        if (!isStatusZero(*reply)) {
            copyErrorMessage(error, *reply);
            return std::nullopt;
        }
        const Json* data = core::json::find(*reply, "data");
        // Data of the wrong type throws and ends in the guard's empty page, while absent, null or
        // empty data gives nullopt. So "data": [] yields an empty page, but "data": {} yields
        // nothing.
        if (data && !data->is_null() && !data->is_object()) throw std::invalid_argument("\"data\" is no object");
        if (!isNonEmptyObject(data)) return std::nullopt;
        ZVOrderListPage page;
        page.data = *data;
        const Json* list = core::json::find(*data, "orderList");
        // Converted orders are removed from the page's data so that they are not carried twice:
        // {"orderList": [...], "total": "2"} leaves {"total": "2"}. If the member is no list, it
        // stays in data and orderList keeps its default. Erasing is harmless to list, which points
        // into the reply and not into the page's copy.
        if (list && list->is_array()) {
            page.orderList = orders(*data);
            page.data.erase("orderList");
        }
        return page;
    });
}

// ---- the payment SDK's order string --------------------------------------------

namespace {

// Returns the portal's whole data object as a copy, since reply and data point into the local
// result. Both getRSASign forms end here, so their time-out text and refusal handling are the
// same.
std::optional<Json> signedOrder(const Json& params, ZVError* error) {
    ZVNetworkResult result = ZVNetworkUtil_Pay::getRSASign(params);
    const Json* reply = usableReply(result, error, "网络超时，请稍后重试");
    if (!reply) return std::nullopt;
    if (!isStatusZero(*reply)) {
        copyErrorMessage(error, *reply);
        return std::nullopt;
    }
    const Json* data = dataObject(*reply);
    if (!data) return std::nullopt;
    return *data;
}

// The order-string parameters; `orderPrice` only for the current form.
Json signParameters(const ZVPayUtil::Text& orderID, const ZVPayUtil::Text& totalPrice, const ZVPayUtil::Text& goodsName,
                    const ZVPayUtil::Text& goodsDes, const ZVPayUtil::Text& orderDes, const ZVPayUtil::Text& encryptKey,
                    const ZVPayUtil::Text& passThrough, const ZVPayUtil::Text& userCode,
                    const ZVPayUtil::Text& orderDate, const ZVPayUtil::Text& goodsAmount,
                    const ZVPayUtil::Text* orderPrice) {
    // Callers must already have checked the six texts dereferenced below with present(), and
    // orderPrice as well when it is passed; dereferencing an empty optional is undefined
    // behaviour. Any new required field needs its test in both callers.
    Json params = Json::object();
    params["orderID"] = *orderID;
    params["totalPrice"] = *totalPrice;
    params["goodsName"] = *goodsName;
    params["encryptKey"] = *encryptKey;
    params["passThrough"] = *passThrough;
    params["orderDate"] = *orderDate;
    // orderPrice is a pointer to an optional, hence the two stars: the first follows the pointer,
    // the second takes the text. A null pointer leaves the key out.
    if (orderPrice) params["orderPrice"] = **orderPrice;
    // The optional texts follow two rules. Both descriptions are always sent, as "" when absent,
    // whereas userCode and goodsAmount appear only when they have text.
    params["goodsDes"] = orEmpty(goodsDes);
    params["orderDes"] = orEmpty(orderDes);
    putIfPresent(params, "userCode", userCode);
    putIfPresent(params, "goodsAmount", goodsAmount);
    return params;
}

}  // namespace

std::optional<Json> ZVPayUtil::getNewRSASign4Kostrel(const Text& orderID, const Text& totalPrice, const Text& goodsName,
                                                     const Text& goodsDes, const Text& orderDes, const Text& encryptKey,
                                                     const Text& passThrough, const Text& userCode,
                                                     const Text& orderDate, const Text& goodsAmount,
                                                     const Text& orderPrice, ZVError* error) {
    return zvGuard("getRSASign4Kostrel", std::optional<Json>(Json::object()), [&]() -> std::optional<Json> {
        // These tests are what make the dereferences in signParameters valid, including the one
        // through &orderPrice.
        if (!present(orderID) || !present(totalPrice) || !present(goodsName) || !present(encryptKey) ||
            !present(passThrough) || !present(orderDate) || !present(orderPrice))
            return std::nullopt;
        return signedOrder(signParameters(orderID, totalPrice, goodsName, goodsDes, orderDes, encryptKey, passThrough,
                                          userCode, orderDate, goodsAmount, &orderPrice),
                           error);
    });
}

std::optional<Json> ZVPayUtil::getRSASign4Kostrel(const Text& orderID, const Text& totalPrice, const Text& goodsName,
                                                  const Text& goodsDes, const Text& orderDes, const Text& encryptKey,
                                                  const Text& passThrough, const Text& userCode, const Text& orderDate,
                                                  const Text& goodsAmount, ZVError* error) {
    return zvGuard("getRSASign4Kostrel", std::optional<Json>(Json::object()), [&]() -> std::optional<Json> {
        if (!present(orderID) || !present(totalPrice) || !present(goodsName) || !present(encryptKey) ||
            !present(passThrough) || !present(orderDate))
            return std::nullopt;
        // The nullptr keeps "orderPrice" out of the request; otherwise the parameters match those
        // of getNewRSASign4Kostrel.
        return signedOrder(signParameters(orderID, totalPrice, goodsName, goodsDes, orderDes, encryptKey, passThrough,
                                          userCode, orderDate, goodsAmount, nullptr),
                           error);
    });
}

// Gives 0 for status zero and 1 for everything else, including an exception, because 1 is also the
// guard's fallback. The error is set by usableReply only on a transport failure, so a refusal
// shows in the return value alone.
int64_t ZVPayUtil::getAliPaySync4Kostrel(core::ErrorPtr* error) {
    return zvGuard("getAliPaySync4Kostrel", int64_t(1), [&]() -> int64_t {
        ZVNetworkResult result = ZVNetworkUtil_Pay::getAliPaySync();
        const Json* reply = usableReply(result, error);
        if (!reply) return 1;
        return isStatusZero(*reply) ? 0 : 1;
    });
}

// ---- bills and the recharge card -----------------------------------------------

namespace {

// Differs from keyedList in two ways: no key is tested, and an empty list gives nullopt. A list
// whose elements are all unusable still gives an engaged empty vector, so [] yields nullopt but
// [{}] yields a list of size zero.
template <class Record, class Convert>
ZVPayUtil::List<std::shared_ptr<Record>> bills(const ZVNetworkResult& result, core::ErrorPtr* error, const char* member,
                                               Convert convert) {
    const Json* reply = usableReply(result, error);
    if (!reply || !isStatusZero(*reply)) return std::nullopt;
    const Json* data = dataObject(*reply);
    if (!data) return std::nullopt;
    const Json* list = core::json::find(*data, member);
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    std::vector<std::shared_ptr<Record>> out;
    // The filter belongs here because toWaterInfo does not check its input and would make a blank
    // record even from a string. A bad entry inside a bill's detail can still throw and lose the
    // whole result.
    for (const Json& element : *list)
        if (isNonEmptyObject(&element)) out.push_back(convert(element));
    return out;
}

}  // namespace

ZVPayUtil::List<ZVAccountGasInfoPtr> ZVPayUtil::getAccountGas(const Text& gasID, const Text& operate,
                                                              core::ErrorPtr* error) {
    using R = List<ZVAccountGasInfoPtr>;
    return zvGuard("getAccountGas", R(std::vector<ZVAccountGasInfoPtr>()), [&]() -> R {
        // Only operate is required. An absent gasID is still sent, as "", which leaves its meaning
        // to the portal.
        if (!present(operate)) return std::nullopt;
        Json params = {{"gasID", orEmpty(gasID)}, {"operate", *operate}};
        return bills<ZVAccountGasInfo>(ZVNetworkUtil_Pay::getAccountGas(params), error, "accountGas", toGasInfo);
    });
}

ZVPayUtil::List<ZVAccountWaterInfoPtr> ZVPayUtil::getAccountWater(const Text& waterID, const Text& operate,
                                                                  core::ErrorPtr* error) {
    using R = List<ZVAccountWaterInfoPtr>;
    return zvGuard("getAccountWater", R(std::vector<ZVAccountWaterInfoPtr>()), [&]() -> R {
        if (!present(operate)) return std::nullopt;
        // Follows the same rule as the gas query: waterID may be absent and is then sent as "",
        // while operate was checked above.
        Json params = {{"waterID", orEmpty(waterID)}, {"operate", *operate}};
        return bills<ZVAccountWaterInfo>(ZVNetworkUtil_Pay::getAccountWater(params), error, "accountWater",
                                         toWaterInfo);
    });
}

int64_t ZVPayUtil::rechargeCard4Belvaran2(const Text& cardPassword, const Text& cardId, core::ErrorPtr* error) {
    return zvGuard("rechargeCard4Belvaran2", int64_t(1), [&]() -> int64_t {
        // Returns 1 without sending anything when either text is missing, the same value as for a
        // refused card, a failed transport or an exception. The caller can recognise success by 0
        // but not the cause of a failure.
        if (!present(cardPassword) || !present(cardId)) return 1;
        Json params = {{"cardPassword", *cardPassword}, {"cardId", *cardId}};
        ZVNetworkResult result = ZVNetworkUtil_Account::rechargeCard4Belvaran2(params);
        const Json* reply = usableReply(result, error);
        if (!reply) return 1;
        return isStatusZero(*reply) ? 0 : 1;
    });
}
