/*
 * Drives dialogs and web views the way a user would and checks what their delegates hear. Spies
 * write each callback into a log as text, the driver taps, types and moves time on, and the log is
 * then compared in exact order. The delegates are held weakly by the alerts and sheets, so each
 * test keeps its spy in a local variable. The last test turns the interface under an open alert.
 */
#include <gmock/gmock.h>

#include "platform/ui/Alert.h"
#include "platform/ui/WebView.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

namespace {
struct AlertSpy : AlertViewDelegate {
    CallLog log;
    std::string enteredText;
    void clickedButtonAtIndex(AlertView& a, int i) override {
        log("clicked " + std::to_string(i));
        // An alert without fields returns null here, so enteredText changes only for alerts that
        // take input. The text is read during the click, before the dismissal callbacks.
        if (auto f = a.textFieldAtIndex(0)) enteredText = f->text();
    }
    void willPresentAlertView(AlertView&) override { log("willPresent"); }
    void didPresentAlertView(AlertView&) override { log("didPresent"); }
    void willDismissWithButtonIndex(AlertView&, int i) override { log("willDismiss " + std::to_string(i)); }
    void didDismissWithButtonIndex(AlertView&, int i) override { log("didDismiss " + std::to_string(i)); }
    bool shouldEnableFirstOtherButton(AlertView& a) override {
        auto f = a.textFieldAtIndex(0);
        // An alert with no field keeps its button enabled; with a field, the button waits for the
        // first character.
        return !f || !f->text().empty();
    }
};
}  // namespace

TEST_F(UiTest, AlertButtonsReportTheirIndexInOrder) {
    auto spy = std::make_shared<AlertSpy>();
    auto alert = create<AlertView>("提示", "确定要退出吗?", spy, "取消", std::vector<std::string>{"确定"});
    alert->setTag(7);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(Application::shared().keyWindow(), alert->window()) << "the alert's window takes the key role";
    EXPECT_NE(driver.findText("确定要退出吗?"), nullptr);
    // Gives the alert time to finish appearing, so both present callbacks are in the log before
    // the tap.
    driver.advance(0.3);
    ASSERT_TRUE(driver.tapText("确定"));
    EXPECT_TRUE(alert->isVisible()) << "still fading out";
    driver.advance(0.3);
    // The click is reported before the dismissal starts, and didDismiss comes once the fade is
    // over.
    EXPECT_THAT(spy->log.calls, ElementsAre("willPresent", "didPresent", "clicked 1", "willDismiss 1", "didDismiss 1"));
    EXPECT_FALSE(alert->isVisible());
    // The key role goes back to the fixture's own window once the alert is gone.
    EXPECT_EQ(Application::shared().keyWindow(), window);
    EXPECT_TRUE(DialogBase::visibleDialogs().empty());
}

TEST_F(UiTest, PlainTextAlertEnablesItsButtonWithText) {
    auto spy = std::make_shared<AlertSpy>();
    auto alert = create<AlertView>("修改昵称", "", spy, "取消", std::vector<std::string>{"保存"});
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->show();
    // Showing the alert gives the field the focus, which is why driver.type below needs no tap
    // first.
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
    // Button 1 is the first other button, and the field is still empty, so the spy answers false.
    EXPECT_FALSE(alert->buttonAtIndex(1)->isEnabled());
    driver.type("小明");
    EXPECT_TRUE(alert->buttonAtIndex(1)->isEnabled());
    driver.tapText("保存");
    driver.advance(1);
    // Filled by the spy's click callback, so this also proves that the tap reached the button.
    EXPECT_EQ(spy->enteredText, "小明");
    EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
}

