/*
 * Sends one gateway request and turns the XML reply into programmes, episodes, a column tree,
 * channels or channel programmes. The public methods choose the HTTP method and put marks such as
 * "series" into userInfo_; requestWith clears the old results, blocks on the send and runs the
 * parser with this object as delegate. Start elements build records in the member lists and note
 * in userInfo_ what was seen, and end elements copy a list there and schedule the notification
 * those notes and marks call for. Scheduled notifications reach the main queue after the parse,
 * while postNow posts during it.
 */
#include "vod/ZVGWVodUtil_A7.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "vod/GatewayInternal.h"

using zvgw::attribute;
using zvgw::attributeOrEmpty;
using zvgw::isNonEmpty;
using Attributes = ZVXmlEventReader::Attributes;

namespace zvgw {

// Keeps the list's order and shares the records; episodes are skipped.
std::vector<ZVVodInfoPtr> programsOf(const GWVodList& list) {
    std::vector<ZVVodInfoPtr> out;
    for (const auto& entry : list)
        if (auto p = std::get_if<ZVVodInfoPtr>(&entry)) out.push_back(*p);
    return out;
}

// The counterpart of programsOf: programmes are skipped.
std::vector<ZVVodItemPtr> episodesOf(const GWVodList& list) {
    std::vector<ZVVodItemPtr> out;
    for (const auto& entry : list)
        if (auto p = std::get_if<ZVVodItemPtr>(&entry)) out.push_back(*p);
    return out;
}

}  // namespace zvgw

namespace {

// The entry's pointer is dereferenced unchecked, so a list must not hold null; the parse methods
// here add newly made records only.
const std::optional<std::string>& programIdOf(const GWVodEntry& entry) {
    if (auto p = std::get_if<ZVVodInfoPtr>(&entry)) return (*p)->programID;
    return std::get<ZVVodItemPtr>(entry)->programID;
}

// Identifiers match only when both are there.
bool sameId(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; }

// The image of a gateway record: a preference base, a joint and the file;
// nothing without the base.
std::optional<std::string> imageUrl(const char* baseKey, const char* joint, const std::string& file) {
    // With base "B", joint "/" and file "a.png" the result is "B/a.png".
    auto base = zvgw::preference(baseKey);
    if (!base) return std::nullopt;
    return *base + joint + file;
}

bool isEmptyText(const std::optional<std::string>& value) { return !value || value->empty(); }

}  // namespace

// Defined here so that the header does not need GatewayInternal.h.
struct ZVGWVodUtil_A7::Pending {
    zvgw::PendingNotifications notifications;
};

// ---------------------------------------------------------------- requests

void ZVGWVodUtil_A7::postGetFolderContentsXml(const std::string& url, const std::string& body, std::any controller) {
    // "method" is what follows the last slash: a URL ending in "/GetFolderContents" gives
    // "GetFolderContents". Without a slash, npos + 1 wraps to 0 and the whole URL is taken.
    requestWith(Kind::Post, url, body, false, controller, {{"method", url.substr(url.rfind('/') + 1)}});
}

void ZVGWVodUtil_A7::getGetFolderContentsXml(const std::string& url, std::any controller) {
    // No mark is set, so selectable items are read as programmes and not as episodes.
    requestWith(Kind::Get, url, {}, false, controller, {});
}

void ZVGWVodUtil_A7::postGetSeriesXml(const std::string& url, const std::string& body, std::any controller) {
    // The presence of "series", not its value, makes parseSelectableItem build episodes and
    // didEndElement choose the series notification.
    requestWith(Kind::Post, url, body, false, controller,
                {{"method", url.substr(url.rfind('/') + 1)}, {"series", "series"}});
}

void ZVGWVodUtil_A7::getSeriesXml(const std::string& url, std::any controller) {
    requestWith(Kind::Get, url, {}, false, controller, {{"series", "series"}});
}

void ZVGWVodUtil_A7::getGetAssociateFolderContentsXml(const std::string& url, std::any controller) {
    // This mark keeps the end of "serviceInfo" from scheduling an item-data notification.
    requestWith(Kind::Get, url, {}, false, controller,
                {{"getGetAssociateFolderContents", "getGetAssociateFolderContents"}});
}

void ZVGWVodUtil_A7::gwGetTimeshiftEpg(const std::string& url, std::any controller) {
    requestWith(Kind::Get, url, {}, true, controller, {{"isTimeshift", "ture"}});
}

