/*
 * Builds a two-row picker: a strip of tabs on top, and below it the devices of the selected tab.
 * init() starts the group fetch; its answer comes back to the main queue, creates the tabs and
 * selects the first, and onHitBtnGroup then draws the TV button or fetches that group's members
 * for layoutDevices. Tapping a device ends in onHitBtnFriend, which posts a notification with the
 * target. Tab tags link the steps: they index groups_, shifted by one when the local tab is
 * present. A lock entry keeps group reloads from overlapping, and a selection counter drops member
 * answers that arrive too late.
 */
#include "xmppui/ZVXMPPGroupAndFriendsView.h"

#include <algorithm>

#include "foundation/ZVHudNotify.h"
#include "foundation/ZVHudView.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "xmpp/ZVXMPPServerUtil.h"
#include "xmpp/ZVXmppUtil.h"
#include "xmppui/ZVXmppSingletonMessageHandler.h"

namespace {

std::string L(const char* text) { return ui::localized(text); }

// Read from preferences at each call, so layout and tap handling may see different lists. A
// missing or non-array value gives an empty list, and entries that are not objects are dropped, so
// positions count the remaining objects only.
std::vector<core::Json> onlineList() {
    std::vector<core::Json> out;
    auto list = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList);
    if (list && list->is_array())
        for (const auto& e : *list)
            if (e.is_object()) out.push_back(e);
    return out;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void removeSubviews(ui::View& v) {
    auto subviews = v.subviews();  // a copy: each removal changes the list
    for (const auto& sub : subviews) sub->removeFromSuperview();
}

}  // namespace

// The centre keeps the registration made in init() under this pointer, so it has to be withdrawn
// here or a dead entry would stay behind.
ZVXMPPGroupAndFriendsView::~ZVXMPPGroupAndFriendsView() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVXMPPGroupAndFriendsView::init() {
    ui::View::init();
    // Replaces whatever frame the creator passed; the picker has a fixed size.
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    setBackgroundColor(ui::Color::clear());

    panel_ = ui::create<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    panel_->setBackgroundColor(ui::theme::color("color_bg_7"));
    panel_->setCornerRadius(5);
    panel_->shadowColor = ui::Color::black();
    panel_->shadowOpacity = 0.8;
    panel_->shadowOffset = ui::Size{4, 3};
    panel_->setClipsToBounds(true);
    addSubview(panel_);

    groupStrip_ = ui::create<ui::ScrollView>(ui::Rect(0, 0, kWidth, kGroupStripHeight));
    groupStrip_->setBackgroundColor(ui::theme::color("color_bg_1"));
    groupStrip_->showsHorizontalScrollIndicator = false;
    panel_->addSubview(groupStrip_);
    deviceStrip_ = ui::create<ui::ScrollView>(ui::Rect(0, kGroupStripHeight, kWidth, kHeight - kGroupStripHeight));
    deviceStrip_->setBackgroundColor(ui::theme::color("color_bg_1"));
    deviceStrip_->showsHorizontalScrollIndicator = false;
    panel_->addSubview(deviceStrip_);

    // Weak, because a strong pointer held by the notification centre would keep the picker alive
    // and its destructor, which removes the observer, would never run.
    std::weak_ptr<ZVXMPPGroupAndFriendsView> weak = std::static_pointer_cast<ZVXMPPGroupAndFriendsView>(shared());
    core::NotificationCenter::defaultCenter().addObserver(this, zvxmpp::kPushScreenResp,
                                                          [weak](const core::Notification& n) {
                                                              if (auto self = weak.lock())
                                                                  self->xmppPushScreenResponse(n);
                                                          });
    reloadGroupData();
}

void ZVXMPPGroupAndFriendsView::setCommandType(int64_t commandType, bool isNeedShowBox) {
    commandType_ = commandType;
    isNeedShowBox_ = isNeedShowBox;
}

std::vector<std::shared_ptr<ui::Button>> ZVXMPPGroupAndFriendsView::tabs() const {
    std::vector<std::shared_ptr<ui::Button>> out;
    for (const auto& v : groupStrip_->subviews())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) out.push_back(b);
    return out;
}

