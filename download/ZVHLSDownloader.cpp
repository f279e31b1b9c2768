/*
 * Turns HLS playlist addresses, on-demand or live, into local copies that a loopback HTTP server
 * plays back. A request stores its URL and type, marks the id as wanted and has the playlist
 * analysed on a background queue; the result comes back on the main queue, where a task is
 * created, extended or restarted. Tasks report progress, state and completion to the engine, which
 * mirrors them into preferences and passes them to its delegate. mutex_ guards the task list, the
 * wanted set and the delegate, while serverMutex_ guards the server. Neither lock is held while a
 * delegate is called. The engine must be owned by a shared_ptr, because queued work and task
 * callbacks refer to it weakly.
 */
#include "download/ZVHLSDownloader.h"

#include <algorithm>

#include "download/EnginePreferences.h"
#include "download/HlsLocalFiles.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"

namespace {

// Joins a channel id and a start time into the id of a live recording, and is the mark by which
// such an id is taken apart again. On-demand ids must not contain it.
constexpr const char* kLiveMark = "--Live--";

// Guards gShared for both creation and reset.
std::mutex gSharedMutex;
std::shared_ptr<ZVHLSDownloader> gShared;

// On the main thread the work runs before this returns; elsewhere it is queued and the caller goes
// on first. Since it may run inline and lock mutex_, which is not recursive, no caller may hold
// that mutex here.
void onMain(std::function<void()> work) {
    if (core::dispatch::isMainThread()) {
        work();
    } else {
        core::dispatch::main().async(std::move(work));
    }
}

core::Preferences& prefs() { return core::Preferences::shared(); }

}  // namespace

// ---- instances ----------------------------------------------------------------

std::shared_ptr<ZVHLSDownloader> ZVHLSDownloader::sharedHLSDownloadManager() {
    // The lock covers both the test and the creation, so two first callers at once get the same
    // instance.
    std::lock_guard<std::mutex> lock(gSharedMutex);
    if (!gShared) gShared = create();
    return gShared;
}

void ZVHLSDownloader::resetSharedForTests() {
    // The instance is moved out under the lock and stopped after it, so neither the server
    // shutdown nor a destructor runs while gSharedMutex is held. Other owners keep the old engine
    // alive, and the next request for the shared one creates a new instance.
    std::shared_ptr<ZVHLSDownloader> old;
    {
        std::lock_guard<std::mutex> lock(gSharedMutex);
        old.swap(gShared);
    }
    if (old) old->stopHttpServer();
    download::flushNow();
}

std::shared_ptr<ZVHLSDownloader> ZVHLSDownloader::create() {
    return std::shared_ptr<ZVHLSDownloader>(new ZVHLSDownloader());
}

// Copies the task list so that mutex_ is not held while the tasks shut down. The tasks refer to
// the engine through weak pointers that have already expired here, so their late reports no longer
// reach it.
ZVHLSDownloader::~ZVHLSDownloader() {
    std::vector<ZVM3U8SegmentListDownloadPtr> tasks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks = tasks_;
    }
    // No transfer thread outlives the engine.
    for (const auto& task : tasks) task->shutdown();
    stopHttpServer();
    // Progress goes through deferred writes, so the last values may still be waiting to be
    // written.
    download::flushNow();
}

void ZVHLSDownloader::setDelegateHLSDownloader(std::weak_ptr<ZVHLSDownloaderDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
}

// Hands out a strong reference, which keeps the delegate alive for the length of a callback. The
// mutex is released on return, so the delegate may call back into the engine. The result is null
// once the delegate is gone, and callers must test for it.
std::shared_ptr<ZVHLSDownloaderDelegate> ZVHLSDownloader::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_.lock();
}

// ---- keys -------------------------------------------------------------------

std::string ZVHLSDownloader::getHLSUrlKeyWithVid(const std::string& v) { return "com.brenwick.OrginalHLSUrl." + v; }
// The key functions append the id to a fixed prefix. The prefixes, including their odd spellings,
// must stay as they are, or values already stored would no longer be found.
std::string ZVHLSDownloader::getProgressKeyWithVid(const std::string& v) {
    return "com.brenwick.downloadedProgress." + v;
}
std::string ZVHLSDownloader::getLengthKeyWithVid(const std::string& v) { return "com.brenwick.downloadedLength." + v; }
std::string ZVHLSDownloader::getDownloadStateKeyWithVid(const std::string& v) {
    return "com.brenwick.downloadedState." + v;
}
std::string ZVHLSDownloader::getDownloadTypeKeyWithVid(const std::string& v) {
    return "com.brenwick.downloadedType." + v;
}

