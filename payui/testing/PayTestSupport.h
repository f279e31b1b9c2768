/*
 * Fakes write one line of text per call, and a test compares those lines with what it expects.
 * RecordingPurchasePages hands the sheet a factory; as each page is built it gets the shared log
 * and its buttons, and a pointer to it stays in the struct so the test can act through it. User
 * actions go the other way, from a test's call on a page to the page's weakly held delegate.
 * RecordingPayServices keeps its own record behind a mutex, because its calls may come from worker
 * threads, while the page log has no lock and belongs to one thread.
 */
#pragma once
// Stand-ins of the purchase sheet's pages for tests: each page records the
// operations the sheet calls with their arguments, carries real back and
// cancel buttons, and fires its delegate call when the test asks, as the
// real page would.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "payui/ZVPayServices.h"
#include "payui/ZVPurchasePages.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"

namespace paytest {

using CallLog = std::shared_ptr<std::vector<std::string>>;

// A string is logged bare and other values as JSON, so the string "12" and the number 12 give the
// same record. Compare the value itself where the type matters.
inline std::string jsonText(const core::Json& v) { return v.is_string() ? v.get<std::string>() : core::json::dump(v); }

// The page must already have its frame, since the cancel button is placed from the page's width.
template <class Page>
void addButtons(Page& page, const CallLog&) {
    page.btnPrev = ui::Button::withType(ui::Button::Type::Custom);
    page.btnPrev->setFrame({0, 0, 60, 44});
    page.btnPrev->setTitle("返回");
    page.btnCancel = ui::Button::withType(ui::Button::Type::Custom);
    // Flush with the right edge: on a page 320 wide the button starts at x = 260.
    page.btnCancel->setFrame({page.frame().size.width - 60, 0, 60, 44});
    page.btnCancel->setTitle("取消");
    page.addSubview(page.btnPrev);
    page.addSubview(page.btnCancel);
}

// Besides logging, this page keeps the balance, because the sheet can read it back through
// balance().
class RecordingChooseProductPage : public ZVChooseProductPage {
public:
    using ZVChooseProductPage::ZVChooseProductPage;
    // Null after the inherited constructor; make() assigns it. The overrides write through it at
    // once, so a page built by hand needs a log before its first call.
    CallLog log;
    // Starts as a JSON string rather than JSON null, so balance() has a string to give before the
    // first setBalance().
    core::Json balance_ = "";
    void reloadProgramInfo(const std::string& id) override { log->push_back("goods.reloadProgramInfo " + id); }
    void setBalance(const core::Json& b) override {
        balance_ = b;
        log->push_back("goods.setBalance " + jsonText(b));
    }
    // Reads are not logged, so a test sees only the calls that change the page.
    core::Json balance() const override { return balance_; }
    // Plays the user's tap on a product. The goods are passed on as given, null included, and with
    // the delegate gone nothing happens.
    void choose(const ZVGoodsInfoPtr& goods) {
        if (auto d = delegate.lock()) d->didChooseGoods(goods);
    }
};

// The enabled state is kept as well as logged, because payNow() obeys it.
class RecordingChooseProductCountPage : public ZVChooseProductCountPage {
public:
    using ZVChooseProductCountPage::ZVChooseProductCountPage;
    CallLog log;
    // Enabled from the start, so payNow() works even if the sheet has not called
    // setPayButtonEnabled().
    bool payEnabled = true;
    void setProductData(const ZVGoodsInfoPtr& g, const core::Json& b) override {
        // Null goods read "null" and goods without an id read "?", which keeps the two cases
        // apart. Goods P1 with a balance of 5 give "confirm.setProductData P1 5".
        log->push_back("confirm.setProductData " + (g ? g->goodsID.value_or("?") : "null") + " " + jsonText(b));
    }
    void setBalance(const core::Json& b) override { log->push_back("confirm.setBalance " + jsonText(b)); }
    void setPayButtonEnabled(bool e) override {
        payEnabled = e;
        log->push_back(std::string("confirm.setPayButtonEnabled ") + (e ? "1" : "0"));
    }
    // The pay-now button, as the page calls it once the user confirmed.
    void payNow(const std::string& count, const std::string& total, const std::string& balancePart) {
        // A disabled button swallows the tap, so after setPayButtonEnabled(false) a second
        // payNow() does not reach the delegate.
        if (!payEnabled) return;
        if (auto d = delegate.lock()) d->onHitPayNowButtonWithCount(count, total, balancePart);
    }
};

class RecordingPaymentMethodPage : public ZVPaymentMethodPage {
public:
    using ZVPaymentMethodPage::ZVPaymentMethodPage;
    CallLog log;
    void setPrice(const std::string& p, const std::string& id) override {
        log->push_back("method.setPrice " + p + " " + id);
    }
};

// Holds the request id and price because the sheet can ask for them again through requestID() and
// price().
class RecordingChooseFastPayCardPage : public ZVChooseFastPayCardPage {
public:
    using ZVChooseFastPayCardPage::ZVChooseFastPayCardPage;
    CallLog log;
    std::string requestID_, price_;
    // Sets both values but logs a single line; setPrice() is not called, so no "cards.setPrice"
    // record appears.
    void setRequestID(const std::string& id, const std::string& p) override {
        requestID_ = id;
        price_ = p;
        log->push_back("cards.setRequestID " + id + " " + p);
    }
    // Leaves the stored price alone. Both overloads share the prefix "cards.setRequestID", so only
    // the text after the id tells them apart in the log.
    void setRequestID(const std::string& id) override {
        requestID_ = id;
        log->push_back("cards.setRequestID " + id);
    }
    void setPrice(const std::string& p) override {
        price_ = p;
        log->push_back("cards.setPrice " + p);
    }
    std::string requestID() const override { return requestID_; }
    std::string price() const override { return price_; }
    void reloadFastPayCard(const core::Json& used, const core::Json& banks, bool isRecharge) override {
        // Dumped directly and not through jsonText(), so a string here keeps its JSON quotes. The
        // last character is 1 for a recharge and 0 otherwise.
        log->push_back("cards.reloadFastPayCard " + core::json::dump(used) + " " + core::json::dump(banks) +
                       (isRecharge ? " 1" : " 0"));
    }
};

class RecordingFastPayPage : public ZVFastPayPage {
public:
    using ZVFastPayPage::ZVFastPayPage;
    CallLog log;
    void setRequestID(const std::string& id, const std::string& p, const std::string& pt) override {
        // Arguments are joined by single spaces, so an empty one leaves two spaces in a row, and
        // an expected text must have them too.
        log->push_back("fastpay.setRequestID " + id + " " + p + " " + pt);
    }
    void reloadBankName(const std::optional<std::string>& name, const std::string& type, const std::string& code,
                        const std::string& account, const std::string& bindId) override {
        // A missing name is written as "(none)", which differs from a name that is present but
        // empty.
        log->push_back("fastpay.reloadBankName " + name.value_or("(none)") + " " + type + " " + code + " " + account +
                       " " + bindId);
    }
};

class RecordingPayPage : public ZVPayPage {
public:
    using ZVPayPage::ZVPayPage;
    CallLog log;
    // The goods are not part of the record; a test can check the program id, the request id, the
    // banks, the next text and the recharge flag.
    void setProduct(const ZVGoodsInfoPtr&, const std::string& programID, const std::string& requestID,
                    const core::Json& banks, const std::string& pt, bool isRecharge) override {
        log->push_back("pay.setProduct " + programID + " " + requestID + " " + core::json::dump(banks) + " " + pt +
                       (isRecharge ? " 1" : " 0"));
    }
    // This text is also the beginning of the WithoutCleanInput record, so
    // calls("pay.reloadPayInfo") finds both. Ask for "pay.reloadPayInfo " with the trailing space
    // to get this one alone.
    void reloadPayInfo(const std::string& p) override { log->push_back("pay.reloadPayInfo " + p); }
    void reloadPayInfoWithoutCleanInput(const std::string& p) override {
        log->push_back("pay.reloadPayInfoWithoutCleanInput " + p);
    }
    void chooseChuzhiCard() override { log->push_back("pay.chooseChuzhiCard"); }
    void chooseCreditCard() override { log->push_back("pay.chooseCreditCard"); }
};

class RecordingPickerPage : public ZVPickerPage {
public:
    using ZVPickerPage::ZVPickerPage;
    CallLog log;
    // The button and the scroll view are left out of the record. Each row is followed by a comma,
    // the last one too: rows a and b with the title T give "picker.setDataSource a,b, T".
    void setDataSource(const std::vector<std::string>& rows, const std::shared_ptr<ui::Button>&,
                       const std::string& title, const std::shared_ptr<ui::ScrollView>&) override {
        std::string all;
        for (auto& r : rows) all += r + ",";
        log->push_back("picker.setDataSource " + all + " " + title);
    }
    void reloadTableView() override { log->push_back("picker.reloadTableView"); }
};

// The seven pages and the record of what the sheet asked of them.
struct RecordingPurchasePages {
    // Shared with each page that make() builds, so records stay in call order across pages and
    // outlive the pages.
    CallLog log = std::make_shared<std::vector<std::string>>();
    // Each page pointer is null until the sheet asks the factory for that page. If a page is built
    // again, the pointer moves to the new one while the log carries on.
    std::shared_ptr<RecordingChooseProductPage> goods;
    std::shared_ptr<RecordingChooseProductCountPage> confirm;
    std::shared_ptr<RecordingPaymentMethodPage> method;
    std::shared_ptr<RecordingChooseFastPayCardPage> cards;
    std::shared_ptr<RecordingFastPayPage> fastPay;
    std::shared_ptr<RecordingPayPage> pay;
    std::shared_ptr<RecordingPickerPage> picker;

