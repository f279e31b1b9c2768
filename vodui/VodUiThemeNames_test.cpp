// Every colour and image name the VOD screens, the download views and the
// programme row use resolves in the bundled default skin. The names are read
// from the sources themselves, so a new name cannot be forgotten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/core/Settings.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVThemeManager.h"
#include "testing/FakePortal.h"

namespace {

TEST(VodUiThemeNames, EveryNameUsedResolvesInTheDefaultSkin) {
    core::settings::reset();
    ZVThemeManager::resetForTests();
    const std::regex colourUse(R"re(\b(color|themeColor)\("([^"]+)"\))re");
    const std::regex imageName(R"re("([^"]+\.png)")re");
    std::set<std::string> images, colours;
    size_t files = 0;
    for (const char* folder : {"vodui", "downloadui", "vod"}) {
        for (const auto& entry : std::filesystem::directory_iterator(zvtest::sourcePath(folder))) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".cpp" || name.find("_test") != std::string::npos) continue;
            if (std::string(folder) == "vod" && name.rfind("ZVVodInfo", 0) != 0) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            ++files;
            for (std::sregex_iterator it(source.begin(), source.end(), colourUse), end; it != end; ++it)
                colours.insert((*it)[2]);
            for (std::sregex_iterator it(source.begin(), source.end(), imageName), end; it != end; ++it)
                images.insert((*it)[1]);
        }
    }
    EXPECT_GT(files, 15u);
    EXPECT_GT(images.size(), 30u);
    EXPECT_GT(colours.size(), 15u);
    for (const auto& c : colours) EXPECT_TRUE(ZVThemeManager::sharedSingleton().colorNamed(c)) << "colour " << c;
    for (const auto& i : images) {
        auto image = UIImage_ZVThemeManager::ZVimageNamed(i);
        EXPECT_TRUE(image && image->width() > 0) << "image " << i;
    }
}

}  // namespace
