#pragma once
// The message slot a caller hands to a service: the service leaves the text
// to show in it, or nothing.
#include <optional>
#include <string>

#include "platform/core/Error.h"

class ZVError : public core::Error {
public:
    ZVError() = default;

    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> message) { errorMessage_ = std::move(message); }

private:
    std::optional<std::string> errorMessage_;
};
