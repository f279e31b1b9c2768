// What the EPG panel's buttons do, the loading and message HUDs, the gestures
// and the hand-typed box address.
#include <algorithm>
#include <charconv>

#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "vod/ZVVodUtil.h"

// Pairs a channel with a programme in the form the live re-target takes. Without a channel the
// entry keeps the liveInfo it was created with, and the channel id is read from that. Without a
// programme the current fields stay as they were created.
ZVLiveInfoWithCurrentEpgPtr ZViPhonePlayerViewController::channelWithProgramme(const ZVLiveInfoPtr& channel,
                                                                               const ZVEpgPtr& epg) {
    auto entry = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    if (channel) entry->liveInfo = channel;
    auto& cur = *entry->currentEpg;
    cur.channelID = entry->liveInfo->channelID;
    if (epg) {
        cur.currentProgramName = epg->programName;
        cur.currentProgramDes = epg->programDes;
        cur.currentStartTime = epg->startTime;
        cur.currentEndTime = epg->endTime;
    }
    cur.nextProgramName = cur.nextProgramDes = cur.nextStartTime = cur.nextEndTime = std::string();
    return entry;
}

// ---- the EPG panel's buttons ------------------------------------------------------------------------

void ZViPhonePlayerViewController::onHitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) {
    // The EPG button's own action comes first, then the seek. The seek is a method of its own so
    // that it can run without that action.
    onHitEpg(nullptr);
    hitTimeMoveButtonInEpgPannel(epg);
}

// Moves play to the programme's start inside the time-shift window. The offset is the start minus
// the present time, so it is negative once the programme has begun, and slider value 1 stands for
// now. With a window of 7200 s and a start 1800 s ago the value is (-1800 + 7200) / 7200 = 0.75. A
// start time that cannot be read ends the tap without a change.
void ZViPhonePlayerViewController::hitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) {
    if (!_videoPlayer || !epg) return;
    auto start = ZVTimeUtil::fullDateForTimeString(epg->startTime.value_or(""));
    if (!start) return;
    double offset = *start - core::RunLoop::main().clock()->wall();
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    auto live = _videoPlayer->playerLiveController;
    double window = live ? live->timeMoveTotal : 0;
    auto slider = _playBar ? _playBar->progressViewTimeMove : nullptr;
    if (type == ZVMediaType::live) {
        // Without a window there is nothing to seek in, and the division below would be by zero.
        if (window <= 0) return;
        if (slider) slider->setValue(static_cast<float>((offset + window) / window));
        // Read back from the slider so that the player gets the very value the slider shows.
        // Without a slider the value is clamped here instead.
        double value = slider ? slider->value() : std::clamp((offset + window) / window, 0.0, 1.0);
        _videoPlayer->didProgressChangedValue(value);
    } else if (type == ZVMediaType::catchUp) {
        auto pb = _videoPlayer->playerPlaybackController;
        auto channel = channelWithProgramme(pb ? pb->curPlaybackChannel : nullptr, epg);
        // The window matters only for the slider here. The re-target takes the offset in seconds,
        // so it goes ahead even when the window is 0.
        if (window > 0 && slider) slider->setValue(static_cast<float>((offset + window) / window));
        _videoPlayer->resetPlayerWithChannelPullScreenInfo(channel, offset);
    }
}

