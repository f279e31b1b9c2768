/*
 * Lays out a column's title strip and fills its icon from the image store, or with a placeholder
 * until a download arrives. init must run first, because the image calls use the views it creates.
 * listening_ records whether the view is registered for downloads, which keeps it from registering
 * twice, and curImageUrl_ records which image is wanted now.
 */
#include "shell/ZVRecommandColumnTitleView.h"

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Font.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

ZVRecommandColumnTitleView::~ZVRecommandColumnTitleView() {
    if (listening_) ZVImageUtil::sharedSingleton()->removeDelegate(this);
}

void ZVRecommandColumnTitleView::init() {
    ui::View::init();
    const double w = bounds().size.width, h = bounds().size.height;
    imgvTitleBg_ = ui::create<ui::ImageView>(ui::Rect(0, 0, kBackgroundWidth, h));
    if (auto bg = UIImage_ZVThemeManager::ZVimageNamed("home_subtitle_bg_1.png"))
        imgvTitleBg_->setImage(bg->resizable(ui::EdgeInsets{0, 4, 0, 4}));
    addSubview(imgvTitleBg_);
    labColumnName_ = ui::create<ui::Label>(ui::Rect(10, 0, kBackgroundWidth, h));
    labColumnName_->setBackgroundColor(ui::Color::clear());
    labColumnName_->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
    labColumnName_->setFont(ui::Font::systemFont(14));
    imgvTitleBg_->addSubview(labColumnName_);
    // The icon is a square centred vertically: a height of 30 gives 24 by 24 at x 9, y 3. It
    // starts hidden, and setting its image below does not show it.
    imgvColumn_ = ui::create<ui::ImageView>(ui::Rect(0.3 * h, 0.1 * h, 0.8 * h, 0.8 * h));
    imgvColumn_->setHidden(true);
    imgvTitleBg_->addSubview(imgvColumn_);
    if (auto pattern = UIImage_ZVThemeManager::ZVimageNamed("home_subtitle_bg_2.png"))
        setBackgroundColor(ui::Color::patternImage(pattern));
    btInTitleView_ = ui::create<ui::Button>(ui::Rect(w - kMoreWidth, 0, kMoreWidth, h));
    btInTitleView_->setImage(UIImage_ZVThemeManager::ZVimageNamed("home_subtitle_bg_3.png"));
    addSubview(btInTitleView_);
}

void ZVRecommandColumnTitleView::setImageWithColumnImageUrl(const std::string& url) {
    curImageUrl_ = url;
    auto images = ZVImageUtil::sharedSingleton();
    // Registration comes before the lookup, so an image that arrives straight after a miss already
    // has a listener.
    if (!listening_) {
        images->addDelegate(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()),
                            core::dispatch::main());
        listening_ = true;
    }
    if (auto image = images->getImageByUrl(url, true)) {
        imgvColumn_->setImage(image);
        // The image is at hand, so no download needs to be heard.
        stopListening();
    } else {
        imgvColumn_->setImage(ui::theme::image("recommandColumnImage.png"));
    }
}

void ZVRecommandColumnTitleView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // If the view asks for one image and then another, a late arrival of the first is dropped here
    // and cannot replace the second.
    if (url != curImageUrl_ || !image) return;
    imgvColumn_->setImage(image);
}

void ZVRecommandColumnTitleView::stopListening() {
    if (!listening_) return;
    listening_ = false;
    ZVImageUtil::sharedSingleton()->removeDelegate(this);
}
