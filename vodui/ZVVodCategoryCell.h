#pragma once
// A list-style column row (icon, name, arrow), offered for a list view of the
// columns; the VOD tab itself shows square tiles.
#include <memory>
#include <string>

#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class ZVVodCategoryCell : public ui::TableViewCell, public ZVImageUtilDownloadDelegate {
public:
    // initWithCellHeight:
    explicit ZVVodCategoryCell(double height, std::string reuseIdentifier = {})
        : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)), cellHeight(height) {}
    std::string className() const override { return "ZVVodCategoryCell"; }
    void init() override;
    void setImageWithVodCategoryImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::ImageView> imgvVodCategory;
    double cellHeight;
    std::string curImageUrl() const { return image_.url(); }
    std::shared_ptr<ui::Label> labVodCategoryName;
    std::shared_ptr<ui::ImageView> imgvArrow, imgvSeparator;

private:
    ZVAwaitedImage image_;
};
