/*
 * Returns three fixed lines of help text for the base page.
 */
#include "shell/ZVHelpViewController.h"

std::vector<std::string> ZVHelpViewController::lines() const {
    return {"直播：选择频道即可观看，支持时移和回看", "点播：按栏目浏览节目", "遥控器：同一网络下可控制机顶盒"};
}
