/*
 * Declares the screens and the links between them. The group list fetches a group's members and
 * opens the member screen, which keeps its device rows in step with presence notifications and
 * reports a successful exit back through a delegate. The join screen owns the create dialog, acts
 * as its delegate and sends the request once the dialog has handed over a name. A finished join or
 * create reaches the group list as a notification, and the list then fetches its groups again.
 * Back references to delegates are weak, so a screen does not keep its listener alive.
 */
#pragma once
// The family-group screens: the group list (the entry, shown modally in a
// navigation controller), one group's member devices with pull and exit,
// the create-or-join screen and the create dialog. Every group-service
// request runs on a global queue; its outcome comes back on the main queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVDialogBaseImageView.h"
#include "foundation/ZVHorButton.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "xmpp/ZVXmppModels.h"

namespace zvfamily {
// Poster and observer meet through this exact text, and the tests post it as a literal, so the
// spelling is part of the contract.
inline constexpr const char* kJoinSuccess = "noti_jion_xmpp_group_success";
inline constexpr const char* kCreateSuccess = "noti_create_xmpp_group_success";
// The join password every group created here gets.
inline constexpr const char* kJoinPasswordSetting = "xmpp.groupJoinPassword";
inline constexpr const char* kDefaultJoinPassword = "908172";
inline constexpr double kNoticeSeconds = 2.0;
}  // namespace zvfamily

// ---- the create dialog --------------------------------------------------------------

class ZVXmppCreateGroupViewDelegate {
public:
    // The callbacks have empty bodies, so an implementer overrides just the ones it needs.
    virtual ~ZVXmppCreateGroupViewDelegate() = default;
    virtual void onHitCancelButtonInXmppCreateGroupView() {}
    virtual void onHitConfirmButtonInXmppCreateGroupView(const std::string& /*name*/) {}
};

class ZVXmppCreateGroupView : public ZVDialogBaseImageView, public ui::TextFieldDelegate {
public:
    static constexpr double kHeight = 200;
    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    void init() override;
    std::string className() const override { return "ZVXmppCreateGroupView"; }
    // Keeps a weak reference: the join screen owns the dialog and is its delegate, so a strong one
    // would tie the two into a cycle that frees neither. The getter gives null once the delegate
    // is gone.
    void setXmppCreateGroupDelegate(const std::shared_ptr<ZVXmppCreateGroupViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ZVXmppCreateGroupViewDelegate> xmppCreateGroupDelegate() const { return delegate_.lock(); }
    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    std::shared_ptr<ui::TextField> tfGroupName;

private:
    std::weak_ptr<ZVXmppCreateGroupViewDelegate> delegate_;
};

// ---- create or join -------------------------------------------------------------------

class ZVXmppCreateOrAddGroupViewCtlDelegate {
public:
    virtual ~ZVXmppCreateOrAddGroupViewCtlDelegate() = default;
    virtual void didJionXmppGropuSuccess() {}
    virtual void didCreateXmppGroupSuccess() {}
};

// Being the dialog's delegate, this controller receives the typed name, takes the dialog down
// first and then sends the create request. A failed create therefore leaves this screen up with no
// dialog, and the user opens a new one to try again.
class ZVXMPPCreateOrAddGroupViewController : public ZVLogoAndRemoteViewController,
                                             public ui::TextFieldDelegate,
                                             public ZVXmppCreateGroupViewDelegate {
public:
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void viewDidLoad() override;
    void setXmppGroupDelegate(const std::shared_ptr<ZVXmppCreateOrAddGroupViewCtlDelegate>& d) { delegate_ = d; }

    void onHitBtnJionGroup();
    void onHitBtnCreateGroup();
    void backAction();
    bool textFieldShouldReturn(ui::TextField& field) override;
    void onHitCancelButtonInXmppCreateGroupView() override;
    void onHitConfirmButtonInXmppCreateGroupView(const std::string& name) override;

    std::shared_ptr<ui::TextField> tfGroupID, tfGroupPassword;
    std::shared_ptr<ui::Button> btJoin, btCreate;
    // Also tells whether the dialog is up: null until it opens, and null again after a cancel or
    // an accepted name. It stays null when another overlay keeps the dialog from opening.
    std::shared_ptr<ZVXmppCreateGroupView> createGroupView;
    std::shared_ptr<ZVBlurModalView> blurModalView;

private:
    std::shared_ptr<ZVXMPPCreateOrAddGroupViewController> self();
    void closeDialog();
    std::weak_ptr<ZVXmppCreateOrAddGroupViewCtlDelegate> delegate_;
};

// ---- one group's member devices ---------------------------------------------------------

class ZVXMPPFriendListViewCtlDelegate {
public:
    virtual ~ZVXMPPFriendListViewCtlDelegate() = default;
    virtual void didExitXmppGroupSuccess() {}
};

// Shows one row per online device, not per member: a member with a pad and a phone online has two
// rows, and a member with nothing online has none.
class ZVXMPPFriendsListViewController : public ZVLogoAndRemoteViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 60;
    static constexpr double kHeaderHeight = 78;
    // A pull button's tag is this base plus its row, so the button of row 2 carries 1002 and the
    // handler can find the device from its sender. The tags have to follow the rows when a device
    // goes offline.
    static constexpr int kPullTagBase = 1000;
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    ~ZVXMPPFriendsListViewController() override;
    void viewDidLoad() override;

