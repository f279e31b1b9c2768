/*
 * Runs the remote control screen: one shared controller that turns key, gesture, touch pad and
 * voice reports into commands for the box in use. The reports end in a few senders that ask
 * ZVBoxInUse for the address and start a discovery when there is none, except for typed text. Six
 * modes share the screen, chosen from a panel pulled down from the top; their pages are found by
 * view tag, and apart from the key pad each is built when first chosen and then kept. The flags
 * set during a page slide also decide, in `syncSensor`, whether the motion sensor runs. Category
 * and channel lists are fetched on a background queue and stored on the main one. Location
 * reports, network alerts and play right prompts are passed on to their own services.
 */
#include "remoteui/ZVRemoteViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVInteractDataUtil.h"
#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVBackButton.h"
#include "foundation/ZVHudNotify.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "remote/ZVRemoteKeyCodes.h"
#include "remote/ZVSensorUtil.h"
#include "remote/ZVTouchUtil.h"
#include "remoteui/ZVRemoteGameHandleView.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVShellNotifications.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVThemeManager.h"

namespace {

namespace key = zvremote::key;

// The device's version is rounded down before it is compared, so 993.7 still counts as 993 and
// gets the plain title.
constexpr double kTitleFoundationVersion = 993;

struct ModeEntry {
    // The same number is the tag of the mode's button in the panel and of its page under the root
    // view. It is the sole link between the two.
    int tag;
    const char* title;
    const char* normalImage;
    const char* selectedImage;
    const char* background;
};

// Tags run from 100 in the order of the panel's cells: cell i looks up 100 + i. A new mode has to
// continue the sequence to get its picture and title, and also needs its own branch in
// `makeModeView`.
constexpr ModeEntry kModes[] = {
    {100, "按键", "remote_icon_button_1.png", "remote_icon_button_2.png", "remote_bgcolor_1"},
    {101, "选台", "remote_icon_station_1.png", "remote_icon_station_2.png", "remote_bgcolor_6"},
    {102, "手势", "remote_icon_gesture_1.png", "remote_icon_gesture_2.png", "remote_bgcolor_1"},
    {103, "声控", "remote_icon_voice_1.png", "remote_icon_voice_2.png", "remote_bgcolor_1"},
    {104, "触控", "remote_icon_touch_1.png", "remote_icon_touch_2.png", "remote_bgcolor_1"},
    {105, "游戏", "remote_icon_game_1.png", "remote_icon_game_2.png", "remote_bgcolor_1"},
};

// Gives nullptr for a tag without a mode. The panel has a seventh cell, tag 106, that ends here,
// so callers must check the result.
const ModeEntry* modeEntry(int tag) {
    for (const auto& m : kModes)
        if (m.tag == tag) return &m;
    return nullptr;
}

// Guards the slot below. It is not recursive, so code that runs while it is held must not call
// `sharedSingleton` or `exists`.
std::mutex gSingletonMutex;
std::shared_ptr<ZVRemoteViewController>& singletonSlot() {
    // A function-local static is built on first use, so the slot is ready even for a caller that
    // runs during static initialisation.
    static std::shared_ptr<ZVRemoteViewController> slot;
    return slot;
}

// These look a colour or picture up by name on each call, so running a setter again after a skin
// change picks up the new skin.
ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
ui::ImagePtr themeImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }

// Decides two things that must agree: whether `init` uses the navigation item's own title or a
// label, and whether `viewDidLoad` takes another 20 points off the page height.
bool plainTitle() { return std::floor(core::device().foundationVersion) <= kTitleFoundationVersion; }

}  // namespace

// ---- the one instance -------------------------------------------------------------

std::shared_ptr<ZVRemoteViewController> ZVRemoteViewController::sharedSingleton() {
    bool made = false;
    std::shared_ptr<ZVRemoteViewController> out;
    {
        std::lock_guard lock(gSingletonMutex);
        auto& slot = singletonSlot();
        if (!slot) {
            // The controller is built under the lock, so two callers can't make two of them. Its
            // `init` must therefore reach itself through `self()`, not through `sharedSingleton`.
            slot = ui::create<ZVRemoteViewController>();
            made = true;
        }
        out = slot;
    }
    // The switch-screen coordinator exists whenever the remote screen does.
    if (made) ZVScreens::open().coordinator();
    return out;
}

// Tells whether the screen has been made without making it, unlike `sharedSingleton`.
bool ZVRemoteViewController::exists() {
    std::lock_guard lock(gSingletonMutex);
    return singletonSlot() != nullptr;
}

void ZVRemoteViewController::resetForTests() {
    std::shared_ptr<ZVRemoteViewController> old;
    {
        std::lock_guard lock(gSingletonMutex);
        // Moving out empties the slot under the lock, while `old` keeps the controller until this
        // function returns. Its destructor therefore runs unlocked and after the services below
        // have been reset.
        old = std::move(singletonSlot());
    }
    // The duties were the screen's before they became services; a test that
    // makes the screen afresh has them start afresh with it.
    ZVBoxLocationReport::resetForTests();
    ZVNetworkAlerts::resetForTests();
    ZVPlayRightPrompts::resetForTests();
    // The box in use was the screen's own before it became a service; a test
    // that starts the screen afresh starts with no box and a new discovery.
    ZVBoxInUse::resetForTests();
}

// Works only while a shared pointer owns the controller, so it is of no use in a constructor or
// destructor.
std::shared_ptr<ZVRemoteViewController> ZVRemoteViewController::self() {
    return std::static_pointer_cast<ZVRemoteViewController>(sharedController());
}

// The observers were registered under `this`. Their blocks hold weak pointers and would do nothing
// after this point, but the registrations have to be taken back.
ZVRemoteViewController::~ZVRemoteViewController() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVRemoteViewController::observe(const std::string& name,
                                     void (ZVRemoteViewController::*handler)(const core::Notification&)) {
    // The notification centre keeps the block, so a strong pointer in it would keep the controller
    // alive for as long as the registration lasts.
    std::weak_ptr<ZVRemoteViewController> weak = self();
    core::NotificationCenter::defaultCenter().addObserver(this, name, [weak, handler](const core::Notification& n) {
        if (auto s = weak.lock()) ((*s).*handler)(n);
    });
}

