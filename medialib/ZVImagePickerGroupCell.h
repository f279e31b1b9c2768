#pragma once
// One album row of the photo and video pickers: the newest asset's thumbnail,
// the album's name and its count; and the way both pickers open an album's grid.
#include <memory>
#include <string>

#include "medialib/ZVAssetsGroup.h"
#include "medialib/ZVImagePickerAssetViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class ZVImagePickerGroupCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 56;
    static constexpr double kHeaderHeight = 28;

    using ui::TableViewCell::TableViewCell;
    void init() override;
    std::string className() const override { return "ZVImagePickerGroupCell"; }
    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;

    // Fills the row for an album: thumbnail, "name" and "(count<suffix>)".
    void showGroup(const ZVAssetsGroup& group, const std::string& suffix);

    std::shared_ptr<ui::Label> labTitle, labCount;
    std::shared_ptr<ui::ImageView> imgvLine;
};

// A picker's album row, made or reused under `reuseId`.
std::shared_ptr<ZVImagePickerGroupCell> dequeueGroupCell(ui::TableView& tv, const std::string& reuseId);

// A grid for the album, configured as both pickers open it.
std::shared_ptr<ZVImagePickerAssetViewController> makeAlbumGrid(
    const ZVAssetsGroupPtr& group, const std::shared_ptr<ZVImagePickerAssetViewControllerDelegate>& delegate,
    sdk::PhotoLibrary* library, int filterType, bool cameraRoll);
