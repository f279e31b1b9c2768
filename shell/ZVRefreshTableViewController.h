#pragma once
// The base of the paged table screens: a loader row while the server has
// more, loading the next page when a drag comes to rest near the end, pull to
// refresh, and the error alerts by kind. Subclasses answer the template
// operations and set vTableView (setVTableView) before this viewDidLoad runs.
#include <memory>
#include <optional>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "foundation/ZVPullRefreshHeaderView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "shell/ZVLogoAndRemoteViewController.h"

class ZVRefreshTableViewController : public ZVLogoAndRemoteViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::AlertViewDelegate,
                                     public ZVImageUtilDownloadDelegate,
                                     public ZVPullRefreshHeaderDelegate {
public:
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;

    static constexpr double kLoadingOffset = 120;
    static constexpr double kPagingRowHeight = 100;
    static constexpr double kViewWidth = 320;
    // How close to the end (below the visible area) a resting drag loads the next page.
    static constexpr double kLoadMoreDistance = 100;

    std::shared_ptr<ui::TableView> vTableView() const { return vTableView_; }
    void setVTableView(std::shared_ptr<ui::TableView> table) { vTableView_ = std::move(table); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- template operations ----
    virtual int dataCount() { return 0; }
    virtual bool isMoreDataOnServer() { return false; }
    virtual bool isLoadingData() { return false; }
    virtual double hightForTableView(ui::TableView& table, ui::IndexPath indexPath);
    virtual ui::TableViewCellPtr createDataCell(ui::TableView& table, ui::IndexPath indexPath);
    virtual void didSelectDataFor(ui::TableView& /*table*/, ui::IndexPath /*indexPath*/) {}
    // Both answer whether a load started.
    virtual bool refreshNewDataFromServer() { return false; }
    virtual bool continueGetDataFromServer() { return false; }
    // The image URL a data row shows, so downloaded images reach it ("" for none).
    virtual std::string imageUrlForRow(ui::IndexPath /*indexPath*/) { return {}; }

    void tryToGetDataFromServer(bool refresh);
    // `kind` is what ZVErrorUtil::handleNSError gave for the load's error.
    void handleNetworkErrorAfterGetData(int kind, bool isRefresh);

    std::shared_ptr<ZVPullRefreshHeaderView> refreshHeaderView() const { return header_; }
    std::shared_ptr<ui::View> loadingView() const { return loading_; }
    std::shared_ptr<ui::AlertView> errorAlert() const { return alert_; }
    double viewWidth() const { return viewWidth_; }

    // ---- table ----
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // ---- pull to refresh ----
    void pullRefreshHeaderDidTriggerRefresh(ZVPullRefreshHeaderView& header) override;
    bool pullRefreshHeaderDataSourceIsLoading(ZVPullRefreshHeaderView& header) override;

    // ---- alerts and images ----
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override;
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

private:
    void loadMoreIfNearEnd(ui::ScrollView& scrollView);
    void showAlert(const std::string& message, const std::string& button);
    void reloadVisibleImages();
    std::shared_ptr<ZVImageUtilDownloadDelegate> asImageListener();

    std::shared_ptr<ui::TableView> vTableView_;
    std::shared_ptr<ZVPullRefreshHeaderView> header_;
    std::shared_ptr<ui::View> loading_;
    std::shared_ptr<ui::AlertView> alert_;
    double viewWidth_ = kViewWidth;
    bool listening_ = false;
};
