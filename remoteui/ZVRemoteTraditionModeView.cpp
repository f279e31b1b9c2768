/*
 * Builds the button page of the remote from a table of keys: three pages that scroll sideways
 * above a fixed bottom bar. Each table row gives a key's name, delegate method, page, frame and
 * pictures, and one loop turns the rows into buttons, so that buttons_ and keys_ share their
 * indexes. A press goes through report to the weakly held delegate. Typing a message lifts the
 * whole view and shows a cover, and hidekeyboardResumeFrame undoes both. The service list is
 * fetched on a background queue and turned into tiles on the main one, and it is kept so that a
 * theme change can rebuild them.
 */
#include "remoteui/ZVRemoteTraditionModeView.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZVShapedButton.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVSystemUtil.h"

namespace {

using D = ZVRemoteTraditionModeDelegate;

// Height kept free below the pages: a 2-high divider and the 80-high bar.
constexpr double kBottomBar = 82;
constexpr double kPadSize = 214;
constexpr double kPadTop = 10;

// The main screen's mode is 640 × 1136 pixels (the 4-inch phones).
bool tallPhone() {
    // Compares pixels, not points: a screen of 320 × 568 at scale 2 gives 640 × 1136 and matches.
    auto d = core::device();
    return d.screenWidth * d.scale == 640 && d.screenHeight * d.scale == 1136;
}

// A null name stands for a key without a picture in that state and gives a null image without
// asking the theme.
ui::ImagePtr themed(const char* name) { return name ? UIImage_ZVThemeManager::ZVimageNamed(name) : nullptr; }

}  // namespace

double ZVRemoteTraditionModeView::typingRaise() { return tallPhone() ? 30 : 65; }
// The rows are 64 high, so they start 89 apart on the tall phone and 71 apart elsewhere. The
// fourth row then ends at 341 or 287.
double ZVRemoteTraditionModeView::numberRowGap() { return tallPhone() ? 25 : 7; }

void ZVRemoteTraditionModeView::init() {
    ui::View::init();
    // The resting frame, taken before anything can raise the view. isRaised measures against it.
    rectFrameOrginal_ = frame();
    setAllAtomViews();
}