// Returns to the live edge. From catch-up the channel has to be opened again as live; in live play
// moving the time-shift value to 1 is enough.
void ZViPhonePlayerViewController::onHitPlayLivingButtonInEpgPannel(const ZVEpgPtr& epg) {
    onHitEpg(nullptr);
    if (!_videoPlayer) return;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    auto slider = _playBar ? _playBar->progressViewTimeMove : nullptr;
    if (type == ZVMediaType::catchUp) {
        auto pb = _videoPlayer->playerPlaybackController;
        auto channel = channelWithProgramme(pb ? pb->curPlaybackChannel : nullptr, epg);
        // The pause advert is ended only if play was paused, and before the re-target, while the
        // paused controller is still the current one.
        if (pb && pb->playbackState() == media::MoviePlaybackStatePaused)
            ZVPlayerAd::sharedSingleton()->finishAdPause();
        // Offset 0 is the live edge, where the time-move button passes the negative distance to
        // the programme's start.
        _videoPlayer->resetPlayerWithChannelPullScreenInfo(channel, 0);
        if (slider && slider->value() < 1) slider->setValue(1);
    } else if (type == ZVMediaType::live) {
        // A slider already at 1 means play is at the live edge, so the tap changes nothing
        // further.
        if (slider && slider->value() < 1) {
            slider->setValue(1);
            _videoPlayer->didProgressChangedValue(1.0);
            // Said at once, not once the live stream has loaded (the texts wait for the spinner).
            showLiveEdgeTexts();
        }
    }
}

void ZViPhonePlayerViewController::onHitPlaybackButtonInEpgPannel(const ZVEpgPtr& epg) {
    onHitEpg(nullptr);
    if (!_videoPlayer || !epg) return;
    double start = ZVTimeUtil::fullDateForTimeString(epg->startTime.value_or("")).value_or(0);
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    // The channel is copied out first: the re-target releases the controller that holds it.
    ZVLiveInfoPtr channel;
    // The channel comes from whichever controller is playing, since the programme itself is passed
    // on separately.
    if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController) {
        channel = _videoPlayer->playerPlaybackController->curPlaybackChannel;
    } else if (type == ZVMediaType::live && _videoPlayer->playerLiveController &&
               _videoPlayer->playerLiveController->curLiveInfoWithCurEpg) {
        channel = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg->liveInfo;
    } else {
        // Other media types, or a controller that is not there, give no channel to play the
        // programme on.
        return;
    }
    auto programme = epg;
    _videoPlayer->resetPlayerWithPlaybackPullScreenInfo(channel, programme, start);
}

// Starts another film from the list of similar ones. A gateway item is handed to the engine by its
// asset and provider ids; for the others the programme's items are fetched first and the player is
// re-targeted when they arrive.
void ZViPhonePlayerViewController::onHitSimilarVodInEpgPannel(const ZVVodInfoPtr& chosen) {
    onHitEpg(nullptr);
    if (!_videoPlayer || !chosen) return;
    auto vod = _videoPlayer->playerVodController;
    if (vod && vod->curVodInfo && vod->curVodInfo->isFromGW) {
        // The engine plays the gateway's item once the gateway allows it.
        _videoPlayer->getItemData(chosen->assetID.value_or(""), chosen->providerID.value_or(""));
        return;
    }
    // Held weakly, so a lookup still running does not keep a closed player screen alive.
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    // Noted now and compared when the items arrive. If something else is playing by then, the late
    // answer is dropped rather than replacing it.
    std::string key = mediaKey();
    std::string programId = chosen->programID.value_or("");
    // The lookup returns its result directly, so it runs on the global queue to keep the main
    // thread free.
    core::dispatch::global().async([weak, key, programId, chosen] {
        auto items = ZVVodUtil::sharedSingleton().getProgramInfoItem(programId, "", "", "");
        // The player and the screen are touched only back on the main queue. A missing or empty
        // list is dropped without a message.
        core::dispatch::main().async([weak, key, items, chosen] {
            auto s = weak.lock();
            if (!s || !s->_videoPlayer || s->mediaKey() != key || !items || items->empty()) return;
            s->_videoPlayer->resetPlayerWithProgramPullScreenInfo(*items, 0, 0, chosen);
        });
    });
}

