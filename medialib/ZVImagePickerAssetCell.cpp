/*
 * Draws one row of the picture grid: a cell with a fixed number of thumbnail views, each with a
 * video bar and a selection overlay that start hidden. Assets go down from the row's setAssets to
 * each view's setAsset. Touches go up: a view asks its row through a weak delegate whether it can
 * be selected, and the row turns the view's tag into a column index and asks its own delegate; the
 * result is reported along the same path. Tags start at 1, so column i is found under tag i + 1.
 */
#include "medialib/ZVImagePickerAssetCell.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ui/Font.h"
#include "platform/ui/Theme.h"

// ---- video bar ----------------------------------------------------------------

void ZVImagePickerVideoInfoView::init() {
    ui::View::init();
    setBackgroundColor(ui::Color::clear());
    double w = bounds().size.width, h = bounds().size.height;
    imgvIcon = ui::create<ui::ImageView>(ui::Rect{6, (h - 8) / 2, 14, 8});
    imgvIcon->setImage(ui::theme::image("video.png"));
    imgvIcon->setAutoresizingMask(ui::FlexibleRightMargin);
    addSubview(imgvIcon);
    // Starts after the icon (6 + 14, plus a gap of 6) and ends 6 short of the right edge: 26 + (w
    // - 32) = w - 6.
    labDuration = ui::create<ui::Label>(ui::Rect{26, 0, w - 32, h});
    labDuration->setBackgroundColor(ui::Color::clear());
    labDuration->setTextAlignment(ui::TextAlignment::Right);
    labDuration->setTextColor(ui::Color::whiteColor());
    labDuration->setFont(ui::Font::boldSystemFont(12));
    labDuration->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleWidth);
    addSubview(labDuration);
}

// Negative times and NaN both fail the >= 0 test; a plain "seconds < 0" check would let NaN
// through to the cast.
std::string ZVImagePickerVideoInfoView::durationText(double seconds) {
    // A reused row must never keep another video's time, so a time that
    // cannot be shown clears the label; long videos keep the hour form.
    if (!(seconds >= 0)) return "";
    // Fractions are dropped here: 65.9 gives "1:05", while 3725 is past the hour and gives
    // "1:02:05".
    auto total = static_cast<long long>(seconds);
    char buf[48];
    if (total < 3600) std::snprintf(buf, sizeof buf, "%lld:%02lld", total / 60, total % 60);
    else std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    return buf;
}

void ZVImagePickerVideoInfoView::setDuration(double seconds) {
    duration_ = seconds;
    setDurationShow(seconds);
}

void ZVImagePickerVideoInfoView::setDurationShow(double seconds) { labDuration->setText(durationText(seconds)); }

// ---- thumbnail -----------------------------------------------------------------

void ZVImagePickerAssetView::init() {
    ui::View::init();
    ui::Rect b = bounds();
    imgvThumbnail = ui::create<ui::ImageView>(b);
    imgvThumbnail->setContentMode(ui::ContentMode::ScaleAspectFill);
    imgvThumbnail->setClipsToBounds(true);
    imgvThumbnail->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(imgvThumbnail);
    viewVideoInfo = ui::create<ZVImagePickerVideoInfoView>(ui::Rect{
        0, b.size.height - ZVImagePickerVideoInfoView::kHeight, b.size.width, ZVImagePickerVideoInfoView::kHeight});
    viewVideoInfo->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    viewVideoInfo->setHidden(true);
    addSubview(viewVideoInfo);
    // Added last, so it lies over both the picture and the video bar.
    imgvOverlay = ui::create<ui::ImageView>(b);
    imgvOverlay->setContentMode(ui::ContentMode::ScaleAspectFill);
    imgvOverlay->setClipsToBounds(true);
    imgvOverlay->setImage(ui::theme::image("overlay.png"));
    imgvOverlay->setHidden(true);
    imgvOverlay->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(imgvOverlay);
}

