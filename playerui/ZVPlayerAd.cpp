/*
 * Runs the adverts before play and on pause: it picks one, shows it as a web page, picture or
 * video, counts it down and reports to a delegate. Lists are fetched on a background queue, and
 * state, views and timers are then handled on the main queue. Pages and pictures before play,
 * pause adverts and videos each have a finish method that hides the view and tells the delegate.
 * Page, picture and video adverts before play share adBegin. The set-up calls belong before the
 * show calls, because a begin advert with no view ends at once.
 */
#include "playerui/ZVPlayerAd.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

#include "account/ZVAccountUtil.h"
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "screens/ZVScreens.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

using namespace zvplayerui;

namespace {

// A static inside a function is built on first use, so it does not depend on the order in which
// files are initialised.
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}

// Returns the slot itself and not a copy, so the caller must hold instanceMutex while using it.
std::shared_ptr<ZVPlayerAd>& instance() {
    static std::shared_ptr<ZVPlayerAd> p;
    return p;
}

// countDownAdBegin cuts these two off the label's text to read the number back, so countText must
// go on using the same pair.
constexpr const char* kCountPrefix = "广告剩余";
constexpr const char* kCountSuffix = "秒";

std::string countText(int seconds) { return std::string(kCountPrefix) + std::to_string(seconds) + kCountSuffix; }

bool nonEmpty(const std::string& s) { return !s.empty(); }

std::shared_ptr<ui::Label> countdownLabel(double parentWidth) {
    auto l = ui::create<ui::Label>(ui::Rect{parentWidth - 80, 0, 80, 20});
    l->setTextColor(ui::Color::whiteColor());
    l->setTextAlignment(ui::TextAlignment::Right);
    l->setBackgroundColor(ui::Color::white(0.5, 0.2));
    return l;
}

ui::Font countdownFont() { return ui::Font::systemFont(padIdiom() ? 12 : 10); }

}  // namespace

// The lock covers the test and the creation together, so two threads cannot make two players. A
// shared_ptr owns the object from the start because its methods call shared_from_this.
std::shared_ptr<ZVPlayerAd> ZVPlayerAd::sharedSingleton() {
    std::lock_guard lock(instanceMutex());
    auto& p = instance();
    if (!p) p = std::shared_ptr<ZVPlayerAd>(new ZVPlayerAd());
    return p;
}

// Takes the instance out under the lock and stops it after the lock is released, so no teardown
// work runs with the mutex held. The next sharedSingleton call makes a new player.
void ZVPlayerAd::resetForTests() {
    std::shared_ptr<ZVPlayerAd> old;
    {
        std::lock_guard lock(instanceMutex());
        old.swap(instance());
    }
    if (!old) return;
    old->stopTimerVideoAd();
    for (auto* t : {&old->timerAdBegin, &old->timerAdBeginTimeCountDown}) {
        if (*t) (*t)->invalidate();
    }
    old->stopObservingVideoItem();
    if (old->viewAVPlayer) old->viewAVPlayer->setPlayer(nullptr);
}

// Both registrations are removed by this object's address, so they must go before the address is
// reused. listening_ tells whether the image one was ever made.
ZVPlayerAd::~ZVPlayerAd() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    if (listening_) ZVImageUtil::sharedSingleton()->removeDelegate(this);
}

// Locking the weak pointer keeps the delegate alive for the whole call; without a delegate the
// message is dropped. The answer mark is cleared before each message.
template <class F>
void ZVPlayerAd::tell(F&& f) {
    if (auto d = delegate_.lock()) {
        d->clearAnswerMark();
        f(*d);
    }
}

// A function in random_ takes the place of the engine and makes the choice predictable. The engine
// has no lock of its own; the list code here reaches it from main-queue blocks.
uint32_t ZVPlayerAd::random32() {
    if (random_) return random_();
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
}

std::shared_ptr<ui::TapGestureRecognizer> ZVPlayerAd::makeTap(std::function<void(ui::GestureRecognizer&)> action) {
    auto tap = std::make_shared<ui::TapGestureRecognizer>(std::move(action));
    tap->numberOfTapsRequired = 1;
    tap->delegate = std::static_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this());
    return tap;
}

// ---- set-up -------------------------------------------------------------------------------------

void ZVPlayerAd::setupAdWebViewBeginWithBaseView(const std::shared_ptr<ui::View>& base, const ui::Rect& frame) {
    // Makes the picture and its countdown once; later calls set a new frame and move the view to
    // the given base. It stays hidden until an advert has its image. The tap handler holds the
    // player weakly, because the player owns the view that owns the handler.
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    if (adBeginImageView) {
        adBeginImageView->setFrame(frame);
    } else {
        adBeginImageView = ui::create<ui::ImageView>(frame);
        adBeginImageView->setUserInteractionEnabled(true);
        adBeginImageView->addGestureRecognizer(makeTap([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->onHitImageView(g);
        }));
        labelAdBeginTimeCountDown = countdownLabel(frame.width());
        labelAdBeginTimeCountDown->setHidden(true);
        adBeginImageView->addSubview(labelAdBeginTimeCountDown);
    }
    if (base) base->addSubview(adBeginImageView);
    adBeginImageView->setHidden(true);
}

