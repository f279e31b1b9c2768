/*
 * Fetches a start-up advert off the main queue, chooses one from the reply, waits for its picture
 * and lays a timed view over the loading view. Control runs from fetch() to applyReply() to
 * show(), which is reached either directly, when the picture is already at hand, or through
 * didDownLoadImage(). From applyReply() on, everything belongs on the main queue, so the plain
 * members need no lock; just the shared instance has one. The view reports its end through one
 * callback, and that callback releases the hold that show() put on the loading view.
 */
#include "homeui/ZVStartupAdvertView.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

#include "foundation/ZVImageUtil.h"
#include "home/ZVAdvertiseUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/ui/Font.h"
#include "shell/ZVAppDelegate.h"

namespace {

constexpr double kBarWidth = 120, kBarHeight = 26, kMargin = 10, kSkipWidth = 50;

double now() { return core::RunLoop::main().now(); }

}  // namespace

// Builds the subviews without frames; layoutBar() places them when start() runs.
void ZVStartupAdvertView::init() {
    ui::View::init();
    setBackgroundColor(ui::Color::black());
    picture_ = ui::create<ui::ImageView>();
    addSubview(picture_);
    countdown_ = ui::create<ui::Label>();
    countdown_->setFont(ui::Font::systemFont(13));
    countdown_->setTextColor(ui::Color::whiteColor());
    countdown_->setBackgroundColor(ui::Color::white(0, 0.5));
    countdown_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(countdown_);
    skip_ = ui::create<ui::Button>();
    skip_->setTitle(core::localized(kSkipTitle));
    skip_->setTitleColor(ui::Color::whiteColor());
    skip_->setBackgroundColor(ui::Color::white(0, 0.5));
    skip_->setHidden(true);
    // The view owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and keep the view alive. shared_from_this() needs an owning shared_ptr, so this
    // cannot move to a constructor.
    std::weak_ptr<ZVStartupAdvertView> weak = std::static_pointer_cast<ZVStartupAdvertView>(shared_from_this());
    skip_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->finish();
        },
        ui::TouchUpInside);
    addSubview(skip_);
}

// Works from the right edge inwards. At a width of 320, right is 310, the countdown spans 190 to
// 310 and the skip button 130 to 180, both 30 points from the top.
void ZVStartupAdvertView::layoutBar() {
    const ui::Rect b = bounds();
    picture_->setFrame(ui::Rect(0, 0, b.size.width, b.size.height));
    const double right = b.size.width - kMargin;
    countdown_->setFrame(ui::Rect(right - kBarWidth, 20 + kMargin, kBarWidth, kBarHeight));
    skip_->setFrame(ui::Rect(right - kBarWidth - kMargin - kSkipWidth, 20 + kMargin, kSkipWidth, kBarHeight));
}

int ZVStartupAdvertView::secondsLeft() const {
    const double left = duration_ - (now() - startedAt_);
    // The small subtraction absorbs rounding noise: a remainder of 4.0000000001 would otherwise
    // round up to 5 and the countdown would seem to miss a second.
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left - 1e-9));
}

void ZVStartupAdvertView::start(std::shared_ptr<ui::Image> image, double duration, double closeDuration,
                                std::function<void()> ended) {
    picture_->setImage(std::move(image));
    ended_ = std::move(ended);
    duration_ = duration;
    // Must precede tick(), since secondsLeft() measures from this moment.
    startedAt_ = now();
    layoutBar();
    tick();
    std::weak_ptr<ZVStartupAdvertView> weak = std::static_pointer_cast<ZVStartupAdvertView>(shared_from_this());
    // A negative or zero value, or one that reaches the duration, schedules nothing and the button
    // stays hidden.
    if (closeDuration > 0 && closeDuration < duration) {
        core::dispatch::after(closeDuration, core::dispatch::main(), [weak] {
            if (auto self = weak.lock(); self && !self->finished_) self->skip_->setHidden(false);
        });
    }
    core::dispatch::after(duration, core::dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->finish();
    });
    // One tick at each whole second still inside the duration.
    for (int second = 1; second < duration; ++second) {
        core::dispatch::after(second, core::dispatch::main(), [weak] {
            if (auto self = weak.lock(); self && !self->finished_) self->tick();
        });
    }
}

void ZVStartupAdvertView::tick() {
    // The number goes in by hand: a translated format is no printf format to trust.
    std::string text = core::localized(kCountdownFormat);
    const size_t at = text.find("%d");
    // A translation without the placeholder is shown as it stands.
    if (at != std::string::npos) text.replace(at, 2, std::to_string(secondsLeft()));
    countdown_->setText(text);
}

void ZVStartupAdvertView::finish() {
    // A skip tap leaves the end timer pending, so this can be called twice; the flag makes the
    // second call do nothing and also silences the remaining ticks.
    if (finished_) return;
    finished_ = true;
    removeFromSuperview();
    if (auto ended = std::move(ended_)) ended();
}

