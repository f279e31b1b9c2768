// The voice commands read three things from outside: the keyword file on
// disk (a property list), the portal's keyword reply (which may rewrite that
// file) and the texts the speech service recognised. The input is split at
// "\n--\n" into those three; each recognised line is one result. No input may
// crash the utility, and a match may only ever name a channel of the list.
// Built twice: fuzz_voicekeywords answers the keyword request over loopback,
// fuzz_voicekeywords_direct (ZV_FUZZ_DIRECT) reads the reply directly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzPeer.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "remote/ZVVoiceXunFeiUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

namespace {

const std::vector<std::string> kChannels = {"News1", "体育频道", "CCTV-5", "综合"};

class Checker : public ZVVoiceXunFeiDelegate {
public:
    void remoteVoicePushScreen(const ZVLiveInfoWithCurrentEpgPtr& c, const std::string&) override {
        const std::string name = c && c->liveInfo ? c->liveInfo->channelName.value_or("") : "";
        for (const auto& k : kChannels)
            if (k == name) return;
        std::fprintf(stderr, "a spoken text matched a channel that is not listed: %s\n", name.c_str());
        std::abort();
    }
};

std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> out;
    while (true) {
        size_t at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + sep.size());
    }
    return out;
}

void writeRaw(const std::string& path, std::string_view bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifndef ZV_FUZZ_DIRECT
    auto& portal = zvfuzz::portal();
#endif
    static const auto checker = std::make_shared<Checker>();
    static const auto voice = [] {
        auto v = ZVVoiceXunFeiUtil::sharedSingleton();
        v->setDelegateVoiceXunFei(checker);
        std::vector<ZVLiveInfoWithCurrentEpgPtr> list;
        for (const auto& name : kChannels) {
            auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
            c->liveInfo->channelName = name;
            list.push_back(c);
        }
        v->setArrLiveInfoAndEpg(list);
        return v;
    }();
#ifdef ZV_FUZZ_DIRECT
    // Preference changes stay in memory: a disk sync per input would cost
    // more than everything else the input does.
    core::Preferences::DeferredWrites inMemory;
#endif
    const auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size), "\n--\n");
    core::files::makeDirs(core::files::documents());
    writeRaw(ZVVoiceXunFeiUtil::keywordFilePath(), parts[0]);
    ZVPreferenceUtil::setGlobalKey(ZVVoiceXunFeiUtil::kVersionKey, "1");
#ifdef ZV_FUZZ_DIRECT
    // The direct mode: the keyword reply read and stored as the exchange
    // would, without the loopback (a JSON reply is the "data" of a
    // successful one, as the portal mode serves it).
    if (parts.size() > 1)
        if (auto json = core::json::parse(parts[1])) {
            core::Json reply = {{"status", "0"}, {"errorMessage", ""}, {"data", *json}};
            ZVVoiceXunFeiUtil::storeKeywords(ZVSystemUtil::voiceKeywordOf(ZVNetworkResult::withJson(reply)), "1");
            ZVVoiceXunFeiUtil::storeKeywords(ZVSystemUtil::voiceKeywordOf(ZVNetworkResult::withJson(*json)), "1");
        }
#else
    portal.answer("getLiveVoiceKeyWords", zvfuzz::portalReply(parts.size() > 1 ? parts[1] : std::string_view()));
    voice->getLiveVoiceKeyWordsAndSaveInPlist();
    core::dispatch::waitForGlobalWork(20);
    core::RunLoop::main().runUntilIdle();
#endif
    (void)ZVVoiceXunFeiUtil::userWordDocument();

    core::Json results = core::Json::array();
    if (parts.size() > 2)
        for (auto line : split(parts[2], "\n")) results.push_back(core::Json{{std::string(line), 90}});
    voice->playWithVoiceControl(results);
    return 0;
}
