/*
 * Fetches a column's programmes page by page and shows them three to a row under a header of
 * choices. Portal calls run on the global queue and post their results to the main queue, where
 * the fields change. First pages, further pages and new choices all go through
 * tryToGetVodInfoList, which lets one request run at a time. Its replies gather in arrVodInfoShow,
 * and refreshArrayVodForCell cuts them into the rows the table reads. initWithNibName must come
 * before viewDidLoad, because it creates the header that viewDidLoad and every request use.
 */
#include "vodui/ZVVodViewController.h"

#include "foundation/ZVBackButton.h"
#include "foundation/ZVErrorUtil.h"
#include "foundation/ZVImageUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "vod/ZVVodUtil.h"
#include "vodui/VodUiTheme.h"
#include "vodui/ZVVodDetailViewController.h"

// VodTab sets neither flag, so backAction then leaves the selected tab alone.
ZVVodViewController::ZVVodViewController(std::string columnId, Opener opener, std::string title, std::string imageUrl)
    : curColumnId(std::move(columnId)),
      isCameInFromRecommand(opener == Opener::Recommand),
      isCameInFromBusiness(opener == Opener::Business),
      titleText(std::move(title)),
      titleImageUrl(std::move(imageUrl)) {}

std::shared_ptr<ZVVodViewController> ZVVodViewController::initWithColumnId(const std::string& columnId) {
    return ui::create<ZVVodViewController>(columnId, Opener::VodTab);
}

std::shared_ptr<ZVVodViewController> ZVVodViewController::initWithColumnIdInRecommandController(
    const std::string& columnId) {
    return ui::create<ZVVodViewController>(columnId, Opener::Recommand);
}

std::shared_ptr<ZVVodViewController> ZVVodViewController::initWithColumnIdInBusinessController(
    const std::string& columnId) {
    return ui::create<ZVVodViewController>(columnId, Opener::Business);
}

std::shared_ptr<ZVVodViewController> ZVVodViewController::initWithColumnIdAndTitleAndImageUrl(
    const std::string& columnId, const std::string& title, const std::string& titleImageUrl) {
    return ui::create<ZVVodViewController>(columnId, Opener::VodTab, title, titleImageUrl);
}

// The superview may hold the header longer than this controller lives, so it is detached here. The
// pointer is null if initWithNibName never ran.
ZVVodViewController::~ZVVodViewController() {
    if (vodHeaderView) vodHeaderView->removeFromSuperview();
}

// Needs a shared_ptr that already owns the object, so it cannot be called from the constructor or
// destructor.
std::shared_ptr<ZVVodViewController> ZVVodViewController::self() {
    return std::static_pointer_cast<ZVVodViewController>(shared_from_this());
}

void ZVVodViewController::initWithNibName() {
    ZVRefreshTableViewController::initWithNibName();
    arrVodInfoShow.clear();
    arrVodCategorys.clear();
    arrVodCellArrays.clear();
    // A throwaway cell supplies the row height, replacing the default in the header file.
    vodCellHeight = ui::create<ZVVodInfoCell>()->frame().size.height;
    categoryIdSelect.clear();
    yearSelect.clear();
    locationSelect = 0;
    vodHeaderView = ui::create<ZVVodControllerHeaderView>();
    if (titleText.empty() && titleImageUrl.empty()) return;
    // The column's own icon and name, the icon only when it is cached already.
    auto titleView = ui::create<ui::View>(ui::Rect(0, 0, 100, 25));
    auto icon = ui::create<ui::ImageView>(ui::Rect(0, 0, 25, 25));
    // A null result, whether from an empty address or an icon not cached, falls back to the
    // bundled picture.
    auto cached = titleImageUrl.empty() ? nullptr : ZVImageUtil::sharedSingleton()->getImageByUrl(titleImageUrl, false);
    icon->setImage(cached ? cached : vodui::image("vod_titleicon_movie.png"));
    titleView->addSubview(icon);
    auto label = ui::create<ui::Label>(ui::Rect(25, 0, 75, 25));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(vodui::color("color_title_txt_2"));
    label->setFont(ui::Font::withName("Helvetica-Bold", 18));
    label->setText(titleText);
    titleView->addSubview(label);
    navigationItem().setTitleView(titleView);
}

