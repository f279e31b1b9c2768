/*
 * Coordinates moving a programme between this device, set-top boxes and other devices reached over
 * XMPP. Notifications drive it: some open the picker, others carry the user's choice, an
 * invitation or an answer. Invitations are played, refused or put to the user by the stored
 * policy; what is accepted goes to the open player or to a new screen. One prompt is up at a time,
 * and its answered flag keeps it to one reply. Slow lookups run on a global queue and finish on
 * the main queue, after checking that the coordinator still exists.
 */
#include "xmppui/ZVXmppSingletonMessageHandler.h"

#include <mutex>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVInteractDataUtil.h"
#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "shell/UIViewController+ZVTopMostViewController.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVPresenter.h"
#include "shell/ZVUIWindow.h"
#include "vod/ZVVodUtil.h"
#include "xmpp/ZVXMPPServerUtil.h"
#include "xmpp/ZVXmppResource.h"

using core::Json;
using core::UserInfo;

namespace {

// A function-local static is built on first use, so the lock is ready even when another static's
// initialiser asks for the coordinator.
std::mutex& creationLock() {
    static std::mutex m;
    return m;
}

// Read and changed only while creationLock is held.
std::shared_ptr<ZVXmppSingletonMessageHandler>& instance() {
    static std::shared_ptr<ZVXmppSingletonMessageHandler> i;
    return i;
}

std::string L(const char* text) { return ui::localized(text); }

std::shared_ptr<ZVProgressHud> hud() { return ZVProgressHud::sharedSingleton(); }

// A value of the user info as text: texts as they stand, numbers printed.
std::optional<std::string> textOf(const UserInfo& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    const std::any& v = it->second;
    if (auto s = std::any_cast<std::string>(&v)) return *s;
    // A null C string counts as no value; building a std::string from it would be undefined.
    if (auto s = std::any_cast<const char*>(&v)) return *s ? std::optional<std::string>(*s) : std::nullopt;
    if (auto j = std::any_cast<Json>(&v)) {
        if (j->is_string()) return j->get<std::string>();
        // The Json number 5 becomes "5", so a type sent as a number and one sent as text compare
        // equal in the handlers.
        if (j->is_number() || j->is_boolean()) return j->dump();
        return std::nullopt;
    }
    if (auto n = std::any_cast<long long>(&v)) return std::to_string(*n);
    if (auto n = std::any_cast<int>(&v)) return std::to_string(*n);
    if (auto n = std::any_cast<int64_t>(&v)) return std::to_string(*n);
    // Goes through the Json formatting because std::to_string would print 1.5 as "1.500000".
    if (auto d = std::any_cast<double>(&v)) return core::json::stringValue(Json(*d));
    return std::nullopt;
}

// The integer value of an entry as the platform reads one: leading digits of
// a text, the whole part of a number, 0 for anything else.
long long intOf(const UserInfo& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end()) return 0;
    const std::any& v = it->second;
    if (auto n = std::any_cast<long long>(&v)) return *n;
    if (auto n = std::any_cast<int>(&v)) return *n;
    if (auto n = std::any_cast<int64_t>(&v)) return *n;
    if (auto n = std::any_cast<long>(&v)) return *n;
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto d = std::any_cast<double>(&v)) return static_cast<long long>(*d);
    if (auto b = std::any_cast<bool>(&v)) return *b ? 1 : 0;
    if (auto j = std::any_cast<Json>(&v)) return core::json::integerValue(*j);
    if (auto s = std::any_cast<std::string>(&v)) return core::json::integerValue(Json(*s));
    return 0;
}

template <class T>
T ptrOf(const UserInfo& info, const std::string& key) {
    // A missing entry yields T(), which is a null pointer for the shared pointers asked for here,
    // so callers need a single null test.
    auto p = core::infoGet<T>(info, key);
    return p ? *p : T();
}

bool isPad() { return core::device().idiom == "pad"; }

bool nonEmpty(const std::optional<std::string>& s) { return s && !s->empty(); }

// The paired box of the box link, when there is one.
std::optional<std::string> pairedBox() {
    // An empty address counts as no box, so callers may use the result without testing for an
    // empty text.
    auto ip = ZVUdpUtil::sharedSingleton().deviceConnectIP();
    return nonEmpty(ip) ? ip : std::nullopt;
}

bool anyDeviceOnline() {
    // A missing list, or a stored value that is not an array, counts as nobody being there.
    auto list = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList);
    return list && list->is_array() && !list->empty();
}

// Seconds between the date of a "yyyyMMddHHmmss" text and now; negative in
// the past. A time in the future plays at the live edge.
double offsetFromNow(const std::optional<std::string>& absoluteTime) {
    // A missing or unreadable time gives 0, the same as the live edge.
    if (!absoluteTime) return 0;
    auto date = ZVTimeUtil::fullDateForTimeString(*absoluteTime);
    if (!date) return 0;
    // With the clock at 20:00:00, a time of 19:30:00 gives -1800, while 20:05:00 would give 300
    // and is capped to 0.
    return std::min(0.0, *date - core::nowWall());
}

// Code points of a valid UTF-8 text; the cut keeps whole characters.
std::string firstCharacters(const std::string& text, size_t count) {
    size_t i = 0, n = 0;
    while (i < text.size() && n < count) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the character: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. Cutting "节目" to one character therefore moves i from 0
        // to 3 and keeps three bytes. This needs valid UTF-8, which senderNameForPrompt checks
        // before it calls.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++n;
    }
    return text.substr(0, std::min(i, text.size()));
}

