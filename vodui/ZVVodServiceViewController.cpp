/*
 * Builds a small web browser page and keeps its toolbar in step with the web view. viewDidLoad
 * lays out the toolbar, wires its buttons, sets this controller as the web view's delegate and
 * then loads serURL if its scheme is allowed. After that the web view drives the page:
 * shouldStartLoad admits or refuses each navigation, and the start, finish and failure callbacks
 * go through updateToolbarItems, which reads the button states from the web view rather than
 * storing them. The handlers use _webView without a null check, so they need viewDidLoad to have
 * run.
 */
#include "vodui/ZVVodServiceViewController.h"

#include "foundation/ZVBackButton.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVWebView.h"
#include "platform/core/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "vodui/VodUiTheme.h"

// The cut falls at whichever of '?' and '#' comes first. With neither, find_first_of gives npos
// and substr returns the whole address.
std::string ZVVodServiceViewController::addressForLog(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

void ZVVodServiceViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    const double width = root->bounds().size.width;
    // A screen 568 points high gives 456, of which the web view gets 426 below the 30-point
    // toolbar.
    const double height = ui::Application::shared().screenBounds().size.height - 44 - 48 - 20;
    ui::Rect f = root->frame();
    root->setFrame(ui::Rect(f.origin.x, f.origin.y, width, height));

    // The page owns its buttons and the buttons own their handlers, so a strong pointer in a
    // handler would form a cycle and keep the page alive.
    std::weak_ptr<ZVVodServiceViewController> weak =
        std::static_pointer_cast<ZVVodServiceViewController>(shared_from_this());
    auto on = [&](const std::shared_ptr<ui::Control>& control, void (ZVVodServiceViewController::*action)()) {
        control->addTarget(
            this,
            [weak, action](ui::Control&) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            ui::TouchUpInside);
    };
    installBackButton(*this);
    auto logo = ui::create<ui::ImageView>(ui::Rect(0, 0, 101, 32));
    logo->setImage(vodui::image("commen_logo.png"));
    navigationItem().setTitleView(logo);

    _viewWebNav = ui::create<ui::View>(ui::Rect(0, 0, width, kToolbarHeight));
    _viewWebNav->setBackgroundColor(vodui::color("bgcolor_7"));
    root->addSubview(_viewWebNav);
    // A null disabled image is skipped, as for refresh and stop, which are hidden rather than
    // disabled.
    auto toolButton = [&](double x, const char* image, const char* disabled) {
        auto b = ui::create<ui::Button>(ui::Rect(x, (kToolbarHeight - 25) / 2, 25, 25));
        b->setImage(vodui::image(image), ui::StateNormal);
        if (disabled) b->setImage(vodui::image(disabled), ui::StateDisabled);
        _viewWebNav->addSubview(b);
        return b;
    };
    _btnHome = ui::create<ui::Button>(ui::Rect(20, (kToolbarHeight - 25) / 2, 25, 25));
    _btnHome->setImage(vodui::image("web_home1@2x.png"));
    _btnHome->setBackgroundColor(ui::Color::blue());
    _btnHome->setHidden(true);
    _viewWebNav->addSubview(_btnHome);
    _btnBack = toolButton(20, "web_back1@2x.png", "web_back@2x.png");
    on(_btnBack, &ZVVodServiceViewController::onHitBtnBack);
    _btnForward = toolButton(_btnBack->frame().maxX() + 20, "web_forward1@2x.png", "web_forward@2x.png");
    on(_btnForward, &ZVVodServiceViewController::onHitBtnForward);
    const double titleX = _btnForward->frame().maxX() + 20;
    // The 65 points kept on the right are a 20-point gap, a 25-point button and a 20-point margin.
    // At width 320 the title starts at 110 and is 145 wide, which puts refresh and stop at x 275.
    _webTitle = ui::create<ui::Label>(ui::Rect(titleX, 0, width - titleX - 65, kToolbarHeight));
    _webTitle->setNumberOfLines(0);
    _webTitle->setBackgroundColor(ui::Color::clear());
    _webTitle->setFont(ui::Font::systemFont(15));
    _webTitle->setTextColor(ui::Color::gray());
    _viewWebNav->addSubview(_webTitle);
    const double refreshX = _webTitle->frame().maxX() + 20;
    _btnRefresh = toolButton(refreshX, "web_refresh@2x.png", nullptr);
    _btnRefresh->setHidden(true);
    on(_btnRefresh, &ZVVodServiceViewController::onHitBtnRefresh);
    _btnStop = toolButton(refreshX, "web_stop@2x.png", nullptr);
    on(_btnStop, &ZVVodServiceViewController::onHitBtnStop);

    _webView = ui::create<ui::WebView>(ui::Rect(0, kToolbarHeight, width, height - kToolbarHeight));
    _webView->setBackgroundColor(vodui::color("bgcolor_1"));
    _webView->scalesPageToFit = true;
    // The pointer addresses the delegate base but shares ownership with the controller. It is set
    // before loadRequest so that the first load already reports here.
    _webView->delegate =
        std::shared_ptr<ui::WebViewDelegate>(shared_from_this(), static_cast<ui::WebViewDelegate*>(this));
    root->addSubview(_webView);

    // The check runs on the escaped text, so the address tested is exactly the one loaded.
    const std::string address = ZVWebView::escapeAddress(serURL);
    if (ZVWebView::isOpenableAddress(address)) {
        _webView->loadRequest(address);
    } else {
        // Named by its scheme only: the address may carry a user's name or token.
        const size_t colon = address.find(':');
        core::log::infof("partner site refused: scheme \"%s\" is not http or https",
                         colon == std::string::npos ? "" : address.substr(0, std::min<size_t>(colon, 16)).c_str());
    }
    // A refused address starts no load and so brings no callback; this call is what replaces the
    // initially visible stop button with refresh.
    updateToolbarItems();
}

void ZVVodServiceViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ZVVodServiceViewController::onHitBtnBack() { _webView->goBack(); }
void ZVVodServiceViewController::onHitBtnForward() { _webView->goForward(); }
void ZVVodServiceViewController::onHitBtnRefresh() { _webView->reload(); }

void ZVVodServiceViewController::onHitBtnStop() {
    if (_webView->isLoading()) _webView->stopLoading();
    updateToolbarItems();
}

// Stop and refresh occupy the same spot, so exactly one of them is left visible.
void ZVVodServiceViewController::updateToolbarItems() {
    _btnBack->setEnabled(_webView->canGoBack());
    _btnForward->setEnabled(_webView->canGoForward());
    const bool loading = _webView->isLoading();
    _btnStop->setHidden(!loading);
    _btnRefresh->setHidden(loading);
}

bool ZVVodServiceViewController::shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) {
    return ZVWebView::isOpenableAddress(url);
}

// The title is read from the loaded document; a page with an empty title clears the label instead
// of leaving the previous page's title.
void ZVVodServiceViewController::webViewDidFinishLoad(ui::WebView& web) {
    updateToolbarItems();
    _webTitle->setText(web.stringByEvaluatingJavaScript("document.title"));
    ZVProgressHud::sharedSingleton()->dismiss();
}

// The title label is not touched, so it still shows the last page that finished.
void ZVVodServiceViewController::didFailLoadWithError(ui::WebView& web, const core::Error&) {
    core::log::infof("didFail: %s; stillLoading:%s", addressForLog(web.currentURL()).c_str(),
                     web.isLoading() ? "YES" : "NO");
    updateToolbarItems();
    ZVProgressHud::sharedSingleton()->dismiss();
}
