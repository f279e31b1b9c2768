/*
 * Builds a small browser in code: a strip of controls on top and a web view filling the rest.
 * Back, forward, refresh and stop pass commands to the web view, whose delegate callbacks lead
 * back to updateToolbarItems. That method works out the button states afresh from the web view, so
 * no copy of the loading or history state is kept here. The button handlers rely on the views made
 * in viewDidLoad.
 */
#include "playerui/ZVAdForPlayerViewController.h"

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVProgressHud.h"
#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

namespace {

// Side of the square strip buttons. In a strip 30 high it leaves 2.5 above and below.
constexpr double kButton = 25;

}  // namespace

// A refused target gives an empty optional, so the caller can test and use the result in one
// condition. A raw space becomes %20, while a %20 already there does not turn into %2520.
std::optional<std::string> ZVAdForPlayerViewController::firstLoadAddress(const std::string& advertUrl) {
    // A target from an advert is loaded only as a web address; an escape
    // already in it stays as written.
    if (!ZVCommonUtil::isWebAddress(advertUrl)) return std::nullopt;
    return ZVCommonUtil::escapeUrlAddress(advertUrl);
}

void ZVAdForPlayerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    // The controller owns the buttons and the buttons keep their handlers, so a strong pointer in
    // a handler would form a cycle and the controller would never be freed.
    std::weak_ptr<ZVAdForPlayerViewController> weak =
        std::static_pointer_cast<ZVAdForPlayerViewController>(shared_from_this());
    // Turns a member function into a tap handler. The controller is locked at the time of the tap,
    // so a tap that comes after it has gone does nothing.
    auto action = [weak](void (ZVAdForPlayerViewController::*op)()) {
        return [weak, op](ui::Control&) {
            if (auto self = weak.lock()) ((*self).*op)();
        };
    };

    btnClose = ui::create<ui::Button>(ui::Rect{0, 0, 40, kStripHeight});
    btnClose->setImage(image("commen_button_back.png"), ui::StateNormal);
    btnClose->addTarget(this, action(&ZVAdForPlayerViewController::backAction), ui::TouchUpInside);
    root->addSubview(btnClose);

    viewWebNav = ui::create<ui::View>(ui::Rect{40, 0, W - 40, kStripHeight});
    viewWebNav->setBackgroundColor(color("bgcolor_7"));
    root->addSubview(viewWebNav);
    const double stripW = viewWebNav->frame().width();
    const double buttonY = (kStripHeight - kButton) / 2;

    // Works in the strip's coordinates and returns the button, so the next item can be placed from
    // its right edge. An empty `disabled` name means no separate image for that state.
    auto stripButton = [&](double x, const std::string& normal, const std::string& disabled,
                           void (ZVAdForPlayerViewController::*op)()) {
        auto b = ui::create<ui::Button>(ui::Rect{x, buttonY, kButton, kButton});
        b->setImage(image(normal), ui::StateNormal);
        if (!disabled.empty()) b->setImage(image(disabled), ui::StateDisabled);
        b->addTarget(this, action(op), ui::TouchUpInside);
        viewWebNav->addSubview(b);
        return b;
    };
    btnBack = stripButton(20, "web_back1@2x.png", "web_back@2x.png", &ZVAdForPlayerViewController::onHitBtnBack);
    btnForward = stripButton(btnBack->frame().maxX() + 20, "web_forward1@2x.png", "web_forward@2x.png",
                             &ZVAdForPlayerViewController::onHitBtnForward);
    const double titleX = btnForward->frame().maxX() + 20;
    // The title takes what the buttons leave, with a gap of 20 on both sides of the last button.
    // In a strip 500 wide it starts at 110, is 500 - 110 - 40 - 25 = 325 wide and ends at 435; the
    // last button then covers 455 to 480.
    webTitle = ui::create<ui::Label>(ui::Rect{titleX, 0, stripW - titleX - 40 - kButton, kStripHeight});
    webTitle->setNumberOfLines(0);
    webTitle->setBackgroundColor(ui::Color::clear());
    webTitle->setFont(ui::Font::systemFont(15));
    webTitle->setTextColor(ui::Color::gray());
    viewWebNav->addSubview(webTitle);
    const double endX = webTitle->frame().maxX() + 20;
    // Refresh and stop share one place, and updateToolbarItems shows one of them at a time.
    btnRefresh = stripButton(endX, "web_refresh@2x.png", "", &ZVAdForPlayerViewController::onHitBtnRefresh);
    btnRefresh->setHidden(true);
    btnStop = stripButton(endX, "web_stop@2x.png", "", &ZVAdForPlayerViewController::onHitBtnStop);

    webView = ui::create<ui::WebView>(ui::Rect{0, kStripHeight, W, H - kStripHeight});
    webView->setBackgroundColor(color("bgcolor_1"));
    webView->scalesPageToFit = true;
    // Set before the first request, so that the callbacks of that load already reach the toolbar.
    // The pointer is cast down to this class first, because WebViewDelegate is a separate base.
    webView->delegate = std::static_pointer_cast<ui::WebViewDelegate>(
        std::static_pointer_cast<ZVAdForPlayerViewController>(shared_from_this()));
    root->addSubview(webView);

    // Anything but a web address leaves the page empty: no request is made.
    if (auto address = firstLoadAddress(advertURL)) webView->loadRequest(*address);
    // Gives the buttons their first state even when no request was made and no callback will
    // follow.
    updateToolbarItems();
}

void ZVAdForPlayerViewController::backAction() { dismissViewControllerAnimated(true); }
void ZVAdForPlayerViewController::onHitBtnBack() { webView->goBack(); }
void ZVAdForPlayerViewController::onHitBtnForward() { webView->goForward(); }
void ZVAdForPlayerViewController::onHitBtnRefresh() { webView->reload(); }

// Updates the toolbar itself instead of waiting for a callback, so refresh takes the place of stop
// at once.
void ZVAdForPlayerViewController::onHitBtnStop() {
    if (webView->isLoading()) webView->stopLoading();
    updateToolbarItems();
}

void ZVAdForPlayerViewController::updateToolbarItems() {
    // viewDidLoad creates the web view after the buttons, so a web view that exists means the
    // buttons used below exist too.
    if (!webView) return;
    btnBack->setEnabled(webView->canGoBack());
    btnForward->setEnabled(webView->canGoForward());
    const bool loading = webView->isLoading();
    btnRefresh->setHidden(loading);
    btnStop->setHidden(!loading);
}

void ZVAdForPlayerViewController::webViewDidStartLoad(ui::WebView&) { updateToolbarItems(); }

void ZVAdForPlayerViewController::webViewDidFinishLoad(ui::WebView& web) {
    updateToolbarItems();
    // The title is read only once the page has loaded. A page without one gives an empty text,
    // which replaces the title of the page before.
    webTitle->setText(web.stringByEvaluatingJavaScript("document.title"));
    ZVProgressHud::sharedSingleton()->dismiss();
}

// Ends a load as webViewDidFinishLoad does, but leaves webTitle as it was.
void ZVAdForPlayerViewController::didFailLoadWithError(ui::WebView&, const core::Error&) {
    updateToolbarItems();
    ZVProgressHud::sharedSingleton()->dismiss();
}

unsigned ZVAdForPlayerViewController::supportedInterfaceOrientations() const { return ui::MaskLandscape; }
