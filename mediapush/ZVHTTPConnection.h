#pragma once
// The media push server's connection behaviour: besides the files of the
// document root it takes POST on any path, ignores the body and answers a
// fixed JSON text.
#include <string>
#include <string_view>

#include "platform/net/HttpServer.h"

class ZVHTTPConnection {
public:
    // The platform JSON writer's pretty form of {"result": "success"}.
    static constexpr std::string_view kPostAnswer = "{\n  \"result\" : \"success\"\n}";

    static bool supportsMethod(std::string_view method, std::string_view path);
    static bool expectsRequestBodyFromMethod(std::string_view method, std::string_view path);
    // The answer to a POST; other methods go to the default connection.
    static void httpResponseForMethod(const net::ServerRequest& request, net::ServerResponse& response);
};
