/*
 * Gathers the callbacks of a table, its cells, the full-screen gallery and the camera picker in
 * one controller that shows an album. An opener fills in the public fields and then pushes the
 * grid; picks and push requests travel back through the weakly held delegate. The photos are kept
 * twice: assets_ serves the main thread, while snapshot_ points to an unchanging list that
 * background readers reach under a mutex. Closing has to undo what showing set up: the mute, the
 * gallery in the window and the served files.
 */
#pragma once
// The thumbnails of one album in rows; a photo opens the full-screen gallery
// at that photo, a video plays full screen. The camera roll's grid offers the
// camera. The grid hosts the gallery and is its picture source; a push from
// the gallery writes that picture for the push server and asks the opener to
// push it. While a grid is on screen the window's push toast is muted, so one
// outcome notice shows.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "medialib/ZVAssetsGroup.h"
#include "medialib/ZVImagePickerAssetCell.h"
#include "medialib/ZVPhotoGalleryView.h"
#include "platform/sdk/CameraPicker.h"
#include "platform/sdk/PhotoLibrary.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ZVImagePickerAssetViewController;

// Picking a single asset is the one call an opener must implement. The others default to doing
// nothing or to returning no text, so it overrides just those it needs.
class ZVImagePickerAssetViewControllerDelegate {
public:
    virtual ~ZVImagePickerAssetViewControllerDelegate() = default;
    virtual void assetCollectionViewController_didFinishPickingAsset(ZVImagePickerAssetViewController& grid,
                                                                     const sdk::PhotoAsset& asset, long index) = 0;
    virtual void assetCollectionViewController_didFinishPickingAssets(ZVImagePickerAssetViewController&,
                                                                      const std::vector<sdk::PhotoAsset>&) {}
    virtual void assetCollectionViewControllerDidCancel(ZVImagePickerAssetViewController&) {}
    // Label of the select-all row while some asset is still unselected; the deselecting text
    // replaces it once all are selected.
    virtual std::optional<std::string> descriptionForSelectingAllAssets(ZVImagePickerAssetViewController&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> descriptionForDeselectingAllAssets(ZVImagePickerAssetViewController&) {
        return std::nullopt;
    }
    // Arrives after the picture's file has been written, so the opener can hand out the file name
    // built from this index straight away.
    virtual void assetConllectionViewController_shouldSendPushImageCommendWithIndex(ZVImagePickerAssetViewController&,
                                                                                    long) {}
};

class ZVImagePickerAssetViewController : public ui::ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public ZVImagePickerAssetCellDelegate,
                                         public ZVPhotoGalleryViewDelegate,
                                         public sdk::CameraPickerDelegate {
public:
    // This string is the name under which the choice is stored. Changing a letter of it would lose
    // the saved setting and bring back the default, which is on.
    static constexpr const char* kAutoPushKey = "switcher_auto_psuh_image";
    static constexpr const char* kAssetCellId = "AssetCell";
    static constexpr const char* kHeaderCellId = "HeaderCell";
    static constexpr const char* kSeparatorCellId = "SeparatorCell";

    ZVImagePickerAssetViewController() = default;
    ~ZVImagePickerAssetViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Held weakly, so the opener must keep its delegate alive for as long as it wants callbacks.
    std::weak_ptr<ZVImagePickerAssetViewControllerDelegate> delegate;
    ZVAssetsGroupPtr assetsGroup;
    // Borrowed: callers pass in the address of a library they do not give away, so the grid must
    // not free it.
    sdk::PhotoLibrary* assetsLibrary = nullptr;
    ui::Size imageSize{75, 75};
    int filterType = ZVPickerFilterAll;
    bool showsCancelButton = false;
    bool fullScreenLayoutEnabled = false;
    bool showsHeaderButton = false;
    bool showsFooterDescription = false;
    bool allowsMultipleSelection = false;
    bool isDefaultPhotoGroup = false;

    void reloadData();
    void didSelectPickingAsset(const sdk::PhotoAsset& asset, long index);
    void showPhotoGalleryViewWithShowingImageIndex(long index);
    void onHitOpenCamera();
    void backAction();
    void refreshDefaultAssetGroup();
    void enablePushScreenNotify();
    void disablePushScreenNotify();
    void setAutoPushImageButtonStatue();
    void sendPushImageCommendCheckAutoSwitcher(long index);

    // Geometry for the view's width.
    unsigned columns() const;
    double margin() const;
    // Gives at least one column, even at width 0, so the result can be used as a divisor. The
    // margin turns negative when a thumbnail is wider than the view: width 50 with thumbnails of
    // 75 gives one column and a margin of -13.
    static unsigned columnsFor(double width, double thumbWidth);
    static double marginFor(double width, double thumbWidth);

    // A reference into live state that a reload can change; copy the assets to keep them across
    // one.
    const std::vector<sdk::PhotoAsset>& arrAssets() const { return assets_; }
    std::shared_ptr<ZVPhotoGalleryView> photoGallery() const { return gallery_; }
    std::shared_ptr<ui::TableView> tvAssets() const { return table_; }
    // Null when no picker was opened or the last one has been released.
    std::shared_ptr<sdk::CameraPicker> cameraPicker() const { return camera_.lock(); }
    // Shared by the whole class: 1 while a single grid is shown, back to 0 after it leaves.
    static int mutedGrids();

    // ---- table ----
    int numberOfSections(ui::TableView&) override { return 3; }
    // Section 2 holds the photos, rounded up to whole rows: nine photos in four columns make three
    // rows. Sections 0 and 1, the select-all row and its separator, report no rows although
    // cellForRow can build both.
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& tv, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath ip) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 0.0; }
    std::optional<double> heightForFooter(ui::TableView&, int) override { return 0.0; }
    void didSelectRow(ui::TableView&, ui::IndexPath ip) override;

    // The select-all row's tap: every asset selected, or none when all were.
    void toggleSelectAll();
    bool allAssetsSelected() const;
    const std::vector<sdk::PhotoAsset>& selectedAssets() const { return selectedAssets_; }

    // ---- rows ----
    bool assetCell_canSelectAssetAtIndex(ZVImagePickerAssetCell&, unsigned) override { return true; }
    void assetCell_didChangeAssetSelectionState(ZVImagePickerAssetCell& cell, bool selected, unsigned index) override;

    // ---- gallery ----
    ui::ImagePtr getImageNearByWithReadyImageViewIndex(long index) override;
    void imageAtIndexIsShowing(long index) override;
    void onHitBackButtonInGalleryView(long index) override;
    void onHitPushImageButtonInPhotoGalleryView(long index) override;
    void onHitAutoPushImageButtonInPhotoGalleryView(long index) override;
    void scrvImageInPhotoGalleryViewDidRemove(long index) override;

    // ---- camera ----
    void didFinishPickingMedia(sdk::CameraPicker& picker, const ui::ImagePtr& originalImage) override;
    void didCancel(sdk::CameraPicker& picker) override;
    void imageDidFinishSaving(const core::ErrorPtr& error);

