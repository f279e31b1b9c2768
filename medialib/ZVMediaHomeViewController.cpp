/*
 * Runs the media library screen: a two-page scroller with photo albums on the left and video
 * albums with download tiles on the right, kept in step with a switch strip. viewDidLoad builds
 * the pages; viewWillAppear then hands the pickers their navigation controller, reloads and
 * returns to the photo page. Download changes rebuild or update the tiles, whose tags give their
 * positions in arrDownloadShow_. An indexed push to the box stays pending until an answer, a
 * timeout or a newer push ends it through finishPush. Notification and download callbacks hop to
 * the main thread before touching views or push state.
 */
#include "medialib/ZVMediaHomeViewController.h"

#include <mutex>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVBackButton.h"
#include "foundation/ZVHudNotify.h"
#include "medialib/ZVGalleryPushFiles.h"
#include "medialib/ZVMediaTheme.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "screens/ZVScreens.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

// The static pointer owns the screen, so it outlives its presentations and keeps its state between
// them until resetForTests lets go.
std::shared_ptr<ZVMediaHomeViewController>& instance() {
    static std::shared_ptr<ZVMediaHomeViewController> screen;
    return screen;
}

// Accepts the answer as a string, a C string or a bool. The pointer form of any_cast gives null on
// another type instead of throwing, so the types can be tried in turn; a missing key or an unknown
// type counts as no. The text must be exactly YES, so "yes" is a refusal.
bool pushAnswerIsYes(const core::Notification& n) {
    auto it = n.userInfo.find("result");
    if (it == n.userInfo.end()) return false;
    if (auto s = std::any_cast<std::string>(&it->second)) return *s == "YES";
    if (auto c = std::any_cast<const char*>(&it->second)) return *c && std::string(*c) == "YES";
    if (auto b = std::any_cast<bool>(&it->second)) return *b;
    return false;
}

}  // namespace

// Creates the screen on first use and observes finished additions at once, so downloads added
// before the view is loaded are noticed too. The observer is added after creation because it needs
// a weak pointer to a shared object.
std::shared_ptr<ZVMediaHomeViewController> ZVMediaHomeViewController::sharedSingleton() {
    auto& screen = instance();
    if (screen) return screen;
    screen = ui::create<ZVMediaHomeViewController>();
    std::weak_ptr<ZVMediaHomeViewController> weak = screen;
    core::NotificationCenter::defaultCenter().addObserver(screen.get(), kNotiAddOneVodDownload,
                                                          [weak](const core::Notification&) {
                                                              // The download manager may post from its own queue; tiles
                                                              // are touched on the main thread only.
                                                              core::dispatch::main().async([weak] {
                                                                  if (auto s = weak.lock()) s->refreshDownloadViews();
                                                              });
                                                          });
    return screen;
}

// Asks without creating the screen, which sharedSingleton would do.
bool ZVMediaHomeViewController::exists() { return instance() != nullptr; }

void ZVMediaHomeViewController::resetForTests() {
    if (auto& screen = instance()) {
        // Removed while the pointer is still valid, as the observer is registered under it.
        core::NotificationCenter::defaultCenter().removeObserver(screen.get());
        screen.reset();
    }
}

ZVMediaHomeViewController::ZVMediaHomeViewController()
    : ZVUIViewController(ui::localized("媒体库"), "commen_media_library_1.png") {}

ZVMediaHomeViewController::~ZVMediaHomeViewController() {
    // Drops whatever is registered under this pointer, including the answer observer of a push
    // still pending.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVMediaHomeViewController::init() {
    ZVUIViewController::init();
    // An empty holder, so refreshDownloadViews can run before viewDidLoad replaces it with one of
    // the right size.
    scrvDownload = ui::create<ui::ScrollView>(ui::Rect{});
}

std::shared_ptr<ZVMediaHomeViewController> ZVMediaHomeViewController::self() {
    return std::static_pointer_cast<ZVMediaHomeViewController>(sharedController());
}

