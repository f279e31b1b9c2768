/*
 * Publishes a folder of small web pages on a FakePortal. The folder is walked recursively, and
 * each regular file is read once and registered as a fixed answer under its relative path. Then
 * pictures.txt, which is itself not served, adds picture paths whose PNGs are drawn anew for each
 * request.
 */
#include "testing/demoportal/DemoWebPages.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/DemoPortalPictures.h"

namespace zvtest {

namespace {

std::string contentTypeOf(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".png") return "image/png";
    return "text/plain; charset=utf-8";
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// The web folder is a sibling of the data folder: "testing/demoportal/data" gives
// "testing/demoportal/web".
std::string demoWebFolder(const std::string& dataDir) {
    return (std::filesystem::path(dataDir).parent_path() / "web").string();
}

size_t serveDemoWebPages(FakePortal& server, const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code the check does not throw, so a missing folder simply serves nothing.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    size_t served = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file() || entry.path().filename() == "pictures.txt") continue;
        const std::string relative = fs::relative(entry.path(), folder).generic_string();
        Answer answer = Answer::http(200, readFile(entry.path()), contentTypeOf(entry.path()));
        server.serveHttp("/" + relative, answer);
        ++served;
        if (entry.path().filename() == "index.html") {
            server.serveHttp("/" + fs::path(relative).parent_path().generic_string() + "/", answer);
            ++served;
        }
    }
    std::ifstream list(fs::path(folder) / "pictures.txt");
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string path, name;
        int width = 0, height = 0;
        // A line reads "path width height name"; one without two positive sizes is skipped.
        if (!(fields >> path >> width >> height) || width <= 0 || height <= 0) continue;
        // The name is the rest of the line, so it may contain spaces.
        std::getline(fields >> std::ws, name);
        server.serveHttp("/" + path, [name, width, height](const RecordedRequest&) {
            return Answer::http(200, demoCardPng(name, width, height), "image/png");
        });
        ++served;
    }
    return served;
}

}  // namespace zvtest
