// One card-gateway payment request end to end (build, sign, escape, GET,
// GB18030 decode, JSON parse) against the fake gateway on loopback, beside a
// bare libcurl GET of the same URL to the same peer. The difference is the
// client's own work; the peer's verification is on both sides.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "pay/ZVGatewayRequest.h"
#include "pay/ZVGatewaySigner.h"
#include "pay/ZVRequestOrder.h"
#include "platform/core/Settings.h"
#include "testing/FakeCardGateway.h"

namespace {

zvtest::FakeCardGateway& gateway() {
    static zvtest::FakeCardGateway* g = [] {
        auto* fake = new zvtest::FakeCardGateway();
        fake->start();
        fake->installSettings();
        return fake;
    }();
    return *g;
}

ZVGatewayFields fields() {
    ZVGatewayFields f;
    f.requestId = "B1";
    f.bankCode = "0102";
    f.bindId = "B9";
    f.bankCardType = "1";
    f.validDate = "2712";
    f.cvnCode = "123";
    f.userIdIdentity = "user1";
    f.passThrough = "pass&through";
    f.tradeId = "T1";
    f.randomValidateId = "V1";
    f.randomCode = "654321";
    return f;
}

std::string builtUrl() {
    auto q = ZVGatewayRequest::build(ZVTradeCode::PayBoundCard, fields(), zvtest::FakeCardGateway::kTestMerchant,
                                     *ZVGatewaySigner::shared());
    return q->url(gateway().address()).value();
}

void BM_GatewayPayRoundTrip(benchmark::State& state) {
    gateway();
    for (auto _ : state) {
        const std::string url = builtUrl();
        auto reply = ZVRequestOrder::sharedSingleton().pay(url);
        if (!reply) state.SkipWithError("no reply");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_GatewayPayRoundTrip)->Unit(benchmark::kMicrosecond);

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_BareCurlGet(benchmark::State& state) {
    gateway();
    const std::string url = builtUrl();
    for (auto _ : state) {
        std::string body;
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("get failed");
        curl_easy_cleanup(h);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_BareCurlGet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
