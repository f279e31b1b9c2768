#pragma once
// The one advert manager of the full-screen player: the begin image advert
// with its countdown, the pause image advert, and the video begin advert on a
// player of its own. Its views outlive every player screen and move into the
// next screen's control layer at its set-up; the delegate (the screen on
// display) hears when each advert is about to show, has loaded, was tapped
// and has ended.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "model/ZVAdvertisement.h"
#include "platform/core/RunLoop.h"
#include "platform/media/LivePlayer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "player/ZVAVPlayerView.h"

class ZVPlayerAd;

// All thirteen optional; whether a delegate answers one stays observable.
// The manager argument is null on the screen's own skip path.
class ZVPlayerAdDelegate {
public:
    virtual ~ZVPlayerAdDelegate() = default;
    virtual void ZVPlayerAd_AdBeginWillLoad(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdBeginDidLoad(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdPauseWillLoad(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdPauseDidLoad(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_onHitAdBegin(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_onHitAdPause(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdBeginDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdPauseDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdVideoBeginWillPlay(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdVideoBeginDidPlay(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_onHitAdVideoBegin(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_onHitAdVideoBeginBackButton(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }
    virtual void ZVPlayerAd_AdVideoBeginDidFinish(ZVPlayerAd*, const ZVAdvertisementPtr&) { notAnswered(); }

    void clearAnswerMark() const { unanswered_ = false; }
    bool lastWasAnswered() const { return !unanswered_; }

protected:
    void notAnswered() const { unanswered_ = true; }

private:
    mutable bool unanswered_ = false;
};

class ZVPlayerAd : public std::enable_shared_from_this<ZVPlayerAd>,
                   public ZVImageUtilDownloadDelegate,
                   public ui::WebViewDelegate,
                   public ui::GestureRecognizerDelegate {
public:
    static constexpr const char* kCountDownFormat = "广告剩余%d秒";
    static constexpr const char* kWaitingText = "广告也精彩...";
    static constexpr int kWaitingLabelTag = 10001;
    static constexpr const char* kBackImage = "commen_button_back.png";

    static std::shared_ptr<ZVPlayerAd> sharedSingleton();
    // A fresh manager, as after a restart (tests).
    static void resetForTests();
    ~ZVPlayerAd() override;

    void setDelegatePlayerAd(const std::shared_ptr<ZVPlayerAdDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<ZVPlayerAdDelegate> delegatePlayerAd() const { return delegate_.lock(); }
    // The 32-bit random source of every choice (tests fix it).
    void setRandomSource(std::function<uint32_t()> random) { random_ = std::move(random); }

    // ---- set-up by the screen's control layer --------------------------------------
    void setupAdWebViewBeginWithBaseView(const std::shared_ptr<ui::View>& base, const ui::Rect& frame);
    void setupAdWebViewPauseWithBaseView(const std::shared_ptr<ui::View>& base, const ui::Rect& frame);
    void setupAdVideoViewBeginWithBaseView(const std::shared_ptr<ui::View>& base);
    // The two web views of the portal-list adverts: hidden until loaded, the
    // manager as their load delegate, a one-tap recogniser sending
    // onHitAdWebView, and isNeedToReload on (so a loaded begin page counts down).
    void setAdWebViews(const std::shared_ptr<ui::WebView>& begin, const std::shared_ptr<ui::WebView>& pause);

    // ---- showing ----------------------------------------------------------------------------
    void showAdBeginWithAdId(const std::optional<std::string>& adId);
    void showAdPauseWithAdId(const std::optional<std::string>& adId);
    void showVideoAdBeginWithAdId(const std::optional<std::string>& adId);
    void showAdWithChannelId(const std::string& channelId, const std::string& type);
    void showAdWithColumnId(const std::string& columnId, const std::string& type);
    void showAdWithChannelIdAbsTime(const std::string& absTime, const std::string& channelId, const std::string& type);
    void showAdwithZVAdvertisement(const ZVAdvertisementPtr& ad, const std::string& type);

    // ---- ending and state --------------------------------------------------------------------
    void finishAdBegin();
    void finishAdPause();
    void finishVideoAdBegin();
    bool isAdBeginShowing() const { return durationAd > 0; }
    bool isVideoAdBeginShowing() const { return durationVideoAd > 0; }
    bool isAdBeginWillShow() const { return isAdBeginWillShow_; }
    static bool isCanSkipAd();

    // ---- countdowns -----------------------------------------------------------------------------
    void resetTimerAdBeginWithTime(double seconds);
    void countDownAdBegin();
    void resetTimerVideoAdBackwardsWithDuration(double seconds);
    void stopTimerVideoAd();
    void checkVideoAdTimer();
    void showTextAdTimerBackwardsWithLabel(const std::shared_ptr<ui::Label>& label, int seconds) const;

    // ---- choices and targets -------------------------------------------------------------------
    size_t getIndexInAdArray(const std::vector<ZVAdvertisementPtr>& list, const std::optional<std::string>& adId);
    // nullopt for "live:", "service:" and "website:"; the text after "advert:"; else the target.
    static std::optional<std::string> adTargetUrlJudge(const std::string& target);
    // What a tap may open or load: the classified target when it is an
    // http/https address, else nothing.
    static std::optional<std::string> webTargetOf(const std::string& target);
    static void getRGBComponents(double components[3], const ui::Color& color);

    // ---- the video item ---------------------------------------------------------------------------
    void installNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item);
    void removeNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>& item);
    void videoItemStatusChanged(int status);

    // ---- taps, loader, web views, application state ----------------------------------------------
    void onHitImageView(ui::GestureRecognizer& recogniser);
    void onHitVideoAd(ui::GestureRecognizer& recogniser);
    void onHitBackButtonInVideoAd();
    void onHitAdWebView(ui::GestureRecognizer& recogniser);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const core::Error& error) override;
    bool shouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override { return true; }
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void adBeginSizeChange();

    // ---- fields --------------------------------------------------------------------------------------
    ZVAdvertisementPtr adBegin, adPause;
    std::shared_ptr<ui::ImageView> adBeginImageView, adPauseImageView;
    std::shared_ptr<ui::WebView> webvAdBegin, webvAdPause;
    bool isNeedToReload = false;
    std::shared_ptr<ui::Label> labelAdBeginTimeCountDown;
    core::TimerPtr timerAdBegin, timerAdBeginTimeCountDown;
    double durationAd = -1;
    std::shared_ptr<ZVAVPlayerView> viewAVPlayer;
    std::shared_ptr<ui::Button> btnVideoAdBack;
    std::shared_ptr<ui::Label> labVideoAdTimer;
    core::TimerPtr timerVideoAd;
    double durationVideoAd = -1;
    bool isVideoAdDidPlay = false;

private:
    ZVPlayerAd() = default;
    template <class F>
    void tell(F&& f);
    uint32_t random32();
    void playVideo(const ZVAdvertisementPtr& ad, const std::string& url);
    std::shared_ptr<ui::TapGestureRecognizer> makeTap(std::function<void(ui::GestureRecognizer&)> action);
    void stopObservingVideoItem();
    void showFromServer(std::function<std::vector<ZVAdvertisementPtr>()> fetch, const std::string& type);
    void listenToImages();
    void tapBegin();
    void tapPause();

    std::weak_ptr<ZVPlayerAdDelegate> delegate_;
    std::function<uint32_t()> random_;
    bool isAdBeginWillShow_ = false;
    bool observingApplication_ = false;
    bool listening_ = false;
    // The begin page's load belongs to a begin advert still waiting; the pause
    // slot is wanted until its finish; a video advert froze on resigning.
    bool beginWebActive_ = false, pauseActive_ = false, frozen_ = false;
    // Raised whenever the begin slot ends or takes a new advert: an image that
    // arrives for an earlier generation is not shown.
    uint64_t beginGeneration_ = 0, beginImageGeneration_ = 0;
    std::shared_ptr<media::PlayerItem> observedItem_;
    std::unique_ptr<media::PlayerItem::Observation> statusObservation_;
};
