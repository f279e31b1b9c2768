/*
 * Shows one album as a grid of thumbnail rows, opens a tapped photo in a full-screen gallery or a
 * video in the player, and writes gallery pages to files for pushing to a box. reloadData() turns
 * the album into a row count, and keeps a second, locked copy of the asset list from which the
 * gallery's pictures are looked up. Appearing mutes the windows' push toasts and disappearing
 * restores them, while closeGallery() undoes the rest once the grid is left for good. Slow work,
 * namely saving a camera shot or writing a page, runs on the global queue and reports back on the
 * main queue through weak references.
 */
#include "medialib/ZVImagePickerAssetViewController.h"

#include <algorithm>
#include <cmath>

#include "boxlink/ZVBoxInUse.h"
#include "foundation/ZVBackButton.h"
#include "medialib/ZVGalleryPushFiles.h"
#include "medialib/ZVMediaTheme.h"
#include "mediapush/ZVMediaFiles.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/ui/Window.h"
#include "screens/ZVScreens.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUIWindow.h"

namespace {

// One count shared by all grids. The windows' observers are removed when it leaves 0 and added
// back when it returns to 0, so overlapping grids don't undo each other's muting.
int& muteDepth() {
    static int depth = 0;
    return depth;
}

// The camera's shot as a new JPEG in the saved-photos root, as the phone's
// library keeps it; the completion runs on the main queue.
void writeImageToSavedPhotosAlbum(const ui::ImagePtr& image, std::function<void(const core::ErrorPtr&)> done) {
    auto& library = sdk::PhotoLibrary::shared();
    if (library.authorizationStatus() != sdk::PhotoAuthorization::Authorized) {
        auto error = std::make_shared<core::Error>(
            sdk::PhotoLibrary::kErrorDomain, sdk::PhotoLibrary::kErrorAccessDenied, "photo library access denied");
        // The refusal is also delivered through the main queue, so the completion does not run
        // before this function has returned, just as in the successful case.
        core::dispatch::main().async([done, error] { done(error); });
        return;
    }
    std::string root = library.root();
    core::dispatch::global().async([image, root, done] {
        core::ErrorPtr error;
        std::string path;
        // Takes the first unused number: with IMG_1.JPG and IMG_2.JPG present the shot becomes
        // IMG_3.JPG. A gap left by a deleted picture is filled first.
        for (int n = 1;; ++n) {
            path = core::files::join(root, "IMG_" + std::to_string(n) + ".JPG");
            if (!core::files::exists(path)) break;
        }
        core::files::makeDirs(root);
        if (!image || !ZVMediaFiles::writeJpegAtomically(*image, 0.9, path))
            error = std::make_shared<core::Error>(sdk::PhotoLibrary::kErrorDomain, 0, "cannot write " + path);
        core::dispatch::main().async([done, error] { done(error); });
    });
}

}  // namespace

// Covers a grid destroyed without a viewWillDisappear() that counted as leaving. If that one
// already closed the gallery, closed_ makes this call do nothing.
ZVImagePickerAssetViewController::~ZVImagePickerAssetViewController() { closeGallery(); }

std::shared_ptr<ZVImagePickerAssetViewController> ZVImagePickerAssetViewController::self() {
    return std::static_pointer_cast<ZVImagePickerAssetViewController>(sharedController());
}

int ZVImagePickerAssetViewController::mutedGrids() { return muteDepth(); }

// With a width of 320 and thumbnails of 75, 320 / 75 is 4.27 and gives 4 columns. The result is at
// least 1, which lets callers divide by it. The test is written as a negation so that a NaN width
// is caught along with zero and negative ones.
unsigned ZVImagePickerAssetViewController::columnsFor(double width, double thumbWidth) {
    // A view narrower than one thumbnail still shows one column.
    if (!(thumbWidth > 0)) return 1;
    return std::max(1u, static_cast<unsigned>(std::floor(width / thumbWidth)));
}

// c columns have c + 1 gaps, counting both edges. For 320 and 75 that is (320 - 300) / 5 = 4,
// rounded to whole points so that slots don't start on fractions.
double ZVImagePickerAssetViewController::marginFor(double width, double thumbWidth) {
    unsigned c = columnsFor(width, thumbWidth);
    return std::round((width - c * thumbWidth) / (c + 1));
}

