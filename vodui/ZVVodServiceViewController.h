#pragma once
// The in-app browser of partner sites and other web addresses: a 30-point
// toolbar (back, forward, page title, refresh or stop) over a web view. Only
// http and https addresses open, on the first load and on every navigation.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class ZVVodServiceViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    static constexpr double kToolbarHeight = 30;

    // initWithPorgramUrl:
    explicit ZVVodServiceViewController(std::string url) : serURL(std::move(url)) {}
    void viewDidLoad() override;

    void backAction();
    void onHitBtnBack();
    void onHitBtnForward();
    void onHitBtnRefresh();
    void onHitBtnStop();
    void updateToolbarItems();

    bool shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) override;
    void webViewDidStartLoad(ui::WebView&) override { updateToolbarItems(); }
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoadWithError(ui::WebView&, const core::Error&) override;

    // The address as a log line may show it: without its query and fragment.
    static std::string addressForLog(const std::string& url);

    std::string serURL;
    std::shared_ptr<ui::View> _viewWebNav;
    std::shared_ptr<ui::Button> _btnHome, _btnBack, _btnForward, _btnRefresh, _btnStop;
    std::shared_ptr<ui::Label> _webTitle;
    std::shared_ptr<ui::WebView> _webView;
};