// Fills keys_ only; the buttons are made from it later. Frames are relative to the page a key goes
// on, or to the bottom bar for page 0.
void ZVRemoteTraditionModeView::buildKeys() {
    const double W = bounds().width();
    const double P = bounds().height() - kBottomBar;
    // Page 1: the circular pad and the keys around it.
    const double padX = (W - kPadSize) / 2, padY = kPadTop;
    const double padRight = padX + kPadSize, padBottom = padY + kPadSize;
    // Centres the 67-high row between y = 214, where the Menu and Exit keys end, and the page's
    // bottom. With P = 400 the row runs from 273.5 to 340.5.
    const double channelY = (kPadSize + P) / 2 - 67.0 / 2;
    // Page 2: three columns, rows 64 + g apart.
    const double col[3] = {23, W / 2 - 32, W - 87};
    // The step is the key height plus the gap. With W = 320 the columns start at 23, 128 and 233,
    // which leaves 23 free at both edges.
    const double rowStep = 64 + numberRowGap();
    auto num = [&](int row, int column) { return ui::Rect(col[column], 10 + row * rowStep, 64, 64); };
    // Page 3: the extras row, the message box, the colour row.
    const double boxY = 17 + 64 + (tallPhone() ? 41 : 26);
    // Puts the colour row around the middle of the space below the message box, which is 89 high.
    // With boxY = 122 and P = 400 the middle is 305.5, so the 64-high keys start at 265.5. boxY
    // has to match the value that setAllAtomViews gives the box.
    const double colourY = (boxY + 89 + P) / 2 - 40;
    auto extra = [](int i) { return ui::Rect(9 + i * (64 + 15), 17, 64, 64); };
    auto colour = [&](int i) { return ui::Rect(14 + i * (64 + 12), colourY, 64, 64); };

    // The fields are the name, the delegate method, the page (0 for the bottom bar), the frame,
    // the normal and highlighted pictures, and whether the key is a ZVShapedButton. The arrows
    // have no normal picture, so the pad image under them shows until they are pressed; the colour
    // keys have no highlighted one. Names must differ, since button() returns the first match.
    keys_ = {
        {"Mute",
         &D::onHitMuteInTraditionMode,
         0,
         {19, 4, 64, 64},
         "remote_button_mute_1.png",
         "remote_button_mute_2.png",
         true},
        {"VolumeDecrease",
         &D::onHitVolumeDecreaseInTraditionMode,
         0,
         {19 + 64 + 25, 11, 95, 50},
         "remote_button_volumedecrease_1.png",
         "remote_button_volumedecrease_2.png",
         true},
        {"VolumeIncrease",
         &D::onHitVolumeIncreaseInTraditionMode,
         0,
         {19 + 64 + 25 + 95, 11, 95, 50},
         "remote_button_volumeincrease_1.png",
         "remote_button_volumeincrease_2.png",
         true},
        // In the order the pad is built: the centre key, the arrows, the
        // corner keys, the channel row (a later key lies over an earlier one).
        {"Confirm",
         &D::onHitConfirmInTraditionMode,
         1,
         {W / 2 - 48, padY + kPadSize / 2 - 48, 96, 96},
         "remote_button_ok_1.png",
         "remote_button_ok_2.png",
         true},
        {"Left",
         &D::onHitLeftInTraditionMode,
         1,
         {padX, padY + (kPadSize - 152) / 2, 67, 152},
         nullptr,
         "remote_button_arrowleft_2.png",
         true},
        {"Right",
         &D::onHitRightInTraditionMode,
         1,
         {padRight - 67, padY + (kPadSize - 152) / 2, 67, 152},
         nullptr,
         "remote_button_arrowright_2.png",
         true},
        {"Up",
         &D::onHitUpInTraditionMode,
         1,
         {padX + (kPadSize - 152) / 2, padY, 152, 67},
         nullptr,
         "remote_button_arrowup_2.png",
         true},
        {"Down",
         &D::onHitDownInTraditionMode,
         1,
         {padX + (kPadSize - 152) / 2, padBottom - 67, 152, 67},
         nullptr,
         "remote_button_arrowdown_2.png",
         true},
        {"Home",
         &D::onHitHomeInTraditionMode,
         1,
         {padX - 37.5, padY + 10, 75, 72},
         "remote_button_home_1.png",
         "remote_button_home_2.png",
         true},
        {"Menu",
         &D::onHitMenuInTraditionMode,
         1,
         {padX - 37.5, padBottom - 10 - 72, 75, 72},
         "remote_button_menu_1.png",
         "remote_button_menu_2.png",
         true},
        {"Return",
         &D::onHitReturnInTraditionMode,
         1,
         {padRight - 37.5, padY + 10, 75, 72},
         "remote_button_return_1.png",
         "remote_button_return_2.png",
         true},
        {"Exit",
         &D::onHitExitInTraditionMode,
         1,
         {padRight - 37.5, padBottom - 10 - 72, 75, 72},
         "remote_button_exit_1.png",
         "remote_button_exit_2.png",
         true},
        {"ChannelSub",
         &D::onHitChannelSubInTraditionMode,
         1,
         {W / 2 - 88, channelY, 88, 67},
         "remote_button_channelprevious_1.png",
         "remote_button_channelprevious_2.png",
         true},
        {"ChannelAdd",
         &D::onHitChannelAddInTraditionMode,
         1,
         {W / 2, channelY, 88, 67},
         "remote_button_channelnext_1.png",
         "remote_button_channelnext_2.png",
         true},
        {"Num1", &D::onHitNum1InTraditionMode, 2, num(0, 0), "remote_button_number1_1.png",
         "remote_button_number1_2.png", false},
        {"Num2", &D::onHitNum2InTraditionMode, 2, num(0, 1), "remote_button_number2_1.png",
         "remote_button_number2_2.png", false},
        {"Num3", &D::onHitNum3InTraditionMode, 2, num(0, 2), "remote_button_number3_1.png",
         "remote_button_number3_2.png", false},
        {"Num4", &D::onHitNum4InTraditionMode, 2, num(1, 0), "remote_button_number4_1.png",
         "remote_button_number4_2.png", false},
        {"Num5", &D::onHitNum5InTraditionMode, 2, num(1, 1), "remote_button_number5_1.png",
         "remote_button_number5_2.png", false},
        {"Num6", &D::onHitNum6InTraditionMode, 2, num(1, 2), "remote_button_number6_1.png",
         "remote_button_number6_2.png", false},
        {"Num7", &D::onHitNum7InTraditionMode, 2, num(2, 0), "remote_button_number7_1.png",
         "remote_button_number7_2.png", false},
        {"Num8", &D::onHitNum8InTraditionMode, 2, num(2, 1), "remote_button_number8_1.png",
         "remote_button_number8_2.png", false},
        {"Num9", &D::onHitNum9InTraditionMode, 2, num(2, 2), "remote_button_number9_1.png",
         "remote_button_number9_2.png", false},
        {"NumX", &D::onHitNumXInTraditionMode, 2, num(3, 0), "remote_button_numberx_1.png",
         "remote_button_numberx_2.png", false},
        {"Num0", &D::onHitNum0InTraditionMode, 2, num(3, 1), "remote_button_number0_1.png",
         "remote_button_number0_2.png", false},
        {"NumJ", &D::onHitNumJInTraditionMode, 2, num(3, 2), "remote_button_numberj_1.png",
         "remote_button_numberj_2.png", false},
        {"Tv", &D::onHitTvInTraditionMode, 3, extra(0), "remote_button_tv_1.png", "remote_button_tv_2.png", false},
        {"Information", &D::onHitInformationInTraditionMode, 3, extra(1), "remote_button_information_1.png",
         "remote_button_information_2.png", false},
        {"Email", &D::onHitEmailInTraditionMode, 3, extra(2), "remote_button_email_1.png", "remote_button_email_2.png",
         false},
        {"Favourite", &D::onHitFavouriteInTraditionMode, 3, extra(3), "remote_button_favourite_1.png",
         "remote_button_favourite_2.png", false},
        {"Red", &D::onHitRedInTraditionMode, 3, colour(0), "remote_button_colorred.png", nullptr, false},
        {"Green", &D::onHitGreenInTraditionMode, 3, colour(1), "remote_button_colorgreen.png", nullptr, false},
        {"Yellow", &D::onHitYellowInTraditionMode, 3, colour(2), "remote_button_coloryellow.png", nullptr, false},
        {"Blue", &D::onHitBlueInTraditionMode, 3, colour(3), "remote_button_colorblue.png", nullptr, false},
    };
    (void)boxY;
}

