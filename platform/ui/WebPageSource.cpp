/*
 * Supplies the two page sources and the process-wide default that web views fall back on. Both
 * sources answer by posting to the main run loop, so a callback never runs inside fetch itself.
 */
#include "platform/ui/WebPageSource.h"

#include <mutex>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"

namespace ui::web {

namespace {

class HttpSource final : public PageSource {
public:
    void fetch(const net::HttpRequest& request, std::function<void(net::HttpResponse)> done) override {
        // The task holds its own copy of the request, since the caller's reference may be gone by
        // the time the queue runs it.
        core::dispatch::global().async([request, done = std::move(done)]() mutable {
            net::HttpResponse response = net::HttpClient::perform(request);
            core::RunLoop::main().post(
                [response = std::move(response), done = std::move(done)]() mutable { done(std::move(response)); });
        });
    }
};

class EmptySource final : public PageSource {
public:
    void fetch(const net::HttpRequest& request, std::function<void(net::HttpResponse)> done) override {
        core::RunLoop::main().post([url = request.url, done = std::move(done)] {
            net::HttpResponse response;
            response.status = 200;
            response.effectiveUrl = url;
            response.headers = {{"Content-Type", "text/html"}};
            done(std::move(response));
        });
    }
};

std::mutex sourceMutex;
// A static inside a function is built on first use, so a call made during another file's static
// initialisation still finds it ready. Callers hold sourceMutex.
std::shared_ptr<PageSource>& installed() {
    static std::shared_ptr<PageSource> source;
    return source;
}

}  // namespace

std::shared_ptr<PageSource> httpPageSource() {
    static auto source = std::make_shared<HttpSource>();
    return source;
}

std::shared_ptr<PageSource> emptyPageSource() {
    static auto source = std::make_shared<EmptySource>();
    return source;
}

void setDefaultPageSource(std::shared_ptr<PageSource> source) {
    std::lock_guard lock(sourceMutex);
    installed() = std::move(source);
}

std::shared_ptr<PageSource> defaultPageSource() {
    std::lock_guard lock(sourceMutex);
    // Nothing installed, or nullptr installed, both end at the empty source, so callers get a
    // usable pointer.
    return installed() ? installed() : emptyPageSource();
}

}  // namespace ui::web
