#pragma once
// The cloud relay: reaches a box that is not on the home network through the
// operator's interaction server, which knows each box by its CA card number.
// The phone matches a box once with a captcha, keeps up to three, and sends
// interaction packets through the server, getting the box's answer back.
//
// The shared signing token, the server addresses and the values of the two
// test requests are settings; the key issued per box lives in the keychain,
// the card numbers and names in the preferences. None of them is logged.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boxlink/ZVInteractDataUtil.h"
#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/sdk/PhotoLibrary.h"

class ZVHttpMatchedDevice {
public:
    std::string cardNo;
    std::string key;
    std::string boxName;
};
using ZVHttpMatchedDevicePtr = std::shared_ptr<ZVHttpMatchedDevice>;

// Replies and uploads that come after a reset of the one instance go nowhere:
// their tasks hold it weakly (core::bindWeak).
class ZVInteractHTTPUtil : public std::enable_shared_from_this<ZVInteractHTTPUtil> {
public:
    static constexpr const char* kErrorDomain = "InteractHttpErrorDomain";
    static constexpr const char* kInteractBaseUrlSetting = "boxlink.relay.interactionBaseUrl";
    static constexpr const char* kFileBaseUrlSetting = "boxlink.relay.fileBaseUrl";
    static constexpr const char* kTokenSetting = "boxlink.relay.token";
    static constexpr const char* kTestCardSetting = "boxlink.relay.testCardNo";
    static constexpr const char* kTestBoxAddressSetting = "boxlink.relay.testBoxAddress";
    static constexpr const char* kTestCaptchaSetting = "boxlink.relay.testCaptcha";
    // Preferences: the matched boxes {"cardNo", "boxName"} and the default
    // box's card. The card is kept apart from the LAN box address, which is a
    // different thing.
    static constexpr const char* kMatchedListKey = "LocalizedMatchedHTTPDevice";
    static constexpr const char* kDefaultCardKey = "LocalizedMatchedHTTPDefaultCard";
    static constexpr const char* kKeychainService = "boxlink.relay.boxKey";
    static constexpr double kTimeout = 10.0;

    using Completion = std::function<void(const std::optional<core::Json>& reply, core::ErrorPtr error)>;
    using ProgressBlock = std::function<void(long long bytesSent, long long totalBytesSent, long long totalExpected)>;
    // HTTP status (0 without a reply), the reply object, the error.
    using UploadCompletion = std::function<void(int status, const std::optional<core::Json>& reply, core::ErrorPtr)>;

    static ZVInteractHTTPUtil& sharedUtil();
    static void resetForTests();

    void matchWithCardNo(const std::string& cardNo, const std::string& capt, const std::string& boxName,
                         const std::string& deviceName, Completion completeBlock);
    void unmatchWithCardNo(const std::string& cardNo, Completion completeBlock);
    void sendInteractCommand(const std::string& cardNo, const std::string& key, const std::string& commandBody,
                             Completion completeBlock);
    // Copies the asset and its pictures under tmp/uploadVideo, asks the file
    // server what it lacks and uploads that. The completion is called once on
    // the main queue whatever happens.
    void uploadFile(const sdk::PhotoAsset& asset, const std::string& caNumber, ProgressBlock progressBlock,
                    UploadCompletion completeBlock);
    void setDefaultDevice(const std::string& cardNo);
    std::string defaultDevice() const;
    // The two test requests; their values come from settings and nothing is
    // sent while those are unset.
    void registBox(Completion completeBlock);
    void getQRCode(Completion completeBlock);

    // Path A: the parameters as a JSON body, answered on the main queue.
    void doHTTPPostRequestWithUrl(const std::string& url, const core::Json& parameter, Completion complete);
    // Path B: the parameters form-encoded ("media[0][id]=…"), answered on the main queue.
    void doAFHTTPPostRequestWithUrl(const std::string& url, const core::Json& parameter, Completion complete);

    std::vector<ZVHttpMatchedDevicePtr> interactDeviceList() const { return interactDeviceList_; }
    void setInteractDeviceList(std::vector<ZVHttpMatchedDevicePtr> list) { interactDeviceList_ = std::move(list); }
    ZVVirtualInteractDataUtil& dataHandler() { return *dataHandler_; }
    void setDataHandler(std::shared_ptr<ZVVirtualInteractDataUtil> handler);

    static long long getRandomNumber(long long from, long long to);
    static std::string getSha1String(const std::string& text);
    // "signature=…&timestamp=…&nonce=…" for a time stamp and nonce.
    static std::string signingQuery(double timestamp, long long nonce);

    ZVInteractHTTPUtil();

private:
    struct Signed {
        std::string query;
        std::string timestamp;
        long long nonce = 0;
    };
    static Signed sign();
    void saveList();
    void forgetCard(const std::string& cardNo);
    void handleRefusal(const core::Json& reply, const Completion& completion);
    // A refused request for a card: the card's stale key forgotten, then handleRefusal.
    void cardRefused(const std::string& cardNo, const core::Json& reply, const Completion& completion);
    std::string keyFor(const std::string& cardNo) const;
    void matchReplied(const std::string& cardNo, const std::string& boxName, const Completion& completeBlock,
                      const std::optional<core::Json>& reply, core::ErrorPtr error);
    void unmatchReplied(const std::string& cardNo, const Completion& completeBlock,
                        const std::optional<core::Json>& reply, core::ErrorPtr error);
    void commandReplied(const std::string& cardNo, const std::string& sentTag, const Completion& completeBlock,
                        const std::optional<core::Json>& reply, core::ErrorPtr error);

    std::vector<ZVHttpMatchedDevicePtr> interactDeviceList_;
    std::shared_ptr<ZVVirtualInteractDataUtil> dataHandler_;
};
