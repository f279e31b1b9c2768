/*
 * Builds a fixed-size tile with a poster and three text lines, and fills the poster from the
 * shared image loader. init() lays the tile out for pad or phone and must run before a poster
 * address is set, since it makes the image view. An image the loader has at hand is shown at once;
 * otherwise a default poster stands in until didDownLoadImage() brings the picture.
 */
#include "playerui/ZVPlayerVodInfoView.h"

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

ZVPlayerVodInfoView::~ZVPlayerVodInfoView() {
    // The destructor passes the raw pointer, since no shared owner is left by now.
    if (registered_) ZVImageUtil::sharedSingleton()->removeDelegate(this);
}

void ZVPlayerVodInfoView::init() {
    ui::Control::init();
    const bool pad = padIdiom();
    const double W = pad ? kPadWidth : kPhoneWidth, H = pad ? kPadHeight : kPhoneHeight;
    setFrame({0, 0, W, H});
    // The poster is two thirds as wide as it is high, and the text starts 9 points to its right.
    // On the phone H is 88, so P is 44 and X is 60; on the pad H is 160, so P is 92 and X is 108.
    const double P = (H - 22) * 2 / 3, X = 7 + P + 9;
    setBackgroundColor(pad ? ui::Color::rgb255(22, 22, 22) : color("bgcolor_2"));

    auto posterFrame = ui::create<ui::ImageView>(ui::Rect{7, 11, P, H - 22});
    posterFrame->setBackgroundColor(ui::Color::whiteColor());
    addSubview(posterFrame);
    // The one-point inset on each side lets the white background show as a border.
    imavProgramImage = ui::create<ui::ImageView>(ui::Rect{1, 1, P - 2, H - 24});
    posterFrame->addSubview(imavProgramImage);

    auto label = [&](const ui::Rect& f, const ui::Color& c, double size) {
        auto l = ui::create<ui::Label>(f);
        l->setBackgroundColor(ui::Color::clear());
        l->setTextColor(c);
        l->setFont(ui::Font::systemFont(size));
        addSubview(l);
        return l;
    };
    const ui::Color grey = ui::Color::rgb255(121, 121, 121);
    labVodName = label({X, 11, W - X - 8, 13}, pad ? ui::Color::whiteColor() : color("textcolor_1"), pad ? 15 : 14);
    labVodName->setAdjustsFontSizeToFitWidth(true);
    labVodType = label({X, 34, W - X - 7, 13}, pad ? grey : color("textcolor_1"), pad ? 14 : 11);
    labVodLength = label({X, 53, W - X - 7, 13}, pad ? grey : color("textcolor_1"), pad ? 14 : 11);

    auto divider = ui::create<ui::ImageView>(ui::Rect{W - 1, 0, 1, H});
    divider->setImage(image(pad ? "common_split_line_light_vertical.png" : "common_split_line_deep_vertical.png"));
    divider->setHidden(pad);
    addSubview(divider);
}

void ZVPlayerVodInfoView::setImageWithProgramImageUrl(const std::string& url) {
    // Stored before the loader is asked, because didDownLoadImage() compares against it.
    curImageUrl = url;
    auto loader = ZVImageUtil::sharedSingleton();
    // Registering comes before the look-up, so a download that ends in between is still reported.
    // The flag prevents a second registration when the address changes while an image is awaited.
    if (!registered_) {
        loader->addDelegate(std::dynamic_pointer_cast<ZVPlayerVodInfoView>(shared()), core::dispatch::main());
        registered_ = true;
    }
    if (auto img = loader->getImageByUrl(url, true)) {
        imavProgramImage->setImage(img);
        loader->removeDelegate(this);
        registered_ = false;
    } else {
        imavProgramImage->setImage(image(kDefaultPoster));
    }
}

void ZVPlayerVodInfoView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& img) {
    // A tile may be given a new address while the old image is loading; the late image is dropped
    // here instead of replacing the newer poster.
    if (url == curImageUrl && img) imavProgramImage->setImage(img);
}