    void setFriends(const std::vector<ZVXmppUserInfoPtr>& friends, const std::string& groupID,
                    const std::string& groupName, const std::string& groupPassWord);
    void setXmppFriendListDelegate(const std::shared_ptr<ZVXMPPFriendListViewCtlDelegate>& d) { delegate_ = d; }
    void onHitBtnExitGroup();
    void onHitBtnLaPing(ui::Control* sender);
    // Appends a row for a member's device. A device already listed, a user outside the group, and
    // a record without a bareJid leave the rows as they are.
    void newBuddyOnLine(const core::Notification& n);
    // Removes the one device that matches, so other devices of the same user keep their rows.
    void buddyWentOffLine(const core::Notification& n);
    void clearObservers();
    void backAction();

    // Refers to the live vector, which presence notifications change; copy it before running
    // anything that may deliver one.
    const std::vector<core::Json>& onlineDevices() const { return online_; }
    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(online_.size()); }
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }

    std::shared_ptr<ui::Label> labGroupID, labGroupPassword;
    std::shared_ptr<ui::Button> btExit;
    std::shared_ptr<ui::TableView> tableView;

private:
    std::shared_ptr<ZVXMPPFriendsListViewController> self();
    bool isMember(const core::Json& record) const;
    std::vector<ZVXmppUserInfoPtr> friends_;
    std::string groupID_, groupName_, groupPassWord_;
    // The order is the row order, with new devices at the end, so a row number is an index into
    // this vector.
    std::vector<core::Json> online_;
    std::weak_ptr<ZVXMPPFriendListViewCtlDelegate> delegate_;
};

// ---- the group list -----------------------------------------------------------------

class ZVXMPPGroupViewController : public ZVLogoAndRemoteViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ZVXMPPFriendListViewCtlDelegate {
public:
    static constexpr double kRowHeight = 60;
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    ~ZVXMPPGroupViewController() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // A successful answer replaces the rows even when it is empty; a failed one leaves the old
    // rows standing.
    void reloadXmppGroupList();
    // Raises isPushFriendList until the answer is handled. An empty member list lowers it too but
    // opens no screen, otherwise later taps would be ignored.
    void getGroupFriendList(const ZVXmppGroupInfoPtr& group);
    void createXmppGroupSuccess(const core::Notification& n);
    void jionXmppGroupSuccess(const core::Notification& n);
    void didExitXmppGroupSuccess() override;
    void backAction();

    const std::vector<ZVXmppRelationOfUserAndGroupPtr>& groups() const { return groups_; }
    // Set while a group's member fetch runs: taps on groups wait for it.
    bool isPushFriendList = false;

    // The groups come first and the create-or-join row after them, so that row remains when the
    // user has no group.
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, ui::IndexPath ip) override;

    std::shared_ptr<ui::TableView> tableView;

private:
    std::shared_ptr<ZVXMPPGroupViewController> self();
    std::vector<ZVXmppRelationOfUserAndGroupPtr> groups_;
    // Raised when the list disappears: a member fetch started before opens nothing.
    uint64_t fetchGeneration_ = 0;
};