void ZVImagePickerAssetView::setAsset(const sdk::PhotoAsset& asset) {
    // The same id keeps the thumbnail already loaded, so refreshing a row does not fetch it again;
    // one that came back null is tried again.
    bool same = asset.id == asset_.id && thumbnail_;
    asset_ = asset;
    if (!same) thumbnail_ = sdk::PhotoLibrary::thumbnail(asset_);
    imgvThumbnail->setImage(thumbnail_);
    if (asset_.type == sdk::PhotoAssetType::Video) {
        viewVideoInfo->setHidden(false);
        // Rounded before durationText cuts the fraction: 59.6 seconds shows "1:00" instead of
        // "0:59".
        viewVideoInfo->setDuration(std::round(asset_.duration));
    } else {
        viewVideoInfo->setHidden(true);
    }
}

// Without multiple selection the overlay stays as it is, and the tint during a touch is the only
// feedback.
void ZVImagePickerAssetView::setSelected(bool selected) {
    if (!allowsMultipleSelection) return;
    imgvOverlay->setHidden(!selected);
}

// Works on a copy, so thumbnail_ stays untouched and can be put back when the touch ends. Null
// when there is no thumbnail.
ui::ImagePtr ZVImagePickerAssetView::tintedThumbnail() const {
    if (!thumbnail_) return nullptr;
    auto out = ui::Image::blank(thumbnail_->pixelWidth(), thumbnail_->pixelHeight(), thumbnail_->scale());
    std::memcpy(out->mutableData(), thumbnail_->data(),
                static_cast<size_t>(thumbnail_->stride()) * static_cast<size_t>(thumbnail_->pixelHeight()));
    // Black at half strength over the picture's own pixels only: the colour
    // halves and the coverage stays.
    for (int y = 0; y < out->pixelHeight(); ++y)
        for (int x = 0; x < out->pixelWidth(); ++x) {
            auto p = out->pixel(x, y);
            p.r = static_cast<uint8_t>(p.r / 2);
            p.g = static_cast<uint8_t>(p.g / 2);
            p.b = static_cast<uint8_t>(p.b / 2);
            out->setPixel(x, y, p);
        }
    return out;
}

bool ZVImagePickerAssetView::canBeSelected() {
    auto d = delegate.lock();
    return d && d->assetViewCanBeSelected(*this);
}

void ZVImagePickerAssetView::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    if (canBeSelected() && !allowsMultipleSelection) imgvThumbnail->setImage(tintedThumbnail());
}

// A view that can be selected is toggled. If the delegate refuses, a view already selected in
// multiple selection can still be deselected, so a delegate that enforces a limit does not lock
// the user's choices in.
void ZVImagePickerAssetView::touchesEnded(const ui::TouchSet&, const ui::Event&) {
    if (canBeSelected()) {
        setSelected(!selected());
    } else if (allowsMultipleSelection && selected()) {
        setSelected(false);
    }
    // Takes the tint off before reporting. The report goes out even when setSelected did nothing,
    // which is how a tap reaches the row without multiple selection.
    imgvThumbnail->setImage(thumbnail_);
    if (auto d = delegate.lock()) d->assetView_didChangeSelectionState(*this, selected());
}

void ZVImagePickerAssetView::touchesCancelled(const ui::TouchSet&, const ui::Event&) {
    // A cancelled touch only loses its tint; the selection stays and the delegate hears nothing.
    imgvThumbnail->setImage(thumbnail_);
}

// ---- row -----------------------------------------------------------------------

ZVImagePickerAssetCell::ZVImagePickerAssetCell(std::string reuseIdentifier, ui::Size imageSize, unsigned numberOfAssets,
                                               double margin)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)),
      imageSize_(imageSize),
      numberOfAssets_(numberOfAssets),
      margin_(margin) {}

void ZVImagePickerAssetCell::init() {
    ui::TableViewCell::init();
    // Must run from init and not the constructor, because it needs shared_from_this to make the
    // row its views' delegate.
    addAssetViews();
    setBackgroundColor(ui::Color::clear());
}

