#pragma once
// The profile photo as the portal takes it: JPEG of quality 0.5, base64 in
// lines of 64 characters.
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace zvaccount {

// Wider than 240 points: redrawn as 160 × 160 points at the screen's scale.
// nullopt when the picture cannot be encoded.
std::optional<std::string> photoPayload(const ui::Image& image);
// JPEG bytes of the picture (alpha dropped); nullopt on failure.
std::optional<std::string> jpegData(const ui::Image& image, int quality, int pixelWidth, int pixelHeight);

}  // namespace zvaccount
