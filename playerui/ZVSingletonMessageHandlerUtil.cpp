/*
 * Turns the player's rights-check notifications into login screens, alerts and short messages, and
 * starts playback after a purchase. The shared object registers its observers when first asked
 * for; some handlers act at once, others wait on the main queue with only a weak reference to it.
 * showAlert() pairs each alert with an AlertAnswer, which brings the tag and user info back to
 * alertViewDidDismissWithButtonIndex(). The latest buy notice also stays in dicPayingUserInfo_,
 * from which playNow() chooses what to play.
 */
#include "playerui/ZVSingletonMessageHandlerUtil.h"

#include <algorithm>
#include <mutex>

#include "foundation/ZVHudNotify.h"
#include "foundation/ZVProgressHud.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "player/ZVVideoPlayer.h"
#include "screens/ZVScreens.h"
#include "shell/ZVPresenter.h"
#include "shell/ZVUIWindow.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"

namespace {

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}

// Returns the slot itself by reference, so callers must hold instanceMutex() while they read or
// change it.
std::shared_ptr<ZVSingletonMessageHandlerUtil>& instance() {
    static std::shared_ptr<ZVSingletonMessageHandlerUtil> p;
    return p;
}

// A key that infoGet() does not find gives an empty value: 0 for a number, null for a pointer, an
// empty list for a vector.
template <class T>
T infoValue(const core::UserInfo& info, const std::string& key) {
    const T* v = core::infoGet<T>(info, key);
    return v ? *v : T{};
}

}  // namespace

// One alert's delegate: it carries the user info the alert was scheduled with.
class ZVSingletonMessageHandlerUtil::AlertAnswer : public ui::AlertViewDelegate {
public:
    AlertAnswer(std::weak_ptr<ZVSingletonMessageHandlerUtil> owner, int tag, core::UserInfo info)
        : owner_(std::move(owner)), tag_(tag), info_(std::move(info)) {}
    // Leaves the owner's list before the owner is told, so an alert shown from the handler finds
    // this answer already gone. If the owner has been destroyed, the button press has no effect.
    void didDismissWithButtonIndex(ui::AlertView&, int index) override {
        auto owner = owner_.lock();
        if (!owner) return;
        // Kept alive for the call: the owner lets go of this answer below.
        auto self = std::static_pointer_cast<AlertAnswer>(shared_from_this());
        auto& list = owner->answers_;
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
        owner->alertViewDidDismissWithButtonIndex(tag_, index, info_);
    }
    std::shared_ptr<AlertAnswer> shared_from_this() { return self_.lock(); }
    // showAlert() must set this right after construction. Without it shared_from_this() gives
    // null, and the erase above would not find this answer.
    std::weak_ptr<AlertAnswer> self_;

private:
    std::weak_ptr<ZVSingletonMessageHandlerUtil> owner_;
    int tag_;
    core::UserInfo info_;
};

std::shared_ptr<ZVSingletonMessageHandlerUtil> ZVSingletonMessageHandlerUtil::sharedSingleton() {
    std::lock_guard lock(instanceMutex());
    auto& p = instance();
    if (!p) {
        p = std::shared_ptr<ZVSingletonMessageHandlerUtil>(new ZVSingletonMessageHandlerUtil());
        // Cannot move into the constructor, because shared_from_this() works only once a
        // shared_ptr owns the object. It runs with the mutex held, so nothing in it may call
        // sharedSingleton().
        p->addObserverForPurchase();
    }
    return p;
}

void ZVSingletonMessageHandlerUtil::resetForTests() {
    std::shared_ptr<ZVSingletonMessageHandlerUtil> old;
    {
        std::lock_guard lock(instanceMutex());
        // The swap empties the slot under the lock, while the old object is released after it, so
        // its destructor never runs with the mutex held. The explicit removal below matters when
        // someone else still holds the old object.
        old.swap(instance());
    }
    if (old) core::NotificationCenter::defaultCenter().removeObserver(old.get());
}

