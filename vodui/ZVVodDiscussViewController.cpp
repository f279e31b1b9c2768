/*
 * Shows the viewers' comments on one programme in a web view. When the view loads, the group
 * service's address, the programme's id and the current user are combined into one http address,
 * which is loaded if a usable host was found. Just the host and port are taken from the service's
 * address; the path is set here. Later navigations pass through the delegate, which decides by
 * address whether they may start.
 */
#include "vodui/ZVVodDiscussViewController.h"

#include "foundation/ZVBackButton.h"
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVWebView.h"
#include "platform/core/Text.h"
#include "platform/ui/ImageView.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "vodui/VodUiTheme.h"

namespace {

bool isHostLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A host name or IPv4 literal, or a bracketed IPv6 literal, with an optional
// ":port"; nothing else can stand between "http://" and the path.
bool isHostWithPort(std::string_view s) {
    std::string_view host = s, port;
    if (!s.empty() && s.front() == '[') {
        size_t close = s.find(']');
        // A closing bracket at index 1 means "[]", with nothing inside, so at least one character
        // is required.
        if (close == std::string_view::npos || close < 2) return false;
        for (char c : s.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        host = {};
        std::string_view rest = s.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else {
        // Splits at the first colon. In "h:80:1" the port becomes "80:1" and fails the digit check
        // below; an "@" in the host fails the character check.
        if (size_t colon = s.find(':'); colon != std::string_view::npos) {
            host = s.substr(0, colon);
            port = s.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty() || host.front() == '.' || host.front() == '-') return false;
        for (char c : host)
            if (!isHostLabelChar(c)) return false;
    }
    // Without a port the text is empty and passes both checks.
    if (port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

ZVVodDiscussViewController::ZVVodDiscussViewController(ZVVodInfoPtr program) : theVodInfo(std::move(program)) {
    if (theVodInfo) theVodProgramId = theVodInfo->programID.value_or("");
    setHidesBottomBarWhenPushed(true);
}

std::string ZVVodDiscussViewController::commentsUser() {
    auto user = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent);
    return user && !user->empty() ? *user : "freeuser";
}

std::string ZVVodDiscussViewController::commentsAddress(const std::string& snsAddress, const std::string& programId,
                                                        const std::string& user) {
    const auto parts = core::text::split(snsAddress, "/");
    if (parts.size() < 3 || !isHostWithPort(parts[2])) return "";
    const std::string text =
        "http://" + parts[2] +
        "/Murmelon/getVODComments.action?topicID=" + ZVCommonUtil::encodeToPercentEscapeString(programId) +
        "&order=1&username=" + ZVCommonUtil::encodeToPercentEscapeString(user) + "&colorType=1&type=3";
    // The values are already escaped at this point, so an "&" in an id has become %26 and cannot
    // start a parameter.
    return ZVWebView::escapeAddress(text);
}

void ZVVodDiscussViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    installBackButton(*this);
    auto logo = vodui::image("commen_logo.png");
    auto titleView = ui::create<ui::View>(ui::Rect(0, 0, 101, 32));
    auto logoView = ui::create<ui::ImageView>(ui::Rect(0, 0, 101, 32));
    logoView->setImage(logo);
    titleView->addSubview(logoView);
    navigationItem().setTitleView(titleView);

    auto root = view();
    webView = ui::create<ui::WebView>(ui::Rect(0, 0, root->bounds().size.width, root->bounds().size.height));
    webView->setBackgroundColor(vodui::color("bgcolor_1"));
    webView->scalesPageToFit = true;
    webView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Shares ownership with the controller while pointing at its delegate base. shared_from_this()
    // needs a controller that is already held by a shared_ptr, so the constructor could not do
    // this. It is set before the load so that the first request is covered.
    webView->delegate =
        std::shared_ptr<ui::WebViewDelegate>(shared_from_this(), static_cast<ui::WebViewDelegate*>(this));
    root->addSubview(webView);
    const std::string address = commentsAddress(ZVNetworkHostUtil::getSNSServerHost(),
                                                theVodInfo ? theVodInfo->programID.value_or("") : "", commentsUser());
    // Without a usable host the web view stays empty.
    if (!address.empty()) webView->loadRequest(address);
}

// Refuses what ZVWebView does not count as openable, such as file: and javascript: links.
bool ZVVodDiscussViewController::shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) {
    return ZVWebView::isOpenableAddress(url);
}

void ZVVodDiscussViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
