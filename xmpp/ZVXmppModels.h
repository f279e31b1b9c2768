#pragma once
// What the group service tells about family groups, their members and the
// people and programmes near a position. Plain value holders.
#include <memory>
#include <string>
#include <vector>

class ZVXmppUserInfo {
public:
    std::string userName;  // the member's account, the node of its XMPP address
    std::string imageUrl;
    std::string signature;  // not filled by any reply
};
using ZVXmppUserInfoPtr = std::shared_ptr<ZVXmppUserInfo>;

class ZVXmppGroupInfo {
public:
    std::string groupID;  // shown to users as the family ID
    std::string groupName;
    std::string groupDescription;
    long long flg = 0;
    std::string joinPassword;
    std::string createUserName;  // not filled by any reply
    std::string createTime;
};
using ZVXmppGroupInfoPtr = std::shared_ptr<ZVXmppGroupInfo>;

class ZVXmppRelationOfUserAndGroup {
public:
    ZVXmppUserInfoPtr userInfo;  // only userName, from "user_current"
    ZVXmppGroupInfoPtr groupInfo;
    std::string groupRole;
    std::vector<ZVXmppUserInfoPtr> friends;  // fetched separately
};
using ZVXmppRelationOfUserAndGroupPtr = std::shared_ptr<ZVXmppRelationOfUserAndGroup>;

struct ZVLocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
};

class ZVXmppPersonNearby {
public:
    std::string personName;
    std::string avatarUrl;
    ZVLocationCoordinate2D coordinate;
    std::string programID;
    std::string programName;
    std::string imageUrl;
};
using ZVXmppPersonNearbyPtr = std::shared_ptr<ZVXmppPersonNearby>;

class ZVXmppProgramNearby {
public:
    std::string programID;
    std::string programName;
    std::string imageUrl;
    long long count = 0;
};
using ZVXmppProgramNearbyPtr = std::shared_ptr<ZVXmppProgramNearby>;