TEST_F(UiTest, ActionSheetOrdersDestructiveOthersCancel) {
    struct Spy : ActionSheetDelegate {
        std::vector<int> clicked;
        void clickedButtonAtIndex(ActionSheet&, int i) override { clicked.push_back(i); }
    };
    auto spy = std::make_shared<Spy>();
    auto sheet = create<ActionSheet>("分享到", spy, "取消", "删除", std::vector<std::string>{"微信", "微博"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(window);
    // This is the second of the other buttons, so its index is firstOther 1 + 1 = 2.
    driver.tapText("微博");
    driver.advance(1);
    EXPECT_THAT(spy->clicked, ElementsAre(2));
}

namespace {
struct WebSpy : WebViewDelegate {
    CallLog log;
    std::string refuse;
    bool shouldStartLoad(WebView&, const std::string& url, NavigationType t) override {
        // The suffix tells a followed link from a load that the program asked for.
        log("should " + url + (t == NavigationType::LinkClicked ? " link" : ""));
        return url != refuse;
    }
    void webViewDidStartLoad(WebView&) override { log("start"); }
    void webViewDidFinishLoad(WebView& w) override { log("finish " + w.currentURL()); }
    void didFailLoadWithError(WebView&, const core::Error& e) override { log("fail " + std::to_string(e.code)); }
};
}  // namespace

TEST_F(UiTest, WebViewRecordsLoadsAndHistory) {
    auto web = create<WebView>(Rect(0, 0, 320, 400));
    auto spy = std::make_shared<WebSpy>();
    web->delegate = spy;
    window->addSubview(web);
    web->loadRequest("http://portal.example/help");
    // The load is still running when loadRequest returns; settling the driver lets it finish.
    EXPECT_TRUE(web->isLoading());
    driver.settle();
    EXPECT_FALSE(web->isLoading());
    web->clickLink("http://portal.example/faq");
    driver.settle();
    EXPECT_THAT(spy->log.calls,
                ElementsAre("should http://portal.example/help", "start", "finish http://portal.example/help",
                            "should http://portal.example/faq link", "start", "finish http://portal.example/faq"));
    EXPECT_TRUE(web->canGoBack());
    // Going back keeps the faq page as forward history, which the checks below rely on.
    web->goBack();
    driver.settle();
    EXPECT_EQ(web->currentURL(), "http://portal.example/help");
    EXPECT_TRUE(web->canGoForward());
    spy->refuse = "tel:10086";
    web->clickLink("tel:10086");
    // Checked without settling: the refusal takes effect inside clickLink itself.
    EXPECT_EQ(web->currentURL(), "http://portal.example/help") << "a refused load changes nothing";
    // The failure is registered for this address before the request that is to meet it.
    web->failLoads("http://bad.example/", core::Error(core::kURLErrorDomain, core::urlerror::TimedOut));
    // Drops the earlier entries, so the exact comparison below sees this load alone.
    spy->log.clear();
    web->loadRequest("http://bad.example/");
    driver.settle();
    EXPECT_THAT(spy->log.calls, ElementsAre("should http://bad.example/", "start", "fail -1001"));
    // The faq page was ahead until now; even a load that fails removes it.
    EXPECT_FALSE(web->canGoForward()) << "a new load drops the forward history";
}

TEST_F(UiTest, WebViewTitleByScriptAndHtml) {
    auto web = create<WebView>(Rect(0, 0, 320, 400));
    // The upper-case tag checks that the title is found whatever its case. The base address passed
    // here does not become the current URL.
    web->loadHTMLString("<html><head><TITLE>支付结果</TITLE></head></html>", "http://pay.example/");
    EXPECT_EQ(web->currentURL(), "about:blank");
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "支付结果");
    web->loadRequest("http://pay.example/done");
    // Titles are set per address, and this one is read back without waiting for the load.
    web->setPageTitle("http://pay.example/done", "完成");
    web->setScriptResult("getResult()", "ok");
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "完成");
    EXPECT_EQ(web->stringByEvaluatingJavaScript("getResult()"), "ok");
    // A script with no prepared result gives an empty string, but is still recorded in the list
    // below.
    EXPECT_EQ(web->stringByEvaluatingJavaScript("other()"), "");
    EXPECT_THAT(web->scripts(), ElementsAre("document.title", "document.title", "getResult()", "other()"));
    web->scrollView()->setScrollEnabled(false);
    // Turning scrolling off must reach the pan recognizer, not just a flag on the scroll view.
    EXPECT_FALSE(web->scrollView()->panGestureRecognizer()->isEnabled());
}

TEST_F(UiTest, AnAlertStaysCentredWhenTheInterfaceTurnsUnderIt) {
    // Set before the alert is created, so the alert is first laid out for landscape and has to
    // move when the interface turns.
    Application::shared().setOrientation(Orientation::LandscapeRight);
    auto alert = create<AlertView>("标题", "内容", nullptr, "取消", std::vector<std::string>{"购买"});
    alert->show();
    Application::shared().turnInterfaceTo(Orientation::Portrait);
    auto buy = driver.findText("购买");
    // Must hold before the pointer is dereferenced below.
    ASSERT_TRUE(buy);
    auto c = TestDriver::centerInWindow(*buy);
    EXPECT_GT(c.x, 0);
    EXPECT_LT(c.x, 320);
    // Being drawn in the right place is not enough: the tap shows that touches find the button
    // there too.
    EXPECT_TRUE(driver.tapText("购买"));
}