void ZVVodViewController::viewDidLoad() {
    isLoadingVods = false;
    auto root = view();
    const double screenHeight = ui::Application::shared().screenBounds().size.height;
    auto table = ui::create<ui::TableView>(ui::Rect(0, 0, root->bounds().size.width, screenHeight - 44 - 48 - 20));
    table->separatorStyle = 0;
    // The table is handed over before the base viewDidLoad runs, so the base class already has it
    // there.
    setVTableView(table);
    root->addSubview(table);
    ZVRefreshTableViewController::viewDidLoad();
    root->setBackgroundColor(vodui::color("bgcolor_1"));
    table->setBackgroundColor(vodui::color("bgcolor_1"));
    getVodCategoryList();
    vodHeaderView->delegateVodControllerHeader = std::shared_ptr<ZVVodControllerHeaderViewDelegate>(
        self(), static_cast<ZVVodControllerHeaderViewDelegate*>(this));
    std::weak_ptr<ZVVodViewController> weak = self();
    installBackButton(*this);
}

// Switches to the opener's tab first, 0 for Recommand and 3 for Business, then empties this tab's
// stack down to its root, so returning to the tab does not show the list again.
void ZVVodViewController::backAction() {
    if (auto tabs = tabBarController()) {
        if (isCameInFromRecommand) tabs->setSelectedIndex(0);
        if (isCameInFromBusiness) tabs->setSelectedIndex(3);
    }
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// The blocks hold the controller strongly, so it lives until the categories arrive. A null or
// empty list leaves arrVodCategorys as it was and passes no names to the header. Null entries are
// left out of the names but stay in arrVodCategorys, so other loops over it must check for them.
void ZVVodViewController::getVodCategoryList() {
    auto me = self();
    const std::string column = curColumnId;
    core::dispatch::global().async([me, column] {
        auto list = ZVVodUtil::sharedSingleton().getCategoryInfoList(column);
        core::dispatch::main().async([me, list] {
            std::vector<std::string> names;
            if (list && !list->empty()) {
                me->arrVodCategorys = *list;
                for (const auto& c : *list)
                    if (c) names.push_back(c->categoryName.value_or(""));
            }
            me->vodHeaderView->refreshTypeButtons(names);
            me->vodHeaderView->refreshLocationButtons({"大陆", "韩国", "美国", "英国", "日本", "港台", "法国", "其他"});
            me->vodHeaderView->refreshYearButtons({"2013", "2012", "2011", "2010", "2009", "2008", "2007", "2006"});
            if (me->vTableView()) me->vTableView()->reloadData();
        });
    });
}

// With refresh the request starts at 0, otherwise at the number of programmes received so far. For
// 45 programmes the ranges are 0/20, 20/40 and 40/60, and the last reply brings 5. The result is
// true even when a request is already running and no new one is sent.
bool ZVVodViewController::tryToGetVodInfoList(bool refresh) {
    if (isLoadingVods) return true;
    isLoadingVods = true;
    if (refresh) vodOffset = 0;
    // The choices are copied here so that the background block reads no fields the main queue may
    // change meanwhile.
    const long long sort = vodHeaderView->sortType;
    const long long start = vodOffset;
    std::weak_ptr<ZVVodViewController> weak = self();
    const std::string column = curColumnId, category = categoryIdSelect, year = yearSelect;
    const long long location = locationSelect;
    core::dispatch::global().async([weak, refresh, sort, start, column, category, year, location] {
        core::ErrorPtr error;
        auto page = ZVVodUtil::sharedSingleton().getProgramInfoList(
            column, category, start, start + kPageSize, std::string(), std::string(), sort, year, location, &error);
        core::dispatch::main().async([weak, refresh, page, error] {
            // Only a weak pointer is held during the request, so a closed list can be freed and
            // its late reply is ignored.
            auto s = weak.lock();
            if (!s) return;
            s->isLoadingVods = false;
            // The reply belongs to an outdated choice and is dropped, even if it is an error. Both
            // flags must be cleared before the nested call: with isLoadingVods still set it would
            // return at once and send nothing.
            if (s->choiceChangedWhileLoading_) {
                s->choiceChangedWhileLoading_ = false;
                s->tryToGetVodInfoList(true);
                return;
            }
            const int kind = ZVErrorUtil::handleNSError(error);
            if (kind == 0) {
                // The old programmes go only once a first page has arrived without error, so a
                // failed refresh leaves them on screen.
                if (s->vodOffset == 0) s->arrVodInfoShow.clear();
                if (page && !page->empty()) {
                    // A full page of 20 suggests there may be more. If the total is exactly 20,
                    // the next request comes back empty and the branch below ends the paging.
                    s->isMoreVodsOnServer = page->size() > 19;
                    s->arrVodInfoShow.insert(s->arrVodInfoShow.end(), page->begin(), page->end());
                    s->vodOffset += static_cast<long long>(page->size());
                } else {
                    s->isMoreVodsOnServer = false;
                }
                s->refreshArrayVodForCell(s->arrVodInfoShow);
            }
            // Called on success too, with kind 0.
            s->handleNetworkErrorAfterGetData(kind, refresh);
        });
    });
    return true;
}

// Rebuilds all rows from the whole list, since a new page may have to fill up a short last row.
// Twenty programmes give seven rows, the last with two; the min keeps that row from running past
// the end.
void ZVVodViewController::refreshArrayVodForCell(const std::vector<ZVVodInfoPtr>& list) {
    arrVodCellArrays.clear();
    for (size_t i = 0; i < list.size(); i += 3)
        arrVodCellArrays.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(i),
                                      list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), i + 3)));
}

