#pragma once
// What the business hall asks of the VOD tab's root screen: open one column
// of the catalogue. The VOD category screen implements it; the business tab
// calls it when tab 2's root does.
#include <optional>
#include <string>

class ZVVodColumnOpener {
public:
    virtual ~ZVVodColumnOpener() = default;
    // The column named by a service address ("columnId=…"); nullopt when it names none.
    virtual void pushZVVodViewControllerWithColumnIdFromBusinessController(const std::optional<std::string>& columnId) = 0;
};