// Builds the strip, the pager and both pickers once. Lists are not loaded here; viewWillAppear
// does that after giving the pickers their navigation controller.
void ZVMediaHomeViewController::viewDidLoad() {
    ZVUIViewController::viewDidLoad();
    auto v = view();
    auto me = self();
    std::weak_ptr<ZVMediaHomeViewController> weak = me;
    // The screen's height as on the device, whatever frame the container gave the view.
    const double W = v->bounds().size.width;
    const double H = ui::Application::shared().screenBounds().size.height;

    installBackButton(*this);

    switcher_ = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{ui::localized("图片"), ui::localized("视频")}, W, kStripHeight,
        std::static_pointer_cast<ZVTopScrollSwitchDelegate>(me));
    if (switcher_->imgvBgAll) switcher_->imgvBgAll->setBackgroundColor(medialib::color("bgcolor_7"));
    if (switcher_->imgvSelected) switcher_->imgvSelected->setBackgroundColor(medialib::color("textcolor_8"));
    v->addSubview(switcher_);

    double stripHeight = switcher_->frame().size.height;
    // With a screen 568 high and a strip of 37 this leaves 568 - 37 - 48 - 44 - 20 = 419. The 48
    // is the tab bar's share, which fitPagesToTheBottomBar gives back when there is none.
    double pagedHeight = H - stripHeight - 48 - 44 - 20;
    paged_ = ui::create<ui::ScrollView>(ui::Rect{0, stripHeight, W, pagedHeight});
    // The cast by way of TableViewDelegate settles which scroll delegate part of this object the
    // pager calls; its calls arrive in scrollViewDidEndDecelerating.
    paged_->delegate =
        std::static_pointer_cast<ui::ScrollViewDelegate>(std::static_pointer_cast<ui::TableViewDelegate>(me));
    paged_->pagingEnabled = true;
    paged_->showsHorizontalScrollIndicator = false;
    // Two pages side by side: at a width of 320 the content is 640 wide and the video page starts
    // at x 320.
    paged_->setContentSize({W * 2, pagedHeight});
    v->addSubview(paged_);

    imagePicker_ = ui::create<ZVImagePickerView>(ui::Rect{0, 0, W, pagedHeight});
    imagePicker_->delegateImagePickerView = std::static_pointer_cast<ZVImagePickerViewDelegate>(me);
    imagePicker_->setBackgroundColor(ui::Color::clear());
    paged_->addSubview(imagePicker_);
    videoPicker_ = ui::create<ZVVideoPickerView>(ui::Rect{W, 0, W, pagedHeight});
    videoPicker_->delegateVideoPickerView = std::static_pointer_cast<ZVVideoPickerViewDelegate>(me);
    videoPicker_->setBackgroundColor(ui::Color::clear());
    paged_->addSubview(videoPicker_);

    // Not put on the screen's own view: the video picker's downloads row is
    // its only place, and until that row is laid out the tiles would lie over
    // the photo page.
    scrvDownload = ui::create<ui::ScrollView>(ui::Rect{0, 0, W, H - 46 - 48});

    core::NotificationCenter::defaultCenter().addObserver(this, kNotiAddOneVodDownload,
                                                          [weak](const core::Notification&) {
                                                              core::dispatch::main().async([weak] {
                                                                  if (auto s = weak.lock()) s->refreshDownloadViews();
                                                              });
                                                          });
    // Status changes of single downloads arrive through didDownloadStatusUpdate, while additions
    // come by the notification above.
    ZVDownloadManager::sharedSingleton()->setDelegate(std::static_pointer_cast<ZVDownloadManagerDelegate>(me));
}

// Puts the screen in its starting state at each appearance. The pages are fitted before anything
// scrolls, and the pickers get the navigation controller before rows can be tapped, since without
// one a tap opens no grid.
void ZVMediaHomeViewController::viewWillAppear(bool animated) {
    ZVUIViewController::viewWillAppear(animated);
    ui::Application::shared().setStatusBarStyle(2, false);
    setCurControllerImageAndColor();
    fitPagesToTheBottomBar();
    auto nav = navigationController();
    imagePicker_->setNavControllerPresent(nav);
    videoPicker_->setNavControllerPresent(nav);
    refreshDownloadViews();
    // Reloads the photo albums and scrolls to them; the strip is then set to match, because
    // scrolling from code does not move its marker here.
    onHitPictureButton();
    switcher_->setNameButtonSelectWithIndex(0);
    // An unselected button means tile editing was on when the screen was left. Passing it on takes
    // the closing branch, which selects it again.
    if (btnEdit_ && !btnEdit_->isSelected()) onHitDownloadDeleteButton(btnEdit_);
}

