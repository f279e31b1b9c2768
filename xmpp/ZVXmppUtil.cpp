/*
 * Sends group-service requests and turns their replies into model objects, a yes or no, or a small
 * JSON result. An operation with required texts checks them first and returns its empty outcome
 * without a request when one is unusable. Otherwise it builds the parameters, hands them to
 * ZVNetworkUtil_Xmpp and passes the result straight to a static mapping, which reads the reply and
 * keeps no state. Create, delete, join and exit finish by posting a refresh of the family members
 * to the main queue, and only after the service answered with the text "0".
 */
#include "xmpp/ZVXmppUtil.h"

#include <cstdio>
#include <mutex>

#include "foundation/ZVLog.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil+Xmpp.h"
#include "shell/ZVPreferenceUtil.h"
#include "xmpp/ZVXMPPServerUtil.h"

using core::Json;

namespace {

// Absent and empty text count alike, so an operation that checks with this sends no request for
// either.
bool usable(const ZVXmppUtil::Text& t) { return t && !t->empty(); }

// Gives six decimals whatever the size of the number: 31.2304 becomes "31.230400". Coordinates and
// distances travel as text in this form, and the tests compare it character for character.
std::string printf6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

std::string textMember(const Json& obj, const char* key) { return core::json::stringValue(obj, key); }

// The reply dictionary, or nothing; a transport error goes to the caller.
const Json* replyDictionary(const ZVNetworkResult& r, core::ErrorPtr* error) {
    // The transport error is looked at before the dictionary, so a failed request reaches the
    // caller's slot. A null slot is allowed and drops the error.
    if (r.isError()) {
        if (error) *error = r.error();
        return nullptr;
    }
    // A reply that arrived but is no dictionary also gives nullptr, with the slot left as it was;
    // an empty result therefore doesn't imply an error. The pointer isn't owned, so use it while
    // the request's result is alive.
    return r.isDictionary() ? r.json() : nullptr;
}

const Json* dataOf(const Json& reply) { return core::json::find(reply, "data"); }

// Reads the array under data[key] and keeps reply order. A missing data or key, or a value that is
// no array, gives nothing, while an empty array gives an empty vector, so callers can tell "no
// list" from "no entries". Items that aren't dictionaries, and those for which convert returns
// null, are dropped without failing the rest: [{}, "x", {"groupID": "g1"}] read with
// toRelationItem yields one entry, because "x" is no dictionary and {} is turned down by the
// mapping.
template <class T, class F>
std::optional<std::vector<std::shared_ptr<T>>> listFrom(const Json& reply, const char* key, F&& convert) {
    const Json* data = dataOf(reply);
    const Json* list = data ? core::json::find(*data, key) : nullptr;
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<std::shared_ptr<T>> out;
    for (const auto& item : *list)
        if (item.is_object())
            if (auto v = convert(item)) out.push_back(v);
    return out;
}

void tellMembersChanged() {
    // The receiver obeys family members only; a group change alters who
    // they are.
    ZVXMPPServerUtil::sharedSingleton().refreshFamilyMembers();
}

// Operations run off the main thread, so the refresh is queued there instead of being called
// directly. The operation doesn't wait for it and may return before the members are reloaded.
void refreshMembersOnMain() {
    core::dispatch::main().async([] { tellMembersChanged(); });
}

}  // namespace

// The lock covers both the test and the creation, so threads racing on the first call get the same
// object. It is not deleted, which keeps the returned reference valid until the process ends.
ZVXmppUtil& ZVXmppUtil::sharedSingleton() {
    static std::mutex m;
    static ZVXmppUtil* instance = nullptr;
    std::lock_guard lock(m);
    if (!instance) instance = new ZVXmppUtil();
    return *instance;
}

// ---- mappings ------------------------------------------------------------------

