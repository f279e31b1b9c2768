#pragma once
// The client of the cable gateway's navigation interface. Callers build the
// request URL (and body) and give an object of their own, which comes back
// under "controller" in the user info of every notification, so they can
// recognise their own results.
//
// One object serves one request. Create it with std::make_shared: it then
// stays alive until its main-queue notifications have been delivered. The
// request blocks the calling thread (use a background queue); notifications
// are posted on the main queue with a nil object, except the two marked
// below, which are posted on the calling thread during the parse.
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "vod/GWChannel.h"
#include "vod/GWPlayEligibility.h"
#include "vod/GWSelectionStart.h"
#include "vod/ZVGWEpg.h"
#include "vod/ZVServiceInfo.h"
#include "vod/ZVVodColumn.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"
#include "vod/ZVXmlEventReader.h"

// An entry of "arrGWVodInfo" / "ItemData": a programme, or an episode of a
// series request.
using GWVodEntry = std::variant<ZVVodInfoPtr, ZVVodItemPtr>;
using GWVodList = std::vector<GWVodEntry>;
// "dictGWVod": top-level columns by id; deeper ones in their parent's dictSubItem.
using GWVodColumnTree = std::map<std::string, ZVVodColumnPtr>;
// "Purchase": the attributes of the purchase result.
using GWAttributes = std::map<std::string, std::string>;

namespace zvgw {
// The programmes / episodes of a list, in order.
std::vector<ZVVodInfoPtr> programsOf(const GWVodList& list);
std::vector<ZVVodItemPtr> episodesOf(const GWVodList& list);
}  // namespace zvgw

class ZVGWVodUtil_A7 : public std::enable_shared_from_this<ZVGWVodUtil_A7>, private ZVXmlEventReader::Delegate {
public:
    // Notification names (user-info keys in the comments).
    static constexpr const char* kAssociatedNotification = "gw_did_get_vod_Associated_msg";  // arrGWVodInfo
    static constexpr const char* kVodInfoNotification = "gw_did_get_vod_info_msg";           // arrGWVodInfo
    static constexpr const char* kSeriesNotification = "gw_did_get_vod_series_info_msg";     // arrGWVodInfo
    static constexpr const char* kColumnNotification = "gw_did_get_vod_column_msg";          // dictGWVod
    static constexpr const char* kChannelNotification = "gw_did_get_live_channel_msg";       // arrGWChannel
    static constexpr const char* kChannelProgramsNotification =
        "gw_did_get_live_channel_programs_msg";                                       // arrGWChannelPrograms
    static constexpr const char* kItemDataNotification = "gw_did_get_item_data_msg";  // ItemData
    static constexpr const char* kPlayEligibilityNotification = "gw_did_get_vod_play_eligibility";
    static constexpr const char* kPurchaseNotification = "gw_did_get_vod_purchase";
    static constexpr const char* kSelectionStartNotification = "gw_did_get_vod_selection_start";
    static constexpr const char* kMethodFailedNotification = "gw_request_method_failed";  // code, message
    // Posted on the calling thread.
    static constexpr const char* kResumePointFailedNotification = "gw_failed_get_resume_point";
    static constexpr const char* kNotBoughtNotification = "gw_failed_play_because_of_not_buy";

    // The placeholder catch-up URL of gateway programmes: never played, it
    // only makes the player offer catch-up.
    static constexpr const char* kPlaceholderHistoryUrl = "http://catchup.gateway.invalid/";

    // POST with "Content-Type: text/xml"; marks "method".
    void postGetFolderContentsXml(const std::string& url, const std::string& body, std::any controller = {});
    void getGetFolderContentsXml(const std::string& url, std::any controller = {});
    // Series requests: entries are episodes; marks "series" (POST also "method").
    void postGetSeriesXml(const std::string& url, const std::string& body, std::any controller = {});
    void getSeriesXml(const std::string& url, std::any controller = {});
    void getGetAssociateFolderContentsXml(const std::string& url, std::any controller = {});
    // Today's channel programmes for the time-shift window; marks "isTimeshift".
    void gwGetTimeshiftEpg(const std::string& url, std::any controller = {});
    void gwSendHttpGetRequest(const std::string& url, std::any controller = {});

    // The result dictionary of the last request.
    const core::UserInfo& userInfo() const { return userInfo_; }

private:
    enum class Kind { Get, Post };
    void requestWith(Kind kind, const std::string& url, const std::string& body, bool userAgent,
                     const std::any& controller, const std::vector<std::pair<std::string, std::string>>& marks);
    void dataInit();

    void didStartElement(const std::string& name, const ZVXmlEventReader::Attributes& attributes) override;
    void didEndElement(const std::string& name) override;
    void foundCharacters(std::string_view text) override;
    void parseErrorOccurred(const std::string& description) override;

    void parseChildFolderElement(const ZVXmlEventReader::Attributes& attributes);
    void parseFolderDetails(const ZVXmlEventReader::Attributes& attributes);
    void parseImage(const ZVXmlEventReader::Attributes& attributes);
    void parseServiceInfo(const ZVXmlEventReader::Attributes& attributes);
    void parseSelectableItem(const ZVXmlEventReader::Attributes& attributes);
    void parseChannelElement(const ZVXmlEventReader::Attributes& attributes);
    void parseChannelProgramsElement(const ZVXmlEventReader::Attributes& attributes);
    void parseNavServerResponse(const ZVXmlEventReader::Attributes& attributes);
    void insertColumn(const ZVVodColumnPtr& column);
    void putAtTop(const ZVVodColumnPtr& column);
    void rebuildTreeIndex();

    bool has(const std::string& key) const { return userInfo_.count(key) != 0; }
    std::string textAt(const std::string& key) const;
    bool firstEntryIsEpisode() const;
    void schedule(const char* name);
    void postNow(const char* name);

    core::UserInfo userInfo_;
    GWVodColumnTree dictGWVod_;
    GWVodList arrGWVodInfo_;
    std::vector<GWChannelPtr> arrGWChannel_;
    std::vector<ZVGWEpgPtr> arrGWChannelPrograms_;
    ZVVodColumnPtr gwVodColumn_;
    ZVVodInfoPtr gwVodInfo_;
    ZVVodItemPtr gwVodItem_;
    ZVServiceInfoPtr serviceInfo_;
    // Nothing until the first "Director" element of a reply.
    std::optional<std::string> director_;
    bool inDirector_ = false;
    // Where each column id sits in the tree: (column, depth from the top).
    // The index shares ownership, so a column replaced under its id stays
    // valid until the index is rebuilt.
    static constexpr int kMaxTreeDepth = 64;
    std::unordered_map<std::string, std::vector<std::pair<ZVVodColumnPtr, int>>> treeIndex_;
    bool treeIndexDirty_ = false;
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

using ZVGWVodUtil_A7Ptr = std::shared_ptr<ZVGWVodUtil_A7>;
