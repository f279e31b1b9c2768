/*
 * Passes the bytes to ZVDigest and returns its digest unformatted.
 */
#include "foundation/NSData+Hash.h"

#include "foundation/ZVDigest.h"

std::string NSData_Hash::dataByHashingWithSHA1(std::string_view bytes) { return ZVDigest::sha1(bytes); }
