// The converters from portal JSON to the pay records.
#include <stdexcept>

#include "pay/ZVPayUtil.h"
#include "platform/core/JsonUtil.h"

using Text = ZVPayUtil::Text;

namespace {

// Only non-empty texts count, as the bill replies require.
Text strictText(const core::Json& object, const char* key) {
    // Numbers and booleans count as absent here, whereas fieldText() would turn them into text: 35
    // gives nothing, "35" gives "35".
    const core::Json* v = core::json::find(object, key);
    if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
    return std::nullopt;
}

// Separates a usable record from null, a text, an array or {}; most converters below answer those
// with nullptr.
bool isNonEmptyObject(const core::Json& value) { return value.is_object() && !value.empty(); }

}  // namespace

// Reads a field leniently, so a portal that sends 12 instead of "12" still yields text. Only a
// missing key or null gives nothing; "" stays a present, empty text. true becomes "1", and an
// object or array becomes its JSON text.
Text ZVPayUtil::fieldText(const core::Json& object, const char* key) {
    const core::Json* v = core::json::find(object, key);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return std::string(v->get<bool>() ? "1" : "0");
    if (v->is_number()) return core::json::stringValue(*v);
    return core::json::dump(*v);
}

bool ZVPayUtil::hasKeyText(const core::Json& object, const char* key) {
    return core::json::isPresentText(core::json::find(object, key));
}

// Stricter than the other record converters: only null gives nullptr, any other non-object throws.
// An empty object is accepted and gives a product with all five fields absent.
ZVProductPtr ZVPayUtil::toProduct(const core::Json& value) {
    if (value.is_null()) return nullptr;
    if (!value.is_object()) throw std::invalid_argument("a product is no object");
    auto p = std::make_shared<ZVProduct>();
    p->productID = fieldText(value, "productId");
    p->productName = fieldText(value, "productName");
    p->price = fieldText(value, "price");
    p->productDesc = fieldText(value, "productDesc");
    p->chargeUnit = fieldText(value, "chargeUnit");
    return p;
}

// Never throws for a wrong shape; the caller has to check for nullptr.
ZVAccountInfoPtr ZVPayUtil::toAccountInfo(const core::Json& value) {
    if (!isNonEmptyObject(value)) return nullptr;
    auto a = std::make_shared<ZVAccountInfo>();
    a->accountID = fieldText(value, "accountID");
    a->accountName = fieldText(value, "accountName");
    a->bandWidthInfo = fieldText(value, "bandWidthInfo");
    return a;
}

ZVBalance4Belvaran2Ptr ZVPayUtil::toAccountBalance4Belvaran2(const core::Json& value) {
    if (!isNonEmptyObject(value)) return nullptr;
    auto b = std::make_shared<ZVBalance4Belvaran2>();
    b->balanceCode = fieldText(value, "balanceCode");
    b->authority = fieldText(value, "authority");
    b->balanceName = fieldText(value, "balanceName");
    b->balanceCount = fieldText(value, "balanceCount");
    // Not read from the portal: a count of used balance always starts at zero, as text like its
    // neighbours.
    b->usedBalanceCount = std::string("0");
    return b;
}

ZVAccountBalancePtr ZVPayUtil::toAccountBalance(const core::Json& value) {
    if (!isNonEmptyObject(value)) return nullptr;
    auto a = std::make_shared<ZVAccountBalance>();
    a->accountID = fieldText(value, "accountID");
    a->accountName = fieldText(value, "accountName");
    a->balance = fieldText(value, "balance");
    // The list sits two levels down, as {"balances": {"balance": [...]}}. If either level is
    // missing, empty or of another type, the account is still returned and arrBalance is left
    // unset.
    const core::Json* balances = core::json::find(value, "balances");
    if (balances && isNonEmptyObject(*balances)) {
        const core::Json* items = core::json::find(*balances, "balance");
        if (items && items->is_array() && !items->empty()) {
            std::vector<ZVBalance4Belvaran2Ptr> list;
            for (const core::Json& item : *items) {
                auto b = toAccountBalance4Belvaran2(item);
                // One unreadable item, such as null or {}, fails the whole account instead of
                // being dropped, so a caller never gets a shortened list. This function can
                // therefore throw, although a malformed outer value only gives nullptr.
                if (!b) throw std::invalid_argument("a balance item cannot be read");
                list.push_back(std::move(b));
            }
            a->arrBalance = std::move(list);
        }
    }
    return a;
}

