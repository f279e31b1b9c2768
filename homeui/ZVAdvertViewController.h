#pragma once
// The page behind a home-tab advert: a web view under a 30-point bar with
// back, forward, refresh or stop, and the page's title. Only http and https
// addresses are loaded, and a link to any other scheme is refused.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class ZVAdvertViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    static constexpr double kBarHeight = 30;
    static constexpr double kButtonSize = 25;

    explicit ZVAdvertViewController(std::string advertUrl) : advertURL_(std::move(advertUrl)) {}

    void viewDidLoad() override;
    bool shouldAutorotate() const { return false; }

    void backAction();
    void onHitBtnBack();
    void onHitBtnForward();
    void onHitBtnRefresh();
    void onHitBtnStop();
    void updateToolbarItems();

    bool shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoadWithError(ui::WebView&, const core::Error&) override;

    const std::string& advertURL() const { return advertURL_; }
    std::shared_ptr<ui::View> viewWebNav() const { return viewWebNav_; }
    std::shared_ptr<ui::Button> btnBack() const { return btnBack_; }
    std::shared_ptr<ui::Button> btnForward() const { return btnForward_; }
    std::shared_ptr<ui::Button> btnRefresh() const { return btnRefresh_; }
    std::shared_ptr<ui::Button> btnStop() const { return btnStop_; }
    std::shared_ptr<ui::Label> webTitle() const { return webTitle_; }
    std::shared_ptr<ui::WebView> webView() const { return webView_; }

    // Whether an address is one this page loads: http or https.
    static bool isWebAddress(const std::string& address);

private:
    std::shared_ptr<ui::Button> barButton(double x, const std::string& normal, const std::string& disabled);

    std::string advertURL_;
    std::shared_ptr<ui::View> viewWebNav_;
    std::shared_ptr<ui::Button> btnBack_, btnForward_, btnRefresh_, btnStop_;
    std::shared_ptr<ui::Label> webTitle_;
    std::shared_ptr<ui::WebView> webView_;
};