private:
    std::shared_ptr<ZVImagePickerAssetViewController> self();
    // Hands back a copy, so the caller holds no reference into a list that the main thread may
    // replace.
    std::optional<sdk::PhotoAsset> snapshotAsset(long index) const;
    // Writes the served file of that picture off the main thread, then runs `then` on the main queue.
    void writeServedPicture(long index, std::function<void(bool written)> then);
    void autoPushNext();
    void closeGallery();
    ui::TableViewCellPtr headerCell(ui::TableView& tv);
    ui::TableViewCellPtr separatorCell(ui::TableView& tv);
    void applyFullScreenLayout();

    std::vector<sdk::PhotoAsset> assets_;
    // What the picture source reads from the background: replaced whole on the main thread.
    mutable std::mutex snapshotMutex_;
    // Starts as an empty list rather than null, so a reader that comes before the first load finds
    // no assets instead of a null pointer. A reader that copied the pointer under the mutex keeps
    // its list alive while a new one is swapped in.
    std::shared_ptr<const std::vector<sdk::PhotoAsset>> snapshot_ = std::make_shared<std::vector<sdk::PhotoAsset>>();
    std::vector<sdk::PhotoAsset> selectedAssets_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ZVPhotoGalleryView> gallery_;
    // Weak, so the grid does not keep a dismissed picker alive.
    std::weak_ptr<sdk::CameraPicker> camera_;
    int numOfImageRows_ = 0;
    // Belongs to this grid, unlike the class-wide count. A grid can leave by its back button, a
    // pop or a dismissal, and must give its mute back exactly once on each route.
    bool muted_ = false;
    bool closed_ = false;
    bool autoPushBusy_ = false;
    bool showLastRowOnReload_ = false;
    // Room for a single index, so however many pictures are shown during a running push, at most
    // one can wait behind it.
    std::optional<long> autoPushWaiting_;
};
