#include "platform/ui/WebView.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/ui/HtmlText.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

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

void WebView::draw(void* crv, const Rect&) const {
    const std::string url = currentURL();
    if (url.empty()) return;
    const double inset = 4;
    const Rect box(inset, inset, std::max(0.0, bounds().width() - 2 * inset), std::max(0.0, bounds().height() - 2 * inset));
    if (url != "about:blank" || html_.empty()) {
        if (url == "about:blank") return;
        drawText(crv, url, Font::systemFont(10), Color::gray(), box, TextAlignment::Left, LineBreakMode::CharWrap, 0);
        return;
    }
    const auto runs = htmltext::parse(html_);
    if (runs.empty()) return;
    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    for (const auto& run : runs) {
        const auto start = static_cast<guint>(text.size());
        text += run.text;
        const auto end = static_cast<guint>(text.size());
        auto channel = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
        PangoAttribute* colour = pango_attr_foreground_new(channel(run.color.r), channel(run.color.g), channel(run.color.b));
        PangoAttribute* alpha = pango_attr_foreground_alpha_new(channel(run.color.a));
        PangoAttribute* size = pango_attr_size_new_absolute(static_cast<int>(run.pointSize * PANGO_SCALE));
        for (PangoAttribute* a : {colour, alpha, size}) {
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
    }
    auto* cr = static_cast<cairo_t*>(crv);
    PangoContext* ctx = textlayout::newContext();
    pango_cairo_update_context(cr, ctx);
    textlayout::Params p{{box.width(), 0}, LineBreakMode::WordWrap, 0, TextAlignment::Left};
    PangoLayout* layout = textlayout::newLayout(ctx, text, Font::systemFont(htmltext::pointSizeForFontSize(3)), p);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, bounds().width(), bounds().height());
    cairo_clip(cr);
    cairo_move_to(cr, box.x(), box.y());
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    g_object_unref(ctx);
}

std::string WebView::describe() const {
    std::string s = "url=\"" + currentURL() + "\"";
    if (loading_) s += " loading";
    return s;
}

}  // namespace ui
