/*
 * Holds a column's texts, each optional, so an absent one differs from an empty one.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// A web-live column.
class ZVLiveColumn {
public:
    std::optional<std::string> columnId;
    std::optional<std::string> columnName;
    std::optional<std::string> columnDes;
};

using ZVLiveColumnPtr = std::shared_ptr<ZVLiveColumn>;
