#pragma once
// The web view: loads a page (http and https only) with its style sheets and
// pictures from its page source, lays it out and draws it in its scroll view
// (see WebDocument.h), follows tapped links after asking its delegate, keeps
// a history, and reports loads to its delegate on the main loop. The one
// script it answers is "document.title"; others run nothing. Tests can also
// set page titles, script answers and failures.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebDocument.h"
#include "platform/ui/WebPageSource.h"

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
    // A page laid out wider than the view is scaled down to its width.
    bool scalesPageToFit = false;
    std::weak_ptr<WebViewDelegate> delegate;
    // Where this view fetches; nullptr: web::defaultPageSource().
    std::shared_ptr<web::PageSource> pageSource;
    // Read when a load starts.
    web::Limits limits = web::Limits::fromSettings();
    // The page shown (nullptr before the first one).
    const web::Document* document() const { return document_.get(); }
    // The link under a point of the view, as a tap there would follow it.
    std::optional<std::string> linkAt(Point viewPoint) const;

    // Test hooks.
    void setPageTitle(const std::string& url, const std::string& title) { titles_[url] = title; }
    void setScriptResult(const std::string& script, const std::string& result) { scriptResults_[script] = result; }
    // The next loads of this URL fail with the error (an empty URL: every load).
    void failLoads(const std::string& url, core::Error error) { failures_[url] = std::move(error); }
    // A link tapped in the page.
    void clickLink(const std::string& url);

    std::string describe() const override;

protected:
    void boundsSizeChanged(Size oldSize) override;

private:
    struct Load;
    class PageView;
    void start(const std::string& url, NavigationType type, bool record);
    void begin(const std::string& url);
    void fetchPage(const std::shared_ptr<Load>& load, const std::string& url);
    void pageArrived(const std::shared_ptr<Load>& load, net::HttpResponse reply);
    void build(const std::shared_ptr<Load>& load);
    void fetchResources(const std::shared_ptr<Load>& load, const std::vector<std::string>& urls, bool sheets);
    void finish(const std::shared_ptr<Load>& load, core::ErrorPtr error);
    void show(std::unique_ptr<web::Document> doc, bool newPage);
    void layoutPage();
    bool current(const std::shared_ptr<Load>& load) const { return load && load == load_; }
    std::shared_ptr<web::PageSource> source() const;
    core::ErrorPtr scriptedFailure(const std::string& url) const;
    std::string titleFor(const std::string& url) const;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<PageView> page_;
    std::shared_ptr<Load> load_;
    std::unique_ptr<web::Document> document_;
    std::vector<std::string> history_, scripts_, requested_;
    int index_ = -1;
    bool loading_ = false;
    uint64_t loadSeq_ = 0;
    std::string html_, base_;
    std::map<std::string, std::string> titles_, scriptResults_;
    std::map<std::string, core::Error> failures_;
};

}  // namespace ui
