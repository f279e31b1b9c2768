#include "app/DemoWalk.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ZVImageUtil.h"
#include "home/ZVChannelInfoView.h"
#include "home/ZVRecommandColumnTitleView.h"
#include "home/ZVRecommandViewController.h"
#include "home/ZVWelcomeHeader.h"
#include "liveui/ZVLiveEpgViewController.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "pay/ZVBusinessInfoView.h"
#include "platform/core/Log.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVUITabBarController.h"
#include "vod/ZVVodInfoView.h"
#include "vod/ZVVodServicesInfoView.h"
#include "vodui/ZVVodCategoryViewController.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodViewController.h"

namespace {

// Calls `visit` for `view` and every view under it.
template <typename Visit>
void eachView(const std::shared_ptr<ui::View>& view, const Visit& visit) {
    if (!view) return;
    visit(view);
    for (const auto& sub : view->subviews()) eachView(sub, visit);
}

// Whether every picture the views under `root` wait for is in the image
// cache, so a drawing shows them rather than their placeholders.
bool picturesArrived(const std::shared_ptr<ui::View>& root) {
    bool all = true;
    auto images = ZVImageUtil::sharedSingleton();
    eachView(root, [&](const std::shared_ptr<ui::View>& v) {
        std::string url;
        if (auto cell = std::dynamic_pointer_cast<ZVWelcomeCell>(v)) url = cell->imageUrl();
        else if (auto channel = std::dynamic_pointer_cast<ZVChannelInfoView>(v)) url = channel->curImageUrl();
        else if (auto service = std::dynamic_pointer_cast<ZVBusinessInfoView>(v)) url = service->curImageUrl();
        else if (auto site = std::dynamic_pointer_cast<ZVVodServicesInfoView>(v)) url = site->curImageUrl();
        else if (auto programme = std::dynamic_pointer_cast<ZVVodInfoView>(v)) url = programme->curImageUrl;
        else if (auto title = std::dynamic_pointer_cast<ZVRecommandColumnTitleView>(v)) url = title->curImageUrl();
        if (!url.empty() && !images->imageInMemory(url)) all = false;
    });
    return all;
}

// Whether a decoded picture is on a video surface under `root`.
bool decodedFrameShown(const std::shared_ptr<ui::View>& root) {
    bool shown = false;
    eachView(root, [&](const std::shared_ptr<ui::View>& v) {
        auto video = std::dynamic_pointer_cast<media::VideoSurfaceView>(v);
        if (video && video->surface() && video->surface()->hasFrame() && video->surface()->latest().picture)
            shown = true;
    });
    return shown;
}

}  // namespace

DemoWalk::DemoWalk(core::RunLoop& loop, std::string pngDir, std::function<void(int, const std::string&)> finished)
    : loop_(loop), pngDir_(std::move(pngDir)), finished_(std::move(finished)) {}

DemoWalk::~DemoWalk() { stop(); }

void DemoWalk::stop() {
    if (step_) step_->invalidate();
    step_.reset();
}

std::string DemoWalk::nextPicturePath(const std::string& what) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d-", ++pictures_);
    return pngDir_ + "/" + name + what + ".png";
}

void DemoWalk::draw(const std::string& what, bool inFlight) {
    if (pngDir_.empty()) return;
    ui::Application::shared().layoutAll();
    std::string path = nextPicturePath(what);
    ui::RenderOptions render;
    render.animationsInFlight = inFlight;
    bool ok = ui::Renderer::writeScreenPng(path, 2, render);
    core::log::infof("zvclient: %s %s", ok ? "wrote" : "could not write", path.c_str());
}

