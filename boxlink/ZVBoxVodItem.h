#pragma once
// The part of a VOD item that travels to and from the box: its gateway flag
// and the provider and asset identifiers the box plays it by. The VOD
// catalogue's item hands these over when it pushes; a box's what-I-play
// answer is resolved back to a catalogue item through ZVBoxContentSource.
#include <any>
#include <memory>
#include <optional>
#include <string>

class ZVBoxVodItem {
public:
    std::optional<std::string> movieProviderID;
    std::optional<std::string> movieAssetID;
    bool isFromGW = false;
    // The catalogue's own item object, handed on untouched in notifications.
    std::any catalogueItem;
};

using ZVBoxVodItemPtr = std::shared_ptr<ZVBoxVodItem>;
