/*
 * Checks the packet codec byte by byte and then follows received packets through to the
 * notifications they cause. CodecTest fixes the device, home directory, settings and time zone,
 * because packets contain the sender id and names taken from them. MappingTest adds a hand-filled
 * content source, and CatalogueLookupTest uses the default source against a simulated portal.
 * Lookups run as global dispatch work, which these tests hold back: a test hands in a packet or
 * dictionary, runs the held work, lets the main loop deliver the posts and only then reads what
 * was posted. The singletons are shared by the whole process, so the fixtures reset them.
 */
#include "boxlink/ZVInteractDataUtil.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/FakeBox.h"
#include "testing/PortalTestEnvironment.h"
#include "vod/ZVVodUtil.h"

using core::Json;
using testing_peers::FakeBox;

namespace {

// Packets hold zero bytes and raw binary, so they are compared as hex to make a mismatch readable.
std::string hexOf(std::string_view s) { return core::text::hex(s); }

class CodecTest : public ::testing::Test {
protected:
    // The sender id is derived from the device facts, so it is read last, after setDevice.
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        core::NotificationCenter::defaultCenter().reset();
        // A new home directory for each test keeps stored files of one test from reaching the
        // next.
        core::files::setHome(core::files::makeTempDir("boxcodec"));
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        // Times such as 20260101083000 name no zone. Fixing the device's zone makes them mean the
        // same on each machine.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        core::DeviceFacts facts;
        facts.vendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";
        facts.deviceName = "phone1";
        core::setDevice(facts);
        id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    }
    void TearDown() override {
        // Some tests leave global work held, and MappingTest has no TearDown of its own, so the
        // hold is released here for the tests that follow.
        core::dispatch::setHoldGlobalWork(false);
        core::resetDevice();
        // Observers added by MappingTest capture the fixture. They must be gone before it is
        // destroyed, or a later post would reach a dead object.
        core::NotificationCenter::defaultCenter().reset();
    }
    // The expected sender id, 32 characters long, which fills the id field exactly.
    std::string id;
};

// Its fields are chosen to show each conversion: a fraction to drop, numbers held as text, and a
// PID that is no number. Passing "2" as from makes it a gateway channel, which adds play_type
// "dvb" to the message.
ZVLiveInfoPtr channel(std::string from = "1") {
    auto c = std::make_shared<ZVLiveInfo>();
    c->channelID = "ch9";
    // Sent as the whole number 411.
    c->freq = 411.5;
    c->symbolRate = "6875";
    c->modulation = "3";
    c->programNumber = "105";
    c->videoPID = "x";  // no number: sent as 0
    c->audioPID = "513";
    // Differs from the program number 105 on purpose: a gateway live push must send "2001" as
    // text, while gateway catch-up still sends 105.
    c->serviceID = 2001;
    c->from = std::move(from);
    return c;
}

// Spells the packet out by hand instead of using FakeBox::frame, so the layout is pinned down
// without relying on the helper the other tests compare with.
TEST_F(CodecTest, KeyPacketIsByteExact) {
    ZVInteractDataUtil util;
    auto p = util.assembPressKeyCommand(65, REQUEST_COMMAND_KEY, 108);
    ASSERT_TRUE(p);
    ASSERT_EQ(id.size(), 32u);
    // The explicit sizes are needed because a plain C string would end at the first zero byte. Tag
    // 108 is 6C, the body length is 4 and key 65 is 41.
    std::string expected = std::string("~#") + std::string("\x00\x00\x00\x6c", 4) + id + "\x02" +
                           std::string("\x00\x00\x00\x04", 4) + std::string("\x00\x00\x00\x41", 4);
    unsigned sum = 0;
    for (unsigned char c : expected) sum += c;
    // Only the low eight bits of the sum are sent, and the sum byte itself is not part of it.
    expected += static_cast<char>(sum & 0xFF);
    // 43 header bytes, 4 for the number and 1 for the sum.
    EXPECT_EQ(p->size(), 48u);
    EXPECT_EQ(hexOf(*p), hexOf(expected));
}

