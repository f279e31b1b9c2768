#include "playerui/ZVPlayerAd.h"

namespace {
std::shared_ptr<ZVPlayerAd>& instance() {
    static std::shared_ptr<ZVPlayerAd> p;
    return p;
}
}  // namespace

std::shared_ptr<ZVPlayerAd> ZVPlayerAd::sharedSingleton() {
    auto& p = instance();
    if (!p) p = std::shared_ptr<ZVPlayerAd>(new ZVPlayerAd());
    return p;
}
void ZVPlayerAd::resetForTests() { instance().reset(); }
ZVPlayerAd::~ZVPlayerAd() = default;
void ZVPlayerAd::setupAdWebViewBeginWithBaseView(const std::shared_ptr<ui::View>&, const ui::Rect&) {}
void ZVPlayerAd::setupAdWebViewPauseWithBaseView(const std::shared_ptr<ui::View>&, const ui::Rect&) {}
void ZVPlayerAd::setupAdVideoViewBeginWithBaseView(const std::shared_ptr<ui::View>&) {}
void ZVPlayerAd::setAdWebViews(const std::shared_ptr<ui::WebView>&, const std::shared_ptr<ui::WebView>&) {}
void ZVPlayerAd::showAdBeginWithAdId(const std::optional<std::string>&) {}
void ZVPlayerAd::showAdPauseWithAdId(const std::optional<std::string>&) {}
void ZVPlayerAd::showVideoAdBeginWithAdId(const std::optional<std::string>&) {}
void ZVPlayerAd::showAdWithChannelId(const std::string&, const std::string&) {}
void ZVPlayerAd::showAdWithColumnId(const std::string&, const std::string&) {}
void ZVPlayerAd::showAdWithChannelIdAbsTime(const std::string&, const std::string&, const std::string&) {}
void ZVPlayerAd::showAdwithZVAdvertisement(const ZVAdvertisementPtr&, const std::string&) {}
void ZVPlayerAd::finishAdBegin() {}
void ZVPlayerAd::finishAdPause() {}
void ZVPlayerAd::finishVideoAdBegin() {}
bool ZVPlayerAd::isCanSkipAd() { return false; }
void ZVPlayerAd::resetTimerAdBeginWithTime(double) {}
void ZVPlayerAd::countDownAdBegin() {}
void ZVPlayerAd::resetTimerVideoAdBackwardsWithDuration(double) {}
void ZVPlayerAd::stopTimerVideoAd() {}
void ZVPlayerAd::checkVideoAdTimer() {}
void ZVPlayerAd::showTextAdTimerBackwardsWithLabel(const std::shared_ptr<ui::Label>&, int) const {}
size_t ZVPlayerAd::getIndexInAdArray(const std::vector<ZVAdvertisementPtr>&, const std::optional<std::string>&) {
    return 0;
}
std::optional<std::string> ZVPlayerAd::adTargetUrlJudge(const std::string& t) { return t; }
std::optional<std::string> ZVPlayerAd::webTargetOf(const std::string&) { return std::nullopt; }
void ZVPlayerAd::getRGBComponents(double c[3], const ui::Color&) { c[0] = c[1] = c[2] = 0; }
void ZVPlayerAd::installNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>&) {}
void ZVPlayerAd::removeNotificationOrKVOInAVPlayerItem(const std::shared_ptr<media::PlayerItem>&) {}
void ZVPlayerAd::videoItemStatusChanged(int) {}
void ZVPlayerAd::onHitImageView(ui::GestureRecognizer&) {}
void ZVPlayerAd::onHitVideoAd(ui::GestureRecognizer&) {}
void ZVPlayerAd::onHitBackButtonInVideoAd() {}
void ZVPlayerAd::onHitAdWebView(ui::GestureRecognizer&) {}
void ZVPlayerAd::didDownLoadImage(const std::string&, const std::shared_ptr<ui::Image>&) {}
void ZVPlayerAd::webViewDidFinishLoad(ui::WebView&) {}
void ZVPlayerAd::didFailLoadWithError(ui::WebView&, const core::Error&) {}
void ZVPlayerAd::applicationWillResignActive() {}
void ZVPlayerAd::applicationDidBecomeActive() {}
void ZVPlayerAd::adBeginSizeChange() {}
