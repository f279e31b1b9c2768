#pragma once
// The small in-app browser the player opens over itself when an advert is
// tapped: the target under a thin strip with a close button, back and
// forward, the page title and reload or stop. It loads only web addresses and
// has no bridge into the application.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class ZVAdForPlayerViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    static constexpr double kStripHeight = 30;

    explicit ZVAdForPlayerViewController(std::string advertUrl) : advertURL(std::move(advertUrl)) {}
    void viewDidLoad() override;

    // The address the first load asks for: an http/https target with only the
    // characters not allowed in a URL escaped (existing %XX kept); nothing otherwise.
    static std::optional<std::string> firstLoadAddress(const std::string& advertUrl);

    void backAction();
    void onHitBtnBack();
    void onHitBtnForward();
    void onHitBtnRefresh();
    void onHitBtnStop();
    void updateToolbarItems();

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const core::Error& error) override;

    bool shouldAutorotate() const override { return true; }
    // Landscape, as the player it opens over.
    unsigned supportedInterfaceOrientations() const override;

    std::string advertURL;
    std::shared_ptr<ui::Button> btnClose;
    std::shared_ptr<ui::View> viewWebNav;
    std::shared_ptr<ui::Button> btnBack, btnForward, btnRefresh, btnStop;
    std::shared_ptr<ui::Label> webTitle;
    std::shared_ptr<ui::WebView> webView;
};
