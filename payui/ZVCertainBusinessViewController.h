#pragma once
// The in-app page of one operator service: back, forward, the page's title
// and reload or stop above a web view. Only http and https addresses load.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class ZVCertainBusinessViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    static constexpr const char* kUnsupportedText = "暂不支持打开该地址";

    static std::shared_ptr<ZVCertainBusinessViewController> initWithPorgramUrl(const std::string& url);
    void viewDidLoad() override;

    void backAction();
    void onHitBtnBack();
    void onHitBtnForward();
    void onHitBtnRefresh();
    void onHitBtnStop();
    void updateToolbarItems();

    // A link of another scheme loads nothing either.
    bool shouldStartLoad(ui::WebView& web, const std::string& url, ui::NavigationType type) override;
    void webViewDidStartLoad(ui::WebView& web) override;
    void webViewDidFinishLoad(ui::WebView& web) override;
    void didFailLoadWithError(ui::WebView& web, const core::Error& error) override;

    // The address to load: escaped in UTF-8, and only http or https.
    static std::optional<std::string> loadableAddress(const std::string& url);

    std::string serURL;
    std::shared_ptr<ui::View> viewWebNav;
    std::shared_ptr<ui::Button> btnBack, btnForward, btnRefresh, btnStop;
    std::shared_ptr<ui::Label> webTitle;
    std::shared_ptr<ui::WebView> webView;
};
