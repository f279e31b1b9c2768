/*
 * Keeps one process-wide set of callbacks behind a mutex and forwards address queries and pushes
 * through it. A call copies the set under the lock and runs the callback from the copy after
 * unlocking, so a callback may itself install or reset the link without deadlocking.
 */
#include "mediapush/ZVMediaBoxLink.h"

#include <mutex>

#include "platform/core/Log.h"
#include "platform/net/Interfaces.h"

namespace {

std::mutex& linkMutex() {
    static std::mutex m;
    return m;
}

ZVMediaBoxLink& installed() {
    static ZVMediaBoxLink link;
    return link;
}

ZVMediaBoxLink snapshot() {
    std::lock_guard lock(linkMutex());
    return installed();
}

}  // namespace

void ZVMediaBoxLink::install(ZVMediaBoxLink link) {
    std::lock_guard lock(linkMutex());
    installed() = std::move(link);
}

// An empty struct has no callbacks, so the fallback address returns and pushes are only logged.
void ZVMediaBoxLink::reset() { install({}); }

std::string ZVMediaBoxLink::currentDeviceIPAddress() {
    auto link = snapshot();
    return link.deviceIPAddress ? link.deviceIPAddress() : net::firstNonLoopbackIPv4();
}

void ZVMediaBoxLink::sendPushPicture(const std::string& url, const std::string& appUrl, const std::string& hostIp) {
    auto link = snapshot();
    if (link.pushPicture) link.pushPicture(url, appUrl, hostIp);
    else core::log::info("pushPicture: no box link");
}

void ZVMediaBoxLink::sendPushVideo(const std::string& url, const std::string& appUrl, const std::string& hostIp) {
    auto link = snapshot();
    if (link.pushVideo) link.pushVideo(url, appUrl, hostIp);
    else core::log::info("pushVideo: no box link");
}
