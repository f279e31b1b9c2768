#pragma once
// The skins: listed in the bundle's "ZVThemeList.plist" (an array of
// {name, folder}; the first is the default skin). A skin folder holds
// "colors.plist" (colour name → "RRGGBB", optionally "#" and an alpha 0…1),
// its image files, and optionally "skin.json": {"version": 1, "palette":
// {role: colour}, "images": {file name: description}}, the pictures the
// default skin draws itself (ZVSkinPainter) on first lookup, once per scale.
// A description may say {"like": other name, …} to take the other's fields
// and change a few (a state partner).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

inline constexpr const char* kNotiThemeChange = "noti_theme_change";

class ZVThemeManager {
public:
    struct Skin {
        std::string name;
        std::string folder;  // absolute
    };

    static ZVThemeManager& sharedSingleton();
    // Re-reads the theme list (from the current setting) and returns to the default skin.
    static void resetForTests();

    // The bundle folder: setting "shell.resourcesDir", else the build's own resources.
    static std::string resourcesDir();

    std::vector<Skin> skins() const;
    std::string currentSkinName() const;
    std::string defaultSkinName() const;
    // Makes the named skin current and posts "noti_theme_change" (on the
    // calling thread) when it was not. False, and nothing changes, for an
    // unknown skin.
    bool changeSkin(const std::string& name);

    // The current skin's colour of that name; nothing when it has none.
    std::optional<ui::Color> colorNamed(const std::string& name) const;
    // The current skin's image, else the default skin's; nullptr when in neither.
    // Drawn pictures are made at the device's scale (setting "display.scale",
    // 2 like the window), or at the scale a "@2x"/"@3x" name says.
    ui::ImagePtr imageNamed(const std::string& name);
    // The same at a given scale (1…4).
    ui::ImagePtr imageNamed(const std::string& name, double scale);
    static double drawingScale();

    // Stand-ins drawn since the start (or the last reset), and their names.
    size_t standInsDrawn() const;
    std::vector<std::string> standInNames() const;
    // "" when none was drawn, else how many and which, for a test's failure message.
    std::string standInSummary() const;
    // Bytes of the pictures the skins hold (drawn and read), for the benchmark.
    size_t imageBytes() const;

    // The file name looked up for an image name: ".png" appended unless the
    // name ends in ".png", ".PNG" or ".jpg".
    static std::string imageFileName(const std::string& name);
    // Makes the view layer draw theme colours and images from these skins.
    static void installUiThemeProvider();

    // A flat labelled picture of the size in points: what a described name
    // of the kind "standin" (or one whose description cannot be drawn) shows.
    static ui::ImagePtr placeholderImage(const std::string& label, double width, double height, double scale);

private:
    ZVThemeManager();
    struct SkinData {
        Skin skin;
        core::Json colors = core::Json::object();
        core::Json palette = core::Json::object();
        core::Json descriptions = core::Json::object();
        std::map<std::pair<std::string, int>, ui::ImagePtr> images;  // by file name and scale × 100
        bool loaded = false;
    };
    void loadListLocked();
    SkinData* skinLocked(const std::string& name);
    ui::ImagePtr imageInSkinLocked(SkinData& skin, const std::string& fileName, double scale, bool draw);
    ui::ImagePtr drawLocked(SkinData& skin, const std::string& fileName, double scale);
    void noteStandInLocked(const std::string& fileName, const std::string& why);

    mutable std::mutex mutex_;
    std::vector<SkinData> skins_;
    std::string current_;
    size_t standIns_ = 0;
    std::vector<std::string> standInNames_;
};