// The time is written in whole seconds, so two starts on one channel within the same second
// produce the same id.
std::string ZVHLSDownloader::getLiveHLSVid(const std::string& channelId, double date) {
    return channelId + kLiveMark + core::dates::format(date, "yyyyMMddHHmmss");
}

std::string ZVHLSDownloader::getLiveHLSVidPlusDate(const std::string& channelId) {
    return getLiveHLSVid(channelId, core::nowWall());
}

// Cuts at the first mark and returns nothing for an id without one. For "c7--Live--123" the mark
// is found at 2 and the result is "c7".
std::optional<std::string> ZVHLSDownloader::getOrginalVidWithDownloadLiveVid(const std::string& videoId) {
    size_t at = videoId.find(kLiveMark);
    if (at == std::string::npos) return std::nullopt;
    return videoId.substr(0, at);
}

std::optional<std::string> ZVHLSDownloader::getTimestampWithDownloadLiveVid(const std::string& videoId) {
    size_t at = videoId.find(kLiveMark);
    if (at == std::string::npos) return std::nullopt;
    // The mark is 8 characters long, so "c7--Live--123" is cut at 2 + 8 = 10 and gives "123". An
    // id that ends with the mark gives an empty string, not nullopt.
    return videoId.substr(at + std::string_view(kLiveMark).size());
}

// ---- stored lists -----------------------------------------------------------

std::vector<std::string> ZVHLSDownloader::storedList(const char* key) const {
    std::vector<std::string> out;
    auto array = prefs().arrayForKey(key);
    if (!array) return out;
    // Entries that are not strings are skipped, and a key without an array yields an empty list,
    // so callers need no error path.
    for (const auto& item : *array)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Writes the ids in the order of tasks_, newest first. It locks mutex_ itself, so it must be
// called after the lock used to change the list has been released.
void ZVHLSDownloader::saveDownloadVidList() {
    core::Json ids = core::Json::array();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& task : tasks_) ids.push_back(task->vid);
    }
    prefs().setArray(kDownloadVidsKey, ids);
    download::synchronize();
}

// Puts the new id in front of the stored ones. Duplicates are not filtered out, so an id added
// twice is listed twice.
void ZVHLSDownloader::addDownloadedVidInUserDefaults(const std::string& videoId) {
    core::Json ids = core::Json::array();
    ids.push_back(videoId);
    for (const auto& id : storedList(kDownloadedVidsKey)) ids.push_back(id);
    prefs().setArray(kDownloadedVidsKey, ids);
    download::synchronize();
}

void ZVHLSDownloader::removeDownloadedVidInUserDefaults(const std::string& videoId) {
    core::Json ids = core::Json::array();
    bool removed = false;
    for (const auto& id : storedList(kDownloadedVidsKey)) {
        // Drops the first match only: removing "b" from b, a, b leaves a, b.
        if (!removed && id == videoId) {
            removed = true;
            continue;
        }
        ids.push_back(id);
    }
    prefs().setArray(kDownloadedVidsKey, ids);
    download::synchronize();
}

// Clears what belongs to a running task. The type and length entries stay, because the lists of
// downloaded videos by type still look up the type after the task is gone.
void ZVHLSDownloader::removeTaskEntries(const std::string& videoId) {
    prefs().removeObjectForKey(getProgressKeyWithVid(videoId));
    prefs().removeObjectForKey(getDownloadStateKeyWithVid(videoId));
    prefs().removeObjectForKey(getHLSUrlKeyWithVid(videoId));
    download::synchronize();
}

// ---- adding and analysing ---------------------------------------------------

void ZVHLSDownloader::addDownloadVideoWithVideoId(const std::string& videoId, const std::string& videoUrl, long type) {
    // The URL is stored first because a retry after a failure reads it back from here rather than
    // from the task.
    prefs().setString(getHLSUrlKeyWithVid(videoId), videoUrl);
    prefs().setInteger(getDownloadTypeKeyWithVid(videoId), type);
    download::synchronize();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The mark says that a result is still awaited. analysisFinishedOnMain creates a task only
        // if it finds the mark, so a cancel that erases it in the meantime stops the download
        // before it starts.
        wanted_.insert(videoId);
    }
    std::weak_ptr<ZVHLSDownloader> weak = weak_from_this();
    core::dispatch::global().async([weak, videoId, videoUrl, type] {
        if (auto self = weak.lock()) self->analyseM3U8WithVideoId(videoId, videoUrl, type);
    });
}

