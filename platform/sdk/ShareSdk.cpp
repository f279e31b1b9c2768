/*
 * Records calls and acts on none of them. Registrations, share sheets and returned URLs each go
 * into a list of their own, in order of arrival, and one mutex guards all three. Readers get
 * copies, so a later call does not change what they hold.
 */
#include "platform/sdk/ShareSdk.h"

namespace sdk {

ShareSdk& ShareSdk::shared() {
    static ShareSdk sdk;
    return sdk;
}

void ShareSdk::registerApp(const std::string& appKey) {
    std::lock_guard lock(mutex_);
    registrations_.push_back(appKey);
}

void ShareSdk::presentShareSheet(const std::string& appKey, const std::string& text, const std::string& imageName,
                                 const std::vector<std::string>& platforms,
                                 const std::shared_ptr<ui::ViewController>& presenter) {
    std::lock_guard lock(mutex_);
    // The presenter goes into a weak pointer, so a recorded sheet does not keep its view
    // controller alive.
    sheets_.push_back({appKey, text, imageName, platforms, presenter});
}

bool ShareSdk::handleOpenURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    returns_.push_back(url);
    return false;
}

std::vector<std::string> ShareSdk::returns() const {
    std::lock_guard lock(mutex_);
    return returns_;
}

std::vector<std::string> ShareSdk::registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

std::vector<ShareSheetRequest> ShareSdk::sheets() const {
    std::lock_guard lock(mutex_);
    return sheets_;
}

void ShareSdk::resetForTests() {
    std::lock_guard lock(mutex_);
    registrations_.clear();
    sheets_.clear();
    returns_.clear();
}

}  // namespace sdk
