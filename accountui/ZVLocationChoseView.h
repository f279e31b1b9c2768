/*
 * The dialog acts as data source and delegate of its table, delegate of its alert and delegate of
 * its grid atoms, so every event returns to the one object that holds the pending pick. The result
 * leaves through a weakly held delegate as a confirm or a cancel. The table and grid forms share
 * arrLocation and locationSelect, so confirming works the same for both.
 */
#pragma once
// The region chooser: the portal's regions with the stored one marked; the
// choice is saved as the user's region, which takes full effect at the next
// start.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVDialogBaseImageView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "shell/ZVLocation.h"

class ZVLocationChoseViewDelegate {
public:
    virtual ~ZVLocationChoseViewDelegate() = default;
    // Both callbacks have empty bodies, so a listener overrides just the ones it needs.
    virtual void onHitConfirmInLocationChoseView() {}
    // Also called when the restart notice is closed, at which point the new region has already
    // been saved.
    virtual void onHitCancelInLocationChoseView() {}
};

class ZVLocationChoseAtomViewDelegate {
public:
    virtual ~ZVLocationChoseAtomViewDelegate() = default;
    virtual void onHitLocationCheckInAtomView(ui::Button& /*button*/) {}
};

// One region of the grid form: a check button and the name.
class ZVLocationChoseAtomView : public ui::View {
public:
    using View::View;
    void init() override;
    std::string className() const override { return "ZVLocationChoseAtomView"; }
    void onHitCheckButton(ui::Button& button);

    std::shared_ptr<ui::Button> btLocationCheck;
    std::shared_ptr<ui::Label> labLocationName;
    std::weak_ptr<ZVLocationChoseAtomViewDelegate> delegateLocationChoseAtomView;
};

class ZVLocationChoseView : public ZVDialogBaseImageView,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::AlertViewDelegate,
                            public ZVLocationChoseAtomViewDelegate {
public:
    static constexpr double kHeight = 368;
    // The two tags must differ, since cellForRow finds the mark and the name inside a reused cell
    // by tag alone.
    static constexpr int kCheckTag = 1000;
    static constexpr int kNameTag = 2000;
    static constexpr const char* kCellIdentifier = "locationPickerCell";

    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    void init() override;
    std::string className() const override { return "ZVLocationChoseView"; }

    // Static, as they work on the preferences alone and need no open chooser.
    static bool isLocationCurrentInUse(const ZVLocation& location);
    static bool saveLocationInfoSelect(const ZVLocationPtr& location);

    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void addLocationChoseAtomViews();
    void onHitLocationCheckInAtomView(ui::Button& button) override;

    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    // Must agree with the 44 that cellForRow uses to place the separator, name and mark.
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didDeselectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    std::shared_ptr<ui::TableView> tvLocationList;
    std::vector<ZVLocationPtr> arrLocation;
    int selectedIndex = -1;
    // Null after init; the grid methods return early until it is set.
    std::shared_ptr<ui::ScrollView> scrvLocations;
    // The pending pick, null until the stored region's row is built or the user chooses.
    ZVLocationPtr locationSelect;
    std::weak_ptr<ZVLocationChoseViewDelegate> delegateLocationChoseView;
    std::shared_ptr<ui::AlertView> restartNotice;

private:
    void showNotifyRestartApp();
    void setCheck(ui::TableView& table, int row, bool shown);
};
