#include "boxlink/ZVBoxContentMatch.h"

#include "platform/core/Dates.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Text.h"

namespace zvbox {
namespace {

constexpr const char* kTimeLayout = "yyyyMMddHHmmss";

std::optional<double> timeOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return core::dates::parse(*text, kTimeLayout);
}

}  // namespace

bool channelMatches(const ZVLiveInfo& c, const core::Json& p) {
    if (!c.channelUrl.is_object() || c.channelUrl.empty()) return false;
    const core::Json* prog = core::json::find(p, "tv_ProgramNumber");
    const core::Json* freq = core::json::find(p, "tv_freq");
    long long wantProg = prog ? core::json::integerValue(*prog) : 0;
    long long wantFreq = freq ? core::json::integerValue(*freq) : 0;
    return core::text::integerValue(c.programNumber.value_or("")) == wantProg &&
           core::json::integerValue(c.freq) == wantFreq;
}

ZVLiveInfoPtr firstMatchingChannel(ZVBoxContentSource& source, const core::Json& p) {
    for (const auto& c : source.channels())
        if (c && channelMatches(*c, p)) return c;
    return nullptr;
}

ZVLiveInfoWithCurrentEpgPtr withCurrentEpg(ZVBoxContentSource& source, const ZVLiveInfoPtr& channel) {
    auto unit = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    unit->liveInfo = channel;
    unit->currentEpg = nullptr;
    for (const auto& e : source.currentEpgs())
        if (e && e->channelID && channel->channelID && *e->channelID == *channel->channelID) unit->currentEpg = e;
    return unit;
}

ZVEpgPtr programmeAt(ZVBoxContentSource& source, const ZVLiveInfo& channel, const std::string& absoluteTime) {
    auto position = core::dates::parse(absoluteTime, kTimeLayout);
    if (!position) return nullptr;
    for (const auto& e :
         source.epgs(channel.channelID, core::dates::startOfDay(*position), core::dates::endOfDay(*position))) {
        if (!e) continue;
        auto start = timeOf(e->startTime);
        auto end = timeOf(e->endTime);
        if (start && end && *start <= *position && *position <= *end) return e;
    }
    return nullptr;
}

}  // namespace zvbox
