// The control layer: the layers over the picture, their fades, the idle hide,
// the progress tick and what each button and slider does.
#include <cmath>
#include <cstdio>

#include "foundation/NSTimer+Blcoks.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Preferences.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "playerui/ZVPlayActionPannelRight.h"
#include "playerui/ZVPlayerActionPannel.h"
#include "playerui/ZVPlayerNavigationBar.h"
#include "playerui/ZVPlayerVolumePannel.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

// These two strings are state as well as arguments: onHitRateButton keeps one of them in
// _liveVideoGravity, and setupPlayBar compares that field with them to restore the rate button.
constexpr const char* kGravityAspect = "AVLayerVideoGravityResizeAspect";
constexpr const char* kGravityFill = "AVLayerVideoGravityResizeAspectFill";

// A null channel, or one whose from is unset, counts as not a gateway channel; both tests must
// come before the dereference.
bool isGateway(const ZVLiveInfoPtr& channel) { return channel && channel->from && *channel->from == "2"; }

// A missing label is skipped, so the progress methods can write to whichever labels the bar
// happens to have.
void setText(const std::shared_ptr<ui::Label>& label, const std::string& text) {
    if (label) label->setText(text);
}

}  // namespace

// ---- set-up ---------------------------------------------------------------------------------

void ZViPhonePlayerViewController::setupLoading() {
    // Each piece has its own guard, so a repeated call builds just what is missing. The backing
    // view must come first: the three HUD methods return without doing anything when it is null.
    if (!_imgvLoadingBg) {
        // H_ goes in as the width and W_ as the height, here and in the other full-screen frames:
        // the layout is landscape.
        _imgvLoadingBg = ui::create<ui::ImageView>(ui::Rect{0, 0, H_, W_});
        _imgvLoadingBg->setBackgroundColor(ui::Color::clear());
        view()->addSubview(_imgvLoadingBg);
    }
    if (!_hudStrNoti) initHudStrNoti();
    if (!_hudLoading) initHudLoading();
    if (!_hudMessage) initHudMessage();
}

void ZViPhonePlayerViewController::initHudStrNoti() {
    if (!_imgvLoadingBg) return;
    _hudStrNoti = ZVHudView::initWithView(_imgvLoadingBg);
    _hudStrNoti->setMode(ZVHudView::Mode::Text);
    // The operator's notice; nothing shows this HUD at present.
    _hudStrNoti->setLabelText("");
    _hudStrNoti->setMargin(10);
    // The other two HUDs sit at offset 0; this one is moved 60 away from them.
    _hudStrNoti->setYOffset(-60);
    _imgvLoadingBg->addSubview(_hudStrNoti);
}

// No mode is set here, so this HUD keeps the one it was created with, while the other two are
// switched to text.
void ZViPhonePlayerViewController::initHudLoading() {
    if (!_imgvLoadingBg) return;
    _hudLoading = ZVHudView::initWithView(_imgvLoadingBg);
    _hudLoading->setLabelText(ui::localized(kLoadingText));
    _hudLoading->setMargin(10);
    _hudLoading->setYOffset(0);
    _imgvLoadingBg->addSubview(_hudLoading);
}

void ZViPhonePlayerViewController::initHudMessage() {
    if (!_imgvLoadingBg) return;
    _hudMessage = ZVHudView::initWithView(_imgvLoadingBg);
    _hudMessage->setMode(ZVHudView::Mode::Text);
    _hudMessage->setYOffset(0);
    _imgvLoadingBg->addSubview(_hudMessage);
}

// Builds the clear layer that takes the taps. It must exist before setupAdWebView,
// setupPlayActionPannel and setupPlayActionPannelRight run, because each of them returns early
// without it.
void ZViPhonePlayerViewController::setupControlPannel() {
    if (_controlPannel) return;
    _controlPannel = ui::create<ui::Control>(ui::Rect{0, 0, H_, W_});
    _controlPannel->setBackgroundColor(ui::Color::clear());
    // The controller holds the recognisers and they hold these closures, so a strong pointer here
    // would form a cycle and keep the controller alive for good. The same pattern is used for the
    // buttons and timers below.
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    _tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->onTouchScreen(&g);
    });
    _doubleTap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->onHitDoubleTap(g);
    });
    _doubleTap->numberOfTapsRequired = 2;
    // Without this the first tap of a double tap would also reach onTouchScreen and toggle the
    // layers. The price is that a single tap acts only once a double tap has been ruled out.
    _tap->requireGestureRecognizerToFail(_doubleTap);
    _controlPannel->addGestureRecognizer(_tap);
    _controlPannel->addGestureRecognizer(_doubleTap);
    view()->addSubview(_controlPannel);
}

void ZViPhonePlayerViewController::setupNavgationBar() {
    if (_navBar) return;
    if (core::isPad()) {
        // The iPad bar has a fixed width of 1024 and takes a patterned background in place of its
        // own header picture, which is removed.
        _navBar = ui::create<ZVPlayerNavigationBar>(ui::Rect{0, 0, 1024, 44});
        if (_navBar->headerBg) _navBar->headerBg->removeFromSuperview();
        _navBar->setBackgroundColor(
            ui::Color::patternImage(UIImage_ZVThemeManager::ZVimageNamed("play_bg_bottombar.png")));
    } else {
        _navBar = ui::create<ZVPlayerNavigationBar>();
    }
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    _navBar->backButton->addTarget(
        this,
        [weak](ui::Control& c) {
            if (auto s = weak.lock()) s->onHitBackBt(&c);
        },
        ui::TouchUpInside);
    // Moves the bar down by the height of the status bar, so that the two don't overlap.
    auto f = _navBar->frame();
    f.origin.y += kStatusBarHeight;
    _navBar->setFrame(f);
    view()->addSubview(_navBar);
    // Starts hidden. onTouchScreen reads this alpha to decide whether a tap shows or hides all the
    // layers, so it must begin at 0 like the others.
    _navBar->setAlpha(0);
}