ZVSingletonMessageHandlerUtil::~ZVSingletonMessageHandlerUtil() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVSingletonMessageHandlerUtil::addObserverForPurchase() {
    // A second registration would run every handler twice and so show two alerts for one notice.
    if (observing_) return;
    observing_ = true;
    auto& nc = core::NotificationCenter::defaultCenter();
    std::weak_ptr<ZVSingletonMessageHandlerUtil> weak = shared_from_this();
    auto on = [&](const char* name, void (ZVSingletonMessageHandlerUtil::*op)(const core::Notification&)) {
        // The weak reference keeps the notification centre from owning this object; `this` serves
        // only as the key for removeObserver().
        nc.addObserver(this, name, [weak, op](const core::Notification& n) {
            if (auto self = weak.lock()) ((*self).*op)(n);
        });
    };
    on(zvplayer::kNotiLogin, &ZVSingletonMessageHandlerUtil::playerCheckRightShowLogin);
    on(zvplayer::kNotiRelogin, &ZVSingletonMessageHandlerUtil::playerCheckRightShowRelogin);
    on(zvplayer::kNotiBuy, &ZVSingletonMessageHandlerUtil::playerCheckRightBuy);
    on(zvplayer::kNotiError, &ZVSingletonMessageHandlerUtil::playerCheckRightError);
    on(zvplayer::kNotiUserLoginOtherArea, &ZVSingletonMessageHandlerUtil::playerCheckRightAnotherAreaLoginNotification);
}

void ZVSingletonMessageHandlerUtil::playerCheckRightShowLogin(const core::Notification&) {
    std::weak_ptr<ZVSingletonMessageHandlerUtil> weak = shared_from_this();
    core::dispatch::after(kLoginDelay, core::dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->showLogin();
    });
}

void ZVSingletonMessageHandlerUtil::showLogin() { ZVScreens::open().login(true); }

void ZVSingletonMessageHandlerUtil::playerCheckRightShowRelogin(const core::Notification&) { showLogin(); }

void ZVSingletonMessageHandlerUtil::playerCheckRightBuy(const core::Notification& n) {
    if (n.userInfo.empty()) return;
    // Two copies are kept on purpose. The alert carries its own, so its purchase button opens the
    // programme it was shown for, while this member always holds the latest notice for playNow().
    // If notice A is followed by B, A's alert still buys A, but playNow() plays B.
    dicPayingUserInfo_ = n.userInfo;
    std::weak_ptr<ZVSingletonMessageHandlerUtil> weak = shared_from_this();
    core::dispatch::after(kAlertDelay, core::dispatch::main(), [weak, info = n.userInfo] {
        if (auto self = weak.lock()) self->showPurchaseAlerView(info);
    });
}

// The message and button text are localized here, so callers pass the raw strings. answers_ holds
// the answer strongly until its alert is dismissed; the tag is stored in the answer too, and that
// copy is the one handed back.
void ZVSingletonMessageHandlerUtil::showAlert(int tag, const std::string& message, const std::string& otherButton,
                                              core::UserInfo info) {
    auto answer = std::make_shared<AlertAnswer>(weak_from_this(), tag, std::move(info));
    answer->self_ = answer;
    answers_.push_back(answer);
    auto alert = ui::create<ui::AlertView>("", ui::localized(message), answer, ui::localized("取消"),
                                           std::vector<std::string>{ui::localized(otherButton)});
    alert->setTag(tag);
    alert->show();
}

void ZVSingletonMessageHandlerUtil::showPurchaseAlerView(const core::UserInfo& payingUserInfo) {
    showAlert(kPurchaseAlertTag, kPurchaseText, kPurchaseButton, payingUserInfo);
}

void ZVSingletonMessageHandlerUtil::playerCheckRightError(const core::Notification&) {
    showNotify(ui::localized(kErrorText));
}

void ZVSingletonMessageHandlerUtil::showNotify(const std::string& text) {
    // One message at a time: an error notice still up (a failed start) gives way.
    auto hud = ZVProgressHud::sharedSingleton();
    // Only an error notice is taken down; a HUD of another kind stays up.
    if (hud->kind() == ZVProgressHud::Kind::Error) hud->dismiss();
    ZVHudNotify::sharedSingleton()->showStrMesgInTimes(text, kToastSeconds);
}