bool hasControlCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes of multi-byte characters are 0x80 or above, so this test cannot hit the middle of
        // one.
        if (c < 0x20 || c == 0x7F) return true;
        // C1 controls: U+0080 … U+009F, encoded C2 80 … C2 9F.
        if (c == 0xC2 && i + 1 < text.size()) {
            unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0x80 && d <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace

// ---- the one coordinator ----------------------------------------------------------

ZVXmppSingletonMessageHandler& ZVXmppSingletonMessageHandler::sharedSingleton() {
    // Two threads asking at once get the same object, with its observers registered once. The
    // mutex is not recursive, so nothing that runs inside registerObservers may call back into
    // sharedSingleton.
    std::lock_guard<std::mutex> g(creationLock());
    auto& i = instance();
    if (!i) {
        i.reset(new ZVXmppSingletonMessageHandler());
        // Done after the shared pointer owns the object, not in the constructor: shared_from_this
        // and weak_from_this work only from then on, and a handler may need them.
        i->registerObservers();
    }
    return *i;
}

// Lets a caller look without creating the coordinator, which sharedSingleton would do.
bool ZVXmppSingletonMessageHandler::exists() {
    std::lock_guard<std::mutex> g(creationLock());
    return instance() != nullptr;
}

void ZVXmppSingletonMessageHandler::resetForTests() {
    std::shared_ptr<ZVXmppSingletonMessageHandler> old;
    {
        std::lock_guard<std::mutex> g(creationLock());
        // Only the pointer is moved out under the lock. The object is let go when old leaves the
        // function, so the destructor does not run with creationLock held. A reference taken from
        // sharedSingleton earlier must not be used after this.
        old = std::move(instance());
    }
}

ZVXmppSingletonMessageHandler::~ZVXmppSingletonMessageHandler() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVXmppSingletonMessageHandler::registerObservers() {
    auto& center = core::NotificationCenter::defaultCenter();
    using Handler = void (ZVXmppSingletonMessageHandler::*)(const core::Notification&);
    // Several names share a handler on purpose: four open the picker, and four close it and may
    // then push a picture or a video. Where the request still differs, the commandType in the user
    // info decides.
    const std::pair<const char*, Handler> table[] = {
        {zvswitch::kShowSwitchDeviceList, &ZVXmppSingletonMessageHandler::showSwitchScreenDevice},
        {zvswitch::kShowUdpMatchedBoxsAndDevices, &ZVXmppSingletonMessageHandler::showSwitchScreenDevice},
        {zvswitch::kShowXmppGroupFriends, &ZVXmppSingletonMessageHandler::showSwitchScreenDevice},
        {zvswitch::kShowXmppAndAllUdpDevices, &ZVXmppSingletonMessageHandler::showSwitchScreenDevice},
        {zvswitch::kUdpSwitchScreen, &ZVXmppSingletonMessageHandler::udpSwitchScreen},
        {zvswitch::kXmppSwitchScreen, &ZVXmppSingletonMessageHandler::xmppSwitchScreen},
        {zvswitch::kUdpVodDetailPushScreen, &ZVXmppSingletonMessageHandler::udpMessageDismissBlur},
        {zvswitch::kUdpPushPicture, &ZVXmppSingletonMessageHandler::udpMessageDismissBlur},
        {zvswitch::kUdpPushVideo, &ZVXmppSingletonMessageHandler::udpMessageDismissBlur},
        {zvswitch::kPlayVideoCurrentDevice, &ZVXmppSingletonMessageHandler::udpMessageDismissBlur},
        {zvxmpp::kGetPushScreen, &ZVXmppSingletonMessageHandler::didGetXmppPushScreenRequest},
        {zvxmpp::kGetPullScreen, &ZVXmppSingletonMessageHandler::didGetXmppPullScreenRequest},
        {zvxmpp::kPullScreenResp, &ZVXmppSingletonMessageHandler::didGetXmppPullScreenResponse},
    };
    // The handler is copied into the lambda under a new name, since a structured binding cannot be
    // captured directly before C++20.
    for (const auto& [name, handler] : table) {
        // The observer lives as long as the coordinator: it is removed in the destructor.
        center.addObserver(this, name, [this, h = handler](const core::Notification& n) { (this->*h)(n); });
    }
}

// ---- controllers to present from ----------------------------------------------------

std::shared_ptr<ui::ViewController> ZVXmppSingletonMessageHandler::topViewController() {
    // Null without a key window or a root controller, which callers have to expect.
    auto window = ui::Application::shared().keyWindow();
    if (!window || !window->rootViewController()) return nullptr;
    return UIViewController_ZVTopMostViewController::topMostViewController(window->rootViewController());
}

std::shared_ptr<ui::ViewController> ZVXmppSingletonMessageHandler::getCurrentRootViewController() {
    return ZVPresenter::currentRootViewController(ZVPresenter::Windows::Application);
}

// ---- the picker -------------------------------------------------------------------

void ZVXmppSingletonMessageHandler::showSwitchScreenDevice(const core::Notification& n) {
    // Decides first whether there is anything to offer, then either takes the paired box straight
    // away or shows the picker in a blur overlay. The user's choice does not return here; it
    // arrives as a separate notification at udpSwitchScreen, xmppSwitchScreen or
    // udpMessageDismissBlur.
    const auto commandType = textOf(n.userInfo, "commandType").value_or("");
    auto& udp = ZVUdpUtil::sharedSingleton();
    // A box counts as known when the search has found one or when one is paired, even if the list
    // is still empty.
    const bool boxKnown = !udp.arrDeviceInfoList().empty() || pairedBox().has_value();
    bool needShowBox = true;
    if (!boxKnown) {
        // The search is started even if the picker then opens without boxes, so that a later
        // attempt may find one.
        udp.matchServerRequest();
        // Without a box the family's devices can still be chosen; only with
        // neither is there nothing to offer.
        if (!anyDeviceOnline()) {
            hud()->showErrorWithStatus(L("请打开机顶盒"));
            core::NotificationCenter::defaultCenter().post(ZVUdpUtil::kServerMatched);
            return;
        }
        core::NotificationCenter::defaultCenter().post(ZVUdpUtil::kServerMatched);
        // The picker still opens, for the other devices alone.
        needShowBox = false;
    }

    auto picker = ZVScreens::open().switchScreenPicker();
    if (!picker) return;
    groupAndFriendsView_ = picker;
    if (commandType == "showDeviceList") {
        // With a paired box there is nothing to choose: the request is posted again with the box's
        // address added, udpSwitchScreen opens the remote, and no overlay is shown. The info is
        // copied because the notification's own map is const.
        if (auto ip = pairedBox()) {
            UserInfo info = n.userInfo;
            info["deviceHostIp"] = *ip;
            core::NotificationCenter::defaultCenter().post(zvswitch::kUdpSwitchScreen, {}, std::move(info));
            hud()->showSuccessWithStatus(L("遥控器默认与") + *ip + L("配对"));
            return;
        }
        picker->setCommandType(zvswitch::kCommandDeviceList, needShowBox);
        picker->setViewController(ptrOf<std::shared_ptr<ui::ViewController>>(n.userInfo, "viewController"));
    } else {
        // A commandType outside this table leaves the picker's command type as it was, and the
        // picker is shown all the same.
        static const std::pair<const char*, int64_t> types[] = {
            {"push", zvswitch::kCommandPush},
            {"pull", zvswitch::kCommandPull},
            {"vodDetailPush", zvswitch::kCommandVodDetailPush},
            {"pushPicture", zvswitch::kCommandPushPicture},
            {"pushVideo", zvswitch::kCommandPushVideo},
            {"changeMatchedIP", zvswitch::kCommandChangeMatchedIP},
        };
        for (const auto& [text, type] : types)
            if (commandType == text) picker->setCommandType(type, needShowBox);
    }

    auto view = picker->pickerView();
    if (!view) return;
    // Systems before 8.0 do not turn key-window content with the interface.
    const auto version = core::json::doubleValue(Json(core::device().systemVersion));
    const auto orientation = ui::Application::shared().statusBarOrientation();
    if (version < 8.0) {
        // A quarter turn in the direction the interface has turned; portrait needs none.
        if (orientation == ui::Orientation::LandscapeRight) view->setTransform(ui::AffineTransform::rotation(M_PI / 2));
        else if (orientation == ui::Orientation::LandscapeLeft)
            view->setTransform(ui::AffineTransform::rotation(-M_PI / 2));
    }
    auto blur = ZVBlurModalView::initWithKeyWindow(view);
    // Set even when no overlay could be made, so the handlers that hide blur_ do not act on an
    // earlier picker. blurXmppGroupAndFriendsView_ is set only for an overlay that is really
    // shown, and dropPickerOverlay works on that one.
    blur_ = blur;
    if (!blur) return;
    blurXmppGroupAndFriendsView_ = blur;
    blur->show();
}

std::optional<std::string> ZVXmppSingletonMessageHandler::boxAddressFor(const UserInfo& info) const {
    // The most specific address wins: the box named in the request, then the paired one, then the
    // one the remote is using. An empty text is passed over like a missing one.
    auto host = textOf(info, "deviceHostIp");
    if (nonEmpty(host)) return host;
    if (auto ip = pairedBox()) return ip;
    auto remote = ZVBoxInUse::shared()->address();
    if (nonEmpty(remote)) return remote;
    return std::nullopt;
}

void ZVXmppSingletonMessageHandler::noBoxKnown() {
    // Starts a new search along with the message, so that a box switched on now can be found for
    // the next attempt.
    ZVUdpUtil::sharedSingleton().matchServerRequest();
    hud()->showErrorWithStatus(L("请打开机顶盒"));
}

// Carries out a choice that concerns a box. Push needs an open player, as there is nothing to send
// otherwise; pull does not. Whatever the command, the overlay is closed at the end.
void ZVXmppSingletonMessageHandler::udpSwitchScreen(const core::Notification& n) {
    const auto commandType = textOf(n.userInfo, "commandType").value_or("");
    if (commandType == "push") {
        if (player_) {
            if (auto host = boxAddressFor(n.userInfo)) player_->sendPushScreenCommands(*host);
            else noBoxKnown();
        }
    } else if (commandType == "pull") {
        if (auto host = boxAddressFor(n.userInfo)) ZVUdpUtil::sharedSingleton().pullScreen(*host);
        else noBoxKnown();
    } else if (commandType == "showDeviceList") {
        if (!isPad()) {
            if (blurXmppGroupAndFriendsView_) blurXmppGroupAndFriendsView_->hide();
            auto owner = ptrOf<std::shared_ptr<ui::ViewController>>(n.userInfo, "viewController");
            auto nav = owner ? owner->navigationController() : nullptr;
            auto remote = ZVScreens::open().remote();
            // The remote is pushed only if it is not already on top, because a navigation
            // controller must not hold the same controller twice. The address is changed together
            // with the push, so an open remote keeps its box.
            if (nav && remote && nav->topViewController() != remote) {
                nav->pushViewController(remote, true);
                ZVBoxInUse::shared()->setAddress(textOf(n.userInfo, "deviceHostIp"));
            }
        }
    }
    if (blur_) blur_->hide();
}

// The counterpart of udpSwitchScreen for a device named by its jid: push goes through the open
// player, pull through the XMPP server object.
void ZVXmppSingletonMessageHandler::xmppSwitchScreen(const core::Notification& n) {
    const auto commandType = textOf(n.userInfo, "commandType").value_or("");
    const auto jid = textOf(n.userInfo, "jid").value_or("");
    if (commandType == "push") {
        if (player_) player_->sendXMPPPushScreenCommandsToJID(jid);
    } else if (commandType == "pull") {
        ZVXMPPServerUtil::sharedSingleton().xmppPullScreenWithFriend(jid);
    }
    if (blur_) blur_->hide();
}

void ZVXmppSingletonMessageHandler::udpMessageDismissBlur(const core::Notification& n) {
    // Closed before the command is looked at, so the overlay goes away even when no box is known
    // or the command needs nothing more.
    if (blur_) blur_->hide();
    const auto commandType = textOf(n.userInfo, "commandType").value_or("");
    if (commandType == "pushPicture") {
        // Pictures go to the paired box alone; an address in the notification is not looked at,
        // unlike in udpSwitchScreen.
        auto host = pairedBox();
        if (!host) return noBoxKnown();
        ZVPushImageUtil::sharedSingleton()->sendPushImageCommendWithHostIpWihtImageIndex(
            *host, static_cast<long>(intOf(n.userInfo, "indexPushImage")));
    } else if (commandType == "pushVideo") {
        if (isPad()) {
            auto host = pairedBox();
            if (!host) return noBoxKnown();
            ZVLocalMediaUtil::sharedSingleton()->pushVideo(static_cast<long>(intOf(n.userInfo, "indexPushVideo")),
                                                           *host);
        } else {
            // On a phone the video is not sent from here: the same user info is passed on under
            // another name for its receiver to handle.
            core::NotificationCenter::defaultCenter().post(zvswitch::kPushVideoForiPhone, {}, n.userInfo);
        }
    }
}

void ZVXmppSingletonMessageHandler::dropPickerOverlay() {
    // Letting go of the overlay after hiding it makes a second call harmless. That happens for
    // video on demand, where resolveVod and then playContent both call this.
    if (!blurXmppGroupAndFriendsView_) return;
    blurXmppGroupAndFriendsView_->hide();
    blurXmppGroupAndFriendsView_.reset();
}

// ---- invitations ------------------------------------------------------------------

std::string ZVXmppSingletonMessageHandler::senderNameForPrompt(const std::string& from) {
    // Without an "@" find returns npos, and substr then takes the whole text as the account.
    const std::string account = from.substr(0, from.find('@'));
    std::string nickname;
    auto slash = from.find('/');
    if (slash != std::string::npos) {
        auto parts = ZVXmppResource::split(std::string_view(from).substr(slash + 1));
        // White space is dropped, so a nickname made of blanks alone ends up empty and the account
        // is shown instead.
        for (char c : parts.nickname)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') nickname.push_back(c);
    }
    // A nickname is the sender's own choice: only printable UTF-8 text of a
    // bounded length is shown, and always beside the account it came from.
    if (nickname.empty() || !core::text::isValidUtf8(nickname) || hasControlCharacter(nickname)) return account;
    // A sender "u1@host/…" with the nickname "Living Room" is shown as "LivingRoom(u1)", as long
    // as the nickname fits the limit.
    return firstCharacters(nickname, zvswitch::kMaxNicknameLength) + "(" + account + ")";
}

// Takes the info by value, so the result and message are added to a copy and a prompt's own info
// stays as it arrived. In this class "1" goes out when the content is accepted; "0" goes with "4"
// when the request has no type, and with "3" when it is ignored, cancelled, displaced or cannot be
// shown.
void ZVXmppSingletonMessageHandler::answer(UserInfo info, const char* result, const char* message) {
    info["result"] = std::string(result);
    info["message"] = std::string(message);
    ZVXMPPServerUtil::sharedSingleton().replyPushScreenResultIQ(info);
}

// Answers at once when the policy settles the matter, otherwise puts up a prompt and leaves the
// answer to its buttons, its closing or the next invitation.
void ZVXmppSingletonMessageHandler::didGetXmppPushScreenRequest(const core::Notification& n) {
    const UserInfo& info = n.userInfo;
    const auto type = textOf(info, "type");
    // Nothing of what was offered is known here: nothing to ask about or play.
    if (!type) return answer(info, "0", "4");

    // An unset policy, or any text other than the two tested below, leads to the prompt.
    const auto policy = ZVPreferenceUtil::getGlobalKey(zvswitch::kPushScreenPolicy).value_or("");
    if (policy == "直接播放") {
        doXmppPushScreen(info);
        return answer(info, "1", "");
    }
    if (policy == "忽略") return answer(info, "0", "3");

    // The prompt keeps its own copy of the request, so confirming plays what the user was asked
    // about even if another invitation has come in since.
    auto prompt = std::make_shared<Prompt>();
    prompt->info = info;
    // This general word stays when the type is unknown or the object that should carry the name is
    // missing.
    std::string programme = L("节目");
    if (*type == "1") {
        auto live = ptrOf<ZVLiveInfoWithCurrentEpgPtr>(info, "live");
        if (live && live->currentEpg) programme = live->currentEpg->currentProgramName.value_or("");
    } else if (*type == "2") {
        auto vod = ptrOf<ZVVodItemPtr>(info, "vod");
        if (vod) programme = vod->titleName.value_or("");
    } else if (*type == "3") {
        auto epg = ptrOf<ZVEpgPtr>(info, "epg");
        if (epg) programme = epg->programName.value_or("");
    }
    prompt->alert = ui::create<ZVAlertView>();
    prompt->alert->setAlertViewDelegate(shared_from_this());
    if (prompt->alert->labTitle) prompt->alert->labTitle->setFont(ui::Font::systemFont(18));
    const std::string sender = senderNameForPrompt(textOf(info, "from").value_or(""));
    prompt->alert->showNotifyTitle(L("提示"), sender + L("邀请您共同观看") + programme + "，" + L("是否跳转") + "?");
    // A time-shift request has no programme name at hand. The prompt gets the general word first
    // and its text is replaced when the lookup returns.
    if (*type == "5") fetchTimeShiftTitle(prompt);

    auto previous = prompt_;
    // The new prompt is stored before the old one is closed, since the old overlay's onHidden
    // looks in prompt_ for what to show next.
    prompt_ = prompt;
    if (previous && !previous->answered) {
        // Displaced before anyone answered it: the inviter hears so.
        previous->answered = true;
        answer(previous->info, "0", "3");
    }
    if (previous && previous->blur && previous->blur->isVisible()) {
        // The newest invitation is shown once the old prompt has gone (its onHidden).
        previous->blur->hideWithDuration(0.2, 0, ui::AnimationCurveEaseOut, {});
        return;
    }
    // With A on screen, B arrives and A starts to fade. If C arrives now, B is refused without
    // having been shown, and B has no overlay to hide. A's overlay is still alive here, so C
    // waits, and A's onHidden shows C.
    if (promptLeaving_.lock()) return;  // still fading out: its onHidden shows the newest
    showPrompt(prompt);
}

void ZVXmppSingletonMessageHandler::showPrompt(const PromptPtr& prompt) {
    // Two overlays cannot share the key window; a null result means the place is taken.
    auto blur = ZVBlurModalView::initWithKeyWindow(prompt->alert);
    if (!blur) {
        // Another overlay is up: the prompt cannot be shown, so it is refused.
        if (!prompt->answered) {
            prompt->answered = true;
            answer(prompt->info, "0", "3");
        }
        if (prompt_ == prompt) prompt_.reset();
        return;
    }
    // Having an overlay also marks the prompt as shown, which onHidden relies on when it looks for
    // one still waiting.
    prompt->blur = blur;
    std::weak_ptr<ZVXmppSingletonMessageHandler> weak = weak_from_this();
    // The prompt owns the overlay and the overlay owns this callback. A strong pointer to the
    // prompt would close the circle and none of them would be freed.
    std::weak_ptr<Prompt> weakPrompt = prompt;
    blur->onHidden = [weak, weakPrompt] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the next prompt is shown, because showPrompt sets it again for the new
        // overlay.
        self->promptLeaving_.reset();
        // The buttons and a displacing invitation set answered before they hide the overlay, so
        // they do not cause a second reply here.
        if (auto p = weakPrompt.lock(); p && !p->answered) {
            // A tap outside closes the prompt as the cancel button does.
            p->answered = true;
            self->answer(p->info, "0", "3");
            if (self->prompt_ == p) self->prompt_.reset();
        }
        // An invitation that arrived while this prompt was up or leaving.
        auto next = self->prompt_;
        // A prompt that already has an overlay is the one just closing, and an answered one is
        // finished; neither may come up again.
        if (next && !next->blur && !next->answered) self->showPrompt(next);
    };
    // Held weakly and set as soon as the prompt is shown, so it covers both the time on screen and
    // the fading out.
    promptLeaving_ = blur;
    blur->show();
}

