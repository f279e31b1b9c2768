#pragma once
// The first station page of the remote: category buttons in a grey header
// over all channels as logo tiles, four a row. The page with a category strip
// and one page per category took its place; this one is kept as it was.
#include <memory>
#include <string>
#include <vector>

#include "live/ZVLiveCategory.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "remoteui/ZVRemoteIconModeAtomView.h"

class ZVRemoteIconModeDelegate {
public:
    virtual ~ZVRemoteIconModeDelegate() = default;
    virtual void onHitLiveCategoryButton(const ZVLiveCategoryPtr& category) { (void)category; }
    virtual void onHitLiveIconInIconMode(const ZVLiveInfoWithCurrentEpgPtr& channel) { (void)channel; }
};

class ZVRemoteIconModeView : public ui::View {
public:
    static constexpr double kHeaderHeight = 42;
    static constexpr double kArrowWidth = 35;
    static constexpr double kInset = 6;
    static constexpr double kButtonTop = 3.25;
    static constexpr double kButtonPadding = 40;

    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVRemoteIconModeView"; }

    std::weak_ptr<ZVRemoteIconModeDelegate> delegateIconMode;

    // The first category stays; the given ones follow it, one button each.
    void refreshCategoryListView(const std::vector<ZVLiveCategoryPtr>& categories);
    void onHitCategoryButton(ui::Button& button);
    // Every channel as a tile, unfiltered.
    void refreshChannelIconList(const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channels);
    void onHitChannelIcon(ZVRemoteIconModeAtomView& tile);
    void beginHitChannelIcon(ZVRemoteIconModeAtomView& tile);

    const std::vector<ZVLiveCategoryPtr>& arrCategorys() const { return arrCategorys_; }
    std::shared_ptr<ui::ScrollView> scrvCategory() const { return scrvCategory_; }
    std::shared_ptr<ui::ScrollView> scrvChannel() const { return scrvChannel_; }
    std::vector<std::shared_ptr<ui::Button>> categoryButtons() const;
    std::vector<std::shared_ptr<ZVRemoteIconModeAtomView>> tiles() const;

private:
    std::vector<ZVLiveCategoryPtr> arrCategorys_;
    std::shared_ptr<ui::ScrollView> scrvCategory_, scrvChannel_;
};
