#pragma once
// What the media utilities need of the set-top box link: the phone's own
// address (the one the box reaches, which the servers bind and the pushed
// URLs name) and the two push commands. The box link sits below this
// subsystem's callers and is wired in by the application; until then the
// address is the first non-loopback IPv4 address and pushes go nowhere.
#include <functional>
#include <string>

struct ZVMediaBoxLink {
    using Push = std::function<void(const std::string& url, const std::string& appUrl, const std::string& hostIp)>;

    std::function<std::string()> deviceIPAddress;
    Push pushPicture;
    Push pushVideo;

    static void install(ZVMediaBoxLink link);
    static void reset();

    static std::string currentDeviceIPAddress();
    static void sendPushPicture(const std::string& url, const std::string& appUrl, const std::string& hostIp);
    static void sendPushVideo(const std::string& url, const std::string& appUrl, const std::string& hostIp);
};
