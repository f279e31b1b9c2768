/*
 * Turns portal replies about channels, programme guides, sites and comments into shared model
 * objects. A typical call checks its arguments, builds a JSON parameter object and hands a sender
 * and a converter to a fetch helper, which drops the elements the converter answers with null.
 * Channel and guide calls can yield nullopt on a portal error, whereas the other list operations
 * yield an empty list. The singleton shares a mutex-guarded full channel list and the current sort
 * type between calls. Separate helpers post timeshift counts and swap a stream URL's host for the
 * one a load balancer names.
 */
#include "live/ZVLiveUtil.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVTimeUtil.h"
#include "live/LiveInternal.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/JsonView.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkUtil+Live.h"
#include "shell/ZVPreferenceUtil.h"

using core::Json;
using namespace zvlive;

namespace zvlive {

// Numbers and booleans become text, so an id sent as 12 instead of "12" is still read. A null
// pointer, JSON null, an object or an array gives nullopt.
std::optional<std::string> asText(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_string() || value->is_number() || value->is_boolean()) return core::json::stringValue(*value);
    return std::nullopt;
}

std::optional<std::string> asText(const Json& object, std::string_view key) {
    return asText(core::json::find(object, key));
}

std::optional<std::string> asText(const core::json::View& value) {
    if (value.is_string() || value.is_number() || value.is_boolean()) return core::json::stringValue(value);
    return std::nullopt;
}

std::optional<std::string> asText(const core::json::View& object, std::string_view key) {
    return asText(core::json::find(object, key));
}

// Looks the key up in members gathered once, so reading some twenty fields of a channel does not
// go back to the document for each of them.
std::optional<std::string> asText(const core::json::View::Members& object, std::string_view key) {
    return asText(object.find(key));
}

std::optional<std::string> presentText(const Json& object, std::string_view key) {
    return core::json::presentText(object, key);
}

// An empty object is refused like a non-object. The converters test this first and answer null,
// which makes the list helpers drop the element.
bool isUsableObject(const Json& value) { return value.is_object() && !value.empty(); }
bool isUsableObject(const core::json::View& value) { return value.is_object() && !value.empty(); }

// Each character of `separators` splits on its own. Empty parts are kept: "a//b" split at "/"
// gives "a", "" and "b", and an empty text gives one empty part. loadBalanced counts on this when
// it picks the host by position.
std::vector<std::string> splitAny(std::string_view text, std::string_view separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is emitted too. The
    // end test must come first in the condition, since text[i] may not be read there.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Cuts at the first '?' and leaves a marker to show that a query was there. A URL without a query
// comes back whole.
std::string redactQuery(std::string_view url) {
    size_t q = url.find('?');
    if (q == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, q)) + "?…";
}

std::optional<Json> globalDictionary(const std::string& key) { return ZVPreferenceUtil::getGlobalDictKey(key); }

// A stored but empty user name counts as no user, so callers have just one absent case to test.
std::optional<std::string> currentUser() {
    auto user = ZVPreferenceUtil::getGlobalKey("user_current");
    if (!user || user->empty()) return std::nullopt;
    return user;
}

}  // namespace zvlive

