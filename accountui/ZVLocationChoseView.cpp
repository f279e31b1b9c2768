/*
 * Lets the user pick a region and stores the pick as two global preferences. init builds a table
 * form; addLocationChoseAtomViews fills a two-column grid instead once scrvLocations is set. Both
 * forms read arrLocation and leave the pending pick in locationSelect, which is written to the
 * preferences only on confirm. After saving, the dialog either shows a restart notice, whose
 * button reports a cancel to the delegate, or reports the confirm at once.
 */
#include "accountui/ZVLocationChoseView.h"

#include "accountui/ZVAccountForm.h"
#include "foundation/ZVProgressHud.h"
#include "platform/core/Log.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

namespace {

using accountui::L;
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }

}  // namespace

void ZVLocationChoseAtomView::init() {
    ui::View::init();
    ui::Size s = bounds().size;
    // The button is a square as high as the view and the name takes the remaining width. At the
    // grid's height of 46 the button is 46 by 46 and the label starts at y = (46 - 30) / 2 = 8.
    btLocationCheck = ui::create<ui::Button>(ui::Rect(0, 0, s.height, s.height));
    btLocationCheck->setImage(themeImage("pc_button_single.png"));
    btLocationCheck->setImage(themeImage("pc_button_single_focus.png"), ui::StateSelected);
    btLocationCheck->addTarget(
        this, [this](ui::Control& c) { onHitCheckButton(static_cast<ui::Button&>(c)); }, ui::TouchUpInside);
    addSubview(btLocationCheck);
    labLocationName = ui::create<ui::Label>(ui::Rect(s.height, (s.height - 30) / 2, s.width - s.height, 30));
    addSubview(labLocationName);
}

void ZVLocationChoseAtomView::onHitCheckButton(ui::Button& button) {
    // The delegate is held weakly, so a tap that comes after its owner is gone is dropped.
    if (auto d = delegateLocationChoseAtomView.lock()) d->onHitLocationCheckInAtomView(button);
}

void ZVLocationChoseView::init() {
    // The base init has to run first: labTitle and imgvContentBase are used below but not created
    // here.
    ZVDialogBaseImageView::init();
    ui::Rect f = frame();
    // Origin and width are kept but the height is forced, so a frame requested with height 100
    // becomes 368 high.
    setFrame(ui::Rect(f.origin.x, f.origin.y, f.size.width, kHeight));
    labTitle->setText(L("请选择您所在的城市"));
    auto line = ui::create<ui::ImageView>(ui::Rect(0, 50, bounds().size.width, 2));
    line->setImage(themeImage("common_split_line_light_horizontal.png"));
    addSubview(line);
    tvLocationList = ui::create<ui::TableView>(imgvContentBase->bounds());
    tvLocationList->setBackgroundColor(ui::Color::clear());
    tvLocationList->separatorStyle = 0;
    // The pointers made from self share its reference count while pointing at one interface part
    // of this object. A separate shared_ptr built from the raw this would delete the view a second
    // time.
    auto self = std::static_pointer_cast<ZVLocationChoseView>(shared());
    tvLocationList->setDataSource(
        std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    tvLocationList->setDelegate(
        std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    imgvContentBase->setUserInteractionEnabled(true);
    imgvContentBase->addSubview(tvLocationList);
    arrLocation = ZVSystemUtil::sharedSingleton().getLocationListForShow();
    // -1 stands for no marked row; cellForRow replaces it when it builds the row of the stored
    // region.
    selectedIndex = -1;
}

bool ZVLocationChoseView::isLocationCurrentInUse(const ZVLocation& location) {
    // Regions are matched by name, not by code. With no stored name the comparison is false for
    // every region, even one with an empty name.
    return ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationName) == location.name;
}

bool ZVLocationChoseView::saveLocationInfoSelect(const ZVLocationPtr& location) {
    // A null region leaves both preferences as they were; otherwise name and code are written
    // together so that they describe the same region.
    if (!location) return false;
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationName, location->name);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationCode, location->code);
    return true;
}

