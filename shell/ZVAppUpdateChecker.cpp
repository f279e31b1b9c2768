/*
 * Looks up the published version of the client and offers an update when it is newer than the
 * running one. checkIfDue() decides on the caller's thread whether a lookup is due, then requests
 * and compares on a global queue, and passes a newer release to the main queue. There it goes to
 * the handler that was set or, without one, to an alert that opens the release's address. The date
 * of the last check lives in the preferences; the handler is process-wide and guarded by a mutex.
 */
#include "shell/ZVAppUpdateChecker.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

namespace {

std::mutex gMutex;
// Guarded by gMutex. Empty means that the default alert is shown.
std::function<void(const ZVAppUpdateChecker::Release&)> gHandler;

// Splits a version into numbers after trimming it and dropping one leading "v": " v2.0" gives 2
// and 0.
std::vector<long long> parts(const std::string& v) {
    std::vector<long long> out;
    std::string text = core::text::trim(v);
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.erase(0, 1);
    size_t start = 0;
    // The test is <= so that an empty piece at the end still counts: "" gives a single 0, and "1."
    // gives 1 and 0. The result therefore has at least one part.
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Negative parts are raised to 0, so "-1" equals "0".
        out.push_back(std::max(0LL, core::text::integerValue(piece)));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

class UpdateAlertDelegate : public ui::AlertViewDelegate {
public:
    explicit UpdateAlertDelegate(std::string url) : url_(std::move(url)) {}
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override {
        // An empty address is possible, as a reply may name a version without one; the button then
        // just closes the alert.
        if (index != alert.cancelButtonIndex() && !url_.empty()) ui::Application::shared().openURL(url_);
    }

private:
    std::string url_;
};

void offerUpdate(const ZVAppUpdateChecker::Release& release) {
    auto delegate = std::make_shared<UpdateAlertDelegate>(release.url);
    auto alert = ui::create<ui::AlertView>("发现新版本", "最新版本 " + release.version + "，是否前往更新？", delegate,
                                           "取消", std::vector<std::string>{"前往更新"});
    // The alert holds its delegate weakly; it lives as long as the alert is up.
    static std::shared_ptr<UpdateAlertDelegate> keep;
    // Holds one delegate at a time: the latest stays in memory until the next offer replaces it.
    keep = delegate;
    alert->show();
}

}  // namespace

int ZVAppUpdateChecker::compareVersion(const std::string& a, const std::string& b) {
    std::vector<long long> x = parts(a), y = parts(b);
    size_t n = std::max(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        // The first differing part decides. For 1.4.2 against 1.5.0 that is 4 against 5, giving
        // -1, and the last parts are not looked at.
        long long l = i < x.size() ? x[i] : 0, r = i < y.size() ? y[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<ZVAppUpdateChecker::Release> ZVAppUpdateChecker::parseLookupReply(const std::string& body) {
    auto json = core::json::parse(body);
    if (!json || !json->is_object()) return std::nullopt;
    const core::Json* entry = &*json;
    // Once "results" is present, the top level is no longer consulted: an empty or malformed list
    // means no release, even beside a valid "version".
    if (const core::Json* results = core::json::find(*json, "results")) {
        if (!results->is_array() || results->empty() || !(*results)[0].is_object()) return std::nullopt;
        entry = &(*results)[0];
    }
    const core::Json* version = core::json::find(*entry, "version");
    if (!version || !core::json::isPresentText(*version)) return std::nullopt;
    Release r;
    r.version = version->get<std::string>();
    // Both names are tried in this order, so "trackViewUrl" wins when both are present. With
    // neither, the address stays empty and the release is still returned.
    for (const char* key : {"url", "trackViewUrl"})
        if (const core::Json* u = core::json::find(*entry, key); u && core::json::isPresentText(*u))
            r.url = u->get<std::string>();
    return r;
}

bool ZVAppUpdateChecker::checkIfDue() {
    std::string lookup = core::settings::text("shell.versionLookupUrl", "");
    if (lookup.empty()) return false;
    auto& prefs = core::Preferences::shared();
    double now = core::nowWall();
    if (auto last = prefs.dateForKey(kLastCheckKey)) {
        // A clock set back must not silence the check for good.
        if (now >= *last && now - *last < kCheckInterval) return false;
    }
    // Stored before the request goes out, so a failed lookup also uses up the interval and is not
    // repeated at every activation.
    prefs.setDate(kLastCheckKey, now);
    prefs.synchronize();
    std::string mine = core::settings::text("shell.appVersion", kDefaultAppVersion);
    core::dispatch::global().async([lookup, mine] {
        net::HttpRequest request;
        request.url = lookup;
        request.timeoutSeconds = 10;
        request.maxBodyBytes = core::settings::integer("shell.maxUpdateReplyBytes", 1024 * 1024);
        net::HttpResponse response = net::HttpClient::perform(request);
        if (!response.ok()) {
            core::log::infof("update check: no answer (%d)", response.status);
            return;
        }
        auto release = parseLookupReply(response.body);
        if (!release) {
            core::log::info("update check: the reply names no version");
            return;
        }
        // The same or an older version ends here: a published 1.4 against 1.4.2 compares as -1.
        if (compareVersion(release->version, mine) <= 0) {
            core::log::infof("update check: %s is current", mine.c_str());
            return;
        }
        core::log::infof("update check: %s is newer than %s", release->version.c_str(), mine.c_str());
        core::dispatch::main().async([r = *release] {
            std::function<void(const Release&)> handler;
            {
                // The handler is copied out and called after the lock is released, so it may
                // itself call setNewerReleaseHandler() without a deadlock.
                std::lock_guard<std::mutex> lock(gMutex);
                handler = gHandler;
            }
            if (handler) handler(r);
            else offerUpdate(r);
        });
    });
    return true;
}

void ZVAppUpdateChecker::setNewerReleaseHandler(std::function<void(const Release&)> handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHandler = std::move(handler);
}

// Brings back the default alert. The stored date of the last check is left alone.
void ZVAppUpdateChecker::resetForTests() { setNewerReleaseHandler(nullptr); }
