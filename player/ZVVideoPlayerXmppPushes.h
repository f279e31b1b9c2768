#pragma once
// What the engine asks of the XMPP client to hand what plays to a device of
// the user's family group, or to ask one what it plays. The XMPP side
// installs its implementation at start-up; without one nothing is sent.
#include <memory>
#include <string>

#include "boxlink/ZVInteractDataUtil.h"
#include "live/ZVLiveInfo.h"

struct ZVVideoPlayerXmppPushes {
    virtual ~ZVVideoPlayerXmppPushes() = default;
    // A live channel at its edge (type 1, offset 0) or a VOD item (type 2, seconds into it).
    virtual void xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl, long long type, long long offsetTime,
                                const std::string& jid) = 0;
    // A channel in time-shift, at an absolute time "yyyyMMddHHmmss".
    virtual void xmppPushScreenAbsoluteTime(const ZVLiveInfo& channel, const std::string& appUrl,
                                            const std::string& absoluteTime, const std::string& jid) = 0;
    // A catch-up programme (its start text) at an absolute time.
    virtual void xmppPushScreenEpgStartTime(const ZVLiveInfo& channel, const std::string& appUrl,
                                            const std::string& epgStartTime, const std::string& absoluteTime,
                                            const std::string& jid) = 0;
    virtual void xmppPullScreenWithFriend(const std::string& jid) = 0;

    // Main thread only.
    static void install(std::shared_ptr<ZVVideoPlayerXmppPushes> pushes);
    static void reset();
    static ZVVideoPlayerXmppPushes* installed();
};
