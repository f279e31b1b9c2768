/*
 * Shows three policy choices as table rows with one check mark, starting from the stored
 * preference. Taps change only the dialog's own selection and move the mark; the preference is
 * read here but never written. Confirm and cancel go to a weakly held delegate, and makeDialog
 * supplies one that turns them into callbacks, passing the selected text on confirm.
 */
#include "xmppui/ZVXmppSettingsView.h"

#include "platform/core/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Theme.h"
#include "shell/ZVPreferenceUtil.h"
#include "xmppui/ZVXmppSingletonMessageHandler.h"

namespace {

// Unset and empty both count as "提示". The fallback is localized like the rows, so it matches one
// of them by text.
std::string storedChoice() {
    auto stored = ZVPreferenceUtil::getGlobalKey(zvswitch::kPushScreenPolicy);
    return stored && !stored->empty() ? *stored : ui::localized("提示");
}

}  // namespace

void ZVXmppSettingsView::init() {
    ZVDialogBaseImageView::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    labTitle->setText(ui::localized("收到视频分享邀请时"));
    choices_ = {ui::localized("直接播放"), ui::localized("提示"), ui::localized("忽略")};
    // Confirming without a tap hands over the choice already stored, so an
    // unchanged dialog never clears it.
    selectedIndexString_ = storedChoice();
    table_ = ui::create<ui::TableView>(imgvContentBase->bounds());
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = 0;
    table_->rowHeight = kRowHeight;
    // The two pointers made from self share the dialog's ownership but point at its data source
    // and delegate bases.
    auto self = std::static_pointer_cast<ZVXmppSettingsView>(shared());
    table_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    table_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    imgvContentBase->setUserInteractionEnabled(true);
    imgvContentBase->addSubview(table_);
    table_->reloadData();
}

ui::TableViewCellPtr ZVXmppSettingsView::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    const double w = table.bounds().size.width;
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->setBackgroundColor(ui::Color::clear());
        // The label ends at w - 40, which leaves room for the mark; at the fallback size of 16 by
        // 12 that starts at w - 36.
        auto label = ui::create<ui::Label>(ui::Rect(20, 0, w - 60, kRowHeight));
        label->setFont(ui::Font::systemFont(18));
        label->setTextColor(ui::theme::color("color_txt_11"));
        label->setBackgroundColor(ui::Color::clear());
        label->setTag(10);
        cell->contentView()->addSubview(label);
        auto image = ui::theme::image("pc_icon_checkmark.png");
        const ui::Size s = image ? image->size() : ui::Size{16, 12};
        auto check = ui::create<ui::ImageView>(image);
        check->setFrame(ui::Rect(w - 20 - s.width, (kRowHeight - s.height) / 2, s.width, s.height));
        check->setTag(kCheckTag);
        cell->contentView()->addSubview(check);
        auto line = ui::create<ui::ImageView>(ui::theme::image("common_split_line_light_horizontal.png"));
        line->setFrame(ui::Rect(0, kRowHeight - 1, w, 1));
        cell->contentView()->addSubview(line);
    }
    const std::string& text = choices_[static_cast<size_t>(ip.row)];
    if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(10))) label->setText(text);
    core::log::infof("[item title]:%s", text.c_str());
    auto check = cell->contentView()->viewWithTag(kCheckTag);
    // A reused cell may still show the mark of the row it held before, so it is cleared before
    // this row is judged.
    if (check) check->setHidden(true);
    // The stored choice sets the marked row only while none is known (-1). After a tap, scrolling
    // cannot bring the old mark back.
    if (text == storedChoice() && shownRow_ < 0) shownRow_ = ip.row;
    if (check && ip.row == shownRow_) check->setHidden(false);
    return cell;
}

void ZVXmppSettingsView::showCheck(int row, bool shown) {
    if (row < 0) return;
    // Only visible cells are touched; a row off screen gets its mark from shownRow_ when
    // cellForRow next builds it.
    for (const auto& cell : table_->visibleCells()) {
        auto path = table_->indexPathForCell(*cell);
        if (!path || path->row != row) continue;
        if (auto check = cell->contentView()->viewWithTag(kCheckTag)) check->setHidden(!shown);
    }
}

void ZVXmppSettingsView::didSelectRow(ui::TableView&, ui::IndexPath ip) {
    // The old mark must go before shownRow_ is overwritten. With row 1 marked, a tap on row 2
    // clears 1, records 2 and marks 2.
    if (ip.row != shownRow_) showCheck(shownRow_, false);
    selectedIndexString_ = choices_[static_cast<size_t>(ip.row)];
    shownRow_ = ip.row;
    showCheck(ip.row, true);
}

void ZVXmppSettingsView::didDeselectRow(ui::TableView&, ui::IndexPath ip) { showCheck(ip.row, false); }

namespace {

class HandingDelegate : public ZVXmppSettingsViewDelegate {
public:
    // Weak because the dialog owns this delegate; a strong pointer back would keep both alive for
    // good.
    std::weak_ptr<ZVXmppSettingsView> dialog;
    std::function<void(const std::string&)> onConfirm;
    std::function<void()> onCancel;
    void onHitConfirmButtonInXmppSettingsView() override {
        auto d = dialog.lock();
        if (d && onConfirm) onConfirm(d->selectedIndexString().value_or(""));
    }
    void onHitCancelButtonInXmppSettingsView() override {
        if (onCancel) onCancel();
    }
};

}  // namespace

std::shared_ptr<ZVXmppSettingsView> ZVXmppSettingsView::makeDialog(
    std::function<void(const std::string& choice)> onConfirm, std::function<void()> onCancel) {
    auto dialog = ui::create<ZVXmppSettingsView>();
    auto delegate = std::make_shared<HandingDelegate>();
    delegate->dialog = dialog;
    delegate->onConfirm = std::move(onConfirm);
    delegate->onCancel = std::move(onCancel);
    // The dialog's delegate pointer is weak, so without this owning reference the delegate would
    // die on return and the buttons would do nothing.
    dialog->ownedDelegate_ = delegate;
    dialog->setXmppSettingsDelegate(delegate);
    return dialog;
}

void ZVXmppSettingsView::onHitConfirmButton(ui::Control*) {
    if (auto d = delegate_.lock()) d->onHitConfirmButtonInXmppSettingsView();
}

void ZVXmppSettingsView::onHitCancelButton(ui::Control*) {
    if (auto d = delegate_.lock()) d->onHitCancelButtonInXmppSettingsView();
}