// Builds the bar and the volume panel under separate guards. The volume panel is placed from the
// final frame of the bar and from the navigation bar, so setupNavgationBar should run first;
// without it the navigation bar's height counts as 0.
void ZViPhonePlayerViewController::setupPlayBar() {
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    // Turns a member function into a button action that does nothing once the controller has gone.
    auto on = [weak](void (ZViPhonePlayerViewController::*op)(ui::Control*)) {
        return [weak, op](ui::Control& c) {
            if (auto s = weak.lock()) ((*s).*op)(&c);
        };
    };
    if (!_playBar) {
        // The black strip is built just above this Foundation version, so _imgvStatusBarBg may
        // stay null and the show and hide methods test it.
        if (core::device().foundationVersion > 993) {
            _imgvStatusBarBg = ui::create<ui::ImageView>(ui::Rect{0, 0, H_, kStatusBarHeight});
            _imgvStatusBarBg->setBackgroundColor(ui::Color::black());
            _imgvStatusBarBg->setAlpha(0.7);
            view()->addSubview(_imgvStatusBarBg);
        }
        if (core::isPad()) {
            // On the iPad the height of the bar comes from its background picture, or is 0 if the
            // picture can't be loaded. The full-screen button is taken off there.
            auto bg = UIImage_ZVThemeManager::ZVimageNamed("player_bar_bg.png");
            double h = bg ? bg->height() : 0;
            ui::Rect video =
                _videoPlayer && _videoPlayer->viewForPlay ? _videoPlayer->viewForPlay->frame() : ui::Rect{0, 0, H_, W_};
            _playBar = ui::create<ZVPlayerPlayBar>(ui::Rect{0, video.origin.y + video.size.height - h, H_, h});
            if (_playBar->fullScreenButton) _playBar->fullScreenButton->removeFromSuperview();
        } else {
            _playBar = ui::create<ZVPlayerPlayBar>();
        }
        _playBar->setDelegatePlayerBar(self());
        if (_playBar->scrvEpgList) _playBar->scrvEpgList->delegate = self();
        // Buttons the bar doesn't have are passed over, so one wiring list serves both layouts.
        auto wire = [](const std::shared_ptr<ui::Button>& b, const ui::Control::Action& a, const void* owner) {
            if (b) b->addTarget(owner, a, ui::TouchUpInside);
        };
        wire(_playBar->playButton, on(&ZViPhonePlayerViewController::play), this);
        wire(_playBar->backwardButton, on(&ZViPhonePlayerViewController::backward), this);
        wire(_playBar->forwardButton, on(&ZViPhonePlayerViewController::forward), this);
        if (_playBar->backwardButton) {
            _backwardLongPress = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
                if (auto s = weak.lock()) s->handleBackwardLongPress(g);
            });
            _playBar->backwardButton->addGestureRecognizer(_backwardLongPress);
        }
        if (_playBar->forwardButton) {
            _forwardLongPress = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
                if (auto s = weak.lock()) s->handleForwardLongPress(g);
            });
            _playBar->forwardButton->addGestureRecognizer(_forwardLongPress);
        }
        // The two slider actions work as a pair: slipping sets _isProgressSlipping, which holds
        // off the progress tick, and releasing clears it and sends the new position to the player.
        auto released = [weak](ui::Control&) {
            if (auto s = weak.lock()) s->didProgressChanged();
        };
        auto slipping = [weak](ui::Control&) {
            if (auto s = weak.lock()) s->progressSlipping();
        };
        if (auto& p = _playBar->progressView) {
            // TouchUpOutside is needed too: a finger often leaves the slider before it lifts, and
            // without that event _isProgressSlipping would stay set and the tick would stop
            // updating the times.
            p->addTarget(this, released, ui::TouchUpInside | ui::TouchUpOutside);
            p->addTarget(
                this,
                [weak](ui::Control&) {
                    if (auto s = weak.lock()) {
                        s->progressSlipping();
                        s->showProgressTips();
                    }
                },
                ui::ValueChanged);
        }
        // The live time-shift slider follows the same pair of actions, but a drag on it doesn't
        // call showProgressTips.
        if (auto& p = _playBar->progressViewTimeMove) {
            p->addTarget(this, released, ui::TouchUpInside | ui::TouchUpOutside);
            p->addTarget(this, slipping, ui::ValueChanged);
        }
        wire(_playBar->volumeButton, on(&ZViPhonePlayerViewController::onHitVolume), this);
        wire(_playBar->bitrateButton, on(&ZViPhonePlayerViewController::onHitSelectBitrate), this);
        wire(_playBar->epgButton, on(&ZViPhonePlayerViewController::onHitEpg), this);
        wire(_playBar->rateButton, on(&ZViPhonePlayerViewController::onHitRateButton), this);
        // Restores the button from the choice made earlier in onHitRateButton. The gravity tests
        // come last and so win: with scaling mode 3 and the aspect gravity the button ends up
        // unselected. If neither field holds a known value, the button keeps its initial state.
        if (auto& r = _playBar->rateButton) {
            if (_currentScalingMode == 3) r->setSelected(true);
            if (_currentScalingMode == 1) r->setSelected(false);
            if (_liveVideoGravity == kGravityFill) r->setSelected(true);
            if (_liveVideoGravity == kGravityAspect) r->setSelected(false);
        }
        auto f = _playBar->frame();
        // Puts the bar against the bottom edge on both layouts, replacing the y it was created
        // with. With W_ at 320 and a bar 60 high, y becomes 260.
        f.origin.y = W_ - f.size.height;
        _playBar->setFrame(f);
        _playBar->setAlpha(0);
        view()->addSubview(_playBar);
        // A live gateway channel without isTVAnyTime gets its time-shift slider disabled. This is
        // checked just once, when the bar is built.
        if (_videoPlayer && _videoPlayer->typeMediaPlay() == ZVMediaType::live) {
            auto live = _videoPlayer->playerLiveController;
            auto channel = live && live->curLiveInfoWithCurEpg ? live->curLiveInfoWithCurEpg->liveInfo : nullptr;
            if (isGateway(channel) && !channel->isTVAnyTime && _playBar->progressViewTimeMove)
                _playBar->progressViewTimeMove->setEnabled(false);
        }
    }
    if (!_volumePannel) {
        _volumePannel = ui::create<ZVPlayerVolumePannel>();
        double c = _playBar->volumeButton ? _playBar->volumeButton->center().x : 0;
        if (core::isPad()) {
            // On the iPad the panel stands directly on the bar: its centre is half its own height
            // above the bar's top edge.
            _volumePannel->setCenter({c, _playBar->frame().origin.y - _volumePannel->frame().size.height / 2});
        } else {
            // Centres the panel between the navigation bar and the play bar. With W_ 320, a bar of
            // 60, a navigation bar of 44 and a status bar of 20, b is 260 and the centre is 260 -
            // (260 - 64) / 2 = 162, midway between 64 and 260.
            double b = W_ - _playBar->frame().size.height;
            double n = _navBar ? _navBar->frame().size.height : 0;
            _volumePannel->setCenter({c, b - (b - n - kStatusBarHeight) / 2});
            // A quarter turn stands the horizontal control upright. It turns about the centre, so
            // the position just set still holds.
            _volumePannel->setTransform(ui::AffineTransform::rotation(-M_PI / 2));
        }
        view()->addSubview(_volumePannel);
        _volumePannel->setAlpha(0);
    }
    // These two lines run on every call, even when the bar already exists, so a repeated call
    // locks both sliders against touch again.
    if (_playBar->progressView) _playBar->progressView->setUserInteractionEnabled(false);
    if (_playBar->progressViewTimeMove) _playBar->progressViewTimeMove->setUserInteractionEnabled(false);
}