void ZVGWVodUtil_A7::gwSendHttpGetRequest(const std::string& url, std::any controller) {
    requestWith(Kind::Get, url, {}, true, controller, {});
}

// Empties the results of an earlier request. The tree and its index are cleared together, because
// the index holds owning pointers to columns and would otherwise offer parents that are no longer
// in the tree.
void ZVGWVodUtil_A7::dataInit() {
    inDirector_ = false;
    treeIndex_.clear();
    treeIndexDirty_ = false;
    userInfo_.clear();
    dictGWVod_.clear();
    arrGWVodInfo_.clear();
    arrGWChannel_.clear();
    arrGWChannelPrograms_.clear();
}

void ZVGWVodUtil_A7::requestWith(Kind kind, const std::string& url, const std::string& body, bool userAgent,
                                 const std::any& controller,
                                 const std::vector<std::pair<std::string, std::string>>& marks) {
    // Has to come before the controller and the marks are stored, since it clears userInfo_.
    dataInit();
    // The key is left out for an empty controller, so its presence tells that a requester was
    // named.
    if (controller.has_value()) userInfo_["controller"] = controller;
    for (const auto& [key, value] : marks) userInfo_[key] = value;
    pending_ = std::make_shared<Pending>();

    net::HttpRequest request;
    request.url = url;
    if (kind == Kind::Post) {
        request.method = "POST";
        request.headers.emplace_back("Content-Type", "text/xml");
        request.body = body;
    }
    if (userAgent) request.headers.emplace_back("User-Agent", "My GW APP User Agent");
    auto response = zvgw::send(request);
    // After a transport failure no notification is posted at all.
    if (!response) return;

    // XML allows its declaration only at the very start of a document, so blank lines before it
    // would make the reply unreadable.
    const std::string text = zvgw::withoutLeadingBlankLines(response->body);
    core::log::info("Response Code: " + std::to_string(response->status));
    if (response->status >= 200 && response->status <= 299) core::log::info(zvgw::forLog(text));
    // Parsed whatever the status is, so an error document can still deliver its NavServerResponse.
    ZVXmlEventReader::parse(text, *this);

    auto pending = std::move(pending_);
    // The shared pointer keeps this object alive until the last delivery; it is null when no
    // shared_ptr owns the object.
    pending->notifications.postAll(weak_from_this().lock());
}

std::string ZVGWVodUtil_A7::textAt(const std::string& key) const {
    const std::string* value = core::infoGet<std::string>(userInfo_, key);
    return value ? *value : std::string();
}

// Looks at the first entry only. ChildFolder programmes can stand in the same list as episodes,
// which is why the image and director loops test each entry again.
bool ZVGWVodUtil_A7::firstEntryIsEpisode() const {
    return !arrGWVodInfo_.empty() && std::holds_alternative<ZVVodItemPtr>(arrGWVodInfo_.front());
}

void ZVGWVodUtil_A7::schedule(const char* name) {
    // Takes userInfo_ as it is now, so a caller stores its result there first.
    if (pending_) pending_->notifications.schedule(name, userInfo_);
}

// Posts from the parsing thread, ahead of everything scheduled, with only what userInfo_ holds so
// far.
void ZVGWVodUtil_A7::postNow(const char* name) { core::NotificationCenter::defaultCenter().post(name, {}, userInfo_); }

// ---------------------------------------------------------------- start of an element

