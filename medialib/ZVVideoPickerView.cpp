/*
 * Fills a table with two sections from two sources: video albums read from the photo library, and
 * a single row around a view that the delegate lends. A refresh walks the library's groups,
 * collects the matching ones in a list shared by its callbacks, and stores that list and reloads
 * the table whenever one walk ends. The row methods then read only the stored array. The downloads
 * view is fetched on first need and kept, and both its row's height and its cell go through the
 * same getter.
 */
#include "medialib/ZVVideoPickerView.h"

#include "medialib/ZVImagePickerGroupCell.h"
#include "medialib/ZVMediaTheme.h"
#include "medialib/ZVMediaViews.h"
#include "platform/core/Log.h"

void ZVVideoPickerView::refreshGroupTableView() { refreshGroupTableViewWithPickerFilterType(ZVPickerFilterVideos); }

// Values outside 0 to 2 are ignored. ZVPickerFilterAll collects nothing, so that case comes down
// to table reloads.
void ZVVideoPickerView::refreshGroupTableViewWithPickerFilterType(int filterType) {
    if (filterType < 0 || filterType > 2) return;
    auto collected = std::make_shared<std::vector<ZVAssetsGroupPtr>>();
    std::weak_ptr<ZVVideoPickerView> weak = std::static_pointer_cast<ZVVideoPickerView>(shared_from_this());
    // Runs once for each of the walks below that ends normally. The list is shared and keeps
    // growing, so a later end stores the earlier groups again along with its own. The weak pointer
    // lets the view go away while a walk is still under way.
    auto ended = [weak, collected, filterType] {
        auto self = weak.lock();
        if (!self) return;
        if (filterType == ZVPickerFilterVideos) self->arrGroupsVideo = *collected;
        if (filterType == ZVPickerFilterPhotos) self->arrGroupsImage = *collected;
        self->table_->reloadData();
    };
    auto each = [collected, filterType, ended](const sdk::PhotoGroup* group) {
        // A null group marks the end of one walk, not an error.
        if (!group) {
            ended();
            return;
        }
        if (auto g = filtered(*group, filterType); g && filterType != ZVPickerFilterAll) collected->push_back(g);
    };
    auto failure = [](const core::ErrorPtr& error) {
        core::log::infof("Error: %s", error ? error->localizedDescription.c_str() : "");
    };
    // Camera roll, photo stream, albums, events, faces, in that order. The
    // library has only the camera roll and albums; the other three ask it for
    // no group type, so they find nothing, yet a refused library fails them
    // like the others and the listed albums stay.
    constexpr unsigned kNoGroupType = 0;
    library_->enumerateGroups(static_cast<unsigned>(sdk::PhotoGroupType::SavedPhotos), each, failure);
    library_->enumerateGroups(kNoGroupType, each, failure);
    library_->enumerateGroups(static_cast<unsigned>(sdk::PhotoGroupType::Album), each, failure);
    library_->enumerateGroups(kNoGroupType, each, failure);
    library_->enumerateGroups(kNoGroupType, each, failure);
}

// The downloads row takes its height from the view's frame, so the table has to ask again after
// that view has changed size.
void ZVVideoPickerView::refreshVideoPickerDownloadScrollView() { table_->reloadData(); }

void ZVVideoPickerView::onHitEditButtonForDownloadVod(const std::shared_ptr<ui::Button>& sender) {
    if (auto d = delegateVideoPickerView.lock()) d->videoPickerView_onHitEditButtonForDownloadVod(*this, sender);
}

std::shared_ptr<ui::View> ZVVideoPickerView::downloadView() {
    // Asks the delegate until it supplies a view and then keeps that one. With no delegate, or a
    // null answer, the next call simply tries again.
    if (!viewScrollDownload_)
        if (auto d = delegateVideoPickerView.lock())
            viewScrollDownload_ = d->videoPickeViewGetDownloadScrollView(*this);
    return viewScrollDownload_;
}

