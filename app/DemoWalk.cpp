/*
 * Walks the running client through its tabs on its own, calling the screens' handlers as a tap
 * would, waiting until real content is there and writing numbered pictures of it. The legs go from
 * home to the live guide with catch-up, VOD, the purchase of a film, the business hall and last
 * the live player, and a leg hands over to the next through the run loop. Waiting is done by a
 * repeating 0.2 s timer in step_, the one slot the legs share, so stop() comes before a new timer
 * is set. Success and failure both leave through finish().
 */
#include "app/DemoWalk.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ZVImageUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "homeui/ZVChannelInfoView.h"
#include "homeui/ZVRecommandViewController.h"
#include "homeui/ZVWelcomeHeader.h"
#include "liveui/ZVLiveEpgViewController.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "payui/ZVAddBusinessViewController.h"
#include "payui/ZVBusinessViewController.h"
#include "payui/ZVChooseProductView.h"
#include "payui/ZVPurchaseProductsViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "player/ZVVideoPlayer.h"
#include "playerui/ZVPlayerAd.h"
#include "playerui/ZVPlayerPlayBar.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVRecommandColumnTitleView.h"
#include "shell/ZVUITabBarController.h"
#include "vod/ZVBusinessInfoView.h"
#include "vod/ZVVodInfoView.h"
#include "vod/ZVVodServicesInfoView.h"
#include "vodui/ZVVodCategoryViewController.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodViewController.h"

namespace {

// Calls `visit` for `view` and every view under it.
template <typename Visit>
void eachView(const std::shared_ptr<ui::View>& view, const Visit& visit) {
    // A null view ends the branch, so a root that does not exist is simply an empty tree. The
    // parent comes before its subviews, depth first; shownPicture depends on that order to settle
    // which surface it reports.
    if (!view) return;
    visit(view);
    for (const auto& sub : view->subviews()) eachView(sub, visit);
}

// Whether every picture the views under `root` wait for is in the image
// cache, so a drawing shows them rather than their placeholders.
bool picturesArrived(const std::shared_ptr<ui::View>& root) {
    // The answer starts as true, so a null root, a tree without picture views and a view with an
    // empty URL count as arrived. Callers therefore check that their data is filled before they
    // ask.
    bool all = true;
    auto images = ZVImageUtil::sharedSingleton();
    eachView(root, [&](const std::shared_ptr<ui::View>& v) {
        std::string url;
        // The first class that matches supplies the URL, and a view of another class leaves it
        // empty. A new kind of picture view needs a branch here, or the walk draws without waiting
        // for it.
        if (auto cell = std::dynamic_pointer_cast<ZVWelcomeCell>(v)) url = cell->imageUrl();
        else if (auto channel = std::dynamic_pointer_cast<ZVChannelInfoView>(v)) url = channel->curImageUrl();
        else if (auto service = std::dynamic_pointer_cast<ZVBusinessInfoView>(v)) url = service->curImageUrl();
        else if (auto site = std::dynamic_pointer_cast<ZVVodServicesInfoView>(v)) url = site->curImageUrl();
        else if (auto programme = std::dynamic_pointer_cast<ZVVodInfoView>(v)) url = programme->curImageUrl;
        else if (auto title = std::dynamic_pointer_cast<ZVRecommandColumnTitleView>(v)) url = title->curImageUrl();
        // One missing picture decides the answer: with five URLs and four of them in memory the
        // result is false, and the caller asks again on its next tick.
        if (!url.empty() && !images->imageInMemory(url)) all = false;
    });
    return all;
}

// The pixels of the decoded picture on a video surface under `root`; empty
// while none is shown.
std::string shownPicture(const std::shared_ptr<ui::View>& root) {
    std::string pixels;
    eachView(root, [&](const std::shared_ptr<ui::View>& v) {
        auto video = std::dynamic_pointer_cast<media::VideoSurfaceView>(v);
        // Once pixels is filled the remaining surfaces are passed over, since the walk over the
        // tree cannot be broken off. A surface counts only when it has a frame and its latest
        // entry carries a picture.
        if (!pixels.empty() || !video || !video->surface() || !video->surface()->hasFrame() ||
            !video->surface()->latest().picture)
            return;
        // Copies whole rows with their padding, because the bytes only serve to tell two pictures
        // apart. A stride of 5120 with 720 rows makes 3,686,400 bytes. The copy lets watchPlayer
        // keep the first picture while the surface moves on to later ones.
        if (auto image = video->surface()->image())
            pixels.assign(reinterpret_cast<const char*>(image->data()),
                          static_cast<size_t>(image->stride()) * static_cast<size_t>(image->pixelHeight()));
    });
    return pixels;
}

}  // namespace