// Prepares the adverts shown at the start and on pause. The delegate is set before the early
// returns, so it is in place even when no advert views are built.
void ZViPhonePlayerViewController::setupAdWebView() {
    if (!_controlPannel) return;
    auto ad = ZVPlayerAd::sharedSingleton();
    ad->setDelegatePlayerAd(self());
    if (_videoPlayer) {
        ZVMediaType type = _videoPlayer->typeMediaPlay();
        auto vod = _videoPlayer->playerVodController;
        // On-demand items and catch-up channels that come from the gateway get no advert views;
        // the type is tested first because the player may hold more than one controller.
        if (type == ZVMediaType::vod && vod && vod->curVodInfo && vod->curVodInfo->isFromGW) return;
        auto pb = _videoPlayer->playerPlaybackController;
        if (type == ZVMediaType::catchUp && pb && isGateway(pb->curPlaybackChannel)) return;
    }
    auto bounds = _controlPannel->bounds();
    // The opening advert covers the whole control layer, while the pause advert is a 200 by 150
    // box in the middle of it.
    ad->setupAdWebViewBeginWithBaseView(_controlPannel, bounds);
    if (ad->adBeginImageView) ad->adBeginImageView->setCenter({bounds.midX(), bounds.midY()});
    ad->setupAdWebViewPauseWithBaseView(_controlPannel, ui::Rect{0, 0, 200, 150});
    if (ad->adPauseImageView) ad->adPauseImageView->setCenter({bounds.midX(), bounds.midY()});
    ad->setupAdVideoViewBeginWithBaseView(_controlPannel);
    // The portal-list adverts show in web views over the two image views.
    auto webView = [&](const std::shared_ptr<ui::ImageView>& over) -> std::shared_ptr<ui::WebView> {
        // The web view copies the frame its image view has at this moment, so the image views must
        // be created and centred before this is called. It starts hidden, and a missing image view
        // gives a null web view.
        if (!over) return nullptr;
        auto w = ui::create<ui::WebView>(over->frame());
        w->setHidden(true);
        _controlPannel->addSubview(w);
        return w;
    };
    ad->setAdWebViews(webView(ad->adBeginImageView), webView(ad->adPauseImageView));
}

// Builds the left-hand panel once, hidden at alpha 0. showActionPannelInTime needs both this panel
// and the right-hand one before it shows either.
void ZViPhonePlayerViewController::setupPlayActionPannel() {
    if (_actionPannel || !_controlPannel) return;
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    if (core::isPad()) {
        _actionPannel = ui::create<ZVPlayerActionPannel>(ui::Rect{0, _controlPannel->center().y - 64, 76, 128});
        if (_actionPannel->vActionPannel) _actionPannel->vActionPannel->setBackgroundColor(ui::Color::white(0, 0.7));
    } else {
        _actionPannel = ui::create<ZVPlayerActionPannel>();
    }
    auto hit = [weak](void (ZViPhonePlayerViewController::*op)(ui::Control*)) {
        return [weak, op](ui::Control& c) {
            if (auto s = weak.lock()) ((*s).*op)(&c);
        };
    };
    if (_actionPannel->btPullScreen)
        _actionPannel->btPullScreen->addTarget(this, hit(&ZViPhonePlayerViewController::onHitPullScreenButton),
                                               ui::TouchUpInside);
    if (_actionPannel->btPushScreen)
        _actionPannel->btPushScreen->addTarget(this, hit(&ZViPhonePlayerViewController::onHitPushScreenButton),
                                               ui::TouchUpInside);
    // No live-record button is wired: the screen has no recording operation.
    auto f = _actionPannel->frame();
    // Centres the panel vertically within W_ and leaves x as it was created. For W_ 320 and a
    // height of 128, y is 96.
    f.origin.y = W_ / 2 - f.size.height / 2;
    _actionPannel->setFrame(f);
    view()->addSubview(_actionPannel);
    _actionPannel->setAlpha(0);
}

