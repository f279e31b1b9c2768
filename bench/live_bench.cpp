// Channels with their current programmes: turning a getChannelInfoListCoke
// reply (demo-portal shape) and a getCurrentEPGInfo reply into models, alone
// and end to end through the fake portal on loopback, at several list sizes
// so the growth with the channel count shows.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "live/ZVLiveUtil.h"
#include "platform/core/Json.h"
#include "testing/PortalTestEnvironment.h"

namespace {

// Gives two single-key objects, "1" for the sd address and "2" for the hd one. The id is appended
// directly, so the base must end in a slash: ".../live/" and 1001 give ".../live/1001/sd.m3u8".
core::Json urlList(const std::string& base, const std::string& id) {
    return core::Json::array({{{"1", base + id + "/sd.m3u8"}}, {{"2", base + id + "/hd.m3u8"}}});
}

// Ids count up from 1001, just as in currentEpgReply, so replies of equal size pair one to one.
// Changing the start in one of them would leave channels without a programme.
core::Json channelReply(int count) {
    const std::string address = "http://127.0.0.1:8080/";
    core::Json list = core::Json::array();
    for (int i = 0; i < count; ++i) {
        std::string id = std::to_string(1001 + i);
        list.push_back({{"channelID", id},
                        {"channelName", "频道 " + id},
                        {"genre", "news"},
                        {"channelUrl", urlList(address + "live/", id)},
                        {"timeshiftUrl", urlList(address + "timeshift/", id)},
                        {"channelDes", "频道 " + id + "（演示数据）"},
                        {"imageUrl", core::Json::array({{{"1", address + "img/logo/" + id + "_s.png"}},
                                                        {{"2", address + "img/logo/" + id + "_l.png"}}})},
                        {"otherInfo", ""},
                        {"onetID", 1},
                        {"networkID", 1},
                        {"tsID", 100 + i},
                        {"serviceID", 200 + i},
                        {"freq", 435},
                        {"modulation", "QAM64"},
                        {"symbolRate", "6875"},
                        {"programNumber", std::to_string(i + 1)},
                        {"videoPID", std::to_string(256 + i)},
                        {"audioPID", std::to_string(512 + i)},
                        {"rank", 1.0 + i},
                        {"Rank", 1.0 + i},
                        {"channelType", core::Json::array({1, 1 + i % 6})},
                        {"adIds", core::Json::array()},
                        {"hdFlag", i % 2},
                        {"charges", "0"},
                        {"liveRealImg", address + "img/real/" + id + ".jpg"}});
    }
    // The list is moved into the envelope, which avoids copying every entry. The benchmarks find
    // it again under data and channelInfos.
    return {{"status", "0"}, {"errorMessage", ""}, {"data", {{"channelInfos", std::move(list)}}}};
}

core::Json currentEpgReply(int count) {
    core::Json list = core::Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"channelID", std::to_string(1001 + i)},
                        {"currentProgramName", "午间新闻"},
                        {"currentProgramDes", "午间新闻（演示节目）"},
                        {"currentStartTime", "20260101120000"},
                        {"currentEndTime", "20260101123000"},
                        {"nextProgramName", "天气预报"},
                        {"nextProgramDes", "天气预报（演示节目）"},
                        {"nextStartTime", "20260101123000"},
                        {"nextEndTime", "20260101124500"}});
    }
    return {{"status", "0"}, {"errorMessage", ""}, {"data", {{"currentepgs", std::move(list)}}}};
}

// Returns a reference into the reply, so the reply must outlive its use. The reply is const, so a
// missing key is not inserted; both keys have to be present.
const core::Json& listOf(const core::Json& reply, const char* key) { return reply["data"][key]; }

// The reply is built once outside the loop, leaving conversion and the release of the models as
// the timed work.
void BM_ConvertChannelsCoke(benchmark::State& state) {
    const core::Json reply = channelReply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<ZVLiveInfoPtr> models;
        models.reserve(listOf(reply, "channelInfos").size());
        for (const auto& c : listOf(reply, "channelInfos")) models.push_back(ZVLiveUtil::toLiveInfoCoke(c));
        benchmark::DoNotOptimize(models);
    }
    // A rate counter is divided by the elapsed time: 1000 channels over 50 rounds in 2 seconds
    // show as 25000 per second.
    state.counters["channels/s"] =
        benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertChannelsCoke)->Arg(1000)->Unit(benchmark::kMillisecond);

