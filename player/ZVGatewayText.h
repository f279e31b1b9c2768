#pragma once
// Values put into the gateway's requests: a query value keeps only RFC 3986's
// unreserved characters, an XML attribute value has & < > " ' escaped.
#include <string>

namespace zvgwtext {
std::string queryValue(const std::string& v);
std::string xmlAttribute(const std::string& v);
}  // namespace zvgwtext
