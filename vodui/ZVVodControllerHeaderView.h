/*
 * Declares a view that keeps rows of buttons beside lists of titles, and an interface through
 * which another object can hear of taps. Sort and expand taps are passed on as button objects, the
 * other choices as titles. The view is also the delegate of a scroll strip, which names the tapped
 * entry by its index.
 */
#pragma once
// The header of a column's programme list: the sort bar ("最新", "最热" and
// the hidden "最多播放"), the "分类" button that expands the header by the
// category strip, and the region and year rows that are built but not shown.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVTopScrollSwitchView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

// The handlers have empty bodies, so an implementer overrides just the ones it needs.
class ZVVodControllerHeaderViewDelegate {
public:
    virtual ~ZVVodControllerHeaderViewDelegate() = default;
    virtual void onHitSortTypeButton(ui::Button& /*button*/) {}
    virtual void onHitSelectShowOrHideButton(ui::Button& /*button*/) {}
    virtual void onHitCategoryButton(const std::string& /*title*/) {}
    virtual void onHitLocationButton(const std::string& /*title*/) {}
    // Overrides must repeat this exact capitalisation; a differently spelled method is a separate
    // function, and the empty body here would run instead.
    virtual void onHItYearButton(const std::string& /*title*/) {}
};

class ZVVodControllerHeaderView : public ui::View, public ZVTopScrollSwitchDelegate {
public:
    static constexpr const char* kSortPreference = "sort_type_select_by_user";
    static constexpr double kAnimationDuration = 0.3;

    static std::shared_ptr<ZVVodControllerHeaderView> sharedSingleton();

    using View::View;
    ~ZVVodControllerHeaderView() override;
    std::string className() const override { return "ZVVodControllerHeaderView"; }
    void init() override;

    void onHitSortButton(ui::Button& button);
    void onHitSelectButton(ui::Button& button);
    void refreshTypeButtons(const std::vector<std::string>& names);
    void onHitOneTypeButton(ui::Button& button);
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void refreshLocationButtons(const std::vector<std::string>& names);
    void onHitOneLocationButton(ui::Button& button);
    void refreshYearButtons(const std::vector<std::string>& years);
    void onHitOneYearButton(ui::Button& button);

    int sortType = 0;
    // Held weakly, so the view does not keep its delegate alive; lock it and test the result
    // before each call.
    std::weak_ptr<ZVVodControllerHeaderViewDelegate> delegateVodControllerHeader;

    std::vector<std::shared_ptr<ui::Button>> arrSrotTypeButtons;
    std::vector<std::string> arrTypes, arrLocations, arrYears;
    std::vector<std::shared_ptr<ui::Button>> arrTypeButtons, arrLocationButtons, arrYearButtons;
    double labSortByHeight = 37;
    double viewShowAllHeight = 120;
    double spaceInButton = 15;
    double switcherHeight = 34;
    // The view pointers from here on start out null, since the inherited constructors assign none
    // of them.
    std::shared_ptr<ui::ImageView> imgvSortBar;
    std::shared_ptr<ui::Button> btSelect;
    std::shared_ptr<ui::ScrollView> scrvType, scrvLocation, scrvYear;
    std::shared_ptr<ui::View> viewHideen;
    std::shared_ptr<ZVTopScrollSwitchView> viewSwipeSwitcher;

private:
    // The member pointer lets one routine fill different rows, each with its own tap handler.
    void fillRow(std::vector<std::shared_ptr<ui::Button>>& buttons, std::vector<std::string>& titles,
                 ui::ScrollView& row, const std::vector<std::string>& names,
                 void (ZVVodControllerHeaderView::*hit)(ui::Button&));
    static void selectAlone(std::vector<std::shared_ptr<ui::Button>>& buttons, ui::Button& button);
};