void ZVImagePickerAssetCell::addAssetViews() {
    // Views from an earlier call go first, found by tags 1 to 64; left in place they would share
    // tags with the new ones and assetViewAt could return a stale view.
    auto content = contentView();
    for (unsigned i = 1; i <= 64; ++i)
        if (auto v = std::dynamic_pointer_cast<ZVImagePickerAssetView>(content->viewWithTag(static_cast<int>(i))))
            v->removeFromSuperview();
    auto self = std::static_pointer_cast<ZVImagePickerAssetCell>(shared_from_this());
    for (unsigned i = 0; i < numberOfAssets_; ++i) {
        // One margin comes before each view: with margin 4 and width 75 they start at x = 4, 83
        // and 162.
        auto v = ui::create<ZVImagePickerAssetView>(
            ui::Rect{margin_ + i * (margin_ + imageSize_.width), margin_, imageSize_.width, imageSize_.height});
        v->delegate = std::static_pointer_cast<ZVImagePickerAssetViewDelegate>(self);
        v->setTag(static_cast<int>(i + 1));
        v->setAutoresizingMask(ui::AutoresizingNone);
        v->allowsMultipleSelection = allowsMultipleSelection_;
        content->addSubview(v);
    }
}

std::shared_ptr<ZVImagePickerAssetView> ZVImagePickerAssetCell::assetViewAt(unsigned index) const {
    return std::dynamic_pointer_cast<ZVImagePickerAssetView>(contentView()->viewWithTag(static_cast<int>(index + 1)));
}

// Spare views are hidden, so a row of four given three assets hides the fourth. A hidden view
// keeps its old asset, and a reused row shows it again only after a new one is assigned.
void ZVImagePickerAssetCell::setAssets(const std::vector<sdk::PhotoAsset>& assets) {
    assets_ = assets;
    for (unsigned i = 0; i < numberOfAssets_; ++i) {
        auto v = assetViewAt(i);
        if (!v) continue;
        if (i < assets_.size()) {
            v->setHidden(false);
            v->setAsset(assets_[i]);
        } else {
            v->setHidden(true);
        }
    }
}

void ZVImagePickerAssetCell::setAllowsMultipleSelection(bool allows) {
    // Kept in the row too, so views that addAssetViews makes later start with the same setting.
    allowsMultipleSelection_ = allows;
    for (unsigned i = 0; i < numberOfAssets_; ++i)
        if (auto v = assetViewAt(i)) v->allowsMultipleSelection = allows;
}

// An index past the row's last view finds nothing and is ignored.
void ZVImagePickerAssetCell::selectAssetAtIndex(unsigned index) {
    if (auto v = assetViewAt(index)) v->setSelected(true);
}

void ZVImagePickerAssetCell::deselectAssetAtIndex(unsigned index) {
    if (auto v = assetViewAt(index)) v->setSelected(false);
}

void ZVImagePickerAssetCell::selectAllAssets() {
    // Hidden views are skipped because they stand for no asset in this row.
    for (unsigned i = 0; i < numberOfAssets_; ++i)
        if (auto v = assetViewAt(i); v && !v->isHidden()) v->setSelected(true);
}

void ZVImagePickerAssetCell::deselectAllAssets() {
    for (unsigned i = 0; i < numberOfAssets_; ++i)
        if (auto v = assetViewAt(i); v && !v->isHidden()) v->setSelected(false);
}

// With no delegate left, nothing can be selected. The index undoes the tag offset: tag 3 asks
// about column 2.
bool ZVImagePickerAssetCell::assetViewCanBeSelected(ZVImagePickerAssetView& view) {
    auto d = delegate.lock();
    return d && d->assetCell_canSelectAssetAtIndex(*this, static_cast<unsigned>(view.tag() - 1));
}

void ZVImagePickerAssetCell::assetView_didChangeSelectionState(ZVImagePickerAssetView& view, bool selected) {
    if (auto d = delegate.lock())
        d->assetCell_didChangeAssetSelectionState(*this, selected, static_cast<unsigned>(view.tag() - 1));
}