std::vector<std::shared_ptr<ZVHorButton>> ZVXMPPGroupAndFriendsView::deviceButtons() const {
    std::vector<std::shared_ptr<ZVHorButton>> out;
    for (const auto& v : deviceStrip_->subviews())
        if (auto b = std::dynamic_pointer_cast<ZVHorButton>(v)) out.push_back(b);
    return out;
}

std::shared_ptr<ui::Button> ZVXMPPGroupAndFriendsView::tabWithTag(int tag) const {
    for (const auto& b : tabs())
        if (b->tag() == tag) return b;
    return nullptr;
}

// Also takes the bar and the triangle off the group strip. triangle_ still owns its image view,
// which finishGroupStrip() puts back, while the bar is made anew. The running x positions must
// return to 0, or new tabs and devices would start where the old ones ended.
void ZVXMPPGroupAndFriendsView::clearStrips() {
    removeSubviews(*groupStrip_);
    removeSubviews(*deviceStrip_);
    tabCentres_.clear();
    nextTabX_ = 0;
    nextDeviceX_ = 0;
}

// Appends a tab at nextTabX_ and records its centre for the triangle. A title measured 60 wide
// gives a tab 100 wide; as the first tab it has its centre at 50, and the next one starts at 100.
std::shared_ptr<ui::Button> ZVXMPPGroupAndFriendsView::addTab(const std::string& title, int tag) {
    const ui::Font font = ui::Font::systemFont(15);
    const double w = ui::measureText(title, font, ui::Size{kTabTitleLimit, kGroupStripHeight}).width + kTabPadding;
    auto tab = ui::create<ui::Button>(ui::Rect(nextTabX_, 0, w, kGroupStripHeight));
    tab->setBackgroundColor(ui::Color::clear());
    tab->setTitle(title);
    if (tab->titleLabel()) tab->titleLabel()->setFont(font);
    tab->setTitleColor(ui::theme::color("color_txt_1"));
    tab->setTag(tag);
    tab->addTarget(
        this, [this](ui::Control& c) { onHitBtnGroup(&c); }, ui::TouchUpInside);
    groupStrip_->addSubview(tab);
    tabCentres_[tag] = nextTabX_ + w / 2;
    nextTabX_ += w;
    return tab;
}

void ZVXMPPGroupAndFriendsView::addLocalTab() {
    auto tab = addTab(L("默认"), 0);
    onHitBtnGroup(tab.get());
}

// Called after the last tab is added, since the content width and the bar's length come from the
// final nextTabX_. Adding the bar and triangle last also puts them above the tabs.
void ZVXMPPGroupAndFriendsView::finishGroupStrip() {
    const double stripWidth = groupStrip_->bounds().size.width;
    groupStrip_->setContentSize(ui::Size{nextTabX_, kGroupStripHeight});
    // With few tabs the bar still spans the visible strip; with many it runs the full scrollable
    // width.
    stripBar_ = ui::create<ui::View>(ui::Rect(0, kGroupStripHeight - 2, std::max(stripWidth, nextTabX_), 2));
    stripBar_->setBackgroundColor(ui::theme::color("color_other_7"));
    groupStrip_->addSubview(stripBar_);
    if (!triangle_) {
        auto image = ui::theme::image("personal_family_pullscreen_selected.png");
        triangle_ = ui::create<ui::ImageView>(image);
        ui::Size s = image ? image->size() : ui::Size{10, 6};
        triangle_->setFrame(ui::Rect(0, 0, s.width, s.height));
    }
    const ui::Size s = triangle_->frame().size;
    // The first tab has tag 0 with or without the local tab. With no tabs at all the centre falls
    // back to half the triangle's width, which places it at x 0.
    auto it = tabCentres_.find(0);
    const double centre = it != tabCentres_.end() ? it->second : s.width / 2;
    triangle_->setFrame(ui::Rect(centre - s.width / 2, kGroupStripHeight - s.height, s.width, s.height));
    groupStrip_->addSubview(triangle_);
}

