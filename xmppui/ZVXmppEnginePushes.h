#pragma once
// The engine's pushes and pulls to a family device, carried by the XMPP
// client: the three push forms and the pull. Installed once at start-up
// (ZVVideoPlayerXmppPushes::install).
#include <memory>
#include <string>

#include "player/ZVVideoPlayerXmppPushes.h"

class ZVXmppEnginePushes : public ZVVideoPlayerXmppPushes {
public:
    // Installs one for the engine.
    static void installForEngine();

    void xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl, long long type, long long offsetTime,
                        const std::string& jid) override;
    void xmppPushScreenAbsoluteTime(const ZVLiveInfo& channel, const std::string& appUrl,
                                    const std::string& absoluteTime, const std::string& jid) override;
    void xmppPushScreenEpgStartTime(const ZVLiveInfo& channel, const std::string& appUrl,
                                    const std::string& epgStartTime, const std::string& absoluteTime,
                                    const std::string& jid) override;
    void xmppPullScreenWithFriend(const std::string& jid) override;
};