// The same pattern as the begin picture but without a countdown: a pause picture starts no timer
// here and stays until finishAdPause hides it.
void ZVPlayerAd::setupAdWebViewPauseWithBaseView(const std::shared_ptr<ui::View>& base, const ui::Rect& frame) {
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    if (adPauseImageView) {
        adPauseImageView->setFrame(frame);
    } else {
        adPauseImageView = ui::create<ui::ImageView>(frame);
        adPauseImageView->setUserInteractionEnabled(true);
        adPauseImageView->addGestureRecognizer(makeTap([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->onHitImageView(g);
        }));
    }
    if (base) base->addSubview(adPauseImageView);
    adPauseImageView->setHidden(true);
}

// Without a base nothing changes at all. Otherwise the player view, its back button, labels and
// tap are made once and reused, while both durations go back to -1, the value the finish methods
// leave.
void ZVPlayerAd::setupAdVideoViewBeginWithBaseView(const std::shared_ptr<ui::View>& base) {
    if (!base) return;
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    const ui::Rect bounds = base->bounds();
    if (viewAVPlayer) {
        viewAVPlayer->setFrame(bounds);
    } else {
        viewAVPlayer = ui::create<ZVAVPlayerView>();
        viewAVPlayer->setFrame(bounds);
        viewAVPlayer->setBackgroundColor(ui::Color::black());
        btnVideoAdBack = ui::create<ui::Button>(ui::Rect{0, 10, 80, 50});
        btnVideoAdBack->setImage(image(kBackImage), ui::StateNormal);
        btnVideoAdBack->addTarget(
            this,
            [weak](ui::Control&) {
                if (auto self = weak.lock()) self->onHitBackButtonInVideoAd();
            },
            ui::TouchUpInside);
        viewAVPlayer->addSubview(btnVideoAdBack);
        viewAVPlayer->addGestureRecognizer(makeTap([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->onHitVideoAd(g);
        }));
        auto waiting = ui::create<ui::Label>(ui::Rect{0, 0, bounds.width(), 30});
        waiting->setCenter({bounds.width() / 2, bounds.height() / 2});
        // The tag lets playVideo and videoItemStatusChanged find this label again without a field
        // for it.
        waiting->setTag(kWaitingLabelTag);
        waiting->setText(ui::localized(kWaitingText));
        waiting->setTextColor(ui::Color::whiteColor());
        waiting->setTextAlignment(ui::TextAlignment::Center);
        viewAVPlayer->addSubview(waiting);
        labVideoAdTimer = countdownLabel(bounds.width());
        viewAVPlayer->addSubview(labVideoAdTimer);
        // Registers once for the life of the player. The handlers hold it weakly, and the
        // destructor removes them by the same observer.
        if (!observingApplication_) {
            observingApplication_ = true;
            auto& nc = core::NotificationCenter::defaultCenter();
            nc.addObserver(this, ui::kApplicationWillResignActiveNotification, [weak](const core::Notification&) {
                if (auto self = weak.lock()) self->applicationWillResignActive();
            });
            nc.addObserver(this, ui::kApplicationDidBecomeActiveNotification, [weak](const core::Notification&) {
                if (auto self = weak.lock()) self->applicationDidBecomeActive();
            });
        }
    }
    base->addSubview(viewAVPlayer);
    viewAVPlayer->setHidden(true);
    durationVideoAd = -1;
    durationAd = -1;
}

// Either page may be null. Each one is hidden until its load finishes, and each call adds a tap
// recogniser, so a page should be handed over once. Setting isNeedToReload lets
// webViewDidFinishLoad start the countdown.
void ZVPlayerAd::setAdWebViews(const std::shared_ptr<ui::WebView>& begin, const std::shared_ptr<ui::WebView>& pause) {
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    auto self = std::static_pointer_cast<ui::WebViewDelegate>(shared_from_this());
    for (const auto& web : {begin, pause}) {
        if (!web) continue;
        web->delegate = self;
        web->setHidden(true);
        web->addGestureRecognizer(makeTap([weak](ui::GestureRecognizer& g) {
            if (auto s = weak.lock()) s->onHitAdWebView(g);
        }));
    }
    webvAdBegin = begin;
    webvAdPause = pause;
    isNeedToReload = true;
}

