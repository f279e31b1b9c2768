/*
 * Exercises the ZVCommonUtil helpers: empty values by kind, escaping, digests, the choice of a
 * stream, segment list or poster by resolution level, and the IPv4 check. The choices read their
 * levels from the shared Preferences and the password digest reads its key from core::settings, so
 * the fixture clears both around each test. The larger tests are tables of input and expected
 * result run through one loop, with the input or the case name added to a failure message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/ZVCommonUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"

namespace {

using core::Json;

class ZVCommonUtilTest : public ::testing::Test {
protected:
    // The home directory moves first, so the resets after it already run against the temporary
    // home.
    void SetUp() override {
        core::files::setHome(core::files::makeTempDir("fnd-common"));
        core::Preferences::shared().resetForTests();
        core::settings::reset();
    }
    // The device facts are not restored here, so a test that calls core::setDevice has to call
    // core::resetDevice itself.
    void TearDown() override {
        core::settings::reset();
        core::Preferences::shared().clear();
    }
};

TEST_F(ZVCommonUtilTest, EmptyObjects) {
    EXPECT_EQ(ZVCommonUtil::getAnyClassNullObject(ZVCommonUtil::ClassKind::String), Json(""));
    EXPECT_EQ(ZVCommonUtil::getAnyClassNullObject(ZVCommonUtil::ClassKind::Dictionary), Json::object());
    EXPECT_EQ(ZVCommonUtil::getAnyClassNullObject(ZVCommonUtil::ClassKind::Array), Json::array());
    EXPECT_TRUE(ZVCommonUtil::getAnyClassNullObject(ZVCommonUtil::ClassKind::Other).is_null());
    // The template form takes a C++ type in place of a kind and gives that type's empty value: an
    // empty string, or a null pointer for a shared_ptr.
    EXPECT_EQ(ZVCommonUtil::getAnyClassNullObject<std::string>(), "");
    EXPECT_EQ(ZVCommonUtil::getAnyClassNullObject<std::shared_ptr<int>>(), nullptr);
}

TEST_F(ZVCommonUtilTest, PercentEscapeSets) {
    // Letters, digits, "-._~" and "!'()*" pass through and everything else in the table is escaped
    // byte by byte, so 中, three bytes in UTF-8, becomes %E4%B8%AD. A percent sign is escaped too,
    // which means that escaping a text twice changes it again.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {";/?:@&=+$,", "%3B%2F%3F%3A%40%26%3D%2B%24%2C"},
        {"!'()*", "!'()*"},
        {"a b", "a%20b"},
        {"%#", "%25%23"},
        {"<>\"{}|\\^`[]", "%3C%3E%22%7B%7D%7C%5C%5E%60%5B%5D"},
        {"\n\t", "%0A%09"},
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"programid=12&type=vod", "programid%3D12%26type%3Dvod"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ZVCommonUtil::encodeToPercentEscapeString(in), out) << in;
}

TEST_F(ZVCommonUtilTest, PasswordDigestUsesTheKeySetting) {
    // With the key "bc" the digest of "a" is MD5("abc").
    core::settings::set("security.passwordDigestKey", "bc");
    EXPECT_EQ(ZVCommonUtil::getPasswdAddDwelKeyFromMD5("a"), "9098b617171e5464c43a69093fed6963");
    // No reset comes between the two settings, so this digest also shows that the key is read at
    // each call and not kept from the first one.
    core::settings::set("security.passwordDigestKey", std::string(17, 'k'));
    EXPECT_EQ(ZVCommonUtil::getPasswdAddDwelKeyFromMD5("密码"), "31b1390e09f7d37e74ee0f81ec2c41ec");

    core::settings::reset();
    // With an empty password only the key is left to hash. The value ruled out below is the MD5 of
    // no bytes at all, which would appear if the key were dropped.
    const std::string builtIn = ZVCommonUtil::getPasswdAddDwelKeyFromMD5("");
    EXPECT_EQ(builtIn.size(), 32u);
    EXPECT_NE(builtIn, "d41d8cd98f00b204e9800998ecf8427e") << "the built-in key must take part";
    EXPECT_EQ(builtIn.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ZVCommonUtilTest, Sha1Hex) {
    // The well-known SHA-1 results for "abc" and for empty input, as 40 lowercase hex digits.
    EXPECT_EQ(ZVCommonUtil::getSha1String("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ZVCommonUtil::getSha1String(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(ZVCommonUtilTest, StreamChoiceByResolutionLevel) {
    // Levels may be numbers or numeric text: "2" for HD and 2 for HD2 count as equal, which the
    // tie cases below rely on.
    core::Preferences::shared().setDictionary("supported_resolution",
                                              Json::parse(R"({"SD": 1, "HD": "2", "HD2": 2, "FHD": 3})"));
    struct Case {
        const char* name;
        const char* urls;
        std::optional<std::string> wanted;
        std::optional<Json> chosen;
        std::string out;  // "keep" = untouched
    };
    // With no wanted level the highest one wins and its number is written to out. A wanted level
    // is read as a leading integer, so " 3kbps" means 3 and "x" means 0, the level that keys
    // outside the preference have. If nothing matches, the first entry is returned and out stays
    // as it was. "First" means the order in the JSON text: HD2 stands before HD in the tie case
    // and wins, although HD sorts earlier by name.
    const Case cases[] = {
        {"highest", R"({"SD": "s", "FHD": "f", "HD": "h"})", std::nullopt, Json("f"), "3"},
        {"tie keeps the first", R"({"HD2": "b", "HD": "a", "SD": "s"})", std::nullopt, Json("b"), "2"},
        {"unknown keys rank 0", R"({"X": "x", "Y": "y"})", std::nullopt, Json("x"), "0"},
        {"known beats unknown", R"({"X": "x", "SD": "s"})", std::nullopt, Json("s"), "1"},
        {"wanted level", R"({"HD": "h", "SD": "s"})", std::string("1"), Json("s"), "1"},
        {"wanted tie keeps the first", R"({"SD": "s", "HD": "h", "HD2": "b"})", std::string("2"), Json("h"), "2"},
        {"wanted read as a number", R"({"SD": "s", "FHD": "f"})", std::string(" 3kbps"), Json("f"), "3"},
        {"wanted level 0 matches unknown keys", R"({"SD": "s", "X": "x"})", std::string("x"), Json("x"), "0"},
        {"no match gives the first", R"({"HD": "h", "SD": "s"})", std::string("5"), Json("h"), "keep"},
        {"any kind of entry", R"({"SD": {"url": "s"}, "FHD": [1]})", std::nullopt, Json::parse("[1]"), "3"},
        {"empty", R"({})", std::nullopt, std::nullopt, "keep"},
        {"empty with wanted", R"({})", std::string("1"), std::nullopt, "keep"},
        {"not a dictionary", R"(["SD"])", std::nullopt, std::nullopt, "keep"},
        {"null", R"(null)", std::nullopt, std::nullopt, "keep"},
    };
    for (const auto& c : cases) {
        // The marker shows whether the call wrote to out at all, which an empty string could not
        // tell apart from an empty result.
        std::string out = "keep";
        EXPECT_EQ(ZVCommonUtil::getUrlWithStrBitrite(Json::parse(c.urls), c.wanted, &out), c.chosen) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        // The out pointer is optional, and leaving it out must not alter the choice.
        EXPECT_EQ(ZVCommonUtil::getUrlWithStrBitrite(Json::parse(c.urls), c.wanted, nullptr), c.chosen) << c.name;
    }
}

// Posters by device: the tablet the highest level, the phone the lowest, the
// earlier entry among equals.
TEST_F(ZVCommonUtilTest, PictureForDevice) {
    struct Case {
        const char* name;
        const char* levels;
        const char* value;
        std::optional<std::string> pad, phone;
    };
    // For levels A 3 and B 1 the tablet gets u1 and the phone u2. A key without a level counts as
    // 0, so with only A known the phone takes B. Entries that are not objects, or whose URL is not
    // text, are skipped before levels are compared. A plain string is returned as it is, even when
    // empty, while other kinds of value and lists with nothing usable give no URL.
    const Case cases[] = {
        {"A 3 / B 1", R"({"A": 3, "B": 1})", R"([{"A": "u1"}, {"B": "u2"}])", "u1", "u2"},
        {"equal levels", R"({"A": 2, "B": 2})", R"([{"A": "u1"}, {"B": "u2"}])", "u1", "u1"},
        {"B missing counts 0", R"({"A": 3})", R"([{"A": "u1"}, {"B": "u2"}])", "u1", "u2"},
        {"no preference", R"({})", R"([{"A": "u1"}, {"B": "u2"}])", "u1", "u1"},
        {"non-object entries passed over", R"({"A": 3, "B": 1})", R"([7, null, {}, {"A": "u1"}, {"B": "u2"}])", "u1",
         "u2"},
        {"URL that is no text passed over", R"({"A": 3, "B": 1})", R"([{"A": 5}, {"B": "u2"}])", "u2", "u2"},
        {"text unchanged", R"({})", R"("http://x/p.png")", "http://x/p.png", "http://x/p.png"},
        {"empty text kept", R"({})", R"("")", "", ""},
        {"empty list", R"({})", R"([])", std::nullopt, std::nullopt},
        {"only unusable entries", R"({})", R"([1, "a"])", std::nullopt, std::nullopt},
        {"null", R"({})", R"(null)", std::nullopt, std::nullopt},
        {"object", R"({})", R"({"A": "u1"})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row stores its own levels, because pictureUrlForDevice looks them up in the
        // preference and does not take them as an argument.
        core::Preferences::shared().setDictionary("supported_resolution", Json::parse(c.levels));
        const Json value = Json::parse(c.value);
        for (const char* idiom : {"pad", "phone"}) {
            core::DeviceFacts facts;
            facts.idiom = idiom;
            // The idiom is the only fact changed from the defaults, so a difference between the
            // two results comes from it alone.
            core::setDevice(facts);
            EXPECT_EQ(ZVCommonUtil::pictureUrlForDevice(&value), std::string(idiom) == "pad" ? c.pad : c.phone)
                << c.name << " " << idiom;
        }
    }
    core::resetDevice();
    // A null pointer is accepted and gives no URL, just like a JSON null.
    EXPECT_EQ(ZVCommonUtil::pictureUrlForDevice(nullptr), std::nullopt);
}

TEST_F(ZVCommonUtilTest, AddressEscapeKeepsMeaningAndEscapesOnce) {
    // Delimiters such as ?, &, = and # stay, so the address keeps its structure. A percent sign
    // followed by two hex digits is taken as already escaped and kept; any other becomes %25, as
    // in "100%" and "%zz". Escaping the result again therefore changes nothing: "100%25" stays
    // "100%25".
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/中", "http://h/%E4%B8%AD"},
        {"http://h/p?a=1&b=2#f", "http://h/p?a=1&b=2#f"},
        {"http://h/%E4%B8%AD%20", "http://h/%E4%B8%AD%20"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/%zz", "http://h/%25zz"},
        {"http://h/\"<>", "http://h/%22%3C%3E"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ZVCommonUtil::escapeUrlAddress(in), out) << in;
}

TEST_F(ZVCommonUtilTest, StreamChoiceWithoutThePreference) {
    std::string out;
    // Without the preference each key ranks 0, so the choice is a tie that the first entry wins,
    // and out still receives "0".
    EXPECT_EQ(ZVCommonUtil::getUrlWithStrBitrite(Json::parse(R"({"HD": "h", "SD": "s"})"), std::nullopt, &out),
              Json("h"));
    EXPECT_EQ(out, "0");
}

TEST_F(ZVCommonUtilTest, SegmentListChoice) {
    core::Preferences::shared().setDictionary("supported_resolution", Json::parse(R"({"SD": 1, "HD": 2})"));
    // Levels work as for single streams: no wanted level picks HD at 2, and "7" matches nothing
    // and falls back to SD, the first entry. "0" matches X, which has no level, but its value is
    // not a list, so an empty array comes back.
    const Json urls = Json::parse(R"({"SD": ["s1", "s2"], "HD": ["h1"], "X": "not a list"})");
    std::string out;
    EXPECT_EQ(ZVCommonUtil::getUrlListWithStrBitrite(urls, std::nullopt, &out), Json::parse(R"(["h1"])"));
    EXPECT_EQ(out, "2");
    EXPECT_EQ(ZVCommonUtil::getUrlListWithStrBitrite(urls, std::string("7"), nullptr), Json::parse(R"(["s1", "s2"])"));
    EXPECT_EQ(ZVCommonUtil::getUrlListWithStrBitrite(urls, std::string("0"), nullptr), Json::array());
    EXPECT_EQ(ZVCommonUtil::getUrlListWithStrBitrite(Json::object(), std::nullopt, nullptr), Json::array());
}

TEST_F(ZVCommonUtilTest, IPv4Addresses) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"192.168.1.10", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"127.0.0.1", true},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"01.2.3.4", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"1.2.3.-4", false},
        {"a.b.c.d", false},
        {"", false},
        {"::1", false},
        {std::string("1.2.3.4\0x", 9), false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(ZVCommonUtil::isValidIPAddress(text), valid) << text;
}

}  // namespace
