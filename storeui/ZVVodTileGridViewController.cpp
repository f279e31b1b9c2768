/*
 * Lays out poster tiles three to a row and switches them between tapping and editing. buildGrid
 * has to run first: it creates the grid and the two bar items and registers the screen as the
 * edit-mode delegate. Edit mode itself belongs to a shared utility, which calls back when shaking
 * starts and stops, and those callbacks remove and restore the tap handlers. Subclasses decide
 * what counts as a tile and what a tap does.
 */
#include "storeui/ZVVodTileGridViewController.h"

#include "foundation/ZVBackButton.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::BarButtonItemPtr trashItem(const char* image, std::function<void()> action) {
    auto button = ui::create<ui::Button>(ui::Rect(0, 0, 52, 32));
    button->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed(image));
    button->titleLabel()->setFont(ui::Font::systemFont(14));
    button->addTarget(
        nullptr, [action = std::move(action)](ui::Control&) { action(); }, ui::TouchUpInside);
    return std::make_shared<ui::BarButtonItem>(button);
}

}  // namespace

void ZVVodTileGridViewController::buildGrid(ui::Rect frame) {
    auto self = std::static_pointer_cast<ZVVodTileGridViewController>(sharedController());
    // The bar items belong to this screen, so a strong pointer in their actions would form a cycle
    // and keep the screen alive.
    std::weak_ptr<ZVVodTileGridViewController> weak = self;
    installBackButton(*this);
    editButton = trashItem("commen_button_trash_1.png", [weak] {
        if (auto s = weak.lock()) s->onHitEditButton();
    });
    editStopButton = trashItem("commen_button_trash_2.png", [weak] {
        if (auto s = weak.lock()) s->onHitEditStopButton();
    });
    grid_ = ui::create<ui::ScrollView>(frame);
    view()->addSubview(grid_);
    // This pointer shares ownership with self but points at the delegate base, whose address
    // within the object can differ.
    ZVShakeAndDelateAnimaUtil::sharedSingleton()->setDelegateShakeAndDelateAnima(
        std::shared_ptr<ZVShakeAndDelateAnimaDelegate>(self, static_cast<ZVShakeAndDelateAnimaDelegate*>(this)));
}

void ZVVodTileGridViewController::layoutTiles(const std::vector<std::shared_ptr<ZVVodInfoView>>& tiles) {
    // Iterates over a copy, because removing a view changes the grid's own list.
    for (auto v : std::vector<std::shared_ptr<ui::View>>(grid_->subviews())) v->removeFromSuperview();
    if (tiles.empty()) return;
    double lastY = 0, h = ZVVodInfoView::kHeight;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const auto& tile = tiles[i];
        attachTap(*tile);
        double w = tile->frame().size.width;
        h = tile->frame().size.height;
        // Index 4 falls in row 1, column 1: y is h and x is (w + 11) + 11. The sums use the tile's
        // own size, so rows line up when the tiles are equally large.
        lastY = static_cast<double>(i / 3) * h;
        tile->setFrame(ui::Rect(static_cast<double>(i % 3) * (w + kTileGap) + kTileGap, lastY, w, h));
        grid_->addSubview(tile);
    }
    grid_->setContentSize(ui::Size(grid_->bounds().size.width, lastY + h));
}

void ZVVodTileGridViewController::attachTap(ZVVodInfoView& tile) {
    std::weak_ptr<ZVVodTileGridViewController> weak =
        std::static_pointer_cast<ZVVodTileGridViewController>(sharedController());
    // The screen is passed as the target so that detachTap can later remove exactly this handler.
    tile.addTarget(
        this,
        [weak](ui::Control& sender) {
            if (auto s = weak.lock()) s->onTileTapped(static_cast<ZVVodInfoView&>(sender));
        },
        ui::TouchUpInside);
}

void ZVVodTileGridViewController::detachTap(ZVVodInfoView& tile) { tile.removeTarget(this, ui::TouchUpInside); }

std::vector<std::shared_ptr<ZVVodInfoView>> ZVVodTileGridViewController::gridTiles() const {
    std::vector<std::shared_ptr<ZVVodInfoView>> out;
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
        for (const auto& c : v->subviews()) {
            auto tile = std::dynamic_pointer_cast<ZVVodInfoView>(c);
            // A matching tile is not searched further; other views are, so tiles nested in a
            // wrapper view are found too.
            if (tile && isGridTile(*tile)) out.push_back(tile);
            else walk(c);
        }
    };
    if (grid_) walk(grid_);
    return out;
}

void ZVVodTileGridViewController::onHitEditButton() {
    std::weak_ptr<ZVVodTileGridViewController> weak =
        std::static_pointer_cast<ZVVodTileGridViewController>(sharedController());
    ZVShakeAndDelateAnimaUtil::sharedSingleton()->beginEditMode(grid_, [weak](const ui::View& v) {
        auto s = weak.lock();
        return s && s->isGridTile(v);
    });
    navigationItem().setRightBarButtonItem(editStopButton);
}

void ZVVodTileGridViewController::onHitEditStopButton() {
    ZVShakeAndDelateAnimaUtil::sharedSingleton()->stopEditMode();
    navigationItem().setRightBarButtonItem(editButton);
}

// Without this, a tap on a shaking tile would still open it.
void ZVVodTileGridViewController::atomViewShakingStart() {
    for (const auto& t : gridTiles()) detachTap(*t);
}

void ZVVodTileGridViewController::atomViewShakingStop() {
    for (const auto& t : gridTiles()) {
        // Detaching first keeps a tile that still has its handler from getting a second one and
        // firing twice.
        detachTap(*t);
        attachTap(*t);
    }
}

void ZVVodTileGridViewController::backAction() {
    auto util = ZVShakeAndDelateAnimaUtil::sharedSingleton();
    util->stopEditMode();
    // Unregistered after edit mode has stopped, so the stop callback can still reach this screen.
    util->setDelegateShakeAndDelateAnima(nullptr);
    std::shared_ptr<ui::ViewController> holder = sharedController();
    // Inside a navigation controller, that controller is the one presented, so its presenter does
    // the dismissing.
    if (auto nav = navigationController()) holder = nav;
    if (holder->presentingViewController()) holder->presentingViewController()->dismissViewControllerAnimated(true);
}