// Before the table exists the width counts as 0, which yields one column.
unsigned ZVImagePickerAssetViewController::columns() const {
    return columnsFor(table_ ? table_->bounds().size.width : 0, imageSize.width);
}

double ZVImagePickerAssetViewController::margin() const {
    return marginFor(table_ ? table_->bounds().size.width : 0, imageSize.width);
}

void ZVImagePickerAssetViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto v = view();
    auto me = self();
    std::weak_ptr<ZVImagePickerAssetViewController> weak = me;
    table_ = ui::create<ui::TableView>(v->bounds(), ui::TableView::Style::Plain);
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    table_->separatorStyle = 0;
    table_->allowsSelection = true;
    table_->setBackgroundColor(medialib::color("bgcolor_1"));
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    v->addSubview(table_);
    v->setBackgroundColor(medialib::color("bgcolor_1"));

    installBackButton(*this);

    // The gallery has the size of the screen and hangs in the key window, not in this controller's
    // view. It therefore does not go away with the grid's view, and closeGallery() has to remove
    // it.
    gallery_ = ui::create<ZVPhotoGalleryView>(ui::Application::shared().screenBounds());
    gallery_->delegatePhotoGalleryView = std::static_pointer_cast<ZVPhotoGalleryViewDelegate>(me);
    gallery_->setHidden(true);
    if (auto key = ui::Application::shared().keyWindow()) key->addSubview(gallery_);
    setAutoPushImageButtonStatue();
}

void ZVImagePickerAssetViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Lets closeGallery() run again for a grid that was closed and is now shown once more.
    closed_ = false;
    disablePushScreenNotify();
    // The grid shows its last row: the table lays its rows out there at once,
    // so no thumbnail of the album's top is decoded only to scroll away.
    if (fullScreenLayoutEnabled) applyFullScreenLayout();
    // The flag is set for this one reload. A later one, such as the reload after a camera shot,
    // leaves the scroll position to the table.
    showLastRowOnReload_ = true;
    reloadData();
    showLastRowOnReload_ = false;
    if (isDefaultPhotoGroup && sdk::CameraPicker::isSourceTypeAvailable(sdk::PickerSourceType::Camera)) {
        // The button belongs to the navigation item, which belongs to this controller, so a strong
        // reference in its handler would keep the controller alive in a cycle.
        std::weak_ptr<ZVImagePickerAssetViewController> weak = self();
        auto camera = ui::create<ui::Button>(ui::Rect{0, 0, 46, 27});
        camera->setBackgroundImage(medialib::image("ml_button_trash.png"));
        camera->setTitle(ui::localized("拍照"));
        camera->titleLabel()->setFont(ui::Font::systemFont(14));
        camera->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto s = weak.lock()) s->onHitOpenCamera();
            },
            ui::TouchUpInside);
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(camera));
    } else {
        navigationItem().setRightBarButtonItem(nullptr);
    }
    // Image rows are in section 2. An empty album has no last row to scroll to, hence the check.
    if (numOfImageRows_ > 0) table_->scrollToRow({2, numOfImageRows_ - 1}, ui::TableView::ScrollPosition::Top, false);
}

void ZVImagePickerAssetViewController::applyFullScreenLayout() {
    // The grid runs under a black translucent bar and the status bar: its
    // rows start below both.
    if (auto nav = navigationController()) {
        auto bar = nav->navigationBar();
        bar->setBarTintColor(ui::Color::black());
        bar->setTranslucent(true);
    }
    ui::Application::shared().setStatusBarStyle(2, false);
    constexpr double kStatusBar = 20, kNavigationBar = 44;
    ui::EdgeInsets insets = table_->contentInset();
    // 20 + 44 = 64 points. The scroll indicator gets the same insets so that it starts level with
    // the first row.
    insets.top = kStatusBar + kNavigationBar;
    table_->setContentInset(insets);
    table_->setScrollIndicatorInsets(insets);
    setWantsFullScreenLayout(true);
}

void ZVImagePickerAssetViewController::viewDidAppear(bool animated) { ui::ViewController::viewDidAppear(animated); }

void ZVImagePickerAssetViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Whatever route leaves the grid gives the window its toast back.
    enablePushScreenNotify();
    auto nav = navigationController();
    // True when the grid is popped or its whole navigation stack is dismissed. When another screen
    // merely covers the grid, the gallery and its page files are kept for the return.
    bool leaving = isMovingFromParentViewController() || (nav && nav->isBeingDismissed());
    if (leaving) closeGallery();
}

// May be reached from viewWillDisappear() and again from the destructor; closed_ lets the first
// call do the work and turns the second into a no-op.
void ZVImagePickerAssetViewController::closeGallery() {
    if (closed_) return;
    closed_ = true;
    if (gallery_) {
        gallery_->setHidden(true);
        gallery_->removeFromSuperview();
    }
    ZVGalleryPushFiles::shared().releaseAll();
    if (muted_) enablePushScreenNotify();
}

// Rebuilds what depends on the album, in order: the list, the copy for the gallery, the row count,
// then the table, which asks for that count while reloading. Without a group the list stays empty
// and the grid has no rows.
void ZVImagePickerAssetViewController::reloadData() {
    assets_.clear();
    if (assetsGroup) assets_ = assetsGroup->assets();
    {
        std::lock_guard lock(snapshotMutex_);
        // A new constant vector replaces the old one instead of being edited in place. A reader
        // that already took the old pointer can finish with it outside the lock.
        snapshot_ = std::make_shared<const std::vector<sdk::PhotoAsset>>(assets_);
    }
    unsigned c = columns();
    // Rounds up so that a partly filled row counts: 10 assets in 4 columns give (10 + 3) / 4 = 3
    // rows.
    numOfImageRows_ = static_cast<int>((assets_.size() + c - 1) / c);
    if (showLastRowOnReload_ && numOfImageRows_ > 0) {
        ui::Rect b = table_->bounds();
        // Moves the visible area to the last row before the table builds its cells. With 3 rows of
        // 4 + 75 points, y is 2 * 79 = 158. This offset counts image rows alone, which fits as the
        // sections before them report no rows.
        b.origin.y = (numOfImageRows_ - 1) * (margin() + imageSize.height);
        table_->setBounds(b);
    }
    table_->reloadData();
    if (gallery_) gallery_->setCountImage(static_cast<long>(assets_.size()));
    if (showsFooterDescription && assetsGroup) {
        assetsGroup->setFilter(ZVPickerFilterPhotos);
        assetsGroup->setFilter(ZVPickerFilterVideos);
        assetsGroup->setFilter(filterType);
    }
}

// Sections 0 and 1 report no rows, and the offset computed in reloadData() depends on that.
int ZVImagePickerAssetViewController::numberOfRows(ui::TableView&, int section) {
    return section == 2 ? numOfImageRows_ : 0;
}

std::optional<double> ZVImagePickerAssetViewController::heightForRow(ui::TableView&, ui::IndexPath ip) {
    if (ip.section == 0) return 44.0;
    if (ip.section == 1) return 1.0;
    return margin() + imageSize.height;
}

bool ZVImagePickerAssetViewController::allAssetsSelected() const {
    return !assets_.empty() && selectedAssets_.size() == assets_.size();
}

ui::TableViewCellPtr ZVImagePickerAssetViewController::headerCell(ui::TableView& tv) {
    auto cell = tv.dequeueReusableCell(kHeaderCellId);
    if (!cell) cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kHeaderCellId);
    const bool all = allAssetsSelected();
    std::optional<std::string> text;
    if (auto d = delegate.lock())
        text = all ? d->descriptionForDeselectingAllAssets(*this) : d->descriptionForSelectingAllAssets(*this);
    cell->textLabel()->setText(text.value_or(""));
    // The picker's own plus and minus marks, drawn rather than shipped.
    auto mark = ui::create<ui::View>(ui::Rect{0, 0, 23, 23});
    auto sign = ui::create<ui::Label>(mark->bounds());
    sign->setText(all ? "−" : "+");
    sign->setTextAlignment(ui::TextAlignment::Center);
    sign->setFont(ui::Font::boldSystemFont(18));
    sign->setTextColor(ui::Color::white(1));
    mark->addSubview(sign);
    mark->setBackgroundColor(ui::Color::white(0.5));
    mark->setCornerRadius(11.5);
    mark->shadowColor = ui::Color::black();
    mark->shadowOpacity = 0.7;
    mark->shadowOffset = {0, 1.4};
    mark->shadowRadius = 2;
    cell->setAccessoryView(mark);
    return cell;
}