// An empty pngDir turns the pictures off but not the walk, and an empty finished is allowed
// because finish() tests it before the call.
DemoWalk::DemoWalk(core::RunLoop& loop, std::string pngDir, std::function<void(int, const std::string&)> finished)
    : loop_(loop), pngDir_(std::move(pngDir)), finished_(std::move(finished)) {}

// The timer callbacks capture this, so the timer has to be invalidated before the members go away.
DemoWalk::~DemoWalk() { stop(); }

// Does nothing when no timer is set, so legs call it freely before setting one. Called inside a
// tick it ends the repetition but does not leave the callback; the code after it still runs.
void DemoWalk::stop() {
    if (step_) step_->invalidate();
    step_.reset();
}

std::string DemoWalk::nextPicturePath(const std::string& what) {
    char name[32];
    // The counter rises before use and is shared by draw and drawScreen, so the file names sort in
    // the order of drawing. With pictures_ at 4 and "live-tab" as the name the file is
    // 05-live-tab.png.
    std::snprintf(name, sizeof name, "%02d-", ++pictures_);
    return pngDir_ + "/" + name + what + ".png";
}

void DemoWalk::draw(const std::string& what, bool inFlight) {
    // Returning ahead of nextPicturePath leaves the counter where it was when nothing is drawn.
    if (pngDir_.empty()) return;
    ui::Application::shared().layoutAll();
    std::string path = nextPicturePath(what);
    ui::RenderOptions render;
    render.animationsInFlight = inFlight;
    // A picture that cannot be written is logged and no more: the walk goes on and its result code
    // stays the same.
    bool ok = ui::Renderer::writeScreenPng(path, 2, render);
    core::log::stepf("zvclient: %s %s", ok ? "wrote" : "could not write", path.c_str());
}

void DemoWalk::drawScreen(const std::string& screen, const std::shared_ptr<ZVAppDelegate>& delegate) {
    if (pngDir_.empty()) return;
    ui::Application::shared().layoutAll();
    // During start-up the loading view (with the start-up advert) may still
    // cover the screen reached: the picture of that name shows the screen
    // itself, and the whole window is drawn beside it as what covers it.
    auto window = delegate->window();
    // The window, its root or the root's view may not exist yet. Then covered stays false and the
    // screen is drawn as it stands.
    auto root = window ? window->rootViewController() : nullptr;
    bool covered = false;
    if (root && root->isViewLoaded() && window) {
        const auto& above = window->subviews();
        auto at = std::find(above.begin(), above.end(), root->view());
        // Later subviews lie above earlier ones, so only a visible view after the root's can cover
        // it: with root then loading view the result is true, with the two the other way round it
        // is false. The test against end() must come first, because at + 1 is not valid there.
        covered = at != above.end() &&
                  std::any_of(at + 1, above.end(), [](const std::shared_ptr<ui::View>& v) { return !v->isHidden(); });
    }
    std::string path = nextPicturePath(screen);
    bool ok = covered ? ui::Renderer::writePng(*root->view(), path, 2) : ui::Renderer::writeScreenPng(path, 2);
    core::log::stepf("zvclient: %s %s", ok ? "wrote" : "could not write", path.c_str());
    if (!covered) return;
    // Cuts the four characters of ".png", so 03-home.png gets 03-home-under-loading.png beside it,
    // under the same number and without raising the counter.
    std::string whole = path.substr(0, path.size() - 4) + "-under-loading.png";
    bool wholeOk = ui::Renderer::writeScreenPng(whole, 2);
    core::log::infof("zvclient: %s %s", wholeOk ? "wrote" : "could not write", whole.c_str());
}