void ZVGWVodUtil_A7::didStartElement(const std::string& name, const Attributes& attributes) {
    if (name == "FolderContents" || name == "AssociatedFolderContents") {
        userInfo_["function"] = name;
    } else if (name == "ChildFolder") {
        parseChildFolderElement(attributes);
    } else if (name == "folderDetails") {
        parseFolderDetails(attributes);
    } else if (name == "Image") {
        parseImage(attributes);
    } else if (name == "serviceInfo") {
        parseServiceInfo(attributes);
    } else if (name == "SelectableItem") {
        parseSelectableItem(attributes);
    } else if (name == "PurchaseResult") {
        userInfo_["Purchase"] = GWAttributes(attributes.begin(), attributes.end());
    } else if (name == "Channel") {
        parseChannelElement(attributes);
    } else if (name == "program") {
        parseChannelProgramsElement(attributes);
    } else if (name == "Director") {
        // Set to an empty string, not to nothing, because foundCharacters appends only to an
        // existing text.
        director_ = "";
        inDirector_ = true;
    } else if (name == "PlayEligibility") {
        auto eligibility = std::make_shared<GWPlayEligibility>();
        eligibility->price = attribute(attributes, "price");
        eligibility->orderFlag = attribute(attributes, "orderFlag");
        eligibility->rental = attribute(attributes, "newRental");
        eligibility->rentalExpiration = attribute(attributes, "rentalExpiration");
        eligibility->previewAssetId = attribute(attributes, "previewAssetId");
        userInfo_["PlayEligibility"] = eligibility;
    } else if (name == "StartResponse" || name == "ResumeResponse") {
        auto start = std::make_shared<GWSelectionStart>();
        start->purchaseToken = attribute(attributes, "purchaseToken");
        start->previewAssetId = attribute(attributes, "previewAssetId");
        userInfo_["StartResponse"] = start;
    } else if (name == "ChannelSelectionStartResponse") {
        auto start = std::make_shared<GWSelectionStart>();
        start->purchaseToken = attribute(attributes, "purchaseToken");
        userInfo_["channelSelectionStart"] = start;
    } else if (name == "NavServerResponse") {
        parseNavServerResponse(attributes);
    }
}

void ZVGWVodUtil_A7::parseChildFolderElement(const Attributes& attributes) {
    // Tells parseImage which record a following "Image" belongs to, and the end of
    // "FolderContents" which list to deliver.
    userInfo_["item"] = std::string("ChildFolder");
    const std::string assetId = attributeOrEmpty(attributes, "assetId");
    const std::string parentAssetId = attributeOrEmpty(attributes, "parentAssetId");
    const std::string folderName = attributeOrEmpty(attributes, "name");
    const std::optional<std::string> nodeType = attribute(attributes, "nodeType");
    const std::string providerId = attributeOrEmpty(attributes, "providerId");
    const std::string director = attributeOrEmpty(attributes, "director");
    // The last child that has a nodeType decides the notification for the whole folder.
    if (nodeType) userInfo_["folderType"] = *nodeType;
    const auto imageFile = attribute(attributes, "imageFile");
    // Without a file the URL is "", while a file without the base preference gives nothing.
    const std::optional<std::string> image =
        imageFile ? imageUrl("gw_vod_m3_portal_address", "/", *imageFile) : std::optional<std::string>("");

    if (nodeType == "2") {
        const auto infoText = attribute(attributes, "infoText");
        // The attribute has to be there for the programme to be listed, but it may be empty.
        if (!infoText) return;
        auto info = std::make_shared<ZVVodInfo>();
        info->programID = assetId;
        info->assetID = assetId;
        info->programName = folderName;
        info->programDes = *infoText;
        info->parentAssetID = parentAssetId;
        info->providerID = providerId;
        info->director = director;
        info->imageUrl = image;
        info->isFromGW = true;
        // The list and gwVodInfo_ share one record, so later "folderDetails", "Image",
        // "serviceInfo" and "Director" elements complete the listed programme through this
        // pointer.
        gwVodInfo_ = info;
        arrGWVodInfo_.emplace_back(info);
        return;
    }
    auto column = std::make_shared<ZVVodColumn>();
    column->columnID = assetId;
    column->columnName = folderName;
    column->parentColumnID = parentAssetId;
    // Remembered so that a following "Image" can fill in its URL, even if the column finds no
    // place in the tree.
    gwVodColumn_ = column;
    // Node types "0" and "1" and the children of "8" need no known parent; other columns are
    // placed below one already in the tree.
    if (nodeType == "0" || nodeType == "1" || parentAssetId == "8") putAtTop(column);
    else insertColumn(column);
}

