/*
 * Answers the client's requests from a folder of JSON files, so the program can run against a
 * complete demo service on loopback. start() loads the data, brings up the advert, stream and
 * portal servers, fills their addresses into the data and then registers the handlers. That order
 * matters, because the addresses are known once the servers run and several handlers keep copies
 * of the data. The programme guide is computed from the clock at each request, while the shop
 * keeps a balance, orders and purchases in memory under shopMutex_. Service states and drawn
 * pictures have mutexes of their own.
 */
#include "testing/DemoPortal.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "pay/ZVMoney.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Text.h"
#include "testing/DemoPortalPictures.h"
#include "testing/demoportal/DemoWebPages.h"
#include "testing/streams/StreamOrigin.h"

namespace zvtest {

namespace {

// The digits run from year to second at fixed width, so comparing two such texts as strings
// compares their times. The order list relies on this.
constexpr const char* kTimePattern = "yyyyMMddHHmmss";
// The guide covers today and seven days to either side, 15 days in all. The live searches use the
// same reach.
constexpr int kDaysEachWay = 7;
// Minutes of consecutive programmes; each channel starts at another place in
// the cycle so the guides do not line up.
constexpr int kDurations[] = {60, 30, 45, 90, 60, 120, 30, 45, 60, 90};

using Tokens = std::vector<std::pair<std::string, std::string>>;

// Replaces the tokens in every string value of the tree, in place. Object keys are left as they
// are, because the loop visits values alone.
void substitute(core::Json& j, const Tokens& tokens) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // The search resumes behind the inserted value, so a value that contains its own token
        // cannot cause an endless loop. Tokens are applied in list order to the text as it stands
        // by then.
        for (const auto& [token, value] : tokens)
            for (size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + value.size()))
                s.replace(at, token.size(), value);
        j = s;
    } else if (j.is_structured()) {
        for (auto& child : j) substitute(child, tokens);
    }
}

// The pixel size of a drawn picture, by the kind its path names.
std::pair<int, int> pictureSize(const std::string& path) {
    // The first matching folder decides. A poster path with "_l." gets 300 × 400 and other posters
    // 180 × 240; a path that names none of the folders gets a 160 × 160 square.
    auto has = [&](const char* part) { return path.find(part) != std::string::npos; };
    if (has("/poster/")) return has("_l.") ? std::pair{300, 400} : std::pair{180, 240};
    if (has("/logo/")) return {180, 120};
    if (has("/real/")) return {320, 180};
    if (has("/boot/")) return {320, 568};
    return {160, 160};
}

// The name a picture of this object shows.
std::string labelOf(const core::Json& object) {
    // The order of the keys is the priority: an object with both a channel name and a programme
    // name is labelled with the channel.
    for (const char* key : {"channelName", "programName", "columnName", "serviceName", "categoryName", "titleName"})
        if (auto name = core::json::stringValue(object, key); !name.empty()) return name;
    return "";
}

std::string param(const core::Json& params, const char* key) { return core::json::stringValue(params, key); }

// A request without readable parameters becomes an empty object, so handlers treat it like one
// whose parameters are all missing.
core::Json paramsOf(const RecordedRequest& r) { return r.parameters().value_or(core::Json::object()); }

// Whether `name` holds `word`, ASCII letters compared in either case; an empty word holds nothing.
bool holds(const std::string& name, const std::string& word) {
    // Without this test an empty word would match every name, because find("") succeeds at
    // position 0.
    if (word.empty()) return false;
    // Just the bytes a to z change, so the multi-byte characters of Chinese names are compared
    // exactly as they are.
    auto upper = [](std::string t) {
        for (char& ch : t)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        return t;
    };
    return upper(name).find(upper(word)) != std::string::npos;
}

Answer okWith(const char* listKey, core::Json list) { return Answer::ok(core::Json{{listKey, std::move(list)}}); }

// Cuts out the half-open range from "start" to "end". With 30 items, start 20 and end 40 give the
// last 10; a negative start counts as 0, and a missing end means the rest of the list.
core::Json slice(const core::Json& list, const core::Json& params) {
    long long start = std::max(0LL, core::json::integerValue(params, "start"));
    const core::Json* endValue = core::json::find(params, "end");
    long long end = endValue ? core::json::integerValue(*endValue) : static_cast<long long>(list.size());
    core::Json out = core::Json::array();
    for (long long i = start; i < end && i < static_cast<long long>(list.size()); ++i) out.push_back(list[i]);
    return out;
}

}  // namespace

DemoPortal::DemoPortal(std::string dataDir) : dataDir_(std::move(dataDir)) {}

// The handlers capture this object, so the servers are stopped before its members go away.
DemoPortal::~DemoPortal() { stop(); }

std::string DemoPortal::defaultDataDir() { return sourcePath("testing/demoportal/data"); }

// Reads the files in the order listed and stops at the first that is missing or is not valid JSON,
// with its path in error_. Files read before that point stay loaded, so the object is of use only
// when this returns true.
bool DemoPortal::load() {
    struct File {
        const char* name;
        core::Json* into;
    };
    const File files[] = {{"config.json", &config_},
                          {"regions.json", &regions_},
                          {"resolutions.json", &resolutions_},
                          {"account.json", &account_},
                          {"live_categories.json", &categories_},
                          {"channels.json", &channels_},
                          {"epg_titles.json", &titles_},
                          {"vod.json", &vod_},
                          {"adverts.json", &adverts_},
                          {"business.json", &business_},
                          {"shop.json", &shop_}};
    for (const File& f : files) {
        std::string path = dataDir_ + "/" + f.name;
        auto text = core::files::readFile(path);
        auto json = text ? core::json::parse(*text) : std::nullopt;
        if (!json) {
            error_ = "cannot read " + path;
            return false;
        }
        *f.into = std::move(*json);
    }
    // Later code walks the channels as a list and looks up the other three by key, so a wrong
    // shape is reported here rather than in the middle of a request.
    if (!channels_.is_array() || !vod_.is_object() || !adverts_.is_object() || !shop_.is_object()) {
        error_ = "channels.json must be a list, vod.json, adverts.json and shop.json objects";
        return false;
    }
    return true;
}

