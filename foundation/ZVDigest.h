#pragma once
// The one digest module behind every hash, HMAC and fingerprint of the client,
// so all of them agree on bytes in and bytes out.
#include <string>
#include <string_view>

namespace ZVDigest {

// Raw digests (16 and 20 bytes).
std::string md5(std::string_view bytes);
std::string sha1(std::string_view bytes);
// Raw 16-byte HMAC-MD5 of `data` keyed with `key`.
std::string hmacMd5(std::string_view key, std::string_view data);

}  // namespace ZVDigest