void ZViPhonePlayerViewController::onHitLiveBookingButtonInEpgPannel(const ZVEpgPtr& epg, bool isBooked) {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::live || !epg) return;
    auto& booking = ZVProgramBookingUtil::sharedSingleton();
    bool ok;
    const char* text;
    // isBooked is the state before the tap, so true means that the booking is to be cancelled.
    if (isBooked) {
        ok = booking.removeProgramBookingWithEpgProgramId(epg->programID.value_or(""));
        text = ok ? kCancelledText : kCancelFailedText;
    } else {
        auto live = _videoPlayer->playerLiveController;
        // The booking takes the channel from the live entry in play; with no such entry it is
        // passed a null channel.
        ok = booking.addProgramBookingWithEpg(
            epg, live && live->curLiveInfoWithCurEpg ? live->curLiveInfoWithCurEpg->liveInfo : nullptr);
        text = ok ? kBookedText : kBookingFailedText;
    }
    // A refused booking leaves the row's button as it was before the tap.
    if (!ok && _playBar) _playBar->setEpgBookingButtonSelected(epg);
    ZVHudNotify::sharedSingleton()->showStrMesgInTimesWithOffsetYWithView(ui::localized(text), 1.0, -30, view());
}

// ---- loading and messages ----------------------------------------------------------------------------

void ZViPhonePlayerViewController::showFailure(const std::string& text) {
    stopLoading();
    // One message at a time: a notice of the play right gives way.
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    ZVProgressHud::sharedSingleton()->showErrorWithStatus(text, ZVProgressHud::kUntilDismissed);
    _failureShowing = true;
}

void ZViPhonePlayerViewController::dismissFailure() {
    // The progress HUD is shared, so without the flag this would also take down a notice that
    // someone else is showing.
    if (!_failureShowing) return;
    _failureShowing = false;
    ZVProgressHud::sharedSingleton()->dismiss();
}

void ZViPhonePlayerViewController::startLoading() {
    // Done before the check on the spinner, so an old failure goes even when loading is already
    // shown.
    dismissFailure();
    // A repeated start leaves the running spinner as it is; starts are not counted, so a single
    // stopLoading ends them all.
    if (_isLoadingJuHuaShowing) return;
    showHudLoading();
    _isLoadingJuHuaShowing = true;
}

void ZViPhonePlayerViewController::stopLoading() {
    hideHudLoading();
    _isLoadingJuHuaShowing = false;
}

void ZViPhonePlayerViewController::showHudLoading() {
    // Built on first use and kept for later. The check on the next line covers the case that no
    // HUD was made.
    if (!_hudLoading) initHudLoading();
    if (_hudLoading) _hudLoading->show(true);
}

void ZViPhonePlayerViewController::hideHudLoading() {
    if (_hudLoading) _hudLoading->hide(true);
}

void ZViPhonePlayerViewController::showHudMessage(const std::string& text) {
    if (!_hudMessage) initHudMessage();
    if (!_hudMessage) return;
    _hudMessage->setLabelText(text);
    _hudMessage->show(true);
    // The hide is scheduled straight away with a delay, so no caller has to take the message down.
    // The one HUD serves all these messages, and a new text replaces the old one.
    _hudMessage->hide(true, kMessageSeconds);
}

void ZViPhonePlayerViewController::showHudStrNoti() {
    if (!_hudStrNoti) initHudStrNoti();
    if (_hudStrNoti) _hudStrNoti->show(true);
}

void ZViPhonePlayerViewController::hideHudStrNoti() {
    if (_hudStrNoti) _hudStrNoti->hide(true);
}