// Puts the column below every column of the tree whose id is its parent id.
// Columns of the tree are found through an index by id, so a reply of many
// columns costs one lookup each; it is rebuilt after a column has left the
// tree (replaced under its id). A replaced column can still be one of the
// parents further down this walk, which is why the places hold owning
// pointers (what it is given there leaves with it). The column is new
// and has no children yet, so it cannot become its own ancestor, whatever
// parent it names. The tree is at most kMaxTreeDepth deep, so neither a walk
// nor the release of a hostile tree can exhaust the stack.
void ZVGWVodUtil_A7::insertColumn(const ZVVodColumnPtr& column) {
    // Done only when a lookup needs it, so several replacements in a row at the top cost one
    // rebuild.
    if (treeIndexDirty_) rebuildTreeIndex();
    const std::string parentId = column->parentColumnID.value_or("");
    const std::string id = column->columnID.value_or("");
    auto parents = treeIndex_.find(parentId);
    // A parent has to come before its children in the reply: a column whose parent is not in the
    // tree yet is not inserted.
    if (parents == treeIndex_.end()) return;
    // Copied because the loop adds to treeIndex_. For a column that names itself as parent it
    // would add to this very vector, and iterating over the original would break.
    const std::vector<std::pair<ZVVodColumnPtr, int>> places = parents->second;
    for (const auto& [parent, depth] : places) {
        // The top level has depth 0. With a limit of 3, parents at depth 0 and 1 take the column,
        // and one at depth 2 does not because 2 + 1 reaches the limit.
        if (depth + 1 >= kMaxTreeDepth) continue;
        // The same column object goes under each parent with this id. try_emplace leaves an
        // existing child alone, so added tells whether one has to be replaced.
        auto [slot, added] = parent->dictSubItem.try_emplace(id, column);
        if (!added) {
            slot->second = column;
            // The replaced column and its descendants are still in the index, and only a rebuild
            // removes them.
            treeIndexDirty_ = true;
        }
        treeIndex_[id].emplace_back(column, depth + 1);
    }
}

void ZVGWVodUtil_A7::putAtTop(const ZVVodColumnPtr& column) {
    const std::string id = column->columnID.value_or("");
    auto [slot, added] = dictGWVod_.try_emplace(id, column);
    if (!added) {
        slot->second = column;
        treeIndexDirty_ = true;
    } else if (!treeIndexDirty_) {
        // Skipped while a rebuild is due, since that walk starts from dictGWVod_ and finds the
        // column there.
        treeIndex_[id].emplace_back(column, 0);
    }
}

void ZVGWVodUtil_A7::rebuildTreeIndex() {
    treeIndex_.clear();
    treeIndexDirty_ = false;
    // An explicit work list takes the place of recursion, so the depth of the tree does not use up
    // the call stack.
    std::vector<std::pair<ZVVodColumnPtr, int>> work;
    // A column below several parents is one object and is entered once, with the depth at which
    // the walk first met it. One entry is enough, because its children live in the object itself
    // and show up below all its parents.
    std::unordered_set<const ZVVodColumn*> seen;
    for (auto& [key, entry] : dictGWVod_)
        if (entry && seen.insert(entry.get()).second) work.emplace_back(entry, 0);
    while (!work.empty()) {
        // Copied out before pop_back, which destroys the element; a reference would dangle.
        auto [column, depth] = work.back();
        work.pop_back();
        treeIndex_[column->columnID.value_or("")].emplace_back(column, depth);
        for (auto& [key, child] : column->dictSubItem)
            if (child && seen.insert(child.get()).second) work.emplace_back(child, depth + 1);
    }
}

void ZVGWVodUtil_A7::parseFolderDetails(const Attributes& attributes) {
    const std::string count = attribute(attributes, "selectableItemCount").value_or("0");
    const std::string actors = attributeOrEmpty(attributes, "actors");
    const std::string publishDate = attributeOrEmpty(attributes, "publishDate");
    // The details belong to the programme read last; without one there is nothing to attach them
    // to.
    if (!gwVodInfo_) return;
    gwVodInfo_->actors = actors;
    gwVodInfo_->time = publishDate;
    gwVodInfo_->selectableltemCount = count;
    // Entries that repeat the programme's id are pointed at the current record: if two entries
    // have id "A", both show these details afterwards. A missing id matches nothing.
    for (auto& entry : arrGWVodInfo_)
        if (sameId(programIdOf(entry), gwVodInfo_->programID)) entry = gwVodInfo_;
}