ui::TableViewCellPtr ZVImagePickerAssetViewController::separatorCell(ui::TableView& tv) {
    auto cell = tv.dequeueReusableCell(kSeparatorCellId);
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kSeparatorCellId);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    cell->setBackgroundColor(ui::Color::white(0.878));
    cell->contentView()->setBackgroundColor(ui::Color::white(0.878));
    return cell;
}

void ZVImagePickerAssetViewController::didSelectRow(ui::TableView& tv, ui::IndexPath ip) {
    if (ip.section == 0) {
        toggleSelectAll();
        tv.deselectRow(ip, true);
    }
}

void ZVImagePickerAssetViewController::toggleSelectAll() {
    if (allAssetsSelected()) selectedAssets_.clear();
    else selectedAssets_ = assets_;
    if (table_) table_->reloadData();
}

ui::TableViewCellPtr ZVImagePickerAssetViewController::cellForRow(ui::TableView& tv, ui::IndexPath ip) {
    if (ip.section == 0) return headerCell(tv);
    if (ip.section == 1) return separatorCell(tv);
    unsigned c = columns();
    auto cell = std::dynamic_pointer_cast<ZVImagePickerAssetCell>(tv.dequeueReusableCell(kAssetCellId));
    if (!cell) {
        cell = ui::create<ZVImagePickerAssetCell>(kAssetCellId, imageSize, c, margin());
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->delegate = std::static_pointer_cast<ZVImagePickerAssetCellDelegate>(self());
        cell->setAllowsMultipleSelection(allowsMultipleSelection);
        if (ip.row == numOfImageRows_ - 1) {
            auto footer = ui::create<ui::View>(ui::Rect{0, 0, tv.bounds().size.width, margin()});
            footer->setBackgroundColor(ui::Color::clear());
            tv.setTableFooterView(footer);
        }
    }
    // Row 2 of 10 assets in 4 columns covers 8 up to 10, so the last row gets two assets. Should a
    // row start beyond the list, both ends are clamped to its size and the slice is empty rather
    // than out of range.
    size_t from = static_cast<size_t>(ip.row) * c;
    size_t to = std::min(assets_.size(), from + c);
    std::vector<sdk::PhotoAsset> slice(assets_.begin() + static_cast<long>(std::min(from, assets_.size())),
                                       assets_.begin() + static_cast<long>(to));
    cell->setAssets(slice);
    // A dequeued cell may still carry the marks of the row it showed before, so each filled slot
    // is set either way. Assets are matched by id, which still works when the list has been read
    // anew.
    for (unsigned i = 0; i < slice.size(); ++i) {
        bool chosen = std::any_of(selectedAssets_.begin(), selectedAssets_.end(),
                                  [&](const sdk::PhotoAsset& a) { return a.id == slice[i].id; });
        if (chosen) cell->selectAssetAtIndex(i);
        else cell->deselectAssetAtIndex(i);
    }
    return cell;
}

