#pragma once
// The photos tab of the media library: one row per photo album; a row opens
// the album's grid on the media library's navigation controller, and the
// grid's push requests go on to this list's delegate.
#include <memory>
#include <string>
#include <vector>

#include "medialib/ZVAlbumPickerBase.h"
#include "platform/ui/Label.h"

class ZVImagePickerView;

class ZVImagePickerViewDelegate {
public:
    virtual ~ZVImagePickerViewDelegate() = default;
    virtual void imagePickerView_shouleSendPushImageCommendWithIndex(ZVImagePickerView&, long) {}
    virtual void imagePickerView_didGetGroupsVideoList(ZVImagePickerView&, const std::vector<ZVAssetsGroupPtr>&) {}
};

class ZVImagePickerView : public ZVAlbumPickerBase {
public:
    static constexpr const char* kDeniedHint = "请到设置-隐私-照片里设置\n允许本应用访问";

    using ZVAlbumPickerBase::ZVAlbumPickerBase;
    std::string className() const override { return "ZVImagePickerView"; }

    void refreshGroupTableView();
    void refreshGroupTableViewWithPickerFilterType(int filterType);

    std::weak_ptr<ZVImagePickerViewDelegate> delegateImagePickerView;
    // The hint shown while the library refuses access; made at the first refusal.
    std::shared_ptr<ui::Label> deniedHint() const { return hint_; }

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& tv, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& tv, int section) override;
    void didSelectRow(ui::TableView& tv, ui::IndexPath ip) override;

    void assetConllectionViewController_shouldSendPushImageCommendWithIndex(ZVImagePickerAssetViewController&,
                                                                            long index) override;

private:
    void showDeniedHint();
    const std::vector<ZVAssetsGroupPtr>& sectionList(int section) const {
        return section == 0 ? arrGroupsImage : arrGroupsVideo;
    }
    std::shared_ptr<ui::Label> hint_;
};
