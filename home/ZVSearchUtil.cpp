/*
 * Asks the portal for hot words, general hits, matching channels and their programmes, and keeps
 * the history of searched words in a stored preference list. A request goes out with its numbers
 * as text, the "data" object is taken from the reply, and the listed entries pass through
 * converters that return nullptr for what they cannot use. A request without a usable reply gives
 * nullopt or nullptr, while a reply without the expected list gives an empty result. The history
 * functions read the whole stored list, and changes write it back whole.
 */
#include "home/ZVSearchUtil.h"

#include <algorithm>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVTimeUtil.h"
#include "home/HomeReplies.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil+Search.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/ZVVodUtil.h"

using core::Json;
using namespace zvhome;

namespace {

// Reading and writing must use the same key. Changing it would leave words stored under the old
// one unread.
constexpr const char* kHistoryKey = "SearchHistory";

// The converters' common entry check: null, numbers, texts, lists and {} are all refused, so a
// record is never built from an entry with no members.
bool isUsableObject(const Json& value) { return value.is_object() && !value.empty(); }

// Accepts a null or non-list pointer and returns an empty vector, so callers pass lookups on
// unchecked. Order is kept and a null result is skipped: [{}, 7, {"keyword": "a"}] through
// toKeyword gives one item.
template <class Item, class Convert>
std::vector<Item> convertList(const Json* list, Convert convert) {
    std::vector<Item> out;
    if (!list || !list->is_array()) return out;
    out.reserve(list->size());
    for (const Json& entry : *list)
        if (Item item = convert(entry)) out.push_back(std::move(item));
    return out;
}

// The result points into the reply and must not outlive it. A "data" member that is no object
// counts as missing.
const Json* dataObject(const Json& reply) {
    const Json* data = core::json::find(reply, "data");
    return data && data->is_object() ? data : nullptr;
}

// Passes a null through, so dataObject, listOf and convertList can be chained without checks in
// between.
const Json* listOf(const Json* data, const char* key) { return data ? core::json::find(*data, key) : nullptr; }

// Entries that are no text are left out. As addSearchWordToHistory writes back what it reads here,
// such entries also disappear from the store at the next add.
std::vector<std::string> storedHistory() {
    std::vector<std::string> words;
    if (auto stored = ZVPreferenceUtil::getGlobalArrayKey(kHistoryKey))
        for (const Json& word : *stored)
            if (word.is_string()) words.push_back(word.get<std::string>());
    return words;
}

void storeHistory(const std::vector<std::string>& words) {
    // Starts as an array so that an empty word list is stored as [] and not as null, which
    // clearHistory relies on.
    Json list = Json::array();
    for (const auto& w : words) list.push_back(w);
    ZVPreferenceUtil::setGlobalArrayKey(kHistoryKey, list);
}

}  // namespace

ZVSearchUtil& ZVSearchUtil::sharedSingleton() {
    // Allocated once and never deleted, so it stays valid for code that still runs during static
    // destruction. The language makes the first call's initialisation thread-safe.
    static ZVSearchUtil* instance = new ZVSearchUtil();
    return *instance;
}

// Refuses only an entry without members. One that lacks "keyword" still gives a record, so users
// of the list must cope with an empty word.
ZVKeywordPtr ZVSearchUtil::toKeyword(const Json& entry) {
    if (!isUsableObject(entry)) return nullptr;
    auto keyword = std::make_shared<ZVKeyword>();
    keyword->keyword = textOr(entry, "keyword");
    keyword->times = core::json::integerValue(core::json::find(entry, "times"));
    return keyword;
}

ZVSearchCategoryPtr ZVSearchUtil::toSearchCategory(const Json& entry) {
    if (!isUsableObject(entry)) return nullptr;
    auto category = std::make_shared<ZVSearchCategory>();
    category->rootType = core::json::integerValue(core::json::find(entry, "rootType"));
    category->subId = textOr(entry, "subId");
    category->subName = textOr(entry, "subName");
    // A category's number comes under "counts", while the total of the whole search is read from
    // "count".
    category->count = core::json::integerValue(core::json::find(entry, "counts"));
    return category;
}