// Meant to run once, from init, because it appends to pages_ and buttons_. The order matters: keys
// need their page, page 3's keys need the cover they go under, and the theme step at the end uses
// nearly all of these views.
void ZVRemoteTraditionModeView::setAllAtomViews() {
    const double W = bounds().width();
    const double H = bounds().height();
    const double P = H - kBottomBar;
    std::weak_ptr<ZVRemoteTraditionModeView> weak = std::static_pointer_cast<ZVRemoteTraditionModeView>(shared());

    scroll_ = ui::create<ZVHitFirstUIScrollView>(ui::Rect(0, 0, W, P));
    scroll_->pagingEnabled = true;
    scroll_->bounces = false;
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->setContentSize({3 * W, P});
    // The pointer is cast down to this class first, as the delegate interface is reached from here
    // and not from the base view.
    scroll_->delegate =
        std::static_pointer_cast<ui::ScrollViewDelegate>(std::static_pointer_cast<ZVRemoteTraditionModeView>(shared()));
    addSubview(scroll_);
    for (int i = 0; i < 3; ++i) {
        auto page = ui::create<ui::View>(ui::Rect(i * W, 0, W, P));
        page->setBackgroundColor(ui::Color::clear());
        scroll_->addSubview(page);
        pages_.push_back(page);
    }

    // Added to the view and not to the scroll view, so the dots stay in place while the pages
    // move.
    pageControl_ = ui::create<ZVPageControl>(ui::Rect((W - 60) / 2, P - 20, 60, 20));
    pageControl_->setNumberOfPages(3);
    pageControl_->setCurrentPage(0);
    pageControl_->addTarget(
        this,
        [weak](ui::Control& c) {
            if (auto self = weak.lock())
                self->pageControlDidStopAtIndex(static_cast<ui::PageControl&>(c).currentPage());
        },
        ui::ValueChanged);
    addSubview(pageControl_);

    padImage_ = ui::create<ui::ImageView>(ui::Rect((W - kPadSize) / 2, kPadTop, kPadSize, kPadSize));
    pages_[0]->addSubview(padImage_);

    // With H = 480 the divider covers 398 to 400 and the bar covers 400 to 480.
    divider_ = ui::create<ui::ImageView>(ui::Rect(0, H - kBottomBar, W, 2));
    addSubview(divider_);
    bottomBar_ = ui::create<ui::View>(ui::Rect(0, H - 80, W, 80));
    bottomBar_->setBackgroundColor(ui::Color::clear());
    addSubview(bottomBar_);

    // Page 3's message box, its text and the Send key.
    const double boxY = 17 + 64 + (tallPhone() ? 41 : 26);
    // The box has a fixed width of 278; at x = 21 it is centred on a page 320 wide.
    imgvMessage_ = ui::create<ui::ImageView>(ui::Rect(21, boxY, 278, 89));
    imgvMessage_->setUserInteractionEnabled(true);
    imgvMessage_->setCornerRadius(10);
    imgvMessage_->setMasksToBounds(true);
    tfMessage_ = ui::create<ui::TextView>(ui::Rect(10, 10, 278 - 20, 89 - 10));
    tfMessage_->font = ui::Font::withName("Arial", 15);
    tfMessage_->traits.returnKeyType = ui::ReturnKeyType::Send;
    tfMessage_->setDelegate(
        std::static_pointer_cast<ui::TextViewDelegate>(std::static_pointer_cast<ZVRemoteTraditionModeView>(shared())));
    imgvMessage_->addSubview(tfMessage_);
    // Lies over the lower right corner of the text view, so it is added after it. In the box it
    // covers x 244 to 268 and y 60 to 84, while the text view reaches to 268 and 89.
    send_ = ui::create<ui::Button>(ui::Rect(278 - 10 - 24, 89 - 5 - 24, 24, 24));
    send_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->onHitButtonSend();
        },
        ui::TouchUpInside);
    imgvMessage_->addSubview(send_);

    // The cover dims page 3 while typing; the box lies above it.
    cover_ = ui::create<ui::Button>(ui::Rect(0, 0, W, P));
    // Black at 0.7 opacity. It is a button so that a tap beside the box ends the typing.
    cover_->setBackgroundColor(ui::Color::white(0, 0.7));
    cover_->setHidden(true);
    cover_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->hidekeyboardResumeFrame();
        },
        ui::TouchUpInside);
    pages_[2]->addSubview(cover_);
    pages_[2]->addSubview(imgvMessage_);

    // The table must be complete before the loop, which makes one button for each row.
    buildKeys();
    for (const auto& k : keys_) {
        std::shared_ptr<ui::Button> b;
        // Around the pad the plain rectangles overlap. With W = 320, Left covers x 53 to 120 and y
        // 41 to 193, and Up covers x 84 to 236 and y 10 to 77, so frames alone don't tell these
        // keys apart.
        if (k.shaped) b = ui::create<ZVShapedButton>(k.frame);
        else b = ui::create<ui::Button>(k.frame);
        b->setIdentifier(k.name);
        // Copied so that the handler holds the method pointer itself and no reference into keys_.
        const KeyReport op = k.report;
        b->addTarget(
            this,
            [weak, op](ui::Control& c) {
                if (auto self = weak.lock()) self->report(op, static_cast<ui::Button&>(c));
            },
            ui::TouchUpInside);
        // Page numbers start at 1 and pages_ at 0, hence the minus one. Page 3's keys go under the
        // cover, so while typing they are dimmed and a tap there reaches the cover instead.
        if (k.page == 0) bottomBar_->addSubview(b);
        else if (k.page == 3) pages_[2]->insertSubviewBelow(b, cover_);
        else pages_[static_cast<size_t>(k.page - 1)]->addSubview(b);
        // Pushed once for each row, in table order; applyKeyImages and button() use the same index
        // for both lists.
        buttons_.push_back(b);
    }
    setTraditionModeViewImageAndColor();
}