namespace {

// The segments "seg0.ts" … of a folder, and their length as its playlist gives it.
std::pair<size_t, double> segmentsOf(const std::string& folder) {
    // Counts upward from seg0.ts to the first gap: with seg0, seg1 and seg3 present, the result is
    // 2.
    size_t segments = 0;
    while (std::filesystem::exists(folder + "/seg" + std::to_string(segments) + ".ts")) ++segments;
    // One second stands in when there is no playlist, no #EXTINF tag or no positive length.
    double seconds = 1;
    if (auto playlist = core::files::readFile(folder + "/playlist.m3u8")) {
        const size_t at = playlist->find("#EXTINF:");
        if (at != std::string::npos) {
            // The tag is 8 characters long, so the text from there to the next comma is the
            // number: "#EXTINF:4.0," gives 4. The first entry's length is taken for all segments.
            double d = core::text::doubleValue(playlist->substr(at + 8, playlist->find(',', at) - at - 8));
            if (d > 0) seconds = d;
        }
    }
    return {segments, seconds};
}

// The live window a player sees: a few segments, as an origin keeps them.
constexpr size_t kLiveWindowSegments = 6;

}  // namespace

// Having no stream folder is not an error: origin_ then stays null, and the guide offers no
// recordings. With a folder, at least one channel must have segments.
bool DemoPortal::startStreams() {
    if (streamFolder_.empty()) return true;
    origin_ = std::make_unique<StreamOrigin>(streamFolder_);
    if (origin_->port() <= 0) {
        error_ = "cannot serve the streams on loopback";
        // Dropped on failure, because other methods take a non-null origin_ as a sign that streams
        // are being served.
        origin_.reset();
        return false;
    }
    // Every channel with a source plays it as an endless live window, with
    // the time-shift window of the configuration and recordings for its guide.
    const double dvrSeconds = core::text::doubleValue(core::json::stringValue(config_, "42"));
    size_t playing = 0;
    for (const auto& c : channels_) {
        const std::string id = core::json::stringValue(c, "channelID");
        const std::string source = "channels/" + id;
        auto [segments, seconds] = segmentsOf(streamFolder_ + "/" + source);
        // A channel without segments is passed over and stays in the channel list. The start fails
        // over this only when no channel has any.
        if (segments == 0) continue;
        // The live window and the recordings use the same segments and the same id. If either
        // cannot be set up, the whole start fails.
        if (!origin_->addLoopingLiveChannel(id, source, segments, kLiveWindowSegments, seconds, dvrSeconds) ||
            !origin_->addLoopingRecordings(id, source, segments, seconds)) {
            error_ = "cannot read the stream segments in " + streamFolder_ + "/" + source;
            return false;
        }
        ++playing;
    }
    if (playing == 0) {
        error_ = "no stream segments in " + streamFolder_ + "/channels/<channel>";
        return false;
    }
    return true;
}

// Each step that can fail sets error_ and returns false. Servers started earlier keep running in
// that case until stop() or the destructor ends them.
bool DemoPortal::start(int port) {
    if (!load()) return false;
    if (!ads_.start()) {
        error_ = "cannot start the advert server on loopback";
        return false;
    }
    if (!startStreams()) return false;
    if (!server_.start(port)) {
        error_ = "cannot bind 127.0.0.1:" + std::to_string(port);
        return false;
    }
    server_.setRecording(false);
    // Without a stream folder the demo channel points here, where nothing answers it.
    const Tokens tokens = {{"{{address}}", server_.address()},
                           {"{{adverts}}", ads_.advertBase()},
                           {"{{notices}}", ads_.noticeBase()},
                           {"{{creatives}}", ads_.creativeBase()},
                           {"{{streams}}", (origin_ ? origin_->origin() + "/" : server_.address() + "streams/")}};
    for (core::Json* j :
         {&config_, &regions_, &resolutions_, &account_, &categories_, &channels_, &vod_, &adverts_, &business_})
        substitute(*j, tokens);
    // Needs the loaded account and shop data. It runs before the shop's handlers are registered,
    // so they find the balance and orders in place.
    resetShop();
    installHandlers();
    installShop();
    installAdverts();
    installPictures();
    // The partner site, the advert page and the business pages the in-app browsers show.
    serveDemoWebPages(server_, demoWebFolder(dataDir_));
    return true;
}

// The portal server goes first, because its guide handlers read origin_, which the last line
// destroys.
void DemoPortal::stop() {
    server_.stop();
    ads_.stop();
    origin_.reset();
}

std::string DemoPortal::streamAddress() const { return origin_ ? origin_->origin() + "/" : std::string(); }

// Registers the advert replies per slot and then serves a drawn picture for each advert they list.
// It runs after the tokens are replaced, so the creative addresses are already complete.
void DemoPortal::installAdverts() {
    // The carousel and start-up slots, for the phone and the tablet alike.
    const core::Json& carousel = adverts_["carousel"];
    const core::Json& startup = adverts_["startup"];
    for (const char* slot : {"32", "17"}) ads_.answerSlot("4", slot, carousel);
    for (const char* slot : {"31", "33"}) ads_.answerSlot("4", slot, startup);
    ads_.answerNotices(adverts_.value("notices", core::Json::array()));
    // The player asks by channel (live), by column (VOD) and by programme
    // start (catch-up), for the start of play and for a pause, on the phone
    // and the tablet; every demo programme gets the same two adverts.
    const core::Json& playerBegin = adverts_["playerBegin"];
    const core::Json& playerPause = adverts_["playerPause"];
    for (const auto& [biz, slot] :
         {std::pair{"2", "27"}, {"2", "21"}, {"1", "5"}, {"1", "8"}, {"3", "38"}, {"3", "22"}})
        ads_.answerSlot(biz, slot, playerBegin);
    for (const auto& [biz, slot] :
         {std::pair{"2", "28"}, {"2", "18"}, {"1", "9"}, {"1", "4"}, {"3", "39"}, {"3", "19"}})
        ads_.answerSlot(biz, slot, playerPause);
    // Goes through the four replies by pointer, so the comparisons below can tell from the address
    // which group an advert belongs to.
    for (const core::Json* reply : {&carousel, &startup, &playerBegin, &playerPause}) {
        const core::Json* list = core::json::find(*reply, "adList");
        if (!list || !list->is_array()) continue;
        for (const auto& advert : *list) {
            const std::string path = core::json::stringValue(advert, "creativeUrl");
            if (path.empty()) continue;
            // Start-up pictures fill the screen, the player's its turned
            // screen; carousel pictures its 320 × 140 header.
            const bool player = reply == &playerBegin || reply == &playerPause;
            const bool full = reply == &startup;
            // The nested choice gives 1136 × 640 for the player, 640 × 1136 for start-up and 640 ×
            // 280 for the carousel, which is twice its header in both directions.
            const std::string png = demoCardPng(core::json::stringValue(advert, "content"), player ? 1136 : 640,
                                                player ? 640
                                                : full ? 1136
                                                       : 280);
            ads_.serveCreative(path, Answer::http(200, png, "image/png"));
        }
    }
}