// Makes a new HUD for each call and puts it in the key window rather than in this screen's view.
// Without a key window nothing is shown.
void ZViPhonePlayerViewController::showStrMesgInTimesInPlayer(const std::string& text, double delay) {
    auto key = ui::Application::shared().keyWindow();
    if (!key) return;
    auto hud = ZVHudView::initWithView(key);
    hud->setMode(ZVHudView::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setYOffset(0);
    // Nothing here keeps the HUD after the call, so it has to leave the window by itself;
    // otherwise a hidden view would stay behind after each message.
    hud->removeFromSuperViewOnHide = true;
    key->addSubview(hud);
    hud->show(true);
    hud->hide(true, delay);
}

void ZViPhonePlayerViewController::showGWNotPlayFluencyMsg() { showHudMessage(ui::localized(kBitrateTooHighText)); }

void ZViPhonePlayerViewController::showiOS8NotSupportMesg() { showHudMessage(ui::localized(kIOS8NotSupportText)); }

void ZViPhonePlayerViewController::showTimeShiftAlter() {
    ZVProgressHud::sharedSingleton()->showErrorWithStatus(ui::localized(kTimeShiftPurchaseText), 1.5);
    // The slider and the live controller's time-shift value go back to 1, the live edge, together.
    // If only one were reset, the bar and the controller would disagree about the position.
    if (_playBar && _playBar->progressViewTimeMove) _playBar->progressViewTimeMove->setValue(1);
    if (_videoPlayer && _videoPlayer->playerLiveController) _videoPlayer->playerLiveController->valueTimeshift = 1.0;
}

void ZViPhonePlayerViewController::showNotSupportTimeshiftMesg() {
    showHudMessage(ui::localized(kNotSupportTimeshiftText));
    if (_videoPlayer && _videoPlayer->playerLiveController) {
        // The entry is taken into a local pointer first, so that it lives on if the re-target
        // releases the controller holding it. The same channel is then opened again at the live
        // edge.
        auto channel = _videoPlayer->playerLiveController->curLiveInfoWithCurEpg;
        _videoPlayer->resetPlayerWithChannelPullScreenInfo(channel, 0);
    }
}

// ---- gestures -------------------------------------------------------------------------------------------

void ZViPhonePlayerViewController::onHitDoubleTap(ui::GestureRecognizer&) {
    // The engine's scaling-mode cycle changes nothing at present; the tap is
    // still handed on so that the cycle works here once the engine has one.
    if (_videoPlayer) _videoPlayer->setMediaPlayerScalingModeLoop();
}

// Adds the up and down swipes to the control panel. Each recognizer is created once, so a repeated
// call adds no second one that would fire the action twice.
void ZViPhonePlayerViewController::setTwoFingerSwipe() {
    if (!_controlPannel) return;
    // This controller keeps the recognizers, so a strong reference in their callbacks would form a
    // cycle and neither would be released.
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    auto make = [&](unsigned direction, void (ZViPhonePlayerViewController::*op)(ui::GestureRecognizer&)) {
        auto g = std::make_shared<ui::SwipeGestureRecognizer>([weak, op](ui::GestureRecognizer& r) {
            if (auto s = weak.lock()) ((*s).*op)(r);
        });
        g->direction = direction;
        // Two fingers set these swipes apart from those of one finger, which move the slider.
        g->numberOfTouchesRequired = 2;
        _controlPannel->addGestureRecognizer(g);
        return g;
    };
    if (!_twoFingerSwipeUp)
        _twoFingerSwipeUp = make(ui::SwipeUp, &ZViPhonePlayerViewController::twoFingerSwipeUpAction);
    if (!_twoFingerSwipeDown)
        _twoFingerSwipeDown = make(ui::SwipeDown, &ZViPhonePlayerViewController::twoFingerSwipeDownAction);
}

// The left and right swipes change the channel. They are set up apart from the up and down pair,
// so either pair can be used without the other.
void ZViPhonePlayerViewController::setTwoFingerSwipe_LR() {
    if (!_controlPannel) return;
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    auto make = [&](unsigned direction, void (ZViPhonePlayerViewController::*op)(ui::GestureRecognizer&)) {
        auto g = std::make_shared<ui::SwipeGestureRecognizer>([weak, op](ui::GestureRecognizer& r) {
            if (auto s = weak.lock()) ((*s).*op)(r);
        });
        g->direction = direction;
        g->numberOfTouchesRequired = 2;
        _controlPannel->addGestureRecognizer(g);
        return g;
    };
    if (!_twoFingerSwipeLeft)
        _twoFingerSwipeLeft = make(ui::SwipeLeft, &ZViPhonePlayerViewController::twoFingerSwipeLeftAction);
    if (!_twoFingerSwipeRight)
        _twoFingerSwipeRight = make(ui::SwipeRight, &ZViPhonePlayerViewController::twoFingerSwipeRightAction);
}

std::shared_ptr<ui::SwipeGestureRecognizer> ZViPhonePlayerViewController::twoFingerSwipe(unsigned direction) const {
    switch (direction) {
    case ui::SwipeUp: return _twoFingerSwipeUp;
    case ui::SwipeDown: return _twoFingerSwipeDown;
    case ui::SwipeLeft: return _twoFingerSwipeLeft;
    case ui::SwipeRight: return _twoFingerSwipeRight;
    default: return nullptr;
    }
}

void ZViPhonePlayerViewController::twoFingerSwipeUpAction(ui::GestureRecognizer&) {
    // Goes through the push button's handler with no sender, so swipe and button stay alike; the
    // swipe down does the same with the pull button.
    if (_videoPlayer) onHitPushScreenButton(nullptr);
}

void ZViPhonePlayerViewController::twoFingerSwipeDownAction(ui::GestureRecognizer&) {
    if (_videoPlayer) onHitPullScreenButton(nullptr);
}

namespace {
// The neighbour of the channel in play in the ring, or none.
ZVLiveInfoWithCurrentEpgPtr stepRing(const std::vector<ZVLiveInfoWithCurrentEpgPtr>& ring,
                                     const std::optional<std::string>& playing, int step) {
    // Without an id there is no neighbour. The search must not start then, because an empty
    // optional compares equal to another empty one.
    if (ring.empty() || !playing) return nullptr;
    // Entries without a channel are passed over. If a channel is listed twice, the first place
    // counts, and the step is taken from there.
    auto it = std::find_if(ring.begin(), ring.end(), [&](const ZVLiveInfoWithCurrentEpgPtr& e) {
        return e && e->liveInfo && e->liveInfo->channelID == playing;
    });
    // The channel in play need not be in the ring; the swipe then does nothing instead of jumping
    // to an arbitrary channel.
    if (it == ring.end()) return nullptr;
    long n = static_cast<long>(ring.size());
    // Adding n keeps the index from going negative, as the remainder in C++ takes the sign of the
    // dividend. In a ring of 5, a step of -1 from index 0 gives (0 - 1 + 5) % 5 = 4, and a step of
    // 1 from index 4 gives 0.
    long i = ((it - ring.begin()) + step + n) % n;
    return ring[static_cast<size_t>(i)];
}
}  // namespace

// Goes to the next channel of the ring, in live play only; after the last channel comes the first.
void ZViPhonePlayerViewController::twoFingerSwipeLeftAction(ui::GestureRecognizer&) {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::live) return;
    auto live = _videoPlayer->playerLiveController;
    if (!live || !live->curLiveInfoWithCurEpg) return;
    auto next = stepRing(lists().channelRing(), live->curLiveInfoWithCurEpg->liveInfo->channelID, 1);
    if (!next) return;
    // Read before the re-target and set afterwards on whichever live controller is there then, so
    // the viewer's picture scaling survives the change of channel. The pointer is checked again
    // because the re-target may have changed it.
    int mode = live->scalingMode();
    _videoPlayer->resetPlayerWithChannelPullScreenInfo(next, 0);
    if (_videoPlayer->playerLiveController) _videoPlayer->playerLiveController->setScalingMode(mode);
}

