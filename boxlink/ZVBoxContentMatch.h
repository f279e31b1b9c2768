#pragma once
// How a device's description of what it plays ("tv_ProgramNumber",
// "tv_freq", a position) is found among the portal's channels and
// programmes. Shared by the box link and the XMPP receiver; every call may
// block on the portal, so they run on a global queue.
#include <string>

#include "boxlink/ZVBoxContentSource.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/Json.h"

namespace zvbox {

// Programme number and frequency equal (integer values), and the channel has
// play URLs (a non-empty dictionary).
bool channelMatches(const ZVLiveInfo& channel, const core::Json& params);
// The first matching channel of the full list, or nullptr.
ZVLiveInfoPtr firstMatchingChannel(ZVBoxContentSource& source, const core::Json& params);
// The channel with the last current-programme entry of its identifier.
ZVLiveInfoWithCurrentEpgPtr withCurrentEpg(ZVBoxContentSource& source, const ZVLiveInfoPtr& channel);
// The programme of the channel that holds the position ("yyyyMMddHHmmss"),
// both ends included; the first wins; nullptr when none does.
ZVEpgPtr programmeAt(ZVBoxContentSource& source, const ZVLiveInfo& channel, const std::string& absoluteTime);

}  // namespace zvbox