int ZVLocationChoseView::numberOfRows(ui::TableView&, int) { return static_cast<int>(arrLocation.size()); }

ui::TableViewCellPtr ZVLocationChoseView::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    // Subviews are created once per cell and found again by tag, so a reused cell only needs its
    // text and mark refreshed.
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    double width = table.bounds().size.width;
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
        cell->setFrame(ui::Rect(0, 0, width, 44));
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->setBackgroundColor(ui::Color::clear());
        cell->contentView()->setBackgroundColor(ui::Color::clear());
        auto lineImage = themeImage("common_split_line_light_horizontal.png");
        double lineHeight = lineImage ? lineImage->size().height : 1;
        auto line = ui::create<ui::ImageView>(ui::Rect(0, 44 - lineHeight, width, lineHeight));
        line->setImage(lineImage);
        cell->contentView()->addSubview(line);
        auto label = ui::create<ui::Label>(ui::Rect(20, 0, width, 44));
        label->setTag(kNameTag);
        label->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_txt_11"));
        label->setFont(ui::Font::systemFont(18));
        // The separator was added last, so its index is size - 1. Inserting there puts the name
        // just beneath the separator in drawing order.
        cell->contentView()->insertSubview(label, cell->contentView()->subviews().size() - 1);
        auto mark = themeImage("pc_icon_checkmark.png");
        ui::Size ms = mark ? mark->size() : ui::Size(20, 20);
        // The mark sits 20 from the right edge and is centred vertically: with a width of 300 and
        // a 20 by 20 image it lands at x = 260, y = 12.
        auto check =
            ui::create<ui::ImageView>(ui::Rect(width - 20 - ms.width, (44 - ms.height) / 2, ms.width, ms.height));
        check->setImage(mark);
        check->setTag(kCheckTag);
        check->setHidden(true);
        cell->contentView()->addSubview(check);
    }
    auto check = cell->contentView()->viewWithTag(kCheckTag);
    auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kNameTag));
    // A reused cell may still show the mark of its former row, so it is cleared before any return.
    check->setHidden(true);
    if (ip.row < 0 || ip.row >= static_cast<int>(arrLocation.size()) || !arrLocation[ip.row]) return cell;
    const auto& location = arrLocation[ip.row];
    label->setText(location->name);
    core::log::infof("[item title]:%s", location->name.c_str());
    // Building the stored region's row also selects it, which is why confirming without a tap
    // saves that region again with its current code.
    if (isLocationCurrentInUse(*location)) {
        check->setHidden(false);
        selectedIndex = ip.row;
        locationSelect = location;
    }
    return cell;
}

void ZVLocationChoseView::setCheck(ui::TableView& table, int row, bool shown) {
    // The table may have no cell for the row; then nothing is changed.
    if (auto cell = table.cellForRow(ui::IndexPath{0, row}))
        if (auto check = cell->contentView()->viewWithTag(kCheckTag)) check->setHidden(!shown);
}

void ZVLocationChoseView::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(arrLocation.size())) return;
    if (ip.row != selectedIndex) {
        // The stored region's mark was set by cellForRow and not by a selection in the table, so
        // it is cleared here and not left to didDeselectRow.
        if (selectedIndex >= 0) setCheck(table, selectedIndex, false);
        locationSelect = arrLocation[ip.row];
    }
    setCheck(table, ip.row, true);
}

// Only the mark goes away; locationSelect keeps its value.
void ZVLocationChoseView::didDeselectRow(ui::TableView& table, ui::IndexPath ip) { setCheck(table, ip.row, false); }