namespace {

using Sender = ZVNetworkResult (*)(const ZVRequestParameters&);
using DocumentSender = ZVNetworkDocumentResult (*)(const ZVRequestParameters&);
using core::json::View;

// The list of a reply, from its tree or from its document (`Reply` is Json or
// View). Throws on a reply of an unexpected shape, which the caller's guard
// turns into the empty list.
template <class T, class Reply, class Convert>
std::optional<std::vector<T>> listOfReply(const Reply& reply, std::string_view listKey, const Convert& convert) {
    // Three outcomes are kept apart: a reply that is no object gives nullopt, a missing "data" or
    // list gives an empty list, and a value of the wrong type throws.
    if (!reply.is_object()) return std::nullopt;
    std::vector<T> out;
    const auto data = core::json::find(reply, "data");
    if (!data) return out;
    if (!data->is_object()) throw std::runtime_error("reply data is no dictionary");
    const auto list = core::json::find(*data, listKey);
    if (!list) return out;
    if (!list->is_array()) throw std::runtime_error("reply list is no array");
    // Elements whose converter returns null are skipped, so the result can be shorter than the
    // reply's list and positions in the two need not match.
    for (auto&& element : *list)
        if (auto model = convert(element)) out.push_back(std::move(model));
    return out;
}

// The portal path of the channel and guide operations.
template <class T>
std::optional<std::vector<T>> fetchList(Sender send, const Json& parameters, std::string_view listKey,
                                        const std::function<T(const Json&)>& convert, core::ErrorPtr* error) {
    // Must run inside a zvGuard, because listOfReply can throw on a malformed reply. A portal
    // error is copied to `error` when the caller passed a pointer; a reply that is no dictionary
    // also gives nullopt but leaves `error` untouched.
    ZVNetworkResult result = send(parameters);
    if (result.isError()) {
        if (error) *error = result.error();
        return std::nullopt;
    }
    if (!result.isDictionary()) return std::nullopt;
    return listOfReply<T>(*result.json(), listKey, convert);
}

// The same for a channel list, its models taken straight from the reply as read.
std::optional<std::vector<ZVLiveInfoPtr>> fetchChannels(DocumentSender send, const Json& parameters, bool listForm,
                                                        core::ErrorPtr* error) {
    // `result` stays alive until the conversion is done, so views into its document remain valid
    // while the models copy their values out.
    ZVNetworkDocumentResult result = send(parameters);
    if (result.isError()) {
        if (error) *error = result.error();
        return std::nullopt;
    }
    if (!result.document()) return std::nullopt;
    return channelsOfReply(*result.document(), listForm);
}

// The path of the portal's other operations: every failure is the empty list.
template <class T>
std::vector<T> fetchOtherList(const char* functionName, Sender send, const Json& parameters, std::string_view listKey,
                              const std::function<T(const Json&)>& convert, core::ErrorPtr* error) {
    // Unlike fetchList, shapes that do not fit are tested here and end in the empty list without a
    // throw. The guard is left to cover what the sender or a converter throws. As the return value
    // looks the same for "nothing found" and "failed", a portal error shows only through `error`.
    return zvGuard(functionName, std::vector<T>{}, [&] {
        std::vector<T> out;
        ZVNetworkResult result = send(parameters);
        if (result.isError()) {
            if (error) *error = result.error();
            return out;
        }
        if (!result.isDictionary()) return out;
        const Json* data = core::json::find(*result.json(), "data");
        if (!data || !data->is_object()) return out;
        const Json* list = core::json::find(*data, listKey);
        if (!list || !list->is_array()) return out;
        for (const Json& element : *list)
            if (auto model = convert(element)) out.push_back(std::move(model));
        return out;
    });
}

bool isHttpUrl(std::string_view url) {
    std::string head = core::text::toLowerAscii(url.substr(0, 8));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

// The members of a value of the tree or of a document, each with key() and value().
auto membersOf(const Json& value) { return value.items(); }
View::Members membersOf(const View& value) { return value.members(); }

// Gives the templates one name for both kinds of value: the tree's asText takes a pointer, the
// document's a reference.
std::optional<std::string> asTextOf(const Json& value) { return asText(&value); }
std::optional<std::string> asTextOf(const View& value) { return asText(value); }

// An object read for many of its members: a tree's as it is, a document's
// members gathered once.
const Json& lookedUp(const Json& object) { return object; }
// Returned by value. The `const auto&` in the converters keeps this temporary alive for the whole
// conversion, while a tree's object is passed through by reference without a copy.
View::Members lookedUp(const View& object) { return object.members(); }

// A list of one-entry objects {resolution key: URL} → one object. `List` is
// `const Json*` or View.
template <class List>
Json urlDictionary(const List& list, bool webOnly) {
    Json out = Json::object();
    if (!list || !list->is_array()) return out;
    for (auto&& entry : *list) {
        if (!entry.is_object()) continue;
        for (const auto& member : membersOf(entry)) {
            if (!member.value().is_string()) continue;
            std::string url = core::json::stringValue(member.value());
            // With webOnly set, entries of any other scheme are left out, so a channel may end up
            // with fewer resolutions than the portal sent, or with none.
            if (webOnly && !isHttpUrl(url)) continue;
            out[std::string(member.key())] = std::move(url);
        }
    }
    return out;
}

// Tablets take the highest-rated logo, phones the lowest; the earliest wins
// among equals.
template <class List>
std::optional<std::string> chooseLogo(const List& list) {
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    const bool pad = core::isPad();
    const auto ratings = globalDictionary("supported_resolution");
    // Without the "supported_resolution" dictionary every key rates 0. No entry can then beat
    // another, and the first usable one is taken on tablets and phones alike.
    auto rating = [&](std::string_view key) -> long long {
        if (!ratings) return 0;
        return core::json::integerValue(*ratings, key);
    };
    std::optional<std::string> chosen;
    long long best = 0;
    // `first` lets the first usable entry set the mark. Starting from best = 0 alone, a phone
    // could never pick a logo rated 1 or more, since nothing would be below 0.
    bool first = true;
    for (auto&& entry : *list) {
        if (!entry.is_object() || entry.empty()) continue;
        for (const auto& member : membersOf(entry)) {  // the first member only
            long long r = rating(member.key());
            // The strict comparisons keep the earliest of equals. With ratings 3, 1, 1 a tablet
            // stays with the first entry, while a phone moves to the second and ignores the third.
            if (first || (pad ? r > best : r < best)) {
                // A winning entry whose value is an object, array or null sets `chosen` back to
                // nullopt and still holds its rating, so only a better-rated entry can replace it.
                chosen = asTextOf(member.value());
                best = r;
                first = false;
            }
            break;
        }
    }
    return chosen;
}

// `Object` is Json or View::Members.
template <class Object>
void readChannelCommon(ZVLiveInfo& info, const Object& object, bool listForm) {
    info.channelID = asText(object, "channelID");
    info.channelName = asText(object, "channelName");
    // In list form only http and https URLs are kept, for live and timeshift alike. The other form
    // takes every string.
    info.channelUrl = urlDictionary(core::json::find(object, "channelUrl"), listForm);
    info.timeshiftUrl = urlDictionary(core::json::find(object, "timeshiftUrl"), listForm);
    info.channelDes = asText(object, "channelDes");
    info.imageUrl = chooseLogo(core::json::find(object, "imageUrl"));
    info.otherInfo = asText(object, "otherInfo");
    info.onetID = core::json::integerValue(object, "onetID");
    info.networkID = core::json::integerValue(object, "networkID");
    info.tsID = core::json::integerValue(object, "tsID");
    info.serviceID = core::json::integerValue(object, "serviceID");
    // Kept as a JSON value so that its type in the reply survives. Without the key the field keeps
    // its default.
    if (const auto freq = core::json::find(object, "freq")) info.freq = core::json::toJson(*freq);
    info.modulation = asText(object, "modulation");
    info.symbolRate = asText(object, "symbolRate");
    info.programNumber = asText(object, "programNumber");
    info.videoPID = asText(object, "videoPID");
    info.audioPID = asText(object, "audioPID");
    // The two reply forms spell this key differently, "rank" in list form and "Rank" otherwise.
    // The lookup is by exact key, so both spellings are needed.
    if (const auto rank = core::json::find(object, listForm ? "rank" : "Rank"))
        info.rank = static_cast<double>(core::json::floatValue(*rank));
    info.hdFlag = core::json::integerValue(object, "hdFlag");
    const auto charges = core::json::find(object, "charges");
    // Charges are read from a string value only; a missing key or any other JSON type gives 0.
    info.charges = charges && charges->is_string() ? core::json::integerValue(*charges) : 0;
}

// NSNumericSearch-like order: digit runs compare by value.
bool numericLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Find the end of both digit runs first, so that whole numbers are compared and not
            // single digits.
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Leading zeros are skipped, but the last digit stays even if it is 0: "007" is
            // compared as "7" and "000" as "0".
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            std::string_view ra(a.data() + si, ei - si), rb(b.data() + sj, ej - sj);
            // Without leading zeros the longer run is the larger number, so "9" sorts before "10".
            // Comparing lengths and then characters avoids a conversion to an integer, which a
            // long run could overflow.
            if (ra.size() != rb.size()) return ra.size() < rb.size();
            if (ra != rb) return ra < rb;
            // Equal numbers may differ in length, as "07" and "7" do, so each index jumps to the
            // end of its own run.
            i = ei;
            j = ej;
        } else {
            // Compared as unsigned bytes, so the bytes of non-ASCII characters sort after ASCII
            // whether or not plain char is signed.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // Reached when one text is used up: the one with less left sorts first. If nothing is left on
    // either side, as with "01" and "1", the plain comparison still gives them a fixed order.
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;
}

// The channel and guide requests send their numbers as JSON strings, so 1000 goes out as "1000".
std::string paramText(long long value) { return std::to_string(value); }

}  // namespace

// ---- the service object ----------------------------------------------------

namespace {
// Function-local statics are built on first use, so the lock and the slot are ready even for a
// caller that runs during static initialisation.
std::mutex& singletonMutex() {
    static std::mutex m;
    return m;
}
// Returns a reference to the pointer itself, which lets sharedSingleton fill it. Hold
// singletonMutex() while reading or writing it.
ZVLiveUtil*& singletonSlot() {
    static ZVLiveUtil* instance = nullptr;
    return instance;
}
}  // namespace

ZVLiveUtil& ZVLiveUtil::sharedSingleton() {
    std::lock_guard<std::mutex> guard(singletonMutex());
    ZVLiveUtil*& slot = singletonSlot();
    // Created under the lock, so two first callers at once still get the same object. A reset
    // empties this object in place, and references handed out earlier stay valid.
    if (!slot) slot = new ZVLiveUtil();
    return *slot;
}