// The counterpart of the left swipe with a step of -1: it goes to the previous channel, and from
// the first one to the last.
void ZViPhonePlayerViewController::twoFingerSwipeRightAction(ui::GestureRecognizer&) {
    if (!_videoPlayer || _videoPlayer->typeMediaPlay() != ZVMediaType::live) return;
    auto live = _videoPlayer->playerLiveController;
    if (!live || !live->curLiveInfoWithCurEpg) return;
    auto prev = stepRing(lists().channelRing(), live->curLiveInfoWithCurEpg->liveInfo->channelID, -1);
    if (!prev) return;
    int mode = live->scalingMode();
    _videoPlayer->resetPlayerWithChannelPullScreenInfo(prev, 0);
    if (_videoPlayer->playerLiveController) _videoPlayer->playerLiveController->setScalingMode(mode);
}

// Takes off whichever of the four swipes exist, so it can be called when only one pair, or none,
// was set up.
void ZViPhonePlayerViewController::removeSwipeGesture() {
    for (auto* g : {&_twoFingerSwipeUp, &_twoFingerSwipeDown, &_twoFingerSwipeLeft, &_twoFingerSwipeRight}) {
        if (!*g) continue;
        (*g)->delegate.reset();
        if (_controlPannel) _controlPannel->removeGestureRecognizer(*g);
    }
}

