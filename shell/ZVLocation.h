#pragma once
// A region of the portal: the name shown (kept as "user_location_name") and
// its code (kept as "user_location_code").
#include <memory>
#include <string>

class ZVLocation {
public:
    std::string name;
    std::string code;
};

using ZVLocationPtr = std::shared_ptr<ZVLocation>;
