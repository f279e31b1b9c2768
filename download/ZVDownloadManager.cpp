/*
 * Keeps the list of programme downloads and brings each entry to its file: single files through a
 * request queue of its own, playlists through the HLS downloader, which reports back to this
 * object as its delegate. Adding, toggling, pausing and deleting hop to the main thread, and
 * request reports are posted there as well, so entries change on one thread. Table writes run on a
 * single writer thread in the order asked for, so the table may lag the list until the writer is
 * flushed. State changes go out to the delegate and as notifications named after the entry's id.
 */
#include "download/ZVDownloadManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "download/EnginePreferences.h"
#include "download/ZVDBUtil+vodDownload.h"
#include "foundation/EnDecryptUtil.h"
#include "foundation/ZVCommonUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Window.h"
#include "store/ZVDBUtil.h"

namespace {

// The session value every MP4 request has carried; a setting so that an
// operator can change it without a new build.
constexpr const char* kMp4SidSetting = "download.mp4Sid";
constexpr const char* kMp4SidDefault = "100862";
// Immediate attempts of a table write the list's consistency rests on.
constexpr int kWriteAttempts = 3;
// Waits before delayUpdateDB() writes a state. The write takes the state found when the timer
// fires, so quick changes in between end in the newest one.
constexpr double kDelayAfterStop = 0.3;
constexpr double kDelayAfterStart = 0.5;
constexpr double kDelayAfterHlsState = 0.5;
// A megabyte is 1024 * 1024 bytes here, so this is about 1.05 bytes: the smallest growth
// didReceiveResponseHeaders() takes for a new size.
constexpr double kSameSizeMegabytes = 1e-6;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// An entry without an id compares like one with an empty id; addVodDownloadItem() refuses both.
std::string entryId(const ZVVodDownloadItem& item) { return item.programItemID.value_or(""); }

// The URL a resolution dictionary offers first by the device's resolution
// ranking; "" when it offers none.
std::string pickUrl(const core::Json& urls) {
    std::string inUse;
    auto chosen = ZVCommonUtil::getUrlWithStrBitrite(urls, std::nullopt, &inUse);
    // A chosen value that is not text counts as no offer, so get() is called on strings only.
    if (!chosen || !chosen->is_string()) return {};
    return chosen->get<std::string>();
}

// Guards deletions: the folder itself is excluded, so a row that holds just the folder's path
// cannot take the folder along. Both sides are normalized so that two spellings of it are compared
// in one form.
bool strictlyInside(const std::string& path, const std::string& folder) {
    return core::files::isInside(path, folder) && core::files::normalize(path) != core::files::normalize(folder);
}

// Returns only when fn has run, so callers may capture locals by reference and read their results
// afterwards. On the main thread fn is called directly, because a sync there would wait for
// itself. A caller on another thread must not hold a lock the main thread needs.
template <class Fn>
void onMain(Fn&& fn) {
    if (core::dispatch::isMainThread()) fn();
    else core::dispatch::main().sync(std::forward<Fn>(fn));
}

}  // namespace

// ---- background pieces ---------------------------------------------------------

