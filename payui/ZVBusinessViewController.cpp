/*
 * Fetches the services in the background, reduces and sorts them, cuts them into rows of three and
 * shows each row as a cell of squares. Refreshing and continuing both end in
 * tryToGetVodAndBusinessList, where isLoadingBusiness admits one request at a time, and the reply
 * is applied on the main queue. The flat list in arrBusinessForShow is split into
 * arrBusinessCellArrays, from which the table takes its rows, so the split must come before the
 * reload. Taps return through the cell's delegate methods and lead to the VOD tab, a service page
 * or the add page.
 */
#include "payui/ZVBusinessViewController.h"

#include <algorithm>

#include "foundation/ZVErrorUtil.h"
#include "foundation/ZVHitFirstUITableView.h"
#include "payui/ZVAddBusinessViewController.h"
#include "payui/ZVCertainBusinessViewController.h"
#include "payui/ZVPageParts.h"
#include "payui/ZVPayServices.h"
#include "platform/core/Dispatch.h"
#include "screens/ZVScreens.h"

using namespace zvpay;

std::shared_ptr<ZVBusinessViewController> ZVBusinessViewController::self() {
    return std::static_pointer_cast<ZVBusinessViewController>(shared_from_this());
}

void ZVBusinessViewController::init() {
    ZVUIViewController::init();
    tabBarItem().title = core::localized("业务");
    // The table is created before the view's size is known, so this frame is provisional;
    // viewDidLoad sets the real one from the view's bounds.
    setVTableView(ui::create<ZVHitFirstUITableView>(ui::Rect(0, 0, 320, 568 - 44 - 48 - 20)));
}

void ZVBusinessViewController::viewDidLoad() {
    auto table = vTableView();
    table->setFrame({0, 0, view()->bounds().size.width, view()->bounds().size.height - 44 - 48 - 20});
    table->separatorStyle = 0;
    // The base's set-up starts the first load through refreshNewDataFromServer;
    // its completion alone clears isLoadingBusiness, so a pull meanwhile
    // starts no second load.
    ZVUIViewController::viewDidLoad();
    setCurControllerImageAndColor();
    doNum = 1;
}

void ZVBusinessViewController::viewWillAppear(bool animated) {
    ZVUIViewController::viewWillAppear(animated);
    // viewDidLoad has already started a load and left doNum at 1, so the first appearance only
    // moves it to 2. Every later appearance refreshes the list.
    if (doNum == 1) {
        doNum = 2;
        return;
    }
    refreshNewDataFromServer();
}

void ZVBusinessViewController::setCurControllerImageAndColor() {
    view()->setBackgroundColor(themeColor("bgcolor_1"));
    if (auto t = vTableView()) t->setBackgroundColor(themeColor("bgcolor_1"));
}

void ZVBusinessViewController::refreshThemeElement() {
    ZVUIViewController::refreshThemeElement();
    // Without a loaded view there is nothing to recolour yet; viewDidLoad applies the colours
    // itself.
    if (!isViewLoaded()) return;
    setCurControllerImageAndColor();
    if (auto nav = navigationController()) nav->popToViewController(self(), false);
    // The cells fetch their themed images while they are being filled, so only a reload brings the
    // new ones in.
    if (auto t = vTableView()) t->reloadData();
}

