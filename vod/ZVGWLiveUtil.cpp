/*
 * Sends one schedule request and turns the XML reply into a day's programme list or a current and
 * next pair. The public calls start a new userInfo_ and hand over to request(), which blocks,
 * parses the reply with this object as delegate and then posts what was scheduled. The result
 * element's name, stored under "function", decides how each ProgramEvent inside it is read. The
 * closing element puts the result into userInfo_ and schedules the notification.
 */
#include "vod/ZVGWLiveUtil.h"

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Log.h"
#include "vod/GatewayInternal.h"

using zvgw::attributeOrEmpty;

// Defined here so that the header does not need GatewayInternal.h.
struct ZVGWLiveUtil::Pending {
    zvgw::PendingNotifications notifications;
};

ZVGWLiveUtil::~ZVGWLiveUtil() { core::log::info("ZVGWLiveUtil dealloc!!!"); }

void ZVGWLiveUtil::postGWLiveXml(const std::string& url, const std::string& body, long long day) {
    userInfo_ = core::UserInfo{};
    userInfo_["day"] = day;
    request(url, body, nullptr);
}

void ZVGWLiveUtil::postGWLiveXml(const std::string& url, const std::string& body, long long day, std::any controller) {
    userInfo_ = core::UserInfo{};
    userInfo_["day"] = day;
    userInfo_["controller"] = std::move(controller);
    request(url, body, nullptr);
}

void ZVGWLiveUtil::postGWLiveXml(const std::string& url, const std::string& body, const std::string& channelName) {
    userInfo_ = core::UserInfo{};
    userInfo_["channelId"] = channelName;
    request(url, body, &channelName);
}

void ZVGWLiveUtil::request(const std::string& url, const std::string& body, const std::string* channelId) {
    // Must exist before the parse, because didEndElement schedules only while pending_ is set.
    pending_ = std::make_shared<Pending>();
    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "text/xml");
    request.body = body;
    auto response = zvgw::send(request);
    // After a transport failure nothing is parsed and no notification follows, so a caller cannot
    // wait for one.
    if (!response) return;
    if (channelId && response->status >= 200 && response->status <= 299)
        core::log::info("channelId:" + *channelId + ", url:" + url + ", Response: " + zvgw::forLog(response->body));
    // Parsed whatever the status is; a reply without the known elements schedules nothing.
    ZVXmlEventReader::parse(response->body, *this);
    core::log::info("Response Code: " + std::to_string(response->status));

    auto pending = std::move(pending_);
    // The shared pointer keeps this object alive until delivery. It is null when no shared_ptr
    // owns the object, and then nothing does.
    pending->notifications.postAll(weak_from_this().lock());
}

// A missing key reads as "", so callers can compare the result without a check.
std::string ZVGWLiveUtil::textAt(const std::string& key) const {
    const std::string* value = core::infoGet<std::string>(userInfo_, key);
    return value ? *value : std::string();
}

namespace {

// Gateway UTC text → (device-zone "yyyyMMddHHmmss", moment); the moment is
// nothing when the text is no time.
std::pair<std::string, std::optional<double>> gatewayTime(const std::string& text) {
    std::string local = ZVTimeUtil::normalizeString(text).value_or("");
    return {local, local.empty() ? std::nullopt : ZVTimeUtil::fullDateForTimeString(local)};
}

}  // namespace

void ZVGWLiveUtil::didStartElement(const std::string& name, const ZVXmlEventReader::Attributes& attributes) {
    if (name == "GetProgramScheduleResult" || name == "GetPresentFollowingResult") {
        userInfo_["function"] = name;
        // Kept for the ProgramEvent elements that follow, which are placed against this clock and
        // not the device's.
        if (auto hostTime = zvgw::attribute(attributes, "hostTime")) userInfo_["hostTime"] = *hostTime;
        return;
    }
    if (name != "ProgramEvent") return;
    const std::string function = textAt("function");
    const std::string begin = attributeOrEmpty(attributes, "beginDate");
    const std::string end = attributeOrEmpty(attributes, "endDate");
    const std::string title = attributeOrEmpty(attributes, "title");
    if (function == "GetProgramScheduleResult") {
        // Made before the blank check, so a schedule of blank events only still delivers an empty
        // "arrEpg".
        if (!arrEpg_) arrEpg_ = std::make_shared<std::vector<ZVEpgPtr>>();
        if (title.empty() && begin.empty() && end.empty()) return;
        auto epg = std::make_shared<ZVEpg>();
        epg->startTime = ZVTimeUtil::normalizeString(begin).value_or("");
        epg->endTime = ZVTimeUtil::normalizeString(end).value_or("");
        epg->programName = title;
        epg->programID = attributeOrEmpty(attributes, "eventID");
        epg->assetId = "";
        epg->status = "3";
        arrEpg_->push_back(std::move(epg));
    } else if (function == "GetPresentFollowingResult") {
        if (!curEpg_) curEpg_ = std::make_shared<ZVCurrentEpg>();
        const auto [beginText, b] = gatewayTime(begin);
        const auto [endText, e] = gatewayTime(end);
        const auto h = gatewayTime(textAt("hostTime")).second;
        // An event without readable times cannot be placed against the clock.
        if (!b || !e || !h) return;
        // Both ends count as on air. With a host time of 20:00, events of 19:00–20:00 and
        // 20:00–21:00 both match, and the one read later stays.
        if (*b <= *h && *h <= *e) {
            curEpg_->currentStartTime = beginText;
            curEpg_->currentEndTime = endText;
            curEpg_->currentProgramName = title;
        } else if (*h <= *b) {
            curEpg_->nextStartTime = beginText;
            curEpg_->nextEndTime = endText;
            curEpg_->nextProgramName = title;
        }
    }
}

void ZVGWLiveUtil::didEndElement(const std::string& name) {
    const std::string function = textAt("function");
    if (name == "GetPresentFollowingResult" && function == name) {
        // Without a named programme on air nothing is scheduled, even if the next one is known.
        if (curEpg_ && curEpg_->currentProgramName && !curEpg_->currentProgramName->empty()) {
            userInfo_["curEpg"] = curEpg_;
            if (pending_) pending_->notifications.schedule(kLiveEpgNotification, userInfo_);
        }
    } else if (name == "GetProgramScheduleResult" && function == name) {
        // The receiver gets a list of its own, though the programmes in it are shared. Without any
        // ProgramEvent the key is missing and the notification still goes out.
        if (arrEpg_) userInfo_["arrEpg"] = std::vector<ZVEpgPtr>(*arrEpg_);
        if (pending_) pending_->notifications.schedule(kEpgNotification, userInfo_);
    }
}

void ZVGWLiveUtil::parseErrorOccurred(const std::string& description) {
    core::log::info("gateway reply not read: " + description);
}