// ---- portal lists ------------------------------------------------------------------------------------

size_t ZVPlayerAd::getIndexInAdArray(const std::vector<ZVAdvertisementPtr>& list,
                                     const std::optional<std::string>& adId) {
    // This 0 is not a valid index, so callers must test for an empty list before they use the
    // result.
    if (list.empty()) return 0;
    // The random pick stands unless adId names an entry, in which case the first match wins. A
    // random 7 with three adverts gives index 1.
    size_t index = random32() % list.size();
    if (adId && !adId->empty()) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] && list[i]->adID == *adId) {
                index = i;
                break;
            }
        }
    }
    return index;
}

// isAdBeginWillShow_ is set at once to cover the wait for the list; the start of the countdown or
// finishAdBegin clears it. The list is fetched off the main queue, and the player may be gone by
// the time it arrives.
void ZVPlayerAd::showAdBeginWithAdId(const std::optional<std::string>& adId) {
    isAdBeginWillShow_ = true;
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    core::dispatch::global().async([weak, adId] {
        auto list = ZVScreens::open().playerAdverts.beginList();
        core::dispatch::main().async([weak, adId, list = std::move(list)] {
            auto self = weak.lock();
            if (!self) return;
            if (list.empty()) {
                self->finishAdBegin();
                return;
            }
            self->adBegin = list[self->getIndexInAdArray(list, adId)];
            // A new number for each begin advert, so a picture asked for by an earlier one no
            // longer matches when it arrives.
            ++self->beginGeneration_;
            // Every begin advert ends: one that cannot show in a web view ends now.
            if (!self->adBegin || !ZVCommonUtil::isWebAddress(self->adBegin->adShowUrl) || !self->webvAdBegin) {
                self->finishAdBegin();
                return;
            }
            self->tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdBeginWillLoad(self.get(), self->adBegin); });
            if (self->webvAdBegin->isLoading()) self->webvAdBegin->stopLoading();
            // Set before the request, because webViewDidFinishLoad leaves the page hidden while
            // this is false.
            self->beginWebActive_ = true;
            self->webvAdBegin->loadRequest(self->adBegin->adShowUrl);
        });
    });
}

// Follows the same path as the begin page, with pauseActive_ as the flag that lets the loaded page
// show. An empty list or an advert without a web address ends the slot, so the delegate still gets
// its finish message.
void ZVPlayerAd::showAdPauseWithAdId(const std::optional<std::string>& adId) {
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    core::dispatch::global().async([weak, adId] {
        auto list = ZVScreens::open().playerAdverts.pauseList();
        core::dispatch::main().async([weak, adId, list = std::move(list)] {
            auto self = weak.lock();
            if (!self) return;
            if (list.empty()) {
                self->finishAdPause();
                return;
            }
            self->adPause = list[self->getIndexInAdArray(list, adId)];
            if (!self->adPause || !ZVCommonUtil::isWebAddress(self->adPause->adShowUrl) || !self->webvAdPause) {
                self->finishAdPause();
                return;
            }
            self->tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdPauseWillLoad(self.get(), self->adPause); });
            if (self->webvAdPause->isLoading()) self->webvAdPause->stopLoading();
            self->pauseActive_ = true;
            self->webvAdPause->loadRequest(self->adPause->adShowUrl);
        });
    });
}

// Asks only for an address that is not empty. One the player cannot use is found out later, when
// the item reports a failed status and videoItemStatusChanged ends the advert.
void ZVPlayerAd::showVideoAdBeginWithAdId(const std::optional<std::string>& adId) {
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    core::dispatch::global().async([weak, adId] {
        auto list = ZVScreens::open().playerAdverts.videoBeginList();
        core::dispatch::main().async([weak, adId, list = std::move(list)] {
            auto self = weak.lock();
            if (!self) return;
            if (list.empty()) {
                self->finishVideoAdBegin();
                return;
            }
            self->adBegin = list[self->getIndexInAdArray(list, adId)];
            ++self->beginGeneration_;
            if (!self->adBegin || !nonEmpty(self->adBegin->adShowUrl)) {
                self->finishVideoAdBegin();
                return;
            }
            self->tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdVideoBeginWillPlay(self.get(), self->adBegin); });
            self->playVideo(self->adBegin, self->adBegin->adShowUrl);
        });
    });
}

// ---- the advert server ---------------------------------------------------------------------------------