    // Builds a page with its frame, which addButtons() needs, and hands over the log before the
    // page is returned, so the sheet's first call on it is already recorded.
    template <class Page>
    std::shared_ptr<Page> make(ui::Rect frame) {
        auto p = ui::create<Page>(frame);
        p->log = log;
        addButtons(*p, log);
        return p;
    }

    // The closures capture this object by address, so it must stay in place and outlive the
    // factory and its copies.
    ZVPurchasePageFactory factory() {
        ZVPurchasePageFactory f;
        // The only page with a third button: recharge sits at x = 100, clear of the back button,
        // which ends at x = 60.
        f.makeChooseProduct = [this](ui::Rect r) {
            goods = make<RecordingChooseProductPage>(r);
            goods->rechargeBtn = ui::Button::withType(ui::Button::Type::Custom);
            goods->rechargeBtn->setFrame({100, 0, 60, 44});
            goods->rechargeBtn->setTitle("充值");
            goods->addSubview(goods->rechargeBtn);
            return goods;
        };
        // The assignment's value is returned, so the test's pointer and the sheet's page are the
        // same object. The makers below work the same way.
        f.makeChooseProductCount = [this](ui::Rect r) { return confirm = make<RecordingChooseProductCountPage>(r); };
        f.makePaymentMethod = [this](ui::Rect r) { return method = make<RecordingPaymentMethodPage>(r); };
        f.makeChooseFastPayCard = [this](ui::Rect r) { return cards = make<RecordingChooseFastPayCardPage>(r); };
        f.makeFastPay = [this](ui::Rect r) { return fastPay = make<RecordingFastPayPage>(r); };
        f.makePay = [this](ui::Rect r) { return pay = make<RecordingPayPage>(r); };
        f.makePicker = [this](ui::Rect r) { return picker = make<RecordingPickerPage>(r); };
        return f;
    }