void ZVRemoteViewController::init() {
    ui::ViewController::init();
    auto me = self();
    setHidesBottomBarWhenPushed(true);
    // Exactly one of the two titles is set up. Later code tells them apart by whether `labTitle_`
    // is null.
    if (plainTitle()) {
        navigationItem().setTitle(ui::localized("按键"));
    } else {
        labTitle_ = ui::create<ui::Label>(ui::Rect(0, 0, 100, 44));
        labTitle_->setBackgroundColor(ui::Color::clear());
        labTitle_->setFont(ui::Font::boldSystemFont(18));
        labTitle_->setTextColor(themeColor("color_bg_txt_1"));
        labTitle_->setTextAlignment(ui::TextAlignment::Center);
        labTitle_->setText(ui::localized("按键"));
        navigationItem().setTitleView(labTitle_);
    }
    // Made here and not in `viewDidLoad`, so the paired state can be shown on it from the start;
    // `viewDidLoad` puts it in the navigation bar. It has to exist before `updateIndicator`, which
    // does nothing without it.
    remoteButton_ = ui::create<ui::Button>(ui::Rect(0, 0, 55, 44));
    updateIndicator();
    ZVVoiceXunFeiUtil::sharedSingleton()->setDelegateVoiceXunFei(std::weak_ptr<ZVVoiceXunFeiDelegate>(me));

    // The network status, read at once (unless the client started its watch already).
    ZVNetworkAlerts::shared()->start();

    // The box in use follows the link's match reports; the screen shows the outcome.
    observe(ZVBoxInUse::kChangedNotification, &ZVRemoteViewController::boxChanged);
    // Comes after the observer above, so a box found by this discovery can't be missed.
    startDiscovery();
    observe(kSendPullScreenWholeApp, &ZVRemoteViewController::sendPullScreenCommendWholeApp);
    // The window shows the pull outcome; the remote has nothing to add.
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiPullScreenResp, [](const core::Notification&) {});

    ZVBoxLocationReport::shared()->start();
    ZVPlayRightPrompts::shared()->start();

    std::weak_ptr<ZVRemoteViewController> weak = me;
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(this, ui::kKeyboardDidShowNotification, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->keyboardDidShow();
    });
    center.addObserver(this, ui::kKeyboardWillHideNotification, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->keyboardDidHide();
    });
}

// ---- the box -------------------------------------------------------------------------

std::optional<std::string> ZVRemoteViewController::deviecConnectIP() const { return ZVBoxInUse::shared()->address(); }

// The senders check this before they dereference `deviecConnectIP()`, which is empty without a
// box.
bool ZVRemoteViewController::hasBox() { return ZVBoxInUse::shared()->hasBox(); }

// Sets no picture itself. The report goes to ZVBoxInUse, and the button follows when that service
// posts its change notification and `boxChanged` runs.
void ZVRemoteViewController::setRemoteButtonImage(const core::Notification& n) {
    ZVBoxInUse::shared()->takeMatchReport(n);
}

void ZVRemoteViewController::setDeviecConnectIP(std::optional<std::string> ip) {
    ZVBoxInUse::shared()->setAddress(std::move(ip));
}

// One place for all that depends on the box. Besides the button, a sensor switched on while there
// was no box starts here, and one that runs stops or moves to the new address.
void ZVRemoteViewController::boxChanged(const core::Notification&) {
    updateIndicator();
    syncSensor();
}

void ZVRemoteViewController::updateIndicator() {
    if (!remoteButton_) return;
    const bool paired = hasBox();
    // The tag mirrors the picture: 1 with a box, 0 without.
    remoteButton_->setTag(paired ? 1 : 0);
    remoteButton_->setImage(themeImage(paired ? kPairedImage : kUnpairedImage), ui::StateNormal);
}

void ZVRemoteViewController::startDiscovery() { ZVBoxInUse::shared()->startDiscovery(); }

void ZVRemoteViewController::showNoBoxPrompt() {
    const double now = core::RunLoop::main().now();
    // At most one prompt per window. The time is kept only when a prompt is shown, so a run of key
    // presses or touch moves can't push the next prompt further and further away.
    if (now - lastPrompt_ < ZVUdpUtil::kReceiveWindow) return;
    lastPrompt_ = now;
    showModeNotice(ui::localized(kNoBoxPrompt), kPromptSeconds);
}

void ZVRemoteViewController::showModeNotice(const std::string& text, double seconds) {
    auto voice = viewVoiceMode();
    // The offset notice applies only while the voice page is the settled one. During a slide
    // `tagModeButtonSelected_` still names the page that is leaving, so the plain notice is used.
    if (voice && tagModeButtonSelected_ == kModeVoice && !isRemoteSwitching_) {
        ZVHudNotify::sharedSingleton()->showStrMesgInTimesWithOffsetYWithView(text, seconds, kVoiceNoticeOffset, voice);
        return;
    }
    ZVHudNotify::sharedSingleton()->showStrMesgInTimes(text, seconds);
}

// ---- sending -------------------------------------------------------------------------

void ZVRemoteViewController::sendPressKeyValue(int keyCode) {
    if (hasBox()) {
        ZVUdpUtil::sharedSingleton().pressKey(keyCode, *deviecConnectIP());
        return;
    }
    // The key press is dropped, not kept for later. The user presses again once a box has been
    // found.
    startDiscovery();
    showNoBoxPrompt();
}

void ZVRemoteViewController::sendStringMessage(const std::string& text) {
    // With no address the link would count an empty host as a failed send
    // and reset; typed text starts no discovery either.
    if (!hasBox()) return;
    ZVUdpUtil::sharedSingleton().sendMessage(text, *deviecConnectIP());
}

void ZVRemoteViewController::sendPushServiceCommend(const std::optional<std::string>& url) {
    // A missing address is ignored without a prompt. An empty string is not missing and would be
    // sent on.
    if (!url) return;
    if (hasBox()) {
        ZVUdpUtil::sharedSingleton().showBusiness(*url, *deviecConnectIP());
        return;
    }
    startDiscovery();
    showNoBoxPrompt();
}

void ZVRemoteViewController::sendPullScreenCommendWholeApp(const core::Notification&) {
    if (hasBox()) {
        ZVUdpUtil::sharedSingleton().pullScreen(*deviecConnectIP());
        return;
    }
    // Starts a discovery but shows no prompt, unlike the other senders. A caller that wants one
    // adds it, as `remoteVoicePullScreen` does.
    startDiscovery();
}

// ---- key pad reports -------------------------------------------------------------------