void ZVLocationChoseView::onHitConfirmButton(ui::Control*) {
    // With nothing picked the dialog stays open, stores nothing and tells the delegate nothing.
    if (!locationSelect) {
        ZVProgressHud::sharedSingleton()->showSuccessWithStatus(L("请选择所在地区"), 1.0);
        return;
    }
    // Saving comes before the notice, so the new region is already stored while the notice is on
    // screen.
    saveLocationInfoSelect(locationSelect);
    // Each pointer is tested before use, and a missing cancel button counts as a disabled one.
    bool cancelEnabled = imgvConfirmCancel && imgvConfirmCancel->btCancel && imgvConfirmCancel->btCancel->isEnabled();
    if (cancelEnabled) {
        showNotifyRestartApp();
        return;
    }
    if (auto d = delegateLocationChoseView.lock()) d->onHitConfirmInLocationChoseView();
}

void ZVLocationChoseView::showNotifyRestartApp() {
    auto self = std::static_pointer_cast<ZVLocationChoseView>(shared());
    // The alert is kept in a member because clickedButtonAtIndex recognises it by address.
    restartNotice = ui::create<ui::AlertView>(
        L("提示"), L("新的地区设置会在程序下次启动时生效，您可以在点击“确定”后手动退出程序后再进入"),
        std::shared_ptr<ui::AlertViewDelegate>(self, static_cast<ui::AlertViewDelegate*>(this)), L("确定"));
    restartNotice->show();
}

void ZVLocationChoseView::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Other alerts and other buttons are ignored; the notice's own button closes the chooser
    // through the cancel path without undoing the save.
    if (&alert != restartNotice.get() || index != 0) return;
    onHitCancelButton(nullptr);
}

void ZVLocationChoseView::onHitCancelButton(ui::Control*) {
    if (auto d = delegateLocationChoseView.lock()) d->onHitCancelInLocationChoseView();
}

void ZVLocationChoseView::addLocationChoseAtomViews() {
    // init does not create scrvLocations, so the grid form exists only after a caller has set it.
    if (!scrvLocations) return;
    arrLocation = ZVSystemUtil::sharedSingleton().getLocationListForShow();
    // The loop walks a copy because removeFromSuperview changes the container's own list.
    for (auto v : std::vector<std::shared_ptr<ui::View>>(scrvLocations->subviews())) v->removeFromSuperview();
    double w = scrvLocations->bounds().size.width / 2;
    auto self = std::static_pointer_cast<ZVLocationChoseView>(shared());
    for (size_t i = 0; i < arrLocation.size(); ++i) {
        // The remainder picks the column and the integer quotient the row: in a scroll view 320
        // wide, i = 3 gives x = 160, y = 46.
        auto atom = ui::create<ZVLocationChoseAtomView>(ui::Rect(w * (i % 2), 46.0 * (i / 2), w, 46));
        atom->labLocationName->setText(arrLocation[i]->name);
        // The tag is the index into arrLocation that the tap handler reads back, so both must come
        // from the same list.
        atom->btLocationCheck->setTag(static_cast<int>(i));
        atom->delegateLocationChoseAtomView =
            std::shared_ptr<ZVLocationChoseAtomViewDelegate>(self, static_cast<ZVLocationChoseAtomViewDelegate*>(this));
        scrvLocations->addSubview(atom);
        // Going through the tap handler sets the button and locationSelect together; if two
        // regions share the stored name, the later one stays selected.
        if (isLocationCurrentInUse(*arrLocation[i])) onHitLocationCheckInAtomView(*atom->btLocationCheck);
    }
}

void ZVLocationChoseView::onHitLocationCheckInAtomView(ui::Button& button) {
    int i = button.tag();
    if (i < 0 || i >= static_cast<int>(arrLocation.size()) || !scrvLocations) return;
    // All atoms are cleared before the tapped one is set, so one button at most is on, and tapping
    // the selected one leaves it on.
    for (const auto& v : scrvLocations->subviews())
        if (auto atom = std::dynamic_pointer_cast<ZVLocationChoseAtomView>(v))
            atom->btLocationCheck->setSelected(false);
    button.setSelected(true);
    locationSelect = arrLocation[i];
}