    // The calls whose text begins with `prefix`.
    std::vector<std::string> calls(const std::string& prefix = {}) const {
        // rfind() from position 0 can match only at the start, which makes it a prefix test. With
        // no argument it copies the whole log in call order.
        std::vector<std::string> out;
        for (auto& c : *log)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

// The pay services as the order lists and the business screens see them,
// without a portal: each call answers what the test scripted, is recorded
// with its arguments, and can be held in flight until the test releases it
// (calls run on a global queue's thread; a held call blocks that thread).
class RecordingPayServices : public ZVPayServices {
public:
    // Scripted answers; nothing scripted gives nothing (1 for the coded calls).
    std::map<std::string, List<ZVGoodsInfoPtr>> goodsByBusinessID;
    // Reported only when no list is scripted for the id asked for.
    std::string goodsError;
    std::map<std::string, List<ZVOrderInfoPtr>> ordersByStatusAndType;  // key "status/type"
    int64_t cancelResult = 1;
    List<ZVBusinessInfoItemPtr> services;
    core::ErrorPtr servicesError;
    int64_t addResult = 1;

    // Returns a copy made under the lock, so the test can walk through it while other threads add
    // calls.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Calls whose record begins with `prefix` ("getGoodsList P1", or a whole
    // name) wait until release(); held() says how many wait.
    void hold(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Several prefixes can be held together, and a single release() drops them all. Calls that
        // are already past enter() are not stopped.
        holding_.insert(prefix);
    }
    // A test can poll this until the expected call has arrived, and only then change state or
    // release it.
    size_t held() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }
    void release() {
        {
            // The set is emptied under the mutex, so a thread in enter() cannot check the old set
            // and then fall asleep after the notification has gone by.
            std::lock_guard<std::mutex> lock(mutex_);
            holding_.clear();
        }
        // Calls held by different prefixes wait on one condition variable, so all must wake. Each
        // checks the set again, and a hold() made in between can keep it waiting.
        released_.notify_all();
    }

    List<ZVGoodsInfoPtr> getGoodsList(const Text& id, ZVError* error) override {
        // The answer is looked up after enter() returns, so a test may change the script while the
        // call is held; release() then makes the change visible to the waiting thread.
        enter("getGoodsList " + id.value_or("(none)"));
        auto it = goodsByBusinessID.find(id.value_or(""));
        List<ZVGoodsInfoPtr> goods = it == goodsByBusinessID.end() ? std::nullopt : it->second;
        // An empty list is still an answer and sets no error; only a missing list does, and only
        // when a message is scripted and the caller passed an error object.
        if (!goods && error && !goodsError.empty()) error->setErrorMessage(goodsError);
        return goods;
    }
    List<ZVOrderInfoPtr> getOrderList4Kostrel(const Text& start, const Text& end, const Text& status, const Text& type,
                                              ZVError*) override {
        enter("getOrderList4Kostrel " + start.value_or("") + " " + end.value_or("") + " " + status.value_or("") + " " +
              type.value_or(""));
        // Status and type choose the answer: "1" and "2" look up "1/2". The dates are recorded but
        // do not filter the orders.
        auto it = ordersByStatusAndType.find(status.value_or("") + "/" + type.value_or(""));
        return it == ordersByStatusAndType.end() ? std::nullopt : it->second;
    }
    // The error argument is left untouched, so a scripted failure shows only in the returned
    // number.
    int64_t cancellationOfOrder(const Text& id, core::ErrorPtr*) override {
        enter("cancellationOfOrder " + id.value_or(""));
        return cancelResult;
    }
    List<ZVBusinessInfoItemPtr> getServicesInfoList(core::ErrorPtr* error) override {
        enter("getServicesInfoList");
        // Written on each call that passes a pointer, so a null servicesError replaces whatever
        // the caller had there. List and error are scripted independently.
        if (error) *error = servicesError;
        return services;
    }
    int64_t addServiceInfo(const Text& id, const Text& status) override {
        enter("addServiceInfo " + id.value_or("") + " " + status.value_or(""));
        return addResult;
    }
    // Shows nothing: the request is only recorded. It can be held like the others, which blocks
    // the calling thread.
    void presentPurchaseSheetForOrder(const ZVOrderInfoPtr& order,
                                      const std::shared_ptr<ui::ViewController>&) override {
        enter("presentPurchaseSheetForOrder " + (order ? order->orderID.value_or("") : "null"));
    }

private:
    // Each service call starts here. The call is recorded before any waiting, so calls() already
    // lists one that is still held.
    void enter(const std::string& call) {
        std::unique_lock<std::mutex> lock(mutex_);
        calls_.push_back(call);
        // Reads holding_, so it must run with the mutex held; wait() also locks before it
        // evaluates its condition.
        auto isHeld = [&] {
            for (const auto& prefix : holding_)
                if (call.rfind(prefix, 0) == 0) return true;
            return false;
        };
        if (!isHeld()) return;
        ++waiting_;
        // The mutex is free during the wait, so other calls, held() and release() can go on.
        // waiting_ is changed on both sides with the lock held.
        released_.wait(lock, [&] { return !isHeld(); });
        --waiting_;
    }
    // Guards calls_, holding_ and waiting_, but not the scripted answers. Mutable so the const
    // readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::string> calls_;
    std::set<std::string> holding_;
    size_t waiting_ = 0;
};

}  // namespace paytest