void ZVImagePickerAssetViewController::assetCell_didChangeAssetSelectionState(ZVImagePickerAssetCell& cell,
                                                                              bool selected, unsigned column) {
    // A cell that the table does not currently place has no index path, so its report can't be
    // tied to an asset and is dropped.
    auto ip = table_->indexPathForCell(cell);
    if (!ip) return;
    // Slot 1 of row 2 in a grid of 4 columns is asset 1 + 4 * 2 = 9.
    long index = static_cast<long>(column) + static_cast<long>(columns()) * ip->row;
    if (index < 0 || index >= static_cast<long>(assets_.size())) return;
    // Copied, not referenced: the calls below may lead to a reload that replaces assets_ while the
    // asset is still in use.
    const sdk::PhotoAsset asset = assets_[static_cast<size_t>(index)];
    // With single selection a tap means "open this", so the selected flag is ignored and
    // selectedAssets_ stays untouched. The picture or video is opened first and the delegate told
    // afterwards.
    if (!allowsMultipleSelection) {
        didSelectPickingAsset(asset, index);
        if (auto d = delegate.lock()) d->assetCollectionViewController_didFinishPickingAsset(*this, asset, index);
        return;
    }
    auto it = std::find_if(selectedAssets_.begin(), selectedAssets_.end(),
                           [&](const sdk::PhotoAsset& a) { return a.id == asset.id; });
    bool wasAll = selectedAssets_.size() == assets_.size();
    // Checking the list as well as the flag keeps an asset from being added twice and makes a
    // repeated report harmless.
    if (selected && it == selectedAssets_.end()) selectedAssets_.push_back(asset);
    if (!selected && it != selectedAssets_.end()) selectedAssets_.erase(it);
    bool isAll = selectedAssets_.size() == assets_.size();
    // The header's text and mark depend just on whether the whole album is chosen, so the section
    // is reloaded when that changes and not at each tap.
    if (showsHeaderButton && wasAll != isAll) table_->reloadSections({0}, ui::TableView::RowAnimation::None);
}

// The index is needed for photos alone, since the gallery pages through the same list. Assets of
// another type go to the player by URL.
void ZVImagePickerAssetViewController::didSelectPickingAsset(const sdk::PhotoAsset& asset, long index) {
    if (asset.type == sdk::PhotoAssetType::Photo) {
        showPhotoGalleryViewWithShowingImageIndex(index);
        return;
    }
    ZVScreens::open().playAsset(asset.url(), self());
}

void ZVImagePickerAssetViewController::showPhotoGalleryViewWithShowingImageIndex(long index) {
    if (!gallery_) return;
    // The gallery may be out of the window, because closeGallery() removed it or because there was
    // no key window when the view loaded, so it is attached again on demand.
    if (!gallery_->window())
        if (auto key = ui::Application::shared().keyWindow()) key->addSubview(gallery_);
    gallery_->setHidden(false);
    gallery_->fullViewShowImageWithIndexSelect(index);
}

// ---- camera --------------------------------------------------------------------

void ZVImagePickerAssetViewController::onHitOpenCamera() {
    // No camera, no camera screen that could never deliver.
    if (!sdk::CameraPicker::isSourceTypeAvailable(sdk::PickerSourceType::Camera)) return;
    auto picker = ui::create<sdk::CameraPicker>();
    picker->setSourceType(sdk::PickerSourceType::Camera);
    picker->setDelegate(std::static_pointer_cast<sdk::CameraPickerDelegate>(self()));
    camera_ = picker;
    presentViewController(picker, true);
}

// Saving goes on after the camera screen has gone. The weak reference means that a grid closed in
// the meantime is not kept alive for the result, while the picture is still written.
void ZVImagePickerAssetViewController::didFinishPickingMedia(sdk::CameraPicker& picker, const ui::ImagePtr& image) {
    picker.dismissViewControllerAnimated(true);
    std::weak_ptr<ZVImagePickerAssetViewController> weak = self();
    writeImageToSavedPhotosAlbum(image, [weak](const core::ErrorPtr& error) {
        if (auto s = weak.lock()) s->imageDidFinishSaving(error);
    });
}

void ZVImagePickerAssetViewController::didCancel(sdk::CameraPicker& picker) {
    picker.dismissViewControllerAnimated(true);
}

void ZVImagePickerAssetViewController::imageDidFinishSaving(const core::ErrorPtr& error) {
    if (error) {
        core::log::infof("Error writing to photo album: %s", error->localizedDescription.c_str());
        return;
    }
    core::log::info("Image written to photo album");
    std::weak_ptr<ZVImagePickerAssetViewController> weak = self();
    // Puts the album's re-reading in a later turn of the main queue instead of doing it inside the
    // save's completion.
    core::dispatch::after(0.01, core::dispatch::main(), [weak] {
        if (auto s = weak.lock()) s->refreshDefaultAssetGroup();
    });
}

