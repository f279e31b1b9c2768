/*
 * Walks one card through the relay's protocol in order: bad signature, wrong captcha, successful
 * match, then messages with a wrong and a right hmac. The order matters, because the key from the
 * match is needed to compute the message hmac. The last request uses a card that was never
 * matched.
 */
#include "testing/FakeRelay.h"

#include <gtest/gtest.h>

#include "platform/net/HttpClient.h"

namespace {

using testing_peers::FakeRelay;

core::Json post(const FakeRelay& relay, const std::string& pathAndQuery, const core::Json& body) {
    net::HttpRequest req;
    req.method = "POST";
    req.url = relay.baseUrl() + pathAndQuery;
    req.body = body.dump();
    auto res = net::HttpClient::perform(req);
    // Parses without exceptions; a reply that is not JSON comes back as a discarded value.
    return core::Json::parse(res.body, nullptr, false);
}

TEST(FakeRelayTest, ChecksSignaturesAndHmacsWithItsOwnToken) {
    FakeRelay relay("tok");
    ASSERT_TRUE(relay.start());
    relay.setCaptcha("c1", "cap");
    // Token "tok", timestamp "100" and nonce "1" run together. The relay does not remember nonces,
    // so one signed query serves every request here.
    const std::string signedQuery = "signature=" + FakeRelay::sha1Hex("tok1001") + "&timestamp=100&nonce=1";
    EXPECT_EQ(post(relay, "/mobile/match?signature=00&timestamp=100&nonce=1&cardno=c1",
                   {{"action", "match"}, {"captcha", "cap"}})["result"],
              "fail");
    EXPECT_EQ(
        post(relay, "/mobile/match?" + signedQuery + "&cardno=c1", {{"action", "match"}, {"captcha", "no"}})["errcode"],
        40003);
    auto ok = post(relay, "/mobile/match?" + signedQuery + "&cardno=c1", {{"action", "match"}, {"captcha", "cap"}});
    ASSERT_EQ(ok["result"], "success");
    const std::string key = ok["key"];
    EXPECT_EQ(relay.keyFor("c1"), key);

    relay.setAnswerPacket("\x01\x02");
    const std::string message = FakeRelay::base64("pkt");
    auto bad = post(relay, "/mobile/msg?" + signedQuery + "&cardno=c1", {{"message", message}, {"hmac", "x"}});
    EXPECT_EQ(bad["errcode"], 40002);
    auto good = post(relay, "/mobile/msg?" + signedQuery + "&cardno=c1",
                     {{"message", message}, {"hmac", FakeRelay::sha1Hex(key + "100" + message)}});
    EXPECT_EQ(good["message"], FakeRelay::base64("\x01\x02"));
    EXPECT_EQ(relay.requests().back().packet, "pkt");
    // The missing key is found before any hmac is looked at, so an empty body is enough.
    EXPECT_EQ(post(relay, "/mobile/msg?" + signedQuery + "&cardno=other", {})["errcode"], 40004);
}

}  // namespace