ZVSearchChannelInfoPtr ZVSearchUtil::toSearchChannelInfo(const Json& entry) {
    if (!isUsableObject(entry)) return nullptr;
    auto channel = std::make_shared<ZVSearchChannelInfo>();
    channel->channelID = textOr(entry, "channelID");
    channel->channelName = textOr(entry, "channelName");
    channel->programName = textOr(entry, "programName");
    // Only a list of logos counts here; a bare text is no choice.
    const Json* logos = core::json::find(entry, "imageUrl");
    // When no logo suits the device the URL becomes empty text; the channel itself is kept.
    if (logos && logos->is_array()) channel->imageUrl = ZVCommonUtil::pictureUrlForDevice(logos).value_or("");
    return channel;
}

// Both ends belong to the programme: for 20:00 to 21:00 it is on air at exactly 21:00:00 and ended
// just after. A time that cannot be parsed gives kEnded. `now` is compared directly with the
// parsed times, so it must use the same scale.
unsigned ZVSearchUtil::epgStatusAt(const std::string& startTime, const std::string& endTime, double now) {
    const std::optional<double> start = ZVTimeUtil::fullDateForTimeString(startTime);
    const std::optional<double> end = ZVTimeUtil::fullDateForTimeString(endTime);
    if (!start || !end) return ZVSearchLiveDetail::kEnded;
    if (*start <= now && now <= *end) return ZVSearchLiveDetail::kOnAir;
    if (now < *start) return ZVSearchLiveDetail::kNotStarted;
    return ZVSearchLiveDetail::kEnded;
}

ZVSearchLiveDetailPtr ZVSearchUtil::toSearchLiveDetail(const Json& entry) {
    if (!isUsableObject(entry)) return nullptr;
    auto detail = std::make_shared<ZVSearchLiveDetail>();
    detail->channelID = textOr(entry, "channelID");
    detail->channelName = textOr(entry, "channelName");
    detail->programID = textOr(entry, "programID");
    detail->programName = textOr(entry, "programName");
    detail->startTime = textOr(entry, "startTime");
    detail->endTime = textOr(entry, "endTime");
    const Json* history = core::json::find(entry, "historyUrl");
    if (history && history->is_array()) {
        // Flattens a list of one-pair objects into one map: [{"A": "u1"}, {"B": "u2"}] becomes
        // {"A": "u1", "B": "u2"}. Of each element just the pair at begin() is read, and a repeated
        // key takes the later URL.
        for (const Json& element : *history) {
            // An empty object has no first pair, so reading through begin() below would be invalid
            // without this check.
            if (!element.is_object() || element.empty()) continue;
            auto it = element.begin();
            if (auto url = core::json::scalarText(&it.value())) detail->historyUrl[it.key()] = *url;
        }
    }
    // Needs both times filled in above. The status is fixed at the moment of conversion and does
    // not follow the clock afterwards, so a list kept for long shows old states.
    detail->epgStatus = epgStatusAt(detail->startTime, detail->endTime, core::nowWall());
    return detail;
}

std::optional<std::vector<ZVKeywordPtr>> ZVSearchUtil::getHotSearchInfo(long long count, core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVKeywordPtr>>;
    // The fallback is a present, empty list and not nullopt, which is kept for a request without a
    // usable reply.
    return zvGuard("getHotSearchInfo", Result(std::vector<ZVKeywordPtr>()), [&]() -> Result {
        auto reply = replyObject(ZVNetworkUtil_Search::getHotSearchInfo(Json{{"count", std::to_string(count)}}), error);
        if (!reply) return std::nullopt;
        return convertList<ZVKeywordPtr>(listOf(dataObject(*reply), "hotSearchInfo"), &toKeyword);
    });
}

