/*
 * Shows a list of services as table rows and lets the user switch each one on or off. Loading runs
 * on a background queue, which filters and sorts the reply, and the main queue then swaps in the
 * new list and reloads the table. A tap travels from the row's button through the cell's delegate
 * to the controller, which finds the item by the button's tag. The item and button change at once,
 * before the portal answers, and go back to their earlier state if it refuses.
 */
#include "payui/ZVAddBusinessViewController.h"

#include <algorithm>

#include "foundation/ZVBackButton.h"
#include "foundation/ZVErrorUtil.h"
#include "payui/ZVPageParts.h"
#include "payui/ZVPayServices.h"
#include "platform/core/Dispatch.h"

using namespace zvpay;

// ---- the row ---------------------------------------------------------------------

void ZVBusinessInfoViewCell::init() {
    ui::TableViewCell::init();
    const double W = width_, H = kBusinessCellHeight;
    setFrame({0, 0, W, H});
    setBackgroundColor(ui::Color::clear());
    selectionStyle = SelectionStyle::None;
    busImage = ui::create<ui::ImageView>(ui::Rect(10, 5, 54, 54));
    addSubview(busImage);
    busName = label({0, 0, 150, 60}, "", "textcolor_6", 17);
    // With a width of 320 the centre is at 150, so the 150 wide label spans 75 to 225, clear of
    // the icon ending at 64 and the button starting at 256.
    busName->setCenter({W / 2 - 10, 32});
    addSubview(busName);
    busChooseButton = ui::Button::withType(ui::Button::Type::Custom);
    busChooseButton->setFrame({W - 64, 0, 64, 64});
    busChooseButton->setImage(themeImage("convenience_add_add.png"), ui::StateNormal);
    busChooseButton->setImage(themeImage("convenience_add_added.png"), ui::StateSelected);
    // The cell owns the button and the button keeps the handler, so a strong pointer here would
    // form a cycle and the cell would never be freed.
    std::weak_ptr<ZVBusinessInfoViewCell> weak = std::static_pointer_cast<ZVBusinessInfoViewCell>(shared());
    busChooseButton->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitChooseButton();
        },
        ui::TouchUpInside);
    addSubview(busChooseButton);
    auto line = ui::create<ui::ImageView>(ui::Rect(0, H - 1, W, 1));
    line->setImage(themeImage("common_split_line_deep_horizontal.png"));
    addSubview(line);
}

void ZVBusinessInfoViewCell::onHitChooseButton() {
    // The button itself is passed on because its tag, set in createDataCell, is what identifies
    // the row.
    if (auto d = delegate.lock()) d->onHitButtonInCell(*busChooseButton);
}

void ZVBusinessInfoViewCell::setImageWithBusinessImageUrl(const std::optional<std::string>& url) {
    if (!url) return;
    icon_.show(std::static_pointer_cast<ZVBusinessInfoViewCell>(shared()), *busImage, *url,
               themeImage("common_default_channel_logo.png"));
}

void ZVBusinessInfoViewCell::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    icon_.deliver(url, image, *busImage);
}

// ---- the list --------------------------------------------------------------------

std::shared_ptr<ZVAddBusinessViewController> ZVAddBusinessViewController::self() {
    // The controller must already be owned by a shared_ptr, so this cannot be called from a
    // constructor.
    return std::static_pointer_cast<ZVAddBusinessViewController>(shared_from_this());
}

void ZVAddBusinessViewController::init() {
    ZVUIViewController::init();
    setVTableView(ui::create<ui::TableView>(ui::Rect(0, 0, 320, 568 - 44 - 48 - 20)));
}

void ZVAddBusinessViewController::viewDidLoad() {
    auto table = vTableView();
    // The frame is worked out again from the real view height; the one given in init assumes a
    // height of 568, which leaves 456 for the table.
    table->setFrame({0, 0, 320, view()->bounds().size.height - 44 - 48 - 20});
    table->separatorStyle = 0;
    ZVUIViewController::viewDidLoad();
    table->setBackgroundColor(themeColor("bgcolor_1"));
    view()->setBackgroundColor(themeColor("bgcolor_1"));
    std::weak_ptr<ZVAddBusinessViewController> weak = self();
    installBackButton(*this);
}

void ZVAddBusinessViewController::backAction() {
    // Does nothing when the controller is not inside a navigation controller.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ZVAddBusinessViewController::refreshThemeElement() {
    ZVUIViewController::refreshThemeElement();
    if (!isViewLoaded()) return;
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    if (auto t = vTableView()) t->reloadData();
}