void ZVMediaHomeViewController::fitPagesToTheBottomBar() {
    // Presented from the personal centre there is no tab bar below: the pages
    // reach the bottom of the screen instead of stopping where it would begin.
    const double W = view()->bounds().size.width;
    const double H = ui::Application::shared().screenBounds().size.height;
    // Without a tab bar the pages gain 48: on a screen of 568 with a strip of 37 they become 467
    // high instead of 419.
    const double bottomBar = tabBarController() ? 48 : 0;
    const double height = H - switcher_->frame().size.height - bottomBar - 44 - 20;
    // The sum is formed in the same order as in viewDidLoad, so unchanged pages compare equal and
    // are not laid out again.
    if (paged_->frame().size.height == height) return;
    paged_->setFrame(ui::Rect{0, switcher_->frame().size.height, W, height});
    paged_->setContentSize({W * 2, height});
    imagePicker_->setFrame(ui::Rect{0, 0, W, height});
    videoPicker_->setFrame(ui::Rect{W, 0, W, height});
}

void ZVMediaHomeViewController::viewWillDisappear(bool animated) {
    ZVUIViewController::viewWillDisappear(animated);
    endEditMode();
    // The count is taken on the main thread and passed by value, so the background job never reads
    // arrImageViews. With 3 views it removes the files of indexes 0, 1 and 2.
    const long written = static_cast<long>(arrImageViews.size());
    if (written > 0)
        core::dispatch::global().async([written] {
            for (long i = 0; i < written; ++i) ZVPushImageUtil::sharedSingleton()->removeImageWithImageIndex(i);
        });
}

void ZVMediaHomeViewController::refreshThemeElement() {
    ZVUIViewController::refreshThemeElement();
    // The pickers exist only once the view is loaded. A skin change before that needs nothing
    // more, as viewWillAppear applies the colours itself.
    if (!isViewLoaded()) return;
    setCurControllerImageAndColor();
    refreshDownloadViews();
    imagePicker_->refreshGroupTableView();
}

void ZVMediaHomeViewController::setCurControllerImageAndColor() {
    view()->setBackgroundColor(medialib::color("color_bg_1"));
    // The refresh table under the pages is black by default; an empty photo page shows it.
    if (vTableView()) vTableView()->setBackgroundColor(medialib::color("color_bg_1"));
    // The button row is never made; should it be, it follows the skin too.
    auto pair = [](const std::shared_ptr<ui::Button>& b, const char* normal, const char* selected) {
        // Buttons that were never made are passed over, so the callers need no check of their own.
        if (!b) return;
        b->setBackgroundImage(medialib::image(normal), ui::StateNormal);
        b->setBackgroundImage(medialib::image(selected), ui::StateSelected);
    };
    pair(btPushImageTab, "search_bg_classificatytitle_left_1.png", "search_bg_classificatytitle_left_2.png");
    if (btPushImageTab) {
        btPushImageTab->setImage(medialib::image("ml_buttonpic_pic_1.png"), ui::StateNormal);
        btPushImageTab->setImage(medialib::image("ml_buttonpic_pic_2.png"), ui::StateSelected);
    }
    pair(btDownloadTab, "search_bg_classificatytitle_right_1.png", "search_bg_classificatytitle_right_2.png");
    if (btDownloadTab) {
        btDownloadTab->setImage(medialib::image("ml_buttonpic_video_1.png"), ui::StateNormal);
        btDownloadTab->setImage(medialib::image("ml_buttonpic_video_2.png"), ui::StateSelected);
    }
    if (cellLine) cellLine->setImage(medialib::image("live_line_leftright_1.png"));
    if (btDownloadDelete) {
        btDownloadDelete->setBackgroundImage(medialib::image("ml_button_trash.png"), ui::StateNormal);
        btDownloadDelete->setImage(medialib::image("ml_buttonpic_trash.png"), ui::StateNormal);
        btDownloadDelete->setImage(medialib::image("ml_buttonpic_trash_2.png"), ui::StateSelected);
    }
}

// ---- the full-screen picture ----------------------------------------------------

ui::Rect ZVMediaHomeViewController::selectRectInWindow() const {
    if (!imgvSelect) return {};
    return imgvSelect->convertRectToView(imgvSelect->bounds(), nullptr);
}

