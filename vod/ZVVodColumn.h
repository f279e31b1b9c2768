#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

class ZVVodColumn;
using ZVVodColumnPtr = std::shared_ptr<ZVVodColumn>;

// One top-level section of the VOD catalogue. Gateway columns also form a
// folder tree through parentColumnID and dictSubItem; portal columns never do.
class ZVVodColumn {
public:
    virtual ~ZVVodColumn() = default;

    std::optional<std::string> columnID;  // "1000": the tablet's partner-site column
    std::optional<std::string> columnName;
    std::optional<std::string> columnDes;
    std::optional<std::string> imageUrl;
    std::optional<std::string> otherInfo;
    std::optional<std::string> parentColumnID;
    // Child column id → child column.
    std::map<std::string, ZVVodColumnPtr> dictSubItem;
};
