#pragma once
// One web page laid out and drawn by the HTML and CSS engine (litehtml)
// through a container of ours on cairo and pango: every face is the bundled
// CJK font, pictures are our decoded images. The document never fetches:
// it reports the style sheets and pictures it asked for and lacks, and the
// web view fetches them and builds it again. Scripts are not run.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace ui::web {

// What one page may make the engine hold. Past the byte, depth or element
// caps a page is refused; past the style-sheet and picture caps the rest are
// left out (the page shows without them).
struct Limits {
    int64_t maxPageBytes = 2 << 20;
    int maxDepth = 256;
    int maxElements = 20000;
    // Cells of all the page's table grids (spans make a grid larger).
    int64_t maxTableCells = 100000;
    int maxStyleSheets = 16;
    int64_t maxStyleSheetBytes = 512 << 10;
    int maxPictures = 64;
    // Decoded pixels of all pictures of a page together.
    int64_t maxPicturePixels = 16 << 20;
    int maxRedirects = 10;
    double timeoutSeconds = 30;
    // Settings "web.*" over these defaults.
    static Limits fromSettings();
};

// Fetched style sheets (text) and pictures by their absolute URL. A URL
// present with no value was tried and is not to be tried again.
struct Resources {
    std::map<std::string, std::optional<std::string>> styleSheets;
    std::map<std::string, ImagePtr> pictures;
    int64_t picturePixels() const;
};

// Why the engine must not see this HTML, or nullopt when it may. Counts the
// tree as an HTML parser builds it (unclosed and misnested tags included).
std::optional<core::Error> refuseHtml(std::string_view html, const Limits& limits);

// A page's bytes as UTF-8: pages that say (in their Content-Type or an early
// meta tag) they are GB2312, GBK or GB18030 are converted; others are taken
// as UTF-8.
std::string pageText(std::string bytes, std::string_view contentType);

// `target` read against `base` (both may be relative or absolute).
std::string resolveURL(const std::string& base, const std::string& target);

class Document {
public:
    // Parses the HTML (already checked by refuseHtml) with the style sheets
    // and pictures at hand. `baseURL` resolves its relative addresses.
    Document(const std::string& html, const std::string& baseURL, Resources resources);
    const Resources& resources() const;
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Style sheets and pictures the page asked for that the resources lack,
    // as absolute URLs, in the page's order.
    const std::vector<std::string>& missingStyleSheets() const;
    const std::vector<std::string>& missingPictures() const;

    // Lays the page out for a view `width` points wide (`height` for media
    // queries); with `fitWidth` a page laid out wider is scaled down to it.
    void layout(double width, double height, bool fitWidth);
    // The laid-out size in points, scale included.
    Size size() const;
    double scale() const;
    // Draws the part inside `clip` (page coordinates) into a cairo_t*.
    void draw(void* cairoContext, const Rect& clip) const;
    // The link under the point (page coordinates), resolved; nullopt for none.
    std::optional<std::string> linkAt(Point p);

    // The colour the page asks for behind everything (its root's or body's
    // background), nullopt when it names none.
    std::optional<Color> canvasColor() const;
    std::string title() const;
    // The text of the page's body, blanks collapsed.
    std::string text() const;
    const std::string& baseURL() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui::web