ui::TableViewCellPtr ZVBusinessViewController::createDataCell(ui::TableView& table, ui::IndexPath indexPath) {
    std::shared_ptr<ZVBusinessSquareViewCell> cell =
        std::dynamic_pointer_cast<ZVBusinessSquareViewCell>(table.dequeueReusableCell("ProgramCellIdentifier"));
    // The delegate and selection style are set once, at creation; the refresh below replaces the
    // rules and squares but leaves these alone.
    if (!cell) {
        cell = ZVBusinessSquareViewCell::initWithCellHeight(kBusinessCellHeight);
        cell->delegate = self();
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    // A row outside the current data leaves the cell unfilled. The check for a negative row
    // matters because the cast to size_t would turn it into a huge index.
    if (indexPath.row >= 0 && indexPath.row < dataCount())
        cell->refreshCellWithBusinessList(arrBusinessCellArrays[static_cast<size_t>(indexPath.row)]);
    return cell;
}

std::vector<ZVBusinessInfoItemPtr> ZVBusinessViewController::servicesForShow(std::vector<ZVBusinessInfoItemPtr> list) {
    // Null entries must go before the sort, whose comparison dereferences both sides. Only the
    // statuses "1" and "2" remain.
    std::erase_if(list, [](const ZVBusinessInfoItemPtr& i) { return !i || (i->status != "2" && i->status != "1"); });
    std::stable_sort(list.begin(), list.end(), [](const ZVBusinessInfoItemPtr& a, const ZVBusinessInfoItemPtr& b) {
        return a->serviceSort < b->serviceSort;
    });
    // Added after the sort so that no serviceSort can move it from the end. It is there even when
    // no service is left, so the tab then shows one row with the add square alone.
    list.push_back(std::make_shared<ZVBusinessInfoItem>());
    return list;
}

bool ZVBusinessViewController::tryToGetVodAndBusinessList(bool refresh) {
    // True means that a load is under way, whether started now or earlier; it says nothing about
    // how it ends.
    if (isLoadingBusiness) return true;
    isLoadingBusiness = true;
    // Only a weak pointer travels with the request, so a slow reply does not keep a closed page
    // alive. It is locked on the main queue alone, where the page's members are changed.
    std::weak_ptr<ZVBusinessViewController> weak = self();
    core::dispatch::global().async([weak, refresh] {
        core::ErrorPtr error;
        auto services = ZVPayServices::shared()->getServicesInfoList(&error);
        core::dispatch::main().async([weak, refresh, services = std::move(services), error] {
            auto s = weak.lock();
            if (!s) return;
            const int kind = ZVErrorUtil::handleNSError(error);
            // Any failed request keeps what is shown; only a reply replaces it.
            if (!error) {
                // A reply without a list and without an error counts as an empty list, and the add
                // square is then all that is shown.
                s->arrBusinessForShow = servicesForShow(services.value_or(std::vector<ZVBusinessInfoItemPtr>()));
                s->refreshArrayBusinessForCell(s->arrBusinessForShow);
                if (auto t = s->vTableView()) t->reloadData();
            }
            // Cleared before the base handles the result, so isLoadingData already answers false
            // should it ask.
            s->isLoadingBusiness = false;
            s->handleNetworkErrorAfterGetData(kind, refresh);
        });
    });
    return true;
}

void ZVBusinessViewController::refreshArrayBusinessForCell(const std::vector<ZVBusinessInfoItemPtr>& list) {
    arrBusinessCellArrays.clear();
    // Seven entries become rows of 3, 3 and 1, with the min keeping the last row inside the list.
    // The step must not exceed the cell's perCategoryOneCell, since a longer row would show no
    // squares.
    for (size_t offset = 0; offset < list.size(); offset += 3)
        arrBusinessCellArrays.emplace_back(list.begin() + static_cast<long>(offset),
                                           list.begin() + static_cast<long>(std::min(offset + 3, list.size())));
}

// For "page?columnId=12&columnName=教育" the pieces are "page?columnId=12" and "columnName=教育",
// giving the id "12" and the name "教育". The id may start anywhere in its piece, the name only at
// the beginning of one. Values are taken as written, without decoding, and a later match replaces
// an earlier one.
ZVBusinessViewController::Column ZVBusinessViewController::columnOf(const std::string& serviceURL) {
    Column column;
    size_t start = 0;
    // The last piece puts start one past the size, which ends the loop. An empty address is a
    // single empty piece and leaves both fields unset.
    while (start <= serviceURL.size()) {
        size_t end = serviceURL.find('&', start);
        if (end == std::string::npos) end = serviceURL.size();
        const std::string piece = serviceURL.substr(start, end - start);
        if (size_t at = piece.find("columnId="); at != std::string::npos) column.id = piece.substr(at + 9);
        if (piece.rfind("columnName=", 0) == 0) column.name = piece.substr(11);
        start = end + 1;
    }
    return column;
}

void ZVBusinessViewController::onHitBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr& item) {
    if (!item) return;
    const std::string url = item->serviceURL.value_or("");
    const Column column = columnOf(url);
    // An address without a column name leaves the optional empty, which never equals the constant,
    // so it goes on to the service page.
    if (column.name == kEducationColumn) {
        if (auto tabs = tabBarController()) {
            tabs->setSelectedIndex(2);
            // Without an id the VOD tab is still selected, only no column is opened; in both cases
            // no service page is pushed.
            if (column.id) ZVScreens::open().vodColumn(*column.id, ZVVodColumnFrom::Business);
        }
        return;
    }
    if (auto nav = navigationController())
        nav->pushViewController(ZVCertainBusinessViewController::initWithPorgramUrl(url), true);
}

void ZVBusinessViewController::onHitAddBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr&) {
    // The record is ignored, as the add square has none to give.
    if (auto nav = navigationController()) nav->pushViewController(ui::create<ZVAddBusinessViewController>(), true);
}
