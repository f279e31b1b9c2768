#pragma once
// The control bar at the bottom of the full-screen player: play/pause, EPG,
// stream-variant (definition) button with its list, volume and full-screen
// buttons, the position slider and the time-shift slider with their time
// texts, and the strip in which the EPG and similar-VOD panel is drawn. One
// layout for the pad, one for the phone, chosen once when the bar is made.
//
// The bar builds its controls and the stream-variant list and forwards
// touches on its surface; the player screen attaches every other action and
// writes values and texts.
#include <memory>
#include <string>
#include <vector>

#include "live/ZVEpg.h"
#include "platform/core/JsonFwd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "playerui/ZVPanelSubtitleAndAudioTrack.h"
#include "vod/ZVVodInfo.h"

class ZVPlayerEpgView;
class ZVPlayerVodInfoView;

// What the bar reports to the player screen; all seven are required.
class ZVPlayerPlayBarDelegate {
public:
    virtual ~ZVPlayerPlayBarDelegate() = default;
    // 1: the chosen stream-variant level as decimal text ("1" … "4").
    virtual void onHitChangeUrlSizeButton(const std::string& level) = 0;
    // 2-6: the EPG panel's rows and tiles.
    virtual void onHitPlaybackButtonInEpgPannel(const ZVEpgPtr& epg) = 0;
    virtual void onHitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) = 0;
    virtual void onHitPlayLivingButtonInEpgPannel(const ZVEpgPtr& epg) = 0;
    virtual void onHitLiveBookingButtonInEpgPannel(const ZVEpgPtr& epg, bool isBooked) = 0;
    virtual void onHitSimilarVodInEpgPannel(const ZVVodInfoPtr& vod) = 0;
    // 7: a touch or drag on the bar's surface.
    virtual void touchOnPlayBar() = 0;
};

class ZVPlayerPlayBar : public ui::View {
public:
    // Stream-variant list geometry.
    static constexpr double kEntryWidth = 65, kEntryHeight = 40, kEntryStep = 43, kListWidth = 71;
    static constexpr double kPhoneHeight = 69;
    static constexpr const char* kSupportedResolutionKey = "supported_resolution";
    // Text shown when the local-notification permission is missing at a booking tap.
    static constexpr const char* kBookingNeedsNotifications =
        "直播预定功能需要使用本地消息推送，请到设置中心开启\"允许通知\"";

    // The pad layout keeps the given frame; the phone layout takes (0, 0, W, 69),
    // W the main screen's bounds height.
    explicit ZVPlayerPlayBar(ui::Rect frame = {}) : ui::View(frame) {}
    void init() override;
    std::string className() const override { return "ZVPlayerPlayBar"; }
    bool isPadLayout() const { return pad_; }

    void setDelegatePlayerBar(const std::shared_ptr<ZVPlayerPlayBarDelegate>& delegate);
    std::shared_ptr<ZVPlayerPlayBarDelegate> delegatePlayerBar() const { return delegate_.lock(); }

    // ---- the stream-variant list -------------------------------------------------
    // Rebuilds viewChangeSizeButton from the keys of a resolution → URL dictionary.
    void initChangeUrlSizeButtonListView(const core::Json& urls);
    void setChangeSizeButtonSelect(const std::shared_ptr<ui::Button>& entry);
    void onHitChangeSizeButton(ui::Button& entry);
    // bitriteAutoInUse while "自动" is selected, else 0.
    long getBitrateInUseInAutoButtonSelected() const;

    // ---- touches on the bar ------------------------------------------------------------
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void onTouchPlayBarControlPannel();

    // ---- layouts no screen uses at present -------------------------------------------
    void resetLayout4iPhone(bool full);
    // Puts a volume view (its "MPVolumeSlider" subview restyled) into a rotated panel.
    void addVolumeView(const std::shared_ptr<ui::View>& volumeView);
    void resizePlayerBarWithFrame(const ui::Rect& frame);
    void setButtonsFrameWithPlayBarFrame(const ui::Rect&) {}