// Looks up what was on at the requested moment and rewrites the prompt's text. The values are
// gathered here first, so the work on the global queue does not touch the prompt.
void ZVXmppSingletonMessageHandler::fetchTimeShiftTitle(const PromptPtr& prompt) {
    auto live = ptrOf<ZVLiveInfoWithCurrentEpgPtr>(prompt->info, "live");
    std::optional<std::string> channelId = live && live->liveInfo ? live->liveInfo->channelID : std::nullopt;
    std::optional<double> end;
    // The list is fetched from the start of today to the end of the current programme. Without a
    // readable end no request is made, and the general time-shift title is used.
    if (live && live->currentEpg && live->currentEpg->currentEndTime)
        end = ZVTimeUtil::fullDateForTimeString(*live->currentEpg->currentEndTime);
    const double begin = ZVTimeUtil::getBeginOfToday();
    const auto absoluteTime = textOf(prompt->info, "absoluteTime");
    std::weak_ptr<ZVXmppSingletonMessageHandler> weak = weak_from_this();
    std::weak_ptr<Prompt> weakPrompt = prompt;
    core::dispatch::global(core::dispatch::Priority::High).async([=] {
        std::optional<std::vector<ZVEpgPtr>> list;
        if (end) list = ZVLiveUtil::sharedSingleton().getEPGInfoList(channelId, begin, *end);
        core::dispatch::main().async([=] {
            auto self = weak.lock();
            auto p = weakPrompt.lock();
            // Only the prompt that asked, and only while it is still up.
            if (!self || !p || p->answered || !p->alert) return;
            std::string name;
            auto at = absoluteTime ? ZVTimeUtil::fullDateForTimeString(*absoluteTime) : std::nullopt;
            if (list && at) {
                for (const auto& e : *list) {
                    if (!e || !e->startTime || !e->endTime) continue;
                    auto s = ZVTimeUtil::fullDateForTimeString(*e->startTime);
                    auto t = ZVTimeUtil::fullDateForTimeString(*e->endTime);
                    // Both ends are included and the first match wins: for 20:00:00, a programme
                    // from 19:00:00 to 20:00:00 is taken before one starting at 20:00:00 if it
                    // comes first in the list.
                    if (s && t && *s <= *at && *at <= *t) {
                        name = e->programName.value_or("");
                        break;
                    }
                }
            }
            if (name.empty()) name = L("时移节目");
            const std::string sender = senderNameForPrompt(textOf(p->info, "from").value_or(""));
            p->alert->showNotifyTitle(L("提示"), sender + L("邀请您共同观看(") + name + ")，" + L("是否跳转") + "?");
        });
    });
}