// Lays a dimmed overlay over the window and grows the picture from its thumbnail to nearly full
// width. The overlay closes on a tap, and sends the picture to the box on a two-finger upward
// swipe or from the side bar.
void ZVMediaHomeViewController::fullScreenImageShow(const ui::ImagePtr& image) {
    auto& app = ui::Application::shared();
    // Grown out of the thumbnail's window; without one the key window holds it.
    std::shared_ptr<ui::Window> host = imgvSelect ? imgvSelect->window() : nullptr;
    if (!host) host = app.keyWindow();
    // Checked before the status bar is hidden, so a call that shows nothing leaves the screen as
    // it was.
    if (!host || !image) return;
    app.setStatusBarHidden(true, true);
    const ui::Rect screen = app.screenBounds();
    const double ow = screen.size.width, oh = screen.size.height;
    std::weak_ptr<ZVMediaHomeViewController> weak = self();
    auto overlay = ui::create<ui::View>(screen);
    overlay->setBackgroundColor(ui::Color::white(0, 0.7));
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // shouldReceiveTouch keeps this tap off the side bar's buttons; otherwise pressing one would
    // also close the picture.
    tap->delegate = std::static_pointer_cast<ui::GestureRecognizerDelegate>(self());
    // The overlay is held by this screen, so a strong pointer in its recogniser would make the two
    // keep each other alive.
    tap->addTarget(this, [weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->hiddenViewAnimation();
    });
    overlay->addGestureRecognizer(tap);

    constexpr double kBarWidth = 52, kBarHeight = 170, kButtonHeight = 85;
    auto bar = ui::create<ui::ImageView>(ui::Rect{0, oh * 0.5 - kBarHeight / 2, kBarWidth, kBarHeight});
    bar->setImage(medialib::image("play_bg_sidebar.png"));
    bar->setUserInteractionEnabled(true);
    // Makes one bar button. The action is copied into the target because the button outlives this
    // call.
    auto button = [&](const char* normal, const char* highlighted, double centreY, std::function<void()> action) {
        auto b = ui::create<ui::Button>(ui::Rect{0, 0, kBarWidth, kButtonHeight});
        b->setImage(medialib::image(normal), ui::StateNormal);
        b->setImage(medialib::image(highlighted), ui::StateHighlighted);
        b->setCenter({kBarWidth * 0.5, centreY});
        b->addTarget(
            this, [action](ui::Control&) { action(); }, ui::TouchUpInside);
        bar->addSubview(b);
    };
    // In a bar of 170 the centres come to about 118 for the push button and 52 for help, so help
    // sits above it.
    button("play_sidebar_throwpic_1.png", "play_sidebar_throwpic_2.png", kBarHeight * 2 / 3 + 5, [weak] {
        if (auto s = weak.lock()) s->sendPushImageCommend();
    });
    button("play_sidebar_help_1.png", "play_sidebar_help_2.png", kBarHeight / 3 - 5, [weak] {
        if (auto s = weak.lock()) s->onHitPushImageHelpButton();
    });
    overlay->addSubview(bar);
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
    swipe->direction = ui::SwipeUp;
    swipe->numberOfTouchesRequired = 2;
    swipe->addTarget(this, [weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->sendPushImageCommend();
    });
    overlay->addGestureRecognizer(swipe);

    auto picture = ui::create<ui::ImageView>(selectRectInWindow());
    // The tag is how sendPushImageCommend and hiddenViewAnimation find the picture again among the
    // overlay's subviews.
    picture->setTag(kFullScreenImageTag);
    picture->setContentMode(ui::ContentMode::ScaleAspectFit);
    picture->setImage(image);
    overlay->addSubview(picture);
    const auto device = core::device();
    // Covers the whole screen and is added last, so it lies over picture and bar when shown.
    imgvPhshImageHelp = ui::create<ui::ImageView>(screen);
    imgvPhshImageHelp->setImage(medialib::image(medialib::helpImageName(device.screenHeight, device.scale)));
    imgvPhshImageHelp->setHidden(true);
    overlay->addSubview(imgvPhshImageHelp);
    viewFullScreen = overlay;
    host->addSubview(overlay);
    // The picture keeps the screen's proportions and leaves room for the push button below it.
    double W = ow - 10, H = W * oh / ow;
    // On a screen of 320 by 568, W starts at 310 and H at about 550. The limit is 568 - 85 - 20 =
    // 463, so H becomes 463 and W about 261. The frame then starts near x 30, y 32.5, the last 20
    // of its formula moving it up.
    const double limit = oh - kButtonHeight - 20;
    if (H > limit) {
        H = limit;
        W = H * ow / oh;
    }
    ui::View::animate(kFullScreenSeconds, [&] { picture->setFrame({ow / 2 - W / 2, oh / 2 - H / 2 - 20, W, H}); });
}

// Sends the picture of the full-screen overlay; pushes by index from a grid go through
// sendPushImageCommendWithImageIndex instead. Without a box address it only starts the search for
// one and writes no file.
void ZVMediaHomeViewController::sendPushImageCommend() {
    const std::string box = ZVBoxInUse::shared()->address().value_or("");
    if (box.empty()) {
        askForBox();
        return;
    }
    auto picture = viewFullScreen
                       ? std::dynamic_pointer_cast<ui::ImageView>(viewFullScreen->viewWithTag(kFullScreenImageTag))
                       : nullptr;
    // The box fetches the picture from the push server: it is written there first.
    if (picture && picture->image()) ZVPushImageUtil::sharedSingleton()->cpoyImageToDirImage(picture->image());
    ZVPushImageUtil::sharedSingleton()->sendPushImageCommendWithHostIp(box);
}