void ZVRemoteViewController::onHitMuteInTraditionMode(ui::Button&) { sendPressKeyValue(key::kMute); }
// The key reports differ only in their code. Checking for a box, sending and prompting all happen
// in `sendPressKeyValue`, so a change there reaches the whole pad and the gesture pages too.
void ZVRemoteViewController::onHitVolumeDecreaseInTraditionMode(ui::Button&) { sendPressKeyValue(key::kVolumeDown); }
void ZVRemoteViewController::onHitVolumeIncreaseInTraditionMode(ui::Button&) { sendPressKeyValue(key::kVolumeUp); }
void ZVRemoteViewController::onHitHomeInTraditionMode(ui::Button&) { sendPressKeyValue(key::kHome); }
void ZVRemoteViewController::onHitMenuInTraditionMode(ui::Button&) { sendPressKeyValue(key::kMenu); }
void ZVRemoteViewController::onHitReturnInTraditionMode(ui::Button&) { sendPressKeyValue(key::kReturn); }
void ZVRemoteViewController::onHitExitInTraditionMode(ui::Button&) { sendPressKeyValue(key::kExit); }
void ZVRemoteViewController::onHitChannelAddInTraditionMode(ui::Button&) { sendPressKeyValue(key::kChannelUp); }
void ZVRemoteViewController::onHitChannelSubInTraditionMode(ui::Button&) { sendPressKeyValue(key::kChannelDown); }
void ZVRemoteViewController::onHitConfirmInTraditionMode(ui::Button&) { sendPressKeyValue(key::kOk); }
void ZVRemoteViewController::onHitUpInTraditionMode(ui::Button&) { sendPressKeyValue(key::kUp); }
void ZVRemoteViewController::onHitDownInTraditionMode(ui::Button&) { sendPressKeyValue(key::kDown); }
void ZVRemoteViewController::onHitLeftInTraditionMode(ui::Button&) { sendPressKeyValue(key::kLeft); }
void ZVRemoteViewController::onHitRightInTraditionMode(ui::Button&) { sendPressKeyValue(key::kRight); }
// `kDigit` is indexed by the digit itself, so the 0 key uses element 0 although it stands last on
// the pad.
void ZVRemoteViewController::onHitNum1InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[1]); }
void ZVRemoteViewController::onHitNum2InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[2]); }
void ZVRemoteViewController::onHitNum3InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[3]); }
void ZVRemoteViewController::onHitNum4InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[4]); }
void ZVRemoteViewController::onHitNum5InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[5]); }
void ZVRemoteViewController::onHitNum6InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[6]); }
void ZVRemoteViewController::onHitNum7InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[7]); }
void ZVRemoteViewController::onHitNum8InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[8]); }
void ZVRemoteViewController::onHitNum9InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[9]); }
void ZVRemoteViewController::onHitNum0InTraditionMode(ui::Button&) { sendPressKeyValue(key::kDigit[0]); }
void ZVRemoteViewController::onHitNumJInTraditionMode(ui::Button&) { sendPressKeyValue(key::kJ); }
void ZVRemoteViewController::onHitNumXInTraditionMode(ui::Button&) { sendPressKeyValue(key::kX); }
void ZVRemoteViewController::onHitTvInTraditionMode(ui::Button&) { sendPressKeyValue(key::kTv); }
void ZVRemoteViewController::onHitInformationInTraditionMode(ui::Button&) { sendPressKeyValue(key::kInformation); }
void ZVRemoteViewController::onHitEmailInTraditionMode(ui::Button&) { sendPressKeyValue(key::kMail); }
void ZVRemoteViewController::onHitFavouriteInTraditionMode(ui::Button&) { sendPressKeyValue(key::kFavourite); }
void ZVRemoteViewController::onHitRedInTraditionMode(ui::Button&) { sendPressKeyValue(key::kRed); }
void ZVRemoteViewController::onHitGreenInTraditionMode(ui::Button&) { sendPressKeyValue(key::kGreen); }
void ZVRemoteViewController::onHitYellowInTraditionMode(ui::Button&) { sendPressKeyValue(key::kYellow); }
void ZVRemoteViewController::onHitBlueInTraditionMode(ui::Button&) { sendPressKeyValue(key::kBlue); }

void ZVRemoteViewController::onHitSendInTraditionMode(ui::Button&, const std::string& message) {
    // Only truly empty text is held back. A single space or line break counts as text and goes
    // out.
    if (message.empty()) return;
    sendStringMessage(message);
}

void ZVRemoteViewController::onHitServiceAtomViewInTraditionMode(const std::string& url) {
    sendPushServiceCommend(url);
}

// ---- the screen ------------------------------------------------------------------------

void ZVRemoteViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto me = self();
    std::weak_ptr<ZVRemoteViewController> weak = me;
    // The view is laid out against the screen, as on the phone at load time.
    const auto device = core::device();
    const double W = device.screenWidth;
    const double H = device.screenHeight;
    // Extra height taken off below when the title is a label. On a 568 high screen with a 24 point
    // handle the page gets 568 − 44 − 24 − 20 = 480, and with the plain title 500.
    const double S = plainTitle() ? 0 : 20;
    auto root = view();
    core::NotificationCenter::defaultCenter().addObserver(this, kNotiThemeChange, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->refreshRemoteTheme();
    });

    backButton_ = installBackButton(*this);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(remoteButton_));

    modeFrame_ = ui::Rect(0, kHandleHeight, W, H - 44 - kHandleHeight - S);
    viewTraditionMode_ = ui::create<ZVRemoteTraditionModeView>(modeFrame_);
    viewTraditionMode_->setDelegateTraditionMode(std::weak_ptr<ZVRemoteTraditionModeDelegate>(me));
    // The key pad needs its tag like any other page, since `modeView` finds it that way when the
    // first switch leaves it.
    viewTraditionMode_->setTag(kModeKeyPad);
    root->addSubview(viewTraditionMode_);

    // The closed panel starts above the root's top edge. Opening and closing change nothing but
    // this y, which lies between −kHeightHidden and 0.
    viewRemoteSwitchBg_ = ui::create<ui::View>(ui::Rect(0, -kHeightHidden, W, kPanelHeight));
    viewRemoteSwitchBg_->setBackgroundColor(ui::Color::clear());
    auto panelBg = ui::create<ui::ImageView>(ui::Rect(0, 0, W, kPanelHeight));
    if (auto img = themeImage("remote_icon_bg.png")) panelBg->setImage(img->resizable({1, 0, 0, 0}));
    viewRemoteSwitchBg_->addSubview(panelBg);
    // The handle sits kHeightHidden down inside the panel, so with the panel closed it lands at
    // root y = 0, just above the mode page.
    viewRemoteSwitchTouch_ = ui::create<ui::View>(ui::Rect(0, kHeightHidden, W, kHandleHeight));
    viewRemoteSwitchTouch_->setBackgroundColor(ui::Color::clear());
    imgvRemoteSwitchArrow_ = ui::create<ui::ImageView>(ui::Rect((W - 11) / 2, (kHandleHeight - 5) / 2, 11, 5));
    imgvRemoteSwitchArrow_->setImage(themeImage("remote_icon_bg_arrow_down.png"));
    viewRemoteSwitchTouch_->addSubview(imgvRemoteSwitchArrow_);
    viewRemoteSwitchBg_->addSubview(viewRemoteSwitchTouch_);
    root->addSubview(viewRemoteSwitchBg_);
    // Covers the part of the closed panel above the screen's top edge.
    auto above = ui::create<ui::View>(ui::Rect(0, -kHeightHidden, W, kHeightHidden));
    above->setBackgroundColor(ui::Color::black());
    root->addSubview(above);

    // The pan belongs to this screen's own view only, so no other screen's
    // top strip opens the switcher.
    switchPan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->handleRemoteSwitchPan(static_cast<ui::PanGestureRecognizer&>(g));
    });
    // Makes `shouldReceiveTouch` decide where a pan may start. Without it, a drag anywhere on a
    // page would pull the panel.
    switchPan_->delegate = std::weak_ptr<ui::GestureRecognizerDelegate>(me);
    root->addGestureRecognizer(switchPan_);
    tapHandle_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->handleRemoteSwitchTouchTap();
    });
    viewRemoteSwitchTouch_->addGestureRecognizer(tapHandle_);

    addButtonsInRemoteSwitch();

    viewRemoteTapHide_ = ui::create<ui::View>(ui::Rect(0, 0, W, H));
    viewRemoteTapHide_->setHidden(true);
    viewRemoteTapHide_->setBackgroundColor(ui::Color::white(0, 0.5));
    // The final stack, from the bottom, is page, dimming view, panel, black cover. Pages made
    // later go in below the dimming view, so an open panel stays on top and a tap on the dimmed
    // page closes it.
    root->insertSubviewBelow(viewRemoteTapHide_, viewRemoteSwitchBg_);
    tapGRRemoteSwitchHide_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->handleRemoteSwitchTap();
    });
    viewRemoteTapHide_->addGestureRecognizer(tapGRRemoteSwitchHide_);

    setRemoteControllerImageAndColor();
}