std::string ZVHLSDownloader::addDownloadLiveHLSwithChannelId(const std::string& channelId,
                                                             const std::string& channelLiveUrl) {
    return addDownloadLiveHLSwithChannelId(channelId, channelLiveUrl, core::nowWall());
}

std::string ZVHLSDownloader::addDownloadLiveHLSwithChannelId(const std::string& channelId,
                                                             const std::string& channelLiveUrl, double date) {
    std::string videoId = getLiveHLSVid(channelId, date);
    addDownloadVideoWithVideoId(videoId, channelLiveUrl, ZVHLSDownloadTypeLive);
    // The id is returned before the playlist has been read. The caller needs it to stop, cancel or
    // play the recording.
    return videoId;
}

void ZVHLSDownloader::analyseM3U8WithVideoId(const std::string& videoId, const std::string& videoUrl, long type) {
    core::log::infof("analyseM3U8WithVideoId:%s videoUrl:%s", videoId.c_str(),
                     ZVHLSAnalyse::redactUrl(videoUrl).c_str());
    // The analyser lives only for the length of this call, so the finish and fail handlers copy
    // the fields they need before moving to the main queue. The strong self below keeps the engine
    // alive while the playlist is read, and this method should be called off the main queue.
    ZVHLSAnalyse analyse;
    auto self = shared_from_this();
    analyse.delegateHLSAnalyse =
        std::weak_ptr<ZVHLSAnalyseDelegate>(std::static_pointer_cast<ZVHLSAnalyseDelegate>(self));
    analyse.vid = videoId;
    analyse.typeHLSAnalyse = type;
    analyse.analyseVideoUrl(videoUrl);
}

// Copies the fields out of the analyser, which may be gone by the time the main queue gets to the
// work. The segment list is shared, not copied.
void ZVHLSDownloader::HLSAnalyseFinish(ZVHLSAnalyse& analyse) {
    std::weak_ptr<ZVHLSDownloader> weak = weak_from_this();
    std::string videoId = analyse.vid, videoUrl = analyse.videoUrl;
    long type = analyse.typeHLSAnalyse;
    ZVM3U8SegmentListPtr list = analyse.segmentList;
    onMain([weak, videoId, videoUrl, type, list] {
        if (auto self = weak.lock()) self->analysisFinishedOnMain(videoId, videoUrl, type, list);
    });
    core::log::info("HLSAnalyseFinish:");
}

void ZVHLSDownloader::HLSAnalyseFail(ZVHLSAnalyse& analyse, const core::ErrorPtr& error) {
    core::log::infof("HLSAnalyseFail:%ld", error ? error->code : 0L);
    std::weak_ptr<ZVHLSDownloader> weak = weak_from_this();
    std::string videoId = analyse.vid;
    long type = analyse.typeHLSAnalyse;
    onMain([weak, videoId, type] {
        if (auto self = weak.lock()) self->analysisFailedOnMain(videoId, type);
    });
}

// Serves ids that have no task. With no task to report a state change, the entry is written and
// the delegate told directly.
void ZVHLSDownloader::storeFailedState(const std::string& videoId) {
    prefs().setInteger(getDownloadStateKeyWithVid(videoId), ZVHLSDownloadStateFailed);
    download::synchronize();
    if (auto d = delegate()) d->HLSDownloader_downloadStateDidChange(*this, ZVHLSDownloadStateFailed, videoId);
}

void ZVHLSDownloader::analysisFailedOnMain(const std::string& videoId, long type) {
    auto task = getSegmentListDownloadWithVideoId(videoId);
    if (task) {
        // The re-analysis of a failed task: it stays failed, and the user may try again.
        if (type == ZVHLSDownloadTypeVod) task->setStateSegmentListDownload(ZVHLSDownloadStateFailed);
        return;
    }
    bool wanted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The erase tests and clears the mark in one step. For a request cancelled earlier it
        // returns 0, so no failed state is stored for an id nobody wants any more.
        wanted = wanted_.erase(videoId) > 0;
    }
    // A programme whose playlist cannot be read must not stay "waiting" for ever.
    if (wanted && type == ZVHLSDownloadTypeVod) storeFailedState(videoId);
}

