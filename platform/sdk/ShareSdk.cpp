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
    sheets_.push_back({appKey, text, imageName, platforms, presenter});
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
}

}  // namespace sdk
