#pragma once
// The demo portal: a coherent demo data set (configuration, regions,
// resolutions, an account, live categories, twenty channels with a guide from
// seven days back to seven days ahead of today, the VOD catalogue) served on
// loopback from the JSON files of a data folder. Addresses in the data are
// written "{{address}}" and become this server's own.
#include <memory>
#include <string>

#include "platform/core/Json.h"
#include "testing/FakePortal.h"

namespace zvtest {

class DemoPortal {
public:
    explicit DemoPortal(std::string dataDir = defaultDataDir());
    ~DemoPortal();

    // Loads the data and serves on 127.0.0.1 (port 0: any free one). False
    // with the reason in lastError() when a file is missing or malformed or
    // the port cannot be bound.
    bool start(int port = 0);
    void stop();
    int port() const;
    std::string address() const;
    const std::string& lastError() const { return error_; }
    FakePortal& server() { return server_; }

    // The programmes of a channel overlapping [from, to] (Unix seconds), as
    // the portal lists them; only within seven days of today.
    core::Json programmes(const std::string& channelId, double from, double to) const;

    static std::string defaultDataDir();

private:
    bool load();
    void installHandlers();
    core::Json channelSlice(const core::Json& params) const;
    const core::Json* channel(const std::string& id) const;

    std::string dataDir_;
    std::string error_;
    FakePortal server_;
    core::Json config_, regions_, resolutions_, account_, categories_, channels_, titles_, vod_;
};

}  // namespace zvtest