    // ---- the EPG and similar-VOD panel in scrvEpgList ---------------------------------
    void refreshEpgPannelWithEpgList(const std::vector<ZVEpgPtr>& list, double timeMove);
    void refreshEpgPannelWithEpgList(const std::vector<ZVEpgPtr>& list, double timeMove, bool timeshiftCanPlay);
    void setCurPlayEpgSelectWithTimemoveValue(float value, double totalTimeTimemove);
    void setEpgViewCurPlayColor(const std::shared_ptr<ZVPlayerEpgView>& row);
    void refreshEpgPannelWithSimilarVodInfoList(const std::vector<ZVVodInfoPtr>& list);
    void setEpgBookingButtonSelected(const ZVEpgPtr& epg);
    void onHitPlaybackButtonInEpgView(ui::Button& sender);
    void onHitTimeMovekButtonInEpgView(ui::Button& sender);
    void onHitPlayLivingButtonInEpgView(ui::Button& sender);
    void onHitEpgBookingButton(ui::Button& sender);
    void onHitSimilarVodView(ZVPlayerVodInfoView& tile);
    // The rows of the strip in subview order (tiles are not rows).
    std::vector<std::shared_ptr<ZVPlayerEpgView>> epgRows() const;

    // ---- controls (empty where the layout in use makes none) ---------------------------
    std::shared_ptr<ui::Button> playButton, epgButton, bitrateButton;
    std::shared_ptr<ui::Button> scaleModeButton;                // pad, not placed
    std::shared_ptr<ui::Button> rateButton;                     // phone, not placed
    std::shared_ptr<ui::Button> backwardButton, forwardButton;  // pad, not placed
    std::shared_ptr<ui::View> airPlayView;                      // pad, not placed: route button only
    std::shared_ptr<ui::Button> volumeButton;
    std::shared_ptr<ui::Button> fullScreenButton;  // pad
    std::shared_ptr<ui::Button> fullScreenBtn;     // phone, hidden
    std::shared_ptr<ui::Slider> progressView;
    std::shared_ptr<ui::Label> playTime, totalTime;
    std::shared_ptr<ui::Slider> progressViewTimeMove;
    std::shared_ptr<ui::Label> playTimeTimeMove, totalTimeTimeMove;
    std::shared_ptr<ui::Label> progressLabel;  // made only by resetLayout4iPhone(false)
    std::shared_ptr<ui::ScrollView> scrvEpgList;
    ZVEpgPtr epgPlaybacking;
    std::shared_ptr<ui::View> viewChangeSizeButton;  // never added to the bar by the bar
    std::shared_ptr<ui::Button> btAuto;
    long bitriteAutoInUse = 0;
    std::shared_ptr<ZVPanelSubtitleAndAudioTrack> panelSubtitleAndAudioTrack;
    std::shared_ptr<ui::View> volumePannel;  // made only by addVolumeView

    // The list entries of levels 1 … 4 and the highest one of the last build.
    std::shared_ptr<ui::Button> btMin, btNom, btMax, btSuper, btBitriteMaxInUrlDic;
    double quareBtWidth = 0, quareBtHeight = 0;

private:
    void buildPad(const ui::Rect& frame);
    void buildPhone();
    void styleSlider(ui::Slider& slider, double value) const;
    std::shared_ptr<ZVPlayerEpgView> rowOfPlayButton(const ui::Button& button) const;
    void scrollStripTo(double referenceX, double visibleWidth);
    void drawEpgStrip(const std::vector<ZVEpgPtr>& list, double timeMove, bool timeshiftCanPlay);

    std::weak_ptr<ZVPlayerPlayBarDelegate> delegate_;
    bool pad_ = false;
    double _widthBtBitrite = kEntryWidth, _heightBtBitrite = kEntryHeight;
};
