/*
 * Drives the password reader through real files, changing content and mode from case to case and
 * then the kind of path. Besides the result it checks whether the file is still there, which tells
 * a refusal before reading from one after it.
 */
#include "app/RememberedPassword.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FileLocations.h"

namespace {

// The `removed` column follows the reader's order: a wrong mode is found before reading and leaves
// the file, while empty or overlong content is found afterwards and the file is gone.
TEST(RememberedPasswordTest, OnlyAPrivateFileOfThisUserIsReadAndItGoesOnceRead) {
    struct Case {
        const char* what;
        std::string content;
        unsigned mode;
        std::optional<std::string> password;
        bool removed;
    } cases[] = {
        {"a line", "demo1234\n", 0600, "demo1234", true},
        {"no line end", "demo1234", 0400, "demo1234", true},
        {"a Windows line end and more lines", "pa ss\r\nsecond\n", 0600, "pa ss", true},
        {"readable by the group", "demo1234\n", 0640, std::nullopt, false},
        {"readable by all", "demo1234\n", 0644, std::nullopt, false},
        {"empty", "", 0600, std::nullopt, true},
        {"an empty first line", "\nlater\n", 0600, std::nullopt, true},
        {"far too long", std::string(5000, 'x'), 0600, std::nullopt, true},
    };
    std::string dir = core::files::makeTempDir("zv-password");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/pw";
        ASSERT_TRUE(core::files::writeFileAtomic(path, c.content, 0600));
        // The mode is set by chmod after writing, so the umask has no say in it.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        std::string error;
        EXPECT_EQ(readRememberedPassword(path, &error), c.password);
        // A reason must be given exactly when there is no password.
        EXPECT_EQ(error.empty(), c.password.has_value()) << error;
        EXPECT_EQ(!core::files::exists(path), c.removed);
        // Clears what a refused case left, since all cases share one path.
        core::files::removeFile(path);
    }

    // Neither a link (whatever it points at) nor a folder nor nothing at all.
    std::string target = dir + "/target";
    ASSERT_TRUE(core::files::writeFileAtomic(target, "secret\n", 0600));
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/link").c_str()), 0);
    ASSERT_TRUE(core::files::makeDirs(dir + "/folder", 0700));
    for (const std::string& path : {dir + "/link", dir + "/folder", dir + "/missing"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(readRememberedPassword(path, &error));
        // The reason names the path, whichever step refused it.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // Refusing the link must not have removed the file it points at.
    EXPECT_TRUE(core::files::exists(target));
    core::files::removeFile(dir);
}

}  // namespace
