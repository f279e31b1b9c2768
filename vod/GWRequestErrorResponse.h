/*
 * Holds an error's code and message as text, either of which may be absent.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

class GWRequestErrorResponse {
public:
    std::optional<std::string> code;
    std::optional<std::string> message;
};

using GWRequestErrorResponsePtr = std::shared_ptr<GWRequestErrorResponse>;
