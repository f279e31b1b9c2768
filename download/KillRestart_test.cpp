// Downloads in a child process killed with SIGKILL and started again: every
// restart must go on from the bytes on disk, and the result must be the
// origin's file, byte for byte. The kill comes from the origin once it has
// sent a set number of bytes in that run, so the moments do not depend on
// how fast the machine is.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/HlsLocalFiles.h"
#include "download/ZVDownloadManager.h"
#include "download/ZVHLSDownloader.h"
#include "foundation/EnDecryptUtil.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "store/ZVDBUtil.h"
#include "testing/streams/StreamOrigin.h"

extern char** environ;

namespace {

using zvtest::StreamOrigin;

constexpr const char* kModeVar = "ZV_KILL_CHILD_MODE";
constexpr const char* kHomeVar = "ZV_KILL_CHILD_HOME";
constexpr const char* kUrlVar = "ZV_KILL_CHILD_URL";
constexpr const char* kVid = "killed";
constexpr int kSegments = 24;

std::string bodyOf(size_t n, int version) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251 + version * 7) & 0xff);
    return s;
}

std::string segmentBody(int i) { return bodyOf(static_cast<size_t>(90000 + i * 1531), i); }

// ---- the child: one run of a download, until it ends or is killed ------------

TEST(KillChild, Run) {
    const char* mode = std::getenv(kModeVar);
    if (!mode) GTEST_SKIP() << "run only as the child of the kill tests";
    core::files::setHome(std::getenv(kHomeVar));
    core::settings::set("download.localHlsPort", 0);
    const std::string url = std::getenv(kUrlVar);
    auto& loop = core::RunLoop::main();
    if (std::string(mode) == "mp4") {
        ASSERT_TRUE(ZVDBUtil::sharedSingleton());
        auto manager = ZVDownloadManager::create(ZVHLSDownloader::create());
        auto state = [&]() -> long {
            for (const auto& item : manager->getVodDownloadList())
                if (item->programItemID == kVid) return item->downloadStatus;
            return ZVVodDownloadStatusNone;
        };
        if (state() == ZVVodDownloadStatusNone) {
            auto episode = std::make_shared<ZVVodItem>();
            episode->programItemID = kVid;
            episode->downloadUrl = {{"1", url}};
            manager->addVodDownloadItem(episode, nullptr);
        } else {
            manager->changeDownloadStatus(kVid);
        }
        ASSERT_TRUE(loop.runUntil([&] { return state() == ZVVodDownloadStatusDownloaded; }, 600));
    } else {
        auto downloader = ZVHLSDownloader::create();
        downloader->addDownloadVideoWithVideoId(kVid, url, ZVHLSDownloadTypeVod);
        ASSERT_TRUE(loop.runUntil([&] { return downloader->getDownloadStateWithVideoId(kVid) == 5; }, 600));
    }
}

// ---- the parent ------------------------------------------------------------------

struct KillPoint {
    std::string path;  // the origin's path being sent
    size_t offset;     // once the child holds this many bytes of it
};

class KillRestart : public ::testing::Test {
protected:
    void SetUp() override {
        home = core::files::makeTempDir("kill-home");
        core::files::setHome(home);
        origin = std::make_unique<StreamOrigin>(home);
        origin->onServed([this](const std::string& path, size_t end) {
            pid_t victim = 0;
            std::string file;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!armed || path != point.path || end < point.offset) return true;
                armed = false;
                killedAt = end;
                victim = child;
                file = localFileOf(path);
            }
            // The kill waits for the child to have written what it was sent
            // (nothing more comes), so each run leaves a known partial.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto written = [&] {
                return core::files::fileSize(file + ".part").value_or(0) >= static_cast<int64_t>(end) ||
                       core::files::fileSize(file).value_or(0) >= static_cast<int64_t>(end);
            };
            while (!written() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            ::kill(victim, SIGKILL);
            return false;
        });
    }
    void TearDown() override {
        origin.reset();
        core::files::removeFile(home);
    }

    // One run of the child, killed at `at` when given; true when it ended by
    // itself with success.
    bool runChild(const std::string& mode, const std::string& url, std::optional<KillPoint> at) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(kModeVar) + "=" + mode);
        env.push_back(std::string(kHomeVar) + "=" + home);
        env.push_back(std::string(kUrlVar) + "=" + url);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=KillChild.Run";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t pid = 0;
        {
            // Held until the pid is known, so the origin never kills before.
            std::lock_guard<std::mutex> lock(mutex);
            armed = at.has_value();
            if (at) point = *at;
            if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
            child = pid;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(mutex);
        child = 0;
        armed = false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The sizes of the files a run left, final and partial, by file name.
    static std::map<std::string, int64_t> sizesIn(const std::string& folder) {
        std::map<std::string, int64_t> out;
        for (const auto& name : core::files::list(folder))
            if (name.size() < 5 || name.substr(name.size() - 5) != ".json")
                out[name] = core::files::fileSize(core::files::join(folder, name)).value_or(0);
        return out;
    }

    // The first Range each path was asked with from request `from` on.
    std::map<std::string, std::string> firstRangesFrom(size_t from) const {
        std::map<std::string, std::string> out;
        auto all = origin->requests();
        for (size_t i = from; i < all.size(); ++i) out.emplace(all[i].path, all[i].range);
        return out;
    }

    std::function<std::string(const std::string& path)> localFileOf;
    std::string home;
    std::unique_ptr<StreamOrigin> origin;
    std::mutex mutex;
    bool armed = false;
    KillPoint point;
    size_t killedAt = 0;  // where in point.path the last kill came
    pid_t child = 0;
};

