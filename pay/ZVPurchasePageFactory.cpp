/*
 * Fills a ZVPurchasePageFactory with makers that build the concrete purchase views for a given
 * rectangle and return them as their page types. installBuiltPages hands the filled factory to
 * install. The purchase sheet works with the page types alone, and builds no pages when the
 * current factory is absent or incomplete.
 */
#include "pay/ZVChooseFastPayCardView.h"
#include "pay/ZVChooseProductCountView.h"
#include "pay/ZVChooseProductView.h"
#include "pay/ZVFastPayView.h"
#include "pay/ZVPayView.h"
#include "pay/ZVPaymentMethodView.h"
#include "pay/ZVPickerView.h"
#include "pay/ZVPurchasePages.h"

// The makers capture nothing and create a new view on each call, so no view exists yet when this
// returns.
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
