#pragma once
// The invitation-policy dialog: what the phone does when another device
// invites it to watch: play at once, ask, or ignore. Its owner reads the
// choice on confirm and stores it; the dialog never closes itself.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVDialogBaseImageView.h"
#include "platform/ui/TableView.h"

class ZVXmppSettingsViewDelegate {
public:
    virtual ~ZVXmppSettingsViewDelegate() = default;
    virtual void onHitConfirmButtonInXmppSettingsView() {}
    virtual void onHitCancelButtonInXmppSettingsView() {}
};

class ZVXmppSettingsView : public ZVDialogBaseImageView, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kHeight = 368;
    static constexpr double kRowHeight = 44;
    static constexpr const char* kCellIdentifier = "xmppPickerCell";
    // The image view of a row's check mark.
    static constexpr int kCheckTag = 11;

    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    void init() override;
    // The dialog as the settings screen uses it: confirm hands over the
    // choice, cancel nothing. The owner stores the choice and hides it.
    static std::shared_ptr<ZVXmppSettingsView> makeDialog(std::function<void(const std::string& choice)> onConfirm,
                                                          std::function<void()> onCancel);
    std::string className() const override { return "ZVXmppSettingsView"; }

    void setXmppSettingsDelegate(const std::shared_ptr<ZVXmppSettingsViewDelegate>& d) { delegate_ = d; }
    // The stored choice until a row is tapped, then the tapped row's text.
    const std::optional<std::string>& selectedIndexString() const { return selectedIndexString_; }
    const std::vector<std::string>& choices() const { return choices_; }
    std::shared_ptr<ui::TableView> tableView() const { return table_; }

    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(choices_.size()); }
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, ui::IndexPath ip) override;
    void didDeselectRow(ui::TableView& table, ui::IndexPath ip) override;

private:
    void showCheck(int row, bool shown);
    std::weak_ptr<ZVXmppSettingsViewDelegate> delegate_;
    std::vector<std::string> choices_;
    std::shared_ptr<ui::TableView> table_;
    int shownRow_ = -1;
    std::optional<std::string> selectedIndexString_;
    std::shared_ptr<ZVXmppSettingsViewDelegate> ownedDelegate_;
};
