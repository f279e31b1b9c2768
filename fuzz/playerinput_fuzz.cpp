// Three kinds of text from outside reach the player screen: the sender of an
// invitation (the name a prompt shows), an advert's target (what a tap opens
// and the advert page loads) and the box address a user types. The first byte
// chooses the parser; each must hold its rule for any input:
// - a prompt's name is the account, or a nickname without blanks or control
//   characters, valid UTF-8 and at most 32 characters, beside the account;
// - an advert target opens or loads only an http/https address, and the page's
//   escape of an address it loads changes nothing when applied again;
// - a typed address is stored only as a dotted IPv4 literal and a port 1-65535.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/ZVCommonUtil.h"
#include "platform/core/Text.h"
#include "playerui/ZVAdForPlayerViewController.h"
#include "playerui/ZVPlayerAd.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "xmppui/ZVXmppSingletonMessageHandler.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
    std::abort();
}

size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool isWebScheme(const std::string& s) {
    const std::string lower = core::text::toLowerAscii(s.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

void checkSender(const std::string& from) {
    const std::string name = ZVXmppSingletonMessageHandler::senderNameForPrompt(from);
    const std::string account = from.substr(0, from.find('@'));
    if (name == account) return;
    const std::string tail = "(" + account + ")";
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        fail("a prompt's name is neither the account nor a nickname beside it", from);
    const std::string nickname = name.substr(0, name.size() - tail.size());
    if (!core::text::isValidUtf8(nickname)) fail("nickname is not valid UTF-8", from);
    if (characters(nickname) > zvswitch::kMaxNicknameLength) fail("nickname is too long", from);
    for (unsigned char c : nickname)
        if (c < 0x20 || c == 0x7f || c == ' ') fail("nickname holds a blank or a control character", from);
}

void checkAdvertTarget(const std::string& target) {
    if (auto opened = ZVPlayerAd::webTargetOf(target); opened && !isWebScheme(*opened))
        fail("a tap opens a scheme other than http/https", target);
    (void)ZVPlayerAd::adTargetUrlJudge(target);
    for (const std::string& address : {target, ZVPlayerAd::webTargetOf(target).value_or("")}) {
        auto loaded = ZVAdForPlayerViewController::firstLoadAddress(address);
        if (!loaded) continue;
        if (!isWebScheme(*loaded)) fail("the advert page loads a scheme other than http/https", target);
        auto again = ZVAdForPlayerViewController::firstLoadAddress(*loaded);
        if (!again || *again != *loaded) fail("an escaped address is escaped again", target);
    }
}

void checkBoxAddress(const std::string& text) {
    auto parsed = ZViPhonePlayerViewController::parseBoxAddress(text);
    if (!parsed) return;
    if (parsed->second < 1) fail("port 0 stored", text);
    // What is stored is exactly what was typed, so it reads back the same.
    if (parsed->first + ":" + std::to_string(parsed->second) != text) {
        // Leading zeros of the port are the only other spelling taken.
        auto again =
            ZViPhonePlayerViewController::parseBoxAddress(parsed->first + ":" + std::to_string(parsed->second));
        if (!again || *again != *parsed) fail("a stored address does not read back", text);
    }
    int dots = 0;
    for (char c : parsed->first) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') fail("host is not a dotted IPv4 literal", text);
    }
    if (dots != 3) fail("host is not a dotted IPv4 literal", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: checkSender(text); break;
    case 1: checkAdvertTarget(text); break;
    default: checkBoxAddress(text); break;
    }
    return 0;
}
