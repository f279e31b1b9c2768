/*
 * Sets up the table that lists albums and pushes an album's grid when a subclass asks for it. The
 * view makes itself the table's data source and delegate, though it supplies no row methods of its
 * own. It is also the delegate of the grids it opens, and its default answers to their picks only
 * write a log line.
 */
#include "medialib/ZVAlbumPickerBase.h"

#include "medialib/ZVImagePickerGroupCell.h"
#include "platform/core/Log.h"

void ZVAlbumPickerBase::init() {
    ui::View::init();
    library_ = &sdk::PhotoLibrary::shared();
    // shared_from_this works only once a shared_ptr owns the object, so this wiring cannot move
    // into the constructor.
    auto me = std::static_pointer_cast<ZVAlbumPickerBase>(shared_from_this());
    table_ = ui::create<ui::TableView>(bounds(), ui::TableView::Style::Plain);
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = 0;
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    addSubview(table_);
}

ZVAssetsGroupPtr ZVAlbumPickerBase::filtered(const sdk::PhotoGroup& group, int filterType) {
    auto g = std::make_shared<ZVAssetsGroup>(group, filterType);
    // Counts what is left after filtering: an album of ten photos under the video filter has 0
    // assets and gives nullptr, so callers must check.
    if (g->numberOfAssets() == 0) return nullptr;
    core::log::infof("assetGroupDescripiton:%s", g->name().c_str());
    return g;
}

void ZVAlbumPickerBase::openGrid(const ZVAssetsGroupPtr& group, int filterType, bool cameraRoll) {
    // A null group, which filtered returns for an empty album, is ignored just like a missing
    // navigation controller.
    if (!navControllerPresent || !group) return;
    auto me = std::static_pointer_cast<ZVAlbumPickerBase>(shared_from_this());
    auto grid = makeAlbumGrid(group, std::static_pointer_cast<ZVImagePickerAssetViewControllerDelegate>(me), library_,
                              filterType, cameraRoll);
    navControllerPresent->pushViewController(grid, true);
}

void ZVAlbumPickerBase::assetCollectionViewController_didFinishPickingAsset(ZVImagePickerAssetViewController&,
                                                                            const sdk::PhotoAsset& asset, long index) {
    core::log::infof("didFinishPickingAsset:%s index:%d", asset.url().c_str(), static_cast<int>(index));
}

void ZVAlbumPickerBase::assetCollectionViewController_didFinishPickingAssets(ZVImagePickerAssetViewController&,
                                                                             const std::vector<sdk::PhotoAsset>&) {
    core::log::info("didFinishPickingAssets");
}