// Builds the right-hand panel, the episode list that slides out beside it and the full-screen help
// picture. It reads the media type and the episode count, so the player should already hold its
// item when this runs.
void ZViPhonePlayerViewController::setupPlayActionPannelRight() {
    if (_actionPannelRight || !_controlPannel) return;
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    auto hit = [weak](void (ZViPhonePlayerViewController::*op)(ui::Control*)) {
        return [weak, op](ui::Control& c) {
            if (auto s = weak.lock()) ((*s).*op)(&c);
        };
    };
    _actionPannelRight = ui::create<ZVPlayActionPannelRight>();
    auto& p = *_actionPannelRight;
    if (p.btHelp) p.btHelp->addTarget(this, hit(&ZViPhonePlayerViewController::onHitHelpButton), ui::TouchUpInside);
    if (p.btSelectEpisodes)
        p.btSelectEpisodes->addTarget(this, hit(&ZViPhonePlayerViewController::onHitEpisodeButton), ui::TouchUpInside);
    p.imgvPlayHelpRight = ui::create<ui::ImageView>(ui::Rect{0, 0, H_, W_});
    // Image views ignore touches by default, and a child gets none if its parent ignores them;
    // without this the control laid over the help picture could not be tapped.
    p.imgvPlayHelpRight->setUserInteractionEnabled(true);
    p.controlPlayHelpRight = ui::create<ui::Control>(ui::Rect{0, 0, H_, W_});
    p.controlPlayHelpRight->addTarget(this, hit(&ZViPhonePlayerViewController::onTouchPlayHelpImage),
                                      ui::TouchUpInside);
    p.imgvPlayHelpRight->addSubview(p.controlPlayHelpRight);
    if (!helpImageName.empty()) p.imgvPlayHelpRight->setImage(UIImage_ZVThemeManager::ZVimageNamed(helpImageName));
    view()->addSubview(p.imgvPlayHelpRight);
    ZVMediaType type = _videoPlayer ? _videoPlayer->typeMediaPlay() : ZVMediaType::none;
    size_t episodes = _videoPlayer && _videoPlayer->playerVodController
                          ? _videoPlayer->playerVodController->arrProgramItems.size()
                          : 0;
    // The episode button is of use only for an on-demand item that doesn't have exactly one
    // episode. When it is hidden, the help button moves up by half its height: a centre at y 90
    // with a height of 40 goes to 70. A count of 0 keeps the button for on-demand items.
    if ((type != ZVMediaType::vod || episodes == 1) && p.btSelectEpisodes) {
        p.btSelectEpisodes->setHidden(true);
        if (p.btHelp) {
            auto c = p.btHelp->center();
            p.btHelp->setCenter({c.x, c.y - p.btHelp->frame().size.height / 2});
        }
    }
    double pw = p.frame().size.width;
    // The list starts just past the right edge, three panel widths wide and four high.
    // swipeOutActionPannel brings it in when the episode button is selected.
    p.episodeScrollView = ui::create<ui::ScrollView>(ui::Rect{H_, 64, 3 * pw, 4 * pw});
    p.episodeScrollView->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_4"));
    p.episodeScrollView->delegate = self();
    view()->addSubview(p.episodeScrollView);
    auto f = p.frame();
    // Sets the panel flush with the right edge and centres it vertically.
    p.setFrame({H_ - f.size.width, W_ / 2 - f.size.height / 2, f.size.width, f.size.height});
    // This panel is a child of the control layer, while the episode list and the help picture are
    // added to the root view.
    _controlPannel->addSubview(_actionPannelRight);
    p.setAlpha(0);
    if (type == ZVMediaType::vod) resetActionPannelRight(episodes == 1);
    if (_actionPannel && _actionPannel->btSelectEpisodes) _actionPannel->btSelectEpisodes->setSelected(false);
    // The help picture covers the whole screen and takes touches, so it must stay hidden until it
    // is asked for.
    p.imgvPlayHelpRight->setHidden(true);
}

// ---- visibility -------------------------------------------------------------------------------

void ZViPhonePlayerViewController::showPlayBarInTime(double t) {
    if (!_playBar || _playBar->alpha() > 0) return;
    if (_imgvStatusBarBg) _imgvStatusBarBg->setAlpha(0);
    auto ad = ZVPlayerAd::sharedSingleton();
    // The status bar comes back with the play bar, except while an opening advert, video or still,
    // is showing.
    ui::Application::shared().setStatusBarHidden(ad->isVideoAdBeginShowing() || ad->isAdBeginShowing(), true);
    _playBar->setAlpha(0);
    // The closures hold their own pointers to the views rather than to the controller, so an
    // animation can finish after the controller has gone.
    auto strip = _imgvStatusBarBg;
    auto bar = _playBar;
    ui::View::animate(t, [strip, bar] {
        if (strip) strip->setAlpha(0);
        bar->setAlpha(kPanelAlpha);
    });
    if (_imgvStatusBarBg) _imgvStatusBarBg->setAlpha(kPanelAlpha);
    // hidePlayBarInTime ignores a bar whose alpha is below 1, so the bar is set to 1.0 here and
    // not to the strip's kPanelAlpha.
    _playBar->setAlpha(1.0);
}

void ZViPhonePlayerViewController::hidePlayBarInTime(double t) {
    // A bar that isn't fully opaque is taken as hidden or already fading, and is left alone
    // together with the status bar.
    if (!_playBar || _playBar->alpha() < 1) return;
    if (_imgvStatusBarBg) _imgvStatusBarBg->setAlpha(kPanelAlpha);
    ui::Application::shared().setStatusBarHidden(true, true);
    _playBar->setAlpha(1.0);
    auto strip = _imgvStatusBarBg;
    auto bar = _playBar;
    ui::View::animate(t, [strip, bar] {
        if (strip) strip->setAlpha(0);
        bar->setAlpha(0);
    });
}

namespace {
// A panel shown at the panels' alpha: it fades in from nothing unless it already shows.
void fadePanelIn(const std::shared_ptr<ui::View>& v, double t) {
    if (!v || v->alpha() > 0) return;
    v->setAlpha(0);
    ui::View::animate(t, [v] { v->setAlpha(ZViPhonePlayerViewController::kPanelAlpha); });
}
// And out again, unless it is already fading or hidden.
void fadePanelOut(const std::shared_ptr<ui::View>& v, double t) {
    // The limit is the alpha at which fadePanelIn leaves a panel. If the two values differed, a
    // shown panel could fall below the limit and never be hidden.
    if (!v || v->alpha() < ZViPhonePlayerViewController::kPanelAlpha) return;
    v->setAlpha(ZViPhonePlayerViewController::kPanelAlpha);
    ui::View::animate(t, [v] { v->setAlpha(0); });
}
}  // namespace

void ZViPhonePlayerViewController::showVolumePannelInTime(double t) { fadePanelIn(_volumePannel, t); }

void ZViPhonePlayerViewController::hideVolumePannelInTime(double t) { fadePanelOut(_volumePannel, t); }

void ZViPhonePlayerViewController::showViewChangeSizeButtonsInTime(double t) {
    fadePanelIn(_playBar ? _playBar->viewChangeSizeButton : nullptr, t);
}

void ZViPhonePlayerViewController::hideViewChangeSizeButtonsInTime(double t) {
    fadePanelOut(_playBar ? _playBar->viewChangeSizeButton : nullptr, t);
}

void ZViPhonePlayerViewController::showNavigationBarInTime(double t) {
    if (!_navBar || _navBar->alpha() > 0) return;
    auto v = _navBar;
    ui::View::animate(t, [v] { v->setAlpha(1.0); });
}

// Tests for full opacity because showNavigationBarInTime ends at 1.0, not at kPanelAlpha.
void ZViPhonePlayerViewController::hideNavigationBarInTime(double t) {
    if (!_navBar || _navBar->alpha() < 1) return;
    auto v = _navBar;
    v->setAlpha(1.0);
    ui::View::animate(t, [v] { v->setAlpha(0); });
}

