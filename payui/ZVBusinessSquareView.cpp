/*
 * Shows an icon above a name, with a count badge in the top right corner, and changes its
 * background while touched. An icon address is first looked up in the shared image store: a hit is
 * shown at once, a miss shows the default logo and leaves the square registered, so that a later
 * download can replace it. curImageUrl_ links the request to its answer, and registered_ tells the
 * destructor whether there is a registration to undo. The touch handlers pass each event to the
 * base control before they change the look.
 */
#include "payui/ZVBusinessSquareView.h"

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

ZVBusinessSquareView::~ZVBusinessSquareView() {
    if (registered_) ZVImageUtil::sharedSingleton()->removeDelegate(this);
}

void ZVBusinessSquareView::init() {
    ui::Control::init();
    imgvBusiness = ui::create<ui::ImageView>();
    addSubview(imgvBusiness);
    labBusinessName = ui::create<ui::Label>();
    labBusinessName->setTextAlignment(ui::TextAlignment::Center);
    labBusinessName->setBackgroundColor(ui::Color::clear());
    labBusinessName->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_2"));
    addSubview(labBusinessName);
    labNumNewShow = ui::create<ui::Label>();
    labNumNewShow->setBackgroundColor(UIColor_ZVThemeManager::colorWithHexString("C02828"));
    labNumNewShow->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_pic_txt_2"));
    labNumNewShow->setFont(ui::Font::systemFont(13));
    labNumNewShow->setTextAlignment(ui::TextAlignment::Center);
    addSubview(labNumNewShow);
    // This is the only call of layoutParts, so the parts are placed for the size the square was
    // created with and do not follow a later change of frame.
    layoutParts();
}

void ZVBusinessSquareView::layoutParts() {
    double w = frame().size.width, h = frame().size.height;
    // For a square of 105 by 107 the icon lands at 32.5, 21.5, the name at y 71.5 and the badge at
    // x 76.
    imgvBusiness->setFrame({w / 2 - kIconSize / 2, h / 2 - 32, kIconSize, kIconSize});
    labBusinessName->setFrame({0, h / 2 - 32 + kIconSize + 10, w, 14});
    labNumNewShow->setFrame({w - 5 - 24, 5, 24, 17});
}

void ZVBusinessSquareView::setImageWithBusinessItemImageUrl(const std::string& url) {
    curImageUrl_ = url;
    auto images = ZVImageUtil::sharedSingleton();
    auto self = std::dynamic_pointer_cast<ZVBusinessSquareView>(shared());
    // Registration comes before the lookup, so a download that ends just after a miss still finds
    // the square listed. The flag keeps a second address from registering it twice.
    if (!registered_ && self) {
        images->addDelegate(self, core::dispatch::main());
        registered_ = true;
    }
    if (auto cached = images->getImageByUrl(url, true)) {
        imgvBusiness->setImage(cached);
        images->removeDelegate(this);
        registered_ = false;
    } else {
        imgvBusiness->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
    }
}

void ZVBusinessSquareView::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // The answer may belong to an address the square has since given up, so only the current one
    // counts. A null image leaves the present picture in place.
    if (url == curImageUrl_ && image) imgvBusiness->setImage(image);
}

void ZVBusinessSquareView::setBgColorSelect() {
    selectedLook_ = true;
    setBackgroundColor(ui::Color::patternImage(UIImage_ZVThemeManager::ZVimageNamed("vod_bg_iconfocus.png")));
}

void ZVBusinessSquareView::setBgColorNormal() {
    selectedLook_ = false;
    setBackgroundColor(ui::Color::clear());
}

void ZVBusinessSquareView::touchesBegan(const ui::TouchSet& t, const ui::Event& e) {
    ui::Control::touchesBegan(t, e);
    setBgColorSelect();
}

void ZVBusinessSquareView::touchesMoved(const ui::TouchSet& t, const ui::Event& e) {
    ui::Control::touchesMoved(t, e);
    // Any movement ends the highlight, and it does not return while the finger stays down, because
    // only touchesBegan sets it.
    setBgColorNormal();
}

void ZVBusinessSquareView::touchesEnded(const ui::TouchSet& t, const ui::Event& e) {
    ui::Control::touchesEnded(t, e);
    setBgColorNormal();
}

void ZVBusinessSquareView::touchesCancelled(const ui::TouchSet& t, const ui::Event& e) {
    ui::Control::touchesCancelled(t, e);
    setBgColorNormal();
}