// Reads the saved-photos groups afresh so that the new shot appears, then opens the gallery at the
// last asset: with 12 assets that is index 11. A failed read leaves the grid as it was.
void ZVImagePickerAssetViewController::refreshDefaultAssetGroup() {
    if (!assetsLibrary) return;
    core::ErrorPtr error;
    auto groups = assetsLibrary->groups(static_cast<unsigned>(sdk::PhotoGroupType::SavedPhotos), &error);
    if (error) {
        core::log::infof("Error: %s", error->localizedDescription.c_str());
        return;
    }
    for (auto& g : groups) {
        auto group = std::make_shared<ZVAssetsGroup>(g, ZVPickerFilterPhotos);
        if (group->numberOfAssets() > 0) {
            // Empty groups are passed over. If several have photos, each replaces the one before,
            // so the last of them stays in the grid.
            assetsGroup = group;
            core::log::infof("assetsGroupDefaultCount:%d %d", static_cast<int>(group->numberOfAssets()),
                             static_cast<int>(group->numberOfAssets()));
            reloadData();
        }
    }
    showPhotoGalleryViewWithShowingImageIndex(static_cast<long>(assets_.size()) - 1);
}

// ---- toast muting --------------------------------------------------------------

void ZVImagePickerAssetViewController::disablePushScreenNotify() {
    // muted_ records whether this grid is in the shared count, so appearing twice in a row adds
    // one, not two.
    if (muted_) return;
    muted_ = true;
    if (muteDepth()++ > 0) return;
    for (auto& w : ui::Application::shared().windows())
        if (auto zw = std::dynamic_pointer_cast<ZVUIWindow>(w)) zw->removePushScreenNotificationObserver();
}

void ZVImagePickerAssetViewController::enablePushScreenNotify() {
    // Disappearing, the back button and closeGallery() can all get here for the same visit. Just
    // the first lowers the count; otherwise a second call would take away another grid's muting.
    if (!muted_) return;
    muted_ = false;
    if (--muteDepth() > 0) return;
    for (auto& w : ui::Application::shared().windows())
        if (auto zw = std::dynamic_pointer_cast<ZVUIWindow>(w)) zw->addPushScreenNotificationObserver();
}

// ---- gallery -------------------------------------------------------------------

std::optional<sdk::PhotoAsset> ZVImagePickerAssetViewController::snapshotAsset(long index) const {
    std::shared_ptr<const std::vector<sdk::PhotoAsset>> list;
    {
        // The lock covers the copying of the pointer and nothing more. Holding that pointer keeps
        // the list alive while it is read, even if reloadData() installs a new one.
        std::lock_guard lock(snapshotMutex_);
        list = snapshot_;
    }
    // A negative index, or one left over from a longer list, yields no asset instead of an
    // out-of-range read.
    if (index < 0 || index >= static_cast<long>(list->size())) return std::nullopt;
    return (*list)[static_cast<size_t>(index)];
}

ui::ImagePtr ZVImagePickerAssetViewController::getImageNearByWithReadyImageViewIndex(long index) {
    // Only shown: a served copy is written for a push, never for viewing.
    auto asset = snapshotAsset(index);
    if (!asset) return nullptr;
    return sdk::PhotoLibrary::fullScreenImage(*asset);
}

// Writes one gallery page as a file and reports whether it is there. When the index has no asset,
// the callback runs at once, inside the call; otherwise it runs later on the main queue. Callers
// must cope with both.
void ZVImagePickerAssetViewController::writeServedPicture(long index, std::function<void(bool)> then) {
    auto asset = snapshotAsset(index);
    if (!asset) {
        then(false);
        return;
    }
    sdk::PhotoAsset copy = *asset;
    // Announced before the work is queued, so the page already counts as being pushed while its
    // file is being written.
    ZVGalleryPushFiles::shared().beginPush(index);
    core::dispatch::global().async([copy, index, then] {
        bool written = false;
        if (auto image = sdk::PhotoLibrary::fullScreenImage(copy)) {
            ZVPushImageUtil::sharedSingleton()->cpoyImageToDirImageWithImageIndex(image, index);
            written = core::files::exists(
                core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(index)));
        }
        core::dispatch::main().async([index, then, written] {
            // The order matters to the callback: a written file is recorded before it runs, and
            // the push is ended after it, so a command sent from the callback goes out while the
            // page is still marked as in use.
            if (written) ZVGalleryPushFiles::shared().noteWritten(index);
            then(written);
            ZVGalleryPushFiles::shared().endPush(index);
        });
    });
}

