#pragma once
// The switch-target picker: the user's family groups as tabs (after a tab
// for the local set-top box when asked), and under the chosen tab the local
// TV or the group members' devices online over XMPP. A choice becomes one
// notification for the coordinator; the picker also shows the outcome of an
// XMPP push. Main thread only; the two fetches run on a global queue.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVHorButton.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screens/ZVScreens.h"
#include "xmpp/ZVXmppModels.h"

class ZVXMPPGroupAndFriendsView : public ui::View, public ZVSwitchScreenPicker {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 120;
    static constexpr double kGroupStripHeight = 35;
    static constexpr double kTabTitleLimit = 200;
    static constexpr double kTabPadding = 40;
    static constexpr int kTvTag = 1000;
    static constexpr double kTriangleMove = 0.5;
    static constexpr double kOutcomeSeconds = 2.0;
    static constexpr double kOfflineNoticeSeconds = 1.0;
    static constexpr const char* kGroupLock = "get_group_info_lock";

    using ui::View::View;
    ~ZVXMPPGroupAndFriendsView() override;
    void init() override;
    std::string className() const override { return "ZVXMPPGroupAndFriendsView"; }

    // ---- ZVSwitchScreenPicker ----
    std::shared_ptr<ui::View> pickerView() override { return shared(); }
    void setCommandType(int64_t commandType, bool isNeedShowBox) override;
    void setViewController(const std::shared_ptr<ui::ViewController>& owner) override { owner_ = owner; }

    void reloadGroupData();
    void onlyReloadUDPGroupData();
    void onHitBtnGroup(ui::Control* sender);
    void onHitBtnFriend(ui::Control* sender);
    void xmppPushScreenResponse(const core::Notification& n);

    int64_t commandType() const { return commandType_; }
    bool isNeedShowBox() const { return isNeedShowBox_; }
    std::shared_ptr<ui::ViewController> viewController() const { return owner_.lock(); }
    std::shared_ptr<ui::ScrollView> groupStrip() const { return groupStrip_; }
    std::shared_ptr<ui::ScrollView> deviceStrip() const { return deviceStrip_; }
    std::shared_ptr<ui::ImageView> triangle() const { return triangle_; }
    const std::vector<ZVXmppRelationOfUserAndGroupPtr>& groups() const { return groups_; }
    const std::vector<ZVXmppUserInfoPtr>& members() const { return members_; }
    int selectedTag() const { return selectedTag_; }
    bool isFetchingGroups() const { return lock_.count(kGroupLock) > 0; }
    // The tab buttons, in order.
    std::vector<std::shared_ptr<ui::Button>> tabs() const;
    std::vector<std::shared_ptr<ZVHorButton>> deviceButtons() const;

private:
    void clearStrips();
    std::shared_ptr<ui::Button> addTab(const std::string& title, int tag);
    void addLocalTab();
    void finishGroupStrip();
    void layoutDevices();
    std::shared_ptr<ui::Button> tabWithTag(int tag) const;
    std::string commandText() const;

    int64_t commandType_ = 0;
    bool isNeedShowBox_ = false;
    std::weak_ptr<ui::ViewController> owner_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::ScrollView> groupStrip_;
    std::shared_ptr<ui::ScrollView> deviceStrip_;
    std::shared_ptr<ui::View> stripBar_;
    std::shared_ptr<ui::ImageView> triangle_;
    std::vector<ZVXmppRelationOfUserAndGroupPtr> groups_;
    std::vector<ZVXmppUserInfoPtr> members_;
    std::map<int, double> tabCentres_;
    double nextTabX_ = 0;
    double nextDeviceX_ = 0;
    int selectedTag_ = -1;
    std::map<std::string, std::string> lock_;
    // Raised at each tab selection: a member list fetched for an earlier
    // selection is not shown under the current one.
    uint64_t selection_ = 0;
};