// Clears the state without replacing the object: the channel cache becomes null, so the next
// cached lookup fetches again, and the sort type returns to 0.
void ZVLiveUtil::resetSharedSingleton() {
    ZVLiveUtil& self = sharedSingleton();
    self.storeChannelList(nullptr);
    self.setCurrentSortType(0);
}

// Copies the pointer under the lock, not the list. The caller's copy keeps its list alive even if
// another thread stores a new one meanwhile.
ZVLiveUtil::ChannelList ZVLiveUtil::cachedChannelList() const {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    return arrLiveInfoCache_;
}

// Swaps the pointer and leaves the old list as it is, so readers that already hold it can go on
// iterating without the lock.
void ZVLiveUtil::storeChannelList(ChannelList list) {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    arrLiveInfoCache_ = std::move(list);
}

// ---- converters ------------------------------------------------------------

namespace {

// Builds a channel from the list form of the reply, where "channelType" is an array because one
// channel can belong to several categories.
template <class Value>
ZVLiveInfoPtr liveInfoCoke(const Value& value) {
    if (!isUsableObject(value)) return nullptr;
    const auto& object = lookedUp(value);
    auto info = std::make_shared<ZVLiveInfo>();
    readChannelCommon(*info, object, true);
    // The all-channels id goes in first, so that each channel is also found under that category. A
    // "channelType" of [3, "5"] gives that id, "3" and "5"; a missing or non-array value leaves
    // just the id.
    std::vector<std::string> types{ZVLiveUtil::kAllChannelsCategoryId};
    if (const auto list = core::json::find(object, "channelType"); list && list->is_array())
        for (auto&& type : *list)
            if (type.is_number() || type.is_string()) types.push_back(core::json::stringValue(type));
    info->arrChannelType = std::move(types);
    // The single-valued field holds the all-channels id in this form; the channel's own categories
    // are found only in arrChannelType.
    info->channelType = ZVLiveUtil::kAllChannelsCategoryId;
    const auto ads = core::json::find(object, "adIds");
    // Falls back to an empty array when "adIds" is missing or of another type, so code that walks
    // the field always meets an array.
    info->arrAdIds = ads && ads->is_array() ? Json(core::json::toJson(*ads)) : Json::array();
    info->channelImageUrl = asText(object, "liveRealImg");
    return info;
}

// Builds a channel from the other reply form, where "channelType" is a single text or number. An
// array there would leave the field unset, and arrChannelType, the ad ids and the live image keep
// their defaults.
template <class Value>
ZVLiveInfoPtr liveInfo(const Value& value) {
    if (!isUsableObject(value)) return nullptr;
    const auto& object = lookedUp(value);
    auto info = std::make_shared<ZVLiveInfo>();
    readChannelCommon(*info, object, false);
    info->channelType = asText(object, "channelType");
    return info;
}

template <class Reply>
std::optional<std::vector<ZVLiveInfoPtr>> channelsOf(const Reply& reply, bool listForm) {
    // The generic parameter lets one lambda convert elements of a tree and of a document. Both
    // branches return the same pointer type, which the conditional needs.
    auto convert = [listForm](const auto& object) { return listForm ? liveInfoCoke(object) : liveInfo(object); };
    return listOfReply<ZVLiveInfoPtr>(reply, "channelInfos", convert);
}

}  // namespace

ZVLiveInfoPtr ZVLiveUtil::toLiveInfoCoke(const Json& object) { return liveInfoCoke(object); }
ZVLiveInfoPtr ZVLiveUtil::toLiveInfo(const Json& object) { return liveInfo(object); }

namespace zvlive {

std::optional<std::vector<ZVLiveInfoPtr>> channelsOfReply(const Json& reply, bool listForm) {
    return channelsOf(reply, listForm);
}

std::optional<std::vector<ZVLiveInfoPtr>> channelsOfReply(const core::json::Document& reply, bool listForm) {
    // Uses the parsed tree if the document has one and reads through the root view otherwise. Both
    // go through the same templates, so a field added to the converters serves both.
    if (const Json* tree = reply.tree()) return channelsOf(*tree, listForm);
    return channelsOf(reply.root(), listForm);
}

}  // namespace zvlive

// Also reads the category part of a web-live search group, see toLiveNetSearchChannel.
ZVLiveCategoryPtr ZVLiveUtil::toLiveCategory(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto category = std::make_shared<ZVLiveCategory>();
    if (const Json* id = core::json::find(object, "categoryID")) {
        // The id may come as text or as a number, and 7 is stored as "7". An id of another type
        // stays unset while the category itself is still returned.
        if (core::json::isPresentText(*id) || id->is_number()) category->categoryID = core::json::stringValue(*id);
    }
    category->categoryName = presentText(object, "categoryName");
    category->imageUrl = presentText(object, "imageUrl");
    return category;
}

// Start and end times stay as the portal's text; nothing is parsed here, so a malformed time does
// not make the conversion fail.
ZVCurrentEpgPtr ZVLiveUtil::toCurrentEpg(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto epg = std::make_shared<ZVCurrentEpg>();
    epg->channelID = asText(object, "channelID");
    epg->currentProgramName = asText(object, "currentProgramName");
    epg->currentProgramDes = asText(object, "currentProgramDes");
    epg->currentStartTime = asText(object, "currentStartTime");
    epg->currentEndTime = asText(object, "currentEndTime");
    epg->nextProgramName = asText(object, "nextProgramName");
    epg->nextProgramDes = asText(object, "nextProgramDes");
    epg->nextStartTime = asText(object, "nextStartTime");
    epg->nextEndTime = asText(object, "nextEndTime");
    return epg;
}

ZVEpgPtr ZVLiveUtil::toEpg(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto epg = std::make_shared<ZVEpg>();
    epg->programID = asText(object, "programID");
    epg->programName = asText(object, "programName");
    epg->rank = core::json::integerValue(object, "rank");
    epg->programDes = asText(object, "programDes");
    epg->onetID = core::json::integerValue(object, "onetID");
    epg->networkID = core::json::integerValue(object, "networkID");
    epg->tsID = core::json::integerValue(object, "tsID");
    epg->serviceID = core::json::integerValue(object, "serviceID");
    if (const Json* freq = core::json::find(object, "freq")) epg->freq = *freq;
    epg->startTime = asText(object, "startTime");
    epg->endTime = asText(object, "endTime");
    // Recordings are not limited to http and https, unlike the channel URLs in list form.
    epg->historyUrl = urlDictionary(core::json::find(object, "historyUrl"), false);
    if (const Json* queue = core::json::find(object, "historyUrlQueue"); queue && queue->is_array()) {
        // Each entry maps a key to one text of joined segment URLs. That text becomes an array of
        // URLs in stamp order under the same key, and a later entry with the same key replaces the
        // earlier array.
        for (const Json& entry : *queue) {
            if (!entry.is_object()) continue;
            for (auto it = entry.begin(); it != entry.end(); ++it) {
                Json segments = Json::array();
                for (auto& url : getHistoryUrlQueueListWithFullUrl(it.value())) segments.push_back(url);
                epg->dicmHistoryUrlQueue[it.key()] = std::move(segments);
            }
        }
    }
    epg->channelName = asText(object, "channelName");
    return epg;
}