// Fills the panel with seven cells of 80 × 80, four to a row. Cell 5, for example, is at x = 80, y
// = 80 with tag 105. It needs `viewRemoteSwitchBg_` to exist already.
void ZVRemoteViewController::addButtonsInRemoteSwitch() {
    std::weak_ptr<ZVRemoteViewController> weak = self();
    const double W = viewRemoteSwitchBg_->bounds().width();
    for (int i = 0; i < 7; ++i) {
        const double x = (i % 4) * 80.0, y = (i / 4) * 80.0;
        auto b = ui::create<ui::Button>(ui::Rect(x, y, 80, 80));
        b->setImageEdgeInsets({12, 21, 30, 21});
        b->titleLabel()->setFont(ui::Font::systemFont(13));
        b->setTitleEdgeInsets({43, -38, 0, 0});
        b->setTag(100 + i);
        b->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitRemoteSwitchModeButton(static_cast<ui::Button&>(c));
            },
            ui::TouchUpInside);
        b->setTitleColor(themeColor("remote_textcolor_4"), ui::StateSelected);
        b->setTitleColor(themeColor("remote_textcolor_5"), ui::StateNormal);
        b->setBackgroundColor(ui::Color::clear());
        viewRemoteSwitchBg_->addSubview(b);
        // True for the first three columns. In the fourth, (240 + 80) / 80 = 4, and no line is
        // drawn at the panel's right edge.
        if ((x + 80) / 80 < 4) {
            auto line = ui::create<ui::ImageView>(ui::Rect(x + 80, y, 1, 80));
            line->setImage(themeImage("common_split_line_deep_vertical.png"));
            viewRemoteSwitchBg_->addSubview(line);
        }
        // Once per row, at cells 0 and 4, which puts the lines at y = 80 and y = 160.
        if (i % 4 == 0) {
            auto line = ui::create<ui::ImageView>(ui::Rect(0, y + 80, W, 1));
            line->setImage(themeImage("common_split_line_deep_horizontal.png"));
            viewRemoteSwitchBg_->addSubview(line);
        }
        // Cells 0 to 5 have an entry. Cell 6 stays without picture or title, yet it is a live
        // button.
        if (const auto* m = modeEntry(100 + i)) {
            b->setImage(themeImage(m->normalImage), ui::StateNormal);
            b->setImage(themeImage(m->selectedImage), ui::StateSelected);
            b->setTitle(ui::localized(m->title), ui::StateNormal);
        }
        if (i == 0) {
            b->setSelected(true);
            b->setBackgroundColor(themeColor("remote_bgcolor_2"));
        }
    }
    // Has to agree with the cell highlighted above and with the page `viewDidLoad` has just put on
    // screen.
    tagModeButtonSelected_ = kModeKeyPad;
}

void ZVRemoteViewController::onHitModeButton(ui::Button& sender) {
    const std::pair<std::shared_ptr<ui::Button>, int> modes[] = {{btIconMode, kModeStations},
                                                                 {btTraditionMode, kModeKeyPad},
                                                                 {btTouchMode, kModeGestures},
                                                                 {btVoiceMode, kModeVoice}};
    for (const auto& [button, tag] : modes) {
        const bool chosen = button.get() == &sender;
        // A button that was not made is null and can't match the sender, but its page is still
        // looked up and hidden.
        if (button) button->setSelected(chosen);
        if (auto v = modeView(tag)) v->setHidden(!chosen);
    }
    if (keyboardIsVisible_ && viewTraditionMode_) viewTraditionMode_->hidekeyboardResumeFrame();
}

std::shared_ptr<ui::View> ZVRemoteViewController::modeView(int tag) const {
    // Answers nullptr before the view is loaded instead of asking for `view()`, so a box or theme
    // notification that comes early does no harm.
    if (!isViewLoaded()) return nullptr;
    std::shared_ptr<ui::View> found;
    for (const auto& v : const_cast<ZVRemoteViewController*>(this)->view()->subviews())
        if (v->tag() == tag) found = v;
    return found;
}

// Builds a page and connects its delegate, but neither tags nor inserts it; the caller does both.
// The key pad is not handled, since it exists from `viewDidLoad` on, and a tag without a branch of
// its own gets the voice page.
std::shared_ptr<ui::View> ZVRemoteViewController::makeModeView(int tag, const ui::Rect& frame) {
    auto me = self();
    if (tag == kModeGestures) {
        auto v = ui::create<ZVRemoteTouchModeView>(frame);
        v->setDelegateTouchMode(std::weak_ptr<ZVRemoteTouchModeDelegate>(me));
        return v;
    }
    if (tag == kModeTouchPad) {
        auto v = ui::create<ZVRemoteTouchPadModeView>(frame);
        v->setDelegateTouchPadMod(std::weak_ptr<ZVRemoteTouchPadModeDelegate>(me));
        return v;
    }
    if (tag == kModeGamePad) return ui::create<ZVRemoteGameHandleView>(frame);
    if (tag == kModeStations) {
        auto v = ui::create<ZVRemoteIconModeWithTopSwitchView>(frame);
        v->setDelegateIconModeWithSwitch(std::weak_ptr<ZVRemoteIconModeWithTopSwitchDelegate>(me));
        return v;
    }
    auto v = ui::create<ZVRemoteVoiceModeView>(frame);
    v->setDelegateVoiceModeView(std::weak_ptr<ZVRemoteVoiceModeViewDelegate>(me));
    return v;
}

