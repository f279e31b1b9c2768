#pragma once
// The pull-to-refresh header that sits above a table's top. The table's
// owner forwards its scroll and end-of-drag events; a drag released beyond
// the pull height while nothing loads asks the delegate to refresh and holds
// the header open until the owner says the load has finished.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class ZVPullRefreshHeaderView;

class ZVPullRefreshHeaderDelegate {
public:
    virtual ~ZVPullRefreshHeaderDelegate() = default;
    virtual void pullRefreshHeaderDidTriggerRefresh(ZVPullRefreshHeaderView&) {}
    virtual bool pullRefreshHeaderDataSourceIsLoading(ZVPullRefreshHeaderView&) { return false; }
};

class ZVPullRefreshHeaderView : public ui::View {
public:
    enum class State { Normal, Pulling, Loading };
    static constexpr double kPullHeight = 65;

    // Framed just above the table's content: (0, −height, width, height).
    static std::shared_ptr<ZVPullRefreshHeaderView> initWithTable(const std::shared_ptr<ui::ScrollView>& table);

    using View::View;
    void init() override;
    std::string className() const override { return "ZVPullRefreshHeaderView"; }

    void scrollViewDidScroll(ui::ScrollView& scrollView);
    void scrollViewDidEndDragging(ui::ScrollView& scrollView);
    // Closes the header after a load.
    void dataSourceDidFinishedLoading(ui::ScrollView& scrollView);
    // Stamps now (the wall clock) as the last update.
    void refreshLastUpdatedDate();

    State state() const { return state_; }
    std::optional<double> lastUpdated() const { return lastUpdated_; }
    std::weak_ptr<ZVPullRefreshHeaderDelegate> delegate;

    std::shared_ptr<ui::Label> statusLabel, lastUpdatedLabel;
    std::shared_ptr<ui::ActivityIndicatorView> activityView;

private:
    void setState(State s);
    bool sourceIsLoading();
    State state_ = State::Normal;
    std::optional<double> lastUpdated_;
};