void ZVRemoteTraditionModeView::applyKeyImages() {
    for (size_t i = 0; i < keys_.size(); ++i) {
        // A null picture is set like any other, so a state without one is cleared and not left
        // with an old theme's image.
        buttons_[i]->setImage(themed(keys_[i].normalImage), ui::StateNormal);
        buttons_[i]->setImage(themed(keys_[i].highlightedImage), ui::StateHighlighted);
    }
    send_->setImage(themed("remote_button_send.png"), ui::StateNormal);
    padImage_->setImage(themed("remote_button_normal.png"));
    auto line = themed("remote_button_line.png");
    // The line picture may be missing from a skin, so it is checked before it is made stretchable
    // across the width.
    divider_->setImage(line ? line->resizable({0.5, 0.5, 0.5, 0.5}) : nullptr);
}

void ZVRemoteTraditionModeView::setTraditionModeViewImageAndColor() {
    // The tiles and their dividers take pictures from the theme too, so they are rebuilt from the
    // stored list. During init the list is still empty and this is skipped.
    if (!arrServiceShow_.empty()) refreshServiceScrollView(arrServiceShow_);
    applyKeyImages();
    const auto box = UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_5");
    // The box and its text view share one colour, so the text view's edges don't show inside the
    // box.
    imgvMessage_->setBackgroundColor(box);
    tfMessage_->setBackgroundColor(box);
    tfMessage_->textColor = UIColor_ZVThemeManager::colorwithZVDefine("remote_textcolor_5");
    setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("remote_bgcolor_1"));
}