void ZVHLSDownloader::analysisFinishedOnMain(const std::string& videoId, const std::string& videoUrl, long type,
                                             ZVM3U8SegmentListPtr list) {
    if (type != ZVHLSDownloadTypeVod && type != ZVHLSDownloadTypeLive) return;
    // The new task's list entry, states and resume point in one write.
    download::PreferenceBatch batch;
    // stopDownloadVideoWithVideoId puts the id in the downloaded list. A re-read still under way
    // at that moment ends here, and the recording's loop ends with it because the rescheduling
    // below is not reached.
    if (type == ZVHLSDownloadTypeLive && isVidInHLSVideoDownloadedList(videoId)) {
        core::log::infof("Live_hls_download_stop:%s", videoId.c_str());
        return;
    }
    auto task = getSegmentListDownloadWithVideoId(videoId);
    if (task) {
        // A repeated request is met by the task that already exists. Without clearing its mark, a
        // result arriving after that task has gone could create another one.
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_.erase(videoId);
    }
    if (!task) {
        bool wanted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wanted = wanted_.erase(videoId) > 0;
        }
        if (!wanted) return;  // cancelled while the analysis ran
        // Only on-demand playlists must have segments at this point. A live one may start empty,
        // since later re-reads add to it.
        if (type == ZVHLSDownloadTypeVod && (!list || list->segments.empty())) {
            // Nothing to download (a playlist without segments): a failure, never a silent finish.
            storeFailedState(videoId);
            return;
        }
        // The id, type and delegate are set before the state, so that a state report made from
        // that point on reaches the engine under the right id.
        task = ZVM3U8SegmentListDownload::initWithSegmentList(list);
        task->vid = videoId;
        task->typeHLSDownload = type;
        task->localBaseUrl = ensureServerBaseUrl();
        task->delegateSegmentListDownload = std::weak_ptr<ZVM3U8SegmentListDownloadDelegate>(
            std::static_pointer_cast<ZVM3U8SegmentListDownloadDelegate>(shared_from_this()));
        task->setStateSegmentListDownload(ZVHLSDownloadStateWaiting);
        addVideoDownloadTask(task);
    } else if (type == ZVHLSDownloadTypeLive) {
        // A re-read of a live playlist only feeds the running task; its state is left alone.
        task->addSegmentToDownload(list);
    } else {
        // A failed task whose playlist could be read again goes back to Waiting, since the toggle
        // inside addVideoDownloadTask starts only from Waiting or Pausing. Left at Failed, it
        // would ask for yet another analysis.
        task->setStateSegmentListDownload(ZVHLSDownloadStateWaiting);
        addVideoDownloadTask(task);
    }
    if (type == ZVHLSDownloadTypeLive) scheduleLiveReanalysis(videoId, videoUrl, type);
}

void ZVHLSDownloader::scheduleLiveReanalysis(const std::string& videoId, const std::string& videoUrl, long type) {
    // Each successful read arms one further read instead of a repeating timer running. The gap is
    // therefore the interval plus the time the read takes, and a slow read is not overtaken by its
    // successor.
    std::weak_ptr<ZVHLSDownloader> weak = weak_from_this();
    core::dispatch::after(liveReanalyseInterval, core::dispatch::global(), [weak, videoId, videoUrl, type] {
        auto self = weak.lock();
        // A recording cancelled in the meantime ends its loop here.
        if (!self || !self->isVidInHLSVideoDownloadList(videoId)) return;
        self->analyseM3U8WithVideoId(videoId, videoUrl, type);
    });
}

// ---- the task list ----------------------------------------------------------

void ZVHLSDownloader::addVideoDownloadTask(const ZVM3U8SegmentListDownloadPtr& task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compares the task pointers, not the ids, so a retried task keeps its place and a new one
        // goes to the front.
        if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.insert(tasks_.begin(), task);
    }
    saveDownloadVidList();
    // This is what starts the download: the task arrives here as Waiting and the toggle moves it
    // to Downloading. The lock has to be released by now, because on the main thread the toggle
    // runs inline and locks mutex_ again.
    changeDownloadVideoStateWithVideoId(task->vid);
}