// The auto-hide timer is stopped during a drag, so the controls do not vanish under the finger,
// and is set again when the finger lifts.
void ZViPhonePlayerViewController::scrollViewWillBeginDragging(ui::ScrollView&) { stopTimerAutoHide(); }

void ZViPhonePlayerViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) { setTimerAutoHide(); }

// ---- the hand-typed box address ----------------------------------------------------------------------

std::optional<std::pair<std::string, uint16_t>> ZViPhonePlayerViewController::parseBoxAddress(const std::string& text) {
    auto colon = text.find(':');
    // Exactly one colon is allowed. Text without a port is refused, and so is text with several
    // colons, such as an IPv6 address.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return std::nullopt;
    std::string host = text.substr(0, colon), port = text.substr(colon + 1);
    // A dotted IPv4 literal: four decimal parts of at most three digits, each 0-255.
    int parts = 0;
    size_t i = 0;
    // The loop also runs with i equal to the size, which is where a trailing dot leads. For
    // "1.2.3.4." it then finds an empty part and refuses the text; with a plain less-than it would
    // stop at four parts and accept it.
    while (i <= host.size()) {
        size_t dot = host.find('.', i);
        std::string part = host.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        // The length and digit checks come before stoi, which would throw on an empty part or on
        // one that is not a number. With at most three digits it cannot overflow either.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
            std::stoi(part) > 255)
            return std::nullopt;
        ++parts;
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    // Catches both too few and too many parts, for example "10.0.1" with three and "1.2.3.4.5"
    // with five.
    if (parts != 4) return std::nullopt;
    unsigned value = 0;
    // Five digits at most always fit the unsigned value, so the result of from_chars needs no
    // check. "99999" is read in full and then refused by the range check, as is "0"; "00080" gives
    // 80.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return std::nullopt;
    std::from_chars(port.data(), port.data() + port.size(), value);
    if (value < 1 || value > 65535) return std::nullopt;
    return std::make_pair(host, static_cast<uint16_t>(value));
}

// Answers the alerts of this screen by their tag. The address alerts store the typed address first
// and then send the pull or push command to it.
void ZViPhonePlayerViewController::clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Tested before the button index, so every button of this alert leaves the player.
    if (alert.tag() == kOutsideNetworkAlertTag) return onHitBackBt(nullptr);
    // Only button 1 confirms; any other leaves the stored address as it was.
    if (buttonIndex != 1) return;
    auto field = alert.textFieldAtIndex(0);
    // A missing field is read as empty text, which the parser refuses, so it ends in the same
    // message as a mistyped address.
    auto address = parseBoxAddress(field ? field->text() : std::string());
    if (!address) {
        // Stored only when it is an address the box can be reached at.
        ZVHudNotify::sharedSingleton()->showStrMesgInTimes(ui::localized(kBoxAddressRefusedText), kMessageSeconds);
        return;
    }
    auto& udp = ZVUdpUtil::sharedSingleton();
    // Host and port are stored together, and only after both have passed, so a half-valid entry
    // never replaces part of the old address.
    udp.setBackDoorDeviceIP(address->first);
    udp.setBackDoorDevicePort(address->second);
    // The address stays stored even when there is no player to send a command.
    if (!_videoPlayer) return;
    // The command is given only the host; the port reaches the UDP helper through the setter
    // above, which is why storing comes before sending.
    if (alert.tag() == kPullAddressAlertTag) _videoPlayer->sendPullScreenCommands(address->first);
    else if (alert.tag() == kPushAddressAlertTag) _videoPlayer->sendPushScreenCommands(address->first);
}
