/*
 * Checks how a setting is resolved and how a label is looked up in a translation table. Each test
 * uses a fresh temporary directory as the home, so the settings.json written there is the one that
 * counts. Settings and localization are process-wide state, so the fixture resets both before and
 * after each test. The expected precedence is an override from set, then the file, then the
 * caller's default.
 */
#include "platform/core/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Localization.h"

namespace core {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The variable is cleared first because a file it names outranks the home's settings.json, and
    // both modules are reset so nothing from an earlier test survives.
    void SetUp() override {
        ::unsetenv("ZV_SETTINGS");
        dir_ = files::makeTempDir("zv-settings");
        files::setHome(dir_);
        settings::reset();
        resetLocalization();
    }
    void TearDown() override {
        ::unsetenv("ZV_SETTINGS");
        settings::reset();
        resetLocalization();
        files::removeFile(dir_);
    }
    std::string dir_;
};

TEST_F(SettingsTest, DefaultsUntilTheFileOrATestSaysOtherwise) {
    // Written after SetUp has called reset, so the reads below pass only if the file is loaded on
    // demand.
    ASSERT_TRUE(files::writeFileAtomic(dir_ + "/settings.json", R"({
        "portal.host": "portal.example.test",
        "portal": {"port": "8080x", "tls": true},
        "box.port": 9001,
        "ratio": "0.75",
        "nothing": null
    })"));
    EXPECT_EQ(settings::text("portal.host", "default.test"), "portal.example.test");
    EXPECT_EQ(settings::integer("portal.port", 80), 8080);  // dotted path, leading number of a text
    EXPECT_TRUE(settings::boolean("portal.tls"));
    EXPECT_EQ(settings::text("box.port"), "9001");
    EXPECT_DOUBLE_EQ(settings::number("ratio", 1), 0.75);
    EXPECT_EQ(settings::text("nothing", "dflt"), "dflt");
    EXPECT_EQ(settings::text("portal", "dflt"), "dflt");  // an object is no text
    EXPECT_EQ(settings::integer("missing", 5), 5);

    settings::set("portal.host", "127.0.0.1");
    EXPECT_EQ(settings::text("portal.host"), "127.0.0.1");
    // A null removes the override, so the file's value shows through again.
    settings::set("portal.host", nullptr);
    EXPECT_EQ(settings::text("portal.host"), "portal.example.test");
    settings::set("box.port", 0);
    EXPECT_EQ(settings::integer("box.port", 9), 0);  // an explicit 0 is not "unset"
    settings::reset();
    EXPECT_EQ(settings::integer("box.port", 9), 9001);
}

TEST_F(SettingsTest, FileFromEnvironmentAndDamagedFiles) {
    std::string other = dir_ + "/other.json";
    ASSERT_TRUE(files::writeFileAtomic(other, R"({"k": "from-env"})"));
    ASSERT_TRUE(files::writeFileAtomic(dir_ + "/settings.json", R"({"k": "from-home"})"));
    ::setenv("ZV_SETTINGS", other.c_str(), 1);
    EXPECT_EQ(settings::text("k"), "from-env");

    // Valid JSON, but an array has no keys, so the default must come back.
    ASSERT_TRUE(files::writeFileAtomic(other, "[1, 2]"));
    settings::reset();
    EXPECT_EQ(settings::text("k", "dflt"), "dflt");
    EXPECT_FALSE(settings::loadFile(dir_ + "/missing.json"));
    EXPECT_TRUE(settings::loadFile(dir_ + "/settings.json"));
    EXPECT_EQ(settings::text("k"), "from-home");
}

TEST_F(SettingsTest, LocalizedFallsBackToTheKey) {
    EXPECT_EQ(localized("确定"), "确定");  // no table at all
    setLocalizationTable({{"确定", "OK"}, {"取消", ""}});
    EXPECT_EQ(localized("确定"), "OK");
    EXPECT_EQ(localized("取消"), "取消");  // an empty entry never blanks a label
    EXPECT_EQ(localized("返回"), "返回");
}

TEST_F(SettingsTest, LocalizationTableLoadsFromTheConfiguredFile) {
    std::string path = dir_ + "/en.json";
    ASSERT_TRUE(files::writeFileAtomic(path, R"({"频道": "Channels", "数": 3})"));
    settings::set("localization.table", path);
    EXPECT_EQ(localized("频道"), "Channels");
    EXPECT_EQ(localized("数"), "数");  // a non-text entry is ignored

    // Without this reset the table loaded above could answer and hide the missing file.
    resetLocalization();
    settings::set("localization.table", dir_ + "/missing.json");
    EXPECT_EQ(localized("频道"), "频道");
    EXPECT_FALSE(loadLocalizationTable(dir_ + "/missing.json"));
    // An explicit path works although the setting still names the missing file.
    EXPECT_TRUE(loadLocalizationTable(path));
    EXPECT_EQ(localized("频道"), "Channels");
}

}  // namespace
}  // namespace core
