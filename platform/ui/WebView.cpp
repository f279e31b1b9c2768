/*
 * Drives a page from its address to the screen. A navigation passes the delegate in start, becomes
 * a Load in begin, is fetched hop by hop by fetchPage and pageArrived, and reaches build, which
 * parses it, fetches what it lacks and comes back until it can be shown and finished. Replies,
 * timers and decoded pictures return on the main loop and are dropped unless their Load is still
 * load_, so replacing that pointer is what retires a load. History, the shown document and the
 * loading flag belong to the view and outlive each Load.
 */
#include "platform/ui/WebView.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Image.h"

namespace ui {

namespace {

bool isWebAddress(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0;
}

core::Error urlError(long code, std::string text) { return core::Error(core::kURLErrorDomain, code, std::move(text)); }

// Rounds of style sheets a page may pull in (its links, then their imports).
constexpr int kStyleSheetRounds = 4;

}  // namespace

// One load: the page (through its redirects), then its style sheets and
// pictures. Every answer is checked against the view's current load, so a
// stopped or replaced load changes nothing.
struct WebView::Load {
    std::string url;
    // Addresses this load has been sent to, the first one included, so that a redirect back to one
    // of them is seen as a loop.
    std::set<std::string> visited;
    int redirects = 0;
    std::string html, base;
    web::Resources resources;
    // Resources of the present batch still to be settled; the one that brings it to zero starts
    // the next build.
    int pending = 0;
    int sheetRounds = 0;
    bool picturesFetched = false;
    // Set at the first show, so that later builds of the same load keep the reader's scroll
    // position.
    bool shown = false;
    core::TimerPtr timer;
    // Shared by the requests of this load, so that setting it once cancels them together.
    net::CancelFlag cancel = net::makeCancelFlag();
    std::unique_ptr<web::Document> doc;
};

// The drawn page inside the scroll view, as large as the laid-out page.
class WebView::PageView : public View {
public:
    using View::View;
    std::string className() const override { return "WebPageView"; }
    // Weak because the view owns this page view through page_; a strong pointer back would keep
    // both alive for good.
    std::weak_ptr<WebView> owner;
    void draw(void* cr, const Rect& rect) const override {
        auto web = owner.lock();
        if (!web || !web->document_) return;
        // Only what the scroll view shows is drawn.
        Rect visible = web->scroll_->bounds().intersection(rect);
        if (visible.width() > 0 && visible.height() > 0) web->document_->draw(cr, visible);
    }
};

void WebView::init() {
    View::init();
    setBackgroundColor(Color::whiteColor());
    scroll_ = create<ScrollView>(bounds());
    scroll_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    scroll_->setBackgroundColor(Color::clear());
    addSubview(scroll_);
    page_ = create<PageView>(Rect(0, 0, bounds().width(), 0));
    page_->owner = std::static_pointer_cast<WebView>(shared());
    scroll_->addSubview(page_);
    // The recogniser hangs on page_, which the view owns, so a strong capture here would be a
    // cycle.
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared());
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self || g.state() != kGestureRecognized || !self->document_) return;
        Point p = g.locationInView(self->page_.get());
        if (auto link = self->document_->linkAt(p)) self->clickLink(*link);
    });
    page_->addGestureRecognizer(tap);
}

std::string WebView::currentURL() const {
    if (index_ < 0 || index_ >= static_cast<int>(history_.size())) return {};
    return history_[static_cast<size_t>(index_)];
}

std::shared_ptr<web::PageSource> WebView::source() const { return pageSource ? pageSource : web::defaultPageSource(); }

// With `record` the address becomes a new history entry; reload, back and forward pass false
// because index_ already points at theirs. The delegate is asked before anything here changes, so
// a refusal keeps the running load and the page shown.
void WebView::start(const std::string& url, NavigationType type, bool record) {
    // Keeps the view alive through the delegate's call, which may drop the last other reference to
    // it.
    auto self = shared();
    if (auto d = delegate.lock(); d && !d->shouldStartLoad(*this, url, type)) return;
    if (url != "about:blank" && !isWebAddress(url)) {
        // Only web pages are loaded here; the delegate decides what else a
        // link may do (a call, another app), this view shows nothing of it.
        std::weak_ptr<View> weak = self;
        // Posted, so that the delegate hears of the failure only after the call that asked for the
        // page has returned.
        core::RunLoop::main().post([weak, url] {
            auto w = std::static_pointer_cast<WebView>(weak.lock());
            if (!w) return;
            if (auto d = w->delegate.lock())
                d->didFailLoadWithError(*w, urlError(core::urlerror::UnsupportedURL, "not a web address: " + url));
        });
        return;
    }
    requested_.push_back(url);
    if (record) {
        // A new page drops the entries ahead of the present one: with a, b, c and index_ 0,
        // loading d leaves a, d and index_ 1.
        if (index_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<size_t>(index_ + 1));
        history_.push_back(url);
        index_ = static_cast<int>(history_.size()) - 1;
    }
    begin(url);
}

