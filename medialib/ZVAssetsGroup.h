#pragma once
// An album of the photo library seen through a filter, as the pickers and the
// grid pass it around: the album as read, and the assets the filter keeps.
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/PhotoLibrary.h"

enum ZVPickerFilterType : int { ZVPickerFilterAll = 0, ZVPickerFilterPhotos = 1, ZVPickerFilterVideos = 2 };

// The group type numbers the pickers compare with (the camera roll is 16).
inline constexpr int kGroupTypeSavedPhotos = 16;
inline constexpr int kGroupTypeAlbum = 2;

class ZVAssetsGroup {
public:
    ZVAssetsGroup(sdk::PhotoGroup group, int filter) : group_(std::move(group)) { setFilter(filter); }

    const std::string& name() const { return group_.name; }
    int groupType() const {
        return group_.type == sdk::PhotoGroupType::SavedPhotos ? kGroupTypeSavedPhotos : kGroupTypeAlbum;
    }
    int filter() const { return filter_; }
    void setFilter(int filter) {
        filter_ = filter;
        assets_.clear();
        for (const auto& a : group_.assets) {
            bool keep = filter == ZVPickerFilterAll ||
                        (filter == ZVPickerFilterPhotos && a.type == sdk::PhotoAssetType::Photo) ||
                        (filter == ZVPickerFilterVideos && a.type == sdk::PhotoAssetType::Video);
            if (keep) assets_.push_back(a);
        }
    }
    // In the album's order (oldest first) under the current filter.
    const std::vector<sdk::PhotoAsset>& assets() const { return assets_; }
    size_t numberOfAssets() const { return assets_.size(); }

private:
    sdk::PhotoGroup group_;
    int filter_ = ZVPickerFilterAll;
    std::vector<sdk::PhotoAsset> assets_;
};
using ZVAssetsGroupPtr = std::shared_ptr<ZVAssetsGroup>;
