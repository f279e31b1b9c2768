#pragma once
// The in-app browser: a web view over a 44-point tool bar with a navigation
// back button (the owner wires it), back, forward and reload.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Controls.h"
#include "platform/ui/WebView.h"

class ZVWebView : public ui::View, public ui::WebViewDelegate {
public:
    static constexpr double kToolbarHeight = 44;
    static constexpr double kToolButtonWidth = 60;
    static constexpr double kToolGap = 10;

    using View::View;
    void init() override;
    std::string className() const override { return "ZVWebView"; }

    // The one rule of every web view of the client: blanks, non-ASCII and
    // characters an address cannot hold as written are percent-escaped in
    // UTF-8, and a valid "%XX" stays, so an escaped address is never escaped twice.
    static std::string escapeAddress(const std::string& text);
    // http or https (any case) with a non-empty host.
    static bool isOpenableAddress(std::string_view url);

    // An absent address, or one that is not openable, is ignored;
    // links to other schemes are refused. `withSearch` hides the navigation
    // back button and moves back and forward to the front of the tool bar.
    void show(const std::string* address, bool withSearch);
    void show(const std::string& address, bool withSearch) { show(&address, withSearch); }

    std::shared_ptr<ui::WebView> webView;
    std::shared_ptr<ui::View> toolbar;
    std::shared_ptr<ui::Button> btNavBack, btGoBack, btGoForward, btReload;

    bool shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) override;
    void webViewDidStartLoad(ui::WebView&) override { updateToolbarItems(); }
    void webViewDidFinishLoad(ui::WebView&) override { updateToolbarItems(); }
    void didFailLoadWithError(ui::WebView&, const core::Error&) override { updateToolbarItems(); }
    void updateToolbarItems();
    bool isSearchLayout() const { return search_; }

private:
    void layoutToolbar();
    bool search_ = false;
};