struct ZVDownloadManager::Impl {
    // Table writes in the order they were asked for, on one thread, so a
    // later value never loses to an earlier one.
    class Writer {
    public:
        using Task = std::function<void(ZVDBUtil&)>;
        Writer() : thread_([this] { loop(); }) {}
        // Every write asked for before still runs: loop() leaves only when stop_ is set and no
        // task is left. Destruction can therefore take as long as the queued writes do.
        ~Writer() {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stop_ = true;
            }
            cv_.notify_all();
            thread_.join();
        }
        // The task runs later on the writer's thread, so it must hold copies and no references to
        // the caller's locals.
        void async(Task task) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            cv_.notify_all();
        }
        // Waits until every write asked for so far has run.
        void flush() {
            std::unique_lock<std::mutex> lock(mutex_);
            // An empty queue is not enough, since loop() takes a task out before running it; busy_
            // covers that one. A task must not call flush(), as it would wait for its own end.
            idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
        }

    private:
        void loop() {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
                if (tasks_.empty()) break;  // stopping, and every write is done
                Task task = std::move(tasks_.front());
                tasks_.pop_front();
                busy_ = true;
                // Unlocked while the task runs, so async() can take further writes during a slow
                // one.
                lock.unlock();
                // Asked for anew with each task, so a store replaced in the meantime is picked up.
                // Without a store the task is dropped.
                if (auto store = ZVDBUtil::sharedSingleton()) task(*store);
                lock.lock();
                busy_ = false;
                if (tasks_.empty()) idle_.notify_all();
            }
            idle_.notify_all();
        }
        std::mutex mutex_;
        std::condition_variable cv_, idle_;
        std::deque<Task> tasks_;
        bool busy_ = false;
        bool stop_ = false;
        // Declared last, so the mutex, the conditions, the queue and the flags are built before
        // the thread starts to use them.
        std::thread thread_;
    };

    // The MP4 request queue: one request at a time on its own thread, the
    // partial file kept for a continuation by Range, every report delivered
    // on the main thread. A cancelled request reports nothing more.
    class Mp4Queue {
    public:
        // Copied from the entry when it is queued, so the worker thread does not read an entry the
        // main thread may be changing.
        struct Request {
            std::string programItemID;
            std::string url;
            std::string tempPath;
            std::string localPath;
            // Stops the transfer itself, while silenced holds back its reports. Both are needed: a
            // transfer takes a while to stop, and what it reports meanwhile must not touch an
            // entry that is already paused.
            net::CancelFlag cancel = net::makeCancelFlag();
            // Set on the main thread; a report is dropped there once it is set.
            std::shared_ptr<std::atomic<bool>> silenced = std::make_shared<std::atomic<bool>>(false);
        };
        using RequestPtr = std::shared_ptr<Request>;
        // The first argument is the entry's id, not the entry, so the manager looks it up again
        // and a report for a deleted entry finds nothing.
        struct Callbacks {
            std::function<void(const std::string&)> started;
            std::function<void(const std::string&, int64_t)> headers;
            std::function<void(const std::string&, float)> progress;
            std::function<void(const std::string&)> finished;
            std::function<void(const std::string&)> failed;
        };

        explicit Mp4Queue(Callbacks callbacks) : callbacks_(std::move(callbacks)), thread_([this] { loop(); }) {}
        // Unlike the writer, this drops what is waiting and cancels the running transfer; the join
        // then waits until that transfer has given up.
        ~Mp4Queue() {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stop_ = true;
                pending_.clear();
                if (running_) running_->cancel->store(true);
            }
            cv_.notify_all();
            thread_.join();
        }

        void add(RequestPtr request) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                pending_.push_back(std::move(request));
            }
            cv_.notify_all();
        }
        // Drops the request of that entry, running or waiting, without any
        // further report. False when the queue holds none.
        bool cancel(const std::string& programItemID) {
            std::lock_guard<std::mutex> lock(mutex_);
            // A running request that is already silenced counts as gone, though its transfer may
            // still be stopping. Without that check a second cancel would hit the old request
            // again and leave a new one for the same entry waiting in the queue.
            if (running_ && !*running_->silenced && running_->programItemID == programItemID) {
                *running_->silenced = true;
                // The reports are silenced before the transfer is told to stop, so whatever its
                // end produces is already unwanted.
                running_->cancel->store(true);
                return true;
            }
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if ((*it)->programItemID != programItemID) continue;
                *(*it)->silenced = true;
                // Erasing invalidates the iterator, so the method returns right away instead of
                // going on with the loop.
                pending_.erase(it);
                return true;
            }
            return false;
        }
        bool holds(const std::string& programItemID) const {
            std::lock_guard<std::mutex> lock(mutex_);
            if (running_ && !*running_->silenced && running_->programItemID == programItemID) return true;
            for (const auto& r : pending_)
                if (r->programItemID == programItemID) return true;
            return false;
        }
        // A silenced request is left out even while the thread is still busy with it. The next
        // entry can thus be started at once; its request then waits until the thread is free.
        size_t count() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return pending_.size() + (running_ && !*running_->silenced ? 1 : 0);
        }

    private:
        // Cancelling happens on the main thread too, so a report checked there
        // is never one too many. Reports carry copies of the callbacks: they
        // may run after the queue is gone.
        static void deliver(const RequestPtr& request, std::function<void()> report) {
            // Captures the shared flag and not its present value, so a cancel made after the
            // posting still holds the report back.
            core::RunLoop::main().post([silenced = request->silenced, report = std::move(report)] {
                if (!*silenced) report();
            });
        }

        void loop() {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                cv_.wait(lock, [this] { return stop_ || !pending_.empty(); });
                if (stop_) return;
                RequestPtr request = pending_.front();
                pending_.pop_front();
                // Set under the same lock as the removal from pending_, so cancel() and count()
                // find a request in one place or the other at every moment.
                running_ = request;
                lock.unlock();
                run(request);
                lock.lock();
                running_.reset();
            }
        }

        // Worker thread. Posts started first, then the headers at most once, then progress, and at
        // the end either finished or failed. The file is built at tempPath and appears at
        // localPath only when it is complete.
        void run(const RequestPtr& r) {
            const std::string id = r->programItemID;
            // Posted before the transfer begins, so the entry counts as downloading while the
            // connection is still being made.
            deliver(r, [cb = callbacks_.started, id] { cb(id); });
            bool headersSent = false;
            // No real permille is -1, so the first progress call is not taken for a repeat.
            int lastPermille = -1;
            auto lastReport = std::chrono::steady_clock::time_point();
            net::DownloadOptions options;
            options.cancel = r->cancel;
            // The locals captured by reference live until run() returns, which is after the
            // download() call that uses these options.
            options.progress = [&](int64_t received, int64_t total) {
                if (!headersSent) {
                    // The first progress call stands in for the arrival of the headers, since it
                    // brings the total size.
                    headersSent = true;
                    deliver(r, [cb = callbacks_.headers, id, total] { cb(id, total); });
                }
                // Without a known total there is no fraction, so such a download reports no
                // progress, only its end.
                if (total <= 0) return;
                // Divided as doubles and narrowed last: a float holds 24 significant bits, so byte
                // counts above 16777216 would lose digits before the division.
                float fraction = static_cast<float>(static_cast<double>(received) / static_cast<double>(total));
                // Cut, not rounded: 1234567 of 10000000 bytes is 0.1234567 and gives 123. The next
                // report then needs 124, at about 1240000 bytes, and the interval to have passed.
                int permille = static_cast<int>(fraction * 1000.0f);
                // A new thousandth at most about every kProgressInterval (the
                // client calls again while a body stalls, so the last one
                // still goes out), and the end always.
                if (received != total && permille == lastPermille) return;
                auto now = std::chrono::steady_clock::now();
                if (received != total && now - lastReport < kProgressInterval) return;
                // Updated only when a report goes out. A thousandth held back by the interval is
                // therefore still new on a later call.
                lastPermille = permille;
                lastReport = now;
                deliver(r, [cb = callbacks_.progress, id, fraction] { cb(id, fraction); });
            };
            // Blocks this thread until the transfer is over, which is what keeps the requests one
            // at a time.
            net::DownloadResult result = net::HttpClient::download(r->url, r->tempPath, options);
            bool ok = result.ok;
            if (ok) {
                // The finished file replaces whatever stood at its destination.
                std::error_code ec;
                // An error here is not looked at by itself: if the folder is missing, the rename
                // below fails and sets ec again.
                std::filesystem::create_directories(std::filesystem::path(r->localPath).parent_path(), ec);
                // Within one file system a rename replaces the target in one step, so nobody sees
                // half a file at the destination. Across file systems it fails and the download
                // counts as failed; both folders are made under the same caches root.
                std::filesystem::rename(r->tempPath, r->localPath, ec);
                ok = !ec;
            }
            if (ok) deliver(r, [cb = callbacks_.finished, id] { cb(id); });
            else deliver(r, [cb = callbacks_.failed, id] { cb(id); });
        }

        Callbacks callbacks_;
        mutable std::mutex mutex_;
        std::condition_variable cv_;
        std::deque<RequestPtr> pending_;
        RequestPtr running_;
        bool stop_ = false;
        // Declared last for the same reason as the writer's: loop() uses the members above it from
        // its first moment.
        std::thread thread_;
    };

    Writer writer;
    // Made in create(), once the weak pointer its callbacks hold exists. The manager's destructor
    // resets it first; the writer goes with Impl afterwards and works off what is left.
    std::unique_ptr<Mp4Queue> queue;

    // A write that is retried at once when it reports failure.
    void writeRetried(std::function<bool(ZVDBUtil&)> write) {
        writer.async([write = std::move(write)](ZVDBUtil& store) {
            // All attempts happen inside one writer task, so a retry cannot slip behind a later
            // write for the same row and undo it. After the last failed attempt the write is given
            // up.
            for (int attempt = 0; attempt < kWriteAttempts; ++attempt)
                if (write(store)) return;
        });
    }
    // The write gives no answer, so a failure is neither seen here nor repeated.
    void writeOnce(std::function<void(ZVDBUtil&)> write) { writer.async(std::move(write)); }
};

