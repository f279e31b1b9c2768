/*
 * Runs a table whose rows are the subclass's data plus a trailing loader row while the server has
 * more. viewDidLoad builds the table, the loading view and the pull header, then asks for a
 * refresh. The subclass does the loading, and the outcome comes back through
 * handleNetworkErrorAfterGetData, which reloads the table or raises an alert. Scrolls that stop
 * near the end ask for the next page by the same route. Downloaded images reach the visible rows
 * while the screen is registered with ZVImageUtil, between appearing and disappearing.
 */
#include "shell/ZVRefreshTableViewController.h"

#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/ui/ImageView.h"

namespace {

// Separate reuse ids keep the loader cell, with its text and spinner, from being handed out as a
// data row.
constexpr const char* kLoaderCellId = "ZVRefreshLoaderCell";
constexpr const char* kDataCellId = "ZVRefreshDataCell";
constexpr const char* kLoadingText = "装载中...";

}  // namespace

// ---- the controller ---------------------------------------------------------------

void ZVRefreshTableViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    auto root = view();
    // The view keeps the screen's width (320 points on the phone, the design
    // width, and the tablet's own): screens laid out to the view's width fill
    // the tablet's screen instead of its left 320 points.
    if (root->bounds().size.width > 0) viewWidth_ = root->bounds().size.width;
    // A table set beforehand is kept with its own frame; otherwise one filling the root view is
    // made.
    if (!vTableView_) vTableView_ = ui::create<ui::TableView>(root->bounds());
    if (!vTableView_->superview()) root->addSubview(vTableView_);
    vTableView_->setBackgroundColor(ui::Color::black());

    // The pointers handed out below share this controller's ownership but point at its base
    // subobjects (shared_ptr's aliasing constructor), so no second owner count arises.
    auto self = sharedController();
    double w = vTableView_->frame().size.width;
    loading_ = ui::create<ui::View>(ui::Rect(0, kLoadingOffset, w, 40));
    loading_->setBackgroundColor(ui::Color::clear());
    auto spinner = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    spinner->setFrame(ui::Rect(w / 2 - 60, 10, 20, 20));
    spinner->startAnimating();
    loading_->addSubview(spinner);
    auto text = ui::create<ui::Label>(ui::Rect(w / 2 - 35, 10, 120, 20));
    text->setText(core::localized(kLoadingText));
    text->setTextColor(ui::Color::white(0.8));
    loading_->addSubview(text);
    loading_->setHidden(true);
    // As a subview of the table it scrolls with the rows; tryToGetDataFromServer brings it to the
    // front when showing it.
    vTableView_->addSubview(loading_);

    // Stays hidden until a load succeeds or an alert is dismissed; until then scrollViewDidScroll
    // passes nothing to it.
    header_ = ZVPullRefreshHeaderView::initWithTable(vTableView_);
    header_->setHidden(true);
    header_->delegate =
        std::shared_ptr<ZVPullRefreshHeaderDelegate>(self, static_cast<ZVPullRefreshHeaderDelegate*>(this));

    vTableView_->setDataSource(
        std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    vTableView_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    // Comes last because a started load shows loading_, and its outcome needs the header and the
    // data source in place.
    tryToGetDataFromServer(true);
}

std::shared_ptr<ZVImageUtilDownloadDelegate> ZVRefreshTableViewController::asImageListener() {
    return std::shared_ptr<ZVImageUtilDownloadDelegate>(sharedController(),
                                                        static_cast<ZVImageUtilDownloadDelegate*>(this));
}

void ZVRefreshTableViewController::viewWillAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillAppear(animated);
    // The flag pairs each add with one remove, even if appear or disappear calls repeat.
    if (!listening_) {
        ZVImageUtil::sharedSingleton()->addDelegate(asImageListener(), core::dispatch::main());
        listening_ = true;
    }
}

void ZVRefreshTableViewController::viewWillDisappear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillDisappear(animated);
    if (listening_) {
        // The cast gives the address of the same base subobject that asImageListener() registered;
        // with several bases it can differ from this.
        ZVImageUtil::sharedSingleton()->removeDelegate(static_cast<ZVImageUtilDownloadDelegate*>(this));
        listening_ = false;
    }
}

double ZVRefreshTableViewController::hightForTableView(ui::TableView&, ui::IndexPath) { return 44; }

ui::TableViewCellPtr ZVRefreshTableViewController::createDataCell(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell(kDataCellId);
    return cell ? cell : ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kDataCellId);
}

// The subclass's answer decides whether the loading view shows. isLoadingData() is not consulted
// here, so a call made during a load still reaches the subclass.
void ZVRefreshTableViewController::tryToGetDataFromServer(bool refresh) {
    bool started = refresh ? refreshNewDataFromServer() : continueGetDataFromServer();
    if (started && loading_) {
        loading_->setHidden(false);
        if (vTableView_) vTableView_->bringSubviewToFront(loading_);
    }
}