// The caller must hold mutex_. Finding and erasing happen under that one lock, so of two threads
// removing the same id only one gets the task and the other gets null.
ZVM3U8SegmentListDownloadPtr ZVHLSDownloader::takeTaskLocked(const std::string& videoId) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& t) { return t->vid == videoId; });
    if (it == tasks_.end()) return nullptr;
    auto task = *it;
    tasks_.erase(it);
    return task;
}

bool ZVHLSDownloader::removeVideoDownloadTaskWithVid(const std::string& videoId) {
    // lastStoredProgress_ has no lock and belongs to the main queue, so other threads leave the
    // entry alone.
    if (core::dispatch::isMainThread()) lastStoredProgress_.erase(videoId);
    ZVM3U8SegmentListDownloadPtr task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task = takeTaskLocked(videoId);
    }
    if (!task) return false;
    saveDownloadVidList();
    removeTaskEntries(videoId);
    return true;
}

// Returns a shared pointer, so the task stays valid after the lock is released even if another
// thread removes it from the list.
ZVM3U8SegmentListDownloadPtr ZVHLSDownloader::getSegmentListDownloadWithVideoId(const std::string& videoId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& task : tasks_)
        if (task->vid == videoId) return task;
    return nullptr;
}

bool ZVHLSDownloader::isVidInHLSVideoDownloadList(const std::string& videoId) const {
    return getSegmentListDownloadWithVideoId(videoId) != nullptr;
}

// ---- user operations --------------------------------------------------------

void ZVHLSDownloader::changeDownloadVideoStateWithVideoId(const std::string& videoId) {
    // One toggle serves pause, start, resume and retry, chosen by the present state. States
    // without a case, such as Finished, are ignored, and the task is looked up inside the queued
    // work because it may be removed before that runs.
    std::weak_ptr<ZVHLSDownloader> weak = weak_from_this();
    onMain([weak, videoId] {
        auto self = weak.lock();
        if (!self) return;
        core::log::infof("changeDownloadVideoStateWithVideoId:%s", videoId.c_str());
        auto task = self->getSegmentListDownloadWithVideoId(videoId);
        if (!task) return;
        switch (task->stateSegmentListDownload()) {
        case ZVHLSDownloadStateDownloading:
            // Pausing comes first because the state change that follows also writes out deferred
            // values, and so takes in what was reported up to the pause.
            task->pauseDownloadVideo();
            core::log::infof("changeDownloadVideoStateWithVideoId_downloading->pausing:%s", videoId.c_str());
            task->setStateSegmentListDownload(ZVHLSDownloadStatePausing);
            break;
        case ZVHLSDownloadStateWaiting:
        case ZVHLSDownloadStatePausing:
            core::log::infof(task->stateSegmentListDownload() == ZVHLSDownloadStateWaiting
                                 ? "changeDownloadVideoStateWithVideoId_Wating->downloading:%s"
                                 : "changeDownloadVideoStateWithVideoId_pausing->downloading:%s",
                             videoId.c_str());
            task->startDownloadVideo();
            task->setStateSegmentListDownload(ZVHLSDownloadStateDownloading);
            break;
        // The task stays Failed while its playlist is read again. For an on-demand video, success
        // leads through analysisFinishedOnMain to Waiting and then Downloading, and a failed read
        // sets Failed once more.
        case ZVHLSDownloadStateFailed: {
            // The fetch must not block the main queue; the result comes back there.
            std::string url = self->getOrginalHLSUrlWithVid(videoId).value_or("");
            long type = task->typeHLSDownload;
            core::dispatch::global().async([weak, videoId, url, type] {
                if (auto s = weak.lock()) s->analyseM3U8WithVideoId(videoId, url, type);
            });
            core::log::infof("changeDownloadVideoStateWithVideoId_fail-> :%s", videoId.c_str());
            break;
        }
        default: break;
        }
    });
}

