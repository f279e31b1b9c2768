#pragma once
// The earlier category bar of the live list: "全部" and the portal's
// categories as buttons in a scroll strip, the chosen one highlighted.
#include <memory>
#include <string>
#include <vector>

#include "live/ZVLiveCategory.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

class ZVLiveCategoryListViewDelegate {
public:
    virtual ~ZVLiveCategoryListViewDelegate() = default;
    virtual void onHitCategoryListViewButton(const ZVLiveCategoryPtr& /*category*/) {}
};

class ZVLiveCategoryListView : public ui::View {
public:
    static std::shared_ptr<ZVLiveCategoryListView> initWithLiveCategoryList(const std::vector<ZVLiveCategoryPtr>& list,
                                                                            double width, double height);
    using View::View;
    std::string className() const override { return "ZVLiveCategoryListView"; }
    void onHitCategoryButton(ui::Button& button);
    static int tagOf(const ZVLiveCategory& category);

    std::vector<ZVLiveCategoryPtr> arrCategorys;
    std::vector<std::shared_ptr<ui::Button>> arrButtons;
    std::shared_ptr<ui::ScrollView> scrvCategory;
    std::weak_ptr<ZVLiveCategoryListViewDelegate> delegateCategoryView;

private:
    void build();
};