// Serves a drawn card at a picture address of this server and ignores any other text, so the
// caller may pass every string it finds. Repeated calls for one address keep the first name.
void DemoPortal::servePicture(const std::string& url, const std::string& name) {
    const std::string prefix = server_.address() + "img/";
    if (url.rfind(prefix, 0) != 0) return;
    // The address ends in a slash, so cutting it off leaves "img/logo/1.png" and the slash put in
    // front makes the request path.
    const std::string path = "/" + url.substr(server_.address().size());
    {
        std::lock_guard lock(picturesMutex_);
        if (pictures_.count(path)) return;
        // Creates an empty entry, which marks the path as taken and also tells the handler that
        // nothing has been drawn yet.
        pictures_[path];
    }
    // Registered after the lock above is released, since the handler takes the same mutex.
    server_.serveHttp(path, [this, path, name](const RecordedRequest&) {
        // Held while drawing, so simultaneous first requests for a path draw it once and the later
        // ones get the stored bytes.
        std::lock_guard lock(picturesMutex_);
        std::string& png = pictures_[path];
        if (png.empty()) {
            auto [w, h] = pictureSize(path);
            png = demoCardPng(name, w, h);
        }
        return Answer::http(200, png, "image/png");
    });
}

// Follows the order of the recommended ids, not that of the services. An id without a service adds
// nothing, and a missing list gives an empty result.
core::Json DemoPortal::recommendServices() const {
    core::Json out = core::Json::array();
    const core::Json* ids = core::json::find(business_, "recommended");
    if (!ids || !ids->is_array()) return out;
    for (const auto& id : *ids)
        for (const auto& service : business_["services"])
            if (core::json::stringValue(service, "serviceID") == core::json::stringValue(id)) {
                // Works on a copy, so dropping the two fields leaves the stored service complete
                // for the business hall.
                core::Json entry = service;
                entry.erase("status");
                entry.erase("serviceDes");
                out.push_back(std::move(entry));
            }
    return out;
}

// Walks the data trees and offers each string to servePicture under the nearest name above it.
// Because the first name for an address wins, the order of the walks decides what a shared picture
// shows.
void DemoPortal::installPictures() {
    // Every picture address in the data, named after the record that holds it.
    std::function<void(const core::Json&, const std::string&)> walk = [&](const core::Json& j,
                                                                          const std::string& label) {
        if (j.is_string()) {
            // Strings that have no named object above them are skipped, because a card needs a
            // name to show.
            if (!label.empty()) servePicture(j.get<std::string>(), label);
        } else if (j.is_object()) {
            // An object's own name replaces the inherited one; an object without a name, such as a
            // wrapper around image addresses, passes its parent's name down.
            std::string own = labelOf(j);
            for (const auto& child : j) walk(child, own.empty() ? label : own);
        } else if (j.is_array()) {
            for (const auto& child : j) walk(child, label);
        }
    };
    // Programmes before their episodes, which share their posters.
    for (const core::Json* j : {&channels_, &categories_, &vod_["programs"], &vod_}) walk(*j, "");
    walk(business_, "");
    // The boot picture addresses are put together in code when getBootPicture answers, so the walk
    // cannot find them in the data. The two loops must agree on the count and the path.
    for (int i = 1; i <= 2; ++i)
        servePicture(address() + "img/boot/" + std::to_string(i) + ".png", "开机画面" + std::to_string(i));
}

int DemoPortal::port() const { return server_.port(); }

std::string DemoPortal::address() const { return server_.address(); }

// Returns a pointer into channels_, or null for an unknown id. programmes() relies on it being an
// element of that list and works out the channel's position from it.
const core::Json* DemoPortal::channel(const std::string& id) const {
    for (const auto& c : channels_)
        if (core::json::stringValue(c, "channelID") == id) return &c;
    return nullptr;
}

// Computes the guide of one channel between two times, both in seconds. Nothing is stored: lengths
// and titles follow from the channel's position and the place in the day, so repeated requests on
// the same day agree. An unknown channel gives an empty list.
core::Json DemoPortal::programmes(const std::string& channelId, double from, double to) const {
    core::Json out = core::Json::array();
    const core::Json* ch = channel(channelId);
    if (!ch) return out;
    // The elements of a JSON array lie next to each other, so the distance from the first one is
    // the channel's index.
    size_t index = static_cast<size_t>(ch - &channels_[0]);
    const core::Json* titles = core::json::find(titles_, core::json::stringValue(*ch, "genre"));
    // A genre without titles borrows the news titles; if those are missing as well, the programmes
    // get one generic name below.
    if (!titles || !titles->is_array() || titles->empty()) titles = core::json::find(titles_, "news");
    const size_t titleCount = titles && titles->is_array() ? titles->size() : 0;

    const double now = core::nowWall();
    const double today = core::dates::startOfDay(now);
    const std::string address = server_.address();
    for (int d = -kDaysEachWay; d <= kDaysEachWay; ++d) {
        // Midnights from the calendar, so days with a clock change still tile.
        double dayStart = core::dates::startOfDay(today + d * 86400.0 + 43200.0);
        // The extra 43200 s aim at about noon of the next day, so a day of 23 or 25 hours still
        // lands on the right date before startOfDay goes back to midnight.
        double dayEnd = core::dates::startOfDay(dayStart + 86400.0 + 43200.0);
        if (dayEnd <= from || dayStart > to) continue;
        // Restarts the cycle at every midnight. Channel 0 begins with 60, 30 and 45 minutes;
        // channel 1 begins at entry 3, with 90, 60 and 120.
        size_t k = index * 3;
        for (double t = dayStart; t < dayEnd; ++k) {
            // The last programme is cut off at midnight. For channel 0 on a 24-hour day, two
            // cycles of 630 minutes end at 21:00, the next three programmes reach 23:15, and the
            // 90-minute one is cut to 45.
            double end = std::min(dayEnd, t + 60.0 * kDurations[k % std::size(kDurations)]);
            // Keeps programmes that overlap the range. One that ends exactly at its start is left
            // out, while one that begins exactly at its end is included.
            if (end > from && t <= to) {
                std::string start = core::dates::format(t, kTimePattern);
                // The first 12 digits are the start down to the minute. Starts within a channel
                // differ by whole minutes, so the id is unique there.
                std::string id = channelId + "_" + start.substr(0, 12);
                std::string name = titleCount ? core::json::stringValue((*titles)[k % titleCount]) : "节目";
                core::Json p = {{"programID", id},
                                {"programName", name},
                                {"rank", 1},
                                {"programDes", name + "（演示节目）"},
                                {"onetID", (*ch)["onetID"]},
                                {"freq", (*ch)["freq"]},
                                {"networkID", (*ch)["networkID"]},
                                {"tsID", (*ch)["tsID"]},
                                {"serviceID", (*ch)["serviceID"]},
                                {"startTime", start},
                                {"endTime", core::dates::format(end, kTimePattern)},
                                {"channelName", (*ch)["channelName"]}};
                // A recording of the programme named by its start, as the client
                // expects of a catch-up address; only for programmes that ended.
                core::Json history = core::Json::array();
                // A programme still running, or a demo without streams, keeps an empty list here,
                // so the field is present in either case.
                if (end <= now && origin_)
                    history.push_back(
                        {{"1", origin_->origin() + "/recordings/" + channelId + "/" +
                                   std::to_string(static_cast<long long>(end - t)) + "/" + start + ".mp4"}});
                p["historyUrl"] = history;
                out.push_back(std::move(p));
            }
            // The walk also steps over programmes outside the range, so a programme's start, title
            // and id do not depend on the range asked for.
            t = end;
        }
    }
    return out;
}