// Code 0 stands for a completed walk and 1 for one that broke off. The timer is stopped first so
// that no further tick starts another step, and finished_ is called last, once the player has been
// told to close.
void DemoWalk::finish(int code, const std::string& why) {
    core::log::info("zvclient: " + why);
    stop();
    // A walk that ends in the player leaves nothing playing behind it.
    if (auto player = playerOnScreen(ZVAppDelegate::sharedSingleton())) player->cleanAndDismissPlayer();
    if (finished_) finished_(code, why);
}

// The tab bar has to be up by now: without a home tab the walk ends at once with code 1.
void DemoWalk::start(const std::shared_ptr<ZVAppDelegate>& delegate) { walkHomeTab(delegate); }

// The player on screen: the window's root presents it, or a screen the root
// presents does.
std::shared_ptr<ZViPhonePlayerViewController> DemoWalk::playerOnScreen(const std::shared_ptr<ZVAppDelegate>& d) {
    auto window = d->window();
    // Follows the chain of presented controllers from the root to the first player, so a player
    // that presents something itself is still found. Null serves watchPlayer as "not there yet"
    // and closePlayer as "gone".
    for (auto c = window ? window->rootViewController() : nullptr; c; c = c->presentedViewController())
        if (auto player = std::dynamic_pointer_cast<ZViPhonePlayerViewController>(c)) return player;
    return nullptr;
}

// Waits for the player to show decoded pictures while `playing` holds, then
// for the picture to move (two pictures a second apart differ), draws it as
// `what` and goes on with `next`. A picture that stands still for longer
// than a stalled stream is reported ends the walk as failed.
void DemoWalk::watchPlayer(const std::string& what, std::function<bool(ZViPhonePlayerViewController&)> playing,
                           std::function<void(const std::shared_ptr<ZViPhonePlayerViewController>&)> next) {
    // What one tick leaves for the next, held through a shared pointer because the callback cannot
    // change its own captures. A negative firstAt means that no picture has been taken yet.
    struct Watch {
        double firstAt = -1;
        std::string firstPicture;
    };
    stop();
    step_ = loop_.schedule(
        0.2, true, [this, what, playing, next, watch = std::make_shared<Watch>(), since = loop_.now()](core::Timer&) {
            auto player = playerOnScreen(ZVAppDelegate::sharedSingleton());
            const double now = loop_.now();
            // The 40 s run from the call of watchPlayer, so waiting for the player, an advert and
            // the first picture all use them up. The test stands before the early returns, which
            // would otherwise keep it from being reached while the player is missing.
            if (now - since > 40) return finish(1, "demo: " + what + ": no moving picture in 40 s");
            if (!player || !player->isViewLoaded()) return;
            // A begin advert plays before the programme: the live channel's (the
            // advert server's, by channel) is drawn, and the programme's pictures
            // count only once it is over.
            auto adverts = ZVPlayerAd::sharedSingleton();
            if (adverts && (adverts->isAdBeginShowing() || adverts->isVideoAdBeginShowing())) {
                // Only the watch named "player" draws the advert, and advertDrawn_ keeps the
                // following ticks of the same advert from drawing it again.
                if (!advertDrawn_ && what == "player") {
                    core::log::info("zvclient: demo: " + what + ": the begin advert shows before the programme");
                    draw("player-advert");
                    advertDrawn_ = true;
                }
                // Drops a picture taken before the advert came up, so that the comparison starts
                // afresh with the programme.
                watch->firstAt = -1;
                return;
            }
            // The caller's test ties the pictures to the stream it wants. After a jump back in
            // time, for example, nothing is counted until the engine reports a time-shift URL.
            if (!playing(*player)) return;
            std::string picture = shownPicture(player->view());
            if (picture.empty()) return;
            if (watch->firstAt < 0) {
                core::log::info("zvclient: demo: " + what + ": the player shows a decoded picture");
                watch->firstAt = now;
                watch->firstPicture = std::move(picture);
                return;
            }
            // The first picture stays the reference. Taken at 10.0 s, it is not compared at 10.8
            // s; from 11.0 s on a different picture passes, while an equal one waits for another
            // tick, up to the time limit.
            if (now - watch->firstAt < 1.0 || picture == watch->firstPicture) return;
            core::log::infof("zvclient: demo: %s: the picture moves (%.1f s after the first)", what.c_str(),
                             now - watch->firstAt);
            draw(what);
            stop();
            // Posted rather than called, so that next runs after this timer callback has returned
            // and can put its own timer into step_.
            loop_.post([next, player] { next(player); });
        });
}