// Splits a text such as "url1|url2|url3" into segment URLs, keeps one URL for each 14-character
// stamp in front of ".mp4" and returns them sorted by that stamp. Anything but a present text
// gives an empty list.
std::vector<std::string> ZVLiveUtil::getHistoryUrlQueueListWithFullUrl(const Json& segmentText) {
    std::vector<std::string> out;
    if (!core::json::isPresentText(segmentText)) return out;
    std::vector<std::pair<std::string, std::string>> byStamp;  // in first-seen order
    for (const std::string& part : splitAny(segmentText.get<std::string>(), "|")) {
        // Also gets rid of the empty parts that splitAny yields for "||" or a trailing "|".
        if (part.size() < 19) continue;
        size_t end = part.find(".mp4");
        // Only the all-lowercase and all-uppercase extensions are known; a part with neither is
        // skipped.
        if (end == std::string::npos) end = part.find(".MP4");
        // The second test guards the subtraction below: with fewer than 14 characters before the
        // extension, end - 14 would wrap round to a huge unsigned position.
        if (end == std::string::npos || end < 14) continue;
        std::string stamp = part.substr(end - 14, 14);
        auto same = std::find_if(byStamp.begin(), byStamp.end(), [&](const auto& e) { return e.first == stamp; });
        // A repeated stamp takes the later URL but adds no second segment, so the same piece is
        // not listed twice.
        if (same != byStamp.end()) same->second = part;
        else byStamp.emplace_back(std::move(stamp), part);
    }
    // The order in the portal's text does not matter: segments whose stamps end in 12 and 03 come
    // out as 03, then 12.
    std::stable_sort(byStamp.begin(), byStamp.end(),
                     [](const auto& a, const auto& b) { return numericLess(a.first, b.first); });
    for (auto& entry : byStamp) out.push_back(std::move(entry.second));
    return out;
}

// ---- categories, channels, current programmes ------------------------------

std::vector<ZVLiveCategoryPtr> ZVLiveUtil::getLiveCategoryList(core::ErrorPtr* error) {
    // A portal error still returns the all-channels entry, with `error` filled, because that entry
    // is added before the request. A reply that makes listOfReply throw loses it too, since the
    // guard then answers with its empty list.
    return zvGuard("getLiveCategoryList", std::vector<ZVLiveCategoryPtr>{}, [&] {
        auto all = std::make_shared<ZVLiveCategory>();
        all->categoryID = kAllChannelsCategoryId;
        all->categoryName = core::localized("全部");
        std::vector<ZVLiveCategoryPtr> out{all};
        auto list = fetchList<ZVLiveCategoryPtr>(&ZVNetworkUtil_Live::getLiveCategoryList, Json::object(),
                                                 "liveCategoryList", &ZVLiveUtil::toLiveCategory, error);
        if (list) out.insert(out.end(), list->begin(), list->end());
        return out;
    });
}

namespace {
Json channelParameters(const std::string& categoryId, long long start, long long end, const std::string& channelName,
                       const std::string& programName, long long sortType) {
    return Json{{"channelType", categoryId},  {"start", paramText(start)},  {"end", paramText(end)},
                {"channelName", channelName}, {"programName", programName}, {"sortType", paramText(sortType)}};
}
bool isFullListRequest(const std::string& categoryId, long long start, long long end, const std::string& channelName) {
    // Category "0" from 0 to 1000 without a channel name stands for the whole list; 0 to 500 does
    // not. getChannelInfoListCoke uses this test to decide what to cache,
    // getLiveInfoWithCurrentEpg to decide when to read from the cache.
    return categoryId == "0" && start == 0 && end == 1000 && channelName.empty();
}
}  // namespace

std::optional<std::vector<ZVLiveInfoPtr>> ZVLiveUtil::getChannelInfoListCoke(
    const std::string& categoryId, long long start, long long end, const std::string& channelName,
    const std::string& programName, long long sortType, core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVLiveInfoPtr>>;
    // An exception gives an empty list while a portal error gives nullopt, so callers should test
    // for both before they use the result.
    return zvGuard("getChannelInfoListCoke", Result(std::vector<ZVLiveInfoPtr>{}), [&]() -> Result {
        // getAllChannelInfoListCokeWithCache(sortType) compares this value with its own argument
        // before it reuses the cached list.
        setCurrentSortType(static_cast<unsigned long>(sortType));
        auto list = fetchChannels(&ZVNetworkUtil_Live::getChannelInfoListCokeDocument,
                                  channelParameters(categoryId, start, end, channelName, programName, sortType),
                                  /*listForm=*/true, error);
        // The vector is copied into the cache, but its elements are shared pointers. Changing a
        // channel through the returned list therefore changes the cached one as well.
        if (list && isFullListRequest(categoryId, start, end, channelName))
            storeChannelList(std::make_shared<const std::vector<ZVLiveInfoPtr>>(*list));
        return list;
    });
}

std::optional<std::vector<ZVLiveInfoPtr>> ZVLiveUtil::getChannelInfoList(const std::string& categoryId, long long start,
                                                                         long long end, const std::string& channelName,
                                                                         const std::string& programName,
                                                                         long long sortType, core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVLiveInfoPtr>>;
    // This form neither fills the channel cache nor touches the current sort type.
    return zvGuard("getChannelInfoList", Result(std::vector<ZVLiveInfoPtr>{}), [&]() -> Result {
        return fetchChannels(&ZVNetworkUtil_Live::getChannelInfoListDocument,
                             channelParameters(categoryId, start, end, channelName, programName, sortType),
                             /*listForm=*/false, error);
    });
}

ZVLiveUtil::ChannelList ZVLiveUtil::getAllChannelInfoListCokeWithCache() {
    // Accepts a cached list in whatever order it was fetched. An empty list counts as a miss, so a
    // portal that had no channels is asked again on the next call.
    if (auto cached = cachedChannelList(); cached && !cached->empty()) return cached;
    core::ErrorPtr ignored;
    // The error has no way out of this method; a caller sees a portal error only as a null list.
    auto list = getChannelInfoListCoke("0", 0, 1000, "", "", 2, &ignored);
    ChannelList stored = list ? std::make_shared<const std::vector<ZVLiveInfoPtr>>(*list) : nullptr;
    storeChannelList(stored);
    return stored;
}

