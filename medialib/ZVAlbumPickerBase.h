#pragma once
// What the photo and video pickers share: the album table that fills the
// view, the album lists, the navigation controller grids are pushed onto
// (held strongly, set each time the library screen is about to show), and
// their answers as a grid's opener.
#include <memory>
#include <vector>

#include "medialib/ZVAssetsGroup.h"
#include "medialib/ZVImagePickerAssetViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ZVAlbumPickerBase : public ui::View,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ZVImagePickerAssetViewControllerDelegate {
public:
    using ui::View::View;
    void init() override;

    std::vector<ZVAssetsGroupPtr> arrGroupsImage, arrGroupsVideo;
    std::shared_ptr<ui::NavigationController> navControllerPresent;
    void setNavControllerPresent(std::shared_ptr<ui::NavigationController> nav) {
        navControllerPresent = std::move(nav);
    }
    std::shared_ptr<ui::TableView> tableView() const { return table_; }

    void assetCollectionViewController_didFinishPickingAsset(ZVImagePickerAssetViewController& grid,
                                                             const sdk::PhotoAsset& asset, long index) override;
    void assetCollectionViewController_didFinishPickingAssets(ZVImagePickerAssetViewController&,
                                                              const std::vector<sdk::PhotoAsset>&) override;

protected:
    // Opens the album's grid on the navigation controller (nothing without one).
    void openGrid(const ZVAssetsGroupPtr& group, int filterType, bool cameraRoll);
    // A refresh's album for the filter, or nullptr when the filter leaves it empty.
    static ZVAssetsGroupPtr filtered(const sdk::PhotoGroup& group, int filterType);

    std::shared_ptr<ui::TableView> table_;
    sdk::PhotoLibrary* library_ = nullptr;
};
