/*
 * Shows one web page and keeps a small bar in step with it. viewDidLoad builds the bar, then the
 * web view, and starts the load; from then on the web view's delegate calls report starts, ends
 * and failures, and each of them ends in updateToolbarItems, which reads the state afresh from the
 * web view. Button taps only pass a command to the web view. Both the first address and later
 * links go through isWebAddress.
 */
#include "homeui/ZVAdvertViewController.h"

#include "foundation/ZVBackButton.h"
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "platform/ui/ImageView.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

bool ZVAdvertViewController::isWebAddress(const std::string& address) { return ZVCommonUtil::isWebAddress(address); }

std::shared_ptr<ui::Button> ZVAdvertViewController::barButton(double x, const std::string& normal,
                                                              const std::string& disabled) {
    // The button is centred in the bar: (30 - 25) / 2 = 2.5 from the top.
    auto button = ui::create<ui::Button>(ui::Rect(x, (kBarHeight - kButtonSize) / 2, kButtonSize, kButtonSize));
    button->setImage(UIImage_ZVThemeManager::ZVimageNamed(normal));
    // Refresh and stop pass no disabled picture, as they are hidden and shown but not disabled.
    if (!disabled.empty()) button->setImage(UIImage_ZVThemeManager::ZVimageNamed(disabled), ui::StateDisabled);
    viewWebNav_->addSubview(button);
    return button;
}

void ZVAdvertViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    ui::Rect frame = view()->frame();
    // The height is cut before any child is placed, because the web view takes what is left below
    // the bar: a height of 456 gives it 456 - 30 = 426.
    frame.size.height -= 44 + 48;
    if (static_cast<int>(core::device().foundationVersion) > 993) frame.size.height -= 20;
    view()->setFrame(frame);
    const double width = frame.size.width;

    std::weak_ptr<ZVAdvertViewController> weak = std::static_pointer_cast<ZVAdvertViewController>(shared_from_this());
    installBackButton(*this);
    auto logo = ui::create<ui::View>(ui::Rect(0, 0, 101, 32));
    auto logoImage = ui::create<ui::ImageView>(ui::Rect(0, 0, 101, 32));
    logoImage->setImage(UIImage_ZVThemeManager::ZVimageNamed("commen_logo.png"));
    logo->addSubview(logoImage);
    navigationItem().setTitleView(logo);

    viewWebNav_ = ui::create<ui::View>(ui::Rect(0, 0, width, kBarHeight));
    viewWebNav_->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_7"));
    view()->addSubview(viewWebNav_);

    btnBack_ = barButton(20, "web_back1@2x.png", "web_back@2x.png");
    btnForward_ = barButton(20 + kButtonSize + 20, "web_forward1@2x.png", "web_forward@2x.png");
    const double titleX = 20 + kButtonSize + 20 + kButtonSize + 20;
    // On a width of 320 the title starts at 110 and is 320 - 110 - 40 - 25 = 145 wide. The last
    // button then stands at 110 + 145 + 20 = 275, which leaves 20 free at the right.
    webTitle_ = ui::create<ui::Label>(ui::Rect(titleX, 0, width - titleX - 40 - kButtonSize, kBarHeight));
    webTitle_->setNumberOfLines(0);
    webTitle_->setBackgroundColor(ui::Color::clear());
    webTitle_->setFont(ui::Font::systemFont(15));
    webTitle_->setTextColor(ui::Color::gray());
    viewWebNav_->addSubview(webTitle_);
    const double actionX = titleX + webTitle_->frame().size.width + 20;
    btnRefresh_ = barButton(actionX, "web_refresh@2x.png", "");
    // Refresh and stop share one place, so one of them has to be hidden at any time;
    // updateToolbarItems swaps them.
    btnRefresh_->setHidden(true);
    btnStop_ = barButton(actionX, "web_stop@2x.png", "");

    // Wraps a member function as a tap handler. It holds the page weakly, so a tap that comes
    // after the page is gone does nothing.
    auto action = [weak](void (ZVAdvertViewController::*member)()) {
        return [weak, member](ui::Control&) {
            if (auto self = weak.lock()) ((*self).*member)();
        };
    };
    btnBack_->addTarget(this, action(&ZVAdvertViewController::onHitBtnBack), ui::TouchUpInside);
    btnForward_->addTarget(this, action(&ZVAdvertViewController::onHitBtnForward), ui::TouchUpInside);
    btnRefresh_->addTarget(this, action(&ZVAdvertViewController::onHitBtnRefresh), ui::TouchUpInside);
    btnStop_->addTarget(this, action(&ZVAdvertViewController::onHitBtnStop), ui::TouchUpInside);

    webView_ = ui::create<ui::WebView>(ui::Rect(0, kBarHeight, width, frame.size.height - kBarHeight));
    webView_->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
    webView_->scalesPageToFit = true;
    // The pointer goes down to this class first, because the controller base and the delegate base
    // are unrelated and cannot be cast to each other directly. The delegate is set before the load
    // so that its first calls are not missed.
    webView_->delegate = std::static_pointer_cast<ui::WebViewDelegate>(
        std::static_pointer_cast<ZVAdvertViewController>(shared_from_this()));
    view()->addSubview(webView_);

    if (isWebAddress(advertURL_)) {
        // Raw characters such as Chinese or spaces are percent-encoded here; escapes already in
        // the address stay as they are.
        webView_->loadRequest(ZVCommonUtil::escapeUrlAddress(advertURL_));
    } else {
        core::log::info("advert page: not a web address, nothing loaded");
    }
    // Runs after the load is requested, so stop shows while loading, or refresh if the address was
    // refused.
    updateToolbarItems();
}

void ZVAdvertViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ZVAdvertViewController::onHitBtnBack() { webView_->goBack(); }
void ZVAdvertViewController::onHitBtnForward() { webView_->goForward(); }
void ZVAdvertViewController::onHitBtnRefresh() { webView_->reload(); }

void ZVAdvertViewController::onHitBtnStop() {
    if (webView_->isLoading()) webView_->stopLoading();
    updateToolbarItems();
}

void ZVAdvertViewController::updateToolbarItems() {
    // The web view is created after the bar's buttons, so once it exists they do too; before that
    // there is nothing to update.
    if (!webView_) return;
    btnForward_->setEnabled(webView_->canGoForward());
    btnBack_->setEnabled(webView_->canGoBack());
    const bool loading = webView_->isLoading();
    btnRefresh_->setHidden(loading);
    btnStop_->setHidden(!loading);
}

bool ZVAdvertViewController::shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) {
    // False makes the web view drop the navigation, so the current page stays where it is.
    if (isWebAddress(url)) return true;
    core::log::info("advert page: a link to another scheme is refused");
    return false;
}

void ZVAdvertViewController::webViewDidStartLoad(ui::WebView&) { updateToolbarItems(); }

void ZVAdvertViewController::webViewDidFinishLoad(ui::WebView& web) {
    updateToolbarItems();
    // The title is asked for only once the page has finished; until then the label keeps the
    // previous page's title.
    webTitle_->setText(web.stringByEvaluatingJavaScript("document.title"));
    ZVHudNotify::sharedSingleton()->hideHudNotify();
}

void ZVAdvertViewController::didFailLoadWithError(ui::WebView& web, const core::Error& error) {
    // The address without its query, which carries the user.
    const std::string url = web.currentURL();
    core::log::info("advert page: " + url.substr(0, url.find('?')) + " failed (" + error.localizedDescription + ")" +
                    (web.isLoading() ? ", still loading" : ""));
    updateToolbarItems();
    // Hidden on failure as well as on success, or a notice would stay up over a page that never
    // finishes.
    ZVHudNotify::sharedSingleton()->hideHudNotify();
}
