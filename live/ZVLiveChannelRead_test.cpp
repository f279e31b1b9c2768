// A channel list reply read straight from the reader's record must give the
// models the tree of the same reply gives, for whatever a portal sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "live/LiveInternal.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"

namespace {

using core::Json;

// The quotes keep an empty string, printed as "", apart from an absent one, printed as none.
std::string text(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "none"; }
// The type number is added so that two values that print alike but are of different kinds still
// compare as different.
std::string text(const Json& value) { return value.dump() + "/" + std::to_string(static_cast<int>(value.type())); }

// Every member of the model, with the kinds of its JSON values.
std::string describe(const ZVLiveInfo& m) {
    // The two readers are compared through this text alone, so a member added to ZVLiveInfo must
    // be added here too, or a difference in it goes unnoticed.
    std::string out;
    auto add = [&](const char* name, const std::string& value) { out += std::string(name) + "=" + value + "; "; };
    add("channelID", text(m.channelID));
    add("channelName", text(m.channelName));
    add("channelUrl", text(m.channelUrl));
    add("timeshiftUrl", text(m.timeshiftUrl));
    add("channelDes", text(m.channelDes));
    add("imageUrl", text(m.imageUrl));
    add("otherInfo", text(m.otherInfo));
    add("onetID", std::to_string(m.onetID));
    add("freq", text(m.freq));
    add("networkID", std::to_string(m.networkID));
    add("tsID", std::to_string(m.tsID));
    add("serviceID", std::to_string(m.serviceID));
    add("modulation", text(m.modulation));
    add("symbolRate", text(m.symbolRate));
    add("programNumber", text(m.programNumber));
    add("videoPID", text(m.videoPID));
    add("audioPID", text(m.audioPID));
    // Printed as JSON because std::to_string would round a double to six decimals and could hide a
    // small difference.
    add("rank", core::json::dump(Json(m.rank)));
    add("channelType", text(m.channelType));
    // An unset list prints as none and an empty one as [], so the two are not confused.
    std::string types = "none";
    if (m.arrChannelType) {
        types = "[";
        for (const auto& t : *m.arrChannelType) types += t + ",";
        types += "]";
    }
    add("arrChannelType", types);
    // Both levels show: none when the optional is unset, otherwise the JSON value with its kind.
    add("arrAdIds", m.arrAdIds ? text(*m.arrAdIds) : "none");
    add("hdFlag", std::to_string(m.hdFlag));
    add("charges", std::to_string(m.charges));
    add("from", text(m.from));
    add("isTVAnyTime", std::to_string(m.isTVAnyTime));
    add("isStartOver", std::to_string(m.isStartOver));
    add("epgSeriesId", text(m.epgSeriesId));
    add("epgSeriesName", text(m.epgSeriesName));
    add("channelImageUrl", text(m.channelImageUrl));
    add("startTime", text(m.startTime));
    add("channelNumber", text(m.channelNumber));
    add("channelVideoType", text(m.channelVideoType));
    return out;
}

// What a read gives: no list, a refused shape, or the models.
std::string outcome(const std::function<std::optional<std::vector<ZVLiveInfoPtr>>()>& read) {
    // Turning an exception into text lets a refusal be compared like any other result, including
    // its message. Both readers must therefore refuse with the same words.
    try {
        auto list = read();
        // A reply that is no object gives this, whereas an object without data or list gives "0
        // channels".
        if (!list) return "no list";
        std::string out = std::to_string(list->size()) + " channels\n";
        for (const auto& info : *list) out += describe(*info) + "\n";
        return out;
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
}

// Wraps a channel array in an otherwise ordinary reply. The argument is pasted in as raw JSON, so
// it must be valid by itself.
std::string reply(const std::string& channels) {
    return R"({"status":"0","errorMessage":"","data":{"channelInfos":)" + channels + "}}";
}

// One reply to be read both ways. The expected text is only a prefix, since the full description
// is checked by comparing the two readers with each other.
struct Case {
    std::string name;
    std::string expected;  // how the tree's outcome begins
    std::string reply;
};

// The replies cover values of the wrong kind, numbers at and past the integer limits, repeated
// keys, and data or lists that are absent or misshapen. For a repeated key the last value counts:
// a good list followed by "channelInfos":"x" is refused.
std::vector<Case> cases() {
    std::vector<Case> c = {
        {"a usual channel", "1 channels", reply(R"([{"channelID":"1001","channelName":"频道 1001",
            "channelUrl":[{"1":"http://h/live/1001/sd.m3u8"},{"2":"http://h/live/1001/hd.m3u8"}],
            "timeshiftUrl":[{"1":"http://h/ts/1001/sd.m3u8"}],"imageUrl":[{"a":"http://h/a.png"},{"b":"http://h/b.png"}],
            "channelDes":"演示频道","onetID":1,"tsID":3,"serviceID":3,"freq":435,"programNumber":"3","rank":3.0,
            "channelType":[1,4],"adIds":["x",2],"liveRealImg":"http://h/real.png","charges":"2","hdFlag":1,
            "channelType_extra":null}])")},
        {"wrong kinds everywhere", "1 channels",
         reply(R"([{"channelID":1001,"channelName":true,"channelUrl":{"1":"http://x"},
            "timeshiftUrl":[7,"http://y",{"1":5},{"1":null},[]],"imageUrl":{"a":"b"},"channelDes":{},
            "otherInfo":[1],"onetID":"12abc","networkID":1.9,"tsID":-3.7,"serviceID":true,"freq":"435",
            "modulation":1.5,"symbolRate":-0,"programNumber":18446744073709551615,"videoPID":null,
            "audioPID":false,"rank":"1.5","hdFlag":"1e3","charges":7,"channelType":"4","adIds":{"a":1},
            "liveRealImg":0}])")},
        {"numbers as text and text as numbers", "1 channels",
         reply(R"([{"channelID":"0012","onetID":" 42","tsID":"9223372036854775808",
            "serviceID":1e30,"networkID":-1e30,"freq":1.0,"rank":"abc","charges":"12abc","hdFlag":"true",
            "channelType":[1.0,"x",null,true,{"a":1},[2],-0.5,18446744073709551615]}])")},
        {"keys given twice", "1 channels",
         reply(R"([{"channelID":"first","channelUrl":[{"1":"http://a","2":"http://b","1":"http://c"}],
            "channelID":"second","imageUrl":[{"b":"B1","a":"A","b":"B2"},{}],"channelUrl":[{"3":"http://d"},{"3":"rtsp://e"}],
            "freq":1,"freq":"2","adIds":[1],"adIds":"none"}])")},
        {"no entries of use", "1 channels", reply(R"([7,"x",null,{},[],[{}],{"channelID":"ok"}])")},
        {"other URL schemes", "1 channels",
         reply(R"([{"channelUrl":[{"1":"rtsp://x"},{"2":"HTTPS://Y"},{"3":"http:/z"},{"4":""}],
            "timeshiftUrl":[{"1":"ftp://t"}],"channelID":"s"}])")},
        {"no data", "0 channels", R"({"status":"0"})"},
        {"data given twice", "1 channels",
         R"({"data":{"channelInfos":[{"channelID":"a"}]},"data":{"channelInfos":[{"channelID":"b"}]}})"},
        {"no list", "0 channels", R"({"data":{"other":[]}})"},
        {"data of another kind", "refused", R"({"data":[{"channelInfos":[]}]})"},
        {"list of another kind", "refused", R"({"data":{"channelInfos":{"channelID":"a"}}})"},
        {"list given twice, the last of another kind", "refused",
         R"({"data":{"channelInfos":[{"channelID":"a"}],"channelInfos":"x"}})"},
        {"a list as the reply", "no list", R"([{"data":{}}])"},
        {"a number the fast reader leaves to the other", "1 channels",
         reply(R"([{"channelID":"z","freq":-0,"tsID":-0}])")},
    };
    // Many members, so that the readers index them, with keys given twice.
    std::string wide = R"([{"channelID":"w",)";
    // 60 members share 45 names, so extra0 to extra14 come twice; extra0, for instance, is first 0
    // and then 45. That puts repeated keys inside an object large enough to be indexed.
    for (int i = 0; i < 60; ++i) wide += "\"extra" + std::to_string(i % 45) + "\":" + std::to_string(i) + ",";
    wide += R"("tsID":1,"tsID":"2","channelName":"wide"}])";
    c.push_back({"a channel of many members", "1 channels", reply(wide)});
    // Deep values where the converters copy a value as it is, or read text.
    std::string deep = std::string(400, '[') + "1" + std::string(400, ']');
    // The same 400 nested arrays go under keys that are handled differently: freq and adIds keep
    // the value as it is, otherInfo wants text, and channelUrl wants a list of objects. The
    // channel must still be read in each form.
    c.push_back({"deep values", "1 channels",
                 reply(R"([{"channelID":"d","freq":)" + deep + R"(,"adIds":)" + deep + R"(,"otherInfo":)" + deep +
                       R"(,"channelUrl":)" + deep + "}]")});
    // A long list, with long texts.
    std::string many = "[";
    // Names grow from 0 to 399 characters, so short and long texts both occur. The ranks end in
    // .25, which a double holds exactly.
    for (int i = 0; i < 400; ++i)
        many += R"({"channelID":")" + std::to_string(i) + R"(","channelName":")" + std::string(i, 'n') +
                R"(","channelUrl":[{"1":"http://h/)" + std::to_string(i) + R"("}],"rank":)" + std::to_string(i) +
                ".25},";
    // Closes the list after the loop's trailing comma and brings the count to 400 + 1 = 401.
    many += R"({"channelID":"last"}])";
    c.push_back({"a long list", "401 channels", reply(many)});
    return c;
}

