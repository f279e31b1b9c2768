#pragma once
// The horizontal title strip: one title button per title (tag 100 + index)
// in its own scroll view, arrow buttons at both ends and a sliding selection
// marker. A user's tap that selects a new title is reported once the marker
// has slid there; selection made by code is never reported.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class ZVTopScrollSwitchView;

class ZVTopScrollSwitchDelegate {
public:
    virtual ~ZVTopScrollSwitchDelegate() = default;
    // (the strip, index = the tapped button's tag − 100)
    virtual void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& /*strip*/, int /*index*/) {}
};

class ZVTopScrollSwitchView : public ui::View {
public:
    static constexpr int kButtonTagBase = 100;
    static constexpr double kSelectDuration = 0.25;
    static constexpr double kArrowWidth = 20;
    static constexpr double kMinButtonWidth = 60;
    static constexpr double kButtonPadding = 20;
    static constexpr double kMarkerHeight = 3;
    static constexpr double kTitleFontSize = 15;

    static std::shared_ptr<ZVTopScrollSwitchView> initTopSwithWithTitleList(
        const std::optional<std::vector<std::string>>& titles, double viewWidth, double viewHeight,
        const std::shared_ptr<ZVTopScrollSwitchDelegate>& delegate);

    ZVTopScrollSwitchView() = default;
    ~ZVTopScrollSwitchView() override;
    void init() override;
    std::string className() const override { return "ZVTopScrollSwitchView"; }

    // Both rebuild the title buttons inside scrvSwitch and select the first without a report.
    void reloadTopSwitchWihtTitleList(const std::vector<std::string>& titles);
    void reloadTopSwitchWithTitleListNoTotalTab(const std::vector<std::string>& titles);
    // Slides the marker to that button and scrolls it into view; no report.
    // An index without a button does nothing.
    void setNameButtonSelectWithIndex(int index);

    int selectedIndex() const { return selected_; }
    const std::vector<std::string>& titles() const { return titles_; }
    std::shared_ptr<ui::Button> buttonAt(int index) const;

    std::weak_ptr<ZVTopScrollSwitchDelegate> delegate;
    std::shared_ptr<ui::ImageView> imgvBgAll;
    std::shared_ptr<ui::ImageView> imgvBgScrv;
    std::shared_ptr<ui::ImageView> imgvSelected;
    std::shared_ptr<ui::ScrollView> scrvSwitch;
    std::shared_ptr<ui::Button> btLeftArrow, btRightArrow;

private:
    void build(double width, double height);
    void rebuildButtons(const std::vector<std::string>& titles);
    void applyTheme();
    void onHitNameButton(ui::Button& button);
    void select(int index, bool animated, bool report);
    void scrollByPage(int direction);
    ui::Rect markerFrameFor(const ui::Button& button) const;

    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    int selected_ = -1;
};
