/*
 * Feeds the photo album table from the photo library and opens an album's grid when its row is
 * tapped. A refresh walks the library's groups through callbacks, keeps those that pass the
 * filter, and puts the gathered list into arrGroupsImage or arrGroupsVideo before the table
 * reloads. The row and tap methods read those lists through sectionList, so an index means the
 * same album in both. A refusal by the library leaves the lists alone and shows a hint over the
 * table.
 */
#include "medialib/ZVImagePickerView.h"

#include "medialib/ZVImagePickerGroupCell.h"
#include "medialib/ZVMediaTheme.h"
#include "medialib/ZVMediaViews.h"
#include "platform/core/Log.h"

void ZVImagePickerView::refreshGroupTableView() { refreshGroupTableViewWithPickerFilterType(ZVPickerFilterPhotos); }

// Filter values outside 0 to 2 are ignored. The callbacks hold the view weakly, so one that
// arrives after the view is gone does nothing.
void ZVImagePickerView::refreshGroupTableViewWithPickerFilterType(int filterType) {
    if (filterType < 0 || filterType > 2) return;
    // Groups gather apart from the shown list, so the table keeps its old rows until an
    // enumeration ends.
    auto collected = std::make_shared<std::vector<ZVAssetsGroupPtr>>();
    std::weak_ptr<ZVImagePickerView> weak = std::static_pointer_cast<ZVImagePickerView>(shared_from_this());
    library_->enumerateGroups(
        sdk::kPhotoGroupAll,
        [weak, collected, filterType](const sdk::PhotoGroup* group) {
            auto self = weak.lock();
            if (!self) return;
            if (group) {
                if (auto g = filtered(*group, filterType); g && filterType != ZVPickerFilterAll)
                    collected->push_back(g);
                return;
            }
            // A null group marks the end of an enumeration. The list is copied, not moved, because
            // one refresh may end several enumerations and the later ones add to the same
            // collection.
            if (filterType == ZVPickerFilterPhotos) self->arrGroupsImage = *collected;
            if (filterType == ZVPickerFilterVideos) {
                self->arrGroupsVideo = *collected;
                if (auto d = self->delegateImagePickerView.lock())
                    d->imagePickerView_didGetGroupsVideoList(*self, self->arrGroupsVideo);
            }
            if (self->hint_) self->hint_->setHidden(true);
            self->table_->reloadData();
        },
        [weak](const core::ErrorPtr& error) {
            auto self = weak.lock();
            if (!self) return;
            core::log::infof("Error: %s", error ? error->localizedDescription.c_str() : "");
            self->showDeniedHint();
        });
}

void ZVImagePickerView::showDeniedHint() {
    // One hint however often the library refuses.
    if (!hint_) {
        hint_ = ui::create<ui::Label>(ui::Rect{0, 0, 240, 120});
        hint_->setText(ui::localized(kDeniedHint));
        hint_->setTextAlignment(ui::TextAlignment::Center);
        hint_->setNumberOfLines(0);
        hint_->setFont(ui::Font::systemFont(16));
        hint_->setTextColor(medialib::color("color_remote_txt_5"));
        hint_->setBackgroundColor(ui::Color::clear());
        table_->addSubview(hint_);
    }
    // Placed again at each refusal, since the bounds may have changed: a view of 320 by 419 puts
    // the centre at 160, 359.
    hint_->setCenter({bounds().size.width / 2, bounds().size.height - 60});
    hint_->setHidden(false);
}

int ZVImagePickerView::numberOfRows(ui::TableView&, int section) {
    return static_cast<int>(sectionList(section).size());
}

std::optional<double> ZVImagePickerView::heightForRow(ui::TableView&, ui::IndexPath) {
    return ZVImagePickerGroupCell::kRowHeight;
}

std::optional<double> ZVImagePickerView::heightForHeader(ui::TableView&, int) {
    return ZVImagePickerGroupCell::kHeaderHeight;
}

std::shared_ptr<ui::View> ZVImagePickerView::viewForHeader(ui::TableView& tv, int section) {
    auto header =
        ui::create<ZVColumnTitleView>(ui::Rect{0, 0, tv.bounds().size.width, ZVImagePickerGroupCell::kHeaderHeight});
    header->labColumnName->setText(ui::localized(section == 0 ? "本地图片" : "本地视频"));
    header->btInTitleView->setHidden(true);
    return header;
}

ui::TableViewCellPtr ZVImagePickerView::cellForRow(ui::TableView& tv, ui::IndexPath ip) {
    auto cell = dequeueGroupCell(tv, "Cell");
    const auto& list = sectionList(ip.section);
    // An index outside the list returns the cell unfilled instead of reading past the end.
    if (ip.row >= 0 && ip.row < static_cast<int>(list.size()))
        cell->showGroup(*list[static_cast<size_t>(ip.row)], ip.section == 0 ? "图片" : "视频");
    return cell;
}

void ZVImagePickerView::didSelectRow(ui::TableView&, ui::IndexPath ip) {
    const auto& list = sectionList(ip.section);
    if (ip.row < 0 || ip.row >= static_cast<int>(list.size())) return;
    const auto& group = list[static_cast<size_t>(ip.row)];
    // Only the saved-photos group opened from section 0 counts as the camera roll.
    bool cameraRoll = ip.section == 0 && group->groupType() == kGroupTypeSavedPhotos;
    openGrid(group, ip.section == 0 ? ZVPickerFilterPhotos : ZVPickerFilterVideos, cameraRoll);
}

void ZVImagePickerView::assetConllectionViewController_shouldSendPushImageCommendWithIndex(
    ZVImagePickerAssetViewController&, long index) {
    if (auto d = delegateImagePickerView.lock()) d->imagePickerView_shouleSendPushImageCommendWithIndex(*this, index);
}
