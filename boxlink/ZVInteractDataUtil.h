/*
 * Turns phone commands into finished packets, and received packets into callbacks and
 * notifications. A packet's type says what kind of request or answer it is, but several requests
 * share both type and body, so the tag is what tells their answers apart. On the way in,
 * receiveDataParser checks the frame, reads the body according to the type and reports through the
 * callback. Content that has to be looked up goes through the ZVBoxContentSource and arrives later
 * as a notification. An instance holds nothing but that source, so no pending request is
 * remembered here.
 */
#pragma once
// The interaction packet shared by the UDP link, XMPP and the cloud relay:
//   "~#" | tag (4, big-endian) | sender id (32) | type (1) | n (4, big-endian) | body (n) | sum (1)
// The sum is that of every earlier byte, modulo 256. Builders return the
// finished packet or nullopt; the parser checks a received packet, reports it
// through a callback and turns what a box plays or pushes into portal content.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "boxlink/ZVBoxContentSource.h"
#include "live/ZVLiveInfo.h"
#include "platform/core/Json.h"
#include "vod/ZVVodItem.h"

// The type is one byte on the wire, hence the uint8_t base. Each answer listed is its request plus
// 128, for example key 2 and 130 or push 6 and 134. No entry may take 0, because the parser
// reports 0 for an invalid packet.
enum ZVInteractCommandType : uint8_t {
    REQUEST_COMMAND_MATCH = 1,
    REQUEST_COMMAND_KEY = 2,
    REQUEST_COMMAND_MESSAGE = 3,
    REQUEST_COMMAND_SENSOR = 4,
    REQUEST_COMMAND_PUSH_SCREEN = 6,
    REQUEST_COMMAND_CURRENT_APP = 7,
    REQUEST_COMMAND_TOUCH = 8,
    REQUEST_COMMAND_BOX_MARK = 9,
    REQUEST_COMMAND_NEW_MATCH = 10,
    REQUEST_COMMAND_SHOW_BUSINESS = 109,
    RESPONSE_COMMAND_MATCH = 129,
    RESPONSE_COMMAND_KEY = 130,
    RESPONSE_COMMAND_PUSH_SCREEN = 134,
    RESPONSE_COMMAND_CURRENT_APP = 135,
    RESPONSE_COMMAND_NEW_MATCH = 138,
};

namespace zvbox {
inline constexpr size_t kHeaderSize = 43;     // bytes before the body
inline constexpr size_t kMinPacketSize = 44;  // header and check code
// Offsets count from the first byte: 2 for the mark plus 4 for the tag puts the id at 6, its 32
// bytes end where the type sits at 38, and the length fills 39 to 42. Resizing one field moves
// those after it and changes both sizes above.
inline constexpr size_t kTypeOffset = 38;
inline constexpr size_t kLengthOffset = 39;
inline constexpr size_t kIdOffset = 6;
inline constexpr size_t kIdSize = 32;

// Notification names posted by the parser.
inline constexpr const char* kPullScreenResp = "noti_pull_screen_resp";
// Used in place of the plain pull notification when the answer carries tag 114; tag 113 selects
// the live info name below. Apart from the tag, the answers can look alike.
inline constexpr const char* kPullCoupleScreenResp = "noti_pull_couple_screen_resp";
inline constexpr const char* kLiveInfo = "noti_live_info";
inline constexpr const char* kCaCardNumber = "noti_ca_card_number";
// Posted with an empty user-info when the lookup found nothing, so an observer must not count on a
// "result" entry.
inline constexpr const char* kPushScreenRequ = "noti_push_screen_requ";
}  // namespace zvbox

// A body: a dictionary (JSON object), a text (sent as GB18030), a number
// (4 bytes), or nothing.
using ZVBoxBody = std::variant<std::monostate, core::Json, std::string, long long>;
// What a play command carries.
using ZVBoxContent = std::variant<std::monostate, ZVLiveInfoPtr, ZVVodItemPtr>;

// The tag is a long long here but has only four bytes in the packet, so a value beyond 32 bits
// cannot come back unchanged in an answer. Refusal takes two forms: nullopt for content of the
// wrong kind, and an exception for a message whose text is not UTF-8.
class ZVVirtualInteractDataUtil {
public:
    // success, command type (0 for an invalid packet), object (a number,
    // a dictionary, or nothing).
    using ResultCallback = std::function<void(bool success, uint8_t type, const std::optional<core::Json>& object)>;

    virtual ~ZVVirtualInteractDataUtil() = default;

