// The user records' reading of portal data and their keyed archives.
#include <gtest/gtest.h>

#include "account/ZVUserInfo4Belvaran.h"
#include "account/ZVUserInfo4Kostrel.h"
#include "account/ZVUserInfo4Morvicke.h"
#include "platform/core/Json.h"

namespace {

using core::Json;
using Text = ZVUserInfo::Text;

// Sends a fully set record through an archive and back, then repeats the decoding with one key
// removed.
TEST(UserInfoRecords, KostrelArchiveRoundTripsAllEightFields) {
    ZVUserInfo4Kostrel info;
    info.setUser("alice");
    info.setPhoneNumber("13800138000");
    info.setEmail("a@b.cn");
    info.setCardNumber("8812");
    info.setCreateTime("20250101");
    info.setLastLoginTime("20251231");
    info.setBalance(Json(12.5));
    info.setRadiusEndDate(Json("20261231"));
    Json archive;
    info.encodeWithCoder(archive);
    std::vector<std::string> keys;
    // The comparison below is by position, so it needs a JSON type that iterates in insertion
    // order, and it fails when a key is added, dropped or moved.
    for (const auto& [k, v] : archive.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"user", "phoneNumber", "email", "cardNumber", "createTime",
                                              "lastLoginTime", "balance", "radiusEndDate"}));
    auto back = ZVUserInfo4Kostrel::initWithCoder(archive);
    EXPECT_EQ(back->user(), info.user());
    EXPECT_EQ(back->lastLoginTime(), Text("20251231"));
    // Compares JSON with JSON: the balance has to come back as the number 12.5, not as its printed
    // text.
    EXPECT_EQ(back->balance(), std::optional<Json>(12.5));
    EXPECT_EQ(back->radiusEndDate(), std::optional<Json>("20261231"));

    // Removing one key must cost only that field; the email is still read from the same archive.
    archive.erase("radiusEndDate");
    auto partial = ZVUserInfo4Kostrel::initWithCoder(archive);
    EXPECT_EQ(partial->radiusEndDate(), std::nullopt);
    EXPECT_EQ(partial->email(), Text("a@b.cn"));
}

TEST(UserInfoRecords, BillingRecordArchiveKeepsOnlyTheBaseFields) {
    ZVUserInfo4Belvaran info;
    info.setUser("alice");
    info.setAccountID("ACC-1");
    info.setAccountName("家庭账户");
    Json archive;
    // The class inherits the base encoder, so the archive holds just "user": the unset base fields
    // and the two account fields write no key.
    info.encodeWithCoder(archive);
    auto back = ZVUserInfo4Belvaran::initWithCoder(archive);
    EXPECT_EQ(back->user(), Text("alice"));
    EXPECT_EQ(back->accountID(), std::nullopt);
    EXPECT_EQ(back->accountName(), std::nullopt);
}

TEST(UserInfoRecords, DecodingToleratesForeignArchives) {
    // Null and an array have no members to find, while the object has both keys with values that
    // are not strings. All three must give a record with absent fields, not a null pointer or an
    // exception.
    for (Json archive : {Json(nullptr), Json::array(), Json({{"user", 5}, {"email", nullptr}})}) {
        auto info = ZVUserInfo::initWithCoder(archive);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->user(), std::nullopt);
        EXPECT_EQ(info->email(), std::nullopt);
    }
}

TEST(UserInfoRecords, ReplyValueRules) {
    // One reply serves three record types, with a member for each case: text, empty text, null,
    // number, object and, for accountID and customerNum, no key.
    const Json data = {{"user", "alice"},
                       {"phoneNumber", ""},
                       {"email", nullptr},
                       {"cardNumber", 8812},
                       {"createTime", Json::object()},
                       {"lastLogin", "20251231"},
                       {"balance", 12.5},
                       {"radiusEndDate", nullptr},
                       {"accountName", "家"}};
    auto kostrel = ZVUserInfo4Kostrel::fromReplyData(data);
    EXPECT_EQ(kostrel->phoneNumber(), Text(""));  // present, not null: kept
    EXPECT_EQ(kostrel->email(), std::nullopt);
    EXPECT_EQ(kostrel->cardNumber(), Text("8812"));
    EXPECT_EQ(kostrel->createTime(), std::nullopt);
    EXPECT_EQ(kostrel->lastLoginTime(), Text("20251231"));
    EXPECT_EQ(kostrel->balance(), std::optional<Json>(12.5));
    EXPECT_EQ(kostrel->radiusEndDate(), std::nullopt);

    auto billing = ZVUserInfo4Belvaran::fromReplyData(data);
    EXPECT_EQ(billing->accountName(), Text("家"));
    EXPECT_EQ(billing->accountID(), std::nullopt);

    auto profile = ZVUserInfo4Morvicke::fromReplyData(data);
    // The empty phone number fails the non-empty test and is replaced by an equal "", so the field
    // is set either way.
    EXPECT_EQ(profile->userInfo()->phoneNumber(), Text(""));
    EXPECT_EQ(profile->userInfo()->cardNumber(), Text(""));  // a number is no text here
    EXPECT_EQ(profile->customerNum(), Text(""));

    // A reply without an object as its data still gives a record, with nothing in it.
    for (Json notAnObject : {Json(nullptr), Json::array(), Json("x")}) {
        auto empty = ZVUserInfo4Kostrel::fromReplyData(notAnObject);
        EXPECT_EQ(empty->user(), std::nullopt);
        EXPECT_EQ(empty->balance(), std::nullopt);
    }
}

}  // namespace