// Retires the load before it and sets up the new one. An HTML string is built at once from html_
// and base_, whereas a web address is fetched from the main loop's next pass.
void WebView::begin(const std::string& url) {
    stopLoading();
    auto load = std::make_shared<Load>();
    load_ = load;
    loading_ = true;
    ++loadSeq_;
    if (auto d = delegate.lock()) d->webViewDidStartLoad(*this);
    if (load_ != load) return;  // the delegate started another load
    std::weak_ptr<View> weak = shared();
    // The load owns the timer and the timer owns this callback, so the callback may hold the load
    // only weakly.
    std::weak_ptr<Load> weakLoad = load;
    load->timer = core::RunLoop::main().schedule(limits.timeoutSeconds, false, [weak, weakLoad](core::Timer&) {
        auto w = std::static_pointer_cast<WebView>(weak.lock());
        auto l = weakLoad.lock();
        if (w && l && w->current(l))
            w->finish(l, std::make_shared<core::Error>(urlError(core::urlerror::TimedOut, "the page took too long")));
    });
    load->url = url;
    if (url == "about:blank") {
        load->html = html_;
        load->base = base_;
        if (auto refusal = web::refuseHtml(load->html, limits)) {
            // The refusal is copied into the task, as the optional ends with this block. Posting
            // keeps the order of calls the same as for fetched pages: start first, failure later.
            core::RunLoop::main().post([weak, load, error = *refusal] {
                auto w = std::static_pointer_cast<WebView>(weak.lock());
                if (w && w->current(load)) w->finish(load, std::make_shared<core::Error>(error));
            });
            return;
        }
        // Runs before loadHTMLString returns, so a string that needs no style sheets is already
        // shown by then; only the finish call comes later.
        build(load);
        return;
    }
    load->visited.insert(url);
    // A failure a test scripts just after the load began still counts.
    core::RunLoop::main().post([weak, load, url] {
        auto w = std::static_pointer_cast<WebView>(weak.lock());
        if (!w || !w->current(load)) return;
        if (auto error = w->scriptedFailure(url)) return w->finish(load, error);
        w->fetchPage(load, url);
    });
}

// An entry for the exact address wins over the one under the empty string, which stands for every
// load. Null means no failure was set.
core::ErrorPtr WebView::scriptedFailure(const std::string& url) const {
    auto f = failures_.find(url);
    if (f == failures_.end()) f = failures_.find("");
    return f == failures_.end() ? nullptr : std::make_shared<core::Error>(f->second);
}

// Runs once for each hop. load->url moves along with it, so the next relative Location is resolved
// against the hop that sent it.
void WebView::fetchPage(const std::shared_ptr<Load>& load, const std::string& url) {
    load->url = url;
    net::HttpRequest request;
    request.url = url;
    request.followRedirects = false;  // each hop is the delegate's to allow
    request.maxBodyBytes = limits.maxPageBytes;
    request.timeoutSeconds = limits.timeoutSeconds;
    request.cancel = load->cancel;
    request.headers = {{"Accept", "text/html,*/*;q=0.5"}};
    std::weak_ptr<View> weak = shared();
    source()->fetch(request, [weak, load](net::HttpResponse reply) {
        auto w = std::static_pointer_cast<WebView>(weak.lock());
        if (w && w->current(load)) w->pageArrived(load, std::move(reply));
    });
}