// ---- creation -----------------------------------------------------------------

namespace {
std::mutex gSharedMutex;
std::shared_ptr<ZVDownloadManager> gShared;
}  // namespace

std::shared_ptr<ZVDownloadManager> ZVDownloadManager::sharedSingleton() {
    // Held during create(), so two first callers get the same object. Nothing in create() may ask
    // for the singleton again, since the mutex is not recursive.
    std::lock_guard<std::mutex> lock(gSharedMutex);
    if (!gShared) gShared = create(ZVHLSDownloader::sharedHLSDownloadManager());
    return gShared;
}

void ZVDownloadManager::resetSharedSingleton() {
    // Declared outside the locked scope, so the manager is released after the lock. Its destructor
    // joins two threads and waits for queued writes, which must not happen while others need the
    // mutex.
    std::shared_ptr<ZVDownloadManager> old;
    {
        std::lock_guard<std::mutex> lock(gSharedMutex);
        old.swap(gShared);
    }
}

// Impl starts the writer thread here already; the request queue follows in create().
ZVDownloadManager::ZVDownloadManager() : impl_(std::make_unique<Impl>()) {}

// Creation takes two steps because the weak pointers used below need an owning shared_ptr, which
// does not exist inside the constructor. The HLS delegate is set last, so a report that comes at
// once finds the list, the folders and the queue in place.
std::shared_ptr<ZVDownloadManager> ZVDownloadManager::create(std::shared_ptr<ZVHLSDownloader> hls) {
    std::shared_ptr<ZVDownloadManager> self(new ZVDownloadManager());
    self->hls_ = std::move(hls);
    if (auto store = ZVDBUtil::sharedSingleton()) {
        auto list = ZVDBUtil_vodDownload::queryVodDownloadItemList(*store);
        // Nothing resumes by itself after a start: only a complete download
        // counts as downloaded, whatever state its row last had.
        for (auto& item : list)
            item->downloadStatus =
                item->downloadProgress == 1.0 ? ZVVodDownloadStatusDownloaded : ZVVodDownloadStatusPaused;
        // No lock is needed, as nobody else holds the object yet. The corrected states live in
        // memory only: a row left as downloading at 0.42 shows as paused here, while the table
        // keeps its old state until the next write.
        self->arrDownloadList_ = std::move(list);
    }
    self->initFolders();

    // The callbacks hold the manager weakly. An owning pointer would close a circle from the
    // manager through the queue back to itself, and none of them would ever be freed.
    std::weak_ptr<ZVDownloadManager> weak = self;
    // Turns a member function that takes an id into a callback that does nothing once the manager
    // is gone. The locked pointer keeps the manager alive for the length of the call.
    auto onEntry = [weak](void (ZVDownloadManager::*fn)(const std::string&)) {
        return [weak, fn](const std::string& id) {
            if (auto s = weak.lock()) (s.get()->*fn)(id);
        };
    };
    Impl::Mp4Queue::Callbacks callbacks;
    callbacks.started = onEntry(&ZVDownloadManager::requestStarted);
    callbacks.finished = onEntry(&ZVDownloadManager::requestFinished);
    callbacks.failed = onEntry(&ZVDownloadManager::requestFailed);
    callbacks.headers = [weak](const std::string& id, int64_t total) {
        if (auto s = weak.lock()) s->didReceiveResponseHeaders(id, total);
    };
    callbacks.progress = [weak](const std::string& id, float p) {
        if (auto s = weak.lock()) s->setProgress(id, p);
    };
    self->impl_->queue = std::make_unique<Impl::Mp4Queue>(std::move(callbacks));

    self->enablePauseNotify();
    if (self->hls_) self->hls_->setDelegateHLSDownloader(self);
    return self;
}

ZVDownloadManager::~ZVDownloadManager() {
    // The handlers hold weak pointers only, but they are registered under this address and would
    // stay behind without the removal.
    core::NotificationCenter::defaultCenter().removeObserver(this);
    // The queue goes first: its thread may still be handing reports over.
    impl_->queue.reset();
}

// Must run before entries are added: their file paths are built on these two folders, and
// deleteDownloadItem() removes files only inside them.
void ZVDownloadManager::initFolders() {
    const std::string caches = core::files::caches();
    core::log::infof("documentsDirectory%s", caches.c_str());
    downloadFolder_ = core::files::join(caches, "download");
    tempFolder_ = core::files::join(caches, "temp");
    core::files::makeDirs(downloadFolder_);
    core::files::makeDirs(tempFolder_);
}

