/*
 * Checks the preference store through its public calls and, where those would hide the answer,
 * through the raw preferences, the text of the preference file or the portal's own readers. The
 * stores are process-wide singletons, so the fixture gives each test a fresh home directory and
 * resets them first. Tests that care about persistence call restart() between writing and reading,
 * so that the value read has been through the file.
 */
#include "shell/ZVPreferenceUtil.h"

#include <gtest/gtest.h>

#include "platform/core/FileLocations.h"
#include "platform/core/Keychain.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "portal/PortalPreferences.h"

namespace {

class PreferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = core::files::makeTempDir("zv-shell-prefs");
        core::files::setHome(home_);
        core::settings::reset();
        // Without these resets, values written by one test would still be in the singletons when
        // the next one starts.
        core::Preferences::shared().resetForTests();
        core::Keychain::shared().resetForTests();
    }
    void TearDown() override { core::files::removeFile(home_); }

    // What a restart would find.
    static void restart() { core::Preferences::shared().reload(); }

    std::string home_;
};

TEST_F(PreferenceTest, GlobalTextRoundTripsAndNilRemoves) {
    ZVPreferenceUtil::setGlobalKey("user_location_code", "0100");
    restart();
    // The leading zero shows that the code is kept as text and not turned into a number on the way
    // through the file.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("user_location_code"), "0100");
    ZVPreferenceUtil::setGlobalKey("user_location_code", std::nullopt);
    restart();
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey("user_location_code"));
    // getGlobalKey also gives nothing for a value of another kind, so this second check is what
    // shows that the entry itself is gone.
    EXPECT_FALSE(ZVPreferenceUtil::hasGlobalKey("user_location_code"));
}

TEST_F(PreferenceTest, EmptyKeyReadsNothingAndWritesNothing) {
    ZVPreferenceUtil::setGlobalKey("", "x");
    ZVPreferenceUtil::setGlobalBoolKey("", true);
    // The braces make an object with the one key "a". It has to be an object: any other kind would
    // be ignored for its kind, and the empty key would go untested.
    ZVPreferenceUtil::setGlobalDictKey("", core::Json{{"a", "b"}});
    ZVPreferenceUtil::setKey("", "x");
    // The raw store is asked because the typed reads below refuse an empty key whatever is stored
    // under it.
    EXPECT_FALSE(core::Preferences::shared().hasKey(""));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(""));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalBoolKey(""));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalDictKey(""));
    EXPECT_FALSE(ZVPreferenceUtil::getKey(""));
}

// Each typed read gives nothing for a value of another kind rather than a
// converted one, so a caller never mistakes a flag for a text.
TEST_F(PreferenceTest, TypedReadsRefuseOtherKinds) {
    ZVPreferenceUtil::setGlobalBoolKey("flag", true);
    ZVPreferenceUtil::setGlobalDictKey("dict", core::Json{{"1", "800"}});
    ZVPreferenceUtil::setGlobalArrayKey("list", core::Json::array({"a", "b"}));
    ZVPreferenceUtil::setGlobalKey("text", "t");
    restart();

    EXPECT_TRUE(ZVPreferenceUtil::getGlobalBoolKey("flag"));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalBoolKey("absent"));
    // The extra parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("dict"), (core::Json{{"1", "800"}}));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalArrayKey("list"), core::Json::array({"a", "b"}));

    // These keys all hold a value, just not of the kind asked for, so the results come from the
    // kind check and not from a missing entry.
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey("flag"));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey("dict"));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalDictKey("list"));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalArrayKey("dict"));
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalDictKey("text"));
}

TEST_F(PreferenceTest, DictionaryAndListWritesIgnoreOtherKindsAndNullRemoves) {
    ZVPreferenceUtil::setGlobalDictKey("config", core::Json{{"4", "http://x"}});
    ZVPreferenceUtil::setGlobalDictKey("config", core::Json::array());  // ignored
    EXPECT_EQ(ZVPreferenceUtil::getGlobalDictKey("config"), (core::Json{{"4", "http://x"}}));
    // nullptr turns into a JSON null, which removes the entry, while the empty array above was
    // merely the wrong kind and left it alone.
    ZVPreferenceUtil::setGlobalDictKey("config", nullptr);
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalDictKey("config"));

    ZVPreferenceUtil::setGlobalArrayKey("SearchHistory", core::Json::array({"a"}));
    ZVPreferenceUtil::setGlobalArrayKey("SearchHistory", core::Json::object());  // ignored
    EXPECT_EQ(ZVPreferenceUtil::getGlobalArrayKey("SearchHistory"), core::Json::array({"a"}));
    ZVPreferenceUtil::setGlobalArrayKey("SearchHistory", nullptr);
    EXPECT_FALSE(ZVPreferenceUtil::hasGlobalKey("SearchHistory"));
}

TEST_F(PreferenceTest, PerUserValuesBelongToTheCurrentUser) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok-a");
    ZVPreferenceUtil::setIntegerKey(zvpref::kSortTypeSelectByUser, 3);

    // Changing user_current is all it takes to switch accounts. Bob has stored nothing yet, so his
    // token is absent and his sort type reads as 0, not as alice's 3.
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "bob");
    EXPECT_FALSE(ZVPreferenceUtil::getKey(zvpref::kUserToken));
    EXPECT_EQ(ZVPreferenceUtil::getIntegerKey(zvpref::kSortTypeSelectByUser), 0);
    // Gives bob a token of his own, so the reads below also show that his write did not replace
    // alice's.
    ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok-b");

    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    restart();
    EXPECT_EQ(ZVPreferenceUtil::getKey(zvpref::kUserToken), "tok-a");
    EXPECT_EQ(ZVPreferenceUtil::getIntegerKey(zvpref::kSortTypeSelectByUser), 3);
}