void ZVXmppSingletonMessageHandler::onHitConfirmBtn() {
    auto p = prompt_;
    if (!p || p->answered) return;
    // Set before anything else, so a second tap or the overlay's onHidden finds the prompt
    // settled.
    p->answered = true;
    // The inviter hears the answer right away; playing waits until the overlay has faded.
    answer(p->info, "1", "");
    std::weak_ptr<ZVXmppSingletonMessageHandler> weak = weak_from_this();
    // Holds the prompt itself strongly, so its info survives until the animation ends even if
    // prompt_ has moved on.
    auto play = [weak, p] {
        auto self = weak.lock();
        if (!self) return;
        // What this prompt showed plays, whatever arrived since.
        self->doXmppPushScreen(p->info);
        // Cleared only if it is still this prompt: a newer invitation may have taken the place
        // during the fade and must be kept.
        if (self->prompt_ == p) self->prompt_.reset();
    };
    if (p->blur) p->blur->hideWithDuration(0.2, 0, ui::AnimationCurveEaseOut, play);
    else play();
}

void ZVXmppSingletonMessageHandler::onHitCancelBtn() {
    auto p = prompt_;
    if (!p || p->answered) return;
    // As on confirming, answered comes before the hiding, so onHidden does not send the refusal a
    // second time.
    p->answered = true;
    if (p->blur) p->blur->hide();
    prompt_.reset();
    answer(p->info, "0", "3");
}

