/*
 * Decides by method alone which requests the server takes, and answers a POST with status 200 and
 * a fixed JSON text without looking at the request.
 */
#include "mediapush/ZVHTTPConnection.h"

bool ZVHTTPConnection::supportsMethod(std::string_view method, std::string_view) {
    return method == "POST" || method == "GET" || method == "HEAD";
}

bool ZVHTTPConnection::expectsRequestBodyFromMethod(std::string_view method, std::string_view) {
    return method == "POST";
}

void ZVHTTPConnection::httpResponseForMethod(const net::ServerRequest&, net::ServerResponse& response) {
    response.status = 200;
    response.contentType = "application/json";
    response.body = std::string(kPostAnswer);
}