void ZVRemoteViewController::onHitRemoteSwitchModeButton(ui::Button& sender) {
    // Typing ends before anything is measured. The key pad's raised frame would otherwise become
    // the target frame for the next page.
    if (keyboardIsVisible_ && viewTraditionMode_) viewTraditionMode_->hidekeyboardResumeFrame();
    // A second switch during a slide would start from half-moved frames, so the tap is dropped.
    if (isRemoteSwitching_) return;
    const int tag = sender.tag();
    if (tag == tagModeButtonSelected_) {
        swipeUpRemoteSwitchAnimation();
        return;
    }
    for (const auto& v : viewRemoteSwitchBg_->subviews()) {
        // Skips the panel's other subviews, which carry no mode tag. The cast below then leaves
        // only the buttons.
        if (v->tag() < 100) continue;
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) {
            b->setSelected(false);
            b->setBackgroundColor(ui::Color::clear());
        }
    }
    sender.setSelected(true);
    sender.setBackgroundColor(themeColor("remote_bgcolor_1"));

    auto current = modeView(tagModeButtonSelected_);
    if (!current) return;
    const auto cf = current->frame();
    // The next page starts directly under the current one: a page at y = 24 and 480 high gives a
    // start at y = 504.
    const ui::Rect below(0, cf.maxY(), cf.width(), cf.height());
    // Leaving the touch pad, for any cell, stops its sensor.
    if (current->tag() == kModeTouchPad) {
        stopSensor();
        // `tagModeButtonSelected_` still names the touch pad until the slide ends, so this flag is
        // what keeps `syncSensor` from starting the sensor again meanwhile. It is cleared when a
        // slide onto the touch pad completes.
        touchPadLeft_ = true;
    }
    const ModeEntry* m = modeEntry(tag);
    if (!m) return;  // the empty cell: only the highlight moved
    view()->setBackgroundColor(themeColor(m->background));
    auto next = modeView(tag);
    if (next) {
        // A page used before rests above the screen, where its last slide left it. It is moved
        // below so that it enters from the bottom like a new one.
        next->setFrame(below);
    } else {
        next = makeModeView(tag, below);
        // The tag and the insertion must come before `getChannelListForIconMode`, which finds the
        // page by looking for the tag among the root's subviews.
        next->setTag(tag);
        view()->insertSubviewBelow(next, viewRemoteTapHide_);
        if (tag == kModeStations) getChannelListForIconMode();
    }
    // Set only after the last early return. If it were set sooner, an exit such as the one for the
    // empty cell would leave the switcher locked, as the slide's completion is what clears it.
    isRemoteSwitching_ = true;
    std::weak_ptr<ZVRemoteViewController> weak = self();
    // The old page leaves by the whole root height: in a root 504 high, one at y = 24 ends at
    // −480, and with a height of 480 it is just out of sight.
    const double lift = view()->bounds().height();
    ui::View::animate(
        kModeSlide,
        [&] {
            next->setFrame(cf);
            current->setFrame(ui::Rect(cf.x(), cf.y() - lift, cf.width(), cf.height()));
        },
        [weak, tag](bool) {
            auto s = weak.lock();
            if (!s) return;
            // The new mode counts as selected from here on, not from the tap. Notices and the
            // sensor check see the old mode while the pages move.
            s->tagModeButtonSelected_ = tag;
            s->isRemoteSwitching_ = false;
            if (tag == kModeTouchPad) {
                // Both flags must be down before `syncSensor` looks, since either of them would
                // make it refuse to start.
                s->touchPadLeft_ = false;
                s->syncSensor();
            }
        });
    setTitleText(ui::localized(m->title));
    swipeUpRemoteSwitchAnimation();
}

void ZVRemoteViewController::setTitleText(const std::string& title) {
    // Follows the choice made in `init`: a label if one was made, otherwise the navigation item.
    if (labTitle_) labTitle_->setText(title);
    else navigationItem().setTitle(title);
}

std::string ZVRemoteViewController::shownTitle() const {
    return labTitle_ ? labTitle_->text() : const_cast<ZVRemoteViewController*>(this)->navigationItem().title();
}

// Closes the panel from any position. The dimming view is hidden only when the movement has ended,
// so it goes on catching touches until then.
void ZVRemoteViewController::swipeUpRemoteSwitchAnimation() {
    if (!viewRemoteSwitchBg_) return;
    std::weak_ptr<ZVRemoteViewController> weak = self();
    ui::View::animate(
        kModeSlide,
        [&] {
            auto f = viewRemoteSwitchBg_->frame();
            f.origin.y = -kHeightHidden;
            viewRemoteSwitchBg_->setFrame(f);
            resetSwitchArrowWithSwitchFrame(f);
        },
        [weak](bool) {
            if (auto s = weak.lock()) s->viewRemoteTapHide_->setHidden(true);
        });
}

// Settles the panel after a drag or a tap on the handle. A positive speed opens it; zero or a
// negative one closes it, wherever the panel is.
void ZVRemoteViewController::swipeDownRemoteSwitchAnimationWithSpeed(double v) {
    if (!viewRemoteSwitchBg_) return;
    const bool open = v > 0;
    // Shown before the animation, because a hidden view would not display the fade to 0.8.
    if (open) viewRemoteTapHide_->setHidden(false);
    // Faster flicks settle sooner, but a speed under 300 counts as 300. A speed of −100 thus takes
    // kPanelHeight / 300 seconds, and a speed of 0 can't divide by zero.
    const double duration = kPanelHeight / std::max(std::fabs(v), 300.0);
    std::weak_ptr<ZVRemoteViewController> weak = self();
    ui::View::animate(
        duration, 0, ui::AnimationCurveEaseOut,
        [&] {
            auto f = viewRemoteSwitchBg_->frame();
            f.origin.y = open ? 0 : -kHeightHidden;
            viewRemoteSwitchBg_->setFrame(f);
            resetSwitchArrowWithSwitchFrame(f);
            viewRemoteTapHide_->setAlpha(open ? 0.8 : 0);
        },
        [weak](bool) {
            auto s = weak.lock();
            // Looks at where the panel is now, not at what this call wanted, so a panel opened
            // again in the meantime keeps its dimming view. The exact comparison holds because the
            // same constant was assigned.
            if (s && s->viewRemoteSwitchBg_->frame().y() == -kHeightHidden) s->viewRemoteTapHide_->setHidden(true);
        });
}