// Sorts the reply into a transport error, a redirect to follow, a status outside 2xx, or a page to
// build. Each branch that ends the load goes through finish.
void WebView::pageArrived(const std::shared_ptr<Load>& load, net::HttpResponse reply) {
    auto fail = [&](core::Error e) { finish(load, std::make_shared<core::Error>(std::move(e))); };
    if (reply.error) return finish(load, reply.error);
    if (reply.status >= 300 && reply.status < 400) {
        auto location = reply.header("Location");
        if (!location || location->empty())
            return fail(urlError(core::urlerror::BadServerResponse, "a redirect without a Location"));
        std::string next = web::resolveURL(load->url, *location);
        // The count goes up before it is compared, so a cap of 10 follows ten hops and fails the
        // eleventh. For /loop to /loop2 to /loop the second insert finds /loop already there and
        // fails sooner.
        if (++load->redirects > limits.maxRedirects || !load->visited.insert(next).second)
            return fail(urlError(net::urlcode::HTTPTooManyRedirects, "the page redirects in a loop or too often"));
        if (!isWebAddress(next))
            return fail(urlError(core::urlerror::UnsupportedURL, "a redirect off the web: " + next));
        if (auto d = delegate.lock(); d && !d->shouldStartLoad(*this, next, NavigationType::Other)) {
            // The delegate may have stopped or replaced the load while it was being asked; then
            // there is nothing left to fail.
            if (current(load)) fail(urlError(core::urlerror::Cancelled, "the redirect was refused"));
            return;
        }
        // Allowing the hop does not rule out that the delegate also began another load, whose
        // history entry must not be overwritten below.
        if (!current(load)) return;
        // The page is known by where it ended up.
        if (index_ >= 0 && index_ < static_cast<int>(history_.size())) history_[static_cast<size_t>(index_)] = next;
        return fetchPage(load, next);
    }
    if (reply.status < 200 || reply.status >= 300)
        return fail(urlError(core::urlerror::BadServerResponse, "the server answered " + std::to_string(reply.status)));
    // Converted before the check, so refuseHtml counts the same UTF-8 text that the engine will
    // parse.
    load->html = web::pageText(std::move(reply.body), reply.header("Content-Type").value_or(""));
    load->base = reply.effectiveUrl.empty() ? load->url : reply.effectiveUrl;
    if (auto refusal = web::refuseHtml(load->html, limits)) return fail(*refusal);
    build(load);
}

// Parses the page afresh with what has been fetched so far, and may run several times in a load. A
// page with one sheet and one picture is built three times: without either, then with the sheet
// and shown, then with both and finished. The resources are passed as a copy, because the load
// goes on collecting into its own.
void WebView::build(const std::shared_ptr<Load>& load) {
    load->doc = std::make_unique<web::Document>(load->html, load->base, load->resources);
    std::vector<std::string> sheets;
    for (const auto& url : load->doc->missingStyleSheets()) {
        // Sheets already tried count too, failed ones included: with 14 tried, a cap of 16 and 5
        // more missing, two are fetched.
        if (static_cast<int>(load->resources.styleSheets.size() + sheets.size()) >= limits.maxStyleSheets) break;
        sheets.push_back(url);
    }
    // The round count ends a chain of sheets that each import another; what is still missing then
    // is left out.
    if (!sheets.empty() && load->sheetRounds < kStyleSheetRounds) {
        ++load->sheetRounds;
        return fetchResources(load, sheets, true);
    }
    if (!load->picturesFetched) {
        // Set before the fetch, so that the build after the pictures goes straight on to the end
        // instead of asking again.
        load->picturesFetched = true;
        std::vector<std::string> pictures;
        for (const auto& url : load->doc->missingPictures()) {
            if (static_cast<int>(pictures.size()) >= limits.maxPictures) break;
            // Addresses of other schemes are passed over and do not use up the cap.
            if (isWebAddress(url)) pictures.push_back(url);
        }
        if (!pictures.empty()) {
            // The page shows with its styles while its pictures come.
            show(std::move(load->doc), !std::exchange(load->shown, true));
            return fetchResources(load, pictures, false);
        }
    }
    // The exchange yields true only for a load's first show, so a rebuild that adds pictures does
    // not jump back to the top.
    show(std::move(load->doc), !std::exchange(load->shown, true));
    std::weak_ptr<View> weak = shared();
    core::RunLoop::main().post([weak, load] {
        auto w = std::static_pointer_cast<WebView>(weak.lock());
        if (w && w->current(load)) w->finish(load, nullptr);
    });
}