void ZVDownloadManager::enablePauseNotify() {
    std::weak_ptr<ZVDownloadManager> weak = weak_from_this();
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(this, net::kNetworkReachabilityChangedNotification, [weak](const core::Notification& n) {
        auto self = weak.lock();
        if (!self) return;
        int status = net::Reachability::shared().status();
        // The cast on a pointer gives null for an object of another type instead of throwing; the
        // shared status then stands.
        if (auto sender = std::any_cast<net::Reachability*>(&n.object); sender && *sender) status = (*sender)->status();
        self->networkReachabilityChanged(status);
    });
    // For MP4 entries this cancels the requests and keeps the partial files, so a later toggle can
    // continue them.
    center.addObserver(this, ui::kApplicationWillResignActiveNotification, [weak](const core::Notification&) {
        if (auto self = weak.lock()) self->pauseAllDownloadingItems();
    });
}

void ZVDownloadManager::networkReachabilityChanged(int status) {
    // A change from one kind of network to another leaves the downloads running; only the loss of
    // the network pauses them.
    if (status != net::Reachability::NotReachable) return;
    core::log::info("pauseAllDownloadingItems_notReachbable");
    pauseAllDownloadingItems();
}

// ---- list -----------------------------------------------------------------------

ZVVodDownloadItemPtr ZVDownloadManager::findItem(const std::string& programItemID) const {
    // The lock covers the search only. The pointer returned shares the entry, which may leave the
    // list right afterwards; null means it is not listed, which the report handlers take as
    // deleted.
    std::lock_guard<std::mutex> lock(lockArrDownloadList_);
    for (const auto& item : arrDownloadList_)
        if (entryId(*item) == programItemID) return item;
    return nullptr;
}

// Copies the pointers, not the entries: walking the copy needs no lock and survives changes to the
// list, while a field changed through it shows in the list as well.
std::vector<ZVVodDownloadItemPtr> ZVDownloadManager::snapshot() const {
    std::lock_guard<std::mutex> lock(lockArrDownloadList_);
    return arrDownloadList_;
}

std::vector<ZVVodDownloadItemPtr> ZVDownloadManager::getVodDownloadList() {
    std::vector<ZVVodDownloadItemPtr> list;
    onMain([&] {
        list = snapshot();
        // The rows are read directly, so writes still queued must land first; otherwise an older
        // progress would replace the newer one in memory.
        impl_->writer.flush();
        auto store = ZVDBUtil::sharedSingleton();
        if (!store) return;
        for (const auto& row : ZVDBUtil_vodDownload::queryVodDownloadItemList(*store)) {
            for (const auto& item : list) {
                // The running MP4 entry's row lags its progress between checkpoints.
                const bool running =
                    item == curDownloadingVodItem_ && item->downloadStatus == ZVVodDownloadStatusDownloading;
                if (entryId(*item) == entryId(*row) && !running) item->downloadProgress = row->downloadProgress;
            }
        }
    });
    return list;
}

size_t ZVDownloadManager::mp4RequestCount() const { return impl_->queue->count(); }

// Hands out a copy, so callers use the delegate outside the lock and the delegate may call
// setDelegate() from its own callback without blocking.
std::weak_ptr<ZVDownloadManagerDelegate> ZVDownloadManager::delegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    return delegate_;
}

void ZVDownloadManager::setDelegate(std::weak_ptr<ZVDownloadManagerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void ZVDownloadManager::setProgressDelegate(const std::shared_ptr<void>&, const ZVVodDownloadItemPtr&) {}

// ---- kinds and URLs -------------------------------------------------------------

long ZVDownloadManager::nextStatus(long status) {
    // The state a toggle leads to. A restart goes to waiting and not to downloading, because the
    // queue may be busy; requestStarted() makes the second step. A finished entry stays finished,
    // and an unknown state gives none.
    switch (status) {
    case ZVVodDownloadStatusWaiting:
    case ZVVodDownloadStatusDownloading: return ZVVodDownloadStatusPaused;
    case ZVVodDownloadStatusPaused:
    case ZVVodDownloadStatusFailed: return ZVVodDownloadStatusWaiting;
    case ZVVodDownloadStatusDownloaded: return ZVVodDownloadStatusDownloaded;
    default: return ZVVodDownloadStatusNone;
    }
}

bool ZVDownloadManager::isHLSPlayUrl(const std::string& url) { return ZVHLSAnalyse::isPlaylistUrl(url); }

// A new entry is judged by the URL its dictionary offers, since its paths are not filled in yet.
// An entry whose dictionary is empty or no object is known only by the mark addVodDownloadItem()
// put in movieTempPath.
bool ZVDownloadManager::isHLSDownloadItem(const ZVVodDownloadItem& item) {
    if (item.downloadUrl.is_object() && !item.downloadUrl.empty() && isHLSPlayUrl(pickUrl(item.downloadUrl)))
        return true;
    return item.movieTempPath == kHLSDownloadMark;
}

std::optional<std::string> ZVDownloadManager::mp4DownloadUrl(const std::string& chosenUrl) {
    size_t at = chosenUrl.find(".mp4");
    if (at == std::string::npos) return std::nullopt;
    // Whatever followed the first ".mp4" is cut, a query included, and the sid takes its place.
    // For /v/a.mp4?x=1 the match is at 4, so the first 8 characters, /v/a.mp4, are kept.
    return chosenUrl.substr(0, at + 4) + "?sid=" + core::settings::text(kMp4SidSetting, kMp4SidDefault);
}

std::optional<std::string> ZVDownloadManager::singleFileDownloadUrl(const std::string& chosenUrl) {
    if (auto mp4 = mp4DownloadUrl(chosenUrl)) return mp4;
    // Another http(s) URL is fetched as it stands, with its query. For anything else there is no
    // answer, and addVodDownloadItem() leaves the entry without a URL.
    if (!ZVHLSAnalyse::isHttpUrl(chosenUrl)) return std::nullopt;
    return chosenUrl;
}

// Names the file by the MD5 of the whole URL, query included, and takes only the extension from
// the URL's last path part. The same URL gives the same name again, which is why
// addVodDownloadItem() looks for a name already taken.
std::string ZVDownloadManager::singleFileName(const std::string& downloadUrl) {
    std::string path = ZVHLSAnalyse::redactUrl(downloadUrl);
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = last.rfind('.');
    std::string ext = ".mp4";
    // The difference counts the dot too, so 2 to 6 allows one to five characters. For clip.TS it
    // is 7 - 4 = 3, which gives .ts; a trailing dot gives 1 and keeps .mp4.
    if (dot != std::string::npos && last.size() - dot >= 2 && last.size() - dot <= 6) {
        std::string candidate;
        for (char c : last.substr(dot + 1)) {
            // One character that is neither letter nor digit discards the whole candidate and
            // keeps .mp4. The cast is needed because isalnum() is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                candidate.clear();
                break;
            }
            candidate += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!candidate.empty()) ext = "." + candidate;
    }
    return EnDecryptUtil::md5String(std::string_view(downloadUrl)).value_or("") + ext;
}

