#pragma once
// Where web views get their pages, style sheets and pictures. The HTTP
// source fetches with net::HttpClient (its reply limits and TLS checks) on a
// global dispatch queue and answers on the main run loop. A process that
// installs no source (the screen tests) gets the empty source: every address
// answers an empty page on the main loop's next pass, and nothing reaches
// the network.
#include <functional>
#include <memory>

#include "platform/net/HttpClient.h"

namespace ui::web {

class PageSource {
public:
    virtual ~PageSource() = default;
    // `done` runs once, on the main run loop, also when the fetch failed or
    // was cancelled through the request's flag.
    virtual void fetch(const net::HttpRequest& request, std::function<void(net::HttpResponse)> done) = 0;
};

std::shared_ptr<PageSource> httpPageSource();
std::shared_ptr<PageSource> emptyPageSource();

// What web views without a source of their own use; nullptr: the empty source.
void setDefaultPageSource(std::shared_ptr<PageSource> source);
std::shared_ptr<PageSource> defaultPageSource();

}  // namespace ui::web
