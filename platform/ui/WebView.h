#pragma once
// The web view stand-in: no HTML engine. It records what it was asked to
// show (URL or HTML, scripts run), keeps a history, and reports loads to its
// delegate on the main loop. Tests can set page titles, script answers and failures.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class WebView;

enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const std::string& /*url*/, NavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const core::Error&) {}
};

class WebView : public View {
public:
    using View::View;
    void init() override;
    std::string className() const override { return "WebView"; }

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < static_cast<int>(history_.size()); }
    bool isLoading() const { return loading_; }
    std::string stringByEvaluatingJavaScript(const std::string& script);

    // What it shows now: the URL ("about:blank" for an HTML string), and the HTML if given.
    std::string currentURL() const;
    const std::string& html() const { return html_; }
    const std::string& baseURL() const { return base_; }
    const std::vector<std::string>& history() const { return history_; }
    const std::vector<std::string>& scripts() const { return scripts_; }
    const std::vector<std::string>& requestedURLs() const { return requested_; }

    std::shared_ptr<ScrollView> scrollView() const { return scroll_; }
    bool scalesPageToFit = false;
    std::weak_ptr<WebViewDelegate> delegate;

    // Test hooks.
    void setPageTitle(const std::string& url, const std::string& title) { titles_[url] = title; }
    void setScriptResult(const std::string& script, const std::string& result) { scriptResults_[script] = result; }
    // The next loads of this URL fail with the error (an empty URL: every load).
    void failLoads(const std::string& url, core::Error error) { failures_[url] = std::move(error); }
    // A link tapped in the page.
    void clickLink(const std::string& url);

    std::string describe() const override;
    // An HTML string as its styled text runs, wrapped to the width; a page
    // loaded by address as an empty panel naming the address in small grey.
    void draw(void* cairoContext, const Rect& rect) const override;

private:
    void start(const std::string& url, NavigationType type, bool record);
    std::string titleFor(const std::string& url) const;
    std::shared_ptr<ScrollView> scroll_;
    std::vector<std::string> history_, scripts_, requested_;
    int index_ = -1;
    bool loading_ = false;
    uint64_t loadSeq_ = 0;
    std::string html_, base_;
    std::map<std::string, std::string> titles_, scriptResults_;
    std::map<std::string, core::Error> failures_;
};

}  // namespace ui