// ---- adding ---------------------------------------------------------------------

long ZVDownloadManager::addVodDownloadItem(const ZVVodItemPtr& episode, const ZVVodInfoPtr& vodInfo) {
    // The id is the key in the list, the table and the reports, so an episode without one cannot
    // be added.
    if (!episode || !episode->programItemID || episode->programItemID->empty()) return ZVVodDownloadStatusNone;
    long result = ZVVodDownloadStatusNone;
    onMain([&] {
        const std::string id = *episode->programItemID;
        // Asked again for an entry it has: nothing is built, nothing starts.
        if (auto existing = findItem(id)) {
            result = existing->downloadStatus;
            return;
        }
        // Filled in completely before it enters the list, so nobody else sees it half built.
        auto item = std::make_shared<ZVVodDownloadItem>();
        item->programItemID = id;
        item->programID = episode->programID;
        item->titleName = episode->titleName;
        if (episode->posterUrl && !episode->posterUrl->empty()) item->posterUrl = episode->posterUrl;
        else if (vodInfo) item->posterUrl = vodInfo->imageUrl;
        item->downloadUrl = episode->downloadUrl;
        std::string chosen = pickUrl(episode->downloadUrl);
        if (chosen.empty()) {
            core::log::info("downloadUrl_is_nil");
            // The dictionary is replaced together with the URL, so isHLSDownloadItem() judges the
            // one the URL came from.
            item->downloadUrl = episode->movieUrl;
            chosen = pickUrl(episode->movieUrl);
        }
        const bool hls = isHLSDownloadItem(*item);
        // A playlist stays the URL a toggle (also after a restart) hands to
        // the HLS downloader again, whatever ".mp4" its path holds.
        if (hls) item->currentDownloadUrl = chosen;
        else if (auto single = singleFileDownloadUrl(chosen)) item->currentDownloadUrl = *single;
        else core::log::infof("download of %s refused: no http(s) URL of a programme", id.c_str());
        item->episodeID = episode->episodeID;
        item->episodeName = episode->episodeName;
        item->downloadStatus = ZVVodDownloadStatusWaiting;
        item->movieDataLength = 0;
        if (hls) {
            item->movieTempPath = kHLSDownloadMark;
            item->movieLocalPath = hls_ ? hls_->getLocalPlayUrlWithDownloadedVideoId(id) : std::string();
        } else {
            // Two programmes never share a file, even when their URLs are the same.
            std::string name = singleFileName(item->currentDownloadUrl);
            {
                std::lock_guard<std::mutex> lock(lockArrDownloadList_);
                auto taken = [&](const std::string& n) {
                    return std::any_of(arrDownloadList_.begin(), arrDownloadList_.end(), [&](const auto& other) {
                        return other->movieTempPath == core::files::join(tempFolder_, n);
                    });
                };
                // Entries without a URL would all get the same name, and a taken name would make
                // two entries write one file. The id is then hashed in after a newline and the
                // extension kept; singleFileName() puts a dot in every name, so the search for it
                // succeeds.
                if (item->currentDownloadUrl.empty() || taken(name))
                    name =
                        EnDecryptUtil::md5String(std::string_view(item->currentDownloadUrl + "\n" + id)).value_or("") +
                        name.substr(name.rfind('.'));
            }
            item->movieTempPath = core::files::join(tempFolder_, name);
            item->movieLocalPath = core::files::join(downloadFolder_, name);
        }
        {
            // Looked up again under the lock that also covers the insertion, so check and
            // push_back are one step and an id is not listed twice.
            std::lock_guard<std::mutex> lock(lockArrDownloadList_);
            for (const auto& other : arrDownloadList_) {
                if (entryId(*other) == id) {
                    result = other->downloadStatus;
                    return;
                }
            }
            arrDownloadList_.push_back(item);
        }
        // Queued before startDownloadVodItem() queues its state update, which would otherwise
        // match no row. The row is a copy, so the writer's thread does not read the entry while it
        // changes.
        impl_->writeRetried(
            [row = *item](ZVDBUtil& store) { return ZVDBUtil_vodDownload::saveVodDownloadItem(store, row); });
        if (hls) {
            if (hls_) hls_->addDownloadVideoWithVideoId(id, chosen, ZVHLSDownloadTypeVod);
        } else {
            startDownloadVodItem(item);
        }
        // Posted once the entry is listed and handed on, so an observer that looks it up finds it.
        core::NotificationCenter::defaultCenter().post(kNotiAddOneVodDownload, {}, {{"programItemID", std::any(id)}});
        // Read last, because the start may already have changed the state.
        result = item->downloadStatus;
    });
    return result;
}

// ---- MP4 start and stop ------------------------------------------------------------

void ZVDownloadManager::startDownloadVodItem(const ZVVodDownloadItemPtr& item) {
    // Serves a new entry as well as a paused or failed one. The temp path stays the same from one
    // request to the next, so the partial file can be continued.
    const std::string id = entryId(*item);
    item->downloadStatus = ZVVodDownloadStatusWaiting;
    impl_->writeRetried([id](ZVDBUtil& store) {
        return ZVDBUtil_vodDownload::updateVodDownloadStatus(store, ZVVodDownloadStatusWaiting, id);
    });
    auto request = std::make_shared<Impl::Mp4Queue::Request>();
    request->programItemID = id;
    request->url = item->currentDownloadUrl;
    request->tempPath = item->movieTempPath;
    request->localPath = item->movieLocalPath;
    core::Json info = {{"programItemID", id}};
    core::log::infof("begin download work UserInfo=%s", core::json::dump(info).c_str());
    // Queued before the state is announced, so a delegate that pauses the entry at once finds a
    // request to cancel.
    impl_->queue->add(std::move(request));
    downloadStatusUpdate(item);
}

