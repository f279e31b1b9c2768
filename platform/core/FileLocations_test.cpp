/*
 * Checks the path and file helpers in two groups. The plain tests run tables of paths through the
 * purely lexical functions, so none of those paths has to exist. The fixture tests work on a real
 * disk: each gets a fresh temporary folder, makes it the home, and has it deleted afterwards. The
 * home is shared state that stays set until the next setHome call, so a test may point it
 * elsewhere and the next SetUp replaces it.
 */
#include "platform/core/FileLocations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace core::files {
namespace {

using namespace std::literals;

TEST(FileLocations, IsInsideIsLexicalAndCannotBeEscaped) {
    struct Case {
        std::string path, folder;
        bool inside;
    } cases[] = {
        {"/srv/www/a.txt", "/srv/www", true},
        {"/srv/www", "/srv/www", true},
        {"/srv/www/", "/srv/www", true},
        {"/srv/www/./a//b", "/srv/www/", true},
        {"/srv/www/a/../../www/b", "/srv/www", true},
        {"/srv/www/...", "/srv/www", true},  // a name, not a step up
        {"/srv/www/../etc/passwd", "/srv/www", false},
        {"/srv/www/..", "/srv/www", false},
        {"/srv/wwwx/a", "/srv/www", false},  // a longer sibling name is not below
        {"/srv", "/srv/www", false},
        {"/etc/passwd", "/srv/www", false},
        {"/../srv/www/a", "/srv/www", false},  // climbing above the root is refused
        {"/anything/at/all", "/", true},
        {"a/b", "a", true},
        {"a/../../b", "a", false},
        {"../x", ".", false},
        {"", "/srv", false},
        {"/srv/x", "", false},
        {"/srv/www/a\0/../../../etc"s, "/srv/www", false},  // the system call would see "/srv/www/a"
    };
    // For example, "/srv/www/a/../../www/b" drops "a", then "www", then adds "www" and "b" again,
    // ending as "/srv/www/b", which is inside.
    for (const auto& c : cases) EXPECT_EQ(isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(FileLocations, NormalizeAndJoin) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/a/./b//c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/..", "/"},
        {"/", "/"},
        {"a/../..", ".."},
        {"", "."},
        {"./", "."},
        {"a/b/..", "a"},
    };
    // In "a/../.." the first ".." cancels "a" and the second has nothing left to cancel, so a
    // relative path keeps it; "/.." stops at the root instead.
    for (const auto& c : cases) EXPECT_EQ(normalize(c.in), c.out) << c.in;
    EXPECT_EQ(join("/a/", "/b"), "/a/b");
    EXPECT_EQ(join("/", "b"), "/b");
    EXPECT_EQ(join("a", ""), "a");
}

class FileLocationsHome : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = makeTempDir("zv-files");
        // A fatal failure here skips the test body, so no test runs against a home that was not
        // made.
        ASSERT_TRUE(isDirectory(dir_));
        setHome(dir_);
    }
    void TearDown() override { removeFile(dir_); }
    std::string dir_;
};

TEST_F(FileLocationsHome, FoldersLiveUnderTheHomeAndAreCreatedOnDemand) {
    EXPECT_EQ(home(), dir_);
    for (const auto& folder : {documents(), caches(), tmp(), privateDir()}) {
        EXPECT_TRUE(isDirectory(folder)) << folder;
        EXPECT_TRUE(isInside(folder, dir_)) << folder;
    }
    struct stat st {};
    ASSERT_EQ(::stat(privateDir().c_str(), &st), 0);
    // The mask drops the file type bits, leaving only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(makeTempDir("zv-files"), makeTempDir("zv-files"));
}

TEST_F(FileLocationsHome, ANewHomeIsTheUsersAlone) {
    for (const std::string& fresh : {dir_ + "/new", dir_ + "/deeper/still/new"}) {
        SCOPED_TRACE(fresh);
        setHome(fresh);
        // This call creates the folder, so it must come before the stat below.
        EXPECT_EQ(home(), fresh);
        struct stat st {};
        ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST_F(FileLocationsHome, AtomicWriteReplacesWholeFilesAndLeavesNoTemp) {
    std::string path = dir_ + "/deep/er/file.bin";
    ASSERT_TRUE(writeFileAtomic(path, "first"));
    // The s suffix keeps the leading zero byte, giving 1 + 6 = 7 bytes; as a plain literal the
    // text would end at that byte and be empty.
    ASSERT_TRUE(writeFileAtomic(path, "\x00second"s, 0600));
    EXPECT_EQ(readFile(path), "\x00second"s);
    EXPECT_EQ(fileSize(path), 7);
    EXPECT_EQ(list(dir_ + "/deep/er"), std::vector<std::string>{"file.bin"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A target that cannot be replaced fails cleanly and leaves nothing behind.
    ASSERT_TRUE(makeDirs(dir_ + "/taken/sub"));
    EXPECT_FALSE(writeFileAtomic(dir_ + "/taken", "x"));
    EXPECT_EQ(list(dir_ + "/taken"), std::vector<std::string>{"sub"});
    // The two entries are "deep" and "taken"; a leftover temp file would sit beside its target and
    // make three.
    EXPECT_EQ(list(dir_).size(), 2u);
}

TEST_F(FileLocationsHome, ReadsAndRemovesOnlyWhatExists) {
    EXPECT_FALSE(readFile(dir_ + "/missing"));
    EXPECT_FALSE(readFile(dir_));  // a folder is no file
    EXPECT_FALSE(fileSize(dir_ + "/missing"));
    // Success means the path is gone, so a missing one counts.
    EXPECT_TRUE(removeFile(dir_ + "/missing"));
    ASSERT_TRUE(writeFileAtomic(dir_ + "/d/f", "x"));
    EXPECT_TRUE(removeFile(dir_ + "/d"));
    EXPECT_FALSE(exists(dir_ + "/d"));
    EXPECT_TRUE(list(dir_ + "/nowhere").empty());
}

}  // namespace
}  // namespace core::files
