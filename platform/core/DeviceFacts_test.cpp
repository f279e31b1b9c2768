/*
 * Checks the shared device facts against a temporary home folder: defaults and overrides, copies
 * that stay stable while other threads set new facts, numeric version order, and the vendor
 * identifier kept on disk. Each test starts and ends with reset facts, since they outlive a single
 * test in the process.
 */
#include "platform/core/DeviceFacts.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/core/Text.h"

namespace core {
namespace {

class DeviceFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = files::makeTempDir("zv-device");
        files::setHome(dir_);
        // Clears the identifier held in memory, so the next device() call has to look in the new
        // home.
        resetDevice();
    }
    void TearDown() override {
        resetDevice();
        files::removeFile(dir_);
    }
    std::string dir_;
};

TEST_F(DeviceFactsTest, DefaultsAndOverrides) {
    EXPECT_EQ(device().idiom, "phone");
    EXPECT_FALSE(isPad());
    EXPECT_EQ(device().systemVersion, "8.0");
    DeviceFacts pad;
    pad.idiom = "pad";
    pad.systemVersion = "7.1.2";
    pad.vendorIdentifier = "FIXED";
    setDevice(pad);
    EXPECT_TRUE(isPad());
    EXPECT_EQ(device().vendorIdentifier, "FIXED");
    EXPECT_EQ(compareSystemVersion("7.1"), 1);
    EXPECT_EQ(compareSystemVersion("8"), -1);
}

TEST_F(DeviceFactsTest, FactsHeldStayAsTheyWereWhenNewOnesAreSet) {
    // The reference binds to the returned copy and extends its life to the end of the test.
    const auto& held = device();
    DeviceFacts pad;
    pad.idiom = "pad";
    pad.deviceName = std::string(100, 'p');
    setDevice(pad);
    EXPECT_EQ(held.idiom, "phone");
    EXPECT_EQ(held.deviceName, "zvclient");
    EXPECT_EQ(device().deviceName, pad.deviceName);

    // Readers on other threads while the facts change under them.
    DeviceFacts phone;
    // With an identifier set in both, device() never has to go to the file, and the loops exercise
    // only the locked copy.
    phone.vendorIdentifier = pad.vendorIdentifier = "FIXED";
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                DeviceFacts facts = device();
                // The idiom and the name must come from the same set; a half-replaced copy would
                // pair "pad" with the phone's name.
                EXPECT_EQ(facts.deviceName, facts.idiom == "pad" ? pad.deviceName : phone.deviceName);
            }
        });
    for (int i = 0; i < 2000; ++i) setDevice(i % 2 ? pad : phone);
    for (auto& r : readers) r.join();
}

TEST_F(DeviceFactsTest, VersionsCompareNumerically) {
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"8.0", "8", 0},   {"8.0.0", "8", 0}, {"10.0", "9.3", 1}, {"7.1.2", "7.1.10", -1},
        {"8.1", "8.0", 1}, {"", "0", 0},      {"6", "6.0.1", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions stay 0.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST_F(DeviceFactsTest, VendorIdentifierIsARandomUuidKeptUnderTheHome) {
    // The third group starts with the version digit 4 and the fourth with 8, 9, A or B.
    const char* uuidV4 = "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}";
    std::string first = device().vendorIdentifier;
    EXPECT_TRUE(text::matchesWhole(first, uuidV4)) << first;
    // Only the memory is cleared; the file stays, so the same identifier must come back.
    resetDevice();  // as after a restart
    EXPECT_EQ(device().vendorIdentifier, first);

    std::string otherHome = files::makeTempDir("zv-device");
    files::setHome(otherHome);
    resetDevice();
    // The new home has no stored identifier, so a new one is made there.
    EXPECT_NE(device().vendorIdentifier, first);
    files::removeFile(otherHome);

    // A damaged file is replaced rather than trusted.
    files::setHome(dir_);
    ASSERT_TRUE(files::writeFileAtomic(files::privateDir() + "/vendor-id", "junk"));
    resetDevice();
    EXPECT_TRUE(text::matchesWhole(device().vendorIdentifier, uuidV4));
    EXPECT_NE(makeUuid(), makeUuid());
}

}  // namespace
}  // namespace core