// Filters by category and name, then cuts out the requested range, so start and end count matching
// channels and not positions in the whole list.
core::Json DemoPortal::channelSlice(const core::Json& params) const {
    std::string category = param(params, "channelType");
    std::string name = param(params, "channelName");
    core::Json matching = core::Json::array();
    for (const auto& c : channels_) {
        // An empty category, "0" and "-1" all mean no category filter.
        if (!category.empty() && category != "0" && category != "-1") {
            const core::Json* types = core::json::find(c, "channelType");
            bool inCategory = false;
            // A channel can belong to several categories, so one match in its list is enough. A
            // channel without a list is in none and drops out once a category is asked for.
            if (types && types->is_array())
                for (const auto& t : *types) inCategory = inCategory || core::json::stringValue(t) == category;
            if (!inCategory) continue;
        }
        if (!name.empty() && core::json::stringValue(c, "channelName").find(name) == std::string::npos) continue;
        matching.push_back(c);
    }
    return slice(matching, params);
}

// Registers the replies for the account, live, on-demand, home, business and search requests.
// Those given through answer() are fixed now from the data, while those given through handle() are
// worked out per request, which anything that depends on the clock, the parameters or changing
// state needs.
void DemoPortal::installHandlers() {
    FakePortal& s = server_;
    // A method without an entry of its own gets a plain success, so the client is not stopped by
    // requests the demo has no data for.
    s.setDefaultAnswer(Answer::ok());

    s.answer("getConfig", Answer::ok(config_));
    s.answer("getLocationList", okWith("locations", regions_));
    s.answer("getSupportedResolution", okWith("resolutions", resolutions_));
    s.handle("getServerTime", [](const RecordedRequest&) {
        return Answer::ok({{"serverTime", core::dates::format(core::nowWall(), kTimePattern)}});
    });

    auto login = [this](const RecordedRequest& r) {
        core::Json params = paramsOf(r);
        std::string user;
        // The login methods may name the user under different keys, so the first one that is not
        // empty counts.
        for (const char* key : {"user", "userName", "username", "name", "loginName", "account"})
            if (user.empty()) user = param(params, key);
        // A different name is refused; a request that names no user logs in as the demo account.
        if (!user.empty() && user != core::json::stringValue(account_, "userName"))
            return Answer::status("1", "用户名或密码错误");
        // Starts from the current account, so the reply shows the balance after any purchases.
        core::Json data = accountNow();
        // A fresh session per login; the demo keeps no password.
        data["token"] = core::makeUuid();
        return Answer::ok(std::move(data));
    };
    for (const char* m : {"login", "login4K"}) s.handle(m, login);
    for (const char* m : {"getUserInfo", "userInfo", "userInfo4Belvaran"})
        s.handle(m, [this](const RecordedRequest&) { return Answer::ok(accountNow()); });
    s.handle("checkNameExists", [this](const RecordedRequest& r) {
        bool exists = param(paramsOf(r), "userName") == core::json::stringValue(account_, "userName");
        return Answer::ok({{"exists", exists ? "1" : "0"}});
    });

    s.answer("getLiveCategoryList", okWith("liveCategoryList", categories_));
    auto channels = [this](const RecordedRequest& r) { return okWith("channelInfos", channelSlice(paramsOf(r))); };
    s.handle("getChannelInfoListCoke", channels);
    s.handle("getChannelInfoList", channels);
    s.handle("getCurrentEPGInfo", [this](const RecordedRequest& r) {
        core::Json list = core::Json::array();
        const double now = core::nowWall();
        for (const auto& c : channelSlice(paramsOf(r))) {
            std::string id = core::json::stringValue(c, "channelID");
            // Programmes follow on without gaps and last at most 120 minutes, so four hours hold
            // both the running one and its successor. The first in the list is the running one.
            core::Json progs = programmes(id, now, now + 4 * 3600.0);
            core::Json entry = {{"channelID", id}};
            const char* prefixes[] = {"current", "next"};
            // Writes the fields under "current" first and "next" second. If fewer programmes come
            // back, the fields of the missing one are left out.
            for (size_t i = 0; i < 2 && i < progs.size(); ++i) {
                std::string p = prefixes[i];
                entry[p + "ProgramName"] = progs[i]["programName"];
                entry[p + "ProgramDes"] = progs[i]["programDes"];
                entry[p + "StartTime"] = progs[i]["startTime"];
                entry[p + "EndTime"] = progs[i]["endTime"];
            }
            list.push_back(std::move(entry));
        }
        return okWith("currentepgs", std::move(list));
    });
    s.handle("getEPGInfoList", [this](const RecordedRequest& r) {
        core::Json params = paramsOf(r);
        auto from = core::dates::parse(param(params, "startTime"), kTimePattern);
        auto to = core::dates::parse(param(params, "endTime"), kTimePattern);
        // A missing or unreadable time gives a successful reply with an empty guide, not an error.
        if (!from || !to) return okWith("epgs", core::Json::array());
        return okWith("epgs", programmes(param(params, "channelID"), *from, *to));
    });

    s.answer("getColumnInfoList", okWith("columns", vod_["columns"]));
    s.answer("getVodServicesList", okWith("services", vod_["services"]));
    s.handle("getCategoryInfoList", [this](const RecordedRequest& r) {
        // The categories are keyed by column id, so an unknown column gives an empty list.
        const core::Json* list = core::json::find(vod_["categories"], param(paramsOf(r), "columnId"));
        return okWith("categorys", list ? *list : core::Json::array());
    });
    s.handle("getProgramInfoList", [this](const RecordedRequest& r) {
        core::Json params = paramsOf(r);
        std::string column = param(params, "columnId"), category = param(params, "categoryId");
        std::string name = param(params, "programName");
        core::Json matching = core::Json::array();
        for (const auto& p : vod_["programs"]) {
            // An empty parameter filters nothing. Mind the spelling: the request says "columnId"
            // and "categoryId", while the programme records say "columnID" and "categoryID".
            if (!column.empty() && core::json::stringValue(p, "columnID") != column) continue;
            if (!category.empty() && core::json::stringValue(p, "categoryID") != category) continue;
            if (!name.empty() && core::json::stringValue(p, "programName").find(name) == std::string::npos) continue;
            matching.push_back(p);
        }
        return okWith("programs", slice(matching, params));
    });
    // The reply is a list even for a single programme, and an unknown id leaves it empty.
    s.handle("getProgramInfo", [this](const RecordedRequest& r) {
        std::string id = param(paramsOf(r), "programId");
        core::Json found = core::Json::array();
        for (const auto& p : vod_["programs"])
            if (core::json::stringValue(p, "programID") == id) found.push_back(p);
        return okWith("programinfos", std::move(found));
    });
    s.handle("getProgramInfoItem", [this](const RecordedRequest& r) {
        // Episodes are stored apart from the programmes, keyed by programme id. A programme
        // without an entry gives an empty list, which the client takes as nothing to play.
        const core::Json* items = core::json::find(vod_["items"], param(paramsOf(r), "programId"));
        return okWith("programItems", items ? *items : core::Json::array());
    });
    // The home tab: welcome items, one hot column per VOD column, business services, and hot words.
    s.handle("getWelcomeList", [this](const RecordedRequest&) {
        core::Json list = core::Json::array();
        for (const auto& p : vod_["programs"]) {
            // The first five programmes of the data serve as welcome items, with the name used as
            // description too.
            if (list.size() >= 5) break;
            list.push_back({{"programId", core::json::stringValue(p, "programID")},
                            {"programName", p.value("programName", "")},
                            {"description", p.value("programName", "")},
                            {"imageUrl", p.value("imageUrl", core::Json::array())}});
        }
        return okWith("welcomeList", std::move(list));
    });
    s.handle("getWelcomeListByHot", [this](const RecordedRequest&) {
        core::Json list = core::Json::array();
        for (const auto& c : vod_["columns"]) {
            std::string id = c.value("columnId", "");
            // Filled with up to 20 programmes of this column in data order. A column without any
            // still appears, with an empty list.
            core::Json programs = core::Json::array();
            for (const auto& p : vod_["programs"])
                if (core::json::stringValue(p, "columnID") == id && programs.size() < 20)
                    programs.push_back({{"programId", core::json::stringValue(p, "programID")},
                                        {"programName", p.value("programName", "")},
                                        {"imageUrl", p.value("imageUrl", core::Json::array())}});
            list.push_back({{"id", id},
                            {"name", c.value("columnName", "")},
                            {"imageUrl", c.value("imageUrl", "")},
                            {"description", c.value("columnDes", "")},
                            {"programs", std::move(programs)}});
        }
        return okWith("welcomeList", std::move(list));
    });
    // The business hall: every service with its state ("2" always shown, "1"
    // added by the user, "0" offered in the add list); adding and removing
    // change the state for the rest of the run.
    s.handle("getServicesList", [this](const RecordedRequest&) {
        // addServiceInfo changes these records, so reading and changing them share one lock.
        std::lock_guard lock(businessMutex_);
        return okWith("services", business_["services"]);
    });
    s.handle("addServiceInfo", [this](const RecordedRequest& r) {
        const core::Json params = paramsOf(r);
        const core::Json* wanted = core::json::find(params, "services");
        if (!wanted || !wanted->is_array() || wanted->empty()) return Answer::status("1", "缺少业务");
        std::lock_guard lock(businessMutex_);
        for (const auto& w : *wanted) {
            // Adding and removing are the same request: the status sent with an id becomes its new
            // state, "1" to add and "0" to remove.
            const std::string id = core::json::stringValue(w, "serviceID");
            const std::string status = core::json::stringValue(w, "status");
            if (status != "0" && status != "1") return Answer::status("1", "业务状态无效");
            auto& services = business_["services"];
            auto it = std::find_if(services.begin(), services.end(),
                                   [&](const core::Json& x) { return core::json::stringValue(x, "serviceID") == id; });
            // Services in state "2" are fixed, so a change to one is refused just like a change to
            // an unknown id.
            if (it == services.end() || core::json::stringValue(*it, "status") == "2")
                return Answer::status("1", "业务不可更改");
            (*it)["status"] = status;
        }
        return Answer::ok();
    });
    // The player's begin and pause adverts, shown as pages of this server.
    s.handle("getAdvertisement", [this](const RecordedRequest&) {
        return okWith("advertisements", adverts_.value("player", core::Json::array()));
    });
    // Gives the adverts that point at this server a small page showing their title. Addresses
    // elsewhere are skipped, as there is no path here to serve them under.
    for (const auto& advert : adverts_.value("player", core::Json::array())) {
        const std::string url = core::json::stringValue(advert, "showUrl");
        if (url.rfind(address(), 0) != 0) continue;
        const std::string title = core::json::stringValue(advert, "title");
        s.serveHttp("/" + url.substr(address().size()),
                    Answer::http(200,
                                 "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                                     "</title></head><body style=\"margin:0;background:#203050;color:#fff;"
                                     "font-size:28px;text-align:center\"><p>" +
                                     title + "</p></body></html>",
                                 "text/html; charset=utf-8"));
    }
    s.handle("getRecommendServicesList",
             [this](const RecordedRequest&) { return okWith("services", recommendServices()); });
    s.handle("getHotSearchInfo", [this](const RecordedRequest&) {
        core::Json words = core::Json::array();
        for (const auto& p : vod_["programs"]) {
            // Eight words at most, taken from the first programme names, all with the same count.
            if (words.size() >= 8) break;
            words.push_back({{"keyword", p.value("programName", "")}, {"times", 10}});
        }
        return okWith("hotSearchInfo", std::move(words));
    });
    // Two boot pictures valid from yesterday for a month, for every region.
    s.handle("getBootPicture", [this](const RecordedRequest&) {
        // Worked out per request, so the period moves along when the demo runs past midnight. It
        // lasts from yesterday's midnight to about 30 days after today's.
        const double today = core::dates::startOfDay(core::nowWall());
        const std::string from = core::dates::format(today - 86400.0, kTimePattern);
        const std::string to = core::dates::format(today + 30 * 86400.0, kTimePattern);
        core::Json pictures = core::Json::array();
        for (int i = 1; i <= 2; ++i) {
            const std::string n = std::to_string(i);
            pictures.push_back({{"adId", "boot" + n},
                                {"version", "1"},
                                {"imageUrl", address() + "img/boot/" + n + ".png"},
                                {"picType", "1"},
                                {"duration", "3"},
                                {"targetUrl", ""},
                                {"startDate", from},
                                {"endDate", to},
                                {"description", "开机画面" + n},
                                {"resolution", "1"},
                                {"locationid", ""}});
        }
        return okWith("pictures", std::move(pictures));
    });
    // The three searches: names match when they hold the keyword, ASCII letters in either case.
    s.handle("search", [this](const RecordedRequest& r) {
        core::Json params = paramsOf(r);
        const std::string word = param(params, "keyword");
        const std::string rootType = param(params, "rootType");
        core::Json vod = core::Json::array(), live = core::Json::array(), categories = core::Json::array();
        // Counts the programme hits by column id, so the category list below can leave out columns
        // without a hit.
        std::map<std::string, long long> perColumn;
        for (const auto& p : vod_["programs"]) {
            if (!holds(core::json::stringValue(p, "programName"), word)) continue;
            vod.push_back(p);
            ++perColumn[core::json::stringValue(p, "columnID")];
        }
        for (const auto& c : channels_)
            if (holds(core::json::stringValue(c, "channelName"), word)) live.push_back(c);
        for (const auto& c : vod_["columns"]) {
            const std::string id = core::json::stringValue(c, "columnId");
            if (auto it = perColumn.find(id); it != perColumn.end())
                categories.push_back({{"rootType", 2},
                                      {"subId", id},
                                      {"subName", core::json::stringValue(c, "columnName")},
                                      {"counts", std::to_string(it->second)}});
        }
        // "1" counts channels; any other root type counts programmes.
        const core::Json& hits = rootType == "1" ? live : vod;
        core::Json data = {{"columnSize", std::to_string(categories.size())},
                           {"count", static_cast<long long>(hits.size())}};
        // The list is moved out here, which is why its size was read above. Categories go along
        // for type "0" and are left out for other types.
        if (param(params, "type") == "0") data["categorys"] = std::move(categories);
        // A root type other than "1" or "2" gets counts but no list.
        if (rootType == "1") data["live"] = slice(live, params);
        if (rootType == "2") data["vod"] = slice(vod, params);
        return Answer::ok(std::move(data));
    });
    // Finds channels by their own name or by a title in their guide over the seven days to either
    // side of now. An empty keyword matches nothing, because holds() refuses it.
    s.handle("searchLiveChannel", [this](const RecordedRequest& r) {
        core::Json params = paramsOf(r);
        const std::string word = param(params, "keyword");
        const double now = core::nowWall();
        core::Json list = core::Json::array();
        for (const auto& c : channels_) {
            const std::string id = core::json::stringValue(c, "channelID");
            // Holds the first matching title and stays empty when the channel's own name is the
            // match.
            std::string matched;
            for (const auto& p : programmes(id, now - kDaysEachWay * 86400.0, now + kDaysEachWay * 86400.0)) {
                if (holds(core::json::stringValue(p, "programName"), word)) {
                    matched = core::json::stringValue(p, "programName");
                    break;
                }
            }
            if (matched.empty() && !holds(core::json::stringValue(c, "channelName"), word)) continue;
            list.push_back({{"channelID", id},
                            {"channelName", c.value("channelName", "")},
                            {"imageUrl", c.value("imageUrl", core::Json::array())},
                            {"programName", matched}});
        }
        return okWith("liveChannels", slice(list, params));
    });
    // Takes one channel of the previous search and lists all its programmes that match, with their
    // recording addresses where there are any. An unknown channel gives an empty list.
    s.handle("searchLiveDetailByChannel", [this](const RecordedRequest& r) {
        core::Json params = paramsOf(r);
        const std::string word = param(params, "keyword");
        const double now = core::nowWall();
        core::Json list = core::Json::array();
        for (const auto& p :
             programmes(param(params, "channelID"), now - kDaysEachWay * 86400.0, now + kDaysEachWay * 86400.0)) {
            if (!holds(core::json::stringValue(p, "programName"), word)) continue;
            list.push_back({{"channelID", param(params, "channelID")},
                            {"channelName", p["channelName"]},
                            {"programID", p["programID"]},
                            {"programName", p["programName"]},
                            {"startTime", p["startTime"]},
                            {"endTime", p["endTime"]},
                            {"historyUrl", p["historyUrl"]}});
        }
        return okWith("liveDetails", slice(list, params));
    });
}

}  // namespace zvtest

