#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Json.h"

// One playable item of a programme: an episode, or the film itself.
// programItemID keys downloads, download notifications and screen switching;
// history keys on programID and episodeID instead. The download record
// derives from this class.
class ZVVodItem {
public:
    virtual ~ZVVodItem() = default;

    std::optional<std::string> programItemID;
    std::optional<std::string> programID;
    std::optional<std::string> titleName;
    // The poster chosen for this device.
    std::optional<std::string> posterUrl;
    // Resolution id → URL; each always an object of its own.
    core::Json previewUrl = core::Json::object();
    std::optional<std::string> previewAssetID;
    std::optional<std::string> previewProviderID;
    core::Json movieUrl = core::Json::object();
    core::Json downloadUrl = core::Json::object();
    std::optional<std::string> movieAssetID;
    std::optional<std::string> movieProviderID;
    long long movieLength = 0;  // seconds
    std::optional<std::string> time;
    std::optional<std::string> episodeID;
    std::optional<std::string> episodeName;
    std::optional<std::string> updateTime;

    // Gateway items only.
    std::optional<std::string> gwServiceID;
    bool isFromGW = false;
    std::optional<std::string> itemDes;
    std::optional<std::string> itemActor;
    std::optional<std::string> itemDirector;
    std::optional<std::string> ItemImageUrl;
};

using ZVVodItemPtr = std::shared_ptr<ZVVodItem>;
