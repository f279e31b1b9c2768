#pragma once
// Pieces shared by the gateway clients; not part of their interface.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "vod/ZVXmlEventReader.h"

namespace zvgw {

// The attribute's text, or nothing.
std::optional<std::string> attribute(const ZVXmlEventReader::Attributes& attributes, const std::string& name);
// The attribute's text, or "".
std::string attributeOrEmpty(const ZVXmlEventReader::Attributes& attributes, const std::string& name);
bool isNonEmpty(const std::optional<std::string>& value);

// A global text preference, nothing when unset.
std::optional<std::string> preference(const std::string& key);

// Most bytes of a gateway reply read (setting "gateway.maxXmlBytes", 16 MiB).
int64_t replyLimit();
// Sends the request with the gateway's reply limit; nothing on a transport
// failure or a longer reply (logged), so nothing of it is parsed.
std::optional<net::HttpResponse> send(net::HttpRequest request);
// The reply text with one leading blank line pair (CR LF CR LF) dropped.
std::string withoutLeadingBlankLines(std::string body);
// At most a screenful of a reply, for the console.
std::string forLog(std::string_view text);

// Main-queue notifications of one request, in the order they were scheduled,
// each with the result dictionary as it was then. They are handed to the
// main queue once the parse is over, so the records they carry are no longer
// being written when the main thread reads them.
class PendingNotifications {
public:
    void schedule(std::string name, core::UserInfo userInfo);
    // Posts them all on the main queue; `keepAlive` lives until the last one
    // has been delivered.
    void postAll(std::shared_ptr<const void> keepAlive);

private:
    std::vector<std::pair<std::string, core::UserInfo>> pending_;
};

}  // namespace zvgw