// The button itself is ignored, because the request reads the header's sortType. During a load
// only the flag is set, so several quick choices lead to one repeated request.
void ZVVodViewController::onHitSortTypeButton(ui::Button&) {
    if (isLoadingVods) {
        choiceChangedWhileLoading_ = true;
        return;
    }
    tryToGetVodInfoList(true);
}

// heightForHeader reports the header's current frame height, so the table is reloaded to ask for
// it again.
void ZVVodViewController::onHitSelectShowOrHideButton(ui::Button&) {
    if (vTableView()) vTableView()->reloadData();
}

// Finds the id by the name shown, and the first match wins. A title that matches no category
// leaves the id empty.
void ZVVodViewController::onHitCategoryButton(const std::string& title) {
    categoryIdSelect.clear();
    for (const auto& c : arrVodCategorys) {
        if (c && c->categoryName == title) {
            categoryIdSelect = c->categoryID.value_or("");
            break;
        }
    }
    if (isLoadingVods) {
        choiceChangedWhileLoading_ = true;
        return;
    }
    tryToGetVodInfoList(true);
}

ui::TableViewCellPtr ZVVodViewController::createDataCell(ui::TableView& table, ui::IndexPath indexPath) {
    // The cast gives null both for an empty reuse queue and for a cell of another type; a new cell
    // is made in either case.
    auto cell = std::dynamic_pointer_cast<ZVVodInfoCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = ui::create<ZVVodInfoCell>(kCellIdentifier);
    cell->delegateVodInfoCell = std::shared_ptr<vodInfoCellDelegate>(self(), static_cast<vodInfoCellDelegate*>(this));
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    // The row is checked against the current rows, so an index beyond them yields a cell that is
    // not filled here.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(arrVodCellArrays.size()))
        cell->refreshCellWithVodInfoList(arrVodCellArrays[static_cast<size_t>(indexPath.row)]);
    return cell;
}

void ZVVodViewController::onHitVodInfoInCell(const ZVVodInfoPtr& info) {
    if (!info) return;
    if (auto nav = navigationController())
        nav->pushViewController(ZVVodDetailViewController::initWithProgram(info), true);
}
