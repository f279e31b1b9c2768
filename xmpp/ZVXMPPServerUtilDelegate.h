#pragma once
// Told of a completed login and of chat messages; both optional.
#include <string>

class ZVXMPPServerUtilDelegate {
public:
    virtual ~ZVXMPPServerUtilDelegate() = default;
    virtual void loginSuccess() {}
    virtual void didReceiveMessage(const std::string& body, const std::string& from) {
        (void)body;
        (void)from;
    }
};