// Runs each builder once or more and compares the whole packet, so a wrong type, tag, length or
// body shows up in the same check.
TEST_F(CodecTest, EveryBuilderFramesTypeTagAndBody) {
    ZVInteractDataUtil util;
    // The two share commands read their "user" field from this key.
    ZVPreferenceUtil::setGlobalKey("user_current", "alice");
    auto vod = std::make_shared<ZVVodItem>();
    vod->movieProviderID = "prov";
    vod->movieAssetID = "asset";
    // Makes the push carry play_type "dvb" next to the two ids.
    vod->isFromGW = true;
    // One body serves the four pull builders; in the table only their tags differ.
    const std::string pull = R"({"command":2,"parameters":{})"
                             "}";
    struct Case {
        const char* name;
        std::optional<std::string> packet;
        uint8_t type;
        uint32_t tag;
        std::string body;
    };
    // The packets are built while this table is initialised, so the preference and the item above
    // must already be set. Bodies are compared as bytes, so the order of JSON keys counts too, and
    // so does the difference between 1 and "1". The last three rows show the general builder
    // sending an empty body for no body, for a list and for a dictionary with invalid text.
    const std::vector<Case> cases = {
        {"match", util.assembMatchCommand(1, REQUEST_COMMAND_MATCH, 100), 1, 100, std::string("\0\0\0\1", 4)},
        {"negative key keeps its low 32 bits", util.assembPressKeyCommand(-2, 2, 108), 2, 108, "\xff\xff\xff\xfe"},
        {"wide key keeps its low 32 bits", util.assembPressKeyCommand(0x1'0000'0041LL, 2, 108), 2, 108,
         std::string("\0\0\0\x41", 4)},
        {"new match", util.assembNewMatchCommandWithType(10, 117), 10, 117,
         R"({"deviceType":"4","deviceID":")" + id +
             R"(","deviceName":"phone1","supportCommandList":["1","6","7","10"]})"},
        {"show business", util.assembShowBusinessCommand("http://biz/1", 109, 109), 109, 109,
         R"({"command":3,"appUrl":"http://biz/1","parameters":{}})"},
        {"live push", util.assembLiveOrVodPushScreenCommand(channel(), "app", 1, 6, 0, 103), 6, 103,
         R"({"command":1,"appUrl":"app","parameters":{"type":1,"tv_freq":411,"tv_SymbolRate":6875,)"
         R"("tv_Modulation":3,"tv_ProgramNumber":105,"tv_VideoPID":0,"tv_AudioPID":513}})"},
        {"gateway live push: service id as text",
         util.assembLiveOrVodPushScreenCommand(channel("2"), "app", 1, 6, 0, 103), 6, 103,
         R"({"command":1,"appUrl":"app","parameters":{"type":1,"tv_freq":411,"tv_SymbolRate":6875,)"
         R"("tv_Modulation":3,"tv_ProgramNumber":"2001","tv_VideoPID":0,"tv_AudioPID":513,"play_type":"dvb"}})"},
        {"gateway vod push", util.assembLiveOrVodPushScreenCommand(vod, "app", 2, 6, 42, 104), 6, 104,
         R"({"command":1,"appUrl":"app","parameters":{"type":2,"providerID":"prov","assetID":"asset",)"
         R"("offset_time":42,"play_type":"dvb"}})"},
        {"gateway catch-up keeps the number",
         util.assembPlaybackPushScreenCommand(channel("2"), "app", "20260101080000", "20260101083000", 6, 106), 6, 106,
         R"({"command":1,"appUrl":"app","parameters":{"type":3,"tv_freq":411,"tv_SymbolRate":6875,)"
         R"("tv_Modulation":3,"tv_ProgramNumber":105,"tv_VideoPID":0,"tv_AudioPID":513,)"
         R"("startTime":"20260101080000","absoluteTime":"20260101083000","play_type":"dvb","channelID":"ch9"}})"},
        {"time-shift", util.assembTimeshiftPushScreenCommand(channel(), "app", "20260101083000", 6, 105), 6, 105,
         R"({"command":1,"appUrl":"app","parameters":{"type":5,"tv_freq":411,"tv_SymbolRate":6875,)"
         R"("tv_Modulation":3,"tv_ProgramNumber":105,"tv_VideoPID":0,"tv_AudioPID":513,)"
         R"("absoluteTime":"20260101083000"}})"},
        {"pull", util.assembPullScreenCommand(7, 102), 7, 102, pull},
        {"pull couple", util.assembPullCoupleScreenCommand(7, 114), 7, 114, pull},
        {"card number", util.assembGetCardNumberCommand(7, 101), 7, 101, pull},
        {"live info", util.assembGetLiveInfoCommand(7, 113), 7, 113, pull},
        {"picture without config 306", util.assembPushPictureCommand("http://p/1.png", "app", 6, 107), 6, 107,
         R"({"command":"1","appUrl":"app","parameters":{"type":"4","displayMode":"1","positionX":"center",)"
         R"("positionY":"top","src":"http://p/1.png"},"authorizationId":""})"},
        {"video", util.assembPushVideoCommand("http://p/1.mov", "app", 6, 107), 6, 107,
         R"({"command":"1","appUrl":"app","parameters":{"type":"6","displayMode":"1","positionX":"center",)"
         R"("positionY":"top","src":"http://p/1.mov"}})"},
        {"share media", util.assembShareMediaCommand("u", "n", "d", "app", 6, 118), 6, 118,
         R"({"command":"1","appUrl":"app","parameters":{"type":"8","name":"n","description":"d",)"
         R"("user":"alice","url":"u","other":""}})"},
        {"share picture", util.assembSharePictureCommand("u", "n", "d", "app", 6, 118), 6, 118,
         R"({"command":"1","appUrl":"app","parameters":{"type":"7","name":"n","description":"d",)"
         R"("user":"alice","url":"u","other":""}})"},
        {"text in GB18030", util.assembSendMessageCommand(std::string("中文a"), 3, 110), 3, 110,
         "\xd6\xd0\xce\xc4"
         "a"},
        {"touch", util.assembSendTouchesCommand(Json{{"pointCount", 1}, {"action", 0}}, 8, 111), 8, 111,
         R"({"pointCount":1,"action":0})"},
        {"sensor", util.assembSendSenorCommand(Json{{"type", 1}, {"x", 0.5}}, 4, 112), 4, 112, R"({"type":1,"x":0.5})"},
        {"no body", util.assembInteractCommand(std::monostate{}, 9, 115), 9, 115, ""},
        {"a list is no dictionary", util.assembInteractCommand(Json::array({1}), 8, 111), 8, 111, ""},
        {"unserialisable dictionary", util.assembInteractCommand(Json{{"bad", "\xff"}}, 8, 111), 8, 111, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops before an empty optional is dereferenced below.
        ASSERT_TRUE(c.packet);
        // The expected frame carries this phone's id as sender, since a builder always speaks for
        // the phone.
        EXPECT_EQ(hexOf(*c.packet), hexOf(FakeBox::frame(c.tag, c.type, c.body, id)));
    }
}

// Content of the wrong kind is an ordinary refusal and yields nullopt, not an exception.
TEST_F(CodecTest, PlayCommandsRefuseContentOfTheWrongKind) {
    ZVInteractDataUtil util;
    auto vod = std::make_shared<ZVVodItem>();
    vod->movieProviderID = "p";
    // Both names point to the same item, which has a provider id but no asset id.
    auto vodWithoutAsset = vod;
    struct Case {
        const char* name;
        std::optional<std::string> packet;
    };
    // Content type 1 goes with a channel and 2 with an item. Type 3 is refused even with a
    // channel, because catch-up has its own builder that also needs the programme's start.
    const std::vector<Case> cases = {
        {"vod type with a channel", util.assembLiveOrVodPushScreenCommand(channel(), "a", 2, 6, 0, 104)},
        {"live type with an item", util.assembLiveOrVodPushScreenCommand(vod, "a", 1, 6, 0, 103)},
        {"content type 3", util.assembLiveOrVodPushScreenCommand(channel(), "a", 3, 6, 0, 103)},
        {"item without asset id", util.assembLiveOrVodPushScreenCommand(vodWithoutAsset, "a", 2, 6, 0, 104)},
        {"catch-up of an item", util.assembPlaybackPushScreenCommand(vod, "a", "s", "t", 6, 106)},
        {"time-shift of nothing", util.assembTimeshiftPushScreenCommand(std::monostate{}, "a", "t", 6, 105)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.packet);
    }
}

TEST_F(CodecTest, ACommandWhoseMessageCannotBeWrittenIsNotBuilt) {
    // Text that is no UTF-8 cannot go into a JSON message or a GB18030 body:
    // the builder throws (the link logs the operation and sends nothing)
    // rather than frame a command with an empty body.
    ZVInteractDataUtil util;
    // The byte FF never occurs in UTF-8. The size is given so the string is exactly these two
    // bytes.
    const std::string bad("a\xff", 2);
    auto vod = std::make_shared<ZVVodItem>();
    vod->movieProviderID = "p";
    vod->movieAssetID = bad;
    struct Case {
        const char* name;
        // A function rather than a finished packet: the call throws, and it has to do so inside
        // EXPECT_THROW, not while the table is being filled.
        std::function<std::optional<std::string>()> build;
    };
    // The bad text sits in a different place from row to row, such as the app address, an asset
    // id, a start time or a dictionary value, so a check of one field alone would not pass.
    const std::vector<Case> cases = {
        {"live push", [&] { return util.assembLiveOrVodPushScreenCommand(channel(), bad, 1, 6, 0, 103); }},
        {"vod push", [&] { return util.assembLiveOrVodPushScreenCommand(vod, "app", 2, 6, 0, 104); }},
        {"catch-up push", [&] { return util.assembPlaybackPushScreenCommand(channel(), "a", bad, "t", 6, 106); }},
        {"time-shift push", [&] { return util.assembTimeshiftPushScreenCommand(channel(), "a", bad, 6, 105); }},
        {"picture", [&] { return util.assembPushPictureCommand("u", bad, 6, 107); }},
        {"video", [&] { return util.assembPushVideoCommand(bad, "a", 6, 107); }},
        {"share", [&] { return util.assembShareMediaCommand("u", bad, "d", "a", 6, 118); }},
        {"service", [&] { return util.assembShowBusinessCommand(bad, 109, 109); }},
        {"text", [&] { return util.assembSendMessageCommand(bad, 3, 110); }},
        {"touch",
         [&] {
             return util.assembSendTouchesCommand(Json{{"x", bad}}, 8, 111);
         }},
        {"sensor",
         [&] {
             return util.assembSendSenorCommand(Json{{"type", bad}}, 4, 112);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.build(), std::exception);
    }
}

// Guards against keeping the id from the first use: after the device changes, both senderId and a
// newly built packet must show the new digest.
TEST_F(CodecTest, SenderIdFollowsTheDevice) {
    EXPECT_EQ(ZVInteractDataUtil::senderId(), id);
    core::DeviceFacts other;
    other.vendorIdentifier = "11111111-2222-4333-8444-555555555555";
    core::setDevice(other);
    const std::string otherId = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    // If both devices gave the same digest, the checks below would prove nothing.
    ASSERT_NE(otherId, id);
    EXPECT_EQ(ZVInteractDataUtil::senderId(), otherId);
    auto key = ZVInteractDataUtil().assembPressKeyCommand(1, 2, 108);
    ASSERT_TRUE(key);
    // Cuts out bytes 6 to 37, the id field.
    EXPECT_EQ(key->substr(zvbox::kIdOffset, zvbox::kIdSize), otherId);
}

// Records one run of the parser. The type is an int so that -1 can mean that no call came, as real
// types run from 0 to 255.
struct Call {
    int count = 0;
    bool ok = false;
    int type = -1;
    std::optional<Json> object;
};

// The callback writes to a local variable, so this relies on the parser calling back before it
// returns.
Call parse(ZVInteractDataUtil& util, const std::string& packet) {
    Call call;
    util.receiveDataParser(packet, [&](bool ok, uint8_t type, const std::optional<Json>& obj) {
        // Counted rather than flagged, so that a second call for one packet would be noticed.
        ++call.count;
        call.ok = ok;
        call.type = type;
        call.object = obj;
    });
    return call;
}

TEST_F(CodecTest, ReceiveSideRejectsBrokenFramesAndRepairsQuotes) {
    const std::string box = "b0x";
    // The body uses single quotes, which is not JSON, so reading it depends on the repair.
    auto pull = FakeBox::frame(7, 7, R"({'command':2,'parameters':{}})", box);
    auto lengthPast =
        FakeBox::corrupt(FakeBox::frame(108, 130, FakeBox::numberBody(1), box), FakeBox::Corruption::LengthPastEnd);
    auto oneTooLong = FakeBox::frame(108, 130, FakeBox::numberBody(1), box);
    // Byte 42 is the lowest byte of the length, raised from 4 to 5. The packet has 48 bytes but
    // would now need 49.
    oneTooLong[42] = 5;
    // Adds the same 1 to the sum, so the packet fails on its length and not on its check code.
    oneTooLong.back() = static_cast<char>(oneTooLong.back() + 1);
    // Two quotes around a byte that is not UTF-8. Replacing quotes here could damage binary data,
    // so the body must come back unchanged.
    std::string notUtf8Body = std::string("'\xff'", 3);
    struct Case {
        const char* name;
        std::string packet;
        std::optional<std::string> body;
    };
    // 43 bytes is one short of the smallest packet. The last row matters to callers: a body of
    // length zero is valid and gives an empty string, which is not the same as nullopt.
    const std::vector<Case> cases = {
        {"empty", "", std::nullopt},
        {"43 bytes", std::string(43, '\0'), std::nullopt},
        {"short answer", FakeBox::corrupt(pull, FakeBox::Corruption::Short), std::nullopt},
        {"bad sum", FakeBox::corrupt(pull, FakeBox::Corruption::BadSum), std::nullopt},
        {"length 0xFFFFFFFF", lengthPast, std::nullopt},
        {"length one past the end", oneTooLong, std::nullopt},
        {"single quotes become double", pull, R"({"command":2,"parameters":{}})"},
        {"JSON keeps its apostrophes", FakeBox::frame(7, 135, R"({"message":"it's"})", box), R"({"message":"it's"})"},
        {"a body that is no UTF-8 keeps its quotes", FakeBox::frame(7, 7, notUtf8Body, box), notUtf8Body},
        {"zero-length body", FakeBox::frame(115, 9, "", box), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVInteractDataUtil::resolveReceiveParameter(c.packet), c.body);
    }
}

// Fixes how success, type and object are filled for each command type, including the packets for
// which no call is made.
TEST_F(CodecTest, ResultCallbackByCommandType) {
    // No row asks for a channel or an item, so the portal's source is never needed for a lookup.
    ZVInteractDataUtil util(std::make_shared<ZVPortalBoxContentSource>());
    const std::string box = "b0x";
    auto j = [](const Json& v) { return v.dump(); };
    // A match answer is a four-byte number followed directly by JSON text, so it is neither a
    // plain number nor a plain dictionary.
    auto matchBody = [](int32_t r, std::string json) { return FakeBox::numberBody(r) + json; };
    struct Case {
        const char* name;
        std::string packet;
        // Either 0 or 1; with 0, the three fields after it are not looked at.
        int calls;
        bool ok;
        int type;
        std::optional<Json> object;
    };
    const Json accepted = {{"result", 1}, {"message", "OK"}};
    const Json refused = {{"result", 0}, {"message", "no"}};
    // In a match answer 1 is success, 0 is failure without an object and a negative number is
    // ignored. A key answer succeeds only with 1 but hands over the number anyway, as the row with
    // 2 shows. A card number answer has no "result", so non-empty parameters count as success. For
    // a box's push the object is the tag to answer under: 107 for a picture, 0 when the body is no
    // JSON, and success is reported in both cases.
    const std::vector<Case> cases = {
        {"invalid", "garbage", 1, false, 0, std::nullopt},
        {"key request", FakeBox::frame(108, 2, FakeBox::numberBody(7), box), 1, true, 2, Json(7)},
        {"key request body too short", FakeBox::frame(108, 2, "ab", box), 1, false, 0, std::nullopt},
        {"box mark", FakeBox::frame(115, 9, "", box), 1, true, 9, std::nullopt},
        {"pull request", FakeBox::frame(102, 7, j({{"command", 2}}), box), 1, true, 7, Json{{"command", 2}}},
        {"pull request no JSON", FakeBox::frame(102, 7, "nope", box), 1, true, 7, std::nullopt},
        {"new match", FakeBox::frame(117, 10, j({{"a", 1}}), box), 1, true, 10, Json{{"a", 1}}},
        {"new match answer", FakeBox::frame(117, 138, j({{"result", 1}}), box), 1, true, 138, Json{{"result", 1}}},
        {"match answer ok", FakeBox::frame(100, 129, matchBody(1, R"({"deviceName":"it's"})"), box), 1, true, 129,
         Json{{"deviceName", "it's"}}},
        {"match answer 0", FakeBox::frame(100, 129, matchBody(0, "{}"), box), 1, false, 129, std::nullopt},
        {"match answer negative: no call", FakeBox::frame(100, 129, matchBody(-1, "{}"), box), 0, false, -1,
         std::nullopt},
        {"match answer single quotes are not repaired",
         FakeBox::frame(100, 129, matchBody(1, "{'deviceName':'x'}"), box), 1, true, 129, std::nullopt},
        {"match answer too short", FakeBox::frame(100, 129, "ab", box), 1, false, 0, std::nullopt},
        {"key answer done", FakeBox::frame(108, 130, FakeBox::numberBody(1), box), 1, true, 130, Json(1)},
        {"key answer not done", FakeBox::frame(108, 130, FakeBox::numberBody(2), box), 1, false, 130, Json(2)},
        {"push accepted", FakeBox::frame(103, 134, j({{"command", 1}, {"parameters", accepted}}), box), 1, true, 134,
         accepted},
        {"push refused", FakeBox::frame(103, 134, j({{"command", 1}, {"parameters", refused}}), box), 1, false, 134,
         refused},
        {"push answer of another command: no call",
         FakeBox::frame(103, 134, j({{"command", 2}, {"parameters", accepted}}), box), 0, false, -1, std::nullopt},
        {"push answer no JSON: no call", FakeBox::frame(103, 134, "x", box), 0, false, -1, std::nullopt},
        {"card number with parameters",
         FakeBox::frame(101, 135, j({{"command", 2}, {"parameters", {{"caCardNo", 123}}}}), box), 1, true, 135,
         Json{{"caCardNo", 123}}},
        {"card number without parameters",
         FakeBox::frame(101, 135, j({{"command", 2}, {"parameters", Json::object()}}), box), 1, false, 135,
         Json::object()},
        {"pull answer nothing plays", FakeBox::frame(102, 135, j({{"command", 2}, {"parameters", refused}}), box), 1,
         false, 135, refused},
        {"pull answer no JSON", FakeBox::frame(102, 135, "{", box), 1, false, 135, std::nullopt},
        {"pull answer of another command: no call", FakeBox::frame(102, 135, j({{"command", 1}}), box), 0, false, -1,
         std::nullopt},
        {"box push of a picture answers under 107",
         FakeBox::frame(6, 6, j({{"command", 1}, {"parameters", {{"type", "4"}}}}), box), 1, true, 6, Json(107)},
        {"box push no JSON", FakeBox::frame(6, 6, "?", box), 1, true, 6, Json(0)},
        {"unknown type: no call", FakeBox::frame(1, 77, "", box), 0, false, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call call = parse(util, c.packet);
        EXPECT_EQ(call.count, c.calls);
        // No call was made, so the record still holds its defaults.
        if (!c.calls) continue;
        EXPECT_EQ(call.ok, c.ok);
        EXPECT_EQ(call.type, c.type);
        EXPECT_EQ(call.object, c.object);
    }
}

// Quotes are repaired only when the body does not read as JSON as it stands. Replacing them first
// would turn "it's on" into broken JSON and lose the answer.
TEST_F(CodecTest, AnApostropheInAnAnswerIsReadAsSent) {
    ZVInteractDataUtil util(std::make_shared<ZVPortalBoxContentSource>());
    const std::string box = "b0x";
    const Json pushParams = {{"result", 1}, {"message", "it's on"}};
    struct Case {
        const char* name;
        std::string packet;
        bool ok;
        int type;
        std::optional<Json> object;
    };
    // The last two rows are number bodies. Key 39 is 00 00 00 27, and 27 is also the single quote;
    // a replacement would turn it into 22, which is key 34.
    const std::vector<Case> cases = {
        {"push answer", FakeBox::frame(103, 134, R"({"command":1,"parameters":{"result":1,"message":"it's on"}})", box),
         true, 134, pushParams},
        {"new-match answer", FakeBox::frame(117, 138, R"({"deviceName":"Ann's box","result":1})", box), true, 138,
         Json{{"deviceName", "Ann's box"}, {"result", 1}}},
        {"new-match request", FakeBox::frame(117, 10, R"({"deviceName":"Bo's phone"})", box), true, 10,
         Json{{"deviceName", "Bo's phone"}}},
        {"a box's push of a picture",
         FakeBox::frame(6, 6, R"({"command":1,"parameters":{"type":"4","src":"it's.jpg"}})", box), true, 6, Json(107)},
        {"what-plays answer",
         FakeBox::frame(102, 135, R"({"command":2,"parameters":{"result":0,"message":"it's off"}})", box), false, 135,
         Json{{"result", 0}, {"message", "it's off"}}},
        // Single-quoted JSON is still repaired.
        {"single-quoted push answer",
         FakeBox::frame(103, 134, "{'command':1,'parameters':{'result':1,'message':'OK'}}", box), true, 134,
         Json{{"result", 1}, {"message", "OK"}}},
        // A number body is never touched: key code 39 is the byte of a single quote.
        {"key 39", FakeBox::frame(108, 2, FakeBox::numberBody(39), box), true, 2, Json(39)},
        {"key answer 39", FakeBox::frame(108, 130, FakeBox::numberBody(0x27272727), box), false, 130, Json(0x27272727)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call call = parse(util, c.packet);
        // Ends the test here, since the fields mean nothing without exactly one call.
        ASSERT_EQ(call.count, 1);
        EXPECT_EQ(call.ok, c.ok);
        EXPECT_EQ(call.type, c.type);
        EXPECT_EQ(call.object, c.object);
    }
}

// Has no expectations about results: it passes when no packet crashes the parser or makes it
// throw.
TEST_F(CodecTest, ParserSurvivesRandomAndMutatedPackets) {
    ZVInteractDataUtil util;
    // Packets that still read as a valid answer may ask for a lookup. Holding that work keeps it
    // from running alongside the loop.
    core::dispatch::setHoldGlobalWork(true);
    // Silences the log, which thousands of broken packets could flood.
    core::log::setSink([](std::string_view) {});
    // The fixed seed gives the same packets on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Starting from a valid answer lets many variants get deeper into the parser than pure noise
    // would.
    const std::string seed = FakeBox::frame(102, 135, R"({"command":2,"parameters":{"result":1,"type":1}})", "b");
    for (int i = 0; i < 3000; ++i) {
        std::string p = seed;
        // Every third packet gets a random size from 0 to seven bytes more than the original,
        // which covers both truncation and trailing bytes.
        if (i % 3 == 0) p.resize(rng() % (seed.size() + 8), static_cast<char>(rng()));
        // An empty packet would make the next line divide by zero.
        if (p.empty()) continue;
        // Overwrites four random positions; the same one may be hit twice.
        for (int k = 0; k < 4; ++k) p[rng() % p.size()] = static_cast<char>(rng());
        // Gives every second packet a correct sum. Without this nearly all would stop at the check
        // code and the code behind it would hardly be tried.
        if (i % 2)
            p.back() = static_cast<char>(ZVInteractDataUtil::getCheckCode(std::string_view(p).substr(0, p.size() - 1)));
        util.receiveDataParser(p, [](bool, uint8_t, const std::optional<Json>&) {});
    }
    // Runs the lookups that were queued while the log is still silenced.
    core::dispatch::runHeldGlobalWork();
    core::log::resetSink();
}

// ---- mapping what a box plays ------------------------------------------------

class FakeContent : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> list;
    std::vector<ZVCurrentEpgPtr> current;
    std::vector<ZVEpgPtr> guide;
    // Stays null in the tests that use this source, so a lookup by asset and provider finds
    // nothing.
    ZVVodItemPtr item;
    std::vector<ZVLiveInfoPtr> channels() override { return list; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return current; }
    // Ignores the channel and the time range and returns the whole guide, so picking the right
    // programme is left to the code under test.
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return guide; }
    ZVVodItemPtr vodItem(const std::string&, const std::string&) override { return item; }
};

ZVLiveInfoPtr playable(std::string id, std::string programNumber, double freq) {
    auto c = std::make_shared<ZVLiveInfo>();
    c->channelID = std::move(id);
    c->programNumber = std::move(programNumber);
    c->freq = freq;
    // The address is what makes the channel count as playable; SetUp empties it to get one that
    // does not.
    c->channelUrl = Json{{"1", "http://play"}};
    return c;
}

// Times are fourteen digits, year down to second, as in the boxes' messages.
ZVEpgPtr programme(std::string start, std::string end, std::string id) {
    auto e = std::make_shared<ZVEpg>();
    e->startTime = std::move(start);
    e->endTime = std::move(end);
    e->programID = std::move(id);
    return e;
}

class MappingTest : public CodecTest {
protected:
    void SetUp() override {
        // Comes first because it resets the notification centre, which would drop the observers
        // added below.
        CodecTest::SetUp();
        content = std::make_shared<FakeContent>();
        auto unplayable = playable("dead", "105", 411);
        unplayable->channelUrl = Json::object();
        // All three share program number 105 and the whole frequency 411, since 411.9 counts as
        // 411. The first has no address and must be skipped, which leaves "first" and "last" to
        // show which end of the list a mapping prefers.
        content->list = {unplayable, playable("first", "105", 411.9), playable("last", "105", 411)};
        auto cur = std::make_shared<ZVCurrentEpg>();
        // Only "first" has a current programme.
        cur->channelID = "first";
        content->current = {cur};
        // The two programmes meet at 09:00, so a position of exactly 20260101090000 tests which
        // one owns the boundary.
        content->guide = {programme("20260101080000", "20260101090000", "p1"),
                          programme("20260101090000", "20260101100000", "p2")};
        util = std::make_unique<ZVInteractDataUtil>(content);
        // Observes all the parser's notification names, so a post under the wrong name is recorded
        // and not missed.
        for (const char* name : {zvbox::kPullScreenResp, zvbox::kPushScreenRequ, zvbox::kCaCardNumber, zvbox::kLiveInfo,
                                 zvbox::kPullCoupleScreenResp})
            core::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const core::Notification& n) { posted.push_back(n); });
        // With lookups held, a test can tell a notification posted at once from one that waits for
        // content.
        core::dispatch::setHoldGlobalWork(true);
    }
    // Runs the lookups and the main-queue posts they leave.
    void drain() {
        // Held work goes first because it queues the posts. Running the main loop before it would
        // leave them undelivered.
        core::dispatch::runHeldGlobalWork();
        core::RunLoop::main().runUntilIdle();
    }
    std::string result(size_t i = 0) const {
        auto* r = core::infoGet<std::string>(posted.at(i).userInfo, "result");
        return r ? *r : "<none>";
    }
    std::string liveId(size_t i = 0) const {
        auto* l = core::infoGet<ZVLiveInfoWithCurrentEpgPtr>(posted.at(i).userInfo, "live");
        return l ? (*l)->liveInfo->channelID.value_or("") : "<none>";
    }
    // Shared with the object under test, which gets it in SetUp.
    std::shared_ptr<FakeContent> content;
    std::unique_ptr<ZVInteractDataUtil> util;
    std::vector<core::Notification> posted;
};

// Checks which notification an answer ends in, what its "result" says and whether it is posted at
// once.
TEST_F(MappingTest, PullAnswersBecomeTheirNotifications) {
    struct Case {
        const char* name;
        // Chooses the notification's name: 102 the plain pull, 113 live info, 114 the couple
        // screen.
        long long tag;
        Json params;
        const char* notification;  // nullptr: nothing posted
        const char* result;
        // True when the content source has to be asked, so nothing may be posted before drain.
        bool heldWork;
    };
    // With result 0 the message decides: "1" means nothing is playing and gives "NOPLAY", other or
    // missing text gives "NO". The type may come as a number or as text. Program number 1 matches
    // no channel, so that row still waits for the lookup before it says "NO".
    const std::vector<Case> cases = {
        {"nothing plays", 102, {{"result", 0}, {"message", "1"}}, zvbox::kPullScreenResp, "NOPLAY", false},
        {"refused otherwise", 102, {{"result", 0}, {"message", "2"}}, zvbox::kPullScreenResp, "NO", false},
        {"live info tag", 113, {{"result", 0}, {"message", "2"}}, zvbox::kLiveInfo, "NO", false},
        {"couple tag", 114, {{"result", 0}}, zvbox::kPullCoupleScreenResp, "NO", false},
        {"unknown type", 102, {{"result", 1}, {"type", 9}}, zvbox::kPullScreenResp, "NO", false},
        {"live",
         102,
         {{"result", 1}, {"type", "1"}, {"tv_ProgramNumber", 105}, {"tv_freq", 411}},
         zvbox::kPullScreenResp,
         "YES",
         true},
        {"live without a match",
         102,
         {{"result", 1}, {"type", 1}, {"tv_ProgramNumber", 1}, {"tv_freq", 411}},
         zvbox::kPullScreenResp,
         "NO",
         true},
        {"vod without offset posts nothing",
         102,
         {{"result", 1}, {"type", 2}, {"assetID", "a"}, {"providerID", "p"}},
         nullptr,
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is judged alone, so posts of the row before are dropped.
        posted.clear();
        util->didReceivePullScreenResponse(Json{{"command", 2}, {"parameters", c.params}}, c.tag);
        if (c.heldWork) {
            EXPECT_TRUE(posted.empty()) << "a lookup answer waits for the portal";
            drain();
        }
        if (!c.notification) {
            // Runs whatever might be waiting, so that silence is proved and not just a post still
            // on its way.
            drain();
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, c.notification);
        EXPECT_EQ(result(), c.result);
    }
}

TEST_F(MappingTest, PulledContentMapsToTheFirstChannelWithItsTypeAndProgramme) {
    // Live maps to the first playable channel whose number and whole frequency match.
    util->didReceivePullScreenResponse(
        {{"command", 2}, {"parameters", {{"result", 1}, {"type", 1}, {"tv_ProgramNumber", "105"}, {"tv_freq", 411}}}},
        102);
    drain();
    ASSERT_EQ(posted.size(), 1u);
    // Skips "dead", which has no address, and takes the earlier of the two remaining matches.
    EXPECT_EQ(liveId(), "first");
    // Live hands the type over as the text "1" although the box sent a number. Observers have to
    // ask for the right kind, as time-shift below uses a number.
    EXPECT_EQ(*core::infoGet<std::string>(posted[0].userInfo, "type"), "1");
    auto live = *core::infoGet<ZVLiveInfoWithCurrentEpgPtr>(posted[0].userInfo, "live");
    ASSERT_TRUE(live->currentEpg);
    EXPECT_EQ(live->currentEpg->channelID, "first");

    // Time-shift carries the type as a number.
    posted.clear();
    util->didReceivePullScreenResponse({{"command", 2},
                                        {"parameters",
                                         {{"result", 1},
                                          {"type", 5},
                                          {"tv_ProgramNumber", 105},
                                          {"tv_freq", 411},
                                          {"absoluteTime", "20260101083000"}}}},
                                       102);
    drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(*core::infoGet<long long>(posted[0].userInfo, "type"), 5);

    // A catch-up position exactly at a programme's end belongs to that programme.
    posted.clear();
    util->didReceivePullScreenResponse({{"command", 2},
                                        {"parameters",
                                         {{"result", 1},
                                          {"type", 3},
                                          {"tv_ProgramNumber", 105},
                                          {"tv_freq", 411},
                                          {"absoluteTime", "20260101090000"}}}},
                                       102);
    drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(result(), "YES");
    // The position 09:00 is the end of p1 and the start of p2; the earlier programme wins.
    EXPECT_EQ((*core::infoGet<ZVEpgPtr>(posted[0].userInfo, "epg"))->programID, "p1");
    EXPECT_EQ(*core::infoGet<std::string>(posted[0].userInfo, "type"), "3");
}

// There is no drain here: gateway items carry their ids straight through and card numbers need no
// content, so both are posted during the call.
TEST_F(MappingTest, GatewayVodAndCardNumbersArePostedAtOnce) {
    util->didReceivePullScreenResponse({{"command", 2},
                                        {"parameters",
                                         {{"result", 1},
                                          {"type", 2},
                                          {"play_type", "dvb"},
                                          {"assetID", "a1"},
                                          {"providerID", "p1"},
                                          {"offset_time", 30}}}},
                                       102);
    ASSERT_EQ(posted.size(), 1u);
    // The ids and the offset stay JSON values exactly as received, so they are read as Json and
    // not as text or number.
    EXPECT_EQ(*core::infoGet<Json>(posted[0].userInfo, "assetId"), "a1");
    EXPECT_EQ(*core::infoGet<Json>(posted[0].userInfo, "offsetTime"), 30);
    // No item was looked up, so the entry is absent and the observer has to work from the ids.
    EXPECT_EQ(core::infoGet<ZVVodItemPtr>(posted[0].userInfo, "vod"), nullptr);

    posted.clear();
    util->didReceivePullScreenResponse({{"command", 2}, {"parameters", {{"caCardNo", 123}}}}, 101);
    // Empty parameters mean the box gave no card number, which is posted as "NO".
    util->didReceivePullScreenResponse({{"command", 2}, {"parameters", Json::object()}}, 101);
    ASSERT_EQ(posted.size(), 2u);
    // The box sent the number 123, but observers get text.
    EXPECT_EQ(*core::infoGet<std::string>(posted[0].userInfo, "CACardNumber"), "123");
    EXPECT_EQ(result(1), "NO");
}

TEST_F(MappingTest, BoxPushesMapToTheLastMatchingChannel) {
    const Json tuning = {{"tv_ProgramNumber", 105}, {"tv_freq", 411}};
    // Adds the shared tuning fields to each push. The answer tag is returned at once, while the
    // content is still to be looked up.
    auto push = [&](Json params) {
        for (auto& [k, v] : tuning.items()) params[k] = v;
        return util->didReceivePushScreen(Json{{"command", 1}, {"parameters", params}});
    };
    EXPECT_EQ(push({{"type", 1}}), 103);
    EXPECT_EQ(push({{"type", 5}, {"absoluteTime", "20260101083000"}}), 105);
    EXPECT_EQ(push({{"type", 3}, {"startTime", "20260101080000"}, {"absoluteTime", "20260101090000"}}), 106);
    // Catch-up without a programme start still returns 106, although its notification will say
    // "NO".
    EXPECT_EQ(push({{"type", 3}, {"absoluteTime", "20260101090000"}}), 106);
    drain();
    ASSERT_EQ(posted.size(), 4u);
    // A live push gives "first", the channel that has a current programme, while time-shift and
    // catch-up give "last".
    EXPECT_EQ(liveId(0), "first");
    EXPECT_EQ(liveId(1), "last");
    EXPECT_EQ(liveId(2), "last");
    // The pushed start 08:00 and position 09:00 both fit p1.
    EXPECT_EQ((*core::infoGet<ZVEpgPtr>(posted[2].userInfo, "epg"))->programID, "p1");
    EXPECT_EQ(result(3), "NO");

    // Nothing matches: an empty user-info; pictures and other commands post nothing.
    posted.clear();
    // Without tuning fields no channel can match.
    EXPECT_EQ(util->didReceivePushScreen({{"command", 1}, {"parameters", {{"type", 1}}}}), 103);
    EXPECT_EQ(util->didReceivePushScreen({{"command", 1}, {"parameters", {{"type", "4"}}}}), 107);
    EXPECT_EQ(util->didReceivePushScreen({{"command", 2}, {"parameters", {{"type", 1}}}}), 0);
    // The returned tag promises no notification: this item has no provider id, gets 104 and posts
    // nothing.
    EXPECT_EQ(util->didReceivePushScreen({{"command", 1}, {"parameters", {{"type", 2}, {"assetID", "a"}}}}), 104);
    drain();
    // Of the four pushes only the live one posts.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].userInfo.empty());
}

// ---- VOD items found in the catalogue ----------------------------------------

// The default content source asks the portal's catalogue for what a box names
// by asset and provider.
class CatalogueLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::NotificationCenter::defaultCenter().reset();
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        // Drops a ZVVodUtil left by an earlier test, so none is carried over from one portal to
        // the next.
        ZVVodUtil::resetSharedSingleton();
        for (const char* name : {zvbox::kPullScreenResp, zvbox::kPushScreenRequ})
            core::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const core::Notification& n) { posted.push_back(n); });
        core::dispatch::setHoldGlobalWork(true);
    }
    // Releases in order: first the held work, then the observers that capture this fixture, then
    // the shared ZVVodUtil and last the portal it may have used.
    void TearDown() override {
        core::dispatch::setHoldGlobalWork(false);
        core::NotificationCenter::defaultCenter().reset();
        ZVVodUtil::resetSharedSingleton();
        env.reset();
    }
    // Takes the whole path from a framed packet to the delivered notification. Draining after each
    // packet keeps the posts in the order of the calls.
    void receive(uint32_t tag, uint8_t type, const Json& body) {
        util.receiveDataParser(FakeBox::frame(tag, type, body.dump(), "box"),
                               [](bool, uint8_t, const std::optional<Json>&) {});
        core::dispatch::runHeldGlobalWork();
        core::RunLoop::main().runUntilIdle();
    }
    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    // Built with the fixture, before SetUp creates the portal, so its default source can reach for
    // the portal only when it is asked for something.
    ZVInteractDataUtil util;
    std::vector<core::Notification> posted;
};

// Sends the same item once as an answer and once as a push, and expects both to find the same
// catalogue entry.
TEST_F(CatalogueLookupTest, PulledAndPushedVodMapsToTheFirstCatalogueItem) {
    const Json vodParams = {{"type", 2}, {"assetID", "a1"}, {"providerID", "p1"}, {"offset_time", 30}};
    Json pullParams = vodParams;
    // Only the answer carries a result; a push has none.
    pullParams["result"] = 1;
    const Json pull = {{"command", 2}, {"parameters", pullParams}};
    const Json push = {{"command", 1}, {"parameters", vodParams}};
    struct Case {
        const char* name;
        zvtest::Answer answer;
        const char* item;  // nullptr: no item found
    };
    // The first list starts with a null, which must be skipped to reach "i1". An empty list, a
    // portal failure and a reply that is no JSON must all end like an item that does not exist.
    const std::vector<Case> cases = {
        {"first of the items",
         zvtest::Answer::ok(
             {{"programItems",
               Json::array({nullptr, {{"programItemID", "i1"}, {"movieAssertID", "a1"}}, {{"programItemID", "i2"}}})}}),
         "i1"},
        {"no items", zvtest::Answer::ok({{"programItems", Json::array()}}), nullptr},
        {"portal failure", zvtest::Answer::soapFault(), nullptr},
        {"reply that is no JSON", zvtest::Answer::rawReturn("<html>"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env->portal().answer("getProgramInfoItem", c.answer);
        // Clears earlier requests so that the count below covers this row alone.
        env->portal().clearRecord();
        posted.clear();
        // Tag 102 routes the answer to the pull notification; the push below is recognised by its
        // type alone.
        receive(102, RESPONSE_COMMAND_CURRENT_APP, pull);
        receive(6, REQUEST_COMMAND_PUSH_SCREEN, push);
        ASSERT_EQ(posted.size(), 2u);
        for (const auto& request : env->portal().requestsFor("getProgramInfoItem"))
            EXPECT_EQ(request.parameters(),
                      Json({{"programId", ""}, {"assetID", "a1"}, {"providerID", "p1"}, {"episodeID", ""}}));
        // The loop above would also pass with no requests at all. Two means one for the answer and
        // one for the push.
        EXPECT_EQ(env->portal().requestsFor("getProgramInfoItem").size(), 2u);

        const auto& pulled = posted[0].userInfo;
        const auto& pushed = posted[1].userInfo;
        EXPECT_EQ(posted[0].name, zvbox::kPullScreenResp);
        EXPECT_EQ(posted[1].name, zvbox::kPushScreenRequ);
        // A failed lookup shows differently on the two sides: the answer says "NO", while the push
        // has an empty user-info.
        if (!c.item) {
            EXPECT_EQ(*core::infoGet<std::string>(pulled, "result"), "NO");
            EXPECT_EQ(core::infoGet<ZVVodItemPtr>(pulled, "vod"), nullptr);
            EXPECT_TRUE(pushed.empty());
            continue;
        }
        for (const auto* info : {&pulled, &pushed}) {
            EXPECT_EQ(*core::infoGet<std::string>(*info, "result"), "YES");
            // Text, although the box sent the number 2.
            EXPECT_EQ(*core::infoGet<std::string>(*info, "type"), "2");
            EXPECT_EQ(*core::infoGet<Json>(*info, "offsetTime"), 30);
            auto* item = core::infoGet<ZVVodItemPtr>(*info, "vod");
            ASSERT_TRUE(item && *item);
            EXPECT_EQ((*item)->programItemID, c.item);
            // The reply spells this key "movieAssertID", and its value has to end up in
            // movieAssetID.
            EXPECT_EQ((*item)->movieAssetID, "a1");
        }
    }
}

}  // namespace
