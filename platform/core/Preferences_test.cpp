/*
 * Tests the preferences and the keychain against real files in a temporary home. Both stores are
 * singletons, so the shared fixture points the home at a new folder and resets them before each
 * test. Most tests write through the setters, then call reload() or resetForTests() to drop the
 * memory and prove that the values came from disk. Others write the file directly to imitate
 * damage, or read it from a second thread while it is being replaced.
 */
#include "platform/core/Preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Keychain.h"

namespace core {
namespace {

using namespace std::literals;

class FreshHome : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = files::makeTempDir("zv-prefs");
        ASSERT_FALSE(dir_.empty());
        // The home must be set before the resets, because resetting the preferences works out
        // their file path from it.
        files::setHome(dir_);
        Preferences::shared().resetForTests();
        Keychain::shared().resetForTests();
    }
    void TearDown() override { files::removeFile(dir_); }

    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        // 0 stands for a file that cannot be examined, so the comparisons with 0600 or 0700 fail
        // for a missing one.
        if (::stat(path.c_str(), &st) != 0) return 0;
        return st.st_mode & 0777;
    }

    Preferences& prefs = Preferences::shared();
    std::string dir_;
};

using PreferencesTest = FreshHome;

TEST_F(PreferencesTest, EveryTypeSurvivesAReloadFromDisk) {
    // The s suffix keeps the length. Built from a plain C string, this would stop at the leading
    // zero byte and be empty.
    const std::string bytes = "\x00\xff\x01 data"s;
    prefs.setString("s", "频道");
    prefs.setBool("b", true);
    // One beyond 2^53 in size: passing through a double would turn it into -9007199254740992, so
    // equality after the reload shows that integers stay integers.
    prefs.setInteger("i", -9007199254740993LL);  // not exact as a double
    prefs.setDouble("d", 0.1);
    prefs.setDictionary("dict", Json{{"z", 1}, {"a", Json{{"n", nullptr}}}});
    prefs.setArray("list", Json::array({"x", 2, false}));
    prefs.setDate("when", 1767225600.5);
    prefs.setData("raw", bytes);

    // Without this the checks below would read the values still in memory and prove nothing about
    // the file.
    prefs.reload();
    EXPECT_EQ(prefs.stringForKey("s"), "频道");
    EXPECT_TRUE(prefs.boolForKey("b"));
    EXPECT_EQ(prefs.integerForKey("i"), -9007199254740993LL);
    EXPECT_EQ(prefs.doubleForKey("d"), 0.1);
    auto dict = prefs.dictionaryForKey("dict");
    ASSERT_TRUE(dict);
    // Keys keep the order they were given in; a sorted object would start with "a".
    EXPECT_EQ(dict->begin().key(), "z");
    EXPECT_TRUE((*dict)["a"]["n"].is_null());
    EXPECT_EQ(prefs.arrayForKey("list"), Json::array({"x", 2, false}));
    EXPECT_EQ(prefs.dateForKey("when"), 1767225600.5);
    EXPECT_EQ(prefs.dataForKey("raw"), bytes);
    EXPECT_TRUE(prefs.objectForKey("raw")->is_binary());
}

TEST_F(PreferencesTest, ReadsConvertLikeThePlatformDefaults) {
    prefs.setInteger("n", 42);
    // The leading space is skipped and reading stops at the first letter, so this gives 12 as an
    // integer and true as a bool.
    prefs.setString("t", " 12abc");
    prefs.setDouble("f", 2.5);
    prefs.setDate("when", 100);
    prefs.setDictionary("dict", Json::object());

    EXPECT_EQ(prefs.stringForKey("n"), "42");
    EXPECT_EQ(prefs.stringForKey("f"), "2.5");
    EXPECT_EQ(prefs.integerForKey("t"), 12);
    EXPECT_TRUE(prefs.boolForKey("t"));
    EXPECT_EQ(prefs.integerForKey("f"), 2);
    // Kinds that do not convert read as absent.
    EXPECT_FALSE(prefs.stringForKey("dict"));
    // Stored as a Double, so it is no date, although both are plain numbers in the file.
    EXPECT_FALSE(prefs.dateForKey("f"));
    EXPECT_FALSE(prefs.arrayForKey("dict"));
    EXPECT_FALSE(prefs.dataForKey("t"));
    EXPECT_EQ(prefs.integerForKey("dict"), 0);
    // Absent keys.
    EXPECT_FALSE(prefs.stringForKey("none"));
    EXPECT_FALSE(prefs.boolForKey("none"));
    EXPECT_EQ(prefs.doubleForKey("none"), 0);
    EXPECT_FALSE(prefs.objectForKey("none"));
}

