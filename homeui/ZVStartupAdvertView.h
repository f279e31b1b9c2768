#pragma once
// The start-up advert: the advert server's picture laid over the shell's
// loading view, with a countdown of the seconds left and, after the close
// duration, a skip button. While it shows the loading view is held, so the
// fade that follows the main screens waits for the advert to end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/core/JsonFwd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ZVStartupAdvertView : public ui::View {
public:
    static constexpr const char* kCountdownFormat = "广告剩余%d秒";
    static constexpr const char* kSkipTitle = "跳过";

    using ui::View::View;
    std::string className() const override { return "ZVStartupAdvertView"; }
    void init() override;

    // Shows the picture for `duration` seconds (> 0); a skip button appears
    // after `closeDuration` seconds when that is above 0 and below the
    // duration. `ended` runs once, when the advert is removed.
    void start(std::shared_ptr<ui::Image> image, double duration, double closeDuration, std::function<void()> ended);
    // Removes the advert at once.
    void finish();

    std::shared_ptr<ui::ImageView> pictureView() const { return picture_; }
    std::shared_ptr<ui::Label> countdownLabel() const { return countdown_; }
    std::shared_ptr<ui::Button> skipButton() const { return skip_; }
    // The whole seconds left, rounded up.
    int secondsLeft() const;

private:
    void tick();
    void layoutBar();

    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::Label> countdown_;
    std::shared_ptr<ui::Button> skip_;
    std::function<void()> ended_;
    double startedAt_ = 0;
    double duration_ = 0;
    bool finished_ = false;
};

// Fetches the start-up advert and shows it in the shell's loading view.
class ZVStartupAdvert : public ZVImageUtilDownloadDelegate, public std::enable_shared_from_this<ZVStartupAdvert> {
public:
    // A uniform choice in [0, count).
    using RandomSource = std::function<size_t(size_t count)>;

    static std::shared_ptr<ZVStartupAdvert> create(RandomSource random = {});
    // Uniform draws from a generator with this seed.
    static RandomSource seededRandom(uint32_t seed);
    // The client's one instance, used by start-up.
    static std::shared_ptr<ZVStartupAdvert> shared();
    static void resetSharedForTests();

    // Asks the advert server (blocking: call on a global queue) and goes on on the main queue.
    void fetch();
    // Main queue: picks the advert of the reply and shows it once its picture is at hand.
    void applyReply(const core::Json& reply);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ZVStartupAdvertView> view() const { return view_; }
    // The picture waited for; "" when none.
    const std::string& pictureUrl() const { return url_; }
    double duration() const { return duration_; }
    double closeDuration() const { return closeDuration_; }

private:
    explicit ZVStartupAdvert(RandomSource random) : random_(std::move(random)) {}
    void show(const std::shared_ptr<ui::Image>& image);
    void stopListening();

    RandomSource random_;
    std::string url_;
    double duration_ = 0;
    double closeDuration_ = 0;
    bool listening_ = false;
    std::shared_ptr<ZVStartupAdvertView> view_;
};
