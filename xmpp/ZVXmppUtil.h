#pragma once
// The family groups and the social side of the group service: list, create,
// delete, detail, members, join, exit, the partner join, the location and
// playing uploads and the nearby lists. Every operation is synchronous (one
// group-service request) and meant for a global queue. The reply mappings
// are public and take the request's result, so they can be run without a
// network.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "portal/ZVNetworkUtil.h"
#include "xmpp/ZVXmppModels.h"

namespace zvxmpp {
inline constexpr const char* kPartnerErrorDomain = "com.corvane.morvicke";
}

class ZVXmppUtil {
public:
    static ZVXmppUtil& sharedSingleton();

    // An optional text argument: nothing stands for the platform's null.
    using Text = std::optional<std::string>;

    std::optional<std::vector<ZVXmppRelationOfUserAndGroupPtr>> getXmppGroupInfoList(const Text& userName,
                                                                                     core::ErrorPtr* error = nullptr);
    core::Json createXmppGroup(const Text& userName, const Text& groupName, const Text& description, long long flg,
                               const Text& joinPassword, core::ErrorPtr* error = nullptr);
    bool deleteXmppGroup(const Text& userName, const Text& groupID, core::ErrorPtr* error = nullptr);
    ZVXmppGroupInfoPtr getXmppGroupInfo(const Text& groupID, core::ErrorPtr* error = nullptr);
    std::optional<std::vector<ZVXmppUserInfoPtr>> getXmppFriendsInfo(const Text& groupID,
                                                                     core::ErrorPtr* error = nullptr);
    bool joinXmppGroup(const Text& userName, const Text& groupID, const Text& joinPassWord,
                       core::ErrorPtr* error = nullptr);
    bool exitXmppGroup(const Text& userName, const Text& groupID, core::ErrorPtr* error = nullptr);
    bool addGroup4Tavrin(const Text& userName, const Text& token, std::string* stbName, core::ErrorPtr* error);
    bool uploadLocationCoordinate(const ZVLocationCoordinate2D& coordinate);
    bool uploadPlayingProgramID(const Text& programID, const Text& programName, const Text& programImageUrl,
                                const Text& playingFlag);
    bool uploadLocationCordinate(const ZVLocationCoordinate2D& coordinate, const Text& programID,
                                 const Text& programName, const Text& programImageUrl, bool isPlaying);
    std::optional<std::vector<ZVXmppPersonNearbyPtr>> getPersonNearbyLocationCoordinate(
        const ZVLocationCoordinate2D& coordinate, double distanceMetres, long long count);
    std::optional<std::vector<ZVXmppProgramNearbyPtr>> getProgramNearbyLocationCoordinate(
        const ZVLocationCoordinate2D& coordinate, double distanceMetres, long long count);

    // One group-list item; nothing unless a non-empty dictionary.
    static ZVXmppRelationOfUserAndGroupPtr toRelationItem(const core::Json& item, const std::string& currentUser);

    // ---- reply mappings ----
    static std::optional<std::vector<ZVXmppRelationOfUserAndGroupPtr>> groupListFrom(const ZVNetworkResult& r,
                                                                                     const std::string& currentUser,
                                                                                     core::ErrorPtr* error);
    static core::Json createdGroupFrom(const ZVNetworkResult& r, core::ErrorPtr* error);
    // Delete accepts any reply dictionary, join and exit a non-empty one.
    static bool statusTextZeroFrom(const ZVNetworkResult& r, bool needNonEmpty, const char* operation,
                                   core::ErrorPtr* error);
    static ZVXmppGroupInfoPtr groupInfoFrom(const ZVNetworkResult& r, core::ErrorPtr* error);
    static std::optional<std::vector<ZVXmppUserInfoPtr>> friendsFrom(const ZVNetworkResult& r, core::ErrorPtr* error);
    static bool partnerJoinFrom(const ZVNetworkResult& r, std::string* stbName, core::ErrorPtr* error);
    static bool uploadAcceptedFrom(const ZVNetworkResult& r);
    static std::optional<std::vector<ZVXmppPersonNearbyPtr>> personsFrom(const ZVNetworkResult& r);
    static std::optional<std::vector<ZVXmppProgramNearbyPtr>> programsFrom(const ZVNetworkResult& r);

private:
    ZVXmppUtil() = default;
};
