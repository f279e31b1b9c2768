#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One programme (a film or a series), from the portal or from the gateway.
// programID keys favourites, history and detail pages.
class ZVVodInfo {
public:
    virtual ~ZVVodInfo() = default;

    std::optional<std::string> programID;
    std::optional<std::string> assetID;
    std::optional<std::string> providerID;
    std::optional<std::string> programType;
    std::optional<std::string> programName;
    std::optional<std::string> programDes;
    std::optional<std::string> columnID;
    std::optional<std::string> columnName;
    std::optional<std::string> categoryID;
    std::optional<std::string> categoryName;
    // The poster chosen for this device.
    std::optional<std::string> imageUrl;
    std::optional<std::string> time;  // release year
    double rank = 0.0;
    std::optional<std::string> updateTime;  // yyyyMMddHHmmss
    std::optional<std::string> actors;
    std::optional<std::string> director;
    std::optional<std::string> otherInfo;
    long long hdFlag = 0;
    std::optional<std::string> location;
    long long watchTimes = 0;
    std::vector<std::string> arrProgramLabels;
    // Above 0: the player skips the advert before play.
    long long charges = 0;
    std::optional<std::string> adId;

    // Gateway programmes only.
    std::optional<std::string> parentAssetID;
    std::optional<std::string> gwServiceID;
    bool isFromGW = false;
    std::optional<std::string> selectableltemCount;
    std::optional<std::string> displayRunTime;
    std::optional<std::string> runTime;
    // Set by the gateway player during a playback.
    std::optional<std::string> clientSessionId;
    std::optional<std::string> purchaseToken;
    // Set by the caller of the saved-programme request.
    std::optional<std::string> rentalTime;
};

using ZVVodInfoPtr = std::shared_ptr<ZVVodInfo>;