void ZVPlayerAd::showFromServer(std::function<std::vector<ZVAdvertisementPtr>()> fetch, const std::string& type) {
    // The common path of the three server lookups: fetch runs on the global queue and a random
    // entry is shown on the main queue. Type "1" fills the begin slot and "2" the pause slot; with
    // other types nothing is shown.
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    core::dispatch::global().async([weak, fetch = std::move(fetch), type] {
        auto list = fetch();
        core::dispatch::main().async([weak, type, list = std::move(list)] {
            auto self = weak.lock();
            if (!self) return;
            if (list.empty()) {
                if (type == "1") self->finishAdBegin();
                if (type == "2") self->finishAdPause();
                return;
            }
            const auto& ad = list[self->random32() % list.size()];
            if (type == "1") {
                self->adBegin = ad;
                ++self->beginGeneration_;
                self->showAdwithZVAdvertisement(self->adBegin, type);
            } else if (type == "2") {
                self->adPause = ad;
                self->showAdwithZVAdvertisement(self->adPause, type);
            }
        });
    });
}

// The ids are captured by value, because fetch runs after this call has returned.
void ZVPlayerAd::showAdWithChannelId(const std::string& channelId, const std::string& type) {
    showFromServer([channelId, type] { return ZVScreens::open().playerAdverts.withChannelId(channelId, type); }, type);
}

void ZVPlayerAd::showAdWithColumnId(const std::string& columnId, const std::string& type) {
    showFromServer([columnId, type] { return ZVScreens::open().playerAdverts.withColumnId(columnId, type); }, type);
}

void ZVPlayerAd::showAdWithChannelIdAbsTime(const std::string& absTime, const std::string& channelId,
                                            const std::string& type) {
    showFromServer(
        [absTime, channelId, type] { return ZVScreens::open().playerAdverts.withAbsTime(absTime, channelId, type); },
        type);
}

// Registers once, when the first picture is needed, and asks for delivery on the main queue. It is
// called before getImageByUrl so that a picture not yet at hand is reported to didDownLoadImage.
void ZVPlayerAd::listenToImages() {
    if (listening_) return;
    listening_ = true;
    ZVImageUtil::sharedSingleton()->addDelegate(
        std::static_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), core::dispatch::main());
}

// Type chooses the slot and adType the form: "1" is a picture and "2" a video. A slot without an
// address ends at once.
void ZVPlayerAd::showAdwithZVAdvertisement(const ZVAdvertisementPtr& ad, const std::string& type) {
    if (type != "1" && type != "2") return;
    const bool begin = type == "1";
    // A pointer of its own keeps this advert alive if a delegate call below replaces the one in
    // the slot.
    const ZVAdvertisementPtr slot = begin ? adBegin : adPause;
    (void)ad;  // the callers pass the advert they have just put in the slot
    if (!slot || !nonEmpty(slot->adShowUrl)) {
        if (begin) {
            finishAdBegin();
        } else {
            finishAdPause();
        }
        return;
    }
    if (begin && slot->adType == "1") {
        tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdBeginWillLoad(this, slot); });
        if (!adBeginImageView) {
            finishAdBegin();
            return;
        }
        listenToImages();
        // Ties the picture about to be requested to this advert; didDownLoadImage compares the two
        // numbers.
        beginImageGeneration_ = beginGeneration_;
        if (auto img = ZVImageUtil::sharedSingleton()->getImageByUrl(slot->adShowUrl, true)) {
            if (auto parent = adBeginImageView->superview()) parent->bringSubviewToFront(adBeginImageView);
            // An earlier web advert may have moved the countdown onto its page, so it is put back
            // on the picture.
            if (labelAdBeginTimeCountDown) adBeginImageView->addSubview(labelAdBeginTimeCountDown);
            adBeginImageView->setHidden(false);
            resetTimerAdBeginWithTime(slot->adDuration);
            adBeginImageView->setImage(img);
        } else {
            // Ends on the next pass; an image that arrives later is for an ended slot.
            resetTimerAdBeginWithTime(0);
        }
    } else if (begin && slot->adType == "2") {
        tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdVideoBeginWillPlay(this, slot); });
        playVideo(slot, slot->adShowUrl);
    } else if (!begin && slot->adType == "1") {
        tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdPauseWillLoad(this, slot); });
        // Set before the picture is requested, because didDownLoadImage shows a pause picture only
        // while this is true. If none is at hand yet, the view stays hidden until that call.
        pauseActive_ = true;
        listenToImages();
        if (auto img = ZVImageUtil::sharedSingleton()->getImageByUrl(slot->adShowUrl, true)) {
            if (adPauseImageView) {
                adPauseImageView->setHidden(false);
                adPauseImageView->setImage(img);
            }
        }
    } else if (!begin && slot->adType == "2") {
        playVideo(slot, slot->adShowUrl);
    } else if (begin) {
        // A begin advert of a kind this player cannot show ends, so play starts.
        finishAdBegin();
    }
}

// ---- video -------------------------------------------------------------------------------------------------