TEST_F(PreferencesTest, SetObjectStoresByJsonKindAndNullRemoves) {
    struct Case {
        Json value;
        PrefValue::Kind kind;
    } cases[] = {
        {"a", PrefValue::Kind::Text},
        {true, PrefValue::Kind::Bool},
        {7, PrefValue::Kind::Integer},
        {7.5, PrefValue::Kind::Double},
        {Json::object(), PrefValue::Kind::Dictionary},
        {Json::array(), PrefValue::Kind::List},
        {Json::binary({1, 2}), PrefValue::Kind::Data},
    };
    for (const auto& c : cases) {
        // Every case reuses one key, so each also shows that a value can be replaced by one of
        // another kind.
        prefs.setObject("k", c.value);
        prefs.reload();
        auto v = prefs.valueForKey("k");
        ASSERT_TRUE(v) << c.value.type_name();
        EXPECT_EQ(v->kind, c.kind) << c.value.type_name();
        // After the reload 7 comes back as an unsigned number while the case holds a signed one;
        // the JSON library compares them by value, so they are equal.
        EXPECT_EQ(v->value, c.value) << c.value.type_name();
    }
    prefs.setObject("k", nullptr);
    EXPECT_FALSE(prefs.hasKey("k"));
}

TEST_F(PreferencesTest, RemoveAndClearReachTheFile) {
    prefs.setString("a", "1");
    prefs.setString("b", "2");
    prefs.removeObjectForKey("a");
    // Reading back from disk shows that the removal itself was written, not just applied in
    // memory.
    prefs.reload();
    EXPECT_FALSE(prefs.hasKey("a"));
    EXPECT_TRUE(prefs.hasKey("b"));
    prefs.clear();
    EXPECT_FALSE(files::exists(prefs.filePath()));
    // With the file gone the reload finds nothing, so "b" must not reappear.
    prefs.reload();
    EXPECT_FALSE(prefs.hasKey("b"));
}

TEST_F(PreferencesTest, DeferredChangesWaitForAFlushButAreReadAtOnce) {
    prefs.setString("kept", "old");
    {
        Preferences::DeferredWrites defer;
        prefs.setString("kept", "new");
        prefs.setInteger("count", 7);
        prefs.removeObjectForKey("never");  // absent: nothing to write
    }
    // The scope has ended, yet nothing was written: readers see "new" while the file still holds
    // "old".
    EXPECT_EQ(prefs.stringForKey("kept"), "new");
    EXPECT_TRUE(prefs.hasUnwrittenChanges());
    EXPECT_EQ(files::readFile(prefs.filePath()).value_or("").find("new"), std::string::npos);

    // Another thread's ordinary change writes everything, deferred values too.
    std::thread([&] { prefs.setBool("other", true); }).join();
    // The other thread wrote the whole set of values, so nothing is left waiting, this thread's
    // deferred changes included.
    EXPECT_FALSE(prefs.hasUnwrittenChanges());
    {
        Preferences::DeferredWrites defer;
        prefs.setInteger("count", 8);
    }
    EXPECT_TRUE(prefs.flush());
    EXPECT_FALSE(prefs.hasUnwrittenChanges());
    prefs.reload();
    EXPECT_EQ(prefs.stringForKey("kept"), "new");
    EXPECT_EQ(prefs.integerForKey("count"), 8);
    EXPECT_TRUE(prefs.boolForKey("other"));

    // What a crash loses: only the deferred change made since the last write.
    {
        Preferences::DeferredWrites defer;
        prefs.setInteger("count", 9);
    }
    // Stands in for the crash: 9 was never flushed, so the 8 from the last flush comes back.
    prefs.reload();
    EXPECT_EQ(prefs.integerForKey("count"), 8);
    // The reload also clears the mark, as memory and file agree again.
    EXPECT_FALSE(prefs.hasUnwrittenChanges());
}

TEST_F(PreferencesTest, FileIsPrivateAndWritesLeaveNoTempFiles) {
    for (int i = 0; i < 5; ++i) prefs.setInteger("k" + std::to_string(i), i);
    std::string path = prefs.filePath();
    EXPECT_EQ(path, files::privateDir() + "/preferences.json");
    // Five writes have replaced the file by now, so a leftover temporary file would show up as a
    // second name.
    EXPECT_EQ(files::list(files::privateDir()), std::vector<std::string>{"preferences.json"});
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(files::privateDir()), 0700u);
    auto parsed = json::parse(*files::readFile(path));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 5u);
}