TEST_F(KillRestart, Mp4DownloadGoesOnFromTheDiskAfterEachKillAndTakesAChangedFileWhole) {
    const size_t size = 3 << 20;
    const std::string path = "/k/movie.mp4";
    origin->setText(path, bodyOf(size, 1));
    const std::string url = origin->url(path);
    const std::string temp = core::files::join(core::files::caches(), "temp");
    const std::string name = EnDecryptUtil::md5String(url + "?sid=100862").value_or("") + ".mp4";
    localFileOf = [&](const std::string&) { return core::files::join(temp, name); };
    // Where each run is killed; the fourth run meets a changed file, which
    // comes whole and is killed again on its way.
    const std::vector<KillPoint> kills = {
        {path, 16384}, {path, 700000}, {path, 1100000}, {path, 500000}, {path, 2000000}};
    std::string expected = bodyOf(size, 1);
    bool finished = false;
    for (size_t run = 0; run <= kills.size() && !finished; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int64_t partial = core::files::fileSize(localFileOf(path) + ".part").value_or(0);
        if (run > 0) {
            EXPECT_GT(partial, 0) << "the killed run left nothing to go on from";
        }
        if (run == 3) {
            expected = bodyOf(size, 2);
            origin->setText(path, expected);
        }
        size_t from = origin->requests().size();
        finished = runChild("mp4", url, run < kills.size() ? std::optional<KillPoint>(kills[run]) : std::nullopt);
        auto ranges = firstRangesFrom(from);
        ASSERT_EQ(ranges.count(path), 1u);
        EXPECT_EQ(ranges[path], partial > 0 ? "bytes=" + std::to_string(partial) + "-" : "");
    }
    ASSERT_TRUE(finished);
    const std::string local = core::files::join(core::files::caches(), "download");
    EXPECT_TRUE(core::files::readFile(core::files::join(local, name)) == expected);
    EXPECT_TRUE(core::files::list(temp).empty());
}

TEST_F(KillRestart, HlsDownloadGoesOnFromTheDiskAfterEachKill) {
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (int i = 0; i < kSegments; ++i) {
        origin->setText("/k/s" + std::to_string(i) + ".ts", segmentBody(i));
        playlist += "#EXTINF:2,\ns" + std::to_string(i) + ".ts\n";
    }
    origin->setText("/k/index.m3u8", playlist + "#EXT-X-ENDLIST\n");
    const std::string url = origin->url("/k/index.m3u8");
    const std::string folder = download::videoFolder(kVid);
    auto fileOf = [&](const std::string& path) {  // "/k/s7.ts" → <folder>/id7.ts
        return folder + "/id" + path.substr(4, path.size() - 7) + ".ts";
    };
    localFileOf = fileOf;
    auto at = [](int segment, size_t offset) { return KillPoint{"/k/s" + std::to_string(segment) + ".ts", offset}; };
    // Mid-segment, twice in one segment, at a segment's very end, and early
    // and late in the programme.
    const std::vector<KillPoint> kills = {at(1, 30000),  at(4, 16384), at(4, 60000), at(9, segmentBody(9).size()),
                                          at(10, 16384), at(17, 70000)};
    bool finished = false;
    for (size_t run = 0; run <= kills.size() && !finished; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto before = sizesIn(folder);
        const size_t killedBefore = killedAt;
        size_t from = origin->requests().size();
        finished = runChild("hls", url, run < kills.size() ? std::optional<KillPoint>(kills[run]) : std::nullopt);
        for (const auto& [path, range] : firstRangesFrom(from)) {
            if (path == "/k/index.m3u8") continue;
            std::string name = fileOf(path).substr(folder.size() + 1);
            int64_t onDisk = 0;
            if (auto it = before.find(name); it != before.end()) onDisk = it->second;
            if (auto it = before.find(name + ".part"); it != before.end()) onDisk = it->second;
            // Only a segment with nothing on disk starts at its first byte.
            EXPECT_EQ(range, onDisk > 0 ? "bytes=" + std::to_string(onDisk) + "-" : "") << path;
        }
        if (run > 0) {
            const auto& killed = kills[run - 1];
            EXPECT_EQ(firstRangesFrom(from)[killed.path], "bytes=" + std::to_string(killedBefore) + "-")
                << "the segment the kill cut did not go on from its bytes";
        }
    }
    ASSERT_TRUE(finished);
    for (int i = 0; i < kSegments; ++i)
        EXPECT_TRUE(core::files::readFile(folder + "/id" + std::to_string(i) + ".ts") == segmentBody(i)) << i;
    for (const auto& name : core::files::list(folder)) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    // The stored byte total is what the runs together left on disk.
    int64_t onDisk = 0;
    for (int i = 0; i < kSegments; ++i) onDisk += static_cast<int64_t>(segmentBody(i).size());
    core::Preferences::shared().reload();
    EXPECT_EQ(
        static_cast<int64_t>(core::Preferences::shared().doubleForKey(ZVHLSDownloader::getLengthKeyWithVid(kVid))),
        onDisk);
}

}  // namespace