void ZVRemoteViewController::resetSwitchArrowWithSwitchFrame(const ui::Rect& f) {
    // The arrow picture points down. It is turned by half a circle only at y = 0, the fully open
    // position.
    imgvRemoteSwitchArrow_->setTransform(ui::AffineTransform::rotation(f.y() != 0 ? 0 : std::numbers::pi));
}

void ZVRemoteViewController::handleRemoteSwitchTouchTap() {
    // Any position other than fully open counts as closed, so a tap on the handle opens the panel
    // with a fixed speed of 400.
    if (viewRemoteSwitchBg_->frame().y() != 0) swipeDownRemoteSwitchAnimationWithSpeed(400);
    else swipeUpRemoteSwitchAnimation();
}

void ZVRemoteViewController::handleRemoteSwitchTap() { swipeUpRemoteSwitchAnimation(); }

void ZVRemoteViewController::handleRemoteSwitchPan(ui::PanGestureRecognizer& g) {
    if (g.state() == ui::GestureState::Changed) {
        auto f = viewRemoteSwitchBg_->frame();
        // The clamp stops the panel at both ends, however far the finger goes.
        f.origin.y = std::clamp(f.y() + g.translationInView(view().get()).y, -kHeightHidden, 0.0);
        viewRemoteSwitchBg_->setFrame(f);
        // Clearing the translation makes each change a step from the last one. Without it, a drag
        // of 10 and then 5 more would add 10 and 15 instead of 10 and 5.
        g.setTranslation({0, 0}, view().get());
    } else if (g.state() == ui::GestureState::Ended) {
        // The direction at release decides, not the distance: a panel pulled almost open closes if
        // the finger is moving up when it lifts.
        swipeDownRemoteSwitchAnimationWithSpeed(g.velocityInView(view().get()).y);
    }
}

bool ZVRemoteViewController::shouldReceiveTouch(ui::GestureRecognizer& g, const ui::Touch& touch) {
    if (&g != switchPan_.get()) return true;
    // Measured in the panel's own coordinates, so the area moves with it. With the panel closed it
    // covers just the strip that shows at the top; with it open, the whole panel.
    return touch.locationInView(viewRemoteSwitchBg_.get()).y < kPanelHeight;
}

// Pages that were not built yet are skipped, and they read the current skin when they are made.
// The channel list is handed over again only if there is one, so the station page is not refreshed
// with an empty list.
void ZVRemoteViewController::refreshRemoteTheme() {
    setRemoteControllerImageAndColor();
    if (backButton_) backButton_->setImage(themeImage("commen_button_back.png"), ui::StateNormal);
    if (viewTraditionMode_) viewTraditionMode_->setTraditionModeViewImageAndColor();
    if (auto gestures = viewTouchMode()) gestures->setTouchModeViewImageAndColor();
    if (auto voice = viewVoiceMode()) voice->setVoiceModeViewImageAndColor();
    if (auto stations = viewIconMode()) {
        stations->setIconModeViewImageAndColor();
        if (!arrLiveInfoAndEpgListAll_.empty()) stations->refreshAllChannelIconList(arrLiveInfoAndEpgListAll_);
    }
}

void ZVRemoteViewController::setRemoteControllerImageAndColor() {
    if (isViewLoaded()) view()->setBackgroundColor(themeColor("remote_bgcolor_1"));
}

void ZVRemoteViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    // The shared instance outlives the pop, so the panel is closed here; it would still be open at
    // the next visit.
    swipeUpRemoteSwitchAnimation();
}

void ZVRemoteViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (!hasBox()) startDiscovery();
    // Both fetches return at once when their list is filled or on its way. Each visit is therefore
    // a cheap retry after a failure.
    fetchCategoriesIfEmpty();
    fetchChannelsIfEmpty();
    ZVVoiceXunFeiUtil::sharedSingleton()->requestUpload();
    syncSensor();
}

void ZVRemoteViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Typing has to end here, as the controller and its raised key pad are kept for the next
    // visit.
    if (keyboardIsVisible_ && viewTraditionMode_) viewTraditionMode_->hidekeyboardResumeFrame();
    // No samples stream to the TV behind another screen.
    syncSensor();
}

// ---- gestures and touch pad ------------------------------------------------------------

void ZVRemoteViewController::swipeUpInTouchMode() { sendPressKeyValue(key::kUp); }
void ZVRemoteViewController::swipeDownInTouchMode() { sendPressKeyValue(key::kDown); }
void ZVRemoteViewController::swipeLeftInTouchMode() { sendPressKeyValue(key::kLeft); }
void ZVRemoteViewController::swipeRightInTouchMode() { sendPressKeyValue(key::kRight); }
// The place of the tap is ignored: a tap anywhere on the gesture page is OK.
void ZVRemoteViewController::oneHitInTouchMode(ui::Point) { sendPressKeyValue(key::kOk); }
void ZVRemoteViewController::onHitBackButtonInTouchMode() { sendPressKeyValue(key::kReturn); }
void ZVRemoteViewController::onHitHomeButtonInTouchMode() { sendPressKeyValue(key::kHome); }
void ZVRemoteViewController::onHitBackButtonInTouchPadMode(ui::Button&) { sendPressKeyValue(key::kReturn); }
void ZVRemoteViewController::onHitMenuButtonInTouchPadMode(ui::Button&) { sendPressKeyValue(key::kMenu); }
void ZVRemoteViewController::onHitHomeButtonInTouchPadMode(ui::Button&) { sendPressKeyValue(key::kHome); }

std::shared_ptr<ZVRemoteTouchModeView> ZVRemoteViewController::viewTouchMode() const {
    return std::dynamic_pointer_cast<ZVRemoteTouchModeView>(modeView(kModeGestures));
}

std::shared_ptr<ZVRemoteTouchPadModeView> ZVRemoteViewController::viewTouchPadMode() const {
    return std::dynamic_pointer_cast<ZVRemoteTouchPadModeView>(modeView(kModeTouchPad));
}

