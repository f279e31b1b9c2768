#pragma once
// Colours and images by name, and user texts through localisation. The shell's
// theme manager installs its provider; until then a default table answers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace ui {

class ThemeProvider {
public:
    virtual ~ThemeProvider() = default;
    virtual std::optional<Color> colorNamed(const std::string& name) = 0;
    virtual std::shared_ptr<Image> imageNamed(const std::string& name) = 0;
};

namespace theme {

// nullptr restores the default table.
void setProvider(std::shared_ptr<ThemeProvider> provider);
std::shared_ptr<ThemeProvider> provider();

// The provider's colour, else the default table's, else clear (as a missing colour draws nothing).
Color color(const std::string& name);
std::optional<Color> findColor(const std::string& name);
// The provider's image, else one found in the image folders ("name", "name.png",
// "name@2x.png"); nullptr when none. The image carries its name.
std::shared_ptr<Image> image(const std::string& name);

// The default table.
void setDefaultColor(const std::string& name, const Color& c);
void setDefaultImage(const std::string& name, std::shared_ptr<Image> img);
void addImageFolder(const std::string& folder);
void reset();

}  // namespace theme

// A user text through the localisation table (the key itself when missing).
std::string localized(std::string_view key);

}  // namespace ui
