#pragma once
// The demo portal: a coherent demo data set (configuration, regions,
// resolutions, an account, live categories, twenty-one channels with a guide
// from seven days back to seven days ahead of today, each playing a live
// stream of a given folder, the VOD catalogue, the home tab's adverts and
// notices, the player's adverts, the business hall, the shop with its goods,
// orders and balance) served on loopback from the JSON files of a data
// folder, with a drawn card for every picture the data names. Addresses in
// the data are written "{{address}}" (this server), "{{adverts}}",
// "{{notices}}", "{{creatives}}" (its advert server) and "{{streams}}" (its
// stream origin), and become the running servers' own.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/core/Json.h"
#include "testing/FakeAdServer.h"
#include "testing/FakePortal.h"

namespace zvtest {

class StreamOrigin;

class DemoPortal {
public:
    explicit DemoPortal(std::string dataDir = defaultDataDir());
    ~DemoPortal();

    // A folder of sources for a stream origin on loopback: for each channel
    // "channels/<channelID>/seg<k>.ts" (with its playlist), looped as an
    // endless live window with its time-shift window and recordings for the
    // guide; "vod/film.mp4" and "vod/series/playlist.m3u8" for the VOD
    // programmes. Set before start(); without it no stream address answers.
    void setStreamFolder(std::string folder) { streamFolder_ = std::move(folder); }

    // Loads the data and serves on 127.0.0.1 (port 0: any free one). False
    // with the reason in lastError() when a file is missing or malformed or
    // the port cannot be bound.
    bool start(int port = 0);
    void stop();
    int port() const;
    std::string address() const;
    const std::string& lastError() const { return error_; }
    FakePortal& server() { return server_; }
    FakeAdServer& adServer() { return ads_; }
    // The stream origin's address ("" without a stream folder).
    std::string streamAddress() const;

    // The programmes of a channel overlapping [from, to] (Unix seconds), as
    // the portal lists them; only within seven days of today.
    core::Json programmes(const std::string& channelId, double from, double to) const;

    static std::string defaultDataDir();

private:
    bool load();
    void installHandlers();
    core::Json channelSlice(const core::Json& params) const;
    const core::Json* channel(const std::string& id) const;
    core::Json recommendServices() const;
    bool startStreams();
    void resetShop();
    void installShop();
    // Whether the play right of a programme or channel is held: everything
    // not on sale, and what was bought in this run.
    bool mayWatch(const std::string& id) const;
    const core::Json* goods(const std::string& goodsId) const;
    core::Json* order(const std::string& orderId);
    void grant(const std::string& goodsId);
    // The account as the portal lists it, with the balance of the moment.
    core::Json accountNow() const;
    void installAdverts();
    void installPictures();
    void servePicture(const std::string& url, const std::string& name);

    std::string dataDir_;
    std::string error_;
    FakePortal server_;
    std::string streamFolder_;
    core::Json config_, regions_, resolutions_, account_, categories_, channels_, titles_, vod_, adverts_, business_,
        shop_;
    // The business hall's services change as the user adds and removes them.
    mutable std::mutex businessMutex_;
    // The shop's state for the run: the balance in fen, every order, and the
    // programmes whose right was bought.
    mutable std::mutex shopMutex_;
    long long balanceFen_ = 0;
    core::Json orders_ = core::Json::array();
    std::set<std::string> bought_;
    std::set<std::string> usedCards_;
    int nextOrder_ = 1;
    FakeAdServer ads_;
    std::unique_ptr<StreamOrigin> origin_;
    // Drawn pictures by path, made at their first request.
    std::mutex picturesMutex_;
    std::map<std::string, std::string> pictures_;
};

}  // namespace zvtest
