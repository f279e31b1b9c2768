#pragma once
// A square tile of the VOD tab: the icon of a column or partner site with its
// name under it, and a count badge that this tab leaves hidden. It shows the
// focus pattern while a finger is down on it.
#include <any>
#include <memory>
#include <string>

#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vod/ZVVodColumn.h"
#include "vod/ZVVodService.h"

class ZVVodCategorySquareView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    using Control::Control;
    std::string className() const override { return "ZVVodCategorySquareView"; }
    void init() override;

    void setImageWithVodCategoryImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;
    void setBgColorNormal();
    void setBgColorSelect();
    void touchesBegan(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesMoved(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesEnded(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesCancelled(const ui::TouchSet& t, const ui::Event& e) override;

    std::string curImageUrl() const { return image_.url(); }
    std::shared_ptr<ui::ImageView> imgvVodCategory;
    std::shared_ptr<ui::Label> labVodCategoryName;
    std::shared_ptr<ui::Label> labNumNewShow;
    // The entry shown: a column or a partner site.
    ZVVodColumnPtr curColumn;
    ZVVodServicePtr curService;

private:
    ZVAwaitedImage image_;
};
