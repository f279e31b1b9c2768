#pragma once
// The client of the gateway's programme-schedule service: one day's
// programmes of a gateway channel ("gwDidGotEpgInfo", "arrEpg": ZVEpg list),
// or its programme on air and the next one against the gateway's own clock
// ("gwDidGotLiveEpgInfo", "curEpg": ZVCurrentEpg).
//
// One object serves one request. Create it with std::make_shared: it stays
// alive until its notification has been delivered on the main queue.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "live/ZVCurrentEpg.h"
#include "live/ZVEpg.h"
#include "platform/core/NotificationCenter.h"
#include "vod/ZVXmlEventReader.h"

class ZVGWLiveUtil : public std::enable_shared_from_this<ZVGWLiveUtil>, private ZVXmlEventReader::Delegate {
public:
    static constexpr const char* kEpgNotification = "gwDidGotEpgInfo";
    static constexpr const char* kLiveEpgNotification = "gwDidGotLiveEpgInfo";

    ~ZVGWLiveUtil() override;

    // POSTs the caller's schedule document with "Content-Type: text/xml";
    // "day" (long long: 0 today, 1 tomorrow, -1 yesterday) goes into the user
    // info. Blocks the calling thread.
    void postGWLiveXml(const std::string& url, const std::string& body, long long day);
    // The same, naming the requester under "controller", so a screen takes only its own answer.
    void postGWLiveXml(const std::string& url, const std::string& body, long long day, std::any controller);
    // The same, with "channelId" in the user info instead.
    void postGWLiveXml(const std::string& url, const std::string& body, const std::string& channelName);

    const core::UserInfo& userInfo() const { return userInfo_; }

private:
    void request(const std::string& url, const std::string& body, const std::string* channelId);
    void didStartElement(const std::string& name, const ZVXmlEventReader::Attributes& attributes) override;
    void didEndElement(const std::string& name) override;
    void parseErrorOccurred(const std::string& description) override;
    std::string textAt(const std::string& key) const;

    core::UserInfo userInfo_;
    ZVCurrentEpgPtr curEpg_;
    std::shared_ptr<std::vector<ZVEpgPtr>> arrEpg_;
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

using ZVGWLiveUtilPtr = std::shared_ptr<ZVGWLiveUtil>;