void DemoWalk::drawScreen(const std::string& screen, const std::shared_ptr<ZVAppDelegate>& delegate) {
    if (pngDir_.empty()) return;
    ui::Application::shared().layoutAll();
    std::string path = nextPicturePath(screen);
    bool ok = ui::Renderer::writeScreenPng(path, 2);
    core::log::infof("zvclient: %s %s", ok ? "wrote" : "could not write", path.c_str());
    // At launch the loading view covers the start page; draw the page itself too.
    auto window = delegate->window();
    auto root = window ? window->rootViewController() : nullptr;
    if (screen == "start-page" && root && root->isViewLoaded()) {
        std::string page = path.substr(0, path.size() - 4) + "-behind-loading.png";
        bool pageOk = ui::Renderer::writePng(*root->view(), page, 2);
        core::log::infof("zvclient: %s %s", pageOk ? "wrote" : "could not write", page.c_str());
    }
}

void DemoWalk::finish(int code, const std::string& why) {
    core::log::info("zvclient: " + why);
    stop();
    if (finished_) finished_(code, why);
}

void DemoWalk::start(const std::shared_ptr<ZVAppDelegate>& delegate) { walkHomeTab(delegate); }

// Last, the first channel of the live tab (the demo's live stream) in the
// player, until a decoded picture is on the screen; then the player closes.
void DemoWalk::walkPlayer(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1)) : nullptr;
    auto live = nav ? std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(nav->viewControllers().front())
                    : nullptr;
    if (!live) return finish(1, "demo: no live tab");
    core::log::info("zvclient: demo: selecting the live tab again");
    tabs->setSelectedIndex(1);
    if (nav->viewControllers().size() > 1) nav->popToRootViewControllerAnimated(false);
    stop();
    step_ = loop_.schedule(0.2, true, [this, d, live, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
        int& at = *stepPtr;
        if (nav->isTransitioning()) return;
        if (at == 0) {
            auto table = live->tableAt(0);
            if (!table || live->getLiveListWithTableTag(0).empty()) return;
            const auto& first = live->getLiveListWithTableTag(0).front();
            core::log::info("zvclient: demo: opening " + first->liveInfo->channelName.value_or("the first channel") +
                            " in the player from its row");
            live->didSelectRow(*table, ui::IndexPath{0, 0});
            at = 1;
            return;
        }
        // The window's root presents the player for the live tab.
        auto window = d->window();
        auto root = window ? window->rootViewController() : nullptr;
        auto player =
            std::dynamic_pointer_cast<ZViPhonePlayerViewController>(root ? root->presentedViewController() : nullptr);
        if (at == 1) {
            if (!player || !player->isViewLoaded() || !decodedFrameShown(player->view())) return;
            core::log::info("zvclient: demo: the player shows the first decoded picture");
            draw("player");
            core::log::info("zvclient: demo: closing the player");
            player->cleanAndDismissPlayer();
            at = 2;
            return;
        }
        if (player) return;
        core::log::info("zvclient: demo: the player is closed");
        finish(0, "demo finished after the player");
    });
}

// Then the VOD tab: its columns and sites, the first column's programmes
// and the first programme's detail page with its episodes.
void DemoWalk::walkVodTab(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(2)) : nullptr;
    auto vod = nav ? std::dynamic_pointer_cast<ZVVodCategoryViewController>(nav->viewControllers().front()) : nullptr;
    if (!vod) return finish(1, "demo: no VOD tab");
    core::log::info("zvclient: demo: selecting the VOD tab");
    tabs->setSelectedIndex(2);
    stop();
    step_ = loop_.schedule(0.2, true, [this, vod, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
        int& at = *stepPtr;
        if (nav->isTransitioning()) return;
        if (at == 0) {
            if (vod->arrVodCategory.empty() || vod->arrVodService.empty()) return;
            core::log::info("zvclient: demo: the VOD tab shows its columns and sites");
            draw("vod-tab");
            core::log::info("zvclient: demo: opening the first column");
            vod->onHitCategorySquareInCategoryCell(vod->arrVodCategory.front());
            at = 1;
            return;
        }
        if (at == 1) {
            auto list = std::dynamic_pointer_cast<ZVVodViewController>(nav->topViewController());
            if (!list || list->arrVodInfoShow.empty()) return;
            core::log::info("zvclient: demo: the column's programmes are shown; opening the first");
            list->onHitVodInfoInCell(list->arrVodInfoShow.front());
            at = 2;
            return;
        }
        auto detail = std::dynamic_pointer_cast<ZVVodDetailViewController>(nav->topViewController());
        if (!detail || detail->arrCurVodItems.empty()) return;
        core::log::info("zvclient: demo: the programme's episodes are shown");
        draw("vod-detail");
        stop();
        loop_.post([this] { walkPlayer(ZVAppDelegate::sharedSingleton()); });
    });
}

