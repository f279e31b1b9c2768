#include "player/ZVGatewayText.h"

#include "platform/core/Text.h"

std::string zvgwtext::queryValue(const std::string& v) { return core::text::percentEscapeAllowing(v, "-._~"); }

std::string zvgwtext::xmlAttribute(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}