// The two panels and the episode list fade together as one group. If either panel is visible at
// all, the call is dropped, which keeps their alphas equal.
void ZViPhonePlayerViewController::showActionPannelInTime(double t) {
    if (!_actionPannel || !_actionPannelRight) return;
    if (_actionPannel->alpha() > 0 || _actionPannelRight->alpha() > 0) return;
    auto l = _actionPannel;
    auto r = _actionPannelRight;
    auto list = r->episodeScrollView;
    // The list is optional, so it is tested here and again inside the animation; the panels were
    // checked above.
    for (auto& v : {std::shared_ptr<ui::View>(l), std::shared_ptr<ui::View>(r), std::shared_ptr<ui::View>(list)})
        if (v) v->setAlpha(0);
    ui::View::animate(t, [l, r, list] {
        l->setAlpha(1.0);
        r->setAlpha(1.0);
        if (list) list->setAlpha(1.0);
    });
}

void ZViPhonePlayerViewController::hideActionPannelInTime(double t) {
    if (!_actionPannel || !_actionPannelRight) return;
    if (_actionPannel->alpha() < 1 || _actionPannelRight->alpha() < 1) return;
    auto l = _actionPannel;
    auto r = _actionPannelRight;
    auto list = r->episodeScrollView;
    ui::View::animate(t, [l, r, list] {
        l->setAlpha(0);
        r->setAlpha(0);
        if (list) list->setAlpha(0);
    });
}

void ZViPhonePlayerViewController::showLiveRechargeInTime(double t) { fadePanelIn(_lableLiveRecharge, t); }

void ZViPhonePlayerViewController::hideLiveRechargeInTime(double t) { fadePanelOut(_lableLiveRecharge, t); }

// This panel is shown at 1.0, unlike those that go through fadePanelIn, which stop at kPanelAlpha.
void ZViPhonePlayerViewController::showPanelSubtitleAndAudioTrackInTime(double t) {
    auto v = _playBar ? _playBar->panelSubtitleAndAudioTrack : nullptr;
    if (!v || v->alpha() > 0) return;
    v->setAlpha(0);
    ui::View::animate(t, [v] { v->setAlpha(1.0); });
    v->setAlpha(1.0);
}

void ZViPhonePlayerViewController::hidePanelSubtitleAndAudioTrackInTime(double t) {
    auto v = _playBar ? _playBar->panelSubtitleAndAudioTrack : nullptr;
    if (!v || v->alpha() < kPanelAlpha) return;
    v->setAlpha(1.0);
    ui::View::animate(t, [v] { v->setAlpha(0); });
    v->setAlpha(0);
}

// Run by the idle timer. Each call checks its own layer, so it does no harm if some are hidden
// already. The selected flags of the buttons are left as they are, and onTouchScreen uses them
// when the layers return.
void ZViPhonePlayerViewController::hideControlPannelInIdle() {
    hideActionPannelInTime(kIdleFade);
    hidePlayBarInTime(kIdleFade);
    hideNavigationBarInTime(kIdleFade);
    hideViewChangeSizeButtonsInTime(kIdleFade);
    hideVolumePannelInTime(kIdleFade);
}

// Slides the side panels into view. The position is separate from the alpha that the show and hide
// methods change, so a panel can be slid out and still be invisible.
void ZViPhonePlayerViewController::swipeOutActionPannel() {
    if (!_actionPannel && !_actionPannelRight) return;
    // From iOS 8 the bounds of a view follow the rotation; before that they can stay in portrait,
    // so the landscape width has to be read from the height. onHitEpg makes the opposite choice to
    // get the landscape height.
    double width = core::compareSystemVersion("8.0") >= 0 ? view()->bounds().size.width : view()->bounds().size.height;
    auto l = _actionPannel;
    auto r = _actionPannelRight;
    ui::View::animate(kActionFade, [l, r, width] {
        if (l) {
            auto f = l->frame();
            l->setFrame({0, f.origin.y, f.size.width, f.size.height});
            if (l->btArrow) l->btArrow->setSelected(true);
        }
        if (r) {
            auto f = r->frame();
            // The list counts as out only while the episode button is selected, and the panel then
            // leaves room for it. With a width of 568, a panel of 60 and a list of 180, the panel
            // goes to x 328 and the list to 388, so they touch.
            bool listOut = r->btSelectEpisodes && r->btSelectEpisodes->isSelected() && r->episodeScrollView;
            double listWidth = listOut ? r->episodeScrollView->frame().size.width : 0;
            r->setFrame({width - f.size.width - listWidth, f.origin.y, f.size.width, f.size.height});
            if (listOut) {
                auto lf = r->episodeScrollView->frame();
                r->episodeScrollView->setFrame({width - listWidth, lf.origin.y, lf.size.width, lf.size.height});
            }
        }
    });
}

// Slides the side panels away. The volume button is enabled again before the early return, so this
// happens even when there are no panels.
void ZViPhonePlayerViewController::swipeInActionPannel() {
    if (_playBar && _playBar->volumeButton) _playBar->volumeButton->setUserInteractionEnabled(true);
    if (!_actionPannel && !_actionPannelRight) return;
    double width = core::compareSystemVersion("8.0") >= 0 ? view()->bounds().size.width : view()->bounds().size.height;
    auto l = _actionPannel;
    auto r = _actionPannelRight;
    ui::View::animate(kActionFade, [l, r, width] {
        if (l) {
            auto f = l->frame();
            double arrow = l->btArrow ? l->btArrow->frame().size.width : 0;
            // Leaves the arrow on screen so that the panel can be pulled back: a panel 76 wide
            // with an arrow of 20 goes to x -56. Without an arrow it leaves the screen completely.
            l->setFrame({-(f.size.width - arrow), f.origin.y, f.size.width, f.size.height});
            if (l->btArrow) l->btArrow->setSelected(false);
        }
        if (r) {
            auto f = r->frame();
            // The right-hand panel goes fully past the edge, and the list is parked one panel
            // width further out, so they keep their order when they slide back.
            r->setFrame({width, f.origin.y, f.size.width, f.size.height});
            if (r->episodeScrollView) {
                auto lf = r->episodeScrollView->frame();
                r->episodeScrollView->setFrame({width + f.size.width, lf.origin.y, lf.size.width, lf.size.height});
            }
        }
    });
}

