/*
 * Shows the web page of one service under a strip with back, forward, title and reload or stop.
 * viewDidLoad builds the strip and the web view, then loads serURL or refuses it, so the address
 * must be set before the view loads. After that the web view drives the screen through its
 * delegate calls: shouldStartLoad judges each address it is asked about, and the start, finish and
 * failure calls refresh the strip. The strip keeps no state of its own; updateToolbarItems reads
 * it from the web view.
 */
#include "payui/ZVCertainBusinessViewController.h"

#include "foundation/ZVBackButton.h"
#include "foundation/ZVCommonUtil.h"
#include "payui/ZVPageParts.h"
#include "platform/core/Log.h"

using namespace zvpay;

namespace {

std::string lowerScheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    // std::tolower is undefined for negative values, which a plain char can hold for bytes of
    // UTF-8 text, hence the cast to unsigned char.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// An address as it may appear in the log: without its query or fragment.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

// Only stores the address. Loading starts when the view is first asked for.
std::shared_ptr<ZVCertainBusinessViewController> ZVCertainBusinessViewController::initWithPorgramUrl(
    const std::string& url) {
    auto browser = ui::create<ZVCertainBusinessViewController>();
    browser->serURL = url;
    return browser;
}

// Judges the first address only; addresses opened from within the page go through shouldStartLoad.
std::optional<std::string> ZVCertainBusinessViewController::loadableAddress(const std::string& url) {
    const std::string scheme = lowerScheme(url);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return ZVCommonUtil::escapeUrlAddress(url);
}

void ZVCertainBusinessViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = std::static_pointer_cast<ZVCertainBusinessViewController>(shared_from_this());
    // The controller holds the buttons and the buttons hold their handlers, so a strong pointer in
    // a handler would keep the screen alive for ever.
    std::weak_ptr<ZVCertainBusinessViewController> weak = self;
    const double W = view()->bounds().size.width, H = view()->bounds().size.height - 44 - 48 - 20;
    view()->setFrame({view()->frame().minX(), view()->frame().minY(), W, H});
    view()->setBackgroundColor(themeColor("bgcolor_1"));
    installBackButton(*this);
    auto logo = ui::create<ui::ImageView>(ui::Rect(0, 0, 101, 32));
    logo->setImage(themeImage("commen_logo.png"));
    navigationItem().setTitleView(logo);

    viewWebNav = filled({0, 0, W, 30}, "bgcolor_7");
    view()->addSubview(viewWebNav);
    // Makes one button of the strip. Reload and stop pass no disabled image, since they are hidden
    // rather than disabled.
    auto button = [&](double x, const char* image, const char* disabled,
                      void (ZVCertainBusinessViewController::*fn)()) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame({x, 2.5, 25, 25});
        b->setImage(themeImage(image));
        if (disabled) b->setImage(themeImage(disabled), ui::StateDisabled);
        b->addTarget(
            this,
            [weak, fn](ui::Control&) {
                if (auto s = weak.lock()) ((*s).*fn)();
            },
            ui::TouchUpInside);
        viewWebNav->addSubview(b);
        return b;
    };
    btnBack = button(20, "web_back1@2x.png", "web_back@2x.png", &ZVCertainBusinessViewController::onHitBtnBack);
    btnForward =
        button(65, "web_forward1@2x.png", "web_forward@2x.png", &ZVCertainBusinessViewController::onHitBtnForward);
    // The title runs from 110 to W - 65, which leaves 20 points to the forward button on its left
    // and to the reload button on its right.
    webTitle = ui::create<ui::Label>(ui::Rect(110, 0, W - 175, 30));
    webTitle->setNumberOfLines(0);
    webTitle->setBackgroundColor(ui::Color::clear());
    webTitle->setFont(ui::Font::systemFont(15));
    webTitle->setTextColor(ui::Color::gray());
    viewWebNav->addSubview(webTitle);
    // Reload and stop share one place, so only one of them may be visible at a time. Reload starts
    // hidden.
    btnRefresh = button(W - 45, "web_refresh@2x.png", nullptr, &ZVCertainBusinessViewController::onHitBtnRefresh);
    btnRefresh->setHidden(true);
    btnStop = button(W - 45, "web_stop@2x.png", nullptr, &ZVCertainBusinessViewController::onHitBtnStop);

    webView = ui::create<ui::WebView>(ui::Rect(0, 30, W, H - 30));
    webView->setBackgroundColor(themeColor("bgcolor_1"));
    webView->scalesPageToFit = true;
    // Set before loadRequest, so that the first load is already reported to this screen.
    webView->delegate = self;
    view()->addSubview(webView);

    auto address = loadableAddress(serURL);
    if (!address) {
        // Another scheme could open anything the system knows how to open.
        core::log::infof("business page refused: not http(s)");
        showError(kUnsupportedText);
        // No load starts here, so no delegate call would refresh the strip. This call swaps the
        // stop button for reload.
        updateToolbarItems();
        return;
    }
    webView->loadRequest(*address);
}

void ZVCertainBusinessViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ZVCertainBusinessViewController::onHitBtnBack() { webView->goBack(); }
void ZVCertainBusinessViewController::onHitBtnForward() { webView->goForward(); }
void ZVCertainBusinessViewController::onHitBtnRefresh() { webView->reload(); }

// Refreshes the strip itself instead of relying on a delegate call after the stop.
void ZVCertainBusinessViewController::onHitBtnStop() {
    if (webView->isLoading()) webView->stopLoading();
    updateToolbarItems();
}

void ZVCertainBusinessViewController::updateToolbarItems() {
    btnBack->setEnabled(webView->canGoBack());
    btnForward->setEnabled(webView->canGoForward());
    btnRefresh->setHidden(webView->isLoading());
    btnStop->setHidden(!webView->isLoading());
}

// Here "about" is allowed as well, although loadableAddress refuses it as a first address.
// Returning false leaves the current page as it is.
bool ZVCertainBusinessViewController::shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) {
    const std::string scheme = lowerScheme(url);
    if (scheme == "http" || scheme == "https" || scheme == "about") return true;
    showError(kUnsupportedText);
    return false;
}

void ZVCertainBusinessViewController::webViewDidStartLoad(ui::WebView&) { updateToolbarItems(); }

// The title can be read only once the page is there. A page without one clears the title of the
// page before.
void ZVCertainBusinessViewController::webViewDidFinishLoad(ui::WebView& web) {
    updateToolbarItems();
    webTitle->setText(web.stringByEvaluatingJavaScript("document.title"));
    hud()->dismiss();
}

// The query may hold personal values, so the log gets the address only up to "?" or "#". The title
// stays as it was.
void ZVCertainBusinessViewController::didFailLoadWithError(ui::WebView& web, const core::Error&) {
    core::log::infof("didFail: %s; stillLoading:%s", withoutQuery(web.currentURL()).c_str(),
                     web.isLoading() ? "YES" : "NO");
    updateToolbarItems();
    hud()->dismiss();
}