// Closes the player and goes on with `next` once it is gone.
void DemoWalk::closePlayer(const std::shared_ptr<ZViPhonePlayerViewController>& player, std::function<void()> next) {
    core::log::info("zvclient: demo: closing the player");
    player->cleanAndDismissPlayer();
    stop();
    step_ = loop_.schedule(0.2, true, [this, next](core::Timer&) {
        // Closing may take several ticks, so the next leg waits until the player has left the
        // presentation chain and does not start underneath it.
        if (playerOnScreen(ZVAppDelegate::sharedSingleton())) return;
        core::log::info("zvclient: demo: the player is closed");
        stop();
        loop_.post(next);
    });
}

// Last, the first channel of the live tab in the player; then back in
// time-shift and to the live edge again with "正在直播" of the guide panel.
void DemoWalk::walkPlayer(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1)) : nullptr;
    auto live =
        nav ? std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(nav->viewControllers().front()) : nullptr;
    if (!live) return finish(1, "demo: no live tab");
    core::log::info("zvclient: demo: selecting the live tab again");
    tabs->setSelectedIndex(1);
    // The guide page that walkLiveTab opened is still on this tab's stack; it is removed so that
    // the row is selected on the channel list itself.
    if (nav->viewControllers().size() > 1) nav->popToRootViewControllerAnimated(false);
    stop();
    step_ = loop_.schedule(0.2, true, [this, live, nav](core::Timer&) {
        if (nav->isTransitioning()) return;
        auto table = live->tableAt(0);
        // Row 0 is selected below and the list's front() is read for the log, so both the table
        // and a first channel have to exist.
        if (!table || live->getLiveListWithTableTag(0).empty()) return;
        const auto& first = live->getLiveListWithTableTag(0).front();
        core::log::info("zvclient: demo: opening " + first->liveInfo->channelName.value_or("the first channel") +
                        " in the player from its row");
        live->didSelectRow(*table, ui::IndexPath{0, 0});
        stop();
        // Gives an empty string unless the engine is playing live media, so the tests below cover
        // the media type and the URL in one value.
        auto engineUrl = [](ZViPhonePlayerViewController& p) {
            auto engine = p.videoPlayer();
            return engine && engine->typeMediaPlay() == ZVMediaType::live ? engine->urlOfCurrentlyPlayingInPlayer()
                                                                          : std::string();
        };
        watchPlayer(
            "player",
            [engineUrl](ZViPhonePlayerViewController& p) {
                // The empty case has to be ruled out by itself: "no live stream yet" would
                // otherwise be judged as a URL that is not time-shift.
                const std::string url = engineUrl(p);
                return !url.empty() && !ZVVideoPlayer::isTimeShiftUrl(url);
            },
            [this, engineUrl](const std::shared_ptr<ZViPhonePlayerViewController>& player) {
                core::log::info("zvclient: demo: going back half the time-shift window");
                // The bar is optional and only shows the position; the call to the engine is what
                // asks for the jump. Both get 0.5, so that the picture drawn later agrees with the
                // stream.
                if (player->playBar() && player->playBar()->progressViewTimeMove)
                    player->playBar()->progressViewTimeMove->setValue(0.5);
                player->videoPlayer()->didProgressChangedValue(0.5);
                watchPlayer(
                    "player-timeshift",
                    [engineUrl](ZViPhonePlayerViewController& p) {
                        return ZVVideoPlayer::isTimeShiftUrl(engineUrl(p));
                    },
                    [this, engineUrl](const std::shared_ptr<ZViPhonePlayerViewController>& player) {
                        core::log::info("zvclient: demo: back to live with \"正在直播\"");
                        player->onHitPlayLivingButtonInEpgPannel(nullptr);
                        watchPlayer(
                            "player-live-again",
                            [engineUrl](ZViPhonePlayerViewController& p) {
                                const std::string url = engineUrl(p);
                                return !url.empty() && !ZVVideoPlayer::isTimeShiftUrl(url);
                            },
                            [this](const std::shared_ptr<ZViPhonePlayerViewController>& player) {
                                closePlayer(player, [this] { finish(0, "demo finished after the player"); });
                            });
                    });
            });
    });
}

