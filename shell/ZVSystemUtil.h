#pragma once
// The configuration and system service: the portal's numbered configuration
// with its cache, the portal address check with failover, regions, supported
// resolutions, the server clock, the play-right check, box services, voice
// keyword lists and the device report.
//
// The portal operations are synchronous and block the calling thread (callers
// run them on a global queue); every one is safe from any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "portal/ZVNetworkUtil.h"
#include "shell/ZVAuthErrorInfo.h"
#include "shell/ZVBusinessInfo.h"
#include "shell/ZVLocation.h"
#include "shell/ZVVoiceKeyword.h"

class ZVSystemUtil {
public:
    static ZVSystemUtil& sharedSingleton();
    // Forgets the caches, the offset and the seams, for a test.
    static void resetForTests();

    // The offset of the server clock while it is unknown.
    static constexpr double kUnknownServerOffset = 978307200.0;
    // The configuration key that fetches the whole dictionary.
    static constexpr const char* kConfigAllKey = "0";

    // ---- configuration ----
    // The whole configuration: the memory cache when it holds `key` (never for
    // "0"), else fetched now and stored under the preference "config". A
    // failed fetch gives an empty dictionary and sets the error.
    core::Json getConfigUseCache(const std::string& key, core::ErrorPtr* error = nullptr);
    // Fetches the configuration group `key` and returns it; nothing and the
    // error on failure. Group "0" is the whole dictionary: it also becomes the
    // cache and the preference "config".
    std::optional<core::Json> getConfig(const std::string& key, core::ErrorPtr* error = nullptr);
    // The memory cache without a request; empty before the first fetch.
    core::Json getConfigAllNoRequest() const;
    // One entry as text from the cache (else the stored "config"); nothing for
    // a missing or non-text entry.
    std::optional<std::string> configEntry(const std::string& key) const;
    // Refetches the whole configuration on a global queue (on becoming active).
    void refreshConfigInBackground();

    // ---- portal address ----
    // The addresses to try, in order: the one in use, the built-in default and
    // the setting "portal.failoverAddresses" (a list or comma-separated text),
    // each once.
    std::vector<std::string> portalAddressCandidates() const;
    // Makes the first candidate that answers the address in use and returns
    // it; "" with the error when none answers. Synchronous.
    std::string checkPortalAddressWithFailover(core::ErrorPtr* error = nullptr);

    // ---- regions ----
    // Asks the portal for its regions and keeps them; nothing and the error on failure.
    std::optional<std::vector<ZVLocationPtr>> getLocationList(core::ErrorPtr* error = nullptr);
    // The list fetched last; empty before the first fetch.
    std::vector<ZVLocationPtr> getLocationListForShow() const;
    // Stores the first region of the portal's list when no region is stored.
    // True when a region is stored afterwards.
    bool ensureLocationStored(core::ErrorPtr* error = nullptr);

    // ---- supported resolutions ----
    // Fetches the portal's resolution list and stores "supported_resolution"
    // (resolution id → its bitrate); returns that dictionary, nothing and the
    // error on failure (the stored one stays).
    std::optional<core::Json> getSupportedResolution(core::ErrorPtr* error = nullptr);

    // ---- server clock ----
    using ServerTimeHandler = std::function<void(const std::string& serverTime, double offset, double serverSeconds)>;
    // With the offset known, runs the handler at once on this thread;
    // otherwise asks the portal on a global queue and, on the main queue, for
    // a 14-character answer that reads as a time, stores the offset and runs
    // the handler. Any other answer: the handler never runs.
    void getTimeIntervalBetweenServer(ServerTimeHandler handler);
    // The portal's time "yyyyMMddHHmmss"; nothing (+ error) when the reply is
    // unusable; "" after an exception.
    std::optional<std::string> getServerTime(core::ErrorPtr* error = nullptr);
    // Server minus device clock in seconds, kUnknownServerOffset until known.
    double serverOffset() const;

    // ---- play rights ----
    // POSTs the check to the URL of configuration entry "4" and reads its
    // key=value answer. Never nothing; blocks until answered.
    ZVAuthErrorInfoPtr getCheckRightResultWithAppendingInfo(const std::string& info);
    // True when an "acl=" item of the text (split at "&" and "?") holds every bit of the mask.
    static bool isACLWithRightInAuthorizationMask(long long mask, const std::optional<std::string>& stringWithACL);
    static std::string convertAuthenticateResult(long long result);
    // The check for one service, a VOD programme or a catch-up programme
    // (the live channel's check fills two services and stays with live/):
    // the answer's four fields, "authResultFailUnknow" when unanswered; when
    // play is allowed, refusal reasons are given (an "errorReason=" item other
    // than -1) and the granted set lacks the service's bit, that service's
    // reason (its 4-bit field at `reasonShift`) and no play appendix. The VOD
    // and catch-up callers differ only in the information text (the VOD one
    // has no leading "&"; the request adds the separator, so both send the
    // same form) and in the service's bit and field.
    ZVAuthErrorInfoPtr checkServiceRight(const std::string& info, long long aclMask, int reasonShift);
    // The body sent to the play-right service for the caller's items.
    static std::string checkRightRequestBody(const std::string& info);

    // ---- other portal services ----
    // 1 outside the operator network; 2 for a transport error or unusable reply.
    int getNetworkTypeByDNSWithChannelId(const std::string& channelId, const std::string& programId,
                                         core::ErrorPtr* error = nullptr);
    ZVVoiceKeywordPtr getLiveVoiceKeyWords(const std::string& version, core::ErrorPtr* error = nullptr);
    ZVVoiceKeywordPtr getVodVoiceKeyWords(const std::string& version, core::ErrorPtr* error = nullptr);
    // A keyword reply as those two read it (nullptr for a refusal or no data).
    static ZVVoiceKeywordPtr voiceKeywordOf(const ZVNetworkResult& result);
    std::optional<std::vector<ZVBusinessInfoPtr>> getRemoteBusiness(core::ErrorPtr* error = nullptr);
    void uploadDeviceAndSTBInfo(const std::string& serialNumber, const std::string& caCardNumber,
                                const std::string& address, const std::string& longitude, const std::string& latitude);

    // Lets the portal path read configuration entries from this cache.
    static void installConfigurationLookup();

private:
    ZVSystemUtil();
    ZVVoiceKeywordPtr voiceKeyWords(const std::string& method, const std::string& version, core::ErrorPtr* error);

    // A handle for posted work: it expires at the next resetForTests(), so
    // work of an earlier test never writes into the fresh state.
    std::shared_ptr<ZVSystemUtil> current();
    mutable std::mutex mutex_;
    std::shared_ptr<const bool> epoch_ = std::make_shared<const bool>(true);
    core::Json config_ = core::Json::object();
    std::vector<ZVLocationPtr> locations_;
    double serverOffset_ = kUnknownServerOffset;
};