bool ZVHLSDownloader::cancelDownloadVideoWithVideoId(const std::string& videoId) {
    ZVM3U8SegmentListDownloadPtr task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erased even when no task exists yet, so a cancel during the first analysis takes effect
        // although the method then returns false.
        wanted_.erase(videoId);
        task = takeTaskLocked(videoId);
    }
    if (!task) return false;
    // The stored list and entries are updated on the calling thread, so queries no longer show the
    // id when this returns. Off the main thread, the files may go a little later.
    saveDownloadVidList();
    removeTaskEntries(videoId);
    std::weak_ptr<ZVHLSDownloader> weak = weak_from_this();
    // The task is captured strongly, as it has just left the list and this may be its last owner.
    // Its folder is removed even if the engine is gone by then; only the progress entry needs the
    // engine.
    onMain([weak, task, videoId] {
        if (auto self = weak.lock()) self->lastStoredProgress_.erase(videoId);
        task->cancelDownloadVideoAndRemoveFolder();
        ZVM3U8SegmentListDownload::removeUserDefaultsSegmentUrlWithVideoId(videoId);
    });
    return true;
}

bool ZVHLSDownloader::stopDownloadVideoWithVideoId(const std::string& videoId) {
    ZVM3U8SegmentListDownloadPtr task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Searches by hand instead of using takeTaskLocked, because the type must be checked
        // before the task leaves the list. An unknown id or an on-demand video returns false with
        // nothing changed.
        auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& t) { return t->vid == videoId; });
        if (it == tasks_.end() || (*it)->typeHLSDownload != ZVHLSDownloadTypeLive) return false;
        task = *it;
        tasks_.erase(it);
    }
    saveDownloadVidList();
    removeTaskEntries(videoId);
    // Recorded at once rather than on the main queue, so that a playlist read still in flight
    // finds the recording already finished.
    addDownloadedVidInUserDefaults(videoId);
    onMain([task, videoId] {
        // Follows removeTaskEntries, which deletes the state entry; in the other order the
        // Finished state would be lost again.
        task->setStateSegmentListDownload(ZVHLSDownloadStateFinished);
        task->stopDownloadVideo();
        ZVM3U8SegmentListDownload::removeUserDefaultsSegmentUrlWithVideoId(videoId);
    });
    return true;
}

bool ZVHLSDownloader::deleteDownloadedVideoWithVideoId(const std::string& videoId) {
    if (!isVidInHLSVideoDownloadedList(videoId)) return false;
    removeLocalFolderWithVideoId(videoId);
    ZVM3U8SegmentListDownload::removeUserDefaultsSegmentUrlWithVideoId(videoId);
    prefs().removeObjectForKey(getDownloadTypeKeyWithVid(videoId));
    download::synchronize();
    // The id leaves the list last. If the process ends part way through, the video is still listed
    // and the delete can be repeated.
    removeDownloadedVidInUserDefaults(videoId);
    return true;
}

bool ZVHLSDownloader::removeLocalFolderWithVideoId(const std::string& videoId) {
    return download::removeVideoFolder(videoId);
}

// ---- queries ----------------------------------------------------------------

bool ZVHLSDownloader::isVidInHLSVideoDownloadedList(const std::string& videoId) const {
    // Answers from preferences, while isVidInHLSVideoDownloadList answers from the tasks in
    // memory.
    auto ids = storedList(kDownloadedVidsKey);
    return std::find(ids.begin(), ids.end(), videoId) != ids.end();
}

std::vector<std::string> ZVHLSDownloader::getDownloadVideoIdList() const { return storedList(kDownloadVidsKey); }
std::vector<std::string> ZVHLSDownloader::getDownloadedVideoIdList() const { return storedList(kDownloadedVidsKey); }

std::vector<std::string> ZVHLSDownloader::getDownloadVideoIdListWithType(long type) const {
    std::vector<std::string> out;
    for (const auto& id : getDownloadVideoIdList())
        if (getDownloadTypeWithVideoId(id) == type) out.push_back(id);
    return out;
}

std::vector<std::string> ZVHLSDownloader::getDownloadedVideoIdListWithType(long type) const {
    std::vector<std::string> out;
    for (const auto& id : getDownloadedVideoIdList())
        if (getDownloadTypeWithVideoId(id) == type) out.push_back(id);
    return out;
}

// Does not check that the video was downloaded, so callers pass an id from the downloaded list. It
// may start the server as a side effect.
std::string ZVHLSDownloader::getLocalPlayUrlWithDownloadedVideoId(const std::string& videoId) {
    return download::localFileUrl(ensureServerBaseUrl(), videoId, "movie.m3u8");
}

