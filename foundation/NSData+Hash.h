#pragma once
#include <string>
#include <string_view>

class NSData_Hash {
public:
    // The 20-byte SHA-1 digest of the bytes.
    static std::string dataByHashingWithSHA1(std::string_view bytes);
};