std::shared_ptr<ui::Button> ZVRemoteTraditionModeView::button(const std::string& name) const {
    // Looks for an exact match with the table's name, such as "Num1" or "VolumeDecrease"; an
    // unknown name gives null.
    for (size_t i = 0; i < keys_.size(); ++i)
        if (name == keys_[i].name) return buttons_[i];
    return nullptr;
}

void ZVRemoteTraditionModeView::report(KeyReport op, ui::Button& sender) {
    // The method is called on whichever delegate is alive at the time of the press; without one,
    // the press is dropped.
    if (auto d = delegateTraditionMode.lock()) ((*d).*op)(sender);
}

void ZVRemoteTraditionModeView::onHitButtonSend() {
    // The text stays in the box: the user may send it again.
    if (auto d = delegateTraditionMode.lock()) d->onHitSendInTraditionMode(*send_, tfMessage_->text());
}

void ZVRemoteTraditionModeView::pageControlDidStopAtIndex(int index) {
    const double W = bounds().width();
    // Page 2 at W = 320 scrolls to x = 640. The height is the scroll view's own, so only the
    // horizontal offset changes.
    scroll_->scrollRectToVisible(ui::Rect(index * W, 0, W, scroll_->bounds().height()), true);
}

void ZVRemoteTraditionModeView::scrollViewDidEndDecelerating(ui::ScrollView& sv) {
    const double W = bounds().width();
    // The cast cuts off the fraction, which works because paging stops the scroll at whole pages:
    // 640 / 320 is 2. The check keeps an unsized view from dividing by zero.
    if (W > 0) pageControl_->setCurrentPage(static_cast<int>(sv.contentOffset().x / W));
}

// Read from the frame itself, with no separate flag to keep in step. A lower y means the view has
// moved up.
bool ZVRemoteTraditionModeView::isRaised() const { return frame().y() < rectFrameOrginal_.y(); }

void ZVRemoteTraditionModeView::textViewDidBeginEditing(ui::TextView&) {
    // Without this check, a second start of editing would raise the view twice while closing
    // lowers it only once.
    if (!isRaised()) {
        const double raise = typingRaise();
        auto f = frame();
        // The top goes up and the height grows by the same amount, so the bottom edge stays put.
        // On the tall phone, y 0 and height 486 become -30 and 516, which still ends at 486.
        setFrame(ui::Rect(f.x(), f.y() - raise, f.width(), f.height() + raise));
    }
    cover_->setHidden(false);
}

void ZVRemoteTraditionModeView::hidekeyboardResumeFrame() {
    // The cover, a touch on the view and other callers may all come here, so a view already at
    // rest is left alone. Otherwise each extra call would push it down further.
    if (!isRaised()) return;
    const double raise = typingRaise();
    auto f = frame();
    setFrame(ui::Rect(f.x(), f.y() + raise, f.width(), f.height() - raise));
    tfMessage_->resignFirstResponder();
    cover_->setHidden(true);
}

void ZVRemoteTraditionModeView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    (void)touches;
    (void)event;
    // A touch that reaches the view itself also ends the typing, just as the cover does.
    hidekeyboardResumeFrame();
}

// ---- the service strip --------------------------------------------------------------