    // The general builder, and the lenient one: a list or a dictionary that cannot be serialised
    // goes out with n = 0 instead of being refused, as the tests expect. The touch and sensor
    // builders throw for such a dictionary.
    virtual std::optional<std::string> assembInteractCommand(const ZVBoxBody& body, uint8_t type, long long tag) = 0;
    // The body is just the value as four big-endian bytes, so 1 is sent as 00 00 00 01.
    virtual std::optional<std::string> assembMatchCommand(int32_t value, uint8_t type, long long tag) = 0;
    // Takes no content because the phone describes itself: the sender id again, the device name
    // and the list of supported commands.
    virtual std::optional<std::string> assembNewMatchCommandWithType(uint8_t type, long long tag) = 0;
    virtual std::optional<std::string> assembShowBusinessCommand(const std::string& appUrl, uint8_t type,
                                                                 long long tag) = 0;
    // Content type 1 needs a channel and 2 needs an item with both provider and asset id; other
    // combinations give nullopt. The offset travels with an item as "offset_time".
    virtual std::optional<std::string> assembLiveOrVodPushScreenCommand(const ZVBoxContent& content,
                                                                        const std::string& appUrl,
                                                                        long long contentType, uint8_t commandType,
                                                                        long long offsetTime, long long tag) = 0;
    // Sends type 3 with both the programme's start and the position to play from, each as fourteen
    // digits such as 20260101083000. Only a channel is accepted.
    virtual std::optional<std::string> assembPlaybackPushScreenCommand(const ZVBoxContent& content,
                                                                       const std::string& appUrl,
                                                                       const std::string& epgStartTime,
                                                                       const std::string& absoluteTime,
                                                                       uint8_t commandType, long long tag) = 0;
    // Sends type 5. Unlike catch-up it carries no programme start, only the position.
    virtual std::optional<std::string> assembTimeshiftPushScreenCommand(const ZVBoxContent& content,
                                                                        const std::string& appUrl,
                                                                        const std::string& absoluteTime,
                                                                        uint8_t commandType, long long tag) = 0;
    // This and the next three builders send the same body, command 2 with empty parameters. Only
    // the caller's tag (102, 114, 101 and 113 in the tests) lets the answer be routed, so mixing
    // up tags delivers it under the wrong notification.
    virtual std::optional<std::string> assembPullScreenCommand(uint8_t type, long long tag) = 0;
    virtual std::optional<std::string> assembPullCoupleScreenCommand(uint8_t type, long long tag) = 0;
    virtual std::optional<std::string> assembGetCardNumberCommand(uint8_t type, long long tag) = 0;
    virtual std::optional<std::string> assembGetLiveInfoCommand(uint8_t type, long long tag) = 0;
    // Sends "command" and "type" as text ("1" and "4"), where the play commands above send
    // numbers. The body also has an authorizationId, which the video command (type "6") lacks.
    virtual std::optional<std::string> assembPushPictureCommand(const std::string& url, const std::string& appUrl,
                                                                uint8_t commandType, long long tag) = 0;
    virtual std::optional<std::string> assembPushVideoCommand(const std::string& url, const std::string& appUrl,
                                                              uint8_t commandType, long long tag) = 0;
    // Besides the arguments, the body names the current user, read from the "user_current"
    // preference when the packet is built. Media goes out as type "8", a picture as type "7".
    virtual std::optional<std::string> assembShareMediaCommand(const std::string& url, const std::string& videoName,
                                                               const std::string& videoDes, const std::string& appUrl,
                                                               uint8_t commandType, long long tag) = 0;
    virtual std::optional<std::string> assembSharePictureCommand(const std::string& url, const std::string& videoName,
                                                                 const std::string& videoDes, const std::string& appUrl,
                                                                 uint8_t commandType, long long tag) = 0;
    // Keeps the low 32 bits of the key code: -2 becomes FF FF FF FE and 0x100000041 becomes 00 00
    // 00 41.
    virtual std::optional<std::string> assembPressKeyCommand(long long keyCode, uint8_t commandType, long long tag) = 0;
    virtual std::optional<std::string> assembSendMessageCommand(const ZVBoxBody& body, uint8_t commandType,
                                                                long long tag) = 0;
    virtual std::optional<std::string> assembSendTouchesCommand(const ZVBoxBody& body, uint8_t commandType,
                                                                long long tag) = 0;
    virtual std::optional<std::string> assembSendSenorCommand(const ZVBoxBody& body, uint8_t commandType,
                                                              long long tag) = 0;

    // Calls back at most once. A broken frame gives false with type 0, while an unknown type, a
    // negative match answer or an answer to another command gives no call, so a caller must not
    // wait for one.
    virtual void receiveDataParser(std::string_view data, const ResultCallback& result) = 0;
};