void ZVXMPPGroupAndFriendsView::reloadGroupData() {
    // The entry stays from here until the main-queue block has finished the strip, so a second
    // call in between returns at once and cannot add a duplicate set of tabs.
    if (lock_.count(kGroupLock)) return;
    lock_[kGroupLock] = "1";
    clearStrips();
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHua(L("正在获取群组信息"));
    // Read before the dispatch and captured by value, so the worker needs nothing from the view.
    const auto user = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent);
    std::weak_ptr<ZVXMPPGroupAndFriendsView> weak = std::static_pointer_cast<ZVXMPPGroupAndFriendsView>(shared());
    core::dispatch::global().async([weak, user] {
        auto groups = ZVXmppUtil::sharedSingleton().getXmppGroupInfoList(user);
        core::dispatch::main().async([weak, groups] {
            auto self = weak.lock();
            if (!self) return;
            // Hidden before a tab is selected, because onHitBtnGroup may show the spinner for the
            // member fetch and a later hide would take that one down.
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            // The flag is read when the answer arrives, not when the fetch starts. init() has
            // already begun the fetch by the time the creator can call setCommandType(), so that
            // call must come before this block runs.
            if (self->isNeedShowBox_) self->addLocalTab();
            // No list from the fetch is treated like an empty one. groups_ has to be set before
            // the loop, as selecting the first tab reads it.
            self->groups_ = groups.value_or(std::vector<ZVXmppRelationOfUserAndGroupPtr>{});
            // Leaves tag 0 to the local tab when it is shown: groups_[0] then gets tag 1,
            // otherwise tag 0.
            const int first = self->isNeedShowBox_ ? 1 : 0;
            for (size_t i = 0; i < self->groups_.size(); ++i) {
                const auto& g = self->groups_[i];
                auto tab = self->addTab(g && g->groupInfo ? g->groupInfo->groupName : "", first + static_cast<int>(i));
                // With the local tab present that tab has already been selected, so a group is
                // selected here only without it.
                if (!self->isNeedShowBox_ && i == 0) self->onHitBtnGroup(tab.get());
            }
            self->finishGroupStrip();
            self->lock_.erase(kGroupLock);
        });
    });
}

// Rebuilds the strip with just the local tab, without asking for groups. It gives way to a running
// group fetch, whose completion would otherwise add its tabs to this strip. groups_ keeps its
// earlier content.
void ZVXMPPGroupAndFriendsView::onlyReloadUDPGroupData() {
    if (lock_.count(kGroupLock)) return;
    lock_[kGroupLock] = "1";
    clearStrips();
    addLocalTab();
    finishGroupStrip();
    lock_.erase(kGroupLock);
}

