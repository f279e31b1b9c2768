// The portal path's own cost: a doRequest round trip against the fake portal
// on loopback beside a bare libcurl POST of the same bytes to the same server,
// and reading a reply of 1000 channels with their URL dictionaries.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVSoapEnvelope.h"
#include "testing/FakePortal.h"

namespace {

core::Json channels(int count) {
    core::Json list = core::Json::array();
    for (int i = 0; i < count; ++i) {
        std::string id = std::to_string(1000 + i);
        list.push_back({{"channelID", id},
                        {"channelName", "频道 " + id},
                        {"channelUrl", {{{"1", "http://127.0.0.1/live/" + id + "/sd.m3u8"}},
                                        {{"2", "http://127.0.0.1/live/" + id + "/hd.m3u8"}}}},
                        {"timeshiftUrl", {{{"1", "http://127.0.0.1/ts/" + id + "/sd.m3u8"}}}},
                        {"imageUrl", {{{"1", "http://127.0.0.1/img/" + id + ".png"}}}},
                        {"channelDes", "演示频道"},
                        {"onetID", 1},
                        {"tsID", i},
                        {"serviceID", i},
                        {"freq", 435},
                        {"programNumber", std::to_string(i)},
                        {"rank", i * 1.0},
                        {"channelType", {1, 4}}});
    }
    return {{"status", "0"}, {"errorMessage", ""}, {"data", {{"channelInfos", list}}}};
}

struct Setup {
    zvtest::FakePortal portal;
    Setup() {
        core::files::setHome(core::files::makeTempDir("zv-bench"));
        core::Preferences::shared().resetForTests();
        core::DeviceFacts facts;
        facts.vendorIdentifier = "BENCH";
        core::setDevice(facts);
        portal.start();
        portal.setRecording(false);
        portal.answer("getChannelInfoList", zvtest::Answer::reply(channels(20)));
        ZVNetworkHostUtil::setNetworkHost(portal.address());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

const core::Json kRequest = {{"method", "getChannelInfoList"},
                             {"parameters", {{"channelType", "0"}, {"start", 0}, {"end", 20}, {"sortType", 2}}}};

void BM_DoRequestRoundTrip(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        ZVNetworkResult r = ZVNetworkUtil::doRequest(kRequest);
        if (!r.isDictionary()) state.SkipWithError("no reply");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DoRequestRoundTrip)->UseRealTime();

size_t discard(char*, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(size * n, '\0');
    return size * n;
}

void BM_BareCurlPost(benchmark::State& state) {
    Setup& s = setup();
    // The same envelope the client sends, built once.
    core::Json full = kRequest;
    for (const char* k : {"type", "version", "location", "user", "token", "sessionId", "serialNumber"}) full[k] = "x";
    full["serverAddress"] = s.portal.address();
    const std::string body =
        portal::soap::buildCall("doRequest", "urn:zvclient:portal", "arg0", core::json::dump(full));
    const std::string url = ZVNetworkHostUtil::portalEndpoint();
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        headers = curl_slist_append(headers, "SOAPAction: \"\"");
        std::string reply;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("curl failed");
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_BareCurlPost)->UseRealTime();

void BM_ReadThousandChannelReply(benchmark::State& state) {
    const std::string envelope =
        portal::soap::buildResponse("doRequest", "urn:zvclient:portal", "return", core::json::dump(channels(1000)));
    state.SetBytesProcessed(0);
    for (auto _ : state) {
        auto message = portal::soap::parse(envelope, "return");
        auto json = core::json::parse(*message->value);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * envelope.size()));
}
BENCHMARK(BM_ReadThousandChannelReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