// ---- playing what arrives -----------------------------------------------------------

void ZVXmppSingletonMessageHandler::doXmppPushScreen(const UserInfo& info) { playContent(info, Origin::Invitation); }

void ZVXmppSingletonMessageHandler::didGetXmppPullScreenResponse(const core::Notification& n) {
    const UserInfo& info = n.userInfo;
    // intOf gives 0 for a missing result too, so the message has to be present before this is read
    // as a refusal. A message other than 1 or 2 goes on to playContent.
    if (intOf(info, "result") == 0 && info.count("message")) {
        const long long message = intOf(info, "message");
        if (message == 2) return hud()->showErrorWithStatus(L("当前用户设置播放节目不分享"));
        if (message == 1) return hud()->showErrorWithStatus(L("当前用户未播放内容"));
    }
    playContent(info, Origin::XmppPull);
}

void ZVXmppSingletonMessageHandler::presentPlayer(const ZVPlayerScreenPtr& screen) {
    if (!screen) return;
    // Without a controller on top the screen is not presented and nothing is reported.
    auto top = topViewController();
    if (top && screen->controller()) top->presentViewController(screen->controller(), true);
}

// An invitation and another device's answer open a new screen without a
// presenting controller; a box's answer names the top one (see its handler).
void ZVXmppSingletonMessageHandler::playContent(const UserInfo& info, Origin origin) {
    // Leads each kind of content to the open player if there is one, otherwise to a new screen. A
    // case that breaks also closes the picker overlay at the end; one that returns, for lack of
    // data or of a screen, leaves it open.
    const long long type = intOf(info, "type");
    auto live = ptrOf<ZVLiveInfoWithCurrentEpgPtr>(info, "live");
    switch (type) {
    case 1:
        if (!live) return;
        if (player_) {
            player_->resetPlayerWithChannelPullScreenInfo(live, 0);
        } else {
            auto screen = ZVScreens::open().player();
            if (!screen) return;
            screen->setiPhonePlayerWithLiveInfoWithCurEpg(live, 0, nullptr);
            presentPlayer(screen);
        }
        break;
    case 2:
        // This waiting message stays up until resolveVod replaces or dismisses it on the main
        // queue.
        hud()->showWithStatus(L("正在获取节目信息"));
        resolveVod(info, origin);
        break;
    case 3: {
        auto epg = ptrOf<ZVEpgPtr>(info, "epg");
        auto at = textOf(info, "absoluteTime");
        auto date = at ? ZVTimeUtil::fullDateForTimeString(*at) : std::nullopt;
        if (!live || !live->liveInfo || !epg) return;
        if (player_) {
            // An open player is moved only when the time can be read, while a new screen is given
            // the optional time as it is.
            if (date) player_->resetPlayerWithPlaybackPullScreenInfo(live->liveInfo, epg, *date);
        } else {
            auto screen = ZVScreens::open().player();
            if (!screen) return;
            screen->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(live->liveInfo, epg, date, nullptr);
            presentPlayer(screen);
        }
        break;
    }
    case 5: {
        if (!live) return;
        // Zero or negative: a request for ten minutes ago gives about -600, and the player
        // receives it as its distance from now.
        const double offset = offsetFromNow(textOf(info, "absoluteTime"));
        if (player_) {
            player_->resetPlayerWithChannelPullScreenInfo(live, offset);
        } else {
            auto screen = ZVScreens::open().player();
            if (!screen) return;
            screen->setiPhonePlayerWithLiveInfoWithCurEpg(live, offset, nullptr);
            presentPlayer(screen);
        }
        break;
    }
    case 11: hud()->showErrorWithStatus(L("用户当前未观看任何节目"), 1.0); return;
    default: return;
    }
    dropPickerOverlay();
}