std::optional<std::string> ZVHLSDownloader::getLocalLiveUrlWithLiveDownloadVideoId(const std::string& videoId) {
    // Only a recording still in progress has a live URL. Once stopped, its id moves to the
    // downloaded list, this returns nullopt, and getLocalPlayUrlWithDownloadedVideoId is the one
    // to use.
    auto live = getDownloadVideoIdListWithType(ZVHLSDownloadTypeLive);
    if (std::find(live.begin(), live.end(), videoId) == live.end()) return std::nullopt;
    return download::localFileUrl(ensureServerBaseUrl(), videoId, "live.m3u8");
}

double ZVHLSDownloader::getDownloadProgressWithVideoId(const std::string& v) const {
    return prefs().doubleForKey(getProgressKeyWithVid(v));
}
int64_t ZVHLSDownloader::getDownloadLengthBytesWithVideoId(const std::string& v) const {
    // The length is kept as a double, which holds whole byte counts exactly up to 2 to the power
    // of 53.
    return static_cast<int64_t>(prefs().doubleForKey(getLengthKeyWithVid(v)));
}
long ZVHLSDownloader::getDownloadStateWithVideoId(const std::string& v) const {
    return static_cast<long>(prefs().integerForKey(getDownloadStateKeyWithVid(v)));
}
long ZVHLSDownloader::getDownloadTypeWithVideoId(const std::string& v) const {
    return static_cast<long>(prefs().integerForKey(getDownloadTypeKeyWithVid(v)));
}
std::optional<std::string> ZVHLSDownloader::getOrginalHLSUrlWithVid(const std::string& v) const {
    return prefs().stringForKey(getHLSUrlKeyWithVid(v));
}

// ---- segment-list reports (main queue) --------------------------------------

void ZVHLSDownloader::M3U8SegmentListDownload_Progress(ZVM3U8SegmentListDownload& list, double progress,
                                                       int64_t totalBytesWritten) {
    // The stored progress follows in steps of half a percent (and always
    // reaches 1) instead of on every report; the file catches up with the
    // engine's next flush.
    // The length follows every report, so it always matches what is on disk.
    double& last = lastStoredProgress_[list.vid];
    // With a step of 0.005 and 0.200 stored last, a report of 0.203 is skipped and 0.206 is
    // stored. A fall, say from 0.6 to 0.1 after a restart, is stored at once. A new id starts with
    // last at 0, so its first report is stored too.
    const bool progressStep = progress >= 1.0 || progress < last || progress - last >= kStoredProgressStep || last == 0;
    // A byte count of zero or less means that no length is known, and the stored one is kept.
    if (progressStep || totalBytesWritten > 0) {
        if (progressStep) last = progress;
        const std::string videoId = list.vid;
        download::storeDeferred([&](core::Preferences& p) {
            if (progressStep) p.setDouble(getProgressKeyWithVid(videoId), progress);
            if (totalBytesWritten > 0)
                p.setDouble(getLengthKeyWithVid(videoId), static_cast<double>(totalBytesWritten));
        });
    }
    // The delegate hears of every report, including those too small to be stored.
    if (auto d = delegate()) d->HLSDownloader_downloadProgress(*this, progress, totalBytesWritten, list.vid);
}

void ZVHLSDownloader::M3U8SegmentListDownloadFinished(ZVM3U8SegmentListDownload& list) {
    // The task list may hold the last reference to this task, and the removal below drops it.
    // Without this one, list could be destroyed before its final state is set.
    auto keep = list.shared_from_this();
    std::string videoId = list.vid;
    // Brings the delegate to 1.0, whatever the last report was. The -1 leaves the stored length
    // unchanged.
    M3U8SegmentListDownload_Progress(list, 1.0, -1);
    removeVideoDownloadTaskWithVid(videoId);
    addDownloadedVidInUserDefaults(videoId);
    // Comes last because the removal above deletes the state entry, which the report of this
    // change writes anew. By then the id is also in the downloaded list, where a delegate reacting
    // to Finished can find it.
    list.setStateSegmentListDownload(ZVHLSDownloadStateFinished);
}