ZVXmppRelationOfUserAndGroupPtr ZVXmppUtil::toRelationItem(const Json& item, const std::string& currentUser) {
    // The emptiness test matters to listFrom, which lets {} through as a dictionary; the null
    // returned here is what removes it from the list.
    if (!item.is_object() || item.empty()) return nullptr;
    auto r = std::make_shared<ZVXmppRelationOfUserAndGroup>();
    r->groupInfo = std::make_shared<ZVXmppGroupInfo>();
    r->groupInfo->groupID = textMember(item, "groupID");
    r->groupInfo->groupName = textMember(item, "groupName");
    // The list reply carries the join password under "verification", whereas create and join send
    // it as "joinPassword".
    r->groupInfo->joinPassword = textMember(item, "verification");
    r->userInfo = std::make_shared<ZVXmppUserInfo>();
    // The user comes from the caller and not from the item; the item supplies only the group and
    // the user's role in it.
    r->userInfo->userName = currentUser;
    r->groupRole = textMember(item, "userRole");
    return r;
}

std::optional<std::vector<ZVXmppRelationOfUserAndGroupPtr>> ZVXmppUtil::groupListFrom(const ZVNetworkResult& r,
                                                                                      const std::string& currentUser,
                                                                                      core::ErrorPtr* error) {
    const Json* reply = replyDictionary(r, error);
    if (!reply) return std::nullopt;
    // Capturing currentUser by reference is fine here because listFrom runs the conversion before
    // it returns and doesn't keep it.
    return listFrom<ZVXmppRelationOfUserAndGroup>(*reply, "groupInfo",
                                                  [&](const Json& item) { return toRelationItem(item, currentUser); });
}

// An empty object means there was no reply dictionary. Otherwise "ret" is present, and "groupID"
// joins it only for a status that is the text "0". Status "1" gives {"ret": "1"}; status "0" with
// data.groupID "g9" gives {"ret": "0", "groupID": "g9"}.
Json ZVXmppUtil::createdGroupFrom(const ZVNetworkResult& r, core::ErrorPtr* error) {
    Json result = Json::object();
    const Json* reply = replyDictionary(r, error);
    if (!reply) return result;
    const Json* status = core::json::find(*reply, "status");
    // The status is copied with its JSON type, and a missing one becomes null. A numeric 0 thus
    // stays 0 and doesn't count as created, neither here nor in createXmppGroup's check of "ret".
    result["ret"] = status ? *status : Json(nullptr);
    if (status && status->is_string() && status->get<std::string>() == "0") {
        // Created; the group ID comes along when the service sends it.
        const Json* data = dataOf(*reply);
        const Json* id = data ? core::json::find(*data, "groupID") : nullptr;
        if (id && !id->is_null()) result["groupID"] = *id;
    }
    return result;
}

// Success is the text "0" alone; a numeric 0 gives false. This is stricter than
// uploadAcceptedFrom, which takes both, so the two can't be swapped.
bool ZVXmppUtil::statusTextZeroFrom(const ZVNetworkResult& r, bool needNonEmpty, const char*, core::ErrorPtr* error) {
    const Json* reply = replyDictionary(r, error);
    if (!reply || (needNonEmpty && reply->empty())) return false;
    const Json* status = core::json::find(*reply, "status");
    return status && status->is_string() && status->get<std::string>() == "0";
}

ZVXmppGroupInfoPtr ZVXmppUtil::groupInfoFrom(const ZVNetworkResult& r, core::ErrorPtr* error) {
    const Json* reply = replyDictionary(r, error);
    if (!reply) return nullptr;
    const Json* data = dataOf(*reply);
    // A reply without a data dictionary is logged and gives nullptr, but doesn't fill the error
    // slot; that slot is set for transport errors only.
    if (!data || !data->is_object()) {
        ZVLog::printException(std::runtime_error("reply data is no dictionary"), "getXmppGroupInfo");
        return nullptr;
    }
    auto g = std::make_shared<ZVXmppGroupInfo>();
    g->groupID = textMember(*data, "groupID");
    g->groupName = textMember(*data, "groupName");
    g->groupDescription = textMember(*data, "groupDescription");
    g->flg = core::json::integerValue(*data, "flg");
    g->createTime = textMember(*data, "createTime");
    return g;
}