void ZVPlayerAd::playVideo(const ZVAdvertisementPtr& ad, const std::string& url) {
    if (!viewAVPlayer) {
        // No view to play in (the screen skips it for gateway items): the slot ends.
        finishVideoAdBegin();
        return;
    }
    viewAVPlayer->setHidden(false);
    if (auto waiting = viewAVPlayer->viewWithTag(kWaitingLabelTag)) waiting->setHidden(false);
    // Lets the first ready status of the new item correct the countdown.
    isVideoAdDidPlay = false;
    // The earlier item's observation ends before the item is replaced.
    stopObservingVideoItem();
    if (auto old = viewAVPlayer->player()) old->pause();
    auto item = media::PlayerItem::create(url);
    auto player = media::LivePlayer::create(item);
    // The player goes in before its item is observed. A failure reported during that call ends the
    // advert, and finishVideoAdBegin must find this player to remove it.
    viewAVPlayer->setPlayer(player);
    installNotificationOrKVOInAVPlayerItem(item);
    // The status may have ended the advert at once (a refused address).
    if (viewAVPlayer->player() != player) return;
    player->play();
    // The countdown starts without waiting for the video to be ready, so one that never gets ready
    // still ends. The first ready status restarts it.
    resetTimerVideoAdBackwardsWithDuration(ad ? ad->adDuration : 0);
}

void ZVPlayerAd::installNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item) {
    if (!item) return;
    stopObservingVideoItem();
    // Set before observe, whose first report may arrive during the call. If that report ends the
    // advert, this pointer is cleared and the token below is not kept.
    observedItem_ = item;
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    auto token = item->observe("status", [weak](media::PlayerItem& it, const std::string&) {
        if (auto self = weak.lock()) self->videoItemStatusChanged(it.status());
    });
    // The first report may already have ended the observation.
    if (observedItem_ == item) statusObservation_ = std::move(token);
}

// Does nothing for an item that is not the observed one, so callers may pass whatever the player
// holds.
void ZVPlayerAd::removeNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item) {
    if (!item || observedItem_ != item) return;
    stopObservingVideoItem();
}

void ZVPlayerAd::stopObservingVideoItem() {
    statusObservation_.reset();
    observedItem_.reset();
}

// A failure ends the advert, ready hides the waiting text, and other statuses are ignored. The
// delegate is told on each ready report, but isVideoAdDidPlay limits the countdown restart to the
// first. Observing the item again after the application returns therefore does not give the advert
// its full time back.
void ZVPlayerAd::videoItemStatusChanged(int status) {
    if (status == media::PlayerItem::StatusFailed) {
        finishVideoAdBegin();
        return;
    }
    if (status != media::PlayerItem::StatusReadyToPlay || !viewAVPlayer) return;
    if (auto waiting = viewAVPlayer->viewWithTag(kWaitingLabelTag)) waiting->setHidden(true);
    if (!isVideoAdDidPlay) {
        // Takes the shorter of the advert's stated length and the video's own: 30 stated and 12.5
        // seekable counts from 12 once truncated. A range that is not finite is ignored.
        double duration = adBegin ? adBegin->adDuration : durationVideoAd;
        auto player = viewAVPlayer->player();
        if (player && player->currentItem()) {
            const auto ranges = player->currentItem()->seekableTimeRanges();
            if (!ranges.empty() && std::isfinite(ranges.front().duration) && ranges.front().duration < duration) {
                duration = ranges.front().duration;
            }
        }
        resetTimerVideoAdBackwardsWithDuration(duration);
        isVideoAdDidPlay = true;
    }
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdVideoBeginDidPlay(this, adBegin); });
}

// Stops the running timer first, so two never count the same advert down. The first tick comes one
// second later.
void ZVPlayerAd::resetTimerVideoAdBackwardsWithDuration(double seconds) {
    stopTimerVideoAd();
    durationVideoAd = seconds;
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    timerVideoAd = core::RunLoop::main().schedule(1.0, true, [weak](core::Timer&) {
        if (auto self = weak.lock()) self->checkVideoAdTimer();
    });
}

void ZVPlayerAd::stopTimerVideoAd() {
    if (timerVideoAd) timerVideoAd->invalidate();
    timerVideoAd.reset();
}

// Shows the whole seconds left and ends the advert on reaching 0. Starting from 3, the ticks show
// 3, 2, 1 and 0, and the fourth one finishes. A negative value counts as 0.
void ZVPlayerAd::checkVideoAdTimer() {
    int n = static_cast<int>(std::trunc(durationVideoAd));
    if (n < 0) n = 0;
    showTextAdTimerBackwardsWithLabel(labVideoAdTimer, n);
    if (n == 0) {
        stopTimerVideoAd();
        finishVideoAdBegin();
        return;
    }
    durationVideoAd = n - 1;
}

