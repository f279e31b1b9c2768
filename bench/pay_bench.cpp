// The pay service's reading of a large order list: the call frame's checks
// and the conversion of every order, beside nlohmann's parse of the same
// reply text alone. Both sides parse the text, so the difference is the
// service's own work; the transfer is the portal path's and measured by
// portal_bench.
#include <benchmark/benchmark.h>

#include <string>

#include "pay/ZVPayUtil.h"
#include "platform/core/JsonUtil.h"

namespace {

std::string orderListReply(int count) {
    core::Json list = core::Json::array();
    for (int i = 0; i < count; ++i) {
        std::string id = "O" + std::to_string(100000 + i);
        list.push_back({{"orderID", id},
                        {"totalPrice", "30.00"},
                        {"orderDate", "20260101120000"},
                        {"orderStatus", i % 2 ? "1" : "2"},
                        {"goodsName", "高清频道包 " + std::to_string(i)},
                        {"goodsAmount", "1"},
                        {"orderDes", "包月"},
                        {"encryptKey", "K" + id},
                        {"passThrough", "P" + id},
                        {"userCode", "U1"},
                        {"payType", "9"},
                        {"priceOnline", "10.00"},
                        {"priceBalance", "20.00"},
                        {"orderType", "1"}});
    }
    return core::Json{{"status", "0"}, {"errorMessage", ""}, {"data", {{"orderList", list}}}}.dump();
}

const std::string& reply() {
    static const std::string text = orderListReply(1000);
    return text;
}

void BM_ParseAlone(benchmark::State& state) {
    for (auto _ : state) {
        auto json = core::json::parse(reply());
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_ParseAlone)->Unit(benchmark::kMicrosecond);

void BM_OrderList1000(benchmark::State& state) {
    for (auto _ : state) {
        auto result = ZVNetworkResult::withJson(*core::json::parse(reply()));
        auto orders = ZVPayUtil::readOrderList(result, nullptr);
        if (!orders || orders->size() != 1000) state.SkipWithError("orders lost");
        benchmark::DoNotOptimize(orders);
    }
}
BENCHMARK(BM_OrderList1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