// Then the business hall: the services shown, and the add page with the
// services that may be added.
void DemoWalk::walkBusinessTab(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(
                          tabs->viewControllers().at(ZVUITabBarController::kTabBusiness))
                    : nullptr;
    auto hall = nav ? std::dynamic_pointer_cast<ZVBusinessViewController>(nav->viewControllers().front()) : nullptr;
    if (!hall) return finish(1, "demo: no business tab");
    core::log::info("zvclient: demo: selecting the business tab");
    tabs->setSelectedIndex(ZVUITabBarController::kTabBusiness);
    stop();
    step_ = loop_.schedule(0.2, true, [this, hall, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
        int& at = *stepPtr;
        if (nav->isTransitioning()) return;
        // Layout runs on each tick before the pictures are checked, because picturesArrived sees
        // only views already in the tree and takes a tree without any as complete.
        ui::Application::shared().layoutAll();
        if (at == 0) {
            if (hall->arrBusinessForShow.empty() || !picturesArrived(hall->view())) return;
            core::log::info("zvclient: demo: the business tab shows " +
                            std::to_string(hall->arrBusinessForShow.size()) + " services");
            draw("business-tab");
            core::log::info("zvclient: demo: opening the add page");
            hall->onHitAddBusinessSquareInBusinessCell(nullptr);
            at = 1;
            return;
        }
        auto add = std::dynamic_pointer_cast<ZVAddBusinessViewController>(nav->topViewController());
        // Until the add page has been pushed the top controller is of another class and the cast
        // gives null, which counts as not ready, just like an empty list.
        if (!add || add->arrBusListForShow.empty() || !picturesArrived(add->view())) return;
        core::log::info("zvclient: demo: the add page offers " + std::to_string(add->arrBusListForShow.size()) +
                        " services");
        draw("business-add");
        nav->popToRootViewControllerAnimated(false);
        stop();
        loop_.post([this] { walkPlayer(ZVAppDelegate::sharedSingleton()); });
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
        // Steps: 0 waits for the tab's columns and sites, 1 for the column's programmes, 2 for the
        // episodes of the detail page. A step returns after opening the next page, so that page is
        // first looked at on a later tick.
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
        core::log::info("zvclient: demo: playing the first episode");
        detail->playVodWithItemOffset(0);
        // watchPlayer stops this timer and puts its own into step_, so the last step is not run a
        // second time.
        watchPlayer(
            "player-vod",
            [](ZViPhonePlayerViewController& p) {
                return p.videoPlayer() && p.videoPlayer()->typeMediaPlay() == ZVMediaType::vod;
            },
            [this](const std::shared_ptr<ZViPhonePlayerViewController>& player) {
                closePlayer(player, [this] { walkPurchase(ZVAppDelegate::sharedSingleton()); });
            });
    });
}