void ZVRemoteViewController::onHitSensorSwitcherInTouchPadMode(bool on) {
    if (!on) {
        // `stopSensor` is called even if nothing runs. It also forgets the host, so a later start
        // is not taken for one already made.
        stopSensor();
        return;
    }
    if (!hasBox()) {
        // The switch shows ON; the sensor starts once a box pairs.
        startDiscovery();
        showNoBoxPrompt();
        return;
    }
    ZVSensorUtil::sharedSingleton().startSensor(*deviecConnectIP());
    // Records which address the sensor serves. `syncSensor` compares against it and so does not
    // start the same stream twice.
    sensorHost_ = deviecConnectIP();
}

void ZVRemoteViewController::onTouchInTouchPadMode(const ui::TouchSet& touches, const ui::Event& event,
                                                   const ui::View& detectView) {
    if (hasBox()) {
        ZVTouchUtil::sharedSingleton().detectTouch(touches, event, &detectView, *deviecConnectIP());
        return;
    }
    startDiscovery();
    // A moving finger calls this again and again. The time window in `showNoBoxPrompt` turns that
    // into a single prompt.
    showNoBoxPrompt();
}

void ZVRemoteViewController::stopSensor() {
    ZVSensorUtil::sharedSingleton().stopSensor();
    sensorHost_.reset();
}

// Brings the sensor in line with the present state, so it can be called after any change and
// repeated without effect. Callers need not know whether it runs: `sensorHost_` holds the address
// it runs for, or nothing.
void ZVRemoteViewController::syncSensor() {
    auto pad = viewTouchPadMode();
    // All of these must hold: switch on, touch pad settled and not being left, a box, and this
    // screen showing. A new condition belongs here rather than at the callers.
    const bool run = pad && pad->isSensorTurnOn() && tagModeButtonSelected_ == kModeTouchPad && !touchPadLeft_ &&
                     !isRemoteSwitching_ && hasBox() && isVisible() && !isMovingFromParentViewController();
    if (run) {
        // When the box changes from one address to another, the hosts differ and the sensor is
        // started for the new one. With the same host nothing happens.
        if (sensorHost_ != deviecConnectIP()) {
            ZVSensorUtil::sharedSingleton().startSensor(*deviecConnectIP());
            sensorHost_ = deviecConnectIP();
        }
    } else if (sensorHost_) {
        stopSensor();
    }
}

// ---- stations ---------------------------------------------------------------------------

std::shared_ptr<ZVRemoteIconModeWithTopSwitchView> ZVRemoteViewController::viewIconMode() const {
    return std::dynamic_pointer_cast<ZVRemoteIconModeWithTopSwitchView>(modeView(kModeStations));
}

void ZVRemoteViewController::fetchCategoriesIfEmpty() {
    // The loading flag is set and cleared on the main queue, so several visits during a slow
    // request lead to one request.
    if (!arrCategoryList_.empty() || categoriesLoading_) return;
    categoriesLoading_ = true;
    std::weak_ptr<ZVRemoteViewController> weak = self();
    core::dispatch::global().async([weak] {
        core::ErrorPtr error;
        auto categories = ZVLiveUtil::sharedSingleton().getLiveCategoryList(&error);
        // The service puts its own "all" entry first even when the portal
        // fails or lists nothing: that alone is no answer.
        if (error || categories.size() <= 1) categories.clear();
        core::dispatch::main().async([weak, categories = std::move(categories)] {
            auto s = weak.lock();
            if (!s) return;
            // Cleared before the check for an empty result. The other order would leave the flag
            // set after a failure and block each later attempt.
            s->categoriesLoading_ = false;
            if (categories.empty()) return;
            s->arrCategoryList_ = categories;
            if (auto stations = s->viewIconMode()) stations->refreshCategoryListView(s->arrCategoryList_);
        });
    });
}

void ZVRemoteViewController::fetchChannelsIfEmpty() {
    if (!arrLiveInfoAndEpgListAll_.empty() || channelsLoading_) return;
    channelsLoading_ = true;
    std::weak_ptr<ZVRemoteViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto channels = ZVLiveUtil::sharedSingleton().getLiveInfoWithCurrentEpg("0", 0, 1000, "", "", 2);
        core::dispatch::main().async([weak, channels = std::move(channels)] {
            auto s = weak.lock();
            if (!s) return;
            s->channelsLoading_ = false;
            // Covers both a null result and an empty list. The stored list stays empty, so the
            // next visit asks again.
            if (!channels || channels->empty()) return;
            s->arrLiveInfoAndEpgListAll_ = *channels;
            s->channelsArrived();
        });
    });
}

// Hands the list to its users. Voice matching gets it even if the station page was never opened; a
// page opened later calls this again through `getChannelListForIconMode`.
void ZVRemoteViewController::channelsArrived() {
    onHitLiveCategoryButton(categorySelected_);
    ZVVoiceXunFeiUtil::sharedSingleton()->setArrLiveInfoAndEpg(arrLiveInfoAndEpgListAll_);
    if (auto stations = viewIconMode()) stations->refreshAllChannelIconList(arrLiveInfoAndEpgListAll_);
}

void ZVRemoteViewController::getChannelListForIconMode() {
    // Fills a new station page with what is already there and requests the rest. A list still on
    // its way reaches the page when the fetch ends, because the page is looked up again at that
    // time.
    if (arrCategoryList_.empty()) {
        fetchCategoriesIfEmpty();
    } else if (auto stations = viewIconMode()) {
        stations->refreshCategoryListView(arrCategoryList_);
    }
    if (arrLiveInfoAndEpgListAll_.empty()) fetchChannelsIfEmpty();
    else channelsArrived();
}

void ZVRemoteViewController::onHitLiveCategoryButton(const ZVLiveCategoryPtr& category) {
    // Only remembered here. The page is not told, and `channelsArrived` passes the same value back
    // in.
    categorySelected_ = category;
}

void ZVRemoteViewController::onHitLiveIconInIconMode(const ZVLiveInfoWithCurrentEpgPtr& channel) {
    pushChannel(channel, nullptr);
}