void ZVMediaHomeViewController::onHitPushImageHelpButton() {
    if (imgvPhshImageHelp && imgvPhshImageHelp->isHidden()) imgvPhshImageHelp->setHidden(false);
}

// Closes one layer per tap: the help image first, if it shows, and the picture only with the next
// tap.
void ZVMediaHomeViewController::hiddenViewAnimation() {
    if (!viewFullScreen) return;
    if (imgvPhshImageHelp && !imgvPhshImageHelp->isHidden()) {
        imgvPhshImageHelp->setHidden(true);
        return;
    }
    ui::Application::shared().setStatusBarHidden(false, true);
    if (auto picture = viewFullScreen->viewWithTag(kFullScreenImageTag)) {
        // Worked out again rather than remembered, so the picture shrinks to where the thumbnail
        // is now.
        const ui::Rect back = selectRectInWindow();
        ui::View::animate(kFullScreenSeconds, [&] { picture->setFrame(back); });
    }
    std::weak_ptr<ZVMediaHomeViewController> weak = self();
    // The overlay is removed only after the time the shrinking takes; removing it at once would
    // cut the animation off.
    core::dispatch::after(kFullScreenSeconds, core::dispatch::main(), [weak] {
        if (auto s = weak.lock()) s->hiddenView();
    });
}

void ZVMediaHomeViewController::hiddenView() {
    // Two quick taps can schedule this twice; the second call finds no overlay and skips the
    // removal.
    if (viewFullScreen) {
        viewFullScreen->setHidden(true);
        viewFullScreen->removeFromSuperview();
        viewFullScreen = nullptr;
    }
    isImageIconSelected = false;
}

bool ZVMediaHomeViewController::shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch) {
    // The touch may land on a view inside a button, so the parents are searched as well. One
    // button on the way up is enough to refuse the touch.
    for (auto v = touch.view.lock(); v; v = v->superview())
        if (std::dynamic_pointer_cast<ui::Button>(v)) return false;
    return true;
}

void ZVMediaHomeViewController::showRefreshImageLoading() {
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHuaInView(ui::localized(kLoadingText), imagePicker_, 30);
}

void ZVMediaHomeViewController::hideLoading() { ZVHudNotify::sharedSingleton()->hideHudNotify(); }

void ZVMediaHomeViewController::backAction() { dismissViewControllerAnimated(true); }

// Reloads the albums before scrolling, so the page shows current rows as it comes in. The strip,
// viewWillAppear and no swipe lead here.
void ZVMediaHomeViewController::onHitPictureButton() {
    imagePicker_->refreshGroupTableView();
    paged_->setContentOffset({imagePicker_->frame().origin.x, 0}, true);
}

void ZVMediaHomeViewController::onHitVideoButton() {
    videoPicker_->refreshGroupTableView();
    paged_->setContentOffset({videoPicker_->frame().origin.x, 0}, true);
}

void ZVMediaHomeViewController::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&, int index) {
    if (index == 0) onHitPictureButton();
    if (index == 1) onHitVideoButton();
}

void ZVMediaHomeViewController::scrollViewDidEndDecelerating(ui::ScrollView& sv) {
    // The inherited table reports through the same method, and its scrolling belongs to the base
    // class.
    if (&sv != paged_.get()) {
        ZVUIViewController::scrollViewDidEndDecelerating(sv);
        return;
    }
    // The cast drops the fraction: at a width of 320 an offset of 320 gives page 1, and 319 still
    // gives 0.
    int page = static_cast<int>(sv.contentOffset().x / view()->bounds().size.width);
    switcher_->setNameButtonSelectWithIndex(page);
    // A swipe to the videos reloads them just as the strip's button does; a swipe back to the
    // photos only moves the strip.
    if (page == 1) onHitVideoButton();
}

// ---- download tiles ------------------------------------------------------------

std::vector<ZVDownloadTilePtr> ZVMediaHomeViewController::tiles() const {
    std::vector<ZVDownloadTilePtr> out;
    // The scroll view may hold other subviews, so only real tiles are collected. The result is a
    // separate list, which lets callers remove tiles while looping over it.
    for (const auto& v : scrvDownload->subviews())
        if (auto t = std::dynamic_pointer_cast<ZVDownloadTile>(v)) out.push_back(t);
    return out;
}