void WebView::fetchResources(const std::shared_ptr<Load>& load, const std::vector<std::string>& urls, bool sheets) {
    std::weak_ptr<View> weak = shared();
    for (const auto& url : urls) {
        // Marked as tried before any answer comes. A resource that fails keeps its empty entry and
        // is not reported missing again, which would make build ask for it over and over.
        if (sheets) load->resources.styleSheets.emplace(url, std::nullopt);
        else load->resources.pictures.emplace(url, nullptr);
    }
    for (const auto& url : urls) {
        // Sources answer through the main loop, so no reply can bring the count to zero while this
        // loop is still adding to it.
        ++load->pending;
        if (!isWebAddress(url)) {
            --load->pending;
            continue;
        }
        net::HttpRequest request;
        request.url = url;
        request.maxBodyBytes = sheets ? limits.maxStyleSheetBytes : Image::maxDataBytes();
        request.timeoutSeconds = limits.timeoutSeconds;
        request.cancel = load->cancel;
        source()->fetch(request, [weak, load, url, sheets](net::HttpResponse reply) {
            auto w = std::static_pointer_cast<WebView>(weak.lock());
            if (!w || !w->current(load)) return;
            if (reply.ok() && sheets) load->resources.styleSheets[url] = std::move(reply.body);
            // Sheets, failures and empty bodies are settled here. A resource that fails leaves the
            // page without it but does not fail the load.
            if (!reply.ok() || sheets || reply.body.empty()) {
                if (--load->pending == 0) w->build(load);
                return;
            }
            // Pictures are decoded off the main thread (within the image
            // loader's caps); past the page's pixel budget they are left out.
            core::dispatch::global().async([weak, load, url, body = std::move(reply.body)] {
                ImagePtr img = Image::fromData(body);
                core::RunLoop::main().post([weak, load, url, img] {
                    auto w = std::static_pointer_cast<WebView>(weak.lock());
                    if (!w || !w->current(load)) return;
                    if (img) {
                        // Widened before multiplying, so that the product of two large sides is
                        // computed in 64 bits.
                        int64_t pixels = static_cast<int64_t>(img->pixelWidth()) * img->pixelHeight();
                        // Pictures are admitted in the order they come back, not the page's order.
                        // One that does not fit is dropped, and a smaller one after it may still
                        // be kept.
                        if (load->resources.picturePixels() + pixels <= w->limits.maxPicturePixels)
                            load->resources.pictures[url] = img;
                    }
                    // Counted down whether or not the picture decoded or fitted; a skipped count
                    // would leave the load waiting for its timeout.
                    if (--load->pending == 0) w->build(load);
                });
            });
        });
    }
    // Reached with zero only when no address in the batch could be fetched, so no callback will
    // come to continue the load.
    if (load->pending == 0) build(load);
}

// The single end of a load, good or bad. The load is cleared before the delegate is called, so the
// delegate sees isLoading() false and may start another load from its callback.
void WebView::finish(const std::shared_ptr<Load>& load, core::ErrorPtr error) {
    if (!current(load)) return;
    // An HTML string has no fetch at which a scripted failure could be applied, so it is looked up
    // here.
    if (!error && load->url == "about:blank") error = scriptedFailure(load->url);
    if (load->timer) load->timer->invalidate();
    load->cancel->store(true);
    load_.reset();
    loading_ = false;
    auto d = delegate.lock();
    if (!d) return;
    if (error) d->didFailLoadWithError(*this, *error);
    else d->webViewDidFinishLoad(*this);
}

void WebView::show(std::unique_ptr<web::Document> doc, bool newPage) {
    document_ = std::move(doc);
    // A page's own background fills the view below it too, as on a phone.
    scroll_->setBackgroundColor(document_->canvasColor().value_or(Color::clear()));
    if (newPage) scroll_->setContentOffset(Point(0, 0));
    layoutPage();
}

void WebView::layoutPage() {
    if (!document_) return;
    Size view = bounds().size;
    document_->layout(view.width, view.height, scalesPageToFit);
    Size page = document_->size();
    // The page view is never narrower than the view, while the scroll range below stays the page's
    // own size.
    page_->setFrame(Rect(0, 0, std::max(page.width, view.width), page.height));
    scroll_->setContentSize(page);
    page_->setNeedsDisplay();
}

void WebView::boundsSizeChanged(Size oldSize) {
    View::boundsSizeChanged(oldSize);
    if (bounds().size.width != oldSize.width) layoutPage();
}

std::optional<std::string> WebView::linkAt(Point viewPoint) const {
    if (!document_) return std::nullopt;
    Point offset = scroll_->contentOffset();
    // Adds the scroll offset to get page coordinates: a point at y 55 in a view scrolled by 100 is
    // y 155 of the page.
    Point p(viewPoint.x + offset.x, viewPoint.y + offset.y);
    return document_->linkAt(p);
}

void WebView::loadRequest(const std::string& url) {
    html_.clear();
    base_.clear();
    start(url, NavigationType::Other, true);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    // Stored before start, since begin reads the page from these members rather than from its
    // argument.
    html_ = html;
    base_ = baseURL;
    start("about:blank", NavigationType::Other, true);
}

void WebView::clickLink(const std::string& url) {
    if (isWebAddress(url)) html_.clear();
    start(url, NavigationType::LinkClicked, true);
}

void WebView::reload() {
    if (index_ >= 0) start(currentURL(), NavigationType::Reload, false);
}

// Ends the load silently: the delegate gets no call, and replies still under way no longer match
// load_.
void WebView::stopLoading() {
    if (load_) {
        if (load_->timer) load_->timer->invalidate();
        load_->cancel->store(true);
        load_.reset();
    }
    loading_ = false;
    ++loadSeq_;
}

void WebView::goBack() {
    if (!canGoBack()) return;
    // Moved first because currentURL() reads it; the entries ahead stay for goForward.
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
    return document_ ? document_->title() : std::string();
}

// Each script is recorded, then answered from the set results, which win even for
// "document.title".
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

}  // namespace ui