TEST_F(PreferenceTest, PerUserNilOrEmptyValueRemovesTheKeyOnly) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    for (const std::optional<std::string>& cleared : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // Both values are set again on each pass; otherwise the pass with "" could succeed merely
        // because the pass with nullopt had already removed the token.
        ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok");
        ZVPreferenceUtil::setIntegerKey(zvpref::kSortTypeSelectByUser, 2);
        ZVPreferenceUtil::setKey(zvpref::kUserToken, cleared);
        EXPECT_FALSE(ZVPreferenceUtil::getKey(zvpref::kUserToken));
        // The sort type must outlive the token, so clearing one per-user value must not take the
        // account's other values with it.
        EXPECT_EQ(ZVPreferenceUtil::getIntegerKey(zvpref::kSortTypeSelectByUser), 2);
    }
}

// The portal's request path reads the login the shell stores, so both must
// agree on where a user's token lives.
TEST_F(PreferenceTest, PortalReadsTheTokenTheShellStores) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok-a");
    EXPECT_EQ(portal::prefs::currentUser(), "alice");
    EXPECT_EQ(portal::prefs::currentUserToken(), "tok-a");
    EXPECT_EQ(portal::prefs::userDictionaryKey("alice"), ZVPreferenceUtil::userDictionaryKey("alice"));

    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::nullopt);
    // With nobody logged in, the portal's reader gives an empty text, where getKey would give
    // nullopt.
    EXPECT_EQ(portal::prefs::currentUserToken(), "");
}

TEST_F(PreferenceTest, ClearingTheLoginDropsTheTokenOfTheAccountThatWasLoggedIn) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok-a");
    ZVPreferenceUtil::setIntegerKey(zvpref::kSortTypeSelectByUser, 3);
    ZVPreferenceUtil::clearLoginState();
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent));
    // The account is named outright because user_current has just been removed, and getKey would
    // now look under the empty name instead of alice.
    EXPECT_EQ(portal::prefs::userValue("alice", zvpref::kUserToken), std::nullopt);
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    // Logging in again finds the sort type 3, so clearing the login leaves the account's
    // dictionary in place.
    EXPECT_EQ(ZVPreferenceUtil::getIntegerKey(zvpref::kSortTypeSelectByUser), 3);
}

// "user_" + "current" is the global login key itself.
TEST_F(PreferenceTest, AccountNamedLikeAGlobalKeyCannotOverwriteIt) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "current");
    ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok");
    // The dictionary key for this account works out as "user_current", which holds the text
    // "current" and not a dictionary. The write is therefore dropped, and the read below finds no
    // dictionary and gives 0.
    ZVPreferenceUtil::setIntegerKey(zvpref::kSortTypeSelectByUser, 1);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent), "current");
    EXPECT_EQ(ZVPreferenceUtil::getIntegerKey(zvpref::kSortTypeSelectByUser), 0);
}

TEST_F(PreferenceTest, SessionTokenIsKeptPerAccountOutOfThePreferenceFile) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok-alice-123");
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "bob");
    EXPECT_FALSE(ZVPreferenceUtil::getKey(zvpref::kUserToken));
    // Both accounts now have a token, and the restart that follows makes the reads rely on what
    // was stored, with no mixing of the two.
    ZVPreferenceUtil::setKey(zvpref::kUserToken, "tok-bob-456");
    restart();
    EXPECT_EQ(ZVPreferenceUtil::getKey(zvpref::kUserToken), "tok-bob-456");
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, "alice");
    EXPECT_EQ(ZVPreferenceUtil::getKey(zvpref::kUserToken), "tok-alice-123");
    EXPECT_EQ(portal::prefs::currentUserToken(), "tok-alice-123");  // what the request path sends

    auto file = core::files::readFile(core::Preferences::shared().filePath());
    ASSERT_TRUE(file);
    // Both tokens begin with "tok-", so one search for the prefix covers alice's and bob's.
    EXPECT_EQ(file->find("tok-"), std::string::npos);

    ZVPreferenceUtil::clearLoginState();
    EXPECT_EQ(portal::prefs::userToken("alice"), std::nullopt);
    // Alice is the current account when the login is cleared, so her token goes and bob's stays.
    EXPECT_EQ(portal::prefs::userToken("bob"), "tok-bob-456");
}

TEST_F(PreferenceTest, AutoLoginPasswordStaysOutOfThePreferenceFile) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, "alice");
    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, "s3cr3t-pw");
    restart();
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin), "s3cr3t-pw");
    EXPECT_TRUE(ZVPreferenceUtil::hasGlobalKey(zvpref::kPasswordAutoLogin));

    auto file = core::files::readFile(core::Preferences::shared().filePath());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find("s3cr3t-pw"), std::string::npos);
    // Finding the user name proves that the file was written and read, so the missing password
    // above is not just the result of an empty file.
    EXPECT_NE(file->find("alice"), std::string::npos);

    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, std::nullopt);
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin));
    EXPECT_FALSE(ZVPreferenceUtil::hasGlobalKey(zvpref::kPasswordAutoLogin));
}

TEST_F(PreferenceTest, PasswordLeftInTheFileByAnOlderWriteIsDroppedOnTheNextWrite) {
    // Writes to the raw preferences, going round the keychain routing, to put a clear-text
    // password where setGlobalKey would not.
    core::Preferences::shared().setString(zvpref::kPasswordAutoLogin, "old-clear");
    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, "new");
    // setGlobalKey removes the file's entry before it stores the new password in the keychain, so
    // the old text does not remain beside it.
    EXPECT_FALSE(core::Preferences::shared().hasKey(zvpref::kPasswordAutoLogin));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin), "new");
}

}  // namespace
