// Pay and business replies come from the portal: every converter must read
// any JSON, and what a converter throws must stay within the operation's
// guard, as the service operations keep it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/ZVLog.h"
#include "pay/ZVBusinessUtil.h"
#include "pay/ZVPayUtil.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"

namespace {

// A missing member, or one that is not an array, is passed over, so only list elements get here;
// the reply's own object goes through the last guard of the entry point.
void convertEach(const core::Json& data, const char* member) {
    const core::Json* list = core::json::find(data, member);
    if (!list || !list->is_array()) return;
    for (const core::Json& element : *list) {
        // A throw ends this lambda, so the converters after the one that threw are skipped for
        // this element; those under their own guards below still run.
        zvGuard("fuzz", [&] {
            (void)ZVPayUtil::toOrderInfo(element);
            (void)ZVPayUtil::toGoodsInfo(element);
            (void)ZVPayUtil::toAccountInfo(element);
            (void)ZVPayUtil::toAccountBalance4Belvaran2(element);
            (void)ZVBusinessUtil::toBusinessInfo(element);
        });
        zvGuard("fuzz", [&] { (void)ZVPayUtil::toProduct(element); });
        zvGuard("fuzz", [&] { (void)ZVPayUtil::toAccountBalance(element); });
        zvGuard("fuzz", [&] { (void)ZVPayUtil::toGasInfo(element); });
        zvGuard("fuzz", [&] { (void)ZVPayUtil::toWaterInfo(element); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // The initialiser runs on the first input only; the comma expression merely gives the static a
    // value.
    static bool quiet = (core::log::silence(), true);
    (void)quiet;
    auto reply = core::json::parse(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (!reply) return 0;
    const core::Json* data = core::json::find(*reply, "data");
    // Without a "data" member the reply itself is taken, so {"orderList":[...]} and
    // {"data":{"orderList":[...]}} reach the same converters. d refers into reply, which must
    // outlive it.
    const core::Json& d = data ? *data : *reply;
    for (const char* member : {"orderList", "goodsList", "products", "accountInfo", "accountBalance", "accountGas",
                               "accountWater", "services", "usedList", "bankCardTypeList"})
        convertEach(d, member);
    (void)ZVPayUtil::readOrderList(ZVNetworkResult::withJson(*reply), nullptr);
    zvGuard("fuzz", [&] {
        (void)ZVPayUtil::toOrderInfo(d);
        (void)ZVPayUtil::toAccountBalance(d);
        (void)ZVPayUtil::toGasInfo(d);
        (void)ZVBusinessUtil::toBusinessInfo(d);
    });
    return 0;
}