// Rebuilds all tiles from the download manager's list. Tags and arrDownloadShow_ are renewed
// together, because the status and editing methods turn a tag back into a list position.
void ZVMediaHomeViewController::refreshDownloadViews() {
    auto list = ZVDownloadManager::sharedSingleton()->getVodDownloadList();
    // Reversed, so the last entry of the manager's list comes first on the screen.
    arrDownloadShow_.assign(list.rbegin(), list.rend());
    for (const auto& tile : tiles()) {
        // A tile stops observing before it is dropped, so a later notification cannot reach one
        // that is no longer shown.
        tile->removeNotificationObserverInView();
        tile->removeFromSuperview();
    }
    if (!arrDownloadShow_.empty()) {
        double bottom = 0;
        for (size_t i = 0; i < arrDownloadShow_.size(); ++i) {
            const auto& item = arrDownloadShow_[i];
            auto tile = ui::create<ZVDownloadTile>(item);
            tile->setTag(kTileTagBase + static_cast<int>(i));
            tile->setImageWithProgramImageUrl(item->posterUrl.value_or(""));
            // Only a complete download can be tapped to play; the others get their tap when
            // didDownloadStatusUpdate reports them downloaded.
            if (item->downloadProgress == 1.0) addTouchEventInDownloadVodView(tile);
            ui::Size size = tile->frame().size;
            // Three tiles to a row. For i = 4 the column is 1 and the row 1, so with tiles 100
            // wide and a gap of 5 the tile stands at x = 1 * 105 + 5 = 110 and y = one tile
            // height.
            tile->setFrame(ui::Rect{static_cast<double>(i % 3) * (size.width + kTileGap) + kTileGap,
                                    static_cast<double>(i / 3) * size.height, size.width, size.height});
            scrvDownload->addSubview(tile);
            bottom = tile->frame().origin.y + size.height;
        }
        ui::Rect f = scrvDownload->frame();
        scrvDownload->setContentSize({f.size.width, bottom});
        // The view grows to its full content, since the video table does the scrolling and takes
        // the row's height from this view. Seven tiles fill three rows, so the height is three
        // tiles.
        f.size.height = bottom;
        scrvDownload->setFrame(f);
    }
    // Comes last, so the picker measures the new height. There is no picker yet when a download is
    // added before the view loads.
    if (videoPicker_) videoPicker_->refreshVideoPickerDownloadScrollView();
}

// Updates the one tile concerned instead of rebuilding them all. A call from another thread is
// repeated on the main thread, with the item kept alive by the capture.
void ZVMediaHomeViewController::didDownloadStatusUpdate(const ZVVodDownloadItemPtr& item) {
    if (!item) return;
    if (!core::dispatch::isMainThread()) {
        std::weak_ptr<ZVMediaHomeViewController> weak = self();
        core::dispatch::main().async([weak, item] {
            if (auto s = weak.lock()) s->didDownloadStatusUpdate(item);
        });
        return;
    }
    for (size_t i = 0; i < arrDownloadShow_.size(); ++i) {
        if (arrDownloadShow_[i]->programItemID != item->programItemID) continue;
        // The position in the list leads to the tile by its tag, the reverse of what
        // atomViewShakingStop does.
        auto tile =
            std::dynamic_pointer_cast<ZVDownloadTile>(scrvDownload->viewWithTag(kTileTagBase + static_cast<int>(i)));
        if (tile) {
            tile->setButtonShowWithDownloadStatus(item->downloadStatus);
            if (item->downloadStatus == ZVVodDownloadStatusDownloaded) addTouchEventInDownloadVodView(tile);
        }
        break;
    }
}

void ZVMediaHomeViewController::addTouchEventInDownloadVodView(const ZVDownloadTilePtr& tile) {
    std::weak_ptr<ZVMediaHomeViewController> weak = self();
    // Taken off first, because the same tile can come here more than once, and a second target
    // would open the player twice for one tap.
    tile->removeTarget(this, ui::TouchUpInside);
    tile->addTarget(
        this,
        [weak](ui::Control& sender) {
            auto s = weak.lock();
            if (auto t = dynamic_cast<ZVDownloadTile*>(&sender); s && t) s->onHitDownloadView(*t);
        },
        ui::TouchUpInside);
}

void ZVMediaHomeViewController::removeTouchEventInDownloadVodView(const ZVDownloadTilePtr& tile) {
    tile->removeTarget(this, ui::TouchUpInside);
}