// The demo portal's film on sale.
constexpr const char* kFilmOnSale = "p003";

// Then the film on sale: played from its detail page, the play right is
// refused with the buy prompt, whose "购买" opens the purchase sheet with the
// film's goods; the sheet is drawn and closed.
void DemoWalk::walkPurchase(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(2)) : nullptr;
    // walkVodTab leaves the root, the column and the detail page on the stack. Going back to index
    // 1 takes three pages down to two and shows the column again, which must still be there to
    // find the film in.
    if (!nav || nav->viewControllers().size() < 2) return finish(1, "demo: no VOD column to go back to");
    nav->popToViewController(nav->viewControllers().at(1), false);
    stop();
    step_ = loop_.schedule(
        0.2, true, [this, d, nav, since = loop_.now(), stepPtr = std::make_shared<int>(0)](core::Timer&) {
            int& at = *stepPtr;
            // One limit of 30 s covers the whole leg, from the column to the purchase sheet, so a
            // prompt or sheet that never comes ends the walk with code 1.
            if (loop_.now() - since > 30) return finish(1, "demo: the film on sale did not reach its purchase sheet");
            if (nav->isTransitioning()) return;
            if (at == 0) {
                auto list = std::dynamic_pointer_cast<ZVVodViewController>(nav->topViewController());
                if (!list) return;
                auto film = std::find_if(list->arrVodInfoShow.begin(), list->arrVodInfoShow.end(),
                                         [&](const ZVVodInfoPtr& v) { return v && v->programID == kFilmOnSale; });
                // The list is searched as soon as the column is on top, with no wait for it to
                // fill: walkVodTab has already seen programmes in it. A film not found is
                // therefore final.
                if (film == list->arrVodInfoShow.end()) return finish(1, "demo: the column holds no film on sale");
                core::log::info("zvclient: demo: opening the film on sale");
                list->onHitVodInfoInCell(*film);
                at = 1;
                return;
            }
            if (at == 1) {
                auto detail = std::dynamic_pointer_cast<ZVVodDetailViewController>(nav->topViewController());
                if (!detail || detail->arrCurVodItems.empty()) return;
                core::log::info("zvclient: demo: playing the film on sale");
                detail->playVodWithItemOffset(0);
                at = 2;
                return;
            }
            if (at == 2) {
                for (const auto& dialog : ui::DialogBase::visibleDialogs()) {
                    auto prompt = std::dynamic_pointer_cast<ui::AlertView>(dialog);
                    // A notice with a single button is passed over; the buy prompt is known by
                    // having at least two, of which index 1 is pressed.
                    if (!prompt || prompt->numberOfButtons() < 2) continue;
                    core::log::info("zvclient: demo: the film asks to be bought: " + prompt->message());
                    prompt->dismissWithClickedButtonIndex(1, false);
                    at = 3;
                }
                return;
            }
            std::shared_ptr<ZVPurchaseProductsViewController> sheet;
            for (auto c = d->window() ? d->window()->rootViewController() : nullptr; c && !sheet;
                 c = c->presentedViewController())
                sheet = std::dynamic_pointer_cast<ZVPurchaseProductsViewController>(c);
            auto goods = sheet ? std::dynamic_pointer_cast<ZVChooseProductView>(sheet->productView) : nullptr;
            // The sheet must have its goods and have finished appearing, so that the picture does
            // not catch it halfway up and the dismissal below does not cut into its presentation.
            if (!goods || goods->goodsList().empty() || sheet->isBeingPresented()) return;
            core::log::info("zvclient: demo: the purchase sheet lists " + std::to_string(goods->goodsList().size()) +
                            " goods of the film");
            draw("purchase-goods");
            sheet->dismissViewControllerAnimated(false);
            nav->popToRootViewControllerAnimated(false);
            stop();
            loop_.post([this] { walkBusinessTab(ZVAppDelegate::sharedSingleton()); });
        });
}