void ZVGWVodUtil_A7::parseImage(const Attributes& attributes) {
    const auto poster = attribute(attributes, "posterUrl");
    if (!poster) return;
    // Takes the place of the URL made from imageFile, and uses a different base preference.
    const auto url = imageUrl("gw_vod_a7_server_url", "/", *poster);
    const std::string item = textAt("item");
    if (item == "ChildFolder") {
        // An image has no id of its own, so the notes left by the latest ChildFolder or
        // SelectableItem tell whose it is.
        if (textAt("folderType") == "2") {
            if (gwVodInfo_) gwVodInfo_->imageUrl = url;
        } else if (gwVodColumn_) {
            gwVodColumn_->imageUrl = url;
        }
    } else if (item == "SelectableItem") {
        if (gwVodInfo_) gwVodInfo_->imageUrl = url;
        // In an episode list the poster goes to all episodes read so far, not just to the latest.
        if (firstEntryIsEpisode())
            for (auto& entry : arrGWVodInfo_)
                if (auto episode = std::get_if<ZVVodItemPtr>(&entry)) (*episode)->ItemImageUrl = url;
    }
}

void ZVGWVodUtil_A7::parseServiceInfo(const Attributes& attributes) {
    auto offer = std::make_shared<ZVServiceInfo>();
    offer->serviceId = attribute(attributes, "serviceId");
    offer->price = attribute(attributes, "price");
    offer->oriPrice = attribute(attributes, "oriPrice");
    offer->rentalPeriod = attribute(attributes, "rentalPeriod");
    offer->viewLimit = attribute(attributes, "viewLimit");
    // Kept as the fallback offer for later selectable items that bring no serviceId of their own.
    serviceInfo_ = offer;
    if (gwVodInfo_) gwVodInfo_->gwServiceID = offer->serviceId;
    if (gwVodItem_) gwVodItem_->gwServiceID = offer->serviceId;
    if (arrGWVodInfo_.empty()) return;
    if (firstEntryIsEpisode()) {
        if (!gwVodItem_) return;
        for (auto& entry : arrGWVodInfo_)
            if (sameId(programIdOf(entry), gwVodItem_->programID)) entry = gwVodItem_;
    } else {
        if (!gwVodInfo_) return;
        for (auto& entry : arrGWVodInfo_) {
            auto program = std::get_if<ZVVodInfoPtr>(&entry);
            // Programmes are matched by assetID here, so entries repeating the asset share the
            // record that has just received the offer.
            if (program && sameId((*program)->assetID, gwVodInfo_->assetID)) entry = gwVodInfo_;
        }
    }
}

void ZVGWVodUtil_A7::parseSelectableItem(const Attributes& attributes) {
    userInfo_["item"] = std::string("SelectableItem");
    const auto imageFile = attribute(attributes, "imageFile");
    // The joint is empty here, so the file is appended as it stands: base "B" and file "/a.png"
    // give "B/a.png". Without a file the image is nothing, not "" as for a ChildFolder.
    const std::optional<std::string> image =
        imageFile ? imageUrl("gw_vod_m3_portal_address", "", *imageFile) : std::nullopt;
    const auto serviceId = attribute(attributes, "serviceId");
    // The item's own id comes first, then that of the last "serviceInfo", then nothing. An empty
    // attribute counts as missing.
    const std::optional<std::string> gwServiceID =
        isNonEmpty(serviceId) ? serviceId : (serviceInfo_ ? serviceInfo_->serviceId : std::nullopt);

    // The request's mark decides between episode and programme, not anything in the reply.
    if (has("series")) {
        auto episode = std::make_shared<ZVVodItem>();
        episode->programItemID = attribute(attributes, "id");
        episode->movieAssetID = attribute(attributes, "assetId");
        episode->movieProviderID = attribute(attributes, "providerId");
        episode->episodeName = attribute(attributes, "name");
        episode->movieLength = core::text::integerValue(attributeOrEmpty(attributes, "progTimeLength"));
        episode->itemDes = attribute(attributes, "infoText");
        episode->itemActor = attribute(attributes, "actors");
        // The text of a "Director" element read earlier wins over the attribute. Episodes read
        // before that element get its text when it ends.
        episode->itemDirector = isNonEmpty(director_) ? director_ : attribute(attributes, "director");
        episode->ItemImageUrl = image;
        episode->gwServiceID = gwServiceID;
        episode->isFromGW = true;
        // Shared with the list, so a later "serviceInfo" can complete the listed episode.
        gwVodItem_ = episode;
        arrGWVodInfo_.emplace_back(episode);
        return;
    }
    auto info = std::make_shared<ZVVodInfo>();
    info->programID = attribute(attributes, "id");
    info->assetID = attribute(attributes, "assetId");
    info->providerID = attribute(attributes, "providerId");
    info->programName = attribute(attributes, "name");
    const auto summary = attribute(attributes, "summarMedium");
    // An empty summary falls back to infoText just as a missing one does.
    info->programDes = isNonEmpty(summary) ? summary : attribute(attributes, "infoText");
    info->actors = attribute(attributes, "actors");
    info->director = attribute(attributes, "director");
    info->parentAssetID = attribute(attributes, "folderAssetId");
    info->rank = core::text::doubleValue(attributeOrEmpty(attributes, "orderNumber"));
    info->displayRunTime = attribute(attributes, "progTimeLength");
    info->runTime = attribute(attributes, "runtime");
    info->gwServiceID = gwServiceID;
    info->imageUrl = image;
    info->isFromGW = true;
    gwVodInfo_ = info;
    arrGWVodInfo_.emplace_back(info);
}