std::optional<std::vector<ZVXmppUserInfoPtr>> ZVXmppUtil::friendsFrom(const ZVNetworkResult& r, core::ErrorPtr* error) {
    const Json* reply = replyDictionary(r, error);
    if (!reply) return std::nullopt;
    const Json* data = dataOf(*reply);
    // Null or empty data means no member list at all. A group without members needs data with an
    // empty friendsList, which comes back as an empty vector.
    if (!data || !data->is_object() || data->empty()) return std::nullopt;
    return listFrom<ZVXmppUserInfo>(*reply, "friendsList", [](const Json& item) {
        auto u = std::make_shared<ZVXmppUserInfo>();
        u->userName = textMember(item, "userName");
        u->imageUrl = textMember(item, "imageUrl");
        return u;
    });
}

// Maps the status text to a result: "0" succeeds, "1" and "2" fail with that number as error code,
// and other texts fail without an error. Unlike most mappings here it doesn't go through
// replyDictionary, so a result that is no dictionary, or an empty one, returns false and leaves
// the slot alone.
bool ZVXmppUtil::partnerJoinFrom(const ZVNetworkResult& r, std::string* stbName, core::ErrorPtr* error) {
    const Json* reply = r.isDictionary() ? r.json() : nullptr;
    if (!reply || reply->empty()) return false;
    // Fills the slot if there is one and returns false, so that a branch can report and leave in
    // one statement.
    auto fail = [&](long code, const char* text) {
        if (error) *error = std::make_shared<core::Error>(zvxmpp::kPartnerErrorDomain, code, text);
        return false;
    };
    const Json* status = core::json::find(*reply, "status");
    // Code -1 marks a non-empty reply without a usable status. This check must come before the
    // text is read on the next line, since it also rules out a missing status.
    if (!status || !core::json::isPresentText(*status)) return fail(-1, "添加失败，请重试");
    const std::string s = status->get<std::string>();
    if (s == "0") {
        const Json* data = dataOf(*reply);
        const Json* name = data ? core::json::find(*data, "userName") : nullptr;
        // The name is optional: the join succeeds without it, and the caller's string then keeps
        // its former content.
        if (name && core::json::isPresentText(*name) && stbName) *stbName = name->get<std::string>();
        return true;
    }
    if (s == "1") return fail(1, "添加失败，请重试");
    if (s == "2") return fail(2, "该用户已被加入黑名单");
    return false;
}

bool ZVXmppUtil::uploadAcceptedFrom(const ZVNetworkResult& r) {
    const Json* reply = r.isDictionary() ? r.json() : nullptr;
    if (!reply) return false;
    // A reply without a status is no acceptance.
    const Json* status = core::json::find(*reply, "status");
    // What can't be read as a number is rejected before the conversion below; otherwise null, an
    // array or empty text might come out as 0 and pass as accepted. Both 0 and "0" get through.
    if (!status || status->is_null()) return false;
    if (!status->is_number() && !status->is_string()) return false;
    if (status->is_string() && status->get<std::string>().empty()) return false;
    return core::json::integerValue(*status) == 0;
}

std::optional<std::vector<ZVXmppPersonNearbyPtr>> ZVXmppUtil::personsFrom(const ZVNetworkResult& r) {
    // The nearby lists have no error slot, so a transport failure and a malformed reply both come
    // back as nothing.
    const Json* reply = replyDictionary(r, nullptr);
    if (!reply) return std::nullopt;
    return listFrom<ZVXmppPersonNearby>(*reply, "personList", [](const Json& item) {
        auto p = std::make_shared<ZVXmppPersonNearby>();
        p->personName = textMember(item, "userName");
        p->avatarUrl = textMember(item, "imageUrl");
        // Y is the latitude and X the longitude, matching what the uploads and nearby queries
        // send. Swapping them would still give plausible numbers.
        p->coordinate.latitude = core::json::doubleValue(item, "locationY");
        p->coordinate.longitude = core::json::doubleValue(item, "locationX");
        p->programID = textMember(item, "programID");
        p->programName = textMember(item, "programName");
        // This picture belongs to the programme; the person's own picture went into avatarUrl from
        // the item's "imageUrl".
        p->imageUrl = textMember(item, "programImageUrl");
        return p;
    });
}