ZVLiveUtil::ChannelList ZVLiveUtil::getAllChannelInfoListCokeWithCache(unsigned long sortType) {
    // Needs the same sort type as well as a non-empty list, so asking for another order goes to
    // the portal and replaces the cache.
    if (auto cached = cachedChannelList(); cached && !cached->empty() && currentSortType() == sortType) return cached;
    core::ErrorPtr ignored;
    auto list = getChannelInfoListCoke("0", 0, 1000, "", "", static_cast<long long>(sortType), &ignored);
    ChannelList stored = list ? std::make_shared<const std::vector<ZVLiveInfoPtr>>(*list) : nullptr;
    // Null is stored after a portal error, which also drops a list cached in another order; the
    // next call then starts from a miss.
    storeChannelList(stored);
    return stored;
}

std::optional<std::vector<ZVCurrentEpgPtr>> ZVLiveUtil::getCurrentEPGInfo(const std::string& categoryId,
                                                                          long long start, long long end,
                                                                          long long sortType, core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVCurrentEpgPtr>>;
    return zvGuard("getCurrentEPGInfo", Result(std::vector<ZVCurrentEpgPtr>{}), [&]() -> Result {
        setCurrentSortType(static_cast<unsigned long>(sortType));
        Json parameters{{"channelType", categoryId},
                        {"start", paramText(start)},
                        {"end", paramText(end)},
                        {"sortType", paramText(sortType)}};
        return fetchList<ZVCurrentEpgPtr>(&ZVNetworkUtil_Live::getCurrentEPGInfo, parameters, "currentepgs",
                                          &ZVLiveUtil::toCurrentEpg, error);
    });
}

std::optional<std::vector<ZVLiveInfoWithCurrentEpgPtr>> ZVLiveUtil::getLiveInfoWithCurrentEpg(
    const std::string& categoryId, long long start, long long end, const std::string& channelName,
    const std::string& programName, long long sortType, core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVLiveInfoWithCurrentEpgPtr>>;
    return zvGuard("getLiveInfoWithCurrentEpg", Result(std::vector<ZVLiveInfoWithCurrentEpgPtr>{}), [&]() -> Result {
        // The all-channels id is used within the models; the portal is asked with "0" instead,
        // which is also what isFullListRequest looks for.
        const std::string category = categoryId == kAllChannelsCategoryId ? "0" : categoryId;
        std::optional<std::vector<ZVLiveInfoPtr>> channels;
        if (isFullListRequest(category, start, end, channelName)) {
            // Copies the vector of pointers out of the shared const list. Errors of this path are
            // not passed on, so here only the guide request below can fill `error`.
            if (auto all = getAllChannelInfoListCokeWithCache()) channels = *all;
        } else {
            channels = getChannelInfoListCoke(category, start, end, channelName, programName, sortType, error);
        }
        setCurrentSortType(static_cast<unsigned long>(sortType));
        // Without channels there is nothing to pair, so the guide request is saved and the caller
        // gets nullopt.
        if (!channels || channels->empty()) return std::nullopt;
        // The guide is requested with sort type 0 and without the name filters, so its order and
        // length can differ from the channel list. Pairing must go by channel id, never by
        // position. If this request fails, the channels are still returned, just without
        // programmes.
        auto epgs = getCurrentEPGInfo(category, start, end, 0, error);
        // A channel list and its guide are both a few thousand long: pairing by a
        // scan of the guide per channel grows with the square of that. A later
        // programme of the same channel replaces an earlier one, as the guide's
        // order decides.
        std::unordered_map<std::string, std::decay_t<decltype(epgs->front())>> byChannel;
        if (epgs) {
            byChannel.reserve(epgs->size());
            // Null programmes and those without a channel id cannot be matched and are left out of
            // the index.
            for (const auto& epg : *epgs)
                if (epg && epg->channelID) byChannel.insert_or_assign(*epg->channelID, epg);
        }
        std::vector<ZVLiveInfoWithCurrentEpgPtr> out;
        out.reserve(channels->size());
        for (const auto& channel : *channels) {
            // Each channel yields one pair, in channel order, even if it has no id or no
            // programme; currentEpg then keeps its default. Callers must test it before use.
            auto pair = std::make_shared<ZVLiveInfoWithCurrentEpg>();
            pair->liveInfo = channel;
            if (channel && channel->channelID) {
                auto found = byChannel.find(*channel->channelID);
                if (found != byChannel.end()) pair->currentEpg = found->second;
            }
            out.push_back(std::move(pair));
        }
        return out;
    });
}

// ---- guide and windows ------------------------------------------------------

std::optional<std::vector<ZVEpgPtr>> ZVLiveUtil::getEPGInfoList(const std::optional<std::string>& channelId,
                                                                double startTime, double endTime,
                                                                core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVEpgPtr>>;
    // Checked before the guard and before any request: a missing or empty id gives nullopt and
    // leaves `error` as it was.
    if (!channelId || channelId->empty()) {
        core::log::info("直播频道id为空，getEPGInfoList函数未被执行");
        return std::nullopt;
    }
    return zvGuard("getEPGInfoList", Result(std::vector<ZVEpgPtr>{}), [&]() -> Result {
        // The two times come in as numbers and are sent as full date text.
        Json parameters{{"channelID", *channelId},
                        {"startTime", ZVTimeUtil::formatFullDateFromDate(startTime)},
                        {"endTime", ZVTimeUtil::formatFullDateFromDate(endTime)}};
        return fetchList<ZVEpgPtr>(&ZVNetworkUtil_Live::getEPGInfoList, parameters, "epgs", &ZVLiveUtil::toEpg, error);
    });
}

namespace {
long long configWindow(const char* key, long long fallback) {
    // A missing "config" dictionary and a value below 1 both lead to the fallback, so a configured
    // 0 cannot switch the window off: key "41" would then give 7.
    auto config = globalDictionary("config");
    if (!config) return fallback;
    long long value = core::json::integerValue(*config, key);
    return value >= 1 ? value : fallback;
}
}  // namespace

long long ZVLiveUtil::getPlaybackMaxInDays() { return configWindow("41", 7); }

// The fallback of 14400 seconds is four hours.
long long ZVLiveUtil::getTimeshiftMaxInSecounds() { return configWindow("42", 14400); }

std::string ZVLiveUtil::timemoveCountAddress(const std::string& timeshiftUrl) {
    auto replaceAll = [](std::string text, std::string_view from, std::string_view to) {
        size_t pos = 0;
        while ((pos = text.find(from, pos)) != std::string::npos) {
            text.replace(pos, from.size(), to);
            // The search goes on behind the inserted text, so a replacement that contained the
            // searched text could not loop for ever. `from` must not be empty.
            pos += to.size();
        }
        return text;
    };
    std::string address = timeshiftUrl;
    if (address.find("dvr") != std::string::npos) address = replaceAll(address, "dvr", "channelTs");
    if (address.find("/playlist.m3u8") != std::string::npos) address = replaceAll(address, "/playlist.m3u8", "");
    return address;
}