void ZVDownloadManager::stopDownloadVodItem(const ZVVodDownloadItemPtr& item) { stopDownloadTask(item); }

bool ZVDownloadManager::stopDownloadTask(const ZVVodDownloadItemPtr& item) {
    // Without a request in the queue nothing is changed: the entry may be finished or belong to
    // the HLS downloader, and must not turn into a paused one.
    if (!impl_->queue->cancel(entryId(*item))) return false;
    item->downloadStatus = ZVVodDownloadStatusPaused;
    // Saves the stretch since the last checkpoint. The checkpoint fields belong to the current
    // entry, so the progress of a merely waiting one must not be compared with them.
    if (item == curDownloadingVodItem_) storeProgress(item);
    downloadStatusUpdate(item);
    delayUpdateDB(item, kDelayAfterStop);
    return true;
}

// ---- toggle, delete, pause everything ------------------------------------------------

long ZVDownloadManager::changeDownloadStatus(const std::string& programItemID) {
    long result = ZVVodDownloadStatusNone;
    onMain([&] {
        auto item = findItem(programItemID);
        if (!item) return;
        // The answer stays none for an HLS entry: its downloader owns the state and reports it
        // through HLSDownloader_downloadStateDidChange().
        if (isHLSDownloadItem(*item)) {
            if (!hls_) return;
            if (hls_->isVidInHLSVideoDownloadList(programItemID))
                hls_->changeDownloadVideoStateWithVideoId(programItemID);
            else if (item->downloadStatus != ZVVodDownloadStatusDownloaded)  // a finished programme stays as it is
                hls_->addDownloadVideoWithVideoId(programItemID, item->currentDownloadUrl, ZVHLSDownloadTypeVod);
            return;
        }
        // For a finished entry or an unknown state neither branch below applies, and the entry is
        // left as it is.
        result = nextStatus(item->downloadStatus);
        if (result == ZVVodDownloadStatusWaiting) startDownloadVodItem(item);
        else if (result == ZVVodDownloadStatusPaused && !stopDownloadTask(item)) {
            // Nothing queued for it (not handed to the queue yet, or already
            // gone): it is paused all the same, as the answer says.
            item->downloadStatus = ZVVodDownloadStatusPaused;
            downloadStatusUpdate(item);
            delayUpdateDB(item, kDelayAfterStop);
        }
    });
    return result;
}

void ZVDownloadManager::deleteDownloadItem(const ZVVodDownloadItemPtr& given) {
    if (!given) return;
    onMain([&] {
        // Matched by id and not by pointer, as the caller may hold another object for the same
        // entry.
        const std::string id = entryId(*given);
        ZVVodDownloadItemPtr item;
        {
            std::lock_guard<std::mutex> lock(lockArrDownloadList_);
            for (auto it = arrDownloadList_.begin(); it != arrDownloadList_.end(); ++it) {
                if (entryId(**it) != id) continue;
                item = *it;
                // Taken out of the list before anything else: reports and delayed state writes
                // that come later look the entry up, find nothing and leave the table alone.
                arrDownloadList_.erase(it);
                break;
            }
        }
        // An id that is not listed is still cleaned up, with the paths of the object the caller
        // gave.
        const ZVVodDownloadItemPtr& entry = item ? item : given;
        stopDownloadVodItem(entry);
        if (item && hls_) hls_->cancelDownloadVideoWithVideoId(id);
        // Through the writer, after every write still queued for the row, so
        // no pending insert brings it back; then waited for, as the caller
        // expects the row gone.
        impl_->writeRetried([id](ZVDBUtil& store) { return ZVDBUtil_vodDownload::deleteVodDownloadItem(store, id); });
        impl_->writer.flush();

        // A row names the files; only files of the two download folders go.
        auto removeFileOf = [](const std::string& path, const std::string& folder, const char* failure) {
            // The mark and the play URL of an HLS entry lie in neither folder, so its files are
            // left to the HLS downloader below.
            if (!strictlyInside(path, folder) || !core::files::exists(path)) return;
            if (!core::files::removeFile(path)) core::log::infof(failure, path.c_str());
        };
        removeFileOf(entry->movieTempPath, tempFolder_, "remove downloaded temp file %s failed");
        // Done even when the temp file is already gone, but under the same folder check, since the
        // path comes from a row.
        if (strictlyInside(entry->movieTempPath, tempFolder_)) net::HttpClient::discardPartial(entry->movieTempPath);
        removeFileOf(entry->movieLocalPath, downloadFolder_, "remove downloaded local file %s failed");
        if (hls_) hls_->deleteDownloadedVideoWithVideoId(id);
    });
}

void ZVDownloadManager::pauseAllDownloadingItems() {
    onMain([&] {
        // Collected under the lock and stopped after it: stopping reaches the delegate and
        // observers, which may come back for the list, and the mutex is not recursive. An HLS
        // entry may be collected too, but the MP4 queue holds no request for it, so it stays
        // unchanged.
        std::vector<ZVVodDownloadItemPtr> running;
        {
            std::lock_guard<std::mutex> lock(lockArrDownloadList_);
            for (const auto& item : arrDownloadList_)
                if (item->downloadStatus == ZVVodDownloadStatusDownloading ||
                    item->downloadStatus == ZVVodDownloadStatusWaiting)
                    running.push_back(item);
        }
        for (const auto& item : running) stopDownloadVodItem(item);
    });
}

