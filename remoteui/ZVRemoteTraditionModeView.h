#pragma once
// The key pad of the remote screen: three pages of keys side by side, a fixed
// mute and volume bar under them, and a text box whose content goes to the
// box as text. The view sends nothing itself: every key reports to its
// delegate.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVHitFirstUIScrollView.h"
#include "foundation/ZVPageControl.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "remoteui/ZVRemoteServiceAtomView.h"

// The key reports. A delegate answers the ones it wants; the others do nothing.
class ZVRemoteTraditionModeDelegate {
public:
    virtual ~ZVRemoteTraditionModeDelegate() = default;
    virtual void onHitMuteInTraditionMode(ui::Button&) {}
    virtual void onHitVolumeDecreaseInTraditionMode(ui::Button&) {}
    virtual void onHitVolumeIncreaseInTraditionMode(ui::Button&) {}
    virtual void onHitHomeInTraditionMode(ui::Button&) {}
    virtual void onHitMenuInTraditionMode(ui::Button&) {}
    virtual void onHitReturnInTraditionMode(ui::Button&) {}
    virtual void onHitExitInTraditionMode(ui::Button&) {}
    virtual void onHitChannelAddInTraditionMode(ui::Button&) {}
    virtual void onHitChannelSubInTraditionMode(ui::Button&) {}
    virtual void onHitConfirmInTraditionMode(ui::Button&) {}
    virtual void onHitUpInTraditionMode(ui::Button&) {}
    virtual void onHitDownInTraditionMode(ui::Button&) {}
    virtual void onHitLeftInTraditionMode(ui::Button&) {}
    virtual void onHitRightInTraditionMode(ui::Button&) {}
    virtual void onHitNum1InTraditionMode(ui::Button&) {}
    virtual void onHitNum2InTraditionMode(ui::Button&) {}
    virtual void onHitNum3InTraditionMode(ui::Button&) {}
    virtual void onHitNum4InTraditionMode(ui::Button&) {}
    virtual void onHitNum5InTraditionMode(ui::Button&) {}
    virtual void onHitNum6InTraditionMode(ui::Button&) {}
    virtual void onHitNum7InTraditionMode(ui::Button&) {}
    virtual void onHitNum8InTraditionMode(ui::Button&) {}
    virtual void onHitNum9InTraditionMode(ui::Button&) {}
    virtual void onHitNum0InTraditionMode(ui::Button&) {}
    virtual void onHitNumJInTraditionMode(ui::Button&) {}
    virtual void onHitNumXInTraditionMode(ui::Button&) {}
    virtual void onHitTvInTraditionMode(ui::Button&) {}
    virtual void onHitInformationInTraditionMode(ui::Button&) {}
    virtual void onHitEmailInTraditionMode(ui::Button&) {}
    virtual void onHitFavouriteInTraditionMode(ui::Button&) {}
    virtual void onHitRedInTraditionMode(ui::Button&) {}
    virtual void onHitGreenInTraditionMode(ui::Button&) {}
    virtual void onHitYellowInTraditionMode(ui::Button&) {}
    virtual void onHitBlueInTraditionMode(ui::Button&) {}
    virtual void onHitSendInTraditionMode(ui::Button&, const std::string& message) { (void)message; }
    virtual void onHitServiceAtomViewInTraditionMode(const std::string& url) { (void)url; }
};

class ZVRemoteTraditionModeView : public ui::View, public ui::TextViewDelegate {
public:
    using KeyReport = void (ZVRemoteTraditionModeDelegate::*)(ui::Button&);
    // One key of the pad: its report, its page (0 = the fixed bottom bar) and
    // frame there, its images and whether it is a shaped key.
    struct Key {
        const char* name;
        KeyReport report;
        int page;
        ui::Rect frame;
        const char* normalImage;
        const char* highlightedImage;
        bool shaped;
    };

    // How far typing raises the pad, and the gap between number rows.
    static double typingRaise();
    static double numberRowGap();

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVRemoteTraditionModeView"; }

    std::weak_ptr<ZVRemoteTraditionModeDelegate> delegateTraditionMode;
    void setDelegateTraditionMode(std::weak_ptr<ZVRemoteTraditionModeDelegate> d) {
        delegateTraditionMode = std::move(d);
    }

    std::shared_ptr<ui::TextView> tfMessage() const { return tfMessage_; }
    std::shared_ptr<ZVHitFirstUIScrollView> scrollView() const { return scroll_; }
    std::shared_ptr<ZVPageControl> pageControl() const { return pageControl_; }
    std::shared_ptr<ui::Button> cover() const { return cover_; }
    std::shared_ptr<ui::ImageView> imgvMessage() const { return imgvMessage_; }
    std::shared_ptr<ui::Button> sendButton() const { return send_; }
    // The key of that name ("Home", "Num7", "VolumeIncrease", …), nullptr when none.
    std::shared_ptr<ui::Button> button(const std::string& name) const;
    const std::vector<Key>& keys() const { return keys_; }
    const ui::Rect& rectFrameOrginal() const { return rectFrameOrginal_; }
    bool isRaised() const;

    void setAllAtomViews();

    // The service strip: the box's services as tiles, four a row. The key pad
    // does not place it on screen.
    void getServiceList();
    void refreshServiceScrollView(const std::vector<ZVBusinessInfoPtr>& services);
    void onHitServiceAtomView(ZVRemoteServiceAtomView& tile);
    const std::vector<ZVBusinessInfoPtr>& arrServiceShow() const { return arrServiceShow_; }
    std::shared_ptr<ui::ScrollView> serviceScrollView() const { return scrvService_; }
    void setTraditionModeViewImageAndColor();
    void hidekeyboardResumeFrame();
    void pageControlDidStopAtIndex(int index);

    void onHitButtonSend();

    // The text box and the pages.
    void textViewDidBeginEditing(ui::TextView&) override;
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;

    // A touch on the pad's own background ends typing.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    void buildKeys();
    void applyKeyImages();
    void report(KeyReport op, ui::Button& sender);

    ui::Rect rectFrameOrginal_;
    std::shared_ptr<ZVHitFirstUIScrollView> scroll_;
    std::vector<std::shared_ptr<ui::View>> pages_;
    std::shared_ptr<ZVPageControl> pageControl_;
    std::shared_ptr<ui::ImageView> padImage_, divider_;
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::ImageView> imgvMessage_;
    std::shared_ptr<ui::TextView> tfMessage_;
    std::shared_ptr<ui::Button> send_, cover_;
    std::vector<Key> keys_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::vector<ZVBusinessInfoPtr> arrServiceShow_;
    std::shared_ptr<ui::ScrollView> scrvService_;
};