void ZVLiveUtil::sendTimemoveCountInfo(const std::string& timeshiftUrl) {
    zvGuard("sendTimemoveCountInfo", [&] {
        // The query carries the play-right appendix: never written out.
        core::log::info("sendTimemoveCountInfo_channelPlayingUrl:" + redactQuery(timeshiftUrl));
        std::string address = timemoveCountAddress(timeshiftUrl);
        core::log::info("sendTimemoveCountInfo_timeMoveCountAddr:" + redactQuery(address));
        net::HttpRequest request;
        request.method = "POST";
        request.url = address;
        request.timeoutSeconds = 10;
        // The request is captured by value because the local one is gone by the time the task
        // runs. The response is dropped, so the caller never waits for the post and does not learn
        // how it ended.
        core::dispatch::global().async([request] { (void)net::HttpClient::perform(request); });
        core::log::info("timemove count post connect success");
    });
}

// ---- other portal operations -----------------------------------------------

ZVLiveStstusPtr ZVLiveUtil::toLiveStatus(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto status = std::make_shared<ZVLiveStstus>();
    status->channelID = asText(object, "channelID");
    status->status = asText(object, "status");
    return status;
}

ZVLiveColumnPtr ZVLiveUtil::toLiveColumn(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto column = std::make_shared<ZVLiveColumn>();
    column->columnId = presentText(object, "columnId");
    column->columnName = presentText(object, "columnName");
    column->columnDes = presentText(object, "columnDes");
    return column;
}

// Web-live categories spell their id key "categoryId", while toLiveCategory reads "categoryID";
// the two converters cannot stand in for each other.
ZVLiveCategoryPtr ZVLiveUtil::toLiveNetCategory(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto category = std::make_shared<ZVLiveCategory>();
    category->categoryID = presentText(object, "categoryId");
    category->categoryName = presentText(object, "categoryName");
    category->imageUrl = presentText(object, "imageUrl");
    return category;
}

// The reply does not say whether a channel is local. The flag comes from the caller, which knows
// the operation that produced the object.
ZVLiveNetInfoPtr ZVLiveUtil::toLiveNetInfo(const Json& object, bool forLocal) {
    if (!isUsableObject(object)) return nullptr;
    auto info = std::make_shared<ZVLiveNetInfo>();
    info->isLocalChannel = forLocal;
    info->channelId = presentText(object, "channelId");
    info->channelName = presentText(object, "channelName");
    info->sourceUrl = presentText(object, "sourceUrl");
    info->channelUrl = presentText(object, "channelUrl");
    return info;
}

ZVLiveLocationPtr ZVLiveUtil::toLiveLocation(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto location = std::make_shared<ZVLiveLocation>();
    location->locationId = presentText(object, "locationId");
    location->locationName = presentText(object, "locationName");
    return location;
}

ZVLiveSitePtr ZVLiveUtil::toLiveSite(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto site = std::make_shared<ZVLiveSite>();
    site->siteId = presentText(object, "siteId");
    site->siteName = presentText(object, "siteName");
    site->siteUrl = presentText(object, "siteUrl");
    // Makes the description start with an indent: "News" becomes "News" after four spaces, a text
    // that already begins with a space is left alone, and a missing one becomes "" so that the
    // field is always set.
    auto desc = presentText(object, "desc");
    if (!desc) site->desc = "";
    else if ((*desc)[0] == ' ') site->desc = *desc;
    else site->desc = "    " + *desc;
    return site;
}

namespace {
// Reads the "datas" array nested in a search group. A missing or non-array value gives an empty
// list, so the group is still returned with its heading.
template <class T, class F>
std::vector<T> convertDatas(const Json& object, F&& convert) {
    std::vector<T> out;
    const Json* datas = core::json::find(object, "datas");
    if (!datas || !datas->is_array() || datas->empty()) return out;
    for (const Json& element : *datas)
        if (auto model = convert(element)) out.push_back(std::move(model));
    return out;
}
}  // namespace

ZVLiveNetSearchChannelPtr ZVLiveUtil::toLiveNetSearchChannel(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto group = std::make_shared<ZVLiveNetSearchChannel>();
    // One object holds both the category's own keys and "datas", so it is read twice. The category
    // is not null here, since toLiveCategory makes the same usability test that has just passed.
    group->category = toLiveCategory(object);
    group->arrLiveNetInfo =
        convertDatas<ZVLiveNetInfoPtr>(object, [](const Json& e) { return toLiveNetInfo(e, false); });
    return group;
}

ZVLiveLocalSearchChannelPtr ZVLiveUtil::toLiveLocalSearchChannel(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto group = std::make_shared<ZVLiveLocalSearchChannel>();
    // The group object is the location itself, with its channels under "datas"; they are marked as
    // local, unlike those of toLiveNetSearchChannel.
    group->location = toLiveLocation(object);
    group->arrLiveNetInfo =
        convertDatas<ZVLiveNetInfoPtr>(object, [](const Json& e) { return toLiveNetInfo(e, true); });
    return group;
}

ZVLiveSearchSitePtr ZVLiveUtil::toLiveSearchSite(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto group = std::make_shared<ZVLiveSearchSite>();
    // Same layout as the channel groups: the location's keys and the "datas" array share one
    // object.
    group->liveLocation = toLiveLocation(object);
    group->arrLiveSite = convertDatas<ZVLiveSitePtr>(object, [](const Json& e) { return toLiveSite(e); });
    return group;
}

// Describes the age of a comment in its largest whole unit, trying years, months, days, hours,
// minutes and seconds in turn and stopping at the first that reaches 1.
std::string ZVLiveUtil::commentTimeText(const std::string& releaseTime, double now) {
    auto released = ZVTimeUtil::fullDateForTimeString(releaseTime);
    // A time that cannot be read, one in the future and one equal to `now` all give the empty
    // text.
    if (!released || now <= *released) return "";
    const double t0 = *released;
    const int y = core::dates::year(t0), mo = core::dates::month(t0), d = core::dates::day(t0);
    const int h = core::dates::hour(t0), mi = core::dates::minute(t0), s = core::dates::second(t0);
    // The largest count of a calendar unit that still lies within `now`.
    auto fits = [&](int years, int months, int days) {
        // The sums can run past 12 months or the end of a month, for example month 11 plus 3, so
        // this relies on fromComponents carrying the excess over.
        return core::dates::fromComponents(y + years, mo + months, d + days, h, mi, s) <= now;
    };
    auto text = [](long n, const char* unit) {
        return core::localized("发表于") + std::to_string(n) + core::localized(unit);
    };
    // The difference of the calendar years is the most it can be, and the loop steps down until
    // the anniversary has passed. From December to the next January it starts at 1 and drops to 0.
    int years = core::dates::year(now) - y;
    while (years > 0 && !fits(years, 0, 0)) --years;
    if (years > 0) return text(years, "年前");
    // Also counted across the turn of the year: December to January gives 1 * 12 + 1 - 12 = 1,
    // which drops to 0 if the day and time of the month are not reached yet.
    int months = (core::dates::year(now) - y) * 12 + core::dates::month(now) - mo;
    while (months > 0 && !fits(0, months, 0)) --months;
    if (months > 0) return text(months, "月前");
    int days = core::dates::daysBetween(t0, now);
    while (days > 0 && !fits(0, 0, days)) --days;
    if (days > 0) return text(days, "天前");
    // Rebuilt from whole components, so a fraction of a second in the release time does not count
    // in the rest.
    const double base = core::dates::fromComponents(y, mo, d, h, mi, s);
    // Integer division rounds down: 3700 seconds read as 1 hour and 119 as 1 minute. A rest below
    // one second falls through to the empty text.
    const long rest = static_cast<long>(now - base);
    if (rest >= 3600) return text(rest / 3600, "小时前");
    if (rest >= 60) return text(rest / 60, "分前");
    if (rest >= 1) return text(rest, "秒前");
    return "";
}