void ZVDownloadManager::processDownloadList() {
    onMain([&] {
        for (const auto& item : snapshot()) {
            // Counted anew for each entry, because a start raises it: with an empty queue and two
            // waiting entries, the first is started and the second sees 1.
            size_t count = impl_->queue->count();
            core::log::infof("processDownloadList_networkQueue_count:%d", static_cast<int>(count));
            // An HLS entry is the HLS downloader's; the MP4 queue cannot fetch it.
            if (isHLSDownloadItem(*item)) continue;
            if (count == 0 && item->downloadStatus == ZVVodDownloadStatusWaiting) {
                startDownloadVodItem(item);
                // Runs ahead of requestStarted(), which arrives as a posted report and sets the
                // same state again.
                item->downloadStatus = ZVVodDownloadStatusDownloading;
                downloadStatusUpdate(item);
            } else if (item->downloadStatus == ZVVodDownloadStatusPaused ||
                       item->downloadStatus == ZVVodDownloadStatusWaiting) {
                impl_->queue->cancel(entryId(*item));
            }
        }
    });
}

// ---- reports ---------------------------------------------------------------------

void ZVDownloadManager::downloadStatusUpdate(const ZVVodDownloadItemPtr& item) {
    if (!item) return;
    if (auto d = delegate().lock()) d->didDownloadStatusUpdate(item);
    static constexpr const char* kSuffixes[] = {kNotiStatusWaiting, kNotiStatusDownloading, kNotiStatusPaused,
                                                kNotiStatusDownloaded, kNotiStatusFail};
    // Must come before the array access: state 1 takes index 0 and state 5 index 4. Any other
    // state reaches the delegate but has no notification.
    if (item->downloadStatus < 1 || item->downloadStatus > 5) return;
    core::NotificationCenter::defaultCenter().post(entryId(*item) + "_" + kSuffixes[item->downloadStatus - 1]);
}

void ZVDownloadManager::delayUpdateDB(const ZVVodDownloadItemPtr& item, double delay) {
    // The timer keeps neither the manager nor the entry alive; if either is gone when it fires,
    // nothing is written.
    std::weak_ptr<ZVDownloadManager> weak = weak_from_this();
    std::weak_ptr<ZVVodDownloadItem> weakItem = item;
    core::RunLoop::main().schedule(delay, false, [weak, weakItem](core::Timer&) {
        auto self = weak.lock();
        auto entry = weakItem.lock();
        // Compares the objects and not just the ids: an entry deleted and added again has the same
        // id but is a new one, and the old one's state must not go into its row.
        if (!self || !entry || self->findItem(entryId(*entry)) != entry) return;  // deleted meanwhile
        // The state as it is now: one taken at scheduling time could overwrite a newer one.
        const long status = entry->downloadStatus;
        const std::string id = entryId(*entry);
        self->impl_->writeRetried(
            [status, id](ZVDBUtil& store) { return ZVDBUtil_vodDownload::updateVodDownloadStatus(store, status, id); });
    });
}

// ---- MP4 request callbacks (main thread) ------------------------------------------

void ZVDownloadManager::requestStarted(const std::string& id) {
    auto item = findItem(id);
    if (!item) return;
    item->downloadStatus = ZVVodDownloadStatusDownloading;
    curDownloadingVodItem_ = item;
    // The checkpoint starts afresh with each request. A download continued at 0.6 is stored on its
    // first report, since 0.55 is above 0 and minus infinity puts the last write beyond any
    // interval.
    currentDownloadProgress_ = 0;
    progressStoredAt_ = -std::numeric_limits<double>::infinity();
    downloadStatusUpdate(item);
    delayUpdateDB(item, kDelayAfterStart);
}

void ZVDownloadManager::didReceiveResponseHeaders(const std::string& id, int64_t totalBytes) {
    auto item = findItem(id);
    if (!item) return;
    item->downloadStatus = ZVVodDownloadStatusDownloading;
    // A negative total stands for an unknown size; the size known so far is kept.
    if (totalBytes < 0) return;
    // The client reports the whole file's size, also for a continued
    // response (a 206's Content-Range total): a size already known is not
    // announced or stored again, and the larger size is kept. The stored
    // size has six decimals, less than a byte.
    const double megabytes = static_cast<double>(totalBytes) / 1024.0 / 1024.0;
    // With 12.5 known, a total of 13107200 bytes gives 12.5 again, so the difference is 0 and
    // nothing happens. A smaller total gives a negative difference and is passed over as well.
    if (item->movieDataLength > 0 && megabytes - item->movieDataLength < kSameSizeMegabytes) return;
    item->movieDataLength = megabytes;
    if (auto d = delegate().lock()) d->didMovieDataLengthUpdate(item);
    impl_->writeOnce(
        [megabytes, id](ZVDBUtil& store) { ZVDBUtil_vodDownload::updateVodDataLength(store, megabytes, id); });
}

void ZVDownloadManager::setProgress(const std::string& id, float progress) {
    auto item = findItem(id);
    if (!item) return;
    const double p = progress;
    item->downloadProgress = p;
    const double now = core::RunLoop::main().clock()->monotonic();
    // A checkpoint needs more than 0.05 of new progress and the flush interval since the last one.
    // After one at 0.30, a report of 0.34 is not stored, while 0.36 is once the interval has
    // passed. Observers are told of every report regardless.
    if (p - 0.05 > currentDownloadProgress_ && now - progressStoredAt_ >= download::kPreferencesFlushInterval)
        storeProgress(item);
    core::NotificationCenter::defaultCenter().post(id + "_" + kNotiStatusProgressChange, {},
                                                   {{kKeyDownloadProgress, std::any(progress)}});
}

void ZVDownloadManager::storeProgress(const ZVVodDownloadItemPtr& item) {
    const double p = item->downloadProgress;
    // Stored progress only moves forward within a request. Pausing and failing call this directly,
    // without the 0.05 step, so the last stretch is kept too.
    if (p <= currentDownloadProgress_) return;
    currentDownloadProgress_ = p;
    progressStoredAt_ = core::RunLoop::main().clock()->monotonic();
    impl_->writeOnce(
        [p, id = entryId(*item)](ZVDBUtil& store) { ZVDBUtil_vodDownload::updateVodDownloadProgress(store, p, id); });
}

