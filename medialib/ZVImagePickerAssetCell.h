/*
 * Splits a grid row into three kinds of view: the row keeps the assets and addresses its slots by
 * index, a slot keeps one asset with its picture and overlay, and a bar shows a video's length.
 * Assets travel down through setAssets() and setAsset(). Touches travel up: a slot asks and
 * informs its delegate, a role the row implements, and the row has a delegate of its own that
 * takes the slot's index as well. Both delegate links are weak, so whoever sets one must keep the
 * delegate alive.
 */
#pragma once
// One row of the asset grid: a fixed number of thumbnail slots, each showing
// an asset's thumbnail (with a duration bar for a video), darkening while
// touched and reporting taps to its row, which reports them to the grid.
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/PhotoLibrary.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class ZVImagePickerVideoInfoView : public ui::View {
public:
    // A slot 75 points high therefore starts its bar at y = 75 - 17 = 58.
    static constexpr double kHeight = 17;
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVImagePickerVideoInfoView"; }

    double duration() const { return duration_; }
    void setDuration(double seconds);
    void setDurationShow(double seconds);
    // "m:ss" below an hour, "h:mm:ss" from an hour on; "" for a negative time.
    static std::string durationText(double seconds);

    std::shared_ptr<ui::Label> labDuration;
    std::shared_ptr<ui::ImageView> imgvIcon;

private:
    double duration_ = 0;
};

class ZVImagePickerAssetView;

class ZVImagePickerAssetViewDelegate {
public:
    virtual ~ZVImagePickerAssetViewDelegate() = default;
    virtual bool assetViewCanBeSelected(ZVImagePickerAssetView& view) = 0;
    virtual void assetView_didChangeSelectionState(ZVImagePickerAssetView& view, bool selected) = 0;
};

class ZVImagePickerAssetView : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVImagePickerAssetView"; }

    std::weak_ptr<ZVImagePickerAssetViewDelegate> delegate;
    const sdk::PhotoAsset& asset() const { return asset_; }
    void setAsset(const sdk::PhotoAsset& asset);
    bool allowsMultipleSelection = false;
    // The overlay's visibility is itself the selection state, with no separate flag to keep in
    // step. The overlay is dereferenced unchecked, so it must exist before this is called.
    bool selected() const { return !imgvOverlay->isHidden(); }
    void setSelected(bool selected);

    ui::ImagePtr thumbnail() const { return thumbnail_; }
    ui::ImagePtr tintedThumbnail() const;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    std::shared_ptr<ui::ImageView> imgvThumbnail;
    std::shared_ptr<ZVImagePickerVideoInfoView> viewVideoInfo;
    std::shared_ptr<ui::ImageView> imgvOverlay;

private:
    bool canBeSelected();
    sdk::PhotoAsset asset_;
    ui::ImagePtr thumbnail_;
};

class ZVImagePickerAssetCell;

class ZVImagePickerAssetCellDelegate {
public:
    virtual ~ZVImagePickerAssetCellDelegate() = default;
    virtual bool assetCell_canSelectAssetAtIndex(ZVImagePickerAssetCell& cell, unsigned index) = 0;
    // The index counts slots within this row, so the grid has to add the row's own offset to find
    // the asset. With single selection a tap arrives with selected false.
    virtual void assetCell_didChangeAssetSelectionState(ZVImagePickerAssetCell& cell, bool selected,
                                                        unsigned index) = 0;
};

class ZVImagePickerAssetCell : public ui::TableViewCell, public ZVImagePickerAssetViewDelegate {
public:
    // Slot size, count and margin have getters but no setters, so a different column count needs a
    // new row.
    ZVImagePickerAssetCell(std::string reuseIdentifier, ui::Size imageSize, unsigned numberOfAssets, double margin);
    void init() override;
    std::string className() const override { return "ZVImagePickerAssetCell"; }

    std::weak_ptr<ZVImagePickerAssetCellDelegate> delegate;
    const std::vector<sdk::PhotoAsset>& arrAssets() const { return assets_; }
    // The list may be shorter than numberOfAssets(): slots beyond its end are hidden, and shown
    // again once a later list reaches them.
    void setAssets(const std::vector<sdk::PhotoAsset>& assets);
    ui::Size imageSize() const { return imageSize_; }
    unsigned numberOfAssets() const { return numberOfAssets_; }
    double margin() const { return margin_; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);

    void addAssetViews();
    std::shared_ptr<ZVImagePickerAssetView> assetViewAt(unsigned index) const;
    // An index beyond the row's slots marks nothing, and so does a call while multiple selection
    // is off.
    void selectAssetAtIndex(unsigned index);
    void deselectAssetAtIndex(unsigned index);
    void selectAllAssets();
    void deselectAllAssets();

    bool assetViewCanBeSelected(ZVImagePickerAssetView& view) override;
    void assetView_didChangeSelectionState(ZVImagePickerAssetView& view, bool selected) override;

private:
    std::vector<sdk::PhotoAsset> assets_;
    ui::Size imageSize_;
    unsigned numberOfAssets_;
    double margin_;
    bool allowsMultipleSelection_ = false;
};
