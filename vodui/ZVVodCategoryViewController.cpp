/*
 * Loads the operator's columns and the partner sites together, cuts both lists into rows of three
 * and shows them as the two sections of one table. tryToGetLiveAndEpgList fetches on the global
 * queue and changes the members on the main queue. The flat lists hold what was loaded, while the
 * row arrays are derived from them and must be rebuilt whenever a flat list changes. A tile tap
 * comes back through the cell delegates and ends in push, as do the calls from other screens.
 */
#include "vodui/ZVVodCategoryViewController.h"

#include <algorithm>

#include "foundation/ZVErrorUtil.h"
#include "foundation/ZVHitFirstUITableView.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "vod/ZVVodUtil.h"
#include "vodui/VodUiTheme.h"
#include "vodui/ZVVodServiceViewController.h"
#include "vodui/ZVVodViewController.h"

namespace {
// Cuts a list into rows in its own order; the last row takes what is left. Seven entries give rows
// of 3, 3 and 1, and an empty list gives no rows at all. std::min keeps the end of the last slice
// inside the list.
template <class T>
std::vector<std::vector<T>> rowsOfThree(const std::vector<T>& list) {
    std::vector<std::vector<T>> rows;
    for (size_t i = 0; i < list.size(); i += 3)
        rows.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(i),
                          list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), i + 3)));
    return rows;
}
}  // namespace

std::shared_ptr<ZVVodCategoryViewController> ZVVodCategoryViewController::self() {
    return std::static_pointer_cast<ZVVodCategoryViewController>(shared_from_this());
}

void ZVVodCategoryViewController::initWithNibName() {
    ZVUIViewController::initWithNibName();
    arrVodCategory.clear();
    arrVodService.clear();
    arrColumnCellArrays.clear();
    arrServiceCellArrays.clear();
    VodCategoryCellHeight = 107;
}

void ZVVodCategoryViewController::viewDidLoad() {
    auto root = view();
    const double screenHeight = ui::Application::shared().screenBounds().size.height;
    // The table gets the screen height less 112 for the bars around it, so a screen 568 high
    // leaves 456.
    auto table =
        ui::create<ZVHitFirstUITableView>(ui::Rect(0, 0, root->bounds().size.width, screenHeight - 44 - 48 - 20));
    // No separators from the table, because the cells draw their own split lines.
    table->separatorStyle = 0;
    setVTableView(table);
    root->addSubview(table);
    ZVUIViewController::viewDidLoad();
    setCurControllerImageAndColor();
}

void ZVVodCategoryViewController::setCurControllerImageAndColor() {
    view()->setBackgroundColor(vodui::color("bgcolor_1"));
    if (vTableView()) vTableView()->setBackgroundColor(vodui::color("bgcolor_1"));
}

// Open screens are popped without animation, then the rows are reloaded. The reload matters
// because tiles and headers read their theme colours and pictures only when they are built.
void ZVVodCategoryViewController::refreshThemeElement() {
    ZVUIViewController::refreshThemeElement();
    if (!isViewLoaded()) return;
    setCurControllerImageAndColor();
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    if (vTableView()) vTableView()->reloadData();
}

bool ZVVodCategoryViewController::tryToGetLiveAndEpgList(bool refresh) {
    // A call during a running load starts nothing and still answers true. The flag has no lock and
    // is cleared on the main queue, so calls belong on that queue too.
    if (isLoadingVodCategory) return true;
    isLoadingVodCategory = true;
    // A refresh only resets the offsets here. The old entries stay on screen until new ones
    // arrive, and an offset of 0 then tells the main-queue block to replace them instead of
    // appending.
    if (refresh) VodCategoryOffset = VodServiceOffset = 0;
    // The weak pointer lets the screen go away during the fetch; the result is then dropped.
    std::weak_ptr<ZVVodCategoryViewController> weak = self();
    core::dispatch::global().async([weak, refresh] {
        core::ErrorPtr columnError, serviceError;
        auto& vod = ZVVodUtil::sharedSingleton();
        auto columns = vod.getColumnInfoList(&columnError);
        auto services = vod.getVodServicesList(&serviceError);
        core::dispatch::main().async([weak, refresh, columns, services, columnError, serviceError] {
            auto s = weak.lock();
            if (!s) return;
            // The two results are handled apart, so a failure of one list leaves its old entries
            // in place and does not stop the other from being shown.
            const int columnKind = ZVErrorUtil::handleNSError(columnError);
            if (columnKind == 0) {
                // A successful but empty answer does not clear the list. After a refresh the
                // offset then stays at 0, so the next answer with entries still replaces the old
                // ones.
                if (columns && !columns->empty()) {
                    if (s->VodCategoryOffset == 0) s->arrVodCategory.clear();
                    // Twenty or more entries in one answer count as a sign of more on the server:
                    // 19 gives false, 20 gives true.
                    s->isMoreVodCategoryOnServer = columns->size() > 19;
                    s->arrVodCategory.insert(s->arrVodCategory.end(), columns->begin(), columns->end());
                    s->VodCategoryOffset += static_cast<long long>(columns->size());
                } else {
                    s->isMoreVodCategoryOnServer = false;
                }
                s->refreshArrayColumnForCell(s->arrVodCategory);
                if (s->vTableView()) s->vTableView()->reloadData();
            }
            if (ZVErrorUtil::handleNSError(serviceError) == 0) {
                if (services && !services->empty()) {
                    auto sorted = *services;
                    // Sites are ordered by ascending serviceSort, with a null entry counted as 0.
                    // The sort is stable, so sites with equal values keep the order of the answer.
                    std::stable_sort(sorted.begin(), sorted.end(),
                                     [](const ZVVodServicePtr& a, const ZVVodServicePtr& b) {
                                         return (a ? a->serviceSort : 0) < (b ? b->serviceSort : 0);
                                     });
                    if (s->VodServiceOffset == 0) s->arrVodService.clear();
                    s->isMoreVodServiceOnServer = sorted.size() > 19;
                    s->arrVodService.insert(s->arrVodService.end(), sorted.begin(), sorted.end());
                    s->VodServiceOffset += static_cast<long long>(sorted.size());
                } else {
                    s->isMoreVodServiceOnServer = false;
                }
                s->refreshArrayServiceForCell(s->arrVodService);
                if (s->vTableView()) s->vTableView()->reloadData();
            }
            // Cleared before the error handling, so that isLoadingData() already answers false
            // there. The kind passed on is that of the column load.
            s->isLoadingVodCategory = false;
            s->handleNetworkErrorAfterGetData(columnKind, refresh);
        });
    });
    return true;
}