int ZVVideoPickerView::numberOfRows(ui::TableView&, int section) {
    // The downloads section has its row even when there is no view to show; heightForRow then
    // gives it a height of 0.
    return section == 0 ? static_cast<int>(arrGroupsVideo.size()) : 1;
}

std::optional<double> ZVVideoPickerView::heightForRow(ui::TableView&, ui::IndexPath ip) {
    if (ip.section == 0) return ZVImagePickerGroupCell::kRowHeight;
    auto v = downloadView();
    return v ? v->frame().size.height : 0.0;
}

std::optional<double> ZVVideoPickerView::heightForHeader(ui::TableView&, int) {
    return ZVImagePickerGroupCell::kHeaderHeight;
}

std::shared_ptr<ui::View> ZVVideoPickerView::viewForHeader(ui::TableView& tv, int section) {
    double w = tv.bounds().size.width;
    auto header = ui::create<ZVColumnTitleView>(ui::Rect{0, 0, w, ZVImagePickerGroupCell::kHeaderHeight});
    header->labColumnName->setText(ui::localized(section == 0 ? "本地视频" : "下载视频"));
    header->btInTitleView->setHidden(true);
    if (section == 1) {
        // Sits at the right edge: in a table 320 points wide it starts at 320 - 41 = 279.
        auto trash =
            ui::create<ui::Button>(ui::Rect{w - kTrashWidth, 0, kTrashWidth, ZVImagePickerGroupCell::kHeaderHeight});
        trash->setImage(medialib::image("commen_button_trash_2.png"), ui::StateNormal);
        trash->setImage(medialib::image("commen_button_trash_1.png"), ui::StateSelected);
        trash->titleLabel()->setFont(ui::Font::systemFont(14));
        trash->setSelected(true);
        // The button keeps this handler, so a strong pointer to the button inside it would keep
        // the button alive for good. The view is held weakly for the same reason, since its table
        // holds the header.
        std::weak_ptr<ZVVideoPickerView> weak = std::static_pointer_cast<ZVVideoPickerView>(shared_from_this());
        std::weak_ptr<ui::Button> weakTrash = trash;
        trash->addTarget(
            this,
            [weak, weakTrash](ui::Control&) {
                auto self = weak.lock();
                auto button = weakTrash.lock();
                if (self && button) self->onHitEditButtonForDownloadVod(button);
            },
            ui::TouchUpInside);
        header->addSubview(trash);
        trash_ = trash;
    }
    return header;
}

ui::TableViewCellPtr ZVVideoPickerView::cellForRow(ui::TableView& tv, ui::IndexPath ip) {
    if (ip.section == 0) {
        auto cell = dequeueGroupCell(tv, kAlbumCellId);
        if (ip.row >= 0 && ip.row < static_cast<int>(arrGroupsVideo.size()))
            cell->showGroup(*arrGroupsVideo[static_cast<size_t>(ip.row)], "视频");
        return cell;
    }
    // The downloads row keeps a cell of its own, so no album row ever carries the downloads view.
    auto cell = std::dynamic_pointer_cast<ZVImagePickerGroupCell>(tv.dequeueReusableCell(kDownloadCellId));
    if (!cell) {
        cell = ui::create<ZVImagePickerGroupCell>(ui::TableViewCell::Style::Default, kDownloadCellId);
        cell->setBackgroundColor(medialib::color("bgcolor_1"));
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    // A view has one parent at a time, so adding it here takes it out of any earlier cell. When it
    // is already in this cell nothing is touched.
    if (auto v = downloadView(); v && v->superview().get() != cell->contentView().get())
        cell->contentView()->addSubview(v);
    return cell;
}

void ZVVideoPickerView::didSelectRow(ui::TableView&, ui::IndexPath ip) {
    // Only album rows react. The row is checked against the current array, which a refresh may
    // have replaced since the table was last laid out.
    if (ip.section != 0 || ip.row < 0 || ip.row >= static_cast<int>(arrGroupsVideo.size())) return;
    const auto& group = arrGroupsVideo[static_cast<size_t>(ip.row)];
    openGrid(group, ZVPickerFilterPhotos, group->groupType() == kGroupTypeSavedPhotos);
}