// The live tab: its channels with their programmes, then the first
// channel's guide for today.
void DemoWalk::walkLiveTab(const std::shared_ptr<ZVAppDelegate>& d) {
    auto tabs = d->tabBarController();
    auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1)) : nullptr;
    auto live =
        nav ? std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(nav->viewControllers().front()) : nullptr;
    if (!live) return finish(1, "demo: no live tab");
    core::log::info("zvclient: demo: selecting the live tab");
    tabs->setSelectedIndex(1);
    stop();
    step_ = loop_.schedule(0.2, true, [this, live, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
        int& at = *stepPtr;
        if (at == 0) {
            // Channels and current programmes are separate collections, and the picture is to show
            // both, so either one being empty means another tick.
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
        // Today's table sits _playbackMaxDays places after the first tag: with a value of 3 its
        // tag is kTagBase + 3.
        auto today = epg->viewLiveEpgBottom->tableWithTag(ZVLiveEpgBottomSwipeView::kTagBase +
                                                          static_cast<int>(epg->viewLiveEpgBottom->_playbackMaxDays));
        if (!today || today->numberOfRows(0) == 0) return;
        core::log::info("zvclient: demo: today's guide is shown");
        draw("live-epg");
        // The latest programme of today that can be watched again.
        ZVEpgPtr past;
        for (const auto& e : epg->viewLiveEpgBottom->getEpgListWithTableViewTag(today->tag())) {
            auto end = e && e->endTime ? ZVTimeUtil::fullDateForTimeString(*e->endTime) : std::nullopt;
            // There is no break, so a later match replaces an earlier one and a list in time order
            // yields the latest. At 14:10, with programmes ending at 13:00, 14:00 and 15:00, the
            // second is chosen. An entry without a readable end time or without a history URL is
            // left out.
            if (end && *end <= core::nowWall() && !e->historyUrl.empty()) past = e;
        }
        stop();
        // Shortly after midnight, for example, nothing may have ended yet. That is no failure: the
        // walk goes on to the VOD tab without catch-up.
        if (!past) {
            core::log::info("zvclient: demo: no programme of today has ended yet; no catch-up");
            loop_.post([this] { walkVodTab(ZVAppDelegate::sharedSingleton()); });
            return;
        }
        core::log::info("zvclient: demo: playing " + past->programName.value_or("a past programme") + " (" +
                        past->startTime.value_or("") + ") again");
        epg->onHitPlaybackButtonInEpgCell(past);
        watchPlayer(
            "player-catchup",
            [](ZViPhonePlayerViewController& p) {
                return p.videoPlayer() && p.videoPlayer()->typeMediaPlay() == ZVMediaType::catchUp;
            },
            [this](const std::shared_ptr<ZViPhonePlayerViewController>& player) {
                closePlayer(player, [this] { walkVodTab(ZVAppDelegate::sharedSingleton()); });
            });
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
        // Unlike in the other legs, the steps here fall through, so a single tick can pass several
        // of them when the data is ready. A step once passed is not tested again, and its message
        // is logged once.
        if (at == 0) {
            if (!advert) return;
            core::log::info("zvclient: demo: the carousel holds its advert");
            at = 1;
        }
        if (at == 1) {
            auto notices = home->noticeView();
            // Having notices is not enough: the strip must also be attached to a window, or it
            // would be missing from the picture.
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
        // Checked last and on every tick from step 3 on, after a layout, since views added by that
        // layout can bring new picture URLs with them.
        if (!picturesArrived(home->view())) return;
        core::log::info("zvclient: demo: the home tab's pictures have arrived");
        // The notice strip's text shows on its way across.
        draw("home", true);
        stop();
        loop_.post([this] { walkLiveTab(ZVAppDelegate::sharedSingleton()); });
    });
}