// Selects a tab: empties the device row, moves the triangle and fills the row again, at once for
// the TV or after a fetch for a group. It is also called directly, to select the first tab and to
// refresh the current one.
void ZVXMPPGroupAndFriendsView::onHitBtnGroup(ui::Control* sender) {
    if (!sender) return;
    removeSubviews(*deviceStrip_);
    nextDeviceX_ = 0;
    members_.clear();
    const int tag = sender->tag();
    selectedTag_ = tag;
    // Raised before the early returns below, so moving to the TV tab also outdates a running
    // member fetch. If two taps raise it to 5 and then 6, the answer carrying 5 is dropped.
    const uint64_t selection = ++selection_;
    // Null while the first strip is being built, since the triangle is created after the first tab
    // is selected; finishGroupStrip() then places it without animation.
    if (triangle_) {
        auto it = tabCentres_.find(tag);
        if (it != tabCentres_.end()) {
            auto tri = triangle_;
            const ui::Rect f = tri->frame();
            const double x = it->second - f.size.width / 2;
            ui::View::animate(kTriangleMove, [tri, f, x] {
                tri->setFrame(ui::Rect(x, kGroupStripHeight - f.size.height, f.size.width, f.size.height));
            });
        }
    }
    if (isNeedShowBox_ && tag == 0) {
        auto tv = ui::create<ZVHorButton>(ui::Rect(10, 20, 100, 60));
        tv->setImage(ui::theme::image("commen_icon_tv.png"));
        tv->setImage(ui::theme::image("commen_icon_tv_2.png"), ui::StateHighlighted);
        tv->setTitle(L("电视"));
        if (tv->titleLabel()) tv->titleLabel()->setFont(ui::Font::systemFont(12));
        tv->setTitleColor(ui::theme::color("color_bg_11"), ui::StateHighlighted);
        tv->myType = "TV";
        tv->setTag(kTvTag);
        tv->addTarget(
            this, [this](ui::Control& c) { onHitBtnFriend(&c); }, ui::TouchUpInside);
        deviceStrip_->addSubview(tv);
        nextDeviceX_ = 110;
        deviceStrip_->setContentSize(ui::Size{nextDeviceX_, deviceStrip_->bounds().size.height});
        return;
    }
    // Reverses the shift made in reloadGroupData(): with the local tab, tag 2 means groups_[1]. A
    // tag beyond the list leaves the device row empty.
    const long index = tag - (isNeedShowBox_ ? 1 : 0);
    if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return;
    const auto& group = groups_[static_cast<size_t>(index)];
    // A null group or one without info still leads to a fetch, but with no ID.
    const std::optional<std::string> groupID =
        group && group->groupInfo ? std::optional<std::string>(group->groupInfo->groupID) : std::nullopt;
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHua(L("正在获取好友信息"));
    std::weak_ptr<ZVXMPPGroupAndFriendsView> weak = std::static_pointer_cast<ZVXMPPGroupAndFriendsView>(shared());
    core::dispatch::global().async([weak, groupID, selection] {
        auto members = ZVXmppUtil::sharedSingleton().getXmppFriendsInfo(groupID);
        core::dispatch::main().async([weak, members, selection] {
            auto self = weak.lock();
            if (!self) return;
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            if (selection != self->selection_) return;
            if (members && !members->empty()) {
                self->members_ = *members;
                self->layoutDevices();
            }
        });
    });
}

// Joins the online list with members_ by user name and draws one button per online resource, so a
// member with two devices appears twice. It appends to the row without clearing it; onHitBtnGroup
// has done that. The first button covers x 10 to 110 and the second starts at 120.
void ZVXMPPGroupAndFriendsView::layoutDevices() {
    const auto online = onlineList();
    for (size_t i = 0; i < online.size(); ++i) {
        const std::string user = core::json::stringValue(online[i], "userName");
        const std::string resource = core::json::stringValue(online[i], "resource");
        auto member = std::find_if(members_.begin(), members_.end(),
                                   [&](const ZVXmppUserInfoPtr& m) { return m && m->userName == user; });
        if (member == members_.end()) continue;
        const bool phone = startsWith(resource, "3_") || startsWith(resource, "1_");
        auto button = ui::create<ZVHorButton>(ui::Rect(nextDeviceX_ + 10, 20, 100, 60));
        button->setImage(ui::theme::image(phone ? "commen_icon_phone.png" : "commen_icon_pad.png"));
        button->setImage(ui::theme::image(phone ? "commen_icon_phone_2.png" : "commen_icon_pad_2.png"),
                         ui::StateHighlighted);
        // The resource identifies the device when it is tapped; onHitBtnFriend looks it up again
        // by this text.
        button->myType = resource;
        button->setTitle((*member)->userName);
        if (button->titleLabel()) button->titleLabel()->setFont(ui::Font::systemFont(12));
        button->setTitleColor(ui::theme::color("color_bg_11"), ui::StateHighlighted);
        // The tag is the position in the online list, not in the row: if entry 1 is not a member,
        // the buttons have tags 0 and 2.
        button->setTag(static_cast<int>(i));
        button->addTarget(
            this, [this](ui::Control& c) { onHitBtnFriend(&c); }, ui::TouchUpInside);
        deviceStrip_->addSubview(button);
        nextDeviceX_ = button->frame().origin.x + button->frame().size.width;
    }
    deviceStrip_->setContentSize(ui::Size{nextDeviceX_, deviceStrip_->bounds().size.height});
}

// Any other command type gives an empty string, and onHitBtnFriend then leaves the commandType key
// out of the notification altogether.
std::string ZVXMPPGroupAndFriendsView::commandText() const {
    if (commandType_ == zvswitch::kCommandPull) return "pull";
    if (commandType_ == zvswitch::kCommandPush) return "push";
    return "";
}