void ZVPlayerAd::showTextAdTimerBackwardsWithLabel(const std::shared_ptr<ui::Label>& label, int seconds) const {
    if (!label) return;
    label->setText(countText(seconds));
    auto parent = label->superview();
    if (!parent) return;
    const ui::Font font = countdownFont();
    label->setFont(font);
    // The label fits its text but takes at most half the parent, and ends 5 points from the right
    // edge. A text of 90 in a parent of 300 starts at 205; one of 200 is cut to 150.
    const double width = std::min(ui::measureText(label->text(), font, {0, 20}, ui::LineBreakMode::WordWrap, 1).width,
                                  parent->frame().width() / 2);
    label->setFrame({parent->frame().width() - width - 5, 0, width, 20});
}

// ---- the begin countdown -----------------------------------------------------------------------------------

void ZVPlayerAd::resetTimerAdBeginWithTime(double seconds) {
    // Two timers run side by side: this one fires once and ends the advert, while the repeating
    // one below changes the text. A length of zero or less ends the advert on a later pass of the
    // run loop and not inside this call.
    if (timerAdBegin) timerAdBegin->invalidate();
    durationAd = seconds;
    std::weak_ptr<ZVPlayerAd> weak = shared_from_this();
    timerAdBegin = core::RunLoop::main().schedule(std::max(0.0, seconds), false, [weak](core::Timer&) {
        if (auto self = weak.lock()) self->finishAdBegin();
    });
    if (labelAdBeginTimeCountDown) {
        auto& label = *labelAdBeginTimeCountDown;
        label.setText(countText(adBegin ? static_cast<int>(std::trunc(adBegin->adDuration)) : 0));
        const ui::Font font = countdownFont();
        label.setFont(font);
        const double holder = label.superview() ? label.superview()->frame().width() : 0;
        // Half the holder is the limit, and the frame below adds 10 points. A text of 90 on a
        // picture 300 wide gives a label 100 wide that starts at 200.
        const double width =
            std::min(ui::measureText(label.text(), font, {0, 20}, ui::LineBreakMode::WordWrap, 1).width, holder / 2);
        const double imageWidth = adBeginImageView ? adBeginImageView->frame().width() : holder;
        label.setFrame({imageWidth - width - 10, 0, width + 10, 20});
        label.setHidden(false);
    }
    if (timerAdBeginTimeCountDown) timerAdBeginTimeCountDown->invalidate();
    timerAdBeginTimeCountDown = core::RunLoop::main().schedule(1.0, true, [weak](core::Timer&) {
        if (auto self = weak.lock()) self->countDownAdBegin();
    });
    // The countdown is running, so the advert is no longer just about to show.
    isAdBeginWillShow_ = false;
}

// The label's text is itself the counter: "广告剩余5秒" becomes "广告剩余4秒", and durationAd follows as 4.
// A text of another form is read as 0. This never ends the advert; timerAdBegin does.
void ZVPlayerAd::countDownAdBegin() {
    if (!labelAdBeginTimeCountDown) return;
    const std::string& text = labelAdBeginTimeCountDown->text();
    const std::string prefix = kCountPrefix, suffix = kCountSuffix;
    long n = 0;
    if (text.size() >= prefix.size() + suffix.size() && text.rfind(prefix, 0) == 0) {
        n = std::strtol(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()).c_str(), nullptr, 10);
    }
    n -= 1;
    durationAd = static_cast<double>(n);
    labelAdBeginTimeCountDown->setText(countText(static_cast<int>(n)));
}

// ---- ending ------------------------------------------------------------------------------------------------------

void ZVPlayerAd::finishAdBegin() {
    // The shared ending of begin pages and pictures. It is also reached when nothing was ever
    // shown, so each view and timer is tested first. The delegate is told last, when the state is
    // already reset, so an advert it starts from there is not undone here.
    durationAd = -1;
    isAdBeginWillShow_ = false;
    // Also outdates the pending picture: one that arrives after the end no longer matches
    // beginImageGeneration_.
    ++beginGeneration_;
    for (auto* t : {&timerAdBegin, &timerAdBeginTimeCountDown}) {
        if (*t) (*t)->invalidate();
        t->reset();
    }
    if (adBeginImageView) adBeginImageView->setHidden(true);
    if (labelAdBeginTimeCountDown) labelAdBeginTimeCountDown->setHidden(true);
    beginWebActive_ = false;
    if (webvAdBegin) {
        if (webvAdBegin->isLoading()) webvAdBegin->stopLoading();
        // The page goes with its advert, so it does not stay over the programme.
        webvAdBegin->setHidden(true);
    }
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdBeginDidFinish(this, adBegin); });
}