ZVSDCommentPtr ZVLiveUtil::toComment(const Json& object) {
    if (!isUsableObject(object)) return nullptr;
    auto comment = std::make_shared<ZVSDComment>();
    comment->commentID = presentText(object, "commentID");
    comment->userName = presentText(object, "userName");
    comment->headImageUrl = presentText(object, "headImageUrl");
    // Undoes the percent escaping that appendComment applies before it sends a comment.
    if (auto content = presentText(object, "content")) comment->content = core::text::percentUnescape(*content);
    comment->releaseTime = presentText(object, "releaseTime");
    // Worked out once, against the clock at conversion, so the text does not age while the model
    // is kept. A comment without a release time gets "".
    comment->commentTimeText = comment->releaseTime ? commentTimeText(*comment->releaseTime, core::nowWall()) : "";
    return comment;
}

namespace {
// Treats unset and empty alike. The methods below that need an argument test it with this and
// return before any request, leaving `error` untouched.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }
}  // namespace

std::optional<std::vector<ZVLiveStstusPtr>> ZVLiveUtil::getChannelStatus(const std::optional<std::string>& channelId,
                                                                         core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVLiveStstusPtr>>;
    // Without an id the answer is an empty list, not the nullopt that getEPGInfoList gives. Only
    // an unset id is turned away here.
    if (!channelId) return std::vector<ZVLiveStstusPtr>{};
    return zvGuard("getChannelStatus", Result(std::vector<ZVLiveStstusPtr>{}), [&]() -> Result {
        return fetchList<ZVLiveStstusPtr>(&ZVNetworkUtil_Live::getChannelStatus, Json{{"channelID", *channelId}},
                                          "channelStatus", &ZVLiveUtil::toLiveStatus, error);
    });
}

std::vector<ZVLiveLocationPtr> ZVLiveUtil::getLiveLocation(core::ErrorPtr* error) {
    return fetchOtherList<ZVLiveLocationPtr>("getLiveLocation", &ZVNetworkUtil_Live::getLiveLocation, Json::object(),
                                             "locations", &ZVLiveUtil::toLiveLocation, error);
}

std::vector<ZVLiveNetInfoPtr> ZVLiveUtil::getLiveLocationChannel(const std::optional<std::string>& locationId,
                                                                 core::ErrorPtr* error) {
    if (!present(locationId)) return {};
    // Channels of a location are marked local by the lambda, since toLiveNetInfo cannot tell from
    // the object.
    return fetchOtherList<ZVLiveNetInfoPtr>(
        "getLiveLocationChannel", &ZVNetworkUtil_Live::getLiveLocationChannel, Json{{"locationId", *locationId}},
        "channels", [](const Json& e) { return toLiveNetInfo(e, true); }, error);
}

std::vector<ZVLiveLocationPtr> ZVLiveUtil::getLiveMorvickeLocation(core::ErrorPtr* error) {
    return fetchOtherList<ZVLiveLocationPtr>("getLiveMorvickeLocation", &ZVNetworkUtil_Live::getLiveMorvickeLocation,
                                             Json::object(), "locations", &ZVLiveUtil::toLiveLocation, error);
}

std::vector<ZVLiveSitePtr> ZVLiveUtil::getLiveMorvickeSite(const std::optional<std::string>& locationId,
                                                           core::ErrorPtr* error) {
    if (!present(locationId)) return {};
    return fetchOtherList<ZVLiveSitePtr>("getLiveMorvickeSite", &ZVNetworkUtil_Live::getLiveMorvickeSites,
                                         Json{{"locationId", *locationId}}, "sites", &ZVLiveUtil::toLiveSite, error);
}

std::vector<ZVLiveSearchSitePtr> ZVLiveUtil::searchLiveSite(const std::optional<std::string>& keywords,
                                                            core::ErrorPtr* error) {
    if (!present(keywords)) return {};
    // The "sites" list holds groups here, one location with its sites in each, whereas
    // getLiveMorvickeSite reads plain sites from a key of the same name.
    return fetchOtherList<ZVLiveSearchSitePtr>("searchLiveSite", &ZVNetworkUtil_Live::searchLiveSite,
                                               Json{{"keywords", *keywords}}, "sites", &ZVLiveUtil::toLiveSearchSite,
                                               error);
}

std::vector<ZVLiveLocalSearchChannelPtr> ZVLiveUtil::searchLiveLocationChannel(
    const std::optional<std::string>& keywords, core::ErrorPtr* error) {
    if (!present(keywords)) return {};
    // The elements of "channelInfos" are location groups, so the channels sit one level deeper,
    // under each group's "datas".
    return fetchOtherList<ZVLiveLocalSearchChannelPtr>(
        "searchLiveLocationChannel", &ZVNetworkUtil_Live::searchLiveLocationChannel, Json{{"keywords", *keywords}},
        "channelInfos", &ZVLiveUtil::toLiveLocalSearchChannel, error);
}

std::vector<ZVLiveColumnPtr> ZVLiveUtil::getLiveNetColumnInfoList(core::ErrorPtr* error) {
    return fetchOtherList<ZVLiveColumnPtr>("getLiveNetColumnInfoList", &ZVNetworkUtil_Live::getLiveNetColumnInfoList,
                                           Json::object(), "columns", &ZVLiveUtil::toLiveColumn, error);
}

std::vector<ZVLiveCategoryPtr> ZVLiveUtil::getLiveNetCategoryInfoList(const std::optional<std::string>& columnId,
                                                                      core::ErrorPtr* error) {
    if (!present(columnId)) return {};
    // "categorys" is the key as the reply spells it; correcting the spelling would make the list
    // come back empty.
    return fetchOtherList<ZVLiveCategoryPtr>(
        "getLiveNetCategoryInfoList", &ZVNetworkUtil_Live::getLiveNetCategoryInfoList, Json{{"columnId", *columnId}},
        "categorys", &ZVLiveUtil::toLiveNetCategory, error);
}