ui::TableViewCellPtr ZVAddBusinessViewController::createDataCell(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVBusinessInfoViewCell>(table.dequeueReusableCell("ProgramCellIdentifier"));
    // The cast gives null when there is no cell to reuse. The delegate is set just once, at
    // creation, since a reused cell keeps it.
    if (!cell) {
        cell = ui::create<ZVBusinessInfoViewCell>("ProgramCellIdentifier", table.bounds().size.width);
        cell->delegate = self();
    }
    // A row outside the list gets its cell back unfilled, which keeps the vector index below in
    // range.
    if (indexPath.row < 0 || indexPath.row >= dataCount()) return cell;
    const ZVBusinessInfoItemPtr& item = arrBusListForShow[static_cast<size_t>(indexPath.row)];
    // Row 3 gets tag 1003, and onHitButtonInCell subtracts the same base to get back to 3.
    cell->busChooseButton->setTag(kButtonTagBase + indexPath.row);
    cell->setImageWithBusinessImageUrl(item->serviceImageUrl);
    cell->busName->setText(item->serviceName.value_or(""));
    cell->busChooseButton->setSelected(item->status == "1");
    // A reused cell may still carry a button that was disabled while a change was being sent.
    cell->busChooseButton->setEnabled(true);
    return cell;
}

bool ZVAddBusinessViewController::tryToGetBusinessInfoList(bool refresh) {
    // A call during a running load starts no second request but still reports true.
    if (isLoadingBusiness) return true;
    isLoadingBusiness = true;
    if (refresh) businessOffset = 0;
    std::weak_ptr<ZVAddBusinessViewController> weak = self();
    // The background block holds the controller weakly and works on its own vector, so the list on
    // screen is touched on the main queue alone.
    core::dispatch::global().async([weak, refresh] {
        core::ErrorPtr error;
        auto services = ZVPayServices::shared()->getServicesInfoList(&error);
        std::vector<ZVBusinessInfoItemPtr> kept;
        // Counted before filtering: a reply of 5 entries with one dropped shows 4 rows but sets
        // businessOffset to 5.
        const size_t received = services ? services->size() : 0;
        if (services) {
            kept = *services;
            // Drops null entries and those whose status is neither "0" nor "1". This has to come
            // before the sort, whose comparison dereferences both pointers.
            std::erase_if(kept,
                          [](const ZVBusinessInfoItemPtr& i) { return !i || (i->status != "0" && i->status != "1"); });
            // Stable, so services with equal serviceSort stay in the order the portal sent them.
            std::stable_sort(kept.begin(), kept.end(),
                             [](const ZVBusinessInfoItemPtr& a, const ZVBusinessInfoItemPtr& b) {
                                 return a->serviceSort < b->serviceSort;
                             });
        }
        core::dispatch::main().async([weak, refresh, kept = std::move(kept), received, error] {
            auto s = weak.lock();
            if (!s) return;
            const int kind = ZVErrorUtil::handleNSError(error);
            // Any failed request keeps what is shown; only a reply replaces it.
            if (!error) {
                // The whole list comes back every time: it replaces the rows.
                s->arrBusListForShow = kept;
                s->businessOffset = static_cast<int64_t>(received);
                if (auto t = s->vTableView()) t->reloadData();
            }
            // Cleared after a failure as well; otherwise the check at the top of
            // tryToGetBusinessInfoList would turn away every later load. It comes before the
            // handler so that isLoadingData already answers false there.
            s->isLoadingBusiness = false;
            s->handleNetworkErrorAfterGetData(kind, refresh);
        });
    });
    return true;
}

void ZVAddBusinessViewController::onHitButtonInCell(ui::Button& button) {
    const int index = button.tag() - kButtonTagBase;
    if (index < 0 || index >= dataCount()) return;
    // The shared pointer is copied, so a rollback still reaches this item even if a reload
    // replaces the list in the meantime.
    ZVBusinessInfoItemPtr item = arrBusListForShow[static_cast<size_t>(index)];
    const std::optional<std::string> before = item->status;
    const bool adding = !button.isSelected();
    const std::string status = adding ? "1" : "0";
    button.setSelected(adding);
    // The model changes together with the button, so a row redrawn before the answer arrives shows
    // the new state.
    item->status = status;
    // The portal is asked off the main thread; the button waits for its answer.
    button.setEnabled(false);
    auto shown = std::static_pointer_cast<ui::Button>(button.shared());
    // Held weakly: if the button is gone when the answer arrives, the item is still corrected and
    // the message still shown.
    std::weak_ptr<ui::Button> weakButton = shown;
    const std::optional<std::string> serviceID = item->serviceID;
    core::dispatch::global().async([weakButton, item, serviceID, status, before, adding] {
        const int64_t result = ZVPayServices::shared()->addServiceInfo(serviceID, status);
        core::dispatch::main().async([weakButton, item, result, before, adding] {
            auto b = weakButton.lock();
            if (b) b->setEnabled(true);
            // Zero means the portal accepted the change. For any other result, a service that went
            // from "0" to "1" returns to "0" and its button is unselected again.
            if (result == 0) return;
            item->status = before;
            if (b) b->setSelected(!adding);
            showError(kChangeFailedText);
        });
    });
}
