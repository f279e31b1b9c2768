#pragma once
// The title bar above a home section: the name on a tab-shaped background
// and a "more" button at the right end. The media library reuses it.
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ZVRecommandColumnTitleView : public ui::View, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kBackgroundWidth = 75;
    static constexpr double kMoreWidth = 32;

    using ui::View::View;
    ~ZVRecommandColumnTitleView() override;
    std::string className() const override { return "ZVRecommandColumnTitleView"; }
    void init() override;

    std::shared_ptr<ui::Label> labColumnName() const { return labColumnName_; }
    std::shared_ptr<ui::Button> btInTitleView() const { return btInTitleView_; }
    std::shared_ptr<ui::ImageView> imgvTitleBg() const { return imgvTitleBg_; }
    std::shared_ptr<ui::ImageView> imgvColumn() const { return imgvColumn_; }
    const std::string& curImageUrl() const { return curImageUrl_; }

    // Shows the section's picture, a placeholder until it is downloaded.
    void setImageWithColumnImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

private:
    void stopListening();

    std::shared_ptr<ui::ImageView> imgvTitleBg_;
    std::shared_ptr<ui::Label> labColumnName_;
    std::shared_ptr<ui::ImageView> imgvColumn_;
    std::shared_ptr<ui::Button> btInTitleView_;
    std::string curImageUrl_;
    bool listening_ = false;
};