void ZVSingletonMessageHandlerUtil::playerCheckRightAnotherAreaLoginNotification(const core::Notification&) {
    std::weak_ptr<ZVSingletonMessageHandlerUtil> weak = shared_from_this();
    core::dispatch::after(kAlertDelay, core::dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->showPlayerCheckRightAnotherAreaLoginNotification();
    });
}

void ZVSingletonMessageHandlerUtil::showPlayerCheckRightAnotherAreaLoginNotification() {
    // The user info is empty because the answer to this alert leads to the login screen and needs
    // no programme.
    showAlert(kOtherAreaAlertTag, kOtherAreaText, "确定", {});
}

void ZVSingletonMessageHandlerUtil::alertViewDidDismissWithButtonIndex(int tag, int index,
                                                                       const core::UserInfo& payingUserInfo) {
    // The button index is not looked at here, so cancelling this alert opens the login screen as
    // well.
    if (tag == kOtherAreaAlertTag) {
        showLogin();
        return;
    }
    // Index 0 is the cancel button and 1 the single other button, so only a press on the latter
    // goes on to the purchase.
    if (tag != kPurchaseAlertTag || index != 1) return;
    auto presenter = getCurrentRootViewController();
    const auto* programId = core::infoGet<std::string>(payingUserInfo, "paying_program_id");
    // Without a screen to present from or a non-empty programme id, the press ends here with no
    // message.
    if (!presenter || !programId || programId->empty()) return;
    if (auto screen = ZVScreens::open().purchase(*programId, false)) presenter->presentViewController(screen, true);
}

std::shared_ptr<ui::ViewController> ZVSingletonMessageHandlerUtil::getCurrentRootViewController() {
    return ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application);
}

void ZVSingletonMessageHandlerUtil::playNowWithPurchaseSuccess(const core::Notification&) {
    // On the main run loop's clock instead of a sleeping thread.
    std::weak_ptr<ZVSingletonMessageHandlerUtil> weak = shared_from_this();
    // The user info is read when the delay ends, not now, so a buy notice that arrives in between
    // decides what is played.
    core::dispatch::after(kReplayDelay, core::dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->playNow();
    });
}

void ZVSingletonMessageHandlerUtil::playNow() {
    // With no buy notice so far, or one without "paying_type", this gives 0 and the range check
    // below returns.
    const int type = infoValue<int>(dicPayingUserInfo_, "paying_type");
    if (type < 1 || type > 3) return;
    auto screen = ZVScreens::open().player();
    if (!screen || !rootViewController) return;
    // The type selects which entries of the user info are read: 1 a live channel with its current
    // programme, 2 a list of items with their programme info, 3 a playback channel with its guide
    // entry. An absent entry reaches the player as null or an empty list. The player is given its
    // source before it is presented.
    switch (type) {
    case 1:
        screen->setiPhonePlayerWithLiveInfoWithCurEpg(
            infoValue<ZVLiveInfoWithCurrentEpgPtr>(dicPayingUserInfo_, "curLiveInfoWithCurEpg"), 0, rootViewController);
        rootViewController->presentViewController(screen->controller(), false);
        break;
    case 2:
        screen->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
            infoValue<std::vector<ZVVodItemPtr>>(dicPayingUserInfo_, "arrProgramItems"), 0, 0,
            infoValue<ZVVodInfoPtr>(dicPayingUserInfo_, "curVodInfo"), rootViewController);
        rootViewController->presentViewController(screen->controller(), false);
        break;
    // Only type 3 gets here, since the check above has turned away the rest.
    default:
        screen->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(
            infoValue<ZVLiveInfoPtr>(dicPayingUserInfo_, "curPlaybackChannel"),
            infoValue<ZVEpgPtr>(dicPayingUserInfo_, "curPlaybackEpg"), std::nullopt, rootViewController);
        rootViewController->presentViewController(screen->controller(), true);
        break;
    }
}