// What the client does with the reply text: parse, then convert.
void BM_ParseAndConvertChannelsCoke(benchmark::State& state) {
    const std::string text = channelReply(static_cast<int>(state.range(0))).dump();
    for (auto _ : state) {
        // A new document is parsed in every round, so parsing is part of the time, unlike in
        // BM_ConvertChannelsCoke.
        core::Json reply = core::Json::parse(text);
        std::vector<ZVLiveInfoPtr> models;
        for (const auto& c : listOf(reply, "channelInfos")) models.push_back(ZVLiveUtil::toLiveInfoCoke(c));
        benchmark::DoNotOptimize(models);
    }
    // The size is that of the UTF-8 text in bytes, so the Chinese names count for more than their
    // number of characters.
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ParseAndConvertChannelsCoke)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ConvertCurrentEpg(benchmark::State& state) {
    const core::Json reply = currentEpgReply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<ZVCurrentEpgPtr> models;
        for (const auto& e : listOf(reply, "currentepgs")) models.push_back(ZVLiveUtil::toCurrentEpg(e));
        benchmark::DoNotOptimize(models);
    }
}
BENCHMARK(BM_ConvertCurrentEpg)->Arg(1000)->Unit(benchmark::kMillisecond);

// Pairing converted models with their programme: the nested scan the service
// does (every channel against every entry, the last match winning) beside a
// look-up by channel id with the same result.
struct Models {
    std::vector<ZVLiveInfoPtr> channels;
    std::vector<ZVCurrentEpgPtr> epgs;
    explicit Models(int n) {
        // Both replies use the same n, so each channel has exactly one matching entry and neither
        // pairing method meets a gap.
        core::Json c = channelReply(n), e = currentEpgReply(n);
        for (const auto& x : listOf(c, "channelInfos")) channels.push_back(ZVLiveUtil::toLiveInfoCoke(x));
        for (const auto& x : listOf(e, "currentepgs")) epgs.push_back(ZVLiveUtil::toCurrentEpg(x));
    }
};

void BM_PairNestedScan(benchmark::State& state) {
    Models m(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Starts as null pointers; a channel without a match would stay null.
        std::vector<ZVCurrentEpgPtr> paired(m.channels.size());
        // There is no early exit, since a later match must replace an earlier one. The work is
        // therefore n times n: 1000 channels take 1000000 comparisons and 2000 take 4000000.
        for (size_t i = 0; i < m.channels.size(); ++i)
            for (const auto& epg : m.epgs)
                if (epg->channelID && *epg->channelID == *m.channels[i]->channelID) paired[i] = epg;
        benchmark::DoNotOptimize(paired);
    }
}
BENCHMARK(BM_PairNestedScan)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PairById(benchmark::State& state) {
    Models m(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The keys are views of the id strings inside the models, so no text is copied. They stay
        // valid because m.epgs holds those models for the whole run.
        std::unordered_map<std::string_view, ZVCurrentEpgPtr> byId;
        byId.reserve(m.epgs.size());
        // Assigning over an existing key keeps the last entry for an id, the same outcome as the
        // nested scan: with two entries for 1001, the second is paired.
        for (const auto& epg : m.epgs)
            if (epg->channelID) byId.insert_or_assign(*epg->channelID, epg);
        std::vector<ZVCurrentEpgPtr> paired(m.channels.size());
        for (size_t i = 0; i < m.channels.size(); ++i)
            if (auto it = byId.find(*m.channels[i]->channelID); it != byId.end()) paired[i] = it->second;
        benchmark::DoNotOptimize(paired);
    }
}
BENCHMARK(BM_PairById)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// End to end: two SOAP round trips over loopback, parsing, converting and
// pairing, as a screen asks for them.
zvtest::PortalTestEnvironment& env() {
    // Created on first use, so the environment is set up only if the loopback benchmark runs, and
    // it is then shared by all list sizes.
    static zvtest::PortalTestEnvironment e;
    return e;
}

void BM_LiveInfoWithCurrentEpgOverLoopback(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& portal = env().portal();
    portal.setRecording(false);
    // Both answers are set again for each list size, with the same n, before the timed loop
    // begins.
    portal.answer("getChannelInfoListCoke", zvtest::Answer::reply(channelReply(n)));
    portal.answer("getCurrentEPGInfo", zvtest::Answer::reply(currentEpgReply(n)));
    for (auto _ : state) {
        state.PauseTiming();
        // The stored full list would save the channel request from the second run on.
        ZVLiveUtil::resetSharedSingleton();
        state.ResumeTiming();
        auto paired = ZVLiveUtil::sharedSingleton().getLiveInfoWithCurrentEpg("0", 0, n, "", "", 2);
        // The order of the tests matters: the result must exist and have the expected size before
        // its last element is read. SkipWithError does not leave the loop by itself, hence the
        // break.
        if (!paired || paired->size() != static_cast<size_t>(n) || !paired->back()->currentEpg->currentProgramName) {
            state.SkipWithError("no pairs");
            break;
        }
    }
    state.counters["channels/s"] = benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
}
// Each size doubles the one before, so linear growth shows as a doubled time. Wall time is used
// because waiting for the loopback replies takes no CPU time on this thread.
BENCHMARK(BM_LiveInfoWithCurrentEpgOverLoopback)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
