/*
 * Draws the rows of an album list and builds the grid that a row leads to. A row is obtained from
 * dequeueGroupCell, which reuses a cell or sets up a new one, and is then filled by showGroup,
 * which requests a layout because the label widths depend on the texts. makeAlbumGrid is separate
 * from the cells and returns a configured grid for the caller to push.
 */
#include "medialib/ZVImagePickerGroupCell.h"

#include <algorithm>

#include "medialib/ZVMediaTheme.h"
#include "platform/core/Log.h"

// Creates both labels, which setSelected and layoutSubviews use without a null check, so it must
// run before either of them.
void ZVImagePickerGroupCell::init() {
    ui::TableViewCell::init();
    auto label = [this](const ui::Font& font) {
        auto l = ui::create<ui::Label>();
        l->setFont(font);
        l->setBackgroundColor(ui::Color::clear());
        l->setTextColor(medialib::color("color_title_txt_1"));
        l->setHighlightedTextColor(medialib::color("color_title_txt_2"));
        l->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        contentView()->addSubview(l);
        return l;
    };
    labTitle = label(ui::Font::boldSystemFont(17));
    labCount = label(ui::Font::systemFont(17));
    imageView()->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView()->setClipsToBounds(true);
}

// Passes the selection on to the labels by hand, so that they switch to their highlighted text
// colour; the cell's own selection style is None.
void ZVImagePickerGroupCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    labTitle->setHighlighted(selected);
    labCount->setHighlighted(selected);
}

void ZVImagePickerGroupCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double h = bounds().size.height;
    imageView()->setFrame(ui::Rect{15, 0.5, h - 1, h - 1});
    double x = h + 30;
    double available = contentView()->bounds().size.width - 20;
    double titleWidth = std::min(
        available,
        ui::measureText(labTitle->text(), labTitle->font(), {available, h}, ui::LineBreakMode::TruncateTail, 1).width);
    double countWidth = std::min(
        available,
        ui::measureText(labCount->text(), labCount->font(), {available, h}, ui::LineBreakMode::TruncateTail, 1).width);
    // When both texts do not fit, the title gives way and the count keeps its width. With 280
    // available, a title of 250 and a count of 60 need 320 with the gap, so the title shrinks to
    // 210 and is cut at its tail. The lower bound of 0 keeps a very wide count from producing a
    // negative width.
    if (titleWidth + 10 + countWidth > available) titleWidth = std::max(0.0, available - countWidth - 10);
    labTitle->setFrame(ui::Rect{x, 0, titleWidth, h - 1});
    labCount->setFrame(ui::Rect{x + titleWidth + 10, 0, countWidth, h - 1});
    // The line is added by dequeueGroupCell and not by init, so a cell created another way has
    // none.
    if (imgvLine) imgvLine->setFrame(ui::Rect{0, h - 1, bounds().size.width, 1});
}

void ZVImagePickerGroupCell::showGroup(const ZVAssetsGroup& group, const std::string& suffix) {
    const auto& assets = group.assets();
    // The last asset serves as the cover. An empty album sets a null image, which clears the
    // picture a reused cell still carries from its former album.
    imageView()->setImage(assets.empty() ? nullptr : sdk::PhotoLibrary::thumbnail(assets.back()));
    labTitle->setText(group.name());
    labTitle->setTextColor(medialib::color("textcolor_1"));
    int count = static_cast<int>(group.numberOfAssets());
    labCount->setText("(" + std::to_string(count) + ui::localized(suffix) + ")");
    labCount->setTextColor(medialib::color("textcolor_2"));
    core::log::infof("imagePickerCell %s_%d", group.name().c_str(), count);
    setNeedsLayout();
}

// The fixed look is set once, at creation. A reused cell comes back with its old texts and
// picture, so the caller must follow up with showGroup.
std::shared_ptr<ZVImagePickerGroupCell> dequeueGroupCell(ui::TableView& tv, const std::string& reuseId) {
    auto cell = std::dynamic_pointer_cast<ZVImagePickerGroupCell>(tv.dequeueReusableCell(reuseId));
    if (cell) return cell;
    cell = ui::create<ZVImagePickerGroupCell>(ui::TableViewCell::Style::Default, reuseId);
    cell->accessoryType = ui::TableViewCell::AccessoryType::DisclosureIndicator;
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    cell->setBackgroundColor(medialib::color("bgcolor_1"));
    cell->imgvLine =
        ui::create<ui::ImageView>(ui::Rect{0, ZVImagePickerGroupCell::kRowHeight - 1, tv.bounds().size.width, 1});
    cell->imgvLine->setImage(medialib::image("live_line_leftright_1.png"));
    cell->addSubview(cell->imgvLine);
    return cell;
}

// The group must not be null, since its name is read for the title. The grid refers to the
// delegate weakly and to the library by plain pointer, so the caller has to keep both alive.
std::shared_ptr<ZVImagePickerAssetViewController> makeAlbumGrid(
    const ZVAssetsGroupPtr& group, const std::shared_ptr<ZVImagePickerAssetViewControllerDelegate>& delegate,
    sdk::PhotoLibrary* library, int filterType, bool cameraRoll) {
    auto grid = ui::create<ZVImagePickerAssetViewController>();
    auto title = ui::create<ui::Label>(ui::Rect{0, 0, 100, 44});
    title->setText(group->name());
    title->setFont(ui::Font::boldSystemFont(18));
    title->setTextColor(medialib::color("color_bg_txt_1"));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(ui::Color::clear());
    grid->navigationItem().setTitleView(title);
    grid->delegate = delegate;
    grid->assetsGroup = group;
    grid->assetsLibrary = library;
    grid->filterType = filterType;
    grid->showsCancelButton = false;
    grid->fullScreenLayoutEnabled = false;
    grid->showsHeaderButton = false;
    grid->showsFooterDescription = false;
    grid->allowsMultipleSelection = false;
    grid->isDefaultPhotoGroup = cameraRoll;
    return grid;
}
