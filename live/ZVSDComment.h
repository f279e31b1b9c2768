/*
 * A plain record with a shared-pointer alias; its fields are optional, so an absent value stays
 * distinct from an empty string.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// A programme comment.
class ZVSDComment {
public:
    std::optional<std::string> commentID;
    std::optional<std::string> userName;
    std::optional<std::string> headImageUrl;
    std::optional<std::string> content;
    std::optional<std::string> releaseTime;  // "yyyyMMddHHmmss"
    std::optional<std::string> commentTimeText;
};

using ZVSDCommentPtr = std::shared_ptr<ZVSDComment>;