std::vector<ZVLiveNetInfoPtr> ZVLiveUtil::getLiveNetChannelInfoList(const std::optional<std::string>& categoryId,
                                                                    core::ErrorPtr* error) {
    if (!present(categoryId)) return {};
    // The channels are marked as web-live, not local. Here "channelInfos" holds them directly,
    // while searchLiveNetChannel gets category groups under the same key.
    return fetchOtherList<ZVLiveNetInfoPtr>(
        "getLiveNetChannelInfoList", &ZVNetworkUtil_Live::getLiveNetChannelInfoList, Json{{"categoryId", *categoryId}},
        "channelInfos", [](const Json& e) { return toLiveNetInfo(e, false); }, error);
}

std::vector<ZVLiveNetSearchChannelPtr> ZVLiveUtil::searchLiveNetChannel(const std::optional<std::string>& keywords,
                                                                        const std::optional<std::string>& columnId,
                                                                        core::ErrorPtr* error) {
    // Both the keywords and the column are required; if either is missing the result is empty and
    // no request is made.
    if (!present(keywords) || !present(columnId)) return {};
    return fetchOtherList<ZVLiveNetSearchChannelPtr>("searchLiveNetChannel",
                                                     &ZVNetworkUtil_Live::searchLiveNetChannelInfo,
                                                     Json{{"keywords", *keywords}, {"columnId", *columnId}},
                                                     "channelInfos", &ZVLiveUtil::toLiveNetSearchChannel, error);
}

std::vector<ZVSDCommentPtr> ZVLiveUtil::getCommentList(const std::optional<std::string>& programId,
                                                       unsigned long programType, core::ErrorPtr* error) {
    if (!present(programId)) return {};
    // toComment works out each comment's age text during this call, so a list has to be fetched
    // again to show current ages.
    return fetchOtherList<ZVSDCommentPtr>("getCommentList", &ZVNetworkUtil_Live::getCommentList,
                                          Json{{"programID", *programId}, {"programType", std::to_string(programType)}},
                                          "comments", &ZVLiveUtil::toComment, error);
}

bool ZVLiveUtil::appendComment(const std::optional<std::string>& programId, unsigned long programType,
                               const std::optional<std::string>& headImageUrl,
                               const std::optional<std::string>& content, core::ErrorPtr* error) {
    (void)headImageUrl;
    if (!present(programId) || !present(content)) return false;
    // True is returned only for an acknowledged status of 0. A portal error or a non-zero status
    // also fills `error`, while a malformed reply gives false and leaves it alone.
    return zvGuard("appendComment", false, [&] {
        Json parameters{{"programID", *programId},
                        {"programType", std::to_string(programType)},
                        {"content", ZVCommonUtil::encodeToPercentEscapeString(*content)}};
        ZVNetworkResult result = ZVNetworkUtil_Live::appendComment(parameters);
        if (result.isError()) {
            if (error) *error = result.error();
            return false;
        }
        if (!result.isDictionary()) return false;
        const Json* status = core::json::find(*result.json(), "status");
        // The status has to arrive as a JSON string; a bare number is not taken as an
        // acknowledgement.
        if (!status || !status->is_string()) return false;
        // A status text without a number is no acknowledgement.
        const std::string statusText = core::text::trim(status->get<std::string>());
        // Code 0 means success below, so a text such as "ok" has to be turned away before it is
        // read as a number. Only the first character is tested, which lets "0", "-5" and "+1"
        // through.
        if (statusText.empty() ||
            !(std::isdigit(static_cast<unsigned char>(statusText[0])) || statusText[0] == '-' || statusText[0] == '+'))
            return false;
        long long code = core::json::integerValue(*status);
        if (code == 0) return true;
        // The portal's code and its "errorMessage" are passed on under the comment domain, so a
        // caller can tell a refused comment from a failed request.
        if (error)
            *error = std::make_shared<core::Error>(kCommentErrorDomain, static_cast<long>(code),
                                                   core::json::stringValue(*result.json(), "errorMessage"));
        return false;
    });
}

// ---- load balancer ------------------------------------------------------------

namespace {

// A DNS name or a dotted IPv4 address, nothing else (no port, path or user).
bool isHostName(std::string_view host) {
    // 253 characters for a name and 63 for a label are the limits of DNS.
    if (host.empty() || host.size() > 253) return false;
    if (ZVCommonUtil::isValidIPAddress(host)) return true;
    for (const std::string& label : splitAny(host, ".")) {
        // splitAny keeps empty parts, so "a..b" and a trailing dot both produce an empty label and
        // are refused.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        // Letters, digits and hyphens only, which also keeps out ':', '/', '@' and blanks, and
        // with them a port, a path or a user part.
        for (char c : label)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    return true;
}

// Asks the stream's own host for a better one and returns the URL with that host put in. Whatever
// goes wrong on the way, the caller gets the original URL back and can still play it.
std::string loadBalanced(const std::string& url, const char* returnLine, const char* afterLine) {
    std::vector<std::string> parts = splitAny(url, "/");
    if (parts.size() < 3) return url;
    const std::string& hostAndPort = parts[2];
    net::HttpRequest request;
    request.method = "POST";
    request.url = "http://" + hostAndPort + "/loadbalancer";
    // The request is made synchronously and the caller waits for it, so the timeout is kept short.
    request.timeoutSeconds = 2;
    request.followRedirects = false;
    net::HttpResponse response = net::HttpClient::perform(request);
    if (response.error) {
        core::log::info("get balance net error:" + response.error->localizedDescription);
        return url;
    }
    if (!response.ok()) return url;
    core::log::info(returnLine + response.body);
    // The new host is the text between the first and the second '='. An answer "host=b" gives "b",
    // trimmed of a trailing line break; without a '=' the URL stays as it was.
    std::vector<std::string> answer = splitAny(response.body, "=");
    if (answer.size() < 2) return url;
    const std::string newHost = core::text::trim(answer[1]);
    // The answer travels in clear text: it may name a host, nothing more.
    if (!isHostName(newHost)) return url;
    // Only the authority's host changes; the port, path and query stay.
    const size_t hostStart = parts[0].size() + 1 + parts[1].size() + 1;
    // Drops the port, "h:80" giving "h"; without a colon the whole text is taken.
    const std::string oldHost = hostAndPort.substr(0, hostAndPort.find(':'));
    std::string result = url;
    result.replace(hostStart, oldHost.size(), newHost);
    core::log::info(afterLine + redactQuery(result));
    return result;
}

}  // namespace

// The original URL is also the guard's fallback, so an exception does not cost the caller its
// stream. The call blocks while the balancer is asked.
std::string ZVLiveUtil::getChannelLoadBalancerAddress(const std::string& url) {
    return zvGuard("getChannelLoadBalancerAddress", url,
                   [&] { return loadBalanced(url, "channel loadbalance return:", "after loadbalance channelUrl:"); });
}

// Works like the channel variant; only the two log prefixes differ.
std::string ZVLiveUtil::getPlaybackLoadBalancerAddress(const std::string& url) {
    return zvGuard("getPlaybackLoadBalancerAddress", url,
                   [&] { return loadBalanced(url, "program loadbalance return:", "after loadbalance palybackUrl:"); });
}