void ZVXMPPGroupAndFriendsView::onHitBtnFriend(ui::Control* sender) {
    // A null sender or another kind of control yields null here and is ignored.
    auto button = dynamic_cast<ZVHorButton*>(sender);
    if (!button) return;
    const std::string command = commandText();
    auto& center = core::NotificationCenter::defaultCenter();
    if (isNeedShowBox_ && button->tag() == kTvTag) {
        core::UserInfo info;
        if (!command.empty()) info["commandType"] = command;
        center.post(zvswitch::kUdpSwitchScreen, {}, std::move(info));
        return;
    }
    const std::string resource = button->myType;
    std::optional<std::string> user;
    // Looked up in the current list because the button may be older than it. Without a break, the
    // last entry wins if several share the resource. No match, or an empty name, counts as
    // offline.
    for (const auto& e : onlineList())
        if (core::json::stringValue(e, "resource") == resource) user = core::json::stringValue(e, "userName");
    if (user && !user->empty()) {
        auto domain = ZVSystemUtil::sharedSingleton().configEntry("203");
        if (!domain || domain->empty()) {
            core::log::info("switch screen: no XMPP domain (configuration 203); nothing sent");
            return;
        }
        // The address has the form user@domain/resource, so a tap on one of a member's devices
        // names that device alone.
        core::UserInfo info{{"jid", *user + "@" + *domain + "/" + resource}};
        if (!command.empty()) info["commandType"] = command;
        center.post(zvswitch::kXmppSwitchScreen, {}, std::move(info));
        return;
    }
    ZVHudNotify::sharedSingleton()->showStrMesgInTimes(L("该好友不在线"), kOfflineNoticeSeconds);
    // The row is rebuilt once the notice has gone, so the fetch's spinner does not hide it.
    std::weak_ptr<ZVXMPPGroupAndFriendsView> weak = std::static_pointer_cast<ZVXMPPGroupAndFriendsView>(shared());
    // The tag is remembered so that a tab chosen during the notice is not overridden. If the tab
    // is still selected and still exists, hitting it again clears the row and fetches the members
    // anew.
    const int tag = selectedTag_;
    core::dispatch::after(kOfflineNoticeSeconds, core::dispatch::main(), [weak, tag] {
        auto self = weak.lock();
        if (!self || self->selectedTag_ != tag) return;
        if (auto tab = self->tabWithTag(tag)) self->onHitBtnGroup(tab.get());
    });
}

void ZVXMPPGroupAndFriendsView::xmppPushScreenResponse(const core::Notification& n) {
    auto text = [&](const char* key) -> std::string {
        auto it = n.userInfo.find(key);
        if (it == n.userInfo.end()) return "";
        // Values may be held as a plain string or as JSON. The pointer form of any_cast returns
        // null on a type mismatch instead of throwing, so each type can be tried in turn.
        if (auto s = std::any_cast<std::string>(&it->second)) return *s;
        if (auto j = std::any_cast<core::Json>(&it->second)) return core::json::stringValue(*j);
        return "";
    };
    // Stays empty for any other result or message; the HUD then shows its title alone.
    std::string detail;
    if (text("result") == "YES") detail = L("切屏成功");
    else if (text("message") == "3") detail = L("当前用户设置忽略或忽略了视频分享");
    else if (text("message") == "4") detail = L("切屏消息格式错误");
    auto window = ui::Application::shared().keyWindow();
    if (!window) return;
    auto hud = ZVHudView::showHUDAddedTo(window, true);
    hud->setMode(ZVHudView::Mode::Text);
    hud->setLabelText(L("提示"));
    hud->setDetailsLabelText(detail);
    hud->setDetailsLabelFont(ui::Font::systemFont(14));
    hud->setMargin(10);
    hud->setYOffset(0);
    // Each response adds a HUD to the window, so without this hidden ones would pile up there.
    hud->removeFromSuperViewOnHide = true;
    hud->hide(true, kOutcomeSeconds);
}
