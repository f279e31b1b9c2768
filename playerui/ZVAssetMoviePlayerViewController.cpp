/*
 * Resolves a video address to something the media player can open, plays it and closes the screen
 * when playback ends. viewDidLoad creates the player, connects the done button and the finish
 * notification, and only then starts playback. The button and the notification both end in close,
 * which closed_ lets through once. The destructor unregisters and stops again, for a screen that
 * is released without close having run.
 */
#include "playerui/ZVAssetMoviePlayerViewController.h"

#include <any>

#include "foundation/ZVProgressHud.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/sdk/PhotoLibrary.h"
#include "platform/ui/Font.h"
#include "platform/ui/Theme.h"

namespace {

// The file behind a library address, the path of a file URL; anything else
// is handed to the player unchanged.
std::string playableAddress(const std::string& assetUrl) {
    if (auto asset = sdk::PhotoLibrary::shared().assetForURL(assetUrl)) return asset->filePath;
    static const std::string fileScheme = "file://";
    if (assetUrl.rfind(fileScheme, 0) == 0) return assetUrl.substr(fileScheme.size());
    return assetUrl;
}

}  // namespace

ZVAssetMoviePlayerViewController::~ZVAssetMoviePlayerViewController() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    if (player_) player_->stop();
}

void ZVAssetMoviePlayerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(ui::Color::black());
    const std::string address = playableAddress(assetUrl_);
    player_ = std::make_shared<media::MoviePlayerController>(address);
    // A path is a file of this device: only then may the player open files.
    if (!address.empty() && address.front() == '/') player_->setMovieSourceType(media::MovieSourceTypeFile);
    player_->view()->setFrame(v->bounds());
    v->addSubview(player_->view());

    btDone = ui::create<ui::Button>(ui::Rect(10, 20, 60, 30));
    btDone->setTitle(ui::localized(kDoneTitle), ui::StateNormal);
    btDone->titleLabel()->setFont(ui::Font::systemFont(15));
    // The button's handler, the observer and the queued block hold the controller weakly, so none
    // of them keeps the screen alive after it is dismissed.
    std::weak_ptr<ZVAssetMoviePlayerViewController> weak =
        std::static_pointer_cast<ZVAssetMoviePlayerViewController>(sharedController());
    btDone->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->close();
        },
        ui::TouchUpInside);
    v->addSubview(btDone);

    // Used only to compare with the sender, never dereferenced.
    media::MoviePlayerController* mine = player_.get();
    core::NotificationCenter::defaultCenter().addObserver(
        this, media::kMPMoviePlayerPlaybackDidFinishNotification, [weak, mine](const core::Notification& n) {
            // The type is checked first because any_cast to a value throws on a mismatch. A sender
            // of another type becomes null and is ignored, like any other player.
            auto* sender = n.object.type() == typeid(media::MoviePlayerController*)
                               ? std::any_cast<media::MoviePlayerController*>(n.object)
                               : nullptr;
            if (sender != mine) return;
            // A video that cannot be played says so as the screen closes.
            auto* reason = core::infoGet<int>(n.userInfo, media::kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
            if (reason && *reason == media::MovieFinishReasonPlaybackError)
                ZVProgressHud::sharedSingleton()->showErrorWithStatus(ui::localized(kFailureText));
            // The end may be reported while the screen is still being presented.
            core::dispatch::main().async([weak] {
                if (auto self = weak.lock()) self->close();
            });
        });
    // Playback starts after the observer is in place, so even an early failure is noticed and
    // closes the screen.
    player_->setShouldAutoplay(true);
    player_->prepareToPlay();
    player_->play();
}

void ZVAssetMoviePlayerViewController::close() {
    if (closed_) return;
    // Set before the steps below, so a call made during them, or a queued one after a tap on the
    // done button, returns at once.
    closed_ = true;
    // Unregistered before the stop, so a finish notification caused by stopping does not come back
    // to this screen.
    core::NotificationCenter::defaultCenter().removeObserver(this);
    if (player_) player_->stop();
    if (presentingViewController()) dismissViewControllerAnimated(false);
}