ZVSearchResultPtr ZVSearchUtil::search(const std::string& keyword, long long start, long long end, long long rootType,
                                       const std::string& subId, const std::string& columnSize, long long type,
                                       core::ErrorPtr* error) {
    return zvGuard("search", std::make_shared<ZVSearchResult>(), [&]() -> ZVSearchResultPtr {
        // A subId of "-1" is sent as empty text; other values, "0" included, go out unchanged.
        const Json parameters = {{"keyword", keyword},
                                 {"start", std::to_string(start)},
                                 {"end", std::to_string(end)},
                                 {"rootType", std::to_string(rootType)},
                                 {"subId", subId == "-1" ? std::string() : subId},
                                 {"columnSize", columnSize},
                                 {"type", std::to_string(type)}};
        auto reply = replyObject(ZVNetworkUtil_Search::search(parameters), error);
        if (!reply) return nullptr;
        auto result = std::make_shared<ZVSearchResult>();
        // Taken from the request and not from the reply, and set before "data" is looked at, so
        // even an otherwise empty result tells which kind was asked for.
        result->rootType = rootType;
        const Json* data = dataObject(*reply);
        if (!data) return result;
        result->columnSize = core::json::integerValue(core::json::find(*data, "columnSize"));
        // The portal's own figure. It need not equal arrResult.size(), since hits that cannot be
        // converted are skipped below.
        result->count = core::json::integerValue(core::json::find(*data, "count"));
        // Categories are read for type 0 alone; for other types arrCategory stays empty even if
        // the reply has them.
        if (type == 0)
            result->arrCategory = convertList<ZVSearchCategoryPtr>(listOf(data, "categorys"), &toSearchCategory);
        // A root type other than 1 or 2 gives no hits. The loop below relies on this: its else
        // branch can only mean 2.
        const Json* hits = rootType == 1 ? listOf(data, "live") : rootType == 2 ? listOf(data, "vod") : nullptr;
        if (hits && hits->is_array()) {
            for (const Json& hit : *hits) {
                if (rootType == 1) {
                    // Null conversions are left out, so no variant in arrResult holds a null
                    // pointer.
                    if (auto live = ZVLiveUtil::toLiveInfo(hit)) result->arrResult.emplace_back(std::move(live));
                } else if (auto vod = ZVVodUtil::toVodInfo(hit)) {
                    result->arrResult.emplace_back(std::move(vod));
                }
            }
        }
        return result;
    });
}

std::optional<std::vector<ZVSearchChannelInfoPtr>> ZVSearchUtil::searchLiveChannel(const std::string& keyword,
                                                                                   long long start, long long end,
                                                                                   core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVSearchChannelInfoPtr>>;
    return zvGuard("searchLiveChannel", Result(std::vector<ZVSearchChannelInfoPtr>()), [&]() -> Result {
        const Json parameters = {{"keyword", keyword}, {"start", std::to_string(start)}, {"end", std::to_string(end)}};
        auto reply = replyObject(ZVNetworkUtil_Search::searchLiveChannel(parameters), error);
        if (!reply) return std::nullopt;
        return convertList<ZVSearchChannelInfoPtr>(listOf(dataObject(*reply), "liveChannels"), &toSearchChannelInfo);
    });
}

std::optional<std::vector<ZVSearchLiveDetailPtr>> ZVSearchUtil::searchLiveDetail(const std::string& keyword,
                                                                                 const std::string& channelID,
                                                                                 long long start, long long end,
                                                                                 core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVSearchLiveDetailPtr>>;
    // An unreadable programme time does not drop the entry; it comes back as ended.
    return zvGuard("searchLiveDetail", Result(std::vector<ZVSearchLiveDetailPtr>()), [&]() -> Result {
        const Json parameters = {{"keyword", keyword},
                                 {"channelID", channelID},
                                 {"start", std::to_string(start)},
                                 {"end", std::to_string(end)}};
        auto reply = replyObject(ZVNetworkUtil_Search::searchLiveDetailByChannel(parameters), error);
        if (!reply) return std::nullopt;
        return convertList<ZVSearchLiveDetailPtr>(listOf(dataObject(*reply), "liveDetails"), &toSearchLiveDetail);
    });
}

void ZVSearchUtil::addSearchWordToHistory(const std::string& word) {
    if (word.empty()) return;
    std::vector<std::string> words = storedHistory();
    // Moves a known word to the front: adding "c" to [a, b, c] gives [c, a, b]. The match is
    // exact, case included. Erasing one match is enough because each add keeps the word unique.
    auto same = std::find(words.begin(), words.end(), word);
    if (same != words.end()) words.erase(same);
    words.insert(words.begin(), word);
    storeHistory(words);
}

// Newest first, as adding inserts at the front. With five stored words a count of 3 gives the
// latest three, 9 gives all five, 0 means no limit and a negative count gives none.
std::vector<std::string> ZVSearchUtil::queryWordHistory(long long count) {
    if (count < 0) return {};
    std::vector<std::string> words = storedHistory();
    // The negative case must be gone by now, since the cast would turn it into a huge size.
    if (count > 0 && static_cast<size_t>(count) < words.size()) words.resize(static_cast<size_t>(count));
    return words;
}

// Stores an empty list under the key and does not remove it; the next read then finds no words.
void ZVSearchUtil::clearHistory() { storeHistory({}); }