void ZVImagePickerAssetViewController::imageAtIndexIsShowing(long index) {
    core::log::infof("imageIndexIsShowing:%d", static_cast<int>(index));
    sendPushImageCommendCheckAutoSwitcher(index);
}

void ZVImagePickerAssetViewController::sendPushImageCommendCheckAutoSwitcher(long index) {
    if (!gallery_ || !gallery_->btAutoPush->isSelected()) return;
    // Automatic pushes go only to a paired box, and quietly.
    if (!ZVBoxInUse::shared()->address()) return;
    // One slot, overwritten by each new page. If page 3 is being written while the user swipes to
    // 4 and then 5, page 4 is dropped and 5 follows 3, so pushes don't pile up behind fast
    // swiping.
    autoPushWaiting_ = index;
    if (!autoPushBusy_) autoPushNext();
}

// Works through waiting pages one at a time. Each finished write calls this again, and finding
// nothing waiting clears autoPushBusy_, which lets the next shown page start a new run. A missing
// asset calls back immediately and ends the run the same way.
void ZVImagePickerAssetViewController::autoPushNext() {
    if (!autoPushWaiting_) {
        autoPushBusy_ = false;
        return;
    }
    long index = *autoPushWaiting_;
    autoPushWaiting_.reset();
    autoPushBusy_ = true;
    std::weak_ptr<ZVImagePickerAssetViewController> weak = self();
    writeServedPicture(index, [weak, index](bool written) {
        auto s = weak.lock();
        // Looked up again after the write, since the box may have been changed or removed
        // meanwhile. The command does not need the grid, so it is sent even if the grid has gone.
        std::string box = ZVBoxInUse::shared()->address().value_or("");
        if (written && !box.empty())
            ZVPushImageUtil::sharedSingleton()->sendPushImageCommendWithHostIpWihtImageIndex(box, index);
        if (s) s->autoPushNext();
    });
}

void ZVImagePickerAssetViewController::onHitBackButtonInGalleryView(long) {
    // Hidden but left in the window, so the next tapped photo can reuse it.
    if (gallery_) gallery_->setHidden(true);
}

// A push by hand skips the automatic queue and its check for a paired box. The file is handled
// first, then the delegate is asked to send the command, as long as both it and the grid still
// exist.
void ZVImagePickerAssetViewController::onHitPushImageButtonInPhotoGalleryView(long index) {
    std::weak_ptr<ZVImagePickerAssetViewController> weak = self();
    writeServedPicture(index, [weak, index](bool) {
        auto s = weak.lock();
        if (!s) return;
        if (auto d = s->delegate.lock())
            d->assetConllectionViewController_shouldSendPushImageCommendWithIndex(*s, index);
    });
}

// Flips the button and stores the choice. Nothing is pushed here: the new state is read when the
// next page is shown.
void ZVImagePickerAssetViewController::onHitAutoPushImageButtonInPhotoGalleryView(long) {
    bool on = !gallery_->btAutoPush->isSelected();
    gallery_->btAutoPush->setSelected(on);
    ZVPreferenceUtil::setGlobalBoolKey(kAutoPushKey, on);
}

void ZVImagePickerAssetViewController::setAutoPushImageButtonStatue() {
    // With no stored choice, automatic pushing starts switched on. Testing for the key first tells
    // "not set yet" apart from a stored false, which must be respected.
    if (!ZVPreferenceUtil::hasGlobalKey(kAutoPushKey)) ZVPreferenceUtil::setGlobalBoolKey(kAutoPushKey, true);
    if (gallery_) gallery_->btAutoPush->setSelected(ZVPreferenceUtil::getGlobalBoolKey(kAutoPushKey));
}

void ZVImagePickerAssetViewController::scrvImageInPhotoGalleryViewDidRemove(long index) {
    ZVGalleryPushFiles::shared().removeNow(index);
}

void ZVImagePickerAssetViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    // Popping may already have restored the toasts through viewWillDisappear(), in which case
    // muted_ is false and this does nothing. Without a navigation controller it is the call that
    // restores them.
    enablePushScreenNotify();
}