void ZVVodCategoryViewController::refreshArrayColumnForCell(const std::vector<ZVVodColumnPtr>& list) {
    arrColumnCellArrays = rowsOfThree(list);
}

void ZVVodCategoryViewController::refreshArrayServiceForCell(const std::vector<ZVVodServicePtr>& list) {
    arrServiceCellArrays = rowsOfThree(list);
}

// Counts rows of tiles, not entries: seven columns make three table rows.
int ZVVodCategoryViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return static_cast<int>(arrColumnCellArrays.size());
    if (section == 1) return static_cast<int>(arrServiceCellArrays.size());
    return 0;
}

std::shared_ptr<ui::View> ZVVodCategoryViewController::viewForHeader(ui::TableView&, int section) {
    auto header = ui::create<ui::ImageView>(ui::Rect(0, 0, view()->bounds().size.width, kHeaderHeight));
    header->setImage(vodui::image("commen_bottombanner_bg.png"));
    auto label = ui::create<ui::Label>(ui::Rect(10, 0, 100, kHeaderHeight));
    label->setTextColor(vodui::color("textcolor_10"));
    label->setBackgroundColor(ui::Color::clear());
    label->setText(vodui::text(section == 0 ? "广电视频" : "视频网站"));
    header->addSubview(label);
    return header;
}

ui::TableViewCellPtr ZVVodCategoryViewController::createDataCell(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        auto cell =
            std::dynamic_pointer_cast<ZVVodCategorySquareCell>(table.dequeueReusableCell(kColumnCellIdentifier));
        // The two sections use different reuse identifiers, so a column row is never refilled as a
        // site row. The delegate and selection style are set once, when the cell is created, and
        // stay with it through reuse.
        if (!cell) {
            cell = ui::create<ZVVodCategorySquareCell>(VodCategoryCellHeight, kColumnCellIdentifier);
            // This shared_ptr shares ownership with self() but points at the delegate base. The
            // cell keeps it as a weak_ptr, so cell and controller do not hold each other alive.
            cell->delegateVodCategorySquareCell = std::shared_ptr<ZVVodCategorySquareCellDelegate>(
                self(), static_cast<ZVVodCategorySquareCellDelegate*>(this));
            cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        }
        // A row outside the array leaves the cell's content as it was instead of reading past the
        // end.
        if (ip.row >= 0 && ip.row < static_cast<int>(arrColumnCellArrays.size()))
            cell->refreshCellWithColumnfoList(arrColumnCellArrays[static_cast<size_t>(ip.row)]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZVVodServiceViewCell>(table.dequeueReusableCell(kServiceCellIdentifier));
    if (!cell) {
        cell = ui::create<ZVVodServiceViewCell>(VodCategoryCellHeight, kServiceCellIdentifier);
        cell->delegateServiceCell =
            std::shared_ptr<ZVVodServiceCellDelegate>(self(), static_cast<ZVVodServiceCellDelegate*>(this));
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    if (ip.row >= 0 && ip.row < static_cast<int>(arrServiceCellArrays.size()))
        cell->refreshCellWithServiceList(arrServiceCellArrays[static_cast<size_t>(ip.row)]);
    return cell;
}

// Without a navigation controller the new screen is simply dropped.
void ZVVodCategoryViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void ZVVodCategoryViewController::pushZVVodViewControllerWithColumnId(const std::string& columnId) {
    push(ZVVodViewController::initWithColumnId(columnId));
}

void ZVVodCategoryViewController::pushZVVodViewControllerWithColumnIdFromCommandController(
    const std::string& columnId) {
    push(ZVVodViewController::initWithColumnIdInRecommandController(columnId));
}

void ZVVodCategoryViewController::pushZVVodViewControllerWithColumnIdFromBusinessController(
    const std::optional<std::string>& columnId) {
    // The dereferenced value is a plain string, so this picks the string overload and does not
    // call itself again.
    if (columnId) pushZVVodViewControllerWithColumnIdFromBusinessController(*columnId);
}

void ZVVodCategoryViewController::pushZVVodViewControllerWithColumnIdFromBusinessController(
    const std::string& columnId) {
    push(ZVVodViewController::initWithColumnIdInBusinessController(columnId));
}

void ZVVodCategoryViewController::onHitCategorySquareInCategoryCell(const ZVVodColumnPtr& column) {
    if (!column) return;
    // Missing fields become empty strings, so a column without a name or picture still opens its
    // list.
    push(ZVVodViewController::initWithColumnIdAndTitleAndImageUrl(
        column->columnID.value_or(""), column->columnName.value_or(""), column->imageUrl.value_or("")));
}

void ZVVodCategoryViewController::onHitServiceSquareInCell(const ZVVodServicePtr& service) {
    if (!service) return;
    push(ui::create<ZVVodServiceViewController>(service->serviceURL.value_or("")));
}
