#include "storeui/ZVFavoriteViewController.h"

#include <algorithm>

#include "foundation/ZVBackButton.h"
#include "foundation/ZVTimeUtil.h"
#include "liveui/ZVNeighbourScreens.h"
#include "platform/core/Text.h"
#include "platform/ui/Theme.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil.h"
#include "storeui/ZVStoreUiHtml.h"

namespace {

ui::BarButtonItemPtr trashItem(const char* image, std::function<void()> action) {
    auto button = ui::create<ui::Button>(ui::Rect(0, 0, 52, 32));
    button->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed(image));
    button->titleLabel()->setFont(ui::Font::systemFont(14));
    button->addTarget(nullptr, [action = std::move(action)](ui::Control&) { action(); }, ui::TouchUpInside);
    return std::make_shared<ui::BarButtonItem>(button);
}

long long stampOf(const ZVVodFavoriteInfoPtr& f) {
    return f && f->localModifyTime ? core::text::parseInteger(*f->localModifyTime).value_or(0) : 0;
}

}  // namespace

std::shared_ptr<ZVFavoriteViewController> ZVFavoriteViewController::self() {
    return std::static_pointer_cast<ZVFavoriteViewController>(sharedController());
}

std::string ZVFavoriteViewController::getStrHtmlForResultLabWithCategoryName(const std::string& name, long long count) {
    return storeui::countLineHtml(name, "fdc43d", count, "fdc43d", "ffffff");
}

void ZVFavoriteViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    arrFavoriteVodShow.clear();
    std::weak_ptr<ZVFavoriteViewController> weak = self();
    auto back = ui::create<ZVBackButton>();
    back->addTarget(this, [weak](ui::Control&) {
        if (auto s = weak.lock()) s->backAction();
    }, ui::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    editButton = trashItem("commen_button_trash_1.png", [weak] {
        if (auto s = weak.lock()) s->onHitEditButton();
    });
    editStopButton = trashItem("commen_button_trash_2.png", [weak] {
        if (auto s = weak.lock()) s->onHitEditStopButton();
    });
    auto root = view();
    ui::Size size = root->bounds().size;
    webHistory = ui::create<ui::WebView>(ui::Rect(10, 0, size.width - 20, kCountLineHeight));
    webHistory->setBackgroundColor(ui::Color::clear());
    webHistory->setOpaque(false);
    if (webHistory->scrollView()) webHistory->scrollView()->setScrollEnabled(false);
    root->addSubview(webHistory);
    scrvFavorite = ui::create<ui::ScrollView>(ui::Rect(0, kCountLineHeight, size.width, size.height - kCountLineHeight));
    root->addSubview(scrvFavorite);
    ZVShakeAndDelateAnimaUtil::sharedSingleton()->setDelegateShakeAndDelateAnima(
        std::shared_ptr<ZVShakeAndDelateAnimaDelegate>(self(), static_cast<ZVShakeAndDelateAnimaDelegate*>(this)));
}

void ZVFavoriteViewController::viewWillAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillAppear(animated);
    navigationItem().setRightBarButtonItem(editButton);
    reloadFavoriteVodInfoList();
    countHtml = getStrHtmlForResultLabWithCategoryName(ui::localized("收藏记录"),
                                                       static_cast<long long>(arrFavoriteVodShow.size()));
    webHistory->loadHTMLString(countHtml);
    ZVCloudUtil::sharedSingleton().syncCloudData();
}

void ZVFavoriteViewController::reloadFavoriteVodInfoList() {
    arrFavoriteVodShow.clear();
    if (auto db = ZVDBUtil::sharedSingleton()) {
        auto list = ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*db);
        // Newest change first; among equal stamps the later-stored first.
        std::reverse(list.begin(), list.end());
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return stampOf(a) > stampOf(b); });
        arrFavoriteVodShow = std::move(list);
    }
    addFavoriteVodViewInScrollPannel(arrFavoriteVodShow);
}

void ZVFavoriteViewController::addFavoriteVodViewInScrollPannel(const std::vector<ZVVodFavoriteInfoPtr>& list) {
    for (auto v : std::vector<std::shared_ptr<ui::View>>(scrvFavorite->subviews())) v->removeFromSuperview();
    if (list.empty()) return;
    double lastY = 0, h = ZVVodInfoView::kHeight;
    for (size_t i = 0; i < list.size(); ++i) {
        auto tile = ui::create<ZVFavoriteVodInfoView>();
        const auto& f = list[i];
        tile->labProgramName->setText(f->programName.value_or(""));
        tile->labPlayer->setText(f->programName.value_or(""));
        tile->setImageWithProgramImageUrl(f->imageUrl.value_or(""));
        tile->curFavoriteVodInfo = f;
        addTouchEventInFavoriteVodView(*tile);
        double w = tile->frame().size.width;
        h = tile->frame().size.height;
        lastY = static_cast<double>(i / 3) * h;
        tile->setFrame(ui::Rect(static_cast<double>(i % 3) * (w + kTileGap) + kTileGap, lastY, w, h));
        scrvFavorite->addSubview(tile);
    }
    scrvFavorite->setContentSize(ui::Size(scrvFavorite->bounds().size.width, lastY + h));
}