// Turns the item named by another device into the full programme and its list of episodes, then
// finds the item's place in that list. The fetching happens off the main queue, so the interface
// stays usable meanwhile.
void ZVXmppSingletonMessageHandler::resolveVod(const UserInfo& info, Origin origin) {
    auto item = ptrOf<ZVVodItemPtr>(info, "vod");
    const double seconds = static_cast<double>(intOf(info, "offsetTime"));
    std::weak_ptr<ZVXmppSingletonMessageHandler> weak = weak_from_this();
    core::dispatch::global().async([=] {
        ZVVodInfoPtr programme;
        std::optional<std::vector<ZVVodItemPtr>> items;
        // Without a programme id nothing is fetched, and the empty results lead to the error
        // messages below.
        if (item && item->programID) {
            programme = ZVVodUtil::sharedSingleton().getProgramInfo(*item->programID, "", "");
            items = ZVVodUtil::sharedSingleton().getProgramInfoItem(*item->programID, "", "", "");
        }
        std::optional<int64_t> index;
        if (items && item)
            for (size_t i = 0; i < items->size(); ++i)
                if ((*items)[i] && (*items)[i]->programItemID && (*items)[i]->programItemID == item->programItemID) {
                    index = static_cast<int64_t>(i);
                    break;
                }
        core::dispatch::main().async([=] {
            auto self = weak.lock();
            // The lookup may take a while, so both the coordinator and its player are looked at
            // again here instead of being captured before.
            if (!self) return;
            auto list = items.value_or(std::vector<ZVVodItemPtr>{});
            // Captures by reference, which is sound because it is called only inside this block
            // and never stored.
            auto open = [&](int64_t at, const std::shared_ptr<ui::ViewController>& presenting) {
                if (self->player_) {
                    self->player_->resetPlayerWithProgramPullScreenInfo(list, at, seconds, programme);
                    return;
                }
                auto top = topViewController();
                if (auto reveal = std::dynamic_pointer_cast<ui::RevealController>(top))
                    if (reveal->leftPushedPanel()) reveal->close(false);
                auto screen = ZVScreens::open().player();
                if (!screen) return;
                screen->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(list, at, seconds, programme,
                                                                                     presenting);
                self->presentPlayer(screen);
            };
            if (origin == Origin::BoxPull) {
                if (!programme) return hud()->showErrorWithStatus(L("该节目在移动终端暂时无法播放"));
                hud()->showSuccessWithStatus(L("拉屏成功"), 1.0);
                // The engine on screen takes the box's answer itself.
                if (!self->player_) open(index.value_or(0), topViewController());
                return;
            }
            hud()->dismiss();
            if (!index || !programme) {
                return hud()->showErrorWithStatus(
                    L(origin == Origin::Invitation ? "暂不支持此节目切屏" : "暂不支持此节目拉屏"), 1.0);
            }
            // Only an invitation goes without a presenting controller here; a pull from another
            // device hands over the top one.
            open(*index, origin == Origin::Invitation ? nullptr : topViewController());
        });
    });
    // Runs at once, without waiting for the lookup, so the picker is gone while the fetching goes
    // on.
    dropPickerOverlay();
}