// ---- the shop -------------------------------------------------------------------

namespace zvtest {

namespace {

// The fen of a decimal text as the client's money reads it; nothing for
// anything else, a sign or a blank included.
std::optional<long long> fenOf(const std::string& text) {
    // Amounts are kept as whole fen, so adding and comparing them is exact, which decimal
    // fractions in floating point would not be.
    auto money = ZVMoney::parse(text);
    if (!money) return std::nullopt;
    return money->fen();
}

// The way back from fen to text. An amount that ZVMoney does not accept is written as its default
// value.
std::string fenText(long long fen) { return ZVMoney::fromFen(fen).value_or(ZVMoney()).text(); }

// A count of 1 to 99 in plain digits; 0 for anything else.
long long countOf(const std::string& text) {
    // The limit of two characters also keeps the conversion below far from overflowing. "07" gives
    // 7, while "00" gives 0 and so counts as invalid.
    if (text.empty() || text.size() > 2) return 0;
    for (char ch : text)
        if (ch < '0' || ch > '9') return 0;
    return std::stoll(text);
}

// The value of `key` in a form body or query ("a=1&b=2"), unescaped.
std::string formValue(const std::string& form, const std::string& key) {
    // The first pair with the key wins, and a missing key looks the same as an empty value.
    for (const auto& [k, v] : decodeQuery(form))
        if (k == key) return v;
    return "";
}

// The parts an order is paid in: the whole from the balance ("0"), the whole
// online ("5"), or both ("9"), adding up to the total.
bool pricesFit(const std::string& payType, std::optional<long long> online, std::optional<long long> balance,
               long long total) {
    // A part that could not be read fails at once, before it is used. For a total of 1500 fen, "9"
    // accepts 1000 online with 500 from the balance, but refuses 1500 with 0, which belongs to
    // "5".
    if (!online || !balance || *online + *balance != total) return false;
    if (payType == "0") return *online == 0;
    if (payType == "5") return *balance == 0;
    if (payType == "9") return *online > 0 && *balance > 0;
    return false;
}

}  // namespace

const core::Json* DemoPortal::goods(const std::string& goodsId) const {
    for (const auto& g : shop_["goods"])
        if (core::json::stringValue(g, "goodsID") == goodsId) return &g;
    return nullptr;
}

// Finds an order in orders_, or null. The caller must hold shopMutex_ and must not add an order
// while using the pointer, because a growing list can move its elements.
core::Json* DemoPortal::order(const std::string& orderId) {
    for (auto& o : orders_)
        if (core::json::stringValue(o, "orderID") == orderId) return &o;
    return nullptr;
}

// Unlocks each programme that lists these goods as a way to buy it, so one purchase can open
// several. The caller holds shopMutex_. Granting twice does no harm, because bought_ is a set.
void DemoPortal::grant(const std::string& goodsId) {
    const core::Json* sale = core::json::find(shop_, "forSale");
    if (!sale || !sale->is_object()) return;
    for (const auto& [programme, goodsIds] : sale->items())
        for (const auto& id : goodsIds)
            if (core::json::stringValue(id) == goodsId) bought_.insert(programme);
}

// An id that is not on sale is free to watch; one on sale needs a purchase. This takes shopMutex_
// itself, unlike order() and grant(), which leave that to the caller.
bool DemoPortal::mayWatch(const std::string& id) const {
    const core::Json* sale = core::json::find(shop_, "forSale");
    std::lock_guard lock(shopMutex_);
    return !sale || !core::json::find(*sale, id) || bought_.count(id) > 0;
}

core::Json DemoPortal::accountNow() const {
    // Changes a copy, so account_ keeps the balance from the data and resetShop can start from it
    // again.
    core::Json data = account_;
    std::lock_guard lock(shopMutex_);
    data["balance"] = fenText(balanceFen_);
    return data;
}

// Puts the shop back to the state in the data, forgetting purchases, used cards and new orders.
// Order numbering starts over too, which is possible because the orders are rebuilt along with it.
void DemoPortal::resetShop() {
    std::lock_guard lock(shopMutex_);
    balanceFen_ = fenOf(core::json::stringValue(account_, "balance")).value_or(0);
    bought_.clear();
    usedCards_.clear();
    nextOrder_ = 1;
    // The orders of the data happened some days before today; a paid one
    // holds its right as a bought one does.
    orders_ = core::Json::array();
    const double now = core::nowWall();
    // Takes each order by value, because its fields are rewritten and shop_ has to stay as loaded
    // for the next reset.
    for (core::Json o : shop_.value("orders", core::Json::array())) {
        const double daysAgo = static_cast<double>(core::json::integerValue(o, "daysAgo"));
        o.erase("daysAgo");
        // Dates are relative to now: an order with daysAgo 3 is dated 72 hours before the start,
        // so it stays recent whenever the demo runs.
        o["orderDate"] = core::dates::format(now - daysAgo * 86400.0, kTimePattern);
        // Name, description and total come from the goods when they exist; an order for anything
        // else keeps the values it has in the data.
        if (const core::Json* g = goods(core::json::stringValue(o, "goodsID"))) {
            // An unusable count becomes 1, so the total does not drop to zero. Goods at 1250 fen
            // with a count of 3 make 3750 fen.
            const long long count = std::max(1LL, countOf(core::json::stringValue(o, "goodsAmount")));
            const long long total = fenOf(core::json::stringValue(*g, "goodsPrices")).value_or(0) * count;
            o["goodsName"] = g->value("goodsName", "");
            o["orderDes"] = g->value("goodsDes", "");
            o["totalPrice"] = fenText(total);
        }
        const std::string total = core::json::stringValue(o, "totalPrice");
        // Orders from the data are not split: the whole total goes on one side, the balance for
        // pay type "0" and online for the others.
        const bool fromBalance = core::json::stringValue(o, "payType") == "0";
        o["priceBalance"] = fromBalance ? total : "0";
        o["priceOnline"] = fromBalance ? "0" : total;
        o["encryptKey"] = "demo-key-" + core::json::stringValue(o, "orderID");
        o["passThrough"] = "demo-" + core::json::stringValue(o, "orderID");
        o["userCode"] = account_.value("customerId", "");
        // In this shop order status "1" is paid, "2" waiting for payment and "3" cancelled; order
        // type "1" is a purchase and "2" a recharge. So just paid purchases unlock their
        // programmes here.
        if (core::json::stringValue(o, "orderStatus") == "1" && core::json::stringValue(o, "orderType") == "1")
            grant(core::json::stringValue(o, "goodsID"));
        orders_.push_back(std::move(o));
    }
}

// Registers the right to watch, the goods, the orders and the payments. An order starts in
// getOrderFromBoss as waiting and leaves that state through payByBalance or cancellationOfOrder.
// Handlers that touch the balance or the orders hold shopMutex_ from their first look to their
// last change.
void DemoPortal::installShop() {
    FakePortal& s = server_;
    // A programme on sale is refused until it is bought; everything else may
    // be watched: live, time-shifted, again and on demand.
    s.serveHttp("/playright/check", [this](const RecordedRequest& r) {
        // Joins body and query, so the fields are found wherever the client puts them; if both
        // carry a key, the body's value wins because it comes first.
        const std::string form = r.body + "&" + r.query;
        std::string id = formValue(form, "programid");
        // The programme decides when one is named; the channel id counts only without it.
        if (id.empty()) id = formValue(form, "channelid");
        if (!mayWatch(id)) return FakePortal::keyValueText({{"errorCode", "authResultNoRight"}});
        return FakePortal::keyValueText({{"errorCode", "authResultOk"}, {"strPlayAppending", "?acl=15"}});
    });
    s.handle("getAccountBalance", [this](const RecordedRequest&) {
        std::lock_guard lock(shopMutex_);
        return Answer::ok({{"balance", fenText(balanceFen_)}});
    });
    // The goods of a programme on sale; "000000" asks for the basic goods.
    s.handle("getGoodsList", [this](const RecordedRequest& r) {
        const std::string business = param(paramsOf(r), "businessID");
        if (business.empty()) return Answer::status("1", "缺少节目编号");
        // Both lookups give a list of goods ids. A programme that is not on sale has none, so the
        // reply is a success with an empty goods list.
        const core::Json* ids =
            business == "000000" ? core::json::find(shop_, "basicGoods") : core::json::find(shop_["forSale"], business);
        core::Json list = core::Json::array();
        if (ids && ids->is_array())
            for (const auto& id : *ids)
                if (const core::Json* g = goods(core::json::stringValue(id))) list.push_back(*g);
        return okWith("goodsList", std::move(list));
    });
    // An order at the shop's own price; the parts the client splits it into
    // must add up to it.
    s.handle("getOrderFromBoss", [this](const RecordedRequest& r) {
        const core::Json params = paramsOf(r);
        const core::Json* g = goods(param(params, "goodsID"));
        if (!g) return Answer::status("1", "商品不存在");
        // Goods of consume type "9" are sold singly, so the count is checked but then taken as 1.
        // At 500 fen, a count of 3 costs 500 for these and 1500 for others.
        const bool oneOff = core::json::stringValue(*g, "consumeType") == "9";
        const long long count = countOf(param(params, "count"));
        if (count == 0) return Answer::status("1", "购买数量不正确");
        const long long total = fenOf(core::json::stringValue(*g, "goodsPrices")).value_or(0) * (oneOff ? 1 : count);
        const std::string payType = param(params, "payType");
        const auto online = fenOf(param(params, "priceOnline"));
        const auto balance = fenOf(param(params, "priceBalance"));
        // The price comes from the shop's data and the client's parts must match it. A part that
        // cannot be read is refused here as well, which is why both can be dereferenced further
        // down.
        if (!pricesFit(payType, online, balance, total)) return Answer::status("1", "订单金额不正确");
        std::lock_guard lock(shopMutex_);
        // The counter is advanced under the lock and shared with recharges, so no two new records
        // get the same id. The first is DM2001.
        const std::string id = "DM" + std::to_string(2000 + nextOrder_++);
        core::Json o = {{"orderID", id},
                        {"goodsID", g->value("goodsID", "")},
                        {"goodsName", g->value("goodsName", "")},
                        {"goodsAmount", std::to_string(oneOff ? 1 : count)},
                        {"orderDes", g->value("goodsDes", "")},
                        {"totalPrice", fenText(total)},
                        {"priceOnline", fenText(*online)},
                        {"priceBalance", fenText(*balance)},
                        {"payType", payType},
                        {"orderDate", core::dates::format(core::nowWall(), kTimePattern)},
                        {"orderStatus", "2"},
                        {"orderType", "1"},
                        {"encryptKey", "demo-key-" + id},
                        {"passThrough", "demo-" + id},
                        {"userCode", account_.value("customerId", "")}};
        // Stores a copy, because the next line moves the order into the reply.
        orders_.push_back(o);
        return Answer::ok(std::move(o));
    });
    // An order to be paid from the balance, for exactly its balance part.
    s.handle("payByBalance", [this](const RecordedRequest& r) {
        const core::Json params = paramsOf(r);
        // Held to the end, so no other payment can use the same money or the same order between
        // the checks and the deduction.
        std::lock_guard lock(shopMutex_);
        core::Json* o = order(param(params, "orderId"));
        // Recharges are kept in the same list but cannot be paid, so they are treated as unknown
        // orders.
        if (!o || core::json::stringValue(*o, "orderType") != "1") return Answer::status("1", "订单不存在");
        if (core::json::stringValue(*o, "orderStatus") != "2") return Answer::status("1", "订单已支付或已取消");
        if (core::json::stringValue(*o, "payType") != "0") return Answer::status("1", "该订单须在线支付");
        const auto amount = fenOf(param(params, "totalPrice"));
        // An unreadable amount and a differing one get the same refusal. The comparison is in fen,
        // so two spellings of one amount still match.
        if (!amount || *amount != fenOf(core::json::stringValue(*o, "priceBalance")))
            return Answer::status("1", "支付金额与订单不符");
        if (*amount > balanceFen_) return Answer::status("1", "账户余额不足");
        // Reached once all checks have passed, so a refused payment leaves balance, order and
        // rights untouched.
        balanceFen_ -= *amount;
        (*o)["orderStatus"] = "1";
        grant(core::json::stringValue(*o, "goodsID"));
        return Answer::ok();
    });
    // A recharge card of the data adds its money to the balance, once.
    s.handle("recharge", [this](const RecordedRequest& r) {
        const std::string card = param(paramsOf(r), "cardId");
        std::optional<long long> money;
        // An empty card number matches nothing, even if a card in the data lacks its number.
        for (const auto& c : shop_.value("rechargeCards", core::Json::array()))
            if (!card.empty() && core::json::stringValue(c, "cardId") == card)
                money = fenOf(core::json::stringValue(c, "money"));
        std::lock_guard lock(shopMutex_);
        // Checked under the same lock that records the card as used, so two requests with one card
        // cannot both add its money.
        if (!money || usedCards_.count(card)) return Answer::status("1", "充值卡无效或已使用");
        usedCards_.insert(card);
        balanceFen_ += *money;
        const std::string id = "DM" + std::to_string(2000 + nextOrder_++);
        // The recharge is recorded as an order that is already paid, with type "2", so it shows up
        // in the order list beside the purchases.
        orders_.push_back({{"orderID", id},
                           {"goodsName", "充值卡充值"},
                           {"totalPrice", fenText(*money)},
                           {"priceOnline", "0"},
                           {"priceBalance", "0"},
                           {"payType", "0"},
                           {"orderDate", core::dates::format(core::nowWall(), kTimePattern)},
                           {"orderStatus", "1"},
                           {"orderType", "2"}});
        return Answer::ok({{"cardMoney", fenText(*money)}, {"balance", fenText(balanceFen_)}});
    });
    // No card gateway nor wallet stands behind the demo: online parts are refused with the reason.
    for (const char* m : {"payByOnline", "payByMixed", "getRSASign", "rechargeOnline"})
        s.answer(m, Answer::status("1", "演示中只能用账户余额支付"));
    // The orders of a period (dates as "yyyyMMddHHmmss", both ends included)
    // of one state and kind.
    s.handle("getOrderList", [this](const RecordedRequest& r) {
        const core::Json params = paramsOf(r);
        const std::string from = param(params, "startTime"), to = param(params, "endTime");
        const std::string status = param(params, "orderStatus"), type = param(params, "orderType");
        core::Json list = core::Json::array();
        std::lock_guard lock(shopMutex_);
        for (const auto& o : orders_) {
            const std::string date = core::json::stringValue(o, "orderDate");
            // Compares the dates as strings, which works because both sides use the same 14-digit
            // form. For instance, "20260101000000" sorts before "20260102000000". The status has
            // to match exactly.
            if (date < from || date > to || core::json::stringValue(o, "orderStatus") != status) continue;
            // The type is optional, unlike the status: leaving it empty returns purchases and
            // recharges together.
            if (!type.empty() && core::json::stringValue(o, "orderType") != type) continue;
            list.push_back(o);
        }
        return okWith("orderList", std::move(list));
    });
    // Only an order waiting for payment can be cancelled; it leaves both lists.
    s.handle("cancellationOfOrder", [this](const RecordedRequest& r) {
        std::lock_guard lock(shopMutex_);
        core::Json* o = order(param(paramsOf(r), "orderID"));
        // A paid or already cancelled order is refused along with an unknown one. Status "3" then
        // also keeps the order from being paid, because payByBalance asks for "2".
        if (!o || core::json::stringValue(*o, "orderStatus") != "2") return Answer::status("1", "订单不可取消");
        (*o)["orderStatus"] = "3";
        return Answer::ok();
    });
}

}  // namespace zvtest
