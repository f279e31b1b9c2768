#pragma once
// The share SDK where the system runs without one: it keeps the key it was
// registered with and every share sheet asked for, with its arguments, and
// shows nothing.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

namespace sdk {

struct ShareSheetRequest {
    std::string appKey;
    std::string text;
    std::string imageName;
    std::vector<std::string> platforms;
    std::weak_ptr<ui::ViewController> presenter;
};

class ShareSdk {
public:
    static ShareSdk& shared();

    void registerApp(const std::string& appKey);
    void presentShareSheet(const std::string& appKey, const std::string& text, const std::string& imageName,
                           const std::vector<std::string>& platforms,
                           const std::shared_ptr<ui::ViewController>& presenter);

    // A URL a share application returned through. The stand-in talks to no
    // share application, so none is its own: each is kept and answered false.
    bool handleOpenURL(const std::string& url);
    std::vector<std::string> returns() const;

    // Every key registered, oldest first.
    std::vector<std::string> registrations() const;
    // Every sheet asked for, oldest first.
    std::vector<ShareSheetRequest> sheets() const;

    void resetForTests();

private:
    ShareSdk() = default;
    mutable std::mutex mutex_;
    std::vector<std::string> registrations_;
    std::vector<ShareSheetRequest> sheets_;
    std::vector<std::string> returns_;
};

}  // namespace sdk
