#pragma once
// The media library: the phone's photo albums ("图片") and its videos with
// the offline downloads ("视频") on two pages under a tab strip. It keeps the
// download tiles up to date, plays a finished download, deletes downloads in
// a shake-to-delete edit mode, and pushes a gallery picture to the paired box.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/ZVDownloadManager.h"
#include "foundation/ZVShakeAndDelateAnimaUtil.h"
#include "foundation/ZVTopScrollSwitchView.h"
#include "medialib/ZVImagePickerView.h"
#include "medialib/ZVMediaViews.h"
#include "medialib/ZVVideoPickerView.h"
#include "mediapush/ZVPushImageUtil.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "shell/ZVUIViewController.h"

class ZVMediaHomeViewController : public ZVUIViewController,
                                  public ZVPushImageDelegate,
                                  public ZVDownloadManagerDelegate,
                                  public ZVShakeAndDelateAnimaDelegate,
                                  public ZVImagePickerViewDelegate,
                                  public ZVVideoPickerViewDelegate,
                                  public ZVTopScrollSwitchDelegate,
                                  public ui::GestureRecognizerDelegate {
public:
    static constexpr int kTileTagBase = 100;
    static constexpr double kTileGap = 11;
    static constexpr double kStripHeight = 37;
    static constexpr double kPushNoticeSeconds = 2.0;
    static constexpr double kNoBoxNoticeSeconds = 1.5;
    static constexpr const char* kNoBoxText = "请打开机顶盒";
    static constexpr int kFullScreenImageTag = 1235;
    static constexpr double kFullScreenSeconds = 0.3;
    static constexpr const char* kLoadingText = "图片加载中...";

    // Made on first use on the main thread; lives for the process.
    static std::shared_ptr<ZVMediaHomeViewController> sharedSingleton();
    static bool exists();
    static void resetForTests();

    ZVMediaHomeViewController();
    ~ZVMediaHomeViewController() override;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void refreshThemeElement() override;

    void backAction();
    void onHitPictureButton();
    void onHitVideoButton();
    void refreshDownloadViews();
    void onHitDownloadView(ZVDownloadTile& tile);
    void addTouchEventInDownloadVodView(const ZVDownloadTilePtr& tile);
    void removeTouchEventInDownloadVodView(const ZVDownloadTilePtr& tile);
    void onHitDownloadDeleteButton(const std::shared_ptr<ui::Button>& button);
    void sendPushImageCommendWithImageIndex(long index);
    void setCurControllerImageAndColor();

    // ---- the full-screen picture ----
    // Grows the picture out of `imgvSelect` over a dimmed overlay with the
    // push and help side bar; a tap outside the buttons shrinks it back.
    void fullScreenImageShow(const ui::ImagePtr& image);
    void sendPushImageCommend();
    void onHitPushImageHelpButton();
    void hiddenViewAnimation();
    void hiddenView();
    bool shouldReceiveTouch(ui::GestureRecognizer& g, const ui::Touch& touch) override;
    void showRefreshImageLoading();
    void hideLoading();
    std::shared_ptr<ui::View> viewFullScreen;
    std::shared_ptr<ui::ImageView> imgvPhshImageHelp;
    // The thumbnail the picture grows from and shrinks back to.
    std::shared_ptr<ui::ImageView> imgvSelect;
    bool isImageIconSelected = false;
    // Pictures whose page files go when the screen disappears; nothing fills
    // it today (the gallery's files have their own keeper).
    std::vector<ui::ImagePtr> arrImageViews;
    // The tab and delete row of the screen's first layout: declared, never made.
    std::shared_ptr<ui::Button> btPushImageTab, btDownloadTab, btDownloadDelete;
    std::shared_ptr<ui::ImageView> cellLine;
    std::shared_ptr<ui::View> viewButtons, viewDeleteDownload;

    // ---- neighbours' calls ----
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& sv) override;
    void didDownloadStatusUpdate(const ZVVodDownloadItemPtr& item) override;
    std::shared_ptr<ui::View> videoPickeViewGetDownloadScrollView(ZVVideoPickerView&) override { return scrvDownload; }
    void videoPickerView_onHitEditButtonForDownloadVod(ZVVideoPickerView&,
                                                       const std::shared_ptr<ui::Button>& b) override;
    void atomViewShakingStart() override;
    void atomViewShakingStop() override;
    void onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) override;
    void imagePickerView_shouleSendPushImageCommendWithIndex(ZVImagePickerView&, long index) override;

    std::shared_ptr<ZVTopScrollSwitchView> viewPictureAndVideoSwitcher() const { return switcher_; }
    std::shared_ptr<ui::ScrollView> scrvTableView() const { return paged_; }
    std::shared_ptr<ZVImagePickerView> viewImagePicker() const { return imagePicker_; }
    std::shared_ptr<ZVVideoPickerView> viewVideoPicker() const { return videoPicker_; }
    std::shared_ptr<ui::Button> btnEdit() const { return btnEdit_; }
    const std::vector<ZVVodDownloadItemPtr>& arrDownloadShow() const { return arrDownloadShow_; }
    bool isPushPending() const { return pushPending_.has_value(); }

    std::shared_ptr<ui::ScrollView> scrvDownload;

private:
    // The pages' height: the screen less the strip, the navigation and status
    // bars and, when the screen shows inside the tab bar, the tab bar's 48.
    void fitPagesToTheBottomBar();
    std::shared_ptr<ZVMediaHomeViewController> self();
    std::vector<ZVDownloadTilePtr> tiles() const;
    void endEditMode();
    void finishPush(const std::string& notice);
    void noBox(long index);
    // Looks for a box and asks for one, each at most once per discovery window.
    void askForBox();
    ui::Rect selectRectInWindow() const;

    std::shared_ptr<ZVTopScrollSwitchView> switcher_;
    std::shared_ptr<ui::ScrollView> paged_;
    std::shared_ptr<ZVImagePickerView> imagePicker_;
    std::shared_ptr<ZVVideoPickerView> videoPicker_;
    std::shared_ptr<ui::Button> btnEdit_;
    std::vector<ZVVodDownloadItemPtr> arrDownloadShow_;
    std::optional<long> pushPending_;
    core::TimerPtr pushTimeout_;
    std::optional<double> lastDiscovery_, lastPrompt_;
};