class ZVInteractDataUtil : public ZVVirtualInteractDataUtil {
public:
    // The content source resolves what boxes name; the portal's by default.
    explicit ZVInteractDataUtil(std::shared_ptr<ZVBoxContentSource> source = nullptr);

    std::optional<std::string> assembInteractCommand(const ZVBoxBody& body, uint8_t type, long long tag) override;
    std::optional<std::string> assembMatchCommand(int32_t value, uint8_t type, long long tag) override;
    std::optional<std::string> assembNewMatchCommandWithType(uint8_t type, long long tag) override;
    std::optional<std::string> assembShowBusinessCommand(const std::string& appUrl, uint8_t type,
                                                         long long tag) override;
    std::optional<std::string> assembLiveOrVodPushScreenCommand(const ZVBoxContent& content, const std::string& appUrl,
                                                                long long contentType, uint8_t commandType,
                                                                long long offsetTime, long long tag) override;
    std::optional<std::string> assembPlaybackPushScreenCommand(const ZVBoxContent& content, const std::string& appUrl,
                                                               const std::string& epgStartTime,
                                                               const std::string& absoluteTime, uint8_t commandType,
                                                               long long tag) override;
    std::optional<std::string> assembTimeshiftPushScreenCommand(const ZVBoxContent& content, const std::string& appUrl,
                                                                const std::string& absoluteTime, uint8_t commandType,
                                                                long long tag) override;
    std::optional<std::string> assembPullScreenCommand(uint8_t type, long long tag) override;
    std::optional<std::string> assembPullCoupleScreenCommand(uint8_t type, long long tag) override;
    std::optional<std::string> assembGetCardNumberCommand(uint8_t type, long long tag) override;
    std::optional<std::string> assembGetLiveInfoCommand(uint8_t type, long long tag) override;
    std::optional<std::string> assembPushPictureCommand(const std::string& url, const std::string& appUrl,
                                                        uint8_t commandType, long long tag) override;
    std::optional<std::string> assembPushVideoCommand(const std::string& url, const std::string& appUrl,
                                                      uint8_t commandType, long long tag) override;
    std::optional<std::string> assembShareMediaCommand(const std::string& url, const std::string& videoName,
                                                       const std::string& videoDes, const std::string& appUrl,
                                                       uint8_t commandType, long long tag) override;
    std::optional<std::string> assembSharePictureCommand(const std::string& url, const std::string& videoName,
                                                         const std::string& videoDes, const std::string& appUrl,
                                                         uint8_t commandType, long long tag) override;
    std::optional<std::string> assembPressKeyCommand(long long keyCode, uint8_t commandType, long long tag) override;
    std::optional<std::string> assembSendMessageCommand(const ZVBoxBody& body, uint8_t commandType,
                                                        long long tag) override;
    std::optional<std::string> assembSendTouchesCommand(const ZVBoxBody& body, uint8_t commandType,
                                                        long long tag) override;
    std::optional<std::string> assembSendSenorCommand(const ZVBoxBody& body, uint8_t commandType,
                                                      long long tag) override;

    void receiveDataParser(std::string_view data, const ResultCallback& result) override;

    // The body of a valid packet, or nullopt. A UTF-8 body that reads as JSON
    // only with its single quotes turned into double quotes comes so repaired.
    static std::optional<std::string> resolveReceiveParameter(std::string_view data);
    // Maps a box's what-I-play answer and posts its notification.
    void didReceivePullScreenResponse(const core::Json& dict, long long tag);
    // Maps what a box pushes (posted as "noti_push_screen_requ" once looked
    // up) and returns the tag the phone would answer under, 0 for none.
    long long didReceivePushScreen(const core::Json& dict);

    // The phone's sender id (the digest of its device identifier).
    static std::string senderId();
    // The frame around an already encoded body.
    static std::string frame(std::string_view body, uint8_t type, const std::array<uint8_t, 4>& tag);
    // Big-endian two's complement, so 108 becomes 00 00 00 6C. It serves the tag as well as number
    // bodies.
    static std::array<uint8_t, 4> intToBytes(int32_t value);
    // Reads four bytes without knowing how many there are, so the caller checks the size first.
    // The result is signed: FF FF FF FF reads as -1, which a length check has to turn away.
    static int32_t bytesToInt(const uint8_t* bytes);
    // Expects the packet without its last byte. Including the old sum would change the result.
    static uint8_t getCheckCode(std::string_view bytes);

    // The six tuning fields of a channel as JSON numbers (0 when no number).
    static void addTuningFields(core::Json& params, const ZVLiveInfo& channel);

private:
    // Asked from work queued on the global dispatch queue, not inside the parser's call, so an
    // implementation must cope with being called there.
    std::shared_ptr<ZVBoxContentSource> source_;
};
