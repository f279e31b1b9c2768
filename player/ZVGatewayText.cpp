/*
 * Hands both escapings to core::text, naming the marks kept and the apostrophe's entity.
 */
#include "player/ZVGatewayText.h"

#include "platform/core/Text.h"

std::string zvgwtext::queryValue(const std::string& v) { return core::text::percentEscapeAllowing(v, "-._~"); }

std::string zvgwtext::xmlAttribute(const std::string& text) { return core::text::markupEscape(text, "&apos;"); }
