#pragma once
// A horizontal bar of category tabs ("全部" first) between "<" and ">"; a tap
// selects a tab and reports its category.
#include <memory>
#include <string>
#include <vector>

#include "home/ZVSearchModels.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class ZVSearchVodCategoryViewDelegate {
public:
    virtual ~ZVSearchVodCategoryViewDelegate() = default;
    virtual void onHitVodCategoryListViewButton(const ZVSearchCategoryPtr& category) { (void)category; }
};

class ZVSearchVodCategoryHeaderView : public ui::View {
public:
    static constexpr double kArrowWidth = 35;

    // The "all" tab (subId "0") and then the categories, in order.
    static std::shared_ptr<ZVSearchVodCategoryHeaderView> initWithVodCategoryList(
        const std::vector<ZVSearchCategoryPtr>* categories, double width, double height);

    using ui::View::View;
    std::string className() const override { return "ZVSearchVodCategoryHeaderView"; }
    void init() override;

    void onHitCategoryButton(const ui::Button& button);

    const std::vector<ZVSearchCategoryPtr>& arrCategorys() const { return arrCategorys_; }
    const std::vector<std::shared_ptr<ui::Button>>& arrButtons() const { return arrButtons_; }
    std::shared_ptr<ui::ScrollView> scrvCategory() const { return scrvCategory_; }
    std::weak_ptr<ZVSearchVodCategoryViewDelegate> delegateVodCategoryView;

private:
    std::vector<ZVSearchCategoryPtr> arrCategorys_;
    std::vector<std::shared_ptr<ui::Button>> arrButtons_;
    std::shared_ptr<ui::ScrollView> scrvCategory_;
};