// Clearing pauseActive_ shuts out late arrivals as well, since the page and picture callbacks both
// test it before showing anything.
void ZVPlayerAd::finishAdPause() {
    pauseActive_ = false;
    if (adPauseImageView) adPauseImageView->setHidden(true);
    if (webvAdPause) webvAdPause->setHidden(true);
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdPauseDidFinish(this, adPause); });
}

// The shared ending for a failed item, a countdown at zero and a missing view, so it allows for no
// view or player. The observation is removed while the player is still there to name its item.
void ZVPlayerAd::finishVideoAdBegin() {
    stopTimerVideoAd();
    if (viewAVPlayer) {
        if (auto player = viewAVPlayer->player()) {
            player->pause();
            removeNotificationOrKVOInAVPlayerItem(player->currentItem());
        }
        viewAVPlayer->setHidden(true);
        // playVideo and applicationDidBecomeActive compare the player after observing and take its
        // absence to mean that the advert has ended.
        viewAVPlayer->setPlayer(nullptr);
    }
    durationVideoAd = -1;
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdVideoBeginDidFinish(this, adBegin); });
}

// ---- rules
// -----------------------------------------------------------------------------------------------------------

bool ZVPlayerAd::isCanSkipAd() {
    const core::Json config = ZVSystemUtil::sharedSingleton().getConfigAllNoRequest();
    const auto user = ZVPreferenceUtil::getGlobalKey("user_current");
    // With a user stored, the account decides and the configuration is not looked at. Otherwise
    // entry "213" must be the string "1"; a missing entry or the number 1 gives false.
    if (user && !user->empty()) return ZVAccountUtil::sharedSingleton()->isUserCanSkipAd();
    if (!config.is_object()) return false;
    auto it = config.find("213");
    return it != config.end() && it->is_string() && it->get<std::string>() == "1";
}

// Gives nothing for the three ignored prefixes, cuts off "advert:" and returns other targets
// unchanged: "live:5" gives nothing and "advert:page" gives "page". rfind from position 0 can
// match only at the very start, so a prefix further along does not count.
std::optional<std::string> ZVPlayerAd::adTargetUrlJudge(const std::string& target) {
    for (const char* ignored : {"live:", "service:", "website:"}) {
        if (target.rfind(ignored, 0) == 0) return std::nullopt;
    }
    constexpr std::string_view advert = "advert:";
    if (target.rfind(advert, 0) == 0) return target.substr(advert.size());
    return target;
}

// Nothing comes back both for an ignored prefix and for a target that is not a web address, so the
// tap handlers can use the result as a yes or no.
std::optional<std::string> ZVPlayerAd::webTargetOf(const std::string& target) {
    auto judged = adTargetUrlJudge(target);
    if (!judged || !ZVCommonUtil::isWebAddress(*judged)) return std::nullopt;
    return judged;
}

// Clamps before scaling, so the results stay within 0 to 255: 0.5 gives 128 and 1.2 gives 255.
// Alpha is left out.
void ZVPlayerAd::getRGBComponents(double components[3], const ui::Color& color) {
    const double values[3] = {color.r, color.g, color.b};
    for (int i = 0; i < 3; ++i) components[i] = std::round(std::clamp(values[i], 0.0, 1.0) * 255);
}

// ---- taps and loads ------------------------------------------------------------------------------------------------

void ZVPlayerAd::tapBegin() {
    // A tap on an advert without a web target is ignored, and the countdown goes on.
    if (!adBegin || !webTargetOf(adBegin->adTargetUrl)) return;
    // finishAdBegin tells the delegate, which may start another advert and replace adBegin. This
    // copy makes the hit message name the advert that was tapped.
    auto ad = adBegin;
    finishAdBegin();
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_onHitAdBegin(this, ad); });
}

// Unlike a tap on a begin advert, this leaves the advert in place and just tells the delegate.
void ZVPlayerAd::tapPause() {
    if (!adPause || !webTargetOf(adPause->adTargetUrl)) return;
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_onHitAdPause(this, adPause); });
}

void ZVPlayerAd::onHitImageView(ui::GestureRecognizer& recogniser) {
    // The test for null matters: without it, a recogniser with no view would equal a picture that
    // has not been made yet.
    auto v = recogniser.view();
    if (v && v == adBeginImageView) tapBegin();
    if (v && v == adPauseImageView) tapPause();
}

void ZVPlayerAd::onHitAdWebView(ui::GestureRecognizer& recogniser) {
    auto v = recogniser.view();
    if (v && v == webvAdBegin) tapBegin();
    if (v && v == webvAdPause) tapPause();
}

// The delegate hears of each tap, even when the advert has no web target. adBegin is looked at
// again after that call, since the delegate may have changed it.
void ZVPlayerAd::onHitVideoAd(ui::GestureRecognizer&) {
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_onHitAdVideoBegin(this, adBegin); });
    if (!adBegin) return;
    // Only a web address goes to the system; the advert goes on.
    if (auto target = webTargetOf(adBegin->adTargetUrl)) ui::Application::shared().openURL(*target);
}

