#pragma once
// The full-screen player of a video from the photo library: the picture fills
// the screen, playback starts at once, and "完成" or the end of the video
// (or a failure to open it, which is shown) closes the screen. A library
// address, a path or a file URL plays the device's own file.
#include <memory>
#include <string>

#include "platform/media/MoviePlayerController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

class ZVAssetMoviePlayerViewController : public ui::ViewController {
public:
    static constexpr const char* kDoneTitle = "完成";
    static constexpr const char* kFailureText = "该视频无法播放";

    // `assetUrl` is the library's address of the video; a plain path or URL plays as given.
    explicit ZVAssetMoviePlayerViewController(std::string assetUrl) : assetUrl_(std::move(assetUrl)) {}
    ~ZVAssetMoviePlayerViewController() override;
    void viewDidLoad() override;

    const std::string& assetUrl() const { return assetUrl_; }
    // Made when the view loads.
    const std::shared_ptr<media::MoviePlayerController>& moviePlayer() const { return player_; }
    std::shared_ptr<ui::Button> btDone;

    // Stops playback and dismisses the screen once.
    void close();

private:
    std::string assetUrl_;
    std::shared_ptr<media::MoviePlayerController> player_;
    bool closed_ = false;
};