void ZVHLSDownloader::M3U8SegmentListDownloadFailed(ZVM3U8SegmentListDownload& list) {
    // The delegate may cancel the task from inside its callback, so a reference is held until the
    // state has been set. Otherwise the task stays in the list, which is what makes a retry
    // possible.
    auto keep = list.shared_from_this();
    if (auto d = delegate()) d->HLSDownloader_downloadDeletewithVideoId(*this, list.vid);
    // Failed, so the next toggle reads the playlist again and goes on.
    list.setStateSegmentListDownload(ZVHLSDownloadStateFailed);
}

void ZVHLSDownloader::M3U8SegmentListDownload_downloadStateChange(ZVM3U8SegmentListDownload& list, long state) {
    // An ordinary write: it also writes the deferred resume point and
    // progress, so a pause, stop, finish or failure leaves the file current.
    prefs().setInteger(getDownloadStateKeyWithVid(list.vid), state);
    // Told after the write, so a delegate that asks for the stored state gets the new one.
    if (auto d = delegate()) d->HLSDownloader_downloadStateDidChange(*this, state, list.vid);
}

void ZVHLSDownloader::M3U8SegmentListDownload_localLiveUrlIsReadyToPlay(ZVM3U8SegmentListDownload& list,
                                                                        const std::string& liveUrl) {
    core::UserInfo info;
    info[kLocalLiveUrlIsReadyNotificationVidItem] = list.vid;
    // Observers must expect this item to be absent when there is no URL.
    if (!liveUrl.empty()) info[kLocalLiveUrlIsReadyNotificationLiveUrlItem] = liveUrl;
    core::NotificationCenter::defaultCenter().post(kLocalLiveUrlIsReadyNotification, {}, std::move(info));
}

// ---- loopback server --------------------------------------------------------

bool ZVHLSDownloader::setHttpServerForLocalM3U8Play() {
    std::lock_guard<std::mutex> lock(serverMutex_);
    return startServerLocked();
}

// The caller must hold serverMutex_. A running server is replaced too, so callers that want to
// keep it have to check first.
bool ZVHLSDownloader::startServerLocked() {
    httpServer_.reset();  // the old one lets go of the port first
    httpServer_ = std::make_unique<download::LocalHlsServer>();
    // If the start fails, httpServer_ still holds an object that is not running. That is why the
    // other methods test isRunning() as well as the pointer.
    return httpServer_->start(download::hlsRoot(), download::configuredLocalHlsPort());
}

bool ZVHLSDownloader::restartHttpServerForLocalM3U8Play() {
    {
        std::lock_guard<std::mutex> lock(serverMutex_);
        core::log::info(httpServer_ && httpServer_->isRunning() ? "HttpServerForLocalM3U8Play_IsRunning"
                                                                : "HttpServerForLocalM3U8Play_NotRunning");
        return startServerLocked();
    }
}

bool ZVHLSDownloader::isHttpServerRunning() const {
    std::lock_guard<std::mutex> lock(serverMutex_);
    return httpServer_ && httpServer_->isRunning();
}

// Returns 0 when nothing is being served, which the URL builders take as the sign to use the
// configured port.
int ZVHLSDownloader::httpServerPort() const {
    std::lock_guard<std::mutex> lock(serverMutex_);
    return httpServer_ && httpServer_->isRunning() ? httpServer_->port() : 0;
}

void ZVHLSDownloader::stopHttpServer() {
    std::lock_guard<std::mutex> lock(serverMutex_);
    if (httpServer_) httpServer_->stop();
    httpServer_.reset();
}

// Only builds the URL and leaves the server as it is; ensureServerBaseUrl is the variant that
// starts one.
std::string ZVHLSDownloader::localBaseUrl() const {
    int port = httpServerPort();
    return download::localBaseUrl(port > 0 ? port : download::configuredLocalHlsPort());
}

std::string ZVHLSDownloader::ensureServerBaseUrl() {
    // A local URL is only worth handing out while something serves it.
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(serverMutex_);
        // The check and the start share one lock, so two callers cannot both find the server down
        // and have the second replace the one just started.
        if (!(httpServer_ && httpServer_->isRunning())) startServerLocked();
        // Tested again because the start can fail. The port is read directly, since
        // httpServerPort() would lock serverMutex_ a second time and block for ever.
        if (httpServer_ && httpServer_->isRunning()) port = httpServer_->port();
    }
    // After a failed start the URL still names the configured port, so a returned URL is no proof
    // that a server is running.
    return download::localBaseUrl(port > 0 ? port : download::configuredLocalHlsPort());
}