// Asks the box to show a channel. The address of its live application is read on a background
// queue first, so the command goes out after this call has returned. `sent` runs on the main queue
// straight after sending and on no other path; it may be empty.
void ZVRemoteViewController::pushChannel(const ZVLiveInfoWithCurrentEpgPtr& channel, std::function<void()> sent) {
    if (!channel) return;
    if (!hasBox()) {
        startDiscovery();
        showNoBoxPrompt();
        return;
    }
    std::weak_ptr<ZVRemoteViewController> weak = self();
    core::dispatch::global().async([weak, channel, sent = std::move(sent)] {
        const auto config = ZVSystemUtil::sharedSingleton().getConfigUseCache(kLiveAppConfigKey);
        std::optional<std::string> appUrl;
        // A missing key, a value that is not a string and an empty string all count as no address.
        if (const auto* v = core::json::find(config, kLiveAppConfigKey);
            v && v->is_string() && !v->get<std::string>().empty())
            appUrl = v->get<std::string>();
        core::dispatch::main().async([weak, channel, appUrl, sent] {
            auto s = weak.lock();
            if (!s) return;
            // Without the box's live application nothing can switch: say so.
            if (!appUrl) {
                s->showModeNotice(ui::localized(kNoSwitchNotice), kPromptSeconds);
                return;
            }
            // The box may have gone while the configuration was read.
            if (!s->hasBox()) {
                s->startDiscovery();
                s->showNoBoxPrompt();
                return;
            }
            // The address is read from `deviecConnectIP()` now and not taken along from the tap,
            // so a box changed in the meantime gets the command.
            ZVUdpUtil::sharedSingleton().pushScreen(ZVBoxContent(channel->liveInfo), *appUrl, 1, 0,
                                                    *s->deviecConnectIP());
            if (sent) sent();
        });
    });
}

// ---- voice ------------------------------------------------------------------------------------

std::shared_ptr<ZVRemoteVoiceModeView> ZVRemoteViewController::viewVoiceMode() const {
    return std::dynamic_pointer_cast<ZVRemoteVoiceModeView>(modeView(kModeVoice));
}

void ZVRemoteViewController::onHitVoiceButton() { ZVVoiceXunFeiUtil::sharedSingleton()->showXunFeiVoicePannel(); }

void ZVRemoteViewController::remoteVoicePushScreen(const ZVLiveInfoWithCurrentEpgPtr& channel,
                                                   const std::string& voiceResult) {
    // Success is told only once the command has gone out.
    std::weak_ptr<ZVRemoteViewController> weak = self();
    pushChannel(channel, [weak, voiceResult] {
        if (auto s = weak.lock()) s->showModeNotice(voiceResult + ui::localized("切屏成功"), 2.0);
    });
}

void ZVRemoteViewController::remoteVoicePushBusiness(const ZVBusinessInfoPtr& service) {
    if (!service) return;
    // Read before sending, to tell the two outcomes apart. Without a box `sendPushServiceCommend`
    // shows its own prompt, and a success notice must not follow it.
    const bool paired = hasBox();
    sendPushServiceCommend(service->url);
    // Tells that the command was handed to the link. No answer from the box is awaited.
    if (paired) showModeNotice(service->name + ui::localized("启动成功"), 2.0);
}

void ZVRemoteViewController::remoteVoicePullScreen() {
    const bool paired = hasBox();
    sendPullScreenCommendWholeApp(core::Notification{});
    // The pull sender is silent without a box, so the prompt has to come from here.
    if (paired) showModeNotice(ui::localized("语音拉屏成功"), 1.5);
    else showNoBoxPrompt();
}

void ZVRemoteViewController::voiceGetResultFail(const std::string&) {
    // The reason passed in is not shown; each failure gives the same words.
    showModeNotice(ui::localized("语音指令暂时无法获取"), 1.5);
}

void ZVRemoteViewController::voiceResultNotMatchCommed(const core::Json& results) {
    // Each result is an object whose key is the recognised text. For `[{}, {"湖南": 1}]` the first
    // is skipped and the notice names 湖南, provided `normalise` leaves something of it. If no
    // result has usable text, nothing is shown.
    if (!results.is_array() || results.empty()) return;
    // The first result that said anything.
    for (const auto& r : results) {
        if (!r.is_object() || r.empty()) continue;
        const std::string text = r.begin().key();
        if (ZVVoiceXunFeiUtil::normalise(text).empty()) continue;
        showModeNotice("'" + text + "'" + ui::localized("未找到匹配频道"), 1.5);
        return;
    }
}

// ---- the application-wide duties, forwarded to their services ---------------------------

void ZVRemoteViewController::gpsLocationInfoDidGet(const std::string& address, double latitude, double longitude) {
    // From here on the methods keep no state and add no checks of their own. Callers can go on
    // addressing the screen, while a change in behaviour belongs in the service named in each
    // body.
    ZVBoxLocationReport::shared()->gpsLocationInfoDidGet(address, latitude, longitude);
}

void ZVRemoteViewController::sendCommandGetCaCardNumber() {
    ZVBoxLocationReport::shared()->sendCommandGetCaCardNumber();
}

void ZVRemoteViewController::sendCaNumberAndLocationInfoToProtal(const core::Notification& n) {
    ZVBoxLocationReport::shared()->sendCaNumberAndLocationInfoToProtal(n);
}

// The same service that `init` started, so a check asked for here and the running watch work on
// one state.
void ZVRemoteViewController::checkCurrentNetworkStatus() { ZVNetworkAlerts::shared()->checkCurrentNetworkStatus(); }

void ZVRemoteViewController::networkChanged(int newStatus, int oldStatus) {
    ZVNetworkAlerts::shared()->networkChanged(newStatus, oldStatus);
}

void ZVRemoteViewController::showNotReachableAlertView() { ZVNetworkAlerts::shared()->showNotReachableAlertView(); }

void ZVRemoteViewController::showWWANReachableAlertView() { ZVNetworkAlerts::shared()->showWWANReachableAlertView(); }

void ZVRemoteViewController::playerCheckRightShowLogin(const core::Notification& n) {
    ZVPlayRightPrompts::shared()->playerCheckRightShowLogin(n);
}

void ZVRemoteViewController::playerCheckRightShowRelogin(const core::Notification& n) {
    ZVPlayRightPrompts::shared()->playerCheckRightShowRelogin(n);
}

void ZVRemoteViewController::playerCheckRightBuy(const core::Notification& n) {
    ZVPlayRightPrompts::shared()->playerCheckRightBuy(n);
}

void ZVRemoteViewController::playerCheckRightError(const core::Notification& n) {
    ZVPlayRightPrompts::shared()->playerCheckRightError(n);
}

void ZVRemoteViewController::showLogin() { ZVPlayRightPrompts::shared()->showLogin(); }

void ZVRemoteViewController::showPurchaseAlerView() { ZVPlayRightPrompts::shared()->showPurchaseAlerView(); }

void ZVRemoteViewController::showNotify(const std::string& text) { ZVPlayRightPrompts::shared()->showNotify(text); }

// Static in the service as well, so it needs no instance of the prompts.
std::shared_ptr<ui::ViewController> ZVRemoteViewController::getCurrentRootViewController() {
    return ZVPlayRightPrompts::getCurrentRootViewController();
}

// The index is handed on untouched, so its meaning is settled by the service alone.
void ZVRemoteViewController::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    ZVPlayRightPrompts::shared()->clickedButtonAtIndex(alert, index);
}
