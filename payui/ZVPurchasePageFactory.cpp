/*
 * Provides the purchase sheet with its concrete pages. builtPages fills each maker with a function
 * that creates one view in the given frame and returns it as its page interface, so the sheet
 * needs no concrete class. installBuiltPages makes this set the current one; it has to run before
 * a sheet loads its view, because the sheet fetches the factory then.
 */
#include "payui/ZVChooseFastPayCardView.h"
#include "payui/ZVChooseProductCountView.h"
#include "payui/ZVChooseProductView.h"
#include "payui/ZVFastPayView.h"
#include "payui/ZVPayView.h"
#include "payui/ZVPaymentMethodView.h"
#include "payui/ZVPickerView.h"
#include "payui/ZVPurchasePages.h"

ZVPurchasePageFactory ZVPurchasePageFactory::builtPages() {
    ZVPurchasePageFactory f;
    f.makeChooseProduct = [](ui::Rect r) -> std::shared_ptr<ZVChooseProductPage> {
        return ui::create<ZVChooseProductView>(r);
    };
    f.makeChooseProductCount = [](ui::Rect r) -> std::shared_ptr<ZVChooseProductCountPage> {
        return ui::create<ZVChooseProductCountView>(r);
    };
    f.makePaymentMethod = [](ui::Rect r) -> std::shared_ptr<ZVPaymentMethodPage> {
        return ui::create<ZVPaymentMethodView>(r);
    };
    f.makeChooseFastPayCard = [](ui::Rect r) -> std::shared_ptr<ZVChooseFastPayCardPage> {
        return ui::create<ZVChooseFastPayCardView>(r);
    };
    f.makeFastPay = [](ui::Rect r) -> std::shared_ptr<ZVFastPayPage> { return ui::create<ZVFastPayView>(r); };
    f.makePay = [](ui::Rect r) -> std::shared_ptr<ZVPayPage> { return ui::create<ZVPayView>(r); };
    f.makePicker = [](ui::Rect r) -> std::shared_ptr<ZVPickerPage> { return ui::create<ZVPickerView>(r); };
    return f;
}

void ZVPurchasePageFactory::installBuiltPages() { install(builtPages()); }