// Gives each test its own home directory, fresh preferences and default device facts, since
// reading a channel's logo depends on both the ratings and the device.
class ChannelReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = core::files::makeTempDir("zvlive-read");
        // The home is set before the preferences are touched, so that they work in the temporary
        // directory and not in a real one.
        core::files::setHome(home_);
        core::Preferences::shared().resetForTests();
        // The ratings contain a number, a number given as text and a tie between a and c, so the
        // logo choice meets each of these.
        core::Preferences::shared().setDictionary("supported_resolution", {{"a", 500}, {"b", "1500"}, {"c", 500}});
        core::resetDevice();
    }
    void TearDown() override {
        core::resetDevice();
        // Cleared while the directory still exists; the directory goes last.
        core::Preferences::shared().clear();
        core::files::removeFile(home_);
    }
    std::string home_;
};

TEST_F(ChannelReadTest, TheReplyAsReadGivesTheModelsOfItsTree) {
    // The device kind decides which logo is picked, so the replies are read once as each. With
    // logos a and b, a pad takes b (1500) and a phone a (500).
    for (const char* idiom : {"pad", "phone"}) {
        core::DeviceFacts facts;
        facts.idiom = idiom;
        core::setDevice(facts);
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(idiom) + ": " + c.name);
            // The same text goes through both readers. Each must accept it as JSON, because the
            // refusals tested here concern the reply's shape and not its syntax.
            auto tree = core::json::parse(c.reply);
            auto document = core::json::Document::read(c.reply);
            ASSERT_TRUE(tree);
            ASSERT_TRUE(document);
            // The two forms differ in the URLs they keep and the members they fill, so agreement
            // in one does not prove agreement in the other.
            for (bool listForm : {true, false}) {
                // The read is passed as a lambda so that it runs inside outcome, where an
                // exception is caught.
                const std::string fromTree = outcome([&] { return zvlive::channelsOfReply(*tree, listForm); });
                const std::string fromDocument = outcome([&] { return zvlive::channelsOfReply(*document, listForm); });
                // rfind with position 0 tests for a prefix. It pins the tree's own result;
                // otherwise two readers sharing one mistake would pass.
                EXPECT_EQ(fromTree.rfind(c.expected, 0), 0u) << fromTree;
                EXPECT_EQ(fromDocument, fromTree) << (listForm ? "list form" : "plain form");
            }
        }
    }
}

}  // namespace
