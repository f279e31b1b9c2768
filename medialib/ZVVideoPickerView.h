#pragma once
// The videos tab of the media library: the albums that hold videos (a row
// opens the album's grid, where a tap plays the video), and one row hosting
// the downloads view the media library supplies, with the trash button in
// its section header.
#include <memory>
#include <string>
#include <vector>

#include "medialib/ZVAlbumPickerBase.h"
#include "platform/ui/Controls.h"

class ZVVideoPickerView;

class ZVVideoPickerViewDelegate {
public:
    virtual ~ZVVideoPickerViewDelegate() = default;
    virtual void videoPickerView_shouleSendPushImageCommendWithIndex(ZVVideoPickerView&, long) {}
    virtual void videoPickerView_didGetGroupsVideoList(ZVVideoPickerView&, const std::vector<ZVAssetsGroupPtr>&) {}
    virtual std::shared_ptr<ui::View> videoPickeViewGetDownloadScrollView(ZVVideoPickerView&) { return nullptr; }
    virtual void videoPickerView_onHitEditButtonForDownloadVod(ZVVideoPickerView&, const std::shared_ptr<ui::Button>&) {
    }
};

class ZVVideoPickerView : public ZVAlbumPickerBase {
public:
    static constexpr const char* kAlbumCellId = "Cell";
    static constexpr const char* kDownloadCellId = "DownloadCell";
    static constexpr double kTrashWidth = 41;

    using ZVAlbumPickerBase::ZVAlbumPickerBase;
    std::string className() const override { return "ZVVideoPickerView"; }

    void refreshGroupTableView();
    void refreshGroupTableViewWithPickerFilterType(int filterType);
    void refreshVideoPickerDownloadScrollView();
    void onHitEditButtonForDownloadVod(const std::shared_ptr<ui::Button>& sender);

    std::weak_ptr<ZVVideoPickerViewDelegate> delegateVideoPickerView;
    // The trash button of the header the table asked for last.
    std::shared_ptr<ui::Button> trashButton() const { return trash_.lock(); }

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& tv, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath ip) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& tv, int section) override;
    void didSelectRow(ui::TableView& tv, ui::IndexPath ip) override;

    void assetConllectionViewController_shouldSendPushImageCommendWithIndex(ZVImagePickerAssetViewController&,
                                                                            long) override {}

private:
    std::shared_ptr<ui::View> downloadView();
    std::shared_ptr<ui::View> viewScrollDownload_;
    std::weak_ptr<ui::Button> trash_;
};