// Takes successes as well as failures: kind 0 means the data is in. Kinds other than 0, 2 and 4
// change nothing.
void ZVRefreshTableViewController::handleNetworkErrorAfterGetData(int kind, bool isRefresh) {
    switch (kind) {
    case 0:
        if (header_) {
            header_->setHidden(false);
            header_->refreshLastUpdatedDate();
            // A refresh may have left the header open, so it is told to close; a next-page load
            // leaves it as it is.
            if (isRefresh && vTableView_) header_->dataSourceDidFinishedLoading(*vTableView_);
        }
        if (loading_) loading_->setHidden(true);
        // Reload first: the image pass walks the visible rows and must see the new data.
        if (vTableView_) vTableView_->reloadData();
        reloadVisibleImages();
        break;
    case 2: showAlert("您当前网络无推荐视频", "确定"); break;
    case 4: showAlert("服务器暂时不可用，请稍后下拉“推荐”页面重试", "取消"); break;
    default: break;
    }
}

void ZVRefreshTableViewController::showAlert(const std::string& message, const std::string& button) {
    auto delegate =
        std::shared_ptr<ui::AlertViewDelegate>(sharedController(), static_cast<ui::AlertViewDelegate*>(this));
    // Kept so that didDismissWithButtonIndex can tell this alert from an earlier one it has
    // replaced.
    alert_ = ui::create<ui::AlertView>("提示", message, delegate, button);
    alert_->show();
}

void ZVRefreshTableViewController::didDismissWithButtonIndex(ui::AlertView& alert, int) {
    if (alert_.get() != &alert) return;
    alert_.reset();
    // Showing the header gives the user a way to retry by pulling, even when the very first load
    // failed.
    if (header_) header_->setHidden(false);
    if (loading_) loading_->setHidden(true);
}

int ZVRefreshTableViewController::numberOfRows(ui::TableView&, int) {
    // With 20 data rows and more on the server this is 21, and the loader sits at index 20, equal
    // to dataCount().
    return dataCount() + (isMoreDataOnServer() ? 1 : 0);
}

ui::TableViewCellPtr ZVRefreshTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row < dataCount()) return createDataCell(table, ip);
    auto cell = table.dequeueReusableCell(kLoaderCellId);
    // Text and spinner are set once, on creation; a dequeued loader cell still has them.
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kLoaderCellId);
        cell->setBackgroundColor(ui::Color::black());
        cell->textLabel()->setText(core::localized(kLoadingText));
        cell->textLabel()->setTextColor(ui::Color::white(0.8));
        auto spinner = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
        spinner->startAnimating();
        cell->setAccessoryView(spinner);
    }
    return cell;
}

std::optional<double> ZVRefreshTableViewController::heightForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row < dataCount()) return hightForTableView(table, ip);
    return kPagingRowHeight;
}

void ZVRefreshTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row < dataCount()) didSelectDataFor(table, ip);
}

void ZVRefreshTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (header_ && !header_->isHidden()) header_->scrollViewDidScroll(scrollView);
}

void ZVRefreshTableViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // A drag that goes on to coast is checked when it stops, in scrollViewDidEndDecelerating, so
    // one gesture asks once.
    if (!willDecelerate) loadMoreIfNearEnd(scrollView);
    if (header_) header_->scrollViewDidEndDragging(scrollView);
}

void ZVRefreshTableViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    loadMoreIfNearEnd(scrollView);
}

void ZVRefreshTableViewController::pullRefreshHeaderDidTriggerRefresh(ZVPullRefreshHeaderView&) {
    tryToGetDataFromServer(true);
}

bool ZVRefreshTableViewController::pullRefreshHeaderDataSourceIsLoading(ZVPullRefreshHeaderView&) {
    return isLoadingData();
}

void ZVRefreshTableViewController::loadMoreIfNearEnd(ui::ScrollView& scrollView) {
    // Height from the top of the visible area to the end of the content. With 980 points of
    // content in a 568-point table the limit is 668: offset 400 leaves 580 and loads, offset 200
    // leaves 780 and does not. Content shorter than the table passes too, so a short page can lead
    // straight on to the next.
    double below = scrollView.contentSize().height - scrollView.contentOffset().y;
    if (below <= scrollView.bounds().size.height + kLoadMoreDistance && isMoreDataOnServer())
        tryToGetDataFromServer(false);
}

void ZVRefreshTableViewController::reloadVisibleImages() {
    if (!vTableView_) return;
    for (const ui::IndexPath& ip : vTableView_->indexPathsForVisibleRows()) {
        if (ip.row >= dataCount()) continue;
        std::string url = imageUrlForRow(ip);
        if (url.empty()) continue;
        auto image = ZVImageUtil::sharedSingleton()->getImageByUrl(url, true);
        auto cell = vTableView_->cellForRow(ip);
        // Without a picture or a cell at this moment, the row keeps what it shows.
        if (image && cell) cell->imageView()->setImage(image);
    }
}

void ZVRefreshTableViewController::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // The empty check matters: rows without a picture answer "" and would otherwise match an empty
    // url.
    if (!vTableView_ || !image || url.empty()) return;
    for (const ui::IndexPath& ip : vTableView_->indexPathsForVisibleRows()) {
        // Matching by URL on arrival, not by a remembered row, keeps a late picture off a row
        // whose data has changed; visible rows sharing the URL each get it.
        if (ip.row >= dataCount() || imageUrlForRow(ip) != url) continue;
        if (auto cell = vTableView_->cellForRow(ip)) cell->imageView()->setImage(image);
    }
}
