#pragma once
// The settings page: the cloud switch and the policy for invitations to play
// what another device pushes. Created with the menu row's title and icon.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVBlurModalView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "shell/ZVLogoAndRemoteViewController.h"

class ZVSystemSettingViewController : public ZVLogoAndRemoteViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::ActionSheetDelegate {
public:
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    enum Section { kSectionCloud = 0, kSectionInvitation = 1 };
    static const std::vector<std::string>& invitationPolicies();

    void init() override;
    void viewDidLoad() override;
    // The table and its rows in the skin's colours, as the other pages of the menu.
    void refreshThemeElement() override;
    std::shared_ptr<ui::TableView> tableView() const { return table_; }
    std::shared_ptr<ui::Switch> cloudSwitch() const { return cloudSwitch_; }
    std::shared_ptr<ui::ActionSheet> policySheet() const { return sheet_; }
    // The invitation-policy dialog's overlay while it is up (when the app installs the dialog).
    std::shared_ptr<ZVBlurModalView> policyDialog() const { return policyModal_; }

    void onCloudSwitchChanged(bool on);
    void choosePolicy();

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath ip) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

private:
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Switch> cloudSwitch_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::shared_ptr<ZVBlurModalView> policyModal_;
};