// Fills the flags and identifiers only: channelCode, channelName, channelNumber, logo and
// isStandardChannel stay unset.
void ZVGWVodUtil_A7::parseChannelElement(const Attributes& attributes) {
    auto channel = std::make_shared<GWChannel>();
    channel->channelId = attribute(attributes, "channelID");
    channel->isStartOver = attribute(attributes, "isStartOver");
    channel->isNPVR = attribute(attributes, "isNPVR");
    channel->isTVAnyTime = attribute(attributes, "isTVAnyTime");
    channel->npvrOrderFlag = attribute(attributes, "npvrOrderFlag");
    channel->tvAnyTimeOrderFlag = attribute(attributes, "tVAnyTimeOrderFlag");
    channel->startOverOrderFlag = attribute(attributes, "startOverOrderFlag");
    // Made even when the element has no tuning attributes, so the channels of this list have a
    // parameter record.
    channel->parameter = std::make_shared<GWChannelParameter>();
    channel->parameter->serviceId = attribute(attributes, "serviceId");
    channel->parameter->tsId = attribute(attributes, "tsId");
    channel->parameter->onetId = attribute(attributes, "onId");
    arrGWChannel_.push_back(std::move(channel));
}

void ZVGWVodUtil_A7::parseChannelProgramsElement(const Attributes& attributes) {
    auto epg = std::make_shared<ZVGWEpg>();
    epg->channelId = attribute(attributes, "channelId");
    epg->isTVAnyTime = attribute(attributes, "isTVAnyTime");
    epg->isStartOver = attribute(attributes, "isStartOver");
    epg->isNPVR = attribute(attributes, "isNPVR");
    epg->programID = attribute(attributes, "programId");
    epg->programName = attribute(attributes, "programName");
    epg->assetId = attribute(attributes, "assetId");
    epg->status = attribute(attributes, "status");
    // A missing attribute leaves the field as constructed, and the blank check below takes that
    // into account.
    if (auto start = attribute(attributes, "startDateTime"))
        epg->startTime = ZVTimeUtil::formatStringFromFullTimeString(*start);
    if (auto end = attribute(attributes, "endDateTime"))
        epg->endTime = ZVTimeUtil::formatStringFromFullTimeString(*end);
    // The same for each programme; it is not read from the reply.
    epg->historyUrl = core::Json{{"4", kPlaceholderHistoryUrl}};
    // Dropped only when start, end and name are all blank; any one of them is enough to keep the
    // programme.
    if (isEmptyText(epg->startTime) && isEmptyText(epg->endTime) && isEmptyText(epg->programName)) return;
    arrGWChannelPrograms_.push_back(std::move(epg));
}

void ZVGWVodUtil_A7::parseNavServerResponse(const Attributes& attributes) {
    const auto code = attribute(attributes, "code");
    if (!code) return;
    const auto message = attribute(attributes, "message");
    // The message has to match this text exactly. This post goes out before "code" and "message"
    // are stored, unlike the not-bought one below.
    if (*code == "401" && message == "没有查找到断点续播记录！") postNow(kResumePointFailedNotification);
    userInfo_["code"] = *code;
    if (message) userInfo_["message"] = *message;
    // Scheduled for any code, so the receiver has to read "code" to tell the cases apart.
    schedule(kMethodFailedNotification);
    // Although it comes second here, it is posted before the scheduled notification, which waits
    // for the end of the parse.
    if (*code == "2009" && message == "您未订购该栏目，请到营业厅购买") postNow(kNotBoughtNotification);
}

