// The main() of every test program. Each test runs as its own process (ctest
// runs one test per process, in parallel), and many write files into temporary
// folders. Giving the process a private temporary folder, removed when the
// tests end, keeps a run from leaving thousands of folders behind in /tmp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

std::string makePrivateTempDir() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string pattern = base + "/zvtest-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return {};
    return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Keep the folder when asked to, so that a failing test's files can be read.
    const char* keep = std::getenv("ZV_KEEP_TEST_TMP");
    const std::string dir = makePrivateTempDir();
    if (!dir.empty()) ::setenv("TMPDIR", dir.c_str(), 1);
    const int result = RUN_ALL_TESTS();
    if (!dir.empty() && !(keep && *keep)) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return result;
}