std::optional<std::vector<ZVXmppProgramNearbyPtr>> ZVXmppUtil::programsFrom(const ZVNetworkResult& r) {
    const Json* reply = replyDictionary(r, nullptr);
    if (!reply) return std::nullopt;
    return listFrom<ZVXmppProgramNearby>(*reply, "programList", [](const Json& item) {
        auto p = std::make_shared<ZVXmppProgramNearby>();
        p->programID = textMember(item, "programID");
        p->programName = textMember(item, "programName");
        p->imageUrl = textMember(item, "programImageUrl");
        p->count = core::json::integerValue(item, "playingCount");
        return p;
    });
}

// ---- operations ------------------------------------------------------------------

std::optional<std::vector<ZVXmppRelationOfUserAndGroupPtr>> ZVXmppUtil::getXmppGroupInfoList(const Text& userName,
                                                                                             core::ErrorPtr* error) {
    if (!usable(userName)) return std::nullopt;
    auto r = ZVNetworkUtil_Xmpp::getXmppGroupInfoList(Json{{"userName", *userName}});
    // The request asks about userName, but the entries are labelled with the user stored in the
    // preferences, or with empty text when none is stored.
    return groupListFrom(r, ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent).value_or(""), error);
}

Json ZVXmppUtil::createXmppGroup(const Text& userName, const Text& groupName, const Text& description, long long flg,
                                 const Text& joinPassword, core::ErrorPtr* error) {
    if (!usable(userName) || !usable(groupName)) return Json::object();
    // An empty description is allowed and sent as such; only an absent one stops the call, and it
    // is logged because it can't be put into the parameters.
    if (!description) {
        ZVLog::printException(std::invalid_argument("no description"), "createXmppGroup");
        return Json::object();
    }
    char flag[32];
    std::snprintf(flag, sizeof flag, "%d", static_cast<int>(flg));
    Json params = {{"userName", *userName},
                   {"groupName", *groupName},
                   {"description", *description},
                   {"flg", std::string(flag)},
                   {"joinPassword", usable(joinPassword) ? *joinPassword : std::string()}};
    Json result = createdGroupFrom(ZVNetworkUtil_Xmpp::createXmppGroup(params), error);
    // Compares text, as createdGroupFrom does, so a numeric 0 or a missing status triggers no
    // refresh.
    if (const Json* ret = core::json::find(result, "ret"); ret && ret->is_string() && ret->get<std::string>() == "0")
        refreshMembersOnMain();
    return result;
}

bool ZVXmppUtil::deleteXmppGroup(const Text& userName, const Text& groupID, core::ErrorPtr* error) {
    if (!usable(userName) || !usable(groupID)) return false;
    bool ok =
        statusTextZeroFrom(ZVNetworkUtil_Xmpp::deleteXmppGroup(Json{{"userName", *userName}, {"groupID", *groupID}}),
                           false, "deleteXmppGroup", error);
    if (ok) refreshMembersOnMain();
    return ok;
}

ZVXmppGroupInfoPtr ZVXmppUtil::getXmppGroupInfo(const Text& groupID, core::ErrorPtr* error) {
    if (!usable(groupID)) return nullptr;
    return groupInfoFrom(ZVNetworkUtil_Xmpp::getXmppGroupInfo(Json{{"groupID", *groupID}}), error);
}

std::optional<std::vector<ZVXmppUserInfoPtr>> ZVXmppUtil::getXmppFriendsInfo(const Text& groupID,
                                                                             core::ErrorPtr* error) {
    if (!usable(groupID)) return std::nullopt;
    return friendsFrom(ZVNetworkUtil_Xmpp::getXmppFriendsInfo(Json{{"groupID", *groupID}}), error);
}

bool ZVXmppUtil::joinXmppGroup(const Text& userName, const Text& groupID, const Text& joinPassWord,
                               core::ErrorPtr* error) {
    if (!usable(userName) || !usable(groupID)) return false;
    // The password key is sent in either case; a group joined without one gets empty text.
    Json params = {{"userName", *userName},
                   {"groupID", *groupID},
                   {"joinPassword", usable(joinPassWord) ? *joinPassWord : std::string()}};
    bool ok = statusTextZeroFrom(ZVNetworkUtil_Xmpp::jionXmppGroup(params), true, "joinXmppGroup", error);
    if (ok) refreshMembersOnMain();
    return ok;
}

