#pragma once
// The client of the gateway's play-control interface (requests of the
// gateway player; the terminal configuration it answers is kept in
// preferences) and of its user-information service (the subscriber's
// account and the address of the image portal).
//
// One object serves one request. Create it with std::make_shared: it stays
// alive until its main-queue notifications have been delivered.
#include <any>
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "vod/GWConfigInfo.h"
#include "vod/GWRequestErrorResponse.h"
#include "vod/GWRequestPlay.h"
#include "vod/GWVodUserInfo.h"
#include "vod/ZVXmlEventReader.h"

class ZVGWVodUtil_M1 : public std::enable_shared_from_this<ZVGWVodUtil_M1>, private ZVXmlEventReader::Delegate {
public:
    // Posted on the main queue, object nil; user info: "controller" and the record.
    static constexpr const char* kConfigNotification = "gw_get_m1_config_info";      // "GetConfigResult"
    static constexpr const char* kPlayInfoNotification = "gw_get_m1_play_info";      // "RequestPlayReult"
    static constexpr const char* kPlayFailedNotification = "gw_get_m1_play_failed";  // "ErrorResponse"

    // POSTs the caller's XML document with "Content-Type: text/xml" and reads
    // the reply, whatever its status. Blocks the calling thread.
    void postGetConfig(const std::string& url, const std::string& body, std::any controller = {});

    // The subscriber data from the service at preference
    // "gw_vod_m3_server_url"; nullptr when it gave none. The first success
    // is kept and returned again without asking. Also stores the image
    // portal's address as "gw_vod_m3_portal_address". Blocks.
    GWVodUserInfoPtr syncPostVodInfoFromM3();
    // Fetches the same service by GET on a global queue and only logs the
    // reply (secrets removed).
    void asyncGetVodInfoFromM3();

    // 99 for a code inside the operator's ranges, else 100.
    static long long getPortalType(const std::string& code);

    const core::UserInfo& userInfo() const { return userInfo_; }

private:
    void didStartElement(const std::string& name, const ZVXmlEventReader::Attributes& attributes) override;
    void parseErrorOccurred(const std::string& description) override;

    core::UserInfo userInfo_;
    GWVodUserInfoPtr vodUserInfo_;
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

using ZVGWVodUtil_M1Ptr = std::shared_ptr<ZVGWVodUtil_M1>;