// The live tab: its channels with their programmes, then the first
// channel's guide for today.
void DemoWalk::walkLiveTab(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1)) : nullptr;
    auto live = nav ? std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(nav->viewControllers().front())
                    : nullptr;
    if (!live) return finish(1, "demo: no live tab");
    core::log::info("zvclient: demo: selecting the live tab");
    tabs->setSelectedIndex(1);
    stop();
    step_ = loop_.schedule(0.2, true, [this, live, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
        int& at = *stepPtr;
        if (at == 0) {
            if (live->getLiveListWithTableTag(0).empty() || live->dicmLiveCurEpg.empty()) return;
            core::log::info("zvclient: demo: the live tab shows its channels and programmes");
            draw("live-tab");
            auto first = live->getLiveListWithTableTag(0).front();
            core::log::info("zvclient: demo: opening the guide of the first channel");
            live->onHitCurLiveInfoCellEpgButton(first);
            at = 1;
            return;
        }
        auto epg = std::dynamic_pointer_cast<ZVLiveEpgViewController>(nav->topViewController());
        if (!epg || !epg->viewLiveEpgBottom || nav->isTransitioning()) return;
        auto today = epg->viewLiveEpgBottom->tableWithTag(ZVLiveEpgBottomSwipeView::kTagBase +
                                                          static_cast<int>(epg->viewLiveEpgBottom->_playbackMaxDays));
        if (!today || today->numberOfRows(0) == 0) return;
        core::log::info("zvclient: demo: today's guide is shown");
        draw("live-epg");
        // The next walk starts outside this timer's own call.
        stop();
        loop_.post([this] { walkVodTab(ZVAppDelegate::sharedSingleton()); });
    });
}

// First the home tab: its carousel with the advert, the notice strip and
// the sections, each with its pictures.
void DemoWalk::walkHomeTab(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(0)) : nullptr;
    auto home = nav ? std::dynamic_pointer_cast<ZVRecommandViewController>(nav->viewControllers().front()) : nullptr;
    if (!home) return finish(1, "demo: no home tab");
    core::log::info("zvclient: demo: showing the home tab");
    tabs->setSelectedIndex(0);
    stop();
    step_ = loop_.schedule(0.2, true, [this, home, stepPtr = std::make_shared<int>(0)](core::Timer&) {
        int& at = *stepPtr;
        const auto& welcomes = home->arrWelcomes();
        const bool advert = std::any_of(welcomes.begin(), welcomes.end(), ZVRecommandViewController::isAdItem);
        if (at == 0) {
            if (!advert) return;
            core::log::info("zvclient: demo: the carousel holds its advert");
            at = 1;
        }
        if (at == 1) {
            auto notices = home->noticeView();
            if (!notices || notices->arrNotice().empty() || !notices->window()) return;
            core::log::info("zvclient: demo: the notice strip runs");
            at = 2;
        }
        if (at == 2) {
            if (home->arrRecommandColumn().empty() || home->arrCha().empty()) return;
            core::log::info("zvclient: demo: the home sections are shown");
            at = 3;
        }
        ui::Application::shared().layoutAll();
        if (!picturesArrived(home->view())) return;
        core::log::info("zvclient: demo: the home tab's pictures have arrived");
        // The notice strip's text shows on its way across.
        draw("home", true);
        stop();
        loop_.post([this] { walkLiveTab(ZVAppDelegate::sharedSingleton()); });
    });
}