// ---- touches and timers -------------------------------------------------------------------------

void ZViPhonePlayerViewController::onTouchScreen(ui::GestureRecognizer* sender) {
    // A null sender or any other kind of recogniser fails this cast and is ignored.
    if (!dynamic_cast<ui::TapGestureRecognizer*>(sender)) return;
    dismissFailure();
    // The alpha of the navigation bar stands for the whole set of layers. A timer still running
    // after this branch does nothing harmful: when it fires, the hide methods find their layers
    // hidden already.
    if (_navBar && _navBar->alpha() > 0) {
        hideNavigationBarInTime(kActionFade);
        hideActionPannelInTime(kActionFade);
        hidePlayBarInTime(kActionFade);
        hideViewChangeSizeButtonsInTime(kActionFade);
        hideVolumePannelInTime(kActionFade);
        return;
    }
    showNavigationBarInTime(kActionFade);
    showPlayBarInTime(kActionFade);
    showActionPannelInTime(kActionFade);
    // While the programme list is open the pop-ups stay away. Otherwise a selected bitrate button
    // gets its pop-up back, but the volume button is only deselected, so its panel waits for a new
    // press.
    if (_playBar && !(_playBar->epgButton && _playBar->epgButton->isSelected())) {
        if (_playBar->bitrateButton && _playBar->bitrateButton->isSelected())
            showViewChangeSizeButtonsInTime(kActionFade);
        if (_playBar->volumeButton && _playBar->volumeButton->isSelected()) _playBar->volumeButton->setSelected(false);
    }
    setTimerAutoHide();
}

void ZViPhonePlayerViewController::touchOnPlayBar() { setTimerAutoHide(); }

// Stopping the old timer first means that each call starts the full delay again and that two
// timers never run at once.
void ZViPhonePlayerViewController::setTimerAutoHide() {
    stopTimerAutoHide();
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    _timerAutoHide = core::RunLoop::main().schedule(kAutoHideSeconds, false, [weak](core::Timer&) {
        if (auto s = weak.lock()) {
            // The timer fires once, so its handle is dropped before the layers are hidden;
            // stopTimerAutoHide then has nothing left to cancel.
            s->_timerAutoHide.reset();
            s->hideControlPannelInIdle();
        }
    });
}

void ZViPhonePlayerViewController::stopTimerAutoHide() {
    if (!_timerAutoHide) return;
    // Invalidate first: once the handle is reset, nothing here could stop the timer any more.
    _timerAutoHide->invalidate();
    _timerAutoHide.reset();
}

// Repeats until stopTimerProgress is called. handlePlayProgress decides on each tick whether there
// is anything to update, so the timer needn't be stopped during a drag.
void ZViPhonePlayerViewController::setTimerProgress() {
    stopTimerProgress();
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    _playTimer = core::RunLoop::main().schedule(kProgressTick, true, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->handlePlayProgress();
    });
}

void ZViPhonePlayerViewController::stopTimerProgress() {
    if (!_playTimer) return;
    _playTimer->invalidate();
    _playTimer.reset();
}

// Counts down on the alert's cancel button and presses it when time runs out. The alert is held
// weakly: if it goes away, the titles stop but the count goes on and onHitCancelBtn is still
// called.
void ZViPhonePlayerViewController::startTimerPlayNextItemWithZVAlertView(const std::shared_ptr<ZVAlertView>& alert) {
    stopTimerPlayNextItem();
    // The count must outlive this method and carry over from one tick to the next, so it lives on
    // the heap and is owned by the closure.
    auto counter = std::make_shared<long>(kNextItemCountdown);
    std::weak_ptr<ZViPhonePlayerViewController> weak = self();
    std::weak_ptr<ZVAlertView> weakAlert = alert;
    _timerPlayNextItem = NSTimer_Blcoks::scheduledTimerWithTimeInterval(
        1.0,
        [weak, weakAlert, counter](core::Timer& timer) {
            if (auto a = weakAlert.lock(); a && a->imgvConfirmCancel && a->imgvConfirmCancel->btCancel) {
                // The title needs at most 3 bytes for the character, 2 for the brackets, 20 for a
                // 64-bit number and 1 for the terminator, which fits in 32.
                char title[32];
                std::snprintf(title, sizeof title, "否(%ld)", *counter);
                a->imgvConfirmCancel->btCancel->setTitle(title);
            }
            // The title is written before the count goes down, so 0 is shown too. From 3, the
            // ticks show 3, 2, 1 and 0, and the fourth one takes the count to -1 and ends it, one
            // second later than the starting number suggests.
            --*counter;
            if (*counter == -1) {
                if (timer.isValid()) timer.invalidate();
                if (auto s = weak.lock()) s->onHitCancelBtn();
            }
        },
        true);
}

void ZViPhonePlayerViewController::stopTimerPlayNextItem() {
    // The countdown may already have invalidated its own timer, hence the check; the handle is
    // dropped either way.
    if (_timerPlayNextItem && _timerPlayNextItem->isValid()) _timerPlayNextItem->invalidate();
    _timerPlayNextItem.reset();
}

void ZViPhonePlayerViewController::handlePlayProgress() {
    // While the slider is dragged, progressSlipping writes the times for the finger's position,
    // and a tick here would overwrite them with the playing position. Ticks are also skipped while
    // the loading indicator shows.
    if (!_videoPlayer || _isProgressSlipping || _isLoadingJuHuaShowing || !_playBar) return;
    std::string left = _videoPlayer->getProgressLeftText();
    std::string right = _videoPlayer->getProgressRightText();
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::vod || type == ZVMediaType::catchUp) {
        setText(_playBar->playTime, left);
        setText(_playBar->totalTime, right);
        setText(_playBar->progressLabel, left + "/" + right);
    } else if (type == ZVMediaType::live) {
        // The time-shift slider at exactly 1.0 means live: fixed texts replace the clock times.
        if (_playBar->progressViewTimeMove && _playBar->progressViewTimeMove->value() == 1.0)
            return showLiveEdgeTexts();
        std::string liveEdge = ui::localized(kLiveEdgeText);
        // An empty text leaves the previous one in place, so these labels don't go blank when the
        // player has no time to give.
        if (!left.empty()) setText(_playBar->playTimeTimeMove, left);
        if (!right.empty()) setText(_playBar->totalTimeTimeMove, right);
        // When the right-hand text is already the live-edge text, it stands alone instead of being
        // joined to a time with a slash.
        setText(_playBar->progressLabel, right == liveEdge ? right : left + "/" + right);
    }
}