void ZVRemoteTraditionModeView::getServiceList() {
    std::weak_ptr<ZVRemoteTraditionModeView> weak = std::static_pointer_cast<ZVRemoteTraditionModeView>(shared());
    // The fetch runs off the main thread so that the interface doesn't wait for it. The worker
    // only passes the weak pointer along and locks it on the main queue, so it neither keeps the
    // view alive nor touches it.
    core::dispatch::global().async([weak] {
        auto services = ZVSystemUtil::sharedSingleton().getRemoteBusiness();
        core::dispatch::main().async([weak, services] {
            auto self = weak.lock();
            // An empty or failed list leaves the strip as it was.
            if (!self || !services || services->empty()) return;
            // Kept for the rebuild after a theme change, which has no list of its own.
            self->arrServiceShow_ = *services;
            self->refreshServiceScrollView(self->arrServiceShow_);
        });
    });
}

void ZVRemoteTraditionModeView::refreshServiceScrollView(const std::vector<ZVBusinessInfoPtr>& services) {
    constexpr double kTile = ZVRemoteServiceAtomView::kSize;
    constexpr int kColumns = 4;
    // Made at the first refresh and then reused; its width is exactly four tiles.
    if (!scrvService_) scrvService_ = ui::create<ui::ScrollView>(ui::Rect(0, 0, kColumns * kTile, kTile));
    // The callers pass arrServiceShow_ by reference, so the loop works on a copy that a change to
    // the member can't disturb.
    const std::vector<ZVBusinessInfoPtr> shown = services;
    // Clears the old tiles and dividers. The list is copied first, because removing views while
    // walking the live list would upset the loop.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(scrvService_->subviews())) v->removeFromSuperview();
    std::weak_ptr<ZVRemoteTraditionModeView> weak = std::static_pointer_cast<ZVRemoteTraditionModeView>(shared());
    // Counts placed tiles and not list entries, so a null entry leaves no gap in the grid.
    int n = 0;
    for (const auto& service : shown) {
        if (!service) continue;
        // Fills row by row: the sixth tile has n = 5 and lands in column 1 of row 1, both counted
        // from 0.
        const double x = (n % kColumns) * kTile, y = (n / kColumns) * kTile;
        // A line is drawn at the top of each new row except the first.
        if (n % kColumns == 0 && n > 0) {
            auto line = ui::create<ui::ImageView>(ui::Rect(0, y, kColumns * kTile, 1));
            line->setImage(themed("common_split_line_deep_horizontal.png"));
            scrvService_->addSubview(line);
        }
        auto tile = ui::create<ZVRemoteServiceAtomView>(ui::Rect(x, y, kTile, kTile));
        tile->curServiceInfo = service;
        tile->labServiceName()->setText(service->name);
        tile->setImageWithServerImageUrl(service->imageUrl);
        tile->addTarget(
            this,
            [weak](ui::Control& t) {
                if (auto s = weak.lock()) s->onHitServiceAtomView(static_cast<ZVRemoteServiceAtomView&>(t));
            },
            ui::TouchUpInside);
        scrvService_->addSubview(tile);
        ++n;
    }
    // Rounds up to whole rows: 5 tiles give (5 + 3) / 4 = 2 rows. It is also the length the column
    // dividers are measured from.
    const double content = n == 0 ? 0 : ((n + kColumns - 1) / kColumns) * kTile;
    const double width = scrvService_->bounds().width();
    scrvService_->setContentSize({width, content});
    const int columns = static_cast<int>(std::floor(width / kTile));
    for (int k = 1; columns > 1 && k <= columns - 1; ++k) {
        // In a last row that isn't full, a divider stops one tile short when there is no tile to
        // its left. With n = 5 the remainder is 1, so divider 1 runs the full height and dividers
        // 2 and 3 end a row earlier.
        const bool shortLine = n % kColumns != 0 && n % kColumns < k;
        auto line =
            ui::create<ui::ImageView>(ui::Rect(kTile * k, 0, 1, std::max(0.0, content - (shortLine ? kTile : 0))));
        line->setImage(themed("common_split_line_deep_veritcal.png"));
        line->setIdentifier("divider");
        scrvService_->addSubview(line);
    }
}

void ZVRemoteTraditionModeView::onHitServiceAtomView(ZVRemoteServiceAtomView& tile) {
    // A tile without a service or an address does nothing, so the delegate never gets an empty
    // one.
    if (!tile.curServiceInfo || tile.curServiceInfo->url.empty()) return;
    if (auto d = delegateTraditionMode.lock()) d->onHitServiceAtomViewInTraditionMode(tile.curServiceInfo->url);
}
