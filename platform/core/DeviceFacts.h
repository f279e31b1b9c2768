#pragma once
// Facts about the device the app would read from the platform. They are plain
// configuration so a test can be a pad on an old system.
#include <string>
#include <string_view>

namespace core {

struct DeviceFacts {
    std::string idiom = "phone";  // or "pad"
    std::string systemVersion = "8.0";
    double foundationVersion = 1140.11;
    double screenWidth = 320, screenHeight = 568, scale = 2;
    std::string deviceName = "zvclient";
    std::string hardware = "iPhone7,2";
    std::string model = "iPhone";
    std::string vendorIdentifier;  // a persisted random UUID when empty
    std::string statusBarOrientation = "portrait";
    bool notificationsAllowed = true;
    // The first of the user's preferred languages (BCP 47): which audio
    // rendition of a programme plays and is downloaded.
    std::string language = "zh-Hans";
};

// A copy of the current facts, so what a caller holds never changes under it
// when another thread sets new ones. An empty vendor identifier is filled on
// first call from "<privateDir>/vendor-id" (created with a random UUID when
// missing).
DeviceFacts device();
// The language alone, read without filling the vendor identifier (no file
// is touched): for the playback and download threads.
std::string deviceLanguage();
void setDevice(DeviceFacts facts);
void resetDevice();
bool isPad();
// Numeric dotted compare of the system version with `version`
// ("8.0" vs "7.1.2" → 1); missing parts count as 0.
int compareSystemVersion(std::string_view version);
// The same compare for any two versions.
int compareVersions(std::string_view a, std::string_view b);
// A random RFC 4122 version-4 UUID, upper-case.
std::string makeUuid();

}  // namespace core