// Plays the downloaded file by giving the item a movieUrl that points to the local copy. The item
// is shared with the download list, so the change is seen there too.
void ZVMediaHomeViewController::onHitDownloadView(ZVDownloadTile& tile) {
    auto item = tile.getVodDownloadItemInCurView();
    if (!item) return;
    core::Json url = core::Json::object();
    // The local path is filed under the first supported resolution: with a first key "A" the
    // result is {"A": path}. Without a usable preference movieUrl becomes an empty object.
    if (auto resolutions = ZVPreferenceUtil::getGlobalDictKey(zvpref::kSupportedResolution);
        resolutions && resolutions->is_object() && !resolutions->empty())
        url[resolutions->begin().key()] = item->movieLocalPath;
    item->movieUrl = url;
    auto player = ZVScreens::open().player();
    if (!player) return;
    player->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime({item}, 0, 0.0, nullptr, self());
    presentViewController(player->controller(), false);
}

// ---- edit mode -----------------------------------------------------------------

void ZVMediaHomeViewController::videoPickerView_onHitEditButtonForDownloadVod(ZVVideoPickerView&,
                                                                              const std::shared_ptr<ui::Button>& b) {
    // Remembered so that viewWillAppear can bring the button back to its resting state after the
    // screen was left during editing.
    btnEdit_ = b;
    onHitDownloadDeleteButton(b);
}

// Toggles tile editing by the button's state: selected means at rest, so a tap then starts editing
// and clears it. An unselected or null button ends editing.
void ZVMediaHomeViewController::onHitDownloadDeleteButton(const std::shared_ptr<ui::Button>& button) {
    auto util = ZVShakeAndDelateAnimaUtil::sharedSingleton();
    if (button && button->isSelected()) {
        // Set before editing begins, so callbacks made while it starts already reach this screen.
        util->setDelegateShakeAndDelateAnima(std::static_pointer_cast<ZVShakeAndDelateAnimaDelegate>(self()));
        util->beginEditMode<ZVDownloadTile>(scrvDownload);
        button->setSelected(false);
        return;
    }
    util->setDelegateShakeAndDelateAnima(nullptr);
    util->stopEditMode();
    if (button) button->setSelected(true);
    // Fresh tiles come with their taps in place, so nothing depends on atomViewShakingStop once
    // the delegate is cleared.
    refreshDownloadViews();
}

// Ends editing without touching the button. Its unselected state stays behind as the sign that
// viewWillAppear looks for.
void ZVMediaHomeViewController::endEditMode() {
    auto util = ZVShakeAndDelateAnimaUtil::sharedSingleton();
    util->setDelegateShakeAndDelateAnima(nullptr);
    util->stopEditMode();
    refreshDownloadViews();
}

void ZVMediaHomeViewController::atomViewShakingStart() {
    // While the tiles shake, a touch must not start the player.
    for (const auto& tile : tiles()) removeTouchEventInDownloadVodView(tile);
}

void ZVMediaHomeViewController::atomViewShakingStop() {
    for (const auto& tile : tiles()) {
        // With tag kTileTagBase + 2 the position is 2. Tags below the base or past the end of the
        // list belong to no item and are left without a tap.
        int position = tile->tag() - kTileTagBase;
        if (tile->tag() < kTileTagBase || position >= static_cast<int>(arrDownloadShow_.size())) continue;
        if (arrDownloadShow_[static_cast<size_t>(position)]->downloadProgress == 1.0)
            addTouchEventInDownloadVodView(tile);
    }
}

// Deletes the download behind a tile and announces it under a name made from its id: id "42" posts
// "42_" followed by kNotiStatusDelete. The local pointer keeps the item readable after the manager
// has dropped it.
void ZVMediaHomeViewController::onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) {
    auto tile = std::dynamic_pointer_cast<ZVDownloadTile>(atomView);
    if (!tile) return;
    auto item = tile->getVodDownloadItemInCurView();
    if (!item) return;
    ZVDownloadManager::sharedSingleton()->deleteDownloadItem(item);
    core::NotificationCenter::defaultCenter().post(item->programItemID.value_or("") + "_" + kNotiStatusDelete);
}

// ---- push ----------------------------------------------------------------------

void ZVMediaHomeViewController::imagePickerView_shouleSendPushImageCommendWithIndex(ZVImagePickerView&, long index) {
    sendPushImageCommendWithImageIndex(index);
}

