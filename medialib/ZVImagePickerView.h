#pragma once
// The photos tab of the media library: one row per photo album; a row opens
// the album's grid on the media library's navigation controller, and the
// grid's push requests go on to this list's delegate.
#include <memory>
#include <string>
#include <vector>

#include "medialib/ZVAssetsGroup.h"
#include "medialib/ZVImagePickerAssetViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ZVImagePickerView;

class ZVImagePickerViewDelegate {
public:
    virtual ~ZVImagePickerViewDelegate() = default;
    virtual void imagePickerView_shouleSendPushImageCommendWithIndex(ZVImagePickerView&, long) {}
    virtual void imagePickerView_didGetGroupsVideoList(ZVImagePickerView&, const std::vector<ZVAssetsGroupPtr>&) {}
};

class ZVImagePickerView : public ui::View,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ZVImagePickerAssetViewControllerDelegate {
public:
    static constexpr const char* kDeniedHint = "请到设置-隐私-照片里设置\n允许本应用访问";

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVImagePickerView"; }

    void refreshGroupTableView();
    void refreshGroupTableViewWithPickerFilterType(int filterType);

    std::vector<ZVAssetsGroupPtr> arrGroupsImage, arrGroupsVideo;
    std::shared_ptr<ui::NavigationController> navControllerPresent;
    std::weak_ptr<ZVImagePickerViewDelegate> delegateImagePickerView;
    void setNavControllerPresent(std::shared_ptr<ui::NavigationController> nav) { navControllerPresent = std::move(nav); }

    std::shared_ptr<ui::TableView> tableView() const { return table_; }
    // The hint shown while the library refuses access; made at the first refusal.
    std::shared_ptr<ui::Label> deniedHint() const { return hint_; }

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& tv, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& tv, int section) override;
    void didSelectRow(ui::TableView& tv, ui::IndexPath ip) override;

    void assetCollectionViewController_didFinishPickingAsset(ZVImagePickerAssetViewController& grid,
                                                             const sdk::PhotoAsset& asset, long index) override;
    void assetCollectionViewController_didFinishPickingAssets(ZVImagePickerAssetViewController&,
                                                              const std::vector<sdk::PhotoAsset>&) override;
    void assetConllectionViewController_shouldSendPushImageCommendWithIndex(ZVImagePickerAssetViewController&,
                                                                            long index) override;

private:
    void showDeniedHint();
    const std::vector<ZVAssetsGroupPtr>& sectionList(int section) const {
        return section == 0 ? arrGroupsImage : arrGroupsVideo;
    }
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Label> hint_;
    sdk::PhotoLibrary* library_ = nullptr;
};
