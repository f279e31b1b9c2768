#pragma once
// The videos tab of the media library: the albums that hold videos (a row
// opens the album's grid, where a tap plays the video), and one row hosting
// the downloads view the media library supplies, with the trash button in
// its section header.
#include <memory>
#include <string>
#include <vector>

#include "medialib/ZVAssetsGroup.h"
#include "medialib/ZVImagePickerAssetViewController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ZVVideoPickerView;

class ZVVideoPickerViewDelegate {
public:
    virtual ~ZVVideoPickerViewDelegate() = default;
    virtual void videoPickerView_shouleSendPushImageCommendWithIndex(ZVVideoPickerView&, long) {}
    virtual void videoPickerView_didGetGroupsVideoList(ZVVideoPickerView&, const std::vector<ZVAssetsGroupPtr>&) {}
    virtual std::shared_ptr<ui::View> videoPickeViewGetDownloadScrollView(ZVVideoPickerView&) { return nullptr; }
    virtual void videoPickerView_onHitEditButtonForDownloadVod(ZVVideoPickerView&,
                                                               const std::shared_ptr<ui::Button>&) {}
};

class ZVVideoPickerView : public ui::View,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ZVImagePickerAssetViewControllerDelegate {
public:
    static constexpr const char* kAlbumCellId = "Cell";
    static constexpr const char* kDownloadCellId = "DownloadCell";
    static constexpr double kTrashWidth = 41;

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVVideoPickerView"; }

    void refreshGroupTableView();
    void refreshGroupTableViewWithPickerFilterType(int filterType);
    void refreshVideoPickerDownloadScrollView();
    void onHitEditButtonForDownloadVod(const std::shared_ptr<ui::Button>& sender);

    std::vector<ZVAssetsGroupPtr> arrGroupsImage, arrGroupsVideo;
    std::shared_ptr<ui::NavigationController> navControllerPresent;
    std::weak_ptr<ZVVideoPickerViewDelegate> delegateVideoPickerView;
    void setNavControllerPresent(std::shared_ptr<ui::NavigationController> nav) { navControllerPresent = std::move(nav); }

    std::shared_ptr<ui::TableView> tableView() const { return table_; }
    // The trash button of the header the table asked for last.
    std::shared_ptr<ui::Button> trashButton() const { return trash_.lock(); }

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& tv, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath ip) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& tv, int section) override;
    void didSelectRow(ui::TableView& tv, ui::IndexPath ip) override;

    void assetCollectionViewController_didFinishPickingAsset(ZVImagePickerAssetViewController& grid,
                                                             const sdk::PhotoAsset& asset, long index) override;
    void assetCollectionViewController_didFinishPickingAssets(ZVImagePickerAssetViewController&,
                                                              const std::vector<sdk::PhotoAsset>&) override;
    void assetConllectionViewController_shouldSendPushImageCommendWithIndex(ZVImagePickerAssetViewController&,
                                                                            long) override {}

private:
    std::shared_ptr<ui::View> downloadView();
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> viewScrollDownload_;
    std::weak_ptr<ui::Button> trash_;
    sdk::PhotoLibrary* library_ = nullptr;
};
