/*
 * Drives a FakeBox over loopback UDP and checks the bytes that come back. Two tests start a box on
 * a free port, send framed requests from a Phone socket and run the main loop until replies
 * arrive. The third needs no socket: it damages one good frame in four ways and inspects the
 * result. Checksums are recomputed here, so the box's own sum is not taken on trust.
 */
#include "testing/FakeBox.h"

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/net/UdpSocket.h"

namespace {

using testing_peers::FakeBox;

// The low byte of the byte sum, which a good frame carries as its last byte: 0xFF + 0x02 = 0x101
// gives 0x01.
unsigned sumOf(std::string_view s) {
    unsigned sum = 0;
    for (unsigned char c : s) sum += c;
    return sum & 0xFF;
}

// The receive handler captures this, so a Phone must stay where it was built and not be copied or
// moved.
struct Phone {
    net::UdpSocket socket;
    std::vector<std::string> got;
    Phone() {
        socket.bind("127.0.0.1", 0);
        socket.setReceiveHandler([this](const std::string& d, const std::string&, int) { got.push_back(d); });
    }
    bool waitFor(size_t n) {
        return core::RunLoop::main().runUntil([&] { return got.size() >= n; }, 5.0);
    }
};

TEST(FakeBoxTest, AnswersEachRequestWithItsFramedReply) {
    core::RunLoop::main().resetWithVirtualClock();
    FakeBox box;
    ASSERT_TRUE(box.start("127.0.0.1", 0));
    box.deviceName = "box";
    box.pullParameters[101] = core::Json{{"caCardNo", "77"}};
    Phone phone;
    struct Case {
        uint32_t tag;
        uint8_t type;
        std::string body;
        uint8_t answerType;
        std::string answerBody;
    };
    // The answer type is the request type plus 128: 1 gives 129, 7 gives 135. Tag 101 has scripted
    // parameters, so its answer carries caCardNo.
    const std::vector<Case> cases = {
        {100, 1, FakeBox::numberBody(1), 129, FakeBox::numberBody(1) + R"({"deviceName":"box"})"},
        {108, 2, FakeBox::numberBody(65), 130, FakeBox::numberBody(1)},
        {103, 6, "{}", 134, R"({"command":1,"parameters":{"result":1,"message":"OK"}})"},
        {101, 7, "{}", 135, R"({"command":2,"appUrl":"","parameters":{"caCardNo":"77"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Without this got[0] would still be the previous case's reply.
        phone.got.clear();
        phone.socket.sendTo("127.0.0.1", box.port(), FakeBox::frame(c.tag, c.type, c.body, "phone"));
        ASSERT_TRUE(phone.waitFor(1));
        const std::string& a = phone.got[0];
        EXPECT_EQ(a.substr(0, 2), "~#");
        EXPECT_EQ(static_cast<unsigned char>(a.back()), sumOf(std::string_view(a).substr(0, a.size() - 1)));
        FakeBox::Datagram d{a, "", 0};
        EXPECT_EQ(d.tag(), c.tag);
        EXPECT_EQ(d.type(), c.answerType);
        EXPECT_EQ(d.body(), c.answerBody);
    }
    EXPECT_EQ(box.received().size(), cases.size());
}

TEST(FakeBoxTest, DropsTheNextRequestsThenAnswersAgain) {
    core::RunLoop::main().resetWithVirtualClock();
    FakeBox box;
    ASSERT_TRUE(box.start("127.0.0.1", 0));
    box.dropNext = 2;
    Phone phone;
    for (int i = 0; i < 3; ++i)
        phone.socket.sendTo("127.0.0.1", box.port(), FakeBox::frame(108, 2, FakeBox::numberBody(i), "phone"));
    ASSERT_TRUE(phone.waitFor(1));
    // Dropped requests are recorded too, so the box counts three although it answers one.
    ASSERT_TRUE(box.waitForDatagrams(3));
    // Leaves 0.2 s for an unwanted second reply; the size check below judges the outcome.
    core::RunLoop::main().runUntil([&] { return phone.got.size() > 1; }, 0.2);
    ASSERT_EQ(phone.got.size(), 1u) << "only the third was answered";
    EXPECT_EQ(box.dropNext, 0);
}

TEST(FakeBoxTest, CorruptionsDamageWhatTheyName) {
    const std::string good = FakeBox::frame(102, 135, R"({"a":"b"})", "box");
    EXPECT_LT(FakeBox::corrupt(good, FakeBox::Corruption::Short).size(), 44u);
    auto bad = FakeBox::corrupt(good, FakeBox::Corruption::BadSum);
    EXPECT_NE(static_cast<unsigned char>(bad.back()), sumOf(std::string_view(bad).substr(0, bad.size() - 1)));
    auto past = FakeBox::corrupt(good, FakeBox::Corruption::LengthPastEnd);
    EXPECT_EQ(past.substr(39, 4), std::string(4, '\xff'));
    // The sum matches the overwritten length, so a receiver has to notice the bad length itself.
    EXPECT_EQ(static_cast<unsigned char>(past.back()), sumOf(std::string_view(past).substr(0, past.size() - 1)));
    auto quoted = FakeBox::corrupt(good, FakeBox::Corruption::SingleQuotes);
    FakeBox::Datagram q{quoted, "", 0};
    EXPECT_EQ(q.body(), "{'a':'b'}");
}

}  // namespace