std::vector<std::shared_ptr<ZVFavoriteVodInfoView>> ZVFavoriteViewController::tiles() const {
    std::vector<std::shared_ptr<ZVFavoriteVodInfoView>> out;
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
        for (const auto& c : v->subviews()) {
            if (auto t = std::dynamic_pointer_cast<ZVFavoriteVodInfoView>(c)) out.push_back(t);
            else walk(c);
        }
    };
    if (scrvFavorite) walk(scrvFavorite);
    return out;
}

void ZVFavoriteViewController::addTouchEventInFavoriteVodView(ZVFavoriteVodInfoView& tile) {
    std::weak_ptr<ZVFavoriteViewController> weak = self();
    tile.addTarget(this, [weak](ui::Control& sender) {
        if (auto s = weak.lock()) s->onHitFavoriteVodView(static_cast<ZVFavoriteVodInfoView&>(sender));
    }, ui::TouchUpInside);
}

void ZVFavoriteViewController::removeTouchEventInFavoriteVodView(ZVFavoriteVodInfoView& tile) {
    tile.removeTarget(this, ui::TouchUpInside);
}

void ZVFavoriteViewController::onHitFavoriteVodView(ZVFavoriteVodInfoView& tile) {
    if (!tile.curFavoriteVodInfo) return;
    if (auto nav = navigationController())
        nav->pushViewController(ZVNeighbourScreens::makeVodDetail(tile.curFavoriteVodInfo->programID.value_or("")),
                                true);
}

void ZVFavoriteViewController::onHitEditButton() {
    ZVShakeAndDelateAnimaUtil::sharedSingleton()->beginEditMode<ZVFavoriteVodInfoView>(scrvFavorite);
    navigationItem().setRightBarButtonItem(editStopButton);
}

void ZVFavoriteViewController::onHitEditStopButton() {
    ZVShakeAndDelateAnimaUtil::sharedSingleton()->stopEditMode();
    navigationItem().setRightBarButtonItem(editButton);
}

void ZVFavoriteViewController::atomViewShakingStart() {
    for (const auto& t : tiles()) removeTouchEventInFavoriteVodView(*t);
}

void ZVFavoriteViewController::atomViewShakingStop() {
    for (const auto& t : tiles()) {
        removeTouchEventInFavoriteVodView(*t);
        addTouchEventInFavoriteVodView(*t);
    }
}

void ZVFavoriteViewController::onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) {
    auto tile = std::dynamic_pointer_cast<ZVFavoriteVodInfoView>(atomView);
    if (!tile || !tile->curFavoriteVodInfo) return;
    ZVCloudUtil::sharedSingleton().deleteVodFavoriteInfo(setVodFavoriteInfoDelate(tile->curFavoriteVodInfo));
}

ZVVodFavoriteInfoPtr ZVFavoriteViewController::setVodFavoriteInfoDelate(const ZVVodFavoriteInfoPtr& info) {
    if (!info) return info;
    info->serverModifyTime = "0";
    info->localModifyTime = std::to_string(ZVTimeUtil::getTimeStampNow()) + "000";
    info->status = -1;
    return info;
}

void ZVFavoriteViewController::backAction() {
    auto util = ZVShakeAndDelateAnimaUtil::sharedSingleton();
    util->stopEditMode();
    util->setDelegateShakeAndDelateAnima(nullptr);
    auto holder = navigationController() ? std::static_pointer_cast<ui::ViewController>(navigationController())
                                         : sharedController();
    if (holder->presentingViewController()) holder->presentingViewController()->dismissViewControllerAnimated(true);
}

ZVVodInfoPtr ZVFavoriteViewController::toVodInfo(const ZVVodFavoriteInfo& f) {
    auto v = std::make_shared<ZVVodInfo>();
    v->programID = f.programID;
    v->programName = f.programName;
    v->imageUrl = f.imageUrl;
    v->rank = f.rank;
    v->actors = f.actors;
    v->director = f.director;
    v->time = f.year;
    for (auto* field : {&v->assetID, &v->providerID, &v->programDes, &v->columnID, &v->columnName, &v->categoryID,
                        &v->categoryName, &v->updateTime, &v->otherInfo})
        *field = std::string();
    v->hdFlag = 0;
    v->location = std::string("0");
    v->watchTimes = 0;
    return v;
}