// ---------------------------------------------------------------- character data, end of an element

// Only the text inside "Director" is the director: the layout blanks and
// other elements' text after it would otherwise end up in every later
// episode's director.
void ZVGWVodUtil_A7::foundCharacters(std::string_view text) {
    // Appended, because a parser may hand over the text of one element in several pieces.
    if (inDirector_ && director_) director_->append(text);
}

void ZVGWVodUtil_A7::didEndElement(const std::string& name) {
    if (name == "Director") {
        // Closed first, so the text of later elements is no longer collected.
        inDirector_ = false;
        std::string text = director_.value_or("");
        // Removes line breaks anywhere in the text but keeps spaces: "\nA B\n" becomes "A B".
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }), text.end());
        director_ = text;
        if (gwVodInfo_) gwVodInfo_->director = text;
        // Covers the episodes already read; those still to come take director_ in
        // parseSelectableItem.
        if (firstEntryIsEpisode())
            for (auto& entry : arrGWVodInfo_)
                if (auto episode = std::get_if<ZVVodItemPtr>(&entry)) (*episode)->itemDirector = text;
    } else if (name == "AssociatedFolderContents") {
        userInfo_["arrGWVodInfo"] = arrGWVodInfo_;
        schedule(kAssociatedNotification);
    } else if (name == "FolderContents") {
        // "item" names the kind of entry read last, and it decides which list the folder delivers.
        if (textAt("item") == "ChildFolder") {
            const std::string folderType = textAt("folderType");
            if (folderType == "2" || folderType == "3") {
                userInfo_["arrGWVodInfo"] = arrGWVodInfo_;
                schedule(kVodInfoNotification);
            } else if (folderType == "1" || folderType == "0") {
                // Delivers the top-level map; the deeper columns are reached through dictSubItem.
                userInfo_["dictGWVod"] = dictGWVod_;
                schedule(kColumnNotification);
            }
        } else {
            // Also taken when the folder had no entries at all, so an empty folder is still
            // announced, with an empty list.
            userInfo_["arrGWVodInfo"] = arrGWVodInfo_;
            schedule(has("series") ? kSeriesNotification : kVodInfoNotification);
        }
    } else if (name == "Channels") {
        userInfo_["arrGWChannel"] = arrGWChannel_;
        schedule(kChannelNotification);
    } else if (name == "Programs") {
        // Compares end times as text, which follows the clock only while the texts share one
        // fixed-width format with the largest unit first. A missing end sorts as "" and comes
        // first, and equal ends keep the order of the reply.
        std::stable_sort(
            arrGWChannelPrograms_.begin(), arrGWChannelPrograms_.end(),
            [](const ZVGWEpgPtr& a, const ZVGWEpgPtr& b) { return a->endTime.value_or("") < b->endTime.value_or(""); });
        userInfo_["arrGWChannelPrograms"] = arrGWChannelPrograms_;
        schedule(kChannelProgramsNotification);
    } else if (name == "serviceInfo") {
        // Unlike the list at the end of "ItemData", the list is left as it is
        // here: putting the current programme first would drop the entry
        // there in replies of several entries.
        if (!has("getGetAssociateFolderContents") && !has("series")) {
            // A reply that has both "serviceInfo" and "ItemData" therefore leads to several
            // notifications under one name, each with the list as it was at that point.
            userInfo_["ItemData"] = arrGWVodInfo_;
            schedule(kItemDataNotification);
        }
    } else if (name == "ItemData") {
        userInfo_["ItemData"] = arrGWVodInfo_;
        schedule(kItemDataNotification);
    } else if (name == "PlayEligibility") {
        // The record was stored under "PlayEligibility" when the element began.
        schedule(kPlayEligibilityNotification);
    } else if (name == "Purchase" || name == "PurchaseResult") {
        schedule(kPurchaseNotification);
    } else if (name == "StartResponse" || name == "ResumeResponse" || name == "ChannelSelectionStartResponse") {
        // Three answers share this notification. The receiver tells them apart by key:
        // "StartResponse" for a start or resume, "channelSelectionStart" for a channel.
        schedule(kSelectionStartNotification);
    }
}

void ZVGWVodUtil_A7::parseErrorOccurred(const std::string& description) {
    // Only logged: requestWith goes on to post whatever was scheduled before the error.
    core::log::info("gateway reply not read: " + description);
}