TEST_F(PreferencesTest, DamagedFilesGiveEmptyOrPartialPreferences) {
    std::string path = prefs.filePath();
    // Written behind the store's back, so the reload is needed before it can notice.
    ASSERT_TRUE(files::writeFileAtomic(path, "{not json"));
    prefs.reload();
    EXPECT_FALSE(prefs.hasKey("x"));
    prefs.setString("x", "1");  // still writable afterwards
    EXPECT_EQ(prefs.stringForKey("x"), "1");

    // An entry whose value does not fit its tag is dropped; the rest stays.
    ASSERT_TRUE(files::writeFileAtomic(path, R"({
        "good": {"type": "integer", "value": 5},
        "wrongKind": {"type": "date", "value": "yesterday"},
        "badData": {"type": "data", "value": "!!"},
        "unknownTag": {"type": "color", "value": 1},
        "untagged": 3
    })"));
    prefs.reload();
    EXPECT_EQ(prefs.integerForKey("good"), 5);
    // hasKey() looks at the loaded values without decoding them, so this shows that the load
    // itself dropped the entries.
    for (const char* key : {"wrongKind", "badData", "unknownTag", "untagged"}) EXPECT_FALSE(prefs.hasKey(key)) << key;
}

TEST_F(PreferencesTest, ConcurrentWritersLoseNoKeyAndTheFileStaysValid) {
    constexpr int kThreads = 6, kKeysEach = 25;
    std::string path = prefs.filePath();
    std::atomic<bool> done{false};
    std::atomic<int> invalidReads{0};
    // Reads the file directly, outside the store's lock, so only atomic replacement keeps it from
    // seeing half a file. A file that does not exist yet gives no data and is not counted.
    std::thread reader([&] {
        while (!done) {
            if (auto data = files::readFile(path); data && !json::parse(*data)) ++invalidReads;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kKeysEach; ++i) {
                // Keys look like "t2-7" and are unique to a thread: 6 threads with 25 keys each
                // make 150, none of which may be lost.
                prefs.setInteger("t" + std::to_string(t) + "-" + std::to_string(i), i);
                (void)prefs.integerForKey("t0-0");
            }
        });
    for (auto& w : writers) w.join();
    // Set only after the writers have joined, so the reader can keep checking during the writes.
    done = true;
    reader.join();

    EXPECT_EQ(invalidReads, 0);
    // The checks below must find every key in the last file written, not merely in memory.
    prefs.reload();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeysEach; ++i)
            EXPECT_EQ(prefs.integerForKey("t" + std::to_string(t) + "-" + std::to_string(i)), i);
    EXPECT_EQ(files::list(files::privateDir()).size(), 1u);
}

using KeychainTest = FreshHome;

TEST_F(KeychainTest, SecretsRoundTripInAnOwnerOnlyFile) {
    auto& kc = Keychain::shared();
    // Five bytes with a zero in the middle and one that is not valid UTF-8, so neither C string
    // handling nor storing it as plain JSON text would bring it back intact.
    const std::string binary = "p\x00ss\xff"s;
    EXPECT_TRUE(kc.set("login", "alice", "s3cret"));
    EXPECT_TRUE(kc.set("login", "bob", binary));
    // The same account name under another service must stay a separate entry from "login".
    EXPECT_TRUE(kc.set("pay", "alice", "other"));
    EXPECT_EQ(modeOf(kc.filePath()), 0600u);
    EXPECT_EQ(modeOf(files::privateDir()), 0700u);

    kc.resetForTests();  // as after a restart
    EXPECT_EQ(kc.get("login", "alice"), "s3cret");
    EXPECT_EQ(kc.get("login", "bob"), binary);
    EXPECT_EQ(kc.get("pay", "alice"), "other");
    EXPECT_FALSE(kc.get("login", "carol"));
    EXPECT_FALSE(kc.get("none", "alice"));

    EXPECT_TRUE(kc.remove("login", "alice"));
    EXPECT_TRUE(kc.remove("login", "alice"));  // removing what is gone is no failure
    // Reset again so that the removal is checked against the file rather than memory.
    kc.resetForTests();
    EXPECT_FALSE(kc.get("login", "alice"));
    EXPECT_EQ(kc.get("login", "bob"), binary);
    // Nothing of it went into the preferences.
    EXPECT_FALSE(Preferences::shared().hasKey("login"));
    // Asking for the path and for a key loads the preferences but does not create their file, so
    // its absence is meaningful.
    EXPECT_FALSE(files::exists(Preferences::shared().filePath()));
}

TEST_F(KeychainTest, LoosenedFileModeIsTightenedOnLoad) {
    auto& kc = Keychain::shared();
    kc.set("s", "a", "x");
    // Lets everyone read the file, as a copy or a restore might; the load must bring it back to
    // 0600 and still return the secret.
    ASSERT_EQ(::chmod(kc.filePath().c_str(), 0644), 0);
    kc.resetForTests();
    EXPECT_EQ(kc.get("s", "a"), "x");
    EXPECT_EQ(modeOf(kc.filePath()), 0600u);
}

}  // namespace
}  // namespace core
