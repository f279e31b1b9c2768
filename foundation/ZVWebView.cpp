/*
 * Shows a web page above a toolbar with buttons for moving through the history and reloading. init
 * builds the views and connects the buttons; show then takes an address, sets up the toolbar and
 * starts the load. The same test, isOpenableAddress, guards both show and the navigations that the
 * web view asks about through shouldStartLoad.
 */
#include "foundation/ZVWebView.h"

#include <cctype>

#include "foundation/ZVCommonUtil.h"
#include "platform/core/Text.h"
#include "platform/ui/Theme.h"

namespace {
std::shared_ptr<ui::Button> toolButton(const std::string& title) {
    auto b = ui::create<ui::Button>();
    b->setTitle(ui::localized(title));
    b->setTitleColor(ui::Color::whiteColor());
    b->setTitleColor(ui::Color::gray(), ui::StateDisabled);
    b->titleLabel()->setFont(ui::Font::systemFont(15));
    return b;
}
}  // namespace

void ZVWebView::init() {
    View::init();
    double w = bounds().width(), h = bounds().height();
    // The page gets what the toolbar leaves over; the max keeps its height at zero when the view
    // is lower than the toolbar.
    webView = ui::create<ui::WebView>(ui::Rect(0, 0, w, std::max(0.0, h - kToolbarHeight)));
    webView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    webView->scalesPageToFit = true;
    webView->delegate = std::dynamic_pointer_cast<ui::WebViewDelegate>(shared());
    addSubview(webView);

    toolbar = ui::create<ui::View>(ui::Rect(0, std::max(0.0, h - kToolbarHeight), w, kToolbarHeight));
    toolbar->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    toolbar->setBackgroundColor(ui::Color::white(0.15));
    addSubview(toolbar);

    btNavBack = toolButton("返回");
    btGoBack = toolButton("后退");
    btGoForward = toolButton("前进");
    btReload = toolButton("刷新");
    for (auto& b : {btNavBack, btGoBack, btGoForward, btReload}) toolbar->addSubview(b);

    // The handlers need only the web view and hold it weakly, so the buttons do not keep it alive.
    std::weak_ptr<ui::WebView> web = webView;
    btGoBack->addTarget(
        this,
        [web](ui::Control&) {
            if (auto w2 = web.lock()) w2->goBack();
        },
        ui::TouchUpInside);
    btGoForward->addTarget(
        this,
        [web](ui::Control&) {
            if (auto w2 = web.lock()) w2->goForward();
        },
        ui::TouchUpInside);
    btReload->addTarget(
        this,
        [web](ui::Control&) {
            if (auto w2 = web.lock()) w2->reload();
        },
        ui::TouchUpInside);
    layoutToolbar();
    updateToolbarItems();
}

// Runs again on each accepted show because search_ decides whether btNavBack takes the first slot.
// When it is hidden x does not move on, so btGoBack starts at the left edge and leaves no gap.
void ZVWebView::layoutToolbar() {
    double w = toolbar->bounds().width(), bh = kToolbarHeight;
    double x = kToolGap;
    btNavBack->setHidden(search_);
    if (!search_) {
        btNavBack->setFrame({x, 0, kToolButtonWidth, bh});
        x += kToolButtonWidth + kToolGap;
    }
    btGoBack->setFrame({x, 0, kToolButtonWidth, bh});
    x += kToolButtonWidth + kToolGap;
    btGoForward->setFrame({x, 0, kToolButtonWidth, bh});
    // Placed from the right edge, independent of x, and the flexible left margin keeps it there
    // when the toolbar changes width.
    btReload->setFrame({w - kToolGap - kToolButtonWidth, 0, kToolButtonWidth, bh});
    btReload->setAutoresizingMask(ui::FlexibleLeftMargin);
}

void ZVWebView::updateToolbarItems() {
    btGoBack->setEnabled(webView->canGoBack());
    btGoForward->setEnabled(webView->canGoForward());
}

std::string ZVWebView::escapeAddress(const std::string& text) { return ZVCommonUtil::escapeUrlAddress(text); }

// Accepts only http and https addresses with a host that is not empty. The steps cut the text down
// in order: scheme, authority, user part, port. An authority of "u@h:80" becomes "h:80" and then
// "h".
bool ZVWebView::isOpenableAddress(std::string_view url) {
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    // Lower case first, so "HTTP" is accepted as well.
    const std::string scheme = core::text::toLowerAscii(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return false;
    std::string_view authority = url.substr(schemeEnd + 3);
    // The authority ends at the first "/", "?" or "#"; if there is none, the whole rest is taken.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    // Brackets hold an IPv6 host, whose own colons must not be taken for the start of a port, so
    // this case comes before the split at the colon. Without a closing bracket the address is
    // refused, and "[]" gives an empty host.
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(1, close - 1);
    } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    // An authority such as ":80" or "u@" has nothing left at this point and is refused.
    return !host.empty();
}

bool ZVWebView::shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) {
    return isOpenableAddress(url);
}

void ZVWebView::show(const std::string* address, bool withSearch) {
    // Checked before anything changes, so a null or refused address leaves the current page,
    // search_ and the toolbar as they were.
    if (!address || !isOpenableAddress(*address)) return;
    search_ = withSearch;
    // Has to follow the assignment of search_, which it reads.
    layoutToolbar();
    webView->loadRequest(escapeAddress(*address));
    updateToolbarItems();
}
