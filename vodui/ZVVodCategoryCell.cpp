/*
 * Lays out one table row with icon, name, arrow and separator, and fills the icon from a URL. init
 * builds the views from cellHeight; later both the request for a picture and its delivery pass
 * through image_, which is handed the icon view each time.
 */
#include "vodui/ZVVodCategoryCell.h"

#include "vodui/VodUiTheme.h"

void ZVVodCategoryCell::init() {
    ui::TableViewCell::init();
    const double w = 320, h = cellHeight;
    setFrame(ui::Rect(0, 0, w, h));
    auto content = contentView();
    // The icon is a square with 12 above and below: a cellHeight of 44 gives 20 by 20, and the
    // name then starts at 18 + 20 + 12 = 50.
    imgvVodCategory = ui::create<ui::ImageView>(ui::Rect(18, 12, h - 24, h - 24));
    content->addSubview(imgvVodCategory);
    labVodCategoryName = ui::create<ui::Label>(ui::Rect(imgvVodCategory->frame().maxX() + 12, 12, 150, h - 24));
    labVodCategoryName->setTextColor(vodui::color("color_bg_txt_2"));
    labVodCategoryName->setBackgroundColor(ui::Color::clear());
    content->addSubview(labVodCategoryName);
    imgvArrow = ui::create<ui::ImageView>(ui::Rect(w - 37, (h - 19) / 2, 19, 19));
    imgvArrow->setImage(vodui::image("右箭头.png"));
    content->addSubview(imgvArrow);
    imgvSeparator = ui::create<ui::ImageView>(ui::Rect(0, h - 1, w, 1));
    imgvSeparator->setImage(vodui::image("台台分隔条.png"));
    content->addSubview(imgvSeparator);
    content->setBackgroundColor(vodui::color("color_bg_1"));
    auto selected = ui::create<ui::View>(ui::Rect(0, 0, w, h));
    selected->setBackgroundColor(ui::Color::rgb255(239, 221, 105, 0.1));
    setSelectedBackgroundView(selected);
}

void ZVVodCategoryCell::setImageWithVodCategoryImageUrl(const std::string& url) {
    // shared_from_this needs the cell to be owned by a shared_ptr already.
    image_.show(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), *imgvVodCategory, url,
                vodui::image("common_default_channel_logo.png"));
}

void ZVVodCategoryCell::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    image_.deliver(url, image, *imgvVodCategory);
}