void ZViPhonePlayerViewController::showLiveEdgeTexts() {
    if (!_playBar) return;
    setText(_playBar->playTimeTimeMove, ui::localized(kTimeShiftText));
    setText(_playBar->totalTimeTimeMove, ui::localized(kLiveEdgeText));
    setText(_playBar->progressLabel, ui::localized(kLiveEdgeText));
}

// Ends both kinds of opening advert, still and video, without asking which one is running.
void ZViPhonePlayerViewController::stopAdPlayerBeginPlay() {
    auto ad = ZVPlayerAd::sharedSingleton();
    ad->finishAdBegin();
    ad->finishVideoAdBegin();
}

// ---- buttons and sliders -------------------------------------------------------------------------

void ZViPhonePlayerViewController::onHitBackBt(ui::Control*) {
    if (_videoPlayer) cleanAndDismissPlayer();
}

void ZViPhonePlayerViewController::onHitChangeUrlSizeButton(const std::string& level) {
    if (_videoPlayer)
        _videoPlayer->resetPlayerForOtherBitrate(level == "0" ? std::nullopt : std::optional<std::string>(level));
    hideViewChangeSizeButtonsInTime(kActionFade);
    // The pop-up was closed by a choice and not by its button, so the flag must be cleared by
    // hand, or the next press would try to hide it again.
    if (_playBar && _playBar->bitrateButton) _playBar->bitrateButton->setSelected(false);
}

// Shared by the bitrate and volume buttons: the button's selected flag records whether its pop-up
// is open. Callers must have checked _playBar, since it is used here without a test.
void ZViPhonePlayerViewController::togglePopUp(const std::shared_ptr<ui::Button>& button,
                                               void (ZViPhonePlayerViewController::*show)(double),
                                               void (ZViPhonePlayerViewController::*hide)(double)) {
    // The programme list and the pop-ups exclude each other, so an open list is closed first.
    if (_playBar->epgButton && _playBar->epgButton->isSelected()) onHitEpg(nullptr);
    if (!button) return;
    if (button->isSelected()) {
        (this->*hide)(kActionFade);
        button->setSelected(false);
    } else {
        (this->*show)(kActionFade);
        button->setSelected(true);
    }
}

void ZViPhonePlayerViewController::onHitSelectBitrate(ui::Control*) {
    stopTimerAutoHide();
    if (!_playBar) return;
    togglePopUp(_playBar->bitrateButton, &ZViPhonePlayerViewController::showViewChangeSizeButtonsInTime,
                &ZViPhonePlayerViewController::hideViewChangeSizeButtonsInTime);
    setTimerAutoHide();
}

void ZViPhonePlayerViewController::onHitVolume(ui::Control*) {
    if (!_playBar) return;
    togglePopUp(_playBar->volumeButton, &ZViPhonePlayerViewController::showVolumePannelInTime,
                &ZViPhonePlayerViewController::hideVolumePannelInTime);
    setTimerAutoHide();
}

// Opens or closes the programme list by making the bar taller or shorter. The selected flag of the
// button tells which of the two to do.
void ZViPhonePlayerViewController::onHitEpg(ui::Control*) {
    if (!_playBar || !_playBar->epgButton) return;
    double b = core::compareSystemVersion("8.0") >= 0 ? view()->bounds().size.height : view()->bounds().size.width;
    auto bar = _playBar;
    auto f = bar->frame();
    double h = f.size.height;
    if (_playBar->epgButton->isSelected()) {
        swipeOutActionPannel();
        if (_playBar->bitrateButton && _playBar->bitrateButton->isSelected())
            showViewChangeSizeButtonsInTime(kActionFade);
        if (_playBar->volumeButton) {
            _playBar->volumeButton->setUserInteractionEnabled(true);
            if (_playBar->volumeButton->isSelected()) showVolumePannelInTime(kActionFade);
        }
        // Shrinks the bar while its bottom stays on the screen's lower edge. With b 320, a growth
        // of 100 and an open bar of 160, y becomes 260 and the height 60.
        ui::Rect to{f.origin.x, b - h + kEpgPanelGrowth, f.size.width, h - kEpgPanelGrowth};
        ui::View::animate(kActionFade, [bar, to] { bar->setFrame(to); });
        _playBar->epgButton->setSelected(false);
        setTimerAutoHide();
        return;
    }
    swipeInActionPannel();
    // The pop-ups are closed through their own handlers, which end in togglePopUp. That must
    // happen before the list button is selected below; otherwise togglePopUp would see an open
    // list and call back into this method.
    if (_playBar->bitrateButton && _playBar->bitrateButton->isSelected()) onHitSelectBitrate(nullptr);
    if (_playBar->volumeButton && _playBar->volumeButton->isSelected()) onHitVolume(nullptr);
    // The reverse of the closing step: a bar of 60 with b 320 and a growth of 100 goes to y 160
    // and a height of 160, again ending at 320.
    ui::Rect to{f.origin.x, b - h - kEpgPanelGrowth, f.size.width, h + kEpgPanelGrowth};
    ui::View::animate(kActionFade, [bar, to] { bar->setFrame(to); });
    _playBar->epgButton->setSelected(true);
    auto& hud = *ZVHudNotify::sharedSingleton();
    std::string loading = ui::localized(kListLoadingText);
    if (lists().isLoading()) {
        hud.showStrMesgWithJuHuaInView(loading, _playBar, 20);
    } else if (_videoPlayer) {
        ZVMediaType type = _videoPlayer->typeMediaPlay();
        // The lists are made empty with the view, so only a missing list loads
        // here (never, at present), except catch-up's, which is always fetched anew.
        if (type == ZVMediaType::catchUp) getPlaybackTodayEpgList();
        // Catch-up has no live offset, so the current programme is found from the playback time,
        // with 0 as the slider value.
        if (type == ZVMediaType::catchUp && _videoPlayer->playerPlaybackController) {
            _playBar->setCurPlayEpgSelectWithTimemoveValue(
                0, _videoPlayer->playerPlaybackController->currentPlaybackTime());
        } else if (type == ZVMediaType::live && _videoPlayer->playerLiveController) {
            double total = _videoPlayer->playerLiveController->timeMoveTotal;
            // The rows are refilled before one of them is selected, so the selection applies to
            // the current list.
            _playBar->refreshEpgPannelWithEpgList(lists().epgList(), total);
            // Without a time-shift slider the position is taken as 1, the value that
            // handlePlayProgress also treats as live.
            float v = _playBar->progressViewTimeMove ? static_cast<float>(_playBar->progressViewTimeMove->value()) : 1;
            _playBar->setCurPlayEpgSelectWithTimemoveValue(v, total);
        }
    }
    setTimerAutoHide();
}