void ZVDownloadManager::requestFinished(const std::string& id) {
    auto item = findItem(id);
    if (!item) return;
    item->downloadStatus = ZVVodDownloadStatusDownloaded;
    // Exactly 1.0, since create() goes by this value alone when it decides after a restart whether
    // the entry is downloaded or paused.
    item->downloadProgress = 1.0;
    currentDownloadProgress_ = 1.0;
    downloadStatusUpdate(item);
    // State and progress in one transaction: one wait for the disk.
    impl_->writeRetried([id](ZVDBUtil& store) {
        return store.withDb([&](db::Database& d) {
            // If no transaction can be begun, the two updates run on their own and their result
            // decides about a retry. Otherwise a failed update or commit is rolled back, so the
            // next attempt starts from the former row.
            const bool batched = d.beginTransaction();
            bool ok = ZVDBUtil_vodDownload::updateVodDownloadStatus(store, ZVVodDownloadStatusDownloaded, id) &&
                      ZVDBUtil_vodDownload::updateVodDownloadProgress(store, 1.0, id);
            if (!batched) return ok;
            if (ok && d.commit()) return true;
            d.rollback();
            return false;
        });
    });
    if (core::files::exists(item->movieTempPath))
        core::log::infof("downloaded temp file %s", item->movieTempPath.c_str());
    if (core::files::exists(item->movieLocalPath))
        core::log::infof("downloaded local file %s", item->movieLocalPath.c_str());
}

void ZVDownloadManager::requestFailed(const std::string& id) {
    auto item = findItem(id);
    if (!item) return;
    item->downloadStatus = ZVVodDownloadStatusFailed;
    // The checkpoint fields fit this entry, because requestStarted() set them for the same request
    // and the queue runs one at a time.
    storeProgress(item);
    downloadStatusUpdate(item);
    impl_->writeRetried([id](ZVDBUtil& store) {
        return ZVDBUtil_vodDownload::updateVodDownloadStatus(store, ZVVodDownloadStatusFailed, id);
    });
}

// ---- HLS downloader reports ---------------------------------------------------------

void ZVDownloadManager::HLSDownloader_downloadProgress(ZVHLSDownloader&, double progress, int64_t totalBytesWritten,
                                                       const std::string& videoId) {
    // A report from another thread is posted with copies of its values and handled by the same
    // method on the main thread. The sender is replaced by hls_, because the reference need not
    // outlive this call.
    if (!core::dispatch::isMainThread()) {
        std::weak_ptr<ZVDownloadManager> weak = weak_from_this();
        core::RunLoop::main().post([weak, progress, totalBytesWritten, videoId] {
            if (auto s = weak.lock(); s && s->hls_)
                s->HLSDownloader_downloadProgress(*s->hls_, progress, totalBytesWritten, videoId);
        });
        return;
    }
    auto item = findItem(videoId);
    if (!item) return;
    item->downloadStatus = ZVVodDownloadStatusDownloading;
    const double megabytes = static_cast<double>(totalBytesWritten) / 1024.0 / 1024.0;
    // Stored in steps of more than half a megabyte: after 10.0, a size of 10.4 is passed over and
    // 10.6 is written together with the progress. At the end it is written whatever the step,
    // provided bytes were counted.
    if (megabytes - item->movieDataLength > 0.5 || (progress == 1.0 && totalBytesWritten > 0)) {
        item->movieDataLength = megabytes;
        if (auto d = delegate().lock()) d->didMovieDataLengthUpdate(item);
        impl_->writeOnce([megabytes, progress, videoId](ZVDBUtil& store) {
            ZVDBUtil_vodDownload::updateVodDataLength(store, megabytes, videoId);
            ZVDBUtil_vodDownload::updateVodDownloadProgress(store, progress, videoId);
        });
    }
    // Sent as a float like the MP4 progress, since an any_cast only succeeds for the exact type
    // stored.
    core::NotificationCenter::defaultCenter().post(videoId + "_" + kNotiStatusProgressChange, {},
                                                   {{kKeyDownloadProgress, std::any(static_cast<float>(progress))}});
}

void ZVDownloadManager::HLSDownloader_downloadDeletewithVideoId(ZVHLSDownloader&, const std::string&) {
    // The downloader follows a failed segment with the failed state, which is what counts here.
}

void ZVDownloadManager::HLSDownloader_downloadStateDidChange(ZVHLSDownloader&, long state, const std::string& videoId) {
    // The same hop to the main thread as for progress.
    if (!core::dispatch::isMainThread()) {
        std::weak_ptr<ZVDownloadManager> weak = weak_from_this();
        core::RunLoop::main().post([weak, state, videoId] {
            if (auto s = weak.lock(); s && s->hls_) s->HLSDownloader_downloadStateDidChange(*s->hls_, state, videoId);
        });
        return;
    }
    auto item = findItem(videoId);
    if (!item) return;
    // An unknown state leaves the entry's own unchanged; it is still announced and written below.
    switch (state) {
    case ZVHLSDownloadStateDownloading: item->downloadStatus = ZVVodDownloadStatusDownloading; break;
    case ZVHLSDownloadStateWaiting: item->downloadStatus = ZVVodDownloadStatusWaiting; break;
    case ZVHLSDownloadStatePausing: item->downloadStatus = ZVVodDownloadStatusPaused; break;
    case ZVHLSDownloadStateFailed: item->downloadStatus = ZVVodDownloadStatusFailed; break;
    case ZVHLSDownloadStateFinished: item->downloadStatus = ZVVodDownloadStatusDownloaded; break;
    default: break;
    }
    // The finish is written at once and retried, since the progress of 1.0 is what makes the entry
    // count as downloaded after a restart. The other states reach the table only through the
    // delayed write.
    if (state == ZVHLSDownloadStateFinished) {
        item->downloadProgress = 1.0;
        impl_->writeRetried([videoId](ZVDBUtil& store) {
            return ZVDBUtil_vodDownload::updateVodDownloadStatus(store, ZVVodDownloadStatusDownloaded, videoId);
        });
        impl_->writeRetried([videoId](ZVDBUtil& store) {
            return ZVDBUtil_vodDownload::updateVodDownloadProgress(store, 1.0, videoId);
        });
    }
    downloadStatusUpdate(item);
    delayUpdateDB(item, kDelayAfterHlsState);
}
