/*
 * Hands the engine's pushes and its pull over to the shared XMPP client and keeps no state of its
 * own. The three push forms end in overloads of one client call and differ in the time they carry:
 * an offset, an absolute time, or a programme start together with an absolute time.
 */
#include "xmppui/ZVXmppEnginePushes.h"

#include "xmpp/ZVXMPPServerUtil.h"

void ZVXmppEnginePushes::installForEngine() { ZVVideoPlayerXmppPushes::install(std::make_shared<ZVXmppEnginePushes>()); }

void ZVXmppEnginePushes::xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl, long long type,
                                        long long offsetTime, const std::string& jid) {
    ZVXMPPServerUtil::sharedSingleton().xmppPushScreen(info, appUrl, type, offsetTime, jid);
}

void ZVXmppEnginePushes::xmppPushScreenAbsoluteTime(const ZVLiveInfo& channel, const std::string& appUrl,
                                                    const std::string& absoluteTime, const std::string& jid) {
    // The channel arrives as a reference, while the content is built from a shared pointer, so a
    // copy is made that the content can own.
    ZVXMPPServerUtil::sharedSingleton().xmppPushScreen(ZVBoxContent(std::make_shared<ZVLiveInfo>(channel)), appUrl,
                                                       absoluteTime, jid);
}

void ZVXmppEnginePushes::xmppPushScreenEpgStartTime(const ZVLiveInfo& channel, const std::string& appUrl,
                                                    const std::string& epgStartTime, const std::string& absoluteTime,
                                                    const std::string& jid) {
    ZVXMPPServerUtil::sharedSingleton().xmppPushScreen(ZVBoxContent(std::make_shared<ZVLiveInfo>(channel)), appUrl,
                                                       epgStartTime, absoluteTime, jid);
}

void ZVXmppEnginePushes::xmppPullScreenWithFriend(const std::string& jid) {
    ZVXMPPServerUtil::sharedSingleton().xmppPullScreenWithFriend(jid);
}