void ZViPhonePlayerViewController::onHitRateButton(ui::Control*) {
    stopTimerAutoHide();
    // The idle timer was stopped above, so this exit has to start it again or the layers would
    // stay up.
    if (!_playBar || !_playBar->rateButton || !_videoPlayer) return setTimerAutoHide();
    auto& button = *_playBar->rateButton;
    bool toFill = !button.isSelected();
    button.setSelected(toFill);
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    // 3 fills the screen and 1 keeps the aspect; setupPlayBar reads the same two values back to
    // restore the button.
    int mode = toFill ? 3 : 1;
    if (type == ZVMediaType::vod) {
        if (auto vod = _videoPlayer->playerVodController) vod->setScalingMode(mode);
        // On-demand remembers its choice as a mode, and live and catch-up remember theirs as a
        // gravity. The choice is kept even when there is no controller to apply it to.
        _currentScalingMode = mode;
    } else if (type == ZVMediaType::live || type == ZVMediaType::catchUp) {
        _liveVideoGravity = toFill ? kGravityFill : kGravityAspect;
        if (auto live = _videoPlayer->playerLiveController) live->viewLiveAVPlayer->setVideoFillMode(_liveVideoGravity);
        // The catch-up picture is a movie controller's: it takes the same choice.
        if (type == ZVMediaType::catchUp)
            if (auto pb = _videoPlayer->playerPlaybackController) pb->setScalingMode(mode);
    }
    setTimerAutoHide();
}

void ZViPhonePlayerViewController::play(ui::Control*) {
    stopTimerAutoHide();
    if (!_videoPlayer) return;
    _videoPlayer->playOrPause();
    // The delay starts again from the button press, so the bar stays up for the full time after
    // it.
    setTimerAutoHide();
}

void ZViPhonePlayerViewController::backward(ui::Control*) {
    setTimerAutoHide();
    if (_videoPlayer) _videoPlayer->backward();
}

void ZViPhonePlayerViewController::forward(ui::Control*) {
    setTimerAutoHide();
    if (!_videoPlayer) return;
    _videoPlayer->forward();
    if (_playBar && _playBar->forwardButton) _playBar->forwardButton->setHighlighted(true);
}

// Handles a long press on either seek button. The button only shows the state: with no bar the
// seeking still starts and stops.
void ZViPhonePlayerViewController::seekContinuously(ui::GestureRecognizer& g, bool isForward) {
    auto button = _playBar ? (isForward ? _playBar->forwardButton : _playBar->backwardButton) : nullptr;
    switch (g.state()) {
    case ui::GestureState::Began:
    case ui::GestureState::Changed:
        // A moving finger sends Changed again and again, so the start call can reach the player
        // many times during one press. The idle timer stays off as long as the press lasts.
        stopTimerAutoHide();
        if (button) button->setSelected(true);
        if (_videoPlayer) isForward ? _videoPlayer->startContinousForward() : _videoPlayer->startContinousBackward();
        break;
    // A press the system takes away ends the seeking as a lifted finger does.
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled:
    case ui::GestureState::Failed:
        setTimerAutoHide();
        if (button) button->setSelected(false);
        if (_videoPlayer) isForward ? _videoPlayer->endContinousForward() : _videoPlayer->endContinousBackward();
        break;
    default: break;
    }
}

void ZViPhonePlayerViewController::handleBackwardLongPress(ui::GestureRecognizer& g) { seekContinuously(g, false); }
void ZViPhonePlayerViewController::handleForwardLongPress(ui::GestureRecognizer& g) { seekContinuously(g, true); }

// Runs as the slider moves and only previews the times for the finger's position; the actual seek
// waits for didProgressChanged.
void ZViPhonePlayerViewController::progressSlipping() {
    if (!_videoPlayer || !_playBar) return;
    stopTimerAutoHide();
    // Stays set until didProgressChanged clears it, and keeps handlePlayProgress away from the
    // labels in the meantime.
    _isProgressSlipping = true;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    if (type == ZVMediaType::live && _playBar->progressViewTimeMove) {
        double v = _playBar->progressViewTimeMove->value();
        std::string left = _videoPlayer->getProgressLeftTextInSlippingWithProgressValue(v);
        std::string right = _videoPlayer->getProgressRightTextInSlippingWithProgressValue(v);
        if (!left.empty()) setText(_playBar->playTimeTimeMove, left);
        if (!right.empty()) setText(_playBar->totalTimeTimeMove, right);
        setText(_playBar->progressLabel, right == ui::localized(kLiveEdgeText) ? right : left + "/" + right);
    } else if ((type == ZVMediaType::vod || type == ZVMediaType::catchUp) && _playBar->progressView) {
        double v = _playBar->progressView->value();
        std::string left = _videoPlayer->getProgressLeftTextInSlippingWithProgressValue(v);
        std::string right = _videoPlayer->getProgressRightTextInSlippingWithProgressValue(v);
        if (!left.empty()) setText(_playBar->playTime, left);
        if (!right.empty()) setText(_playBar->totalTime, right);
        setText(_playBar->progressLabel, left + "/" + right);
    }
    // Each movement starts the idle delay again, so the bar doesn't fade while the slider is being
    // moved.
    setTimerAutoHide();
}

void ZViPhonePlayerViewController::didProgressChanged() {
    if (!_videoPlayer) return;
    // Cleared before the seek so that the next tick may write the times again.
    _isProgressSlipping = false;
    ZVMediaType type = _videoPlayer->typeMediaPlay();
    // Live reads the time-shift slider, on-demand and catch-up the ordinary one. With any other
    // type, or without a bar, the pointer stays null and no seek is made.
    std::shared_ptr<ui::Slider> slider;
    if (type == ZVMediaType::live && _playBar) slider = _playBar->progressViewTimeMove;
    if ((type == ZVMediaType::vod || type == ZVMediaType::catchUp) && _playBar) slider = _playBar->progressView;
    if (slider) _videoPlayer->didProgressChangedValue(slider->value());
}
