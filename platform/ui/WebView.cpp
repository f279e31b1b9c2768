#include "platform/ui/WebView.h"

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/ui/HtmlText.h"
#include "platform/ui/Label.h"

namespace ui {

void WebView::init() {
    View::init();
    setBackgroundColor(Color::whiteColor());
    scroll_ = create<ScrollView>(bounds());
    scroll_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    scroll_->setBackgroundColor(Color::clear());
    addSubview(scroll_);
}

std::string WebView::currentURL() const {
    if (index_ < 0 || index_ >= static_cast<int>(history_.size())) return {};
    return history_[static_cast<size_t>(index_)];
}

void WebView::start(const std::string& url, NavigationType type, bool record) {
    auto self = shared();
    if (auto d = delegate.lock(); d && !d->shouldStartLoad(*this, url, type)) return;
    requested_.push_back(url);
    if (record) {
        if (index_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<size_t>(index_ + 1));
        history_.push_back(url);
        index_ = static_cast<int>(history_.size()) - 1;
    }
    loading_ = true;
    uint64_t seq = ++loadSeq_;
    if (auto d = delegate.lock()) d->webViewDidStartLoad(*this);
    std::weak_ptr<View> weak = self;
    core::RunLoop::main().post([weak, seq, url] {
        auto w = std::static_pointer_cast<WebView>(weak.lock());
        if (!w || w->loadSeq_ != seq || !w->loading_) return;
        w->loading_ = false;
        auto f = w->failures_.find(url);
        if (f == w->failures_.end()) f = w->failures_.find("");
        auto d = w->delegate.lock();
        if (f != w->failures_.end()) {
            if (d) d->didFailLoadWithError(*w, f->second);
        } else if (d) {
            d->webViewDidFinishLoad(*w);
        }
    });
}

void WebView::loadRequest(const std::string& url) {
    html_.clear();
    base_.clear();
    start(url, NavigationType::Other, true);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    html_ = html;
    base_ = baseURL;
    start("about:blank", NavigationType::Other, true);
}

void WebView::clickLink(const std::string& url) {
    html_.clear();
    start(url, NavigationType::LinkClicked, true);
}

void WebView::reload() {
    if (index_ >= 0) start(currentURL(), NavigationType::Reload, false);
}

void WebView::stopLoading() {
    loading_ = false;
    ++loadSeq_;
}

void WebView::goBack() {
    if (!canGoBack()) return;
    --index_;
    start(currentURL(), NavigationType::BackForward, false);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    ++index_;
    start(currentURL(), NavigationType::BackForward, false);
}

std::string WebView::titleFor(const std::string& url) const {
    auto it = titles_.find(url);
    if (it != titles_.end()) return it->second;
    if (url == "about:blank" && !html_.empty()) {
        // An HTML string's own <title>, read plainly: no engine here.
        auto lower = html_;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto a = lower.find("<title>");
        auto b = lower.find("</title>");
        if (a != std::string::npos && b != std::string::npos && b > a + 7) return html_.substr(a + 7, b - a - 7);
    }
    return {};
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
    scripts_.push_back(script);
    auto it = scriptResults_.find(script);
    if (it != scriptResults_.end()) return it->second;
    if (script == "document.title") return titleFor(currentURL());
    return {};
}

std::string WebView::describe() const {
    std::string s = "url=\"" + currentURL() + "\"";
    if (loading_) s += " loading";
    return s;
}

void WebView::draw(void* cr, const Rect&) const {
    Size size = bounds().size;
    if (html_.empty()) {
        std::string url = currentURL();
        if (url.empty() || url == "about:blank") return;
        drawText(cr, url, Font::systemFont(10), Color::white(0.55), Rect(4, 4, size.width - 8, 14), TextAlignment::Left,
                 LineBreakMode::TruncateTail, 1);
        return;
    }
    // Runs flow left to right and wrap at the view's width; a line is as high
    // as its largest run.
    double x = 0, y = 4, lineHeight = 0;
    for (const HtmlRun& run : readHtmlText(html_)) {
        Font font = Font::systemFont(run.pointSize);
        Size s = measureText(run.text, font);
        double w = std::min(s.width, size.width);
        if (x > 0 && x + w > size.width) {
            x = 0;
            y += lineHeight;
            lineHeight = 0;
        }
        if (y >= size.height) break;
        drawText(cr, run.text, font, run.color.value_or(Color::black()), Rect(x, y, w, s.height), TextAlignment::Left,
                 LineBreakMode::Clip, 1);
        x += w;
        lineHeight = std::max(lineHeight, s.height);
    }
}

}  // namespace ui
