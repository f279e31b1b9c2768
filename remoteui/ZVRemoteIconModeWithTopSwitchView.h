#pragma once
// The station page of the remote: the live channels as logo tiles, one page
// per channel category under a category strip. A tapped tile is reported to
// the delegate, which switches the box to that channel.
#include <memory>
#include <vector>

#include "foundation/ZVHitFirstUIScrollView.h"
#include "foundation/ZVTopScrollSwitchView.h"
#include "live/ZVLiveCategory.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "remoteui/ZVRemoteIconModeAtomView.h"

class ZVRemoteIconModeWithTopSwitchDelegate {
public:
    virtual ~ZVRemoteIconModeWithTopSwitchDelegate() = default;
    virtual void onHitLiveCategoryButton(const ZVLiveCategoryPtr& category) { (void)category; }
    virtual void onHitLiveIconInIconMode(const ZVLiveInfoWithCurrentEpgPtr& channel) { (void)channel; }
};

class ZVRemoteIconModeWithTopSwitchView : public ui::View,
                                          public ZVTopScrollSwitchDelegate,
                                          public ui::ScrollViewDelegate {
public:
    static constexpr double kViewCategoryHeight = 37;
    static constexpr int kPagingTag = 1234;

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVRemoteIconModeWithTopSwitchView"; }

    std::weak_ptr<ZVRemoteIconModeWithTopSwitchDelegate> delegateIconModeWithSwitch;
    void setDelegateIconModeWithSwitch(std::weak_ptr<ZVRemoteIconModeWithTopSwitchDelegate> d) {
        delegateIconModeWithSwitch = std::move(d);
    }

    void setIconModeViewImageAndColor();
    void refreshCategoryListView(const std::vector<ZVLiveCategoryPtr>& categories);
    void refreshAllChannelIconList(const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channels);
    void onHitChannelIcon(ZVRemoteIconModeAtomView& tile);
    // The press feedback's end, a second after the touch went down.
    void beginHitChannelIcon(ZVRemoteIconModeAtomView& tile);
    void setIconViewUnselect(ZVRemoteIconModeAtomView&) {}
    static constexpr double kUnselectDelay = 1.0;
    // How many unselects have run (they change nothing on screen).
    int unselectsRun() const { return unselectsRun_; }

    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void scrollViewWillBeginDragging(ui::ScrollView& sv) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& sv) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& sv) override;

    const std::vector<ZVLiveCategoryPtr>& arrCategorys() const { return arrCategorys_; }
    const std::vector<ZVLiveInfoWithCurrentEpgPtr>& arrLiveInfoList() const { return arrLiveInfoList_; }
    std::shared_ptr<ZVTopScrollSwitchView> viewCategory() const { return viewCategory_; }
    std::shared_ptr<ZVHitFirstUIScrollView> scrvChannelIcon() const { return scrvChannelIcon_; }
    // The page of a category index, nullptr when none.
    std::shared_ptr<ui::ScrollView> page(size_t index) const;
    // The tiles of a page, in order.
    std::vector<std::shared_ptr<ZVRemoteIconModeAtomView>> tiles(size_t index) const;

private:
    std::vector<ZVLiveCategoryPtr> arrCategorys_;
    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrLiveInfoList_;
    std::shared_ptr<ZVTopScrollSwitchView> viewCategory_;
    std::shared_ptr<ZVHitFirstUIScrollView> scrvChannelIcon_;
    std::vector<std::shared_ptr<ui::ScrollView>> pages_;
    double scrvChannelIconContentX_ = 0;
    int unselectsRun_ = 0;
};