bool ZVXmppUtil::exitXmppGroup(const Text& userName, const Text& groupID, core::ErrorPtr* error) {
    if (!usable(userName) || !usable(groupID)) return false;
    bool ok =
        statusTextZeroFrom(ZVNetworkUtil_Xmpp::exitXmppGroup(Json{{"userName", *userName}, {"groupID", *groupID}}),
                           true, "exitXmppGroup", error);
    if (ok) refreshMembersOnMain();
    return ok;
}

// Incomplete arguments are reported through the slot with code -1, which the mapping also uses for
// a missing status; the two differ in their message text.
bool ZVXmppUtil::addGroup4Tavrin(const Text& userName, const Text& token, std::string* stbName, core::ErrorPtr* error) {
    if (!usable(userName) || !usable(token)) {
        if (error) *error = std::make_shared<core::Error>(zvxmpp::kPartnerErrorDomain, -1, "传入参数不完整");
        return false;
    }
    return partnerJoinFrom(ZVNetworkUtil_Xmpp::addGroup4Tavrin(Json{{"userName", *userName}, {"token", *token}}),
                           stbName, error);
}

bool ZVXmppUtil::uploadLocationCoordinate(const ZVLocationCoordinate2D& c) {
    return uploadAcceptedFrom(ZVNetworkUtil_Xmpp::updateLocationInfo(
        Json{{"locationY", printf6(c.latitude)}, {"locationX", printf6(c.longitude)}}));
}

bool ZVXmppUtil::uploadPlayingProgramID(const Text& programID, const Text& programName, const Text& programImageUrl,
                                        const Text& playingFlag) {
    // The flag is the one text required here. Absent programme texts are sent as empty strings, so
    // the service still gets the full set of keys.
    if (!playingFlag) {
        ZVLog::printException(std::invalid_argument("no playing flag"), "uploadPlayingProgramID");
        return false;
    }
    Json params = {{"programID", programID.value_or("")},
                   {"programName", programName.value_or("")},
                   {"programImageUrl", programImageUrl.value_or("")},
                   {"playingFlg", *playingFlag}};
    return uploadAcceptedFrom(ZVNetworkUtil_Xmpp::updatePlayingProgramInfo(params));
}

bool ZVXmppUtil::uploadLocationCordinate(const ZVLocationCoordinate2D& c, const Text& programID,
                                         const Text& programName, const Text& programImageUrl, bool isPlaying) {
    // The location goes first, and a refusal ends the call before the programme is sent. A false
    // result can also mean that the location was accepted and the second upload failed, so it
    // doesn't prove that nothing changed.
    if (!uploadLocationCoordinate(c)) return false;
    // Playing is sent as "0" and not playing as "1", the reverse of the usual reading of a flag.
    return uploadPlayingProgramID(programID, programName, programImageUrl, std::string(isPlaying ? "0" : "1"));
}

namespace {
// Shared by both nearby queries so that they send the same keys. The caller's metres become
// kilometres: 2500 is sent as "2.500000" and 800 as "0.800000". The count goes as text too.
Json nearbyParams(const ZVLocationCoordinate2D& c, double distanceMetres, long long count) {
    char n[32];
    std::snprintf(n, sizeof n, "%d", static_cast<int>(count));
    return {{"locationY", printf6(c.latitude)},
            {"locationX", printf6(c.longitude)},
            {"distance", printf6(distanceMetres / 1000.0)},
            {"count", std::string(n)}};
}
}  // namespace

std::optional<std::vector<ZVXmppPersonNearbyPtr>> ZVXmppUtil::getPersonNearbyLocationCoordinate(
    const ZVLocationCoordinate2D& c, double distanceMetres, long long count) {
    return personsFrom(ZVNetworkUtil_Xmpp::getPersonNearByInfos(nearbyParams(c, distanceMetres, count)));
}

std::optional<std::vector<ZVXmppProgramNearbyPtr>> ZVXmppUtil::getProgramNearbyLocationCoordinate(
    const ZVLocationCoordinate2D& c, double distanceMetres, long long count) {
    return programsFrom(ZVNetworkUtil_Xmpp::getNearByProgramInfos(nearbyParams(c, distanceMetres, count)));
}