// Prices are copied as text without any check; a malformed one is noticed only when it is parsed
// as money.
ZVGoodsInfoPtr ZVPayUtil::toGoodsInfo(const core::Json& value) {
    if (!isNonEmptyObject(value)) return nullptr;
    auto g = std::make_shared<ZVGoodsInfo>();
    g->goodsID = fieldText(value, "goodsID");
    g->goodsName = fieldText(value, "goodsName");
    g->goodsPrices = fieldText(value, "goodsPrices");
    g->goodsDes = fieldText(value, "goodsDes");
    g->priceID = fieldText(value, "priceID");
    g->expDate = fieldText(value, "expDate");
    g->consumeType = fieldText(value, "consumeType");
    return g;
}

ZVOrderInfoPtr ZVPayUtil::toOrderInfo(const core::Json& value) {
    if (!isNonEmptyObject(value)) return nullptr;
    auto o = std::make_shared<ZVOrderInfo>();
    o->orderID = fieldText(value, "orderID");
    o->totalPrice = fieldText(value, "totalPrice");
    // Sets the fallback first; the portal's own value, read further down, overrides it. With a
    // total of "100" and no priceOnline the online part is "100"; with a priceOnline of "30" it is
    // "30".
    o->priceOnline = o->totalPrice;
    o->orderDate = fieldText(value, "orderDate");
    o->orderStatus = fieldText(value, "orderStatus");
    o->goodsName = fieldText(value, "goodsName");
    o->goodsAmount = fieldText(value, "goodsAmount");
    o->orderDes = fieldText(value, "orderDes");
    o->encryptKey = fieldText(value, "encryptKey");
    o->passThrough = fieldText(value, "passThrough");
    o->userCode = fieldText(value, "userCode");
    o->payType = fieldText(value, "payType");
    // Tested for presence, not content: null keeps the total, but an empty text replaces it.
    if (auto online = fieldText(value, "priceOnline")) o->priceOnline = std::move(online);
    o->priceBalance = fieldText(value, "priceBalance");
    o->orderType = fieldText(value, "orderType");
    return o;
}

namespace {

// The month entries of a bill: every element an object, in list order.
template <class Item, class Fill>
std::optional<std::vector<std::shared_ptr<Item>>> monthItems(const core::Json& bill, Fill fill) {
    // A missing, empty or non-array detail gives nothing, so a returned list has at least one
    // entry.
    const core::Json* detail = core::json::find(bill, "detail");
    if (!detail || !detail->is_array() || detail->empty()) return std::nullopt;
    std::vector<std::shared_ptr<Item>> items;
    for (const core::Json& element : *detail) {
        // A single bad element fails the whole bill. An empty object passes and becomes an entry
        // whose fields are all absent.
        if (!element.is_object()) throw std::invalid_argument("a month entry is no object");
        auto item = std::make_shared<Item>();
        // The caller's function copies the fields, which lets gas and water bills share this loop.
        fill(*item, element);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

// Always returns a record, unlike the converters above: an empty object gives one with every field
// absent, so callers must look at the fields rather than the pointer. It throws when a month entry
// is no object.
ZVAccountGasInfoPtr ZVPayUtil::toGasInfo(const core::Json& value) {
    auto g = std::make_shared<ZVAccountGasInfo>();
    g->gasID = strictText(value, "gasID");
    g->name = strictText(value, "name");
    g->addr = strictText(value, "addr");
    g->total = strictText(value, "total");
    g->recordNum = strictText(value, "recordNum");
    g->detail = monthItems<ZVGasMonthItem>(value, [](ZVGasMonthItem& m, const core::Json& e) {
        m.mon = strictText(e, "mon");
        m.mon_zqf = strictText(e, "mon_zqf");
        m.mon_zql = strictText(e, "mon_zql");
        m.mon_money = strictText(e, "mon_money");
        m.mon_wyj = strictText(e, "mon_wyj");
    });
    return g;
}

// Follows the same rules as toGasInfo(), with its own set of fields.
ZVAccountWaterInfoPtr ZVPayUtil::toWaterInfo(const core::Json& value) {
    auto w = std::make_shared<ZVAccountWaterInfo>();
    w->waterID = strictText(value, "waterID");
    w->name = strictText(value, "name");
    w->balance = strictText(value, "balance");
    w->total = strictText(value, "total");
    w->deal = strictText(value, "deal");
    // Fields are read strictly here too, so an amount sent as a number is left absent.
    w->detail = monthItems<ZVWaterMonthItem>(value, [](ZVWaterMonthItem& m, const core::Json& e) {
        m.userID = strictText(e, "userID");
        m.date = strictText(e, "date");
        m.water = strictText(e, "water");
        m.lateFees = strictText(e, "lateFees");
        m.amount = strictText(e, "amount");
    });
    return w;
}