// ---- fetching ----

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
// Never released, like the other services: nothing runs at exit.
std::shared_ptr<ZVStartupAdvert>& sharedSlot() {
    static auto* slot = new std::shared_ptr<ZVStartupAdvert>();
    return *slot;
}

}  // namespace

// Copies of the returned function share one engine and so continue one sequence. The count must be
// above 0, because count - 1 would wrap around for 0.
ZVStartupAdvert::RandomSource ZVStartupAdvert::seededRandom(uint32_t seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(*engine); };
}

std::shared_ptr<ZVStartupAdvert> ZVStartupAdvert::create(RandomSource random) {
    return std::shared_ptr<ZVStartupAdvert>(
        new ZVStartupAdvert(random ? std::move(random) : seededRandom(std::random_device{}())));
}

std::shared_ptr<ZVStartupAdvert> ZVStartupAdvert::shared() {
    // The lock covers both the check and the creation, so two threads asking at once get the same
    // instance.
    std::lock_guard lock(sharedMutex());
    if (!sharedSlot()) sharedSlot() = create();
    return sharedSlot();
}

void ZVStartupAdvert::resetSharedForTests() {
    std::lock_guard lock(sharedMutex());
    sharedSlot().reset();
}

void ZVStartupAdvert::fetch() {
    core::ErrorPtr error;
    std::optional<core::Json> reply = ZVAdvertiseUtil::sharedSingleton().getAdvertisementStartUp(&error);
    if (!reply) {
        core::log::info("start-up advert: the advert server did not answer");
        return;
    }
    auto self = shared_from_this();
    // The captured pointer keeps this object alive until the main queue has run the reply.
    core::dispatch::main().async([self, reply = std::move(*reply)] { self->applyReply(reply); });
}

void ZVStartupAdvert::applyReply(const core::Json& reply) {
    if (!reply.is_object() || reply.empty()) return;
    // Stored before the list is checked, so it changes even when the reply brings no advert.
    closeDuration_ = core::json::doubleValue(core::json::find(reply, "closeDuration"));
    const core::Json* adverts = core::json::find(reply, "adListNew");
    if (!adverts || !adverts->is_array() || adverts->empty()) return;
    // The remainder keeps the index in range whatever an injected source returns; a single advert
    // uses up no draw.
    const size_t chosen = adverts->size() == 1 ? 0 : random_(adverts->size()) % adverts->size();
    const core::Json& advert = (*adverts)[chosen];
    const core::Json* duration = core::json::find(advert, "adDuration");
    // A duration sent as text counts as 0 and the advert is dropped below.
    const double seconds = duration && duration->is_number() ? duration->get<double>() : 0;
    if (!std::isfinite(seconds) || seconds <= 0) {
        core::log::info("start-up advert: no usable duration, not shown");
        return;
    }
    // The cap also affects the skip button: 30 s capped to 8 with a close duration of 10 leaves no
    // button, as 10 is not below 8.
    duration_ = std::min(seconds, core::settings::number("advert.startupMaxSeconds", 15));
    url_ = core::json::stringValue(core::json::find(advert, "adShowUrl"));
    if (url_.empty()) return;
    auto images = ZVImageUtil::sharedSingleton();
    // Registered before the picture is requested, so a download that ends quickly still finds its
    // listener.
    images->addDelegate(shared_from_this(), core::dispatch::main());
    listening_ = true;
    if (auto image = images->getImageByUrl(url_, true)) show(image);
}

void ZVStartupAdvert::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // The loader may report other pictures too, so the address has to match. A null image leaves
    // the listener in place.
    if (!listening_ || url != url_ || !image) return;
    show(image);
}

void ZVStartupAdvert::stopListening() {
    if (!listening_) return;
    listening_ = false;
    ZVImageUtil::sharedSingleton()->removeDelegate(this);
}

void ZVStartupAdvert::show(const std::shared_ptr<ui::Image>& image) {
    // Comes first so that the listener is gone even when the picture is dropped below.
    stopListening();
    auto app = ZVAppDelegate::sharedSingleton();
    auto loading = app->viewAppLoading();
    // Once the loading view has gone the app is in use: a late picture is dropped.
    if (!loading || !loading->superview()) {
        core::log::info("start-up advert: the picture came after start-up, not shown");
        return;
    }
    view_ = ui::create<ZVStartupAdvertView>(loading->bounds());
    loading->addSubview(view_);
    // Held before the countdown starts; the callback below is the matching release, and start()
    // runs it once through finish().
    app->setLoadingViewHeld(true);
    std::weak_ptr<ZVAppDelegate> weakApp = app;
    view_->start(image, duration_, closeDuration_, [weakApp] {
        if (auto a = weakApp.lock()) a->setLoadingViewHeld(false);
    });
}