// Handles the box's answer to a pull. When a player is already open, this only reports the
// outcome; a new screen is made when there is none.
void ZVXmppSingletonMessageHandler::didGetUdpPullScreenResponse(const core::Notification& n) {
    const UserInfo& info = n.userInfo;
    const auto result = textOf(info, "result").value_or("");
    if (result == "NO") return hud()->showErrorWithStatus(L("该节目在移动终端暂时无法播放"), 1.0);
    if (result == "TIMEOUT") return hud()->showErrorWithStatus(L("拉屏超时"), 1.0);
    if (result == "NOPLAY") return hud()->showErrorWithStatus(L("机顶盒无播放内容"), 1.0);
    // A missing or unknown result is dropped without a message.
    if (result != "YES") return;
    auto live = ptrOf<ZVLiveInfoWithCurrentEpgPtr>(info, "live");
    const auto refused = [] { hud()->showErrorWithStatus(L("该节目在移动终端暂时无法播放")); };
    switch (intOf(info, "type")) {
    case 1:
        if (!live) return refused();
        hud()->showSuccessWithStatus(L("拉屏成功"), 1.0);
        if (!player_) {
            auto screen = ZVScreens::open().player();
            if (!screen) return;
            screen->setiPhonePlayerWithLiveInfoWithCurEpg(live, 0, topViewController());
            presentPlayer(screen);
        }
        return;
    case 2:
        if (!ptrOf<ZVVodItemPtr>(info, "vod")) return refused();
        // resolveVod reports success itself once the programme is known, so nothing is announced
        // here.
        resolveVod(info, Origin::BoxPull);
        return;
    case 3: {
        hud()->showSuccessWithStatus(L("拉屏成功"), 1.0);
        auto epg = ptrOf<ZVEpgPtr>(info, "epg");
        if (!live || !live->liveInfo) return refused();
        if (!player_) {
            auto at = textOf(info, "absoluteTime");
            auto screen = ZVScreens::open().player();
            if (!screen) return;
            screen->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(
                live->liveInfo, epg, at ? ZVTimeUtil::fullDateForTimeString(*at) : std::nullopt, topViewController());
            presentPlayer(screen);
        }
        return;
    }
    case 5:
        hud()->showSuccessWithStatus(L("拉屏成功"), 1.0);
        if (!live) return refused();
        if (!player_) {
            auto screen = ZVScreens::open().player();
            if (!screen) return;
            screen->setiPhonePlayerWithLiveInfoWithCurEpg(live, offsetFromNow(textOf(info, "absoluteTime")),
                                                          topViewController());
            presentPlayer(screen);
        }
        return;
    default: hud()->showErrorWithStatus(L("拉屏失败"), 1.0); return;
    }
}