// Pushes the picture already written for this index and follows the push to its end. The checks
// for box and file come first, so a push that cannot start leaves an earlier pending one
// undisturbed.
void ZVMediaHomeViewController::sendPushImageCommendWithImageIndex(long index) {
    std::string box = ZVBoxInUse::shared()->address().value_or("");
    if (box.empty()) {
        noBox(index);
        return;
    }
    std::string file = core::files::join(ZVPushImageUtil::imageDir(), ZVPushImageUtil::pageFileName(index));
    if (!core::files::exists(file)) {
        // Nothing the box could fetch: say so instead of sending a dead URL.
        ZVHudNotify::sharedSingleton()->showStrMesgInTimes(ui::localized("暂不支持切屏"), kPushNoticeSeconds);
        return;
    }
    // Only the newest push waits for its answer.
    if (pushPending_) finishPush({});
    // Set before the command goes out, because answer and timeout act only while a push is
    // pending.
    pushPending_ = index;
    ZVGalleryPushFiles::shared().beginPush(index);
    std::weak_ptr<ZVMediaHomeViewController> weak = self();
    // Observed before sending, so a quick answer is not missed. The answer is read where it
    // arrives, and only the resulting bool travels to the main thread.
    core::NotificationCenter::defaultCenter().addObserver(this, ZVUdpUtil::kPushScreenResp,
                                                          [weak](const core::Notification& n) {
                                                              bool yes = pushAnswerIsYes(n);
                                                              core::dispatch::main().async([weak, yes] {
                                                                  if (auto s = weak.lock(); s && s->pushPending_)
                                                                      s->finishPush(yes ? "切屏成功" : "暂不支持切屏");
                                                              });
                                                          });
    // A box that refuses answers nothing at all.
    pushTimeout_ = core::RunLoop::main().schedule(ZVUdpUtil::kReplyTimeout, false, [weak](core::Timer&) {
        // Whichever comes first, answer or timeout, clears pushPending_; the other then finds
        // nothing to finish.
        if (auto s = weak.lock(); s && s->pushPending_) s->finishPush("暂不支持切屏");
    });
    ZVPushImageUtil::sharedSingleton()->sendPushImageCommendWithHostIpWihtImageIndex(box, index);
    // The push may already be over when the send returns, and a spinner shown then would have
    // nothing to take it down. A notice already on the screen is not replaced.
    if (pushPending_ && *pushPending_ == index && !ZVHudNotify::sharedSingleton()->currentHud())
        ZVHudNotify::sharedSingleton()->showStrMesgWithJuHuaInView("", ui::Application::shared().keyWindow(), 0);
}

// The single way out of a pending push, for success, refusal, timeout and replacement alike. An
// empty notice ends it silently, as when a newer push takes over.
void ZVMediaHomeViewController::finishPush(const std::string& notice) {
    if (!pushPending_) return;
    long index = *pushPending_;
    // The index is copied and the state cleared first, so a second call made during the clean-up
    // returns at once.
    pushPending_.reset();
    // Removed by name, since the observer for added downloads is registered under the same pointer
    // and has to stay.
    core::NotificationCenter::defaultCenter().removeObserver(this, ZVUdpUtil::kPushScreenResp);
    if (pushTimeout_) {
        pushTimeout_->invalidate();
        pushTimeout_.reset();
    }
    auto hud = ZVHudNotify::sharedSingleton();
    hud->hideHudNotify();
    if (!notice.empty()) hud->showStrMesgInTimes(ui::localized(notice), kPushNoticeSeconds);
    ZVGalleryPushFiles::shared().endPush(index);
}

void ZVMediaHomeViewController::noBox(long index) {
    // No box, no published picture: the file written for this push goes again.
    ZVGalleryPushFiles::shared().removeNow(index);
    askForBox();
}

// Starts a search for a box and tells the user, each at most once per receive window, however
// often a push is tried. If the window were 5 seconds, calls at 0, 3 and 6 would act at 0 and 6.
// The first call always acts, as both times are still unset.
void ZVMediaHomeViewController::askForBox() {
    double now = core::RunLoop::main().now();
    if (!lastDiscovery_ || now - *lastDiscovery_ >= ZVUdpUtil::kReceiveWindow) {
        lastDiscovery_ = now;
        ZVBoxInUse::shared()->startDiscovery();
    }
    if (!lastPrompt_ || now - *lastPrompt_ >= ZVUdpUtil::kReceiveWindow) {
        lastPrompt_ = now;
        ZVHudNotify::sharedSingleton()->showStrMesgInTimes(ui::localized(kNoBoxText), kNoBoxNoticeSeconds);
    }
}