// Passes the tap on and changes nothing here, so the video and its countdown continue unless the
// delegate steps in.
void ZVPlayerAd::onHitBackButtonInVideoAd() {
    tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_onHitAdVideoBeginBackButton(this, adBegin); });
}

// Matches the address against the two slots and ignores other pictures. The begin slot is tested
// first and returns, so an address used by both is treated as the begin picture.
void ZVPlayerAd::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& img) {
    if (!img) return;
    if (adBegin && url == adBegin->adShowUrl) {
        // Only for the begin advert still showing: an ended slot's image never
        // covers the programme.
        if (beginImageGeneration_ != beginGeneration_ || !isAdBeginShowing() || !adBeginImageView) return;
        adBeginImageView->setHidden(false);
        adBeginImageView->setImage(img);
        // Counts the full length from the moment the picture appears, so the wait for it is not
        // taken off.
        resetTimerAdBeginWithTime(adBegin->adDuration);
        return;
    }
    if (adPause && url == adPause->adShowUrl && pauseActive_ && adPauseImageView) {
        adPauseImageView->setHidden(false);
        adPauseImageView->setImage(img);
    }
}

void ZVPlayerAd::webViewDidFinishLoad(ui::WebView& web) {
    // One point larger and back, so the page lays itself out again.
    const ui::Rect f = web.frame();
    web.setFrame({f.x(), f.y(), f.width() + 1, f.height() + 1});
    web.setFrame(f);
    if (&web == webvAdBegin.get()) {
        // A load that finishes after its advert has ended is dropped here, so the page stays
        // hidden.
        if (!beginWebActive_) return;
        web.setHidden(false);
        if (labelAdBeginTimeCountDown) {
            // The countdown moves from the picture onto the page, so that it is drawn over the
            // page and hidden together with it.
            web.addSubview(labelAdBeginTimeCountDown);
            adBeginSizeChange();
        }
        if (isNeedToReload && adBegin) resetTimerAdBeginWithTime(adBegin->adDuration);
        // Needed again, because resetTimerAdBeginWithTime has just placed the label by the width
        // of the picture and not of the page.
        adBeginSizeChange();
        tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdBeginDidLoad(this, adBegin); });
    } else if (&web == webvAdPause.get()) {
        if (!pauseActive_) return;
        web.setHidden(false);
        tell([&](ZVPlayerAdDelegate& d) { d.ZVPlayerAd_AdPauseDidLoad(this, adPause); });
    }
}

// A failed begin page ends through a zero-length timer, so the finish does not run inside the web
// view's own callback. The flag keeps a late failure from restarting timers for an advert that is
// over.
void ZVPlayerAd::didFailLoadWithError(ui::WebView& web, const core::Error&) {
    if (&web == webvAdBegin.get() && beginWebActive_) resetTimerAdBeginWithTime(0);
}

// Keeps the label's size and sets it against the page's right edge: 100 wide on a page of 320
// starts at 220.
void ZVPlayerAd::adBeginSizeChange() {
    if (!webvAdBegin || !labelAdBeginTimeCountDown) return;
    auto f = labelAdBeginTimeCountDown->frame();
    labelAdBeginTimeCountDown->setFrame({webvAdBegin->frame().width() - f.width(), f.y(), f.width(), f.height()});
}

// ---- application state -------------------------------------------------------------------------------------------

void ZVPlayerAd::applicationWillResignActive() {
    // Freezes a video advert that is showing: the observation, playback and countdown stop, but
    // the view, the player and the seconds left in durationVideoAd remain for the return.
    if (!viewAVPlayer || !isVideoAdBeginShowing()) return;
    auto player = viewAVPlayer->player();
    if (player) {
        removeNotificationOrKVOInAVPlayerItem(player->currentItem());
        player->pause();
    }
    stopTimerVideoAd();
    frozen_ = true;
}

void ZVPlayerAd::applicationDidBecomeActive() {
    // Only a video advert that the resignation froze goes on; nothing else
    // resumes with the application.
    if (!viewAVPlayer || !frozen_) return;
    // Cleared first, so a second notice without another resignation does not start the video
    // again.
    frozen_ = false;
    auto player = viewAVPlayer->player();
    if (!player) return;
    // The item may report its status at once. A failure then ends the advert and removes the
    // player, which the next test catches before play is called.
    installNotificationOrKVOInAVPlayerItem(player->currentItem());
    if (viewAVPlayer->player() != player) return;
    player->play();
    // Continues from the seconds left: with 7 stored at the freeze, the first tick shows 7.
    resetTimerVideoAdBackwardsWithDuration(durationVideoAd);
}