// ---- what the phone plays ---------------------------------------------------------

UserInfo ZVXmppSingletonMessageHandler::getCurrentPlayingInfo() const {
    UserInfo out;
    if (!player_) return out;
    switch (player_->typeMediaPlay()) {
    case ZVMediaType::live: {
        auto c = player_->playerLiveController;
        if (!c || !c->curLiveInfoWithCurEpg || !c->curLiveInfoWithCurEpg->liveInfo) return out;
        if (c->timeMoveBetweenNow == 0) {
            // The LL suffix fixes the type stored in the std::any, since a reader casting to long
            // long would not find a plain int.
            out["type"] = 1LL;
            out["data"] = c->curLiveInfoWithCurEpg;
        } else {
            out["type"] = 5LL;
            UserInfo data;
            data["live"] = c->curLiveInfoWithCurEpg;
            // The time shift is in seconds behind now: 600 at 20:00:00 is sent as the full date
            // text of 19:50:00.
            data["absoluteTime"] = ZVTimeUtil::formatFullDateFromDate(core::nowWall() - c->timeMoveBetweenNow);
            out["data"] = data;
        }
        return out;
    }
    case ZVMediaType::vod: {
        auto c = player_->playerVodController;
        // Only a portal item can be named to another device.
        if (!c || !c->curVodItem || !nonEmpty(c->curVodItem->movieProviderID) || !nonEmpty(c->curVodItem->movieAssetID))
            return out;
        UserInfo data;
        data["vodItem"] = c->curVodItem;
        if (c->curVodInfo) data["vodInfo"] = c->curVodInfo;
        const double t = c->currentPlaybackTime();
        // Whole seconds: 75.8 gives 75 and 0.6 gives 0. A position that is not a number also fails
        // the comparison and gives 0, where casting it would be undefined.
        data["seektime"] = t >= 1 ? static_cast<long long>(t) : 0LL;
        out["type"] = 2LL;
        out["data"] = data;
        return out;
    }
    case ZVMediaType::catchUp: {
        auto c = player_->playerPlaybackController;
        if (!c || !c->curPlaybackChannel || !c->curPlaybackEpg || !c->curPlaybackEpg->startTime) return out;
        auto start = ZVTimeUtil::fullDateForTimeString(*c->curPlaybackEpg->startTime);
        if (!start) return out;
        UserInfo data;
        data["playbackChannel"] = c->curPlaybackChannel;
        data["playbackEpg"] = c->curPlaybackEpg;
        // The moment on the clock that is being watched, sent as a number and not as text like the
        // time shift above. A start of 19:00:00, a position of 900 and a begin offset of 300 give
        // 19:10:00.
        data["absoluteDate"] = *start + c->currentPlaybackTime() - c->seeBackBeginTimeBetFileName;
        out["type"] = 3LL;
        out["data"] = data;
        return out;
    }
    default: return out;
    }
}

void ZVXmppSingletonMessageHandler::didGetXmppPullScreenRequest(const core::Notification& n) {
    // With nothing playing the map starts out empty, and the answer still goes out with the sender
    // and id.
    UserInfo info = getCurrentPlayingInfo();
    // The sender and id of the request are copied into the answer, so that it can be matched to
    // the device that asked.
    if (auto from = textOf(n.userInfo, "from")) info["from"] = *from;
    if (auto id = textOf(n.userInfo, "id")) info["id"] = *id;
    // Sharing switched off still gets a reply, so the asking device is told instead of being left
    // waiting.
    if (ZVPreferenceUtil::getGlobalBoolKey(zvswitch::kPullScreenSharing))
        ZVXMPPServerUtil::sharedSingleton().xmppSendPlayingInfo(info);
    else ZVXMPPServerUtil::sharedSingleton().xmppSendNotSharePullResponse(info);
}
