#pragma once
// The comments on one programme: a page of the operator's commentary service,
// which runs on the host of the group service, in a web view.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "vod/ZVVodInfo.h"

class ZVVodDiscussViewController : public ui::ViewController, public ui::WebViewDelegate {
public:
    // initWithProgram:
    explicit ZVVodDiscussViewController(ZVVodInfoPtr program);
    void viewDidLoad() override;
    void backAction();

    // The comments address for a group-service address, programme and user:
    // the values escaped as query values, the host taken only when it is a
    // host name, IPv4 or bracketed IPv6 literal with an optional port; "" when
    // the address has no such host.
    static std::string commentsAddress(const std::string& snsAddress, const std::string& programId,
                                       const std::string& user);
    // "user_current" when it is a non-empty text, else "freeuser".
    static std::string commentsUser();

    bool shouldStartLoad(ui::WebView&, const std::string& url, ui::NavigationType) override;

    ZVVodInfoPtr theVodInfo;
    std::string theVodProgramId;
    std::shared_ptr<ui::WebView> webView;
};
