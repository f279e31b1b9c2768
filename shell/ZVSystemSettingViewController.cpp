/*
 * Shows a two-section table, with a switch for cloud sync and a row for what happens on a
 * pushed-screen invitation, and keeps both choices in global preferences. Cells are built afresh
 * from those preferences on each reload, so code that changes the policy stores the value first
 * and then reloads. The policy is picked in a dialog when the app supplies one and in an action
 * sheet otherwise; both routes write the same key. The closures passed out hold the controller
 * weakly and do nothing once it is gone.
 */
#include "shell/ZVSystemSettingViewController.h"

#include "platform/core/NotificationCenter.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"

namespace {
constexpr const char* kInvitationPolicyKey = "xmpp_auto_pushScreen_settings";
ui::Color themeColor(const std::string& name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
}  // namespace

const std::vector<std::string>& ZVSystemSettingViewController::invitationPolicies() {
    // These texts are stored as the preference value as well as shown, so rewording one leaves
    // choices already saved under the old text matching no entry.
    static const std::vector<std::string> p{"直接播放", "提示", "忽略"};
    return p;
}

void ZVSystemSettingViewController::init() {
    ZVLogoAndRemoteViewController::init();
    std::weak_ptr<ui::ViewController> weak = sharedController();
    core::NotificationCenter::defaultCenter().addObserver(
        this, kNotiNRBlurNotifyHide, [weak](const core::Notification&) {
            auto self = std::dynamic_pointer_cast<ZVSystemSettingViewController>(weak.lock());
            // The observer is registered before the view loads, so a notification can arrive while
            // there is still no table.
            if (self && self->table_) self->table_->reloadData();
        });
}

void ZVSystemSettingViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    table_ = ui::create<ui::TableView>(view()->bounds(), ui::TableView::Style::Grouped);
    table_->setBackgroundColor(themeColor("bgcolor_1"));
    table_->separatorColor = themeColor("bgcolor_4");
    view()->addSubview(table_);
    cloudSwitch_ = ui::create<ui::Switch>(ui::Rect(0, 0, 51, 31));
    std::weak_ptr<ui::ViewController> weak = sharedController();
    cloudSwitch_->addTarget(
        this,
        [weak](ui::Control& c) {
            auto self = std::dynamic_pointer_cast<ZVSystemSettingViewController>(weak.lock());
            if (self) self->onCloudSwitchChanged(static_cast<ui::Switch&>(c).isOn());
        },
        ui::ValueChanged);
    auto self = sharedController();
    // The aliasing constructor shares the controller's own reference count. A shared_ptr made from
    // a plain this would start a second count and delete the controller twice.
    table_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    table_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    table_->reloadData();
}

void ZVSystemSettingViewController::refreshThemeElement() {
    ZVLogoAndRemoteViewController::refreshThemeElement();
    if (!table_) return;
    table_->setBackgroundColor(themeColor("bgcolor_1"));
    table_->separatorColor = themeColor("bgcolor_4");
    // Cells take their colours when they are built, so rows already on screen change only through
    // a reload.
    table_->reloadData();
}

void ZVSystemSettingViewController::onCloudSwitchChanged(bool on) {
    ZVPreferenceUtil::setGlobalBoolKey(zvpref::kAutoCloudOn, on);
    const auto& sync = ZVAppDelegate::sharedSingleton()->services().syncCloudData;
    // Switching off only stores the choice; the sync hook may be empty, so it is tested before the
    // call.
    if (on && sync) sync();
}

ui::TableViewCellPtr ZVSystemSettingViewController::cellForRow(ui::TableView&, ui::IndexPath ip) {
    auto cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Value1);
    cell->setBackgroundColor(themeColor("bgcolor_2"));
    cell->textLabel()->setTextColor(themeColor("textcolor_1"));
    cell->detailTextLabel()->setTextColor(themeColor("textcolor_4"));
    if (ip.section == kSectionCloud) {
        cell->textLabel()->setText("云同步");
        // One switch object serves each rebuilt cell, and its position is taken from the
        // preference again every time.
        cloudSwitch_->setOn(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kAutoCloudOn));
        cell->setAccessoryView(cloudSwitch_);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    } else {
        cell->textLabel()->setText("收到推屏邀请时");
        // With nothing stored the row shows the second policy, but that default is not written
        // back.
        cell->detailTextLabel()->setText(ZVPreferenceUtil::getGlobalKey(kInvitationPolicyKey).value_or("提示"));
        cell->accessoryType = ui::TableViewCell::AccessoryType::DisclosureIndicator;
    }
    return cell;
}

void ZVSystemSettingViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == kSectionInvitation) choosePolicy();
}

void ZVSystemSettingViewController::choosePolicy() {
    // The video-share settings dialog when one is wired; the sheet otherwise.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    auto hide = [weak] {
        auto self = std::dynamic_pointer_cast<ZVSystemSettingViewController>(weak.lock());
        // Both dialog callbacks can end here; the second finds no modal and returns.
        if (!self || !self->policyModal_) return;
        self->policyModal_->hide();
        self->policyModal_.reset();
    };
    auto dialog = ZVScreens::open().videoShareSettings(
        [weak, hide](const std::string& choice) {
            auto self = std::dynamic_pointer_cast<ZVSystemSettingViewController>(weak.lock());
            if (!self) return;
            // An empty choice keeps the stored policy, though the dialog still closes.
            if (!choice.empty()) ZVPreferenceUtil::setGlobalKey(kInvitationPolicyKey, choice);
            if (self->table_) self->table_->reloadData();
            hide();
        },
        hide);
    if (dialog) {
        policyModal_ = ZVBlurModalView::initWithKeyWindow(dialog);
        if (policyModal_) policyModal_->show();
        return;
    }
    auto delegate =
        std::shared_ptr<ui::ActionSheetDelegate>(sharedController(), static_cast<ui::ActionSheetDelegate*>(this));
    sheet_ = ui::create<ui::ActionSheet>("收到推屏邀请时", delegate, "取消", "", invitationPolicies());
    sheet_->showInView(view());
}

void ZVSystemSettingViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
    // The sheet's index counts its other buttons too. If the first option sits at 1, index 2 gives
    // option 1, which is "提示".
    int option = index - sheet.firstOtherButtonIndex();
    if (index != sheet.cancelButtonIndex() && option >= 0 && option < static_cast<int>(invitationPolicies().size())) {
        ZVPreferenceUtil::setGlobalKey(kInvitationPolicyKey, invitationPolicies()[static_cast<size_t>(option)]);
        if (table_) table_->reloadData();
    }
    // This may free the object that the sheet parameter refers to, so nothing after it may use
    // that parameter.
    sheet_.reset();
}
