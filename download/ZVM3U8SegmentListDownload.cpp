/*
 * Moves a programme's files between three lists: pending, finished and, for VOD, the holes whose
 * tries are spent. A start fills the pending list and begins its front; a finished report moves
 * that segment on and tops up the transfers queued behind the new front. A failed front segment is
 * tried again after a growing delay before it is given up. A VOD programme gets its local playlist
 * once at the end, a live one after each segment. Finished files go through checkpoint() before
 * the preferences that rely on them are flushed.
 */
#include "download/ZVM3U8SegmentListDownload.h"

#include <algorithm>
#include <set>

#include "download/EnginePreferences.h"
#include "download/ZVHLSAnalyse.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace {
// Number 7 gives "id7.ts", or "id7.m4s" for a segment with an initialisation section. The name
// follows from the number alone, so a later run over the same list finds its files again.
std::string segmentFileName(long number, bool fragmented = false) {
    return "id" + std::to_string(number) + (fragmented ? ".m4s" : ".ts");
}
// Transfers queued behind the current one: enough to ride out a checkpoint,
// few enough that memory stays the same for any length of programme.
constexpr size_t kQueuedAhead = 64;
}  // namespace

// A null list becomes an empty one, so the methods that walk segmentList without a check have
// something to walk.
std::shared_ptr<ZVM3U8SegmentListDownload> ZVM3U8SegmentListDownload::initWithSegmentList(ZVM3U8SegmentListPtr list) {
    auto d = std::make_shared<ZVM3U8SegmentListDownload>();
    d->segmentList = list ? std::move(list) : ZVM3U8SegmentList::initWithSegments({});
    d->localBaseUrl = download::localBaseUrl(download::configuredLocalHlsPort());
    return d;
}

// ---- preferences ------------------------------------------------------------

std::string ZVM3U8SegmentListDownload::resumePointKey(const std::string& videoId) {
    return "com.brenwick.resumePoint." + videoId;
}

// An empty video id has no entry of its own: the prefix alone is no key.
void ZVM3U8SegmentListDownload::setUserDefaultsSegmentUrl(const std::string& url, const std::string& videoId) {
    if (videoId.empty()) return;
    // Changes with every segment: written with the engine's next flush.
    download::storeDeferred([&](core::Preferences& prefs) { prefs.setString(resumePointKey(videoId), url); });
}

std::optional<std::string> ZVM3U8SegmentListDownload::getUserDefaultsSegmentUrlWithVideoId(const std::string& videoId) {
    if (videoId.empty()) return std::nullopt;
    return core::Preferences::shared().stringForKey(resumePointKey(videoId));
}

void ZVM3U8SegmentListDownload::removeUserDefaultsSegmentUrlWithVideoId(const std::string& videoId) {
    if (videoId.empty()) return;
    auto& prefs = core::Preferences::shared();
    // An absent entry costs no synchronize. A removal is synchronized at once, while the setter
    // waits for the next flush.
    if (!prefs.hasKey(resumePointKey(videoId))) return;
    prefs.removeObjectForKey(resumePointKey(videoId));
    download::synchronize();
}

std::optional<std::string> ZVM3U8SegmentListDownload::getFolderPathWithVideoId(const std::string& videoId,
                                                                               core::ErrorPtr* error) {
    return download::ensureVideoFolder(videoId, error);
}

// ---- state ------------------------------------------------------------------

void ZVM3U8SegmentListDownload::setStateSegmentListDownload(long state) {
    // Stored first, so a delegate that reads the state back in its callback gets the new value.
    // Setting the same state again is reported too.
    state_ = state;
    if (auto d = delegateSegmentListDownload.lock()) d->M3U8SegmentListDownload_downloadStateChange(*this, state);
}

// Ties a segment to this list. The delegate is weak, so ownership runs one way, from list to
// segment; shared_from_this needs the list itself to be held by a shared_ptr. The segments share
// one transfer thread, made at first use, one chain flag and one progress time. Returns nullptr
// when the folder cannot be had, and callers then leave the segment out.
ZVM3U8SegmentDownloadPtr ZVM3U8SegmentListDownload::makeSegmentDownload(const ZVM3U8SegmentInfoPtr& segment,
                                                                        const std::string& fileName) {
    core::ErrorPtr error;
    auto folder = getFolderPathWithVideoId(vid, &error);
    if (!folder) {
        core::log::errorf("segment left out, no folder: %s", error ? error->localizedDescription.c_str() : "");
        return nullptr;
    }
    auto d = ZVM3U8SegmentDownload::initWithUrl(segment->url, *folder, fileName);
    d->segmentInfoDownload = segment;
    d->delegateSegmentDownload = std::weak_ptr<ZVM3U8SegmentDownloadDelegate>(shared_from_this());
    if (!transfers_) transfers_ = std::make_shared<download::TransferThread>();
    d->transferThread = transfers_;
    d->chainOk = chainOk_;
    d->lastProgressPost = lastProgressPost_;
    return d;
}

// Begins the front segment, or leaves it running if it already began as a queued transfer, since
// start() does nothing while a transfer is set. The same holds for the ones behind it, so a call
// after each finished segment only tops the queue up.
void ZVM3U8SegmentListDownload::startCurrent() {
    if (arrmSegmentToDownload.empty()) return;
    // Registered once, at the first start, so that finished files reach the disk before a
    // preferences flush. The weak pointer keeps the registration from holding the list alive.
    if (!flushGuard_) {
        std::weak_ptr<ZVM3U8SegmentListDownload> weak = weak_from_this();
        flushGuard_ = download::addBeforeFlush([weak] {
            if (auto self = weak.lock()) self->checkpoint();
        });
    }
    auto& current = arrmSegmentToDownload.front();
    current->start();
    isDownloading = true;
    // Past a hole the resume point stays at the hole.
    setUserDefaultsSegmentUrl(missing_.empty() ? current->fetchId() : missing_.front()->fetchId(), vid);
    // The next ones wait on the transfer thread, each to begin as the one
    // before ends, so the transfers go on while this thread is busy (a
    // checkpoint waits for the disk).
    size_t queued = std::min(arrmSegmentToDownload.size(), kQueuedAhead + 1);
    // With 200 pending, queued is 65 and indexes 1 to 64 wait behind the current one; with a
    // single one pending the loop does not run.
    for (size_t i = 1; i < queued; ++i) arrmSegmentToDownload[i]->startAfterCurrent();
}

// The front is left to the caller, which pauses it. The first 65 entries are enough to look at,
// because startCurrent queues no further and a pending segment only moves towards the front.
void ZVM3U8SegmentListDownload::withdrawQueued() {
    size_t queued = std::min(arrmSegmentToDownload.size(), kQueuedAhead + 1);
    for (size_t i = 1; i < queued; ++i) arrmSegmentToDownload[i]->withdraw();
}

// Unlike a withdrawal, a cancel keeps no partial bytes. Segments without a transfer are passed
// over.
void ZVM3U8SegmentListDownload::cancelQueued() {
    size_t queued = std::min(arrmSegmentToDownload.size(), kQueuedAhead + 1);
    for (size_t i = 1; i < queued; ++i)
        if (arrmSegmentToDownload[i]->hasTask()) arrmSegmentToDownload[i]->cancel();
}

// The time is taken even when there is nothing to flush, so checkpointIfDue measures from the last
// call, not from the last real flush.
void ZVM3U8SegmentListDownload::checkpoint() {
    lastCheckpoint_ = core::RunLoop::main().clock()->monotonic();
    if (notDurable_.empty()) return;
    if (!net::HttpClient::syncFiles(notDurable_)) core::log::error("segment files not flushed");
    notDurable_.clear();
}

// Spreads the cost of waiting for the disk: segments that finish within one interval of the last
// checkpoint are flushed together.
void ZVM3U8SegmentListDownload::checkpointIfDue() {
    if (core::RunLoop::main().clock()->monotonic() - lastCheckpoint_ >= download::kPreferencesFlushInterval)
        checkpoint();
}

// Does its work once in the life of the list, at the first live start or the first re-analysis,
// whichever comes first. The number moves on only when a download was made, so a segment left out
// leaves no gap in the names.
void ZVM3U8SegmentListDownload::queueInitialLiveSegments() {
    if (liveStarted_) return;
    liveStarted_ = true;
    for (const auto& segment : segmentList->segments) {
        if (auto d = makeSegmentDownload(segment, segmentFileName(indexLiveTSCurrent))) {
            arrmSegmentToDownload.push_back(d);
            ++indexLiveTSCurrent;
        }
    }
}

// With segments still pending, as after a pause, this goes straight to startCurrent. Otherwise the
// pending list is filled first: from the whole programme, from the holes of the last run, or from
// the initial live segments.
void ZVM3U8SegmentListDownload::startDownloadVideo() {
    if (arrmSegmentToDownload.empty()) {
        if (typeHLSDownload == ZVHLSDownloadTypeVod && arrmSegmentDownloaded.empty()) {
            auto resumePoint = getUserDefaultsSegmentUrlWithVideoId(vid);
            bool resumed = false;
            long i = 0;
            // Keys and initialisation sections are files of the programme
            // too, fetched before the first segment that needs them.
            std::vector<std::pair<ZVM3U8SegmentInfoPtr, std::string>> plan;
            // A section may be a window of the programme's one file.
            auto aux = [&](const std::string& url, const std::optional<net::ByteWindow>& range, const char* stem,
                           const char* ext) {
                const std::string id = fetchIdOf(url, range);
                // The id is compared, not the URL: two sections that are different windows of one
                // file get a local file each, while a key shared by many segments is fetched once.
                if (url.empty() || auxNames_.count(id)) return;
                // One counter serves both kinds, so a first section and a first key become
                // init0.mp4 and key1.key.
                std::string name = stem + std::to_string(auxNames_.size()) + ext;
                auxNames_[id] = name;
                // Index -1 marks a file that is no playlist entry; finishedEntries skips it by
                // that sign.
                auto info = std::make_shared<ZVM3U8SegmentInfo>(-1, 0.0, url);
                info->range = range;
                plan.emplace_back(std::move(info), name);
            };
            for (const auto& segment : segmentList->segments) {
                aux(segment->mapUrl, segment->mapRange, "init", ".mp4");
                aux(segment->keyUrl, std::nullopt, "key", ".key");
                // i counts segments only. Two segments that share one section and one key give the
                // order init0.mp4, key1.key, id0.m4s, id1.m4s.
                plan.emplace_back(segment, segmentFileName(i++, !segment->mapUrl.empty()));
            }
            // Downloads gather as pending until the resume point turns up. Those gathered so far
            // then move to the finished list, and the resume segment becomes the first pending
            // one. Without a match everything stays pending and is fetched from the first file.
            for (const auto& [segment, name] : plan) {
                auto d = makeSegmentDownload(segment, name);
                if (!d) continue;
                if (resumePoint && d->fetchId() == *resumePoint) {
                    core::log::infof("startDownloadVideo_WithResumeSegmentUrl:%s",
                                     ZVHLSAnalyse::redactUrl(*resumePoint).c_str());
                    // Done in an earlier run: their bytes count from the disk.
                    for (const auto& done : arrmSegmentToDownload)
                        done->totalLengthBytes = core::files::fileSize(done->destinationPath()).value_or(0);
                    arrmSegmentDownloaded.insert(arrmSegmentDownloaded.end(), arrmSegmentToDownload.begin(),
                                                 arrmSegmentToDownload.end());
                    arrmSegmentToDownload.clear();
                    resumed = true;
                }
                arrmSegmentToDownload.push_back(d);
            }
            // Segments from the resume point on may have finished after the
            // last checkpoint: their files are checked by Range, not fetched anew.
            if (resumed)
                for (const auto& d : arrmSegmentToDownload) d->continueFinishedFile = true;
        } else if (!missing_.empty()) {
            // The segments still missing after the last run, in their order.
            arrmSegmentToDownload = std::move(missing_);
            // A moved-from vector has no promised content, and startCurrent reads missing_ to
            // choose the resume point, so it is emptied explicitly.
            missing_.clear();
        } else if (typeHLSDownload == ZVHLSDownloadTypeLive) {
            // Only the first start names files from the list; later ones come from
            // re-analyses, so file numbers never repeat.
            queueInitialLiveSegments();
        }
    }
    // A new start gives the front segment its full number of tries again.
    retries_ = 0;
    startCurrent();
}

// Pause, cancel, stop and shutdown call this first, so that a waiting retry cannot start the
// segment again behind their back. Without a timer it does nothing.
void ZVM3U8SegmentListDownload::cancelRetry() {
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_.reset();
}

// The flush comes before the empty check, so files finished earlier reach the disk even when
// nothing is pending. The pending list stays as it is, and the next startDownloadVideo goes on
// with it.
void ZVM3U8SegmentListDownload::pauseDownloadVideo() {
    cancelRetry();
    checkpoint();
    if (arrmSegmentToDownload.empty()) return;
    arrmSegmentToDownload.front()->pause();
    withdrawQueued();
    isDownloading = false;
}

void ZVM3U8SegmentListDownload::cancelDownloadVideo() {
    cancelRetry();
    notDurable_.clear();  // the files go
    if (arrmSegmentToDownload.empty()) return;
    arrmSegmentToDownload.front()->cancel();
    cancelQueued();
    isDownloading = false;
    // With no resume point left, a new list object for this programme begins at its first file.
    removeUserDefaultsSegmentUrlWithVideoId(vid);
}

void ZVM3U8SegmentListDownload::cancelDownloadVideoAndRemoveFolder() {
    // Set before the cancel, so that the report of the ended transfer finds it and removes the
    // folder a second time.
    removeFolderWhenCancelled_ = true;
    cancelDownloadVideo();
    download::removeVideoFolder(vid);
}

void ZVM3U8SegmentListDownload::M3U8SegmentDownloadCancelled(ZVM3U8SegmentDownload& /*download*/) {
    if (removeFolderWhenCancelled_) download::removeVideoFolder(vid);
}

// Ends a recording but keeps what it has: running and queued transfers are cancelled, the finished
// files flushed, and the playlist written from them.
void ZVM3U8SegmentListDownload::stopDownloadVideo() {
    if (typeHLSDownload != ZVHLSDownloadTypeLive) return;
    cancelRetry();
    if (!arrmSegmentToDownload.empty()) arrmSegmentToDownload.front()->cancel();
    cancelQueued();
    isDownloading = false;
    checkpoint();
    createLocalM3U8File();
}

void ZVM3U8SegmentListDownload::addSegmentToDownload(const ZVM3U8SegmentListPtr& list) {
    if (!list) return;
    // Comes first, so that the initial segments take the lowest file numbers and count as known
    // below.
    queueInitialLiveSegments();
    std::set<std::string> known;
    for (const auto& d : arrmSegmentToDownload) known.insert(d->fileUrl);
    for (const auto& d : arrmSegmentDownloaded) known.insert(d->fileUrl);
    bool nothingWasPending = arrmSegmentToDownload.empty();
    long added = 0;
    for (const auto& segment : list->segments) {
        // The probe is never started. It puts the URL through the same clean-up as the stored
        // fileUrl values, so that the two compare alike.
        auto probe = ZVM3U8SegmentDownload::initWithUrl(segment->url, {}, {});
        // insert reports false for a URL already in the set, which covers segments seen before as
        // well as repeats within the new list.
        if (!known.insert(probe->fileUrl).second) continue;
        auto d = makeSegmentDownload(segment, segmentFileName(indexLiveTSCurrent));
        if (!d) continue;
        arrmSegmentToDownload.push_back(d);
        segmentList->segments.push_back(segment);
        ++indexLiveTSCurrent;
        ++added;
    }
    core::log::infof("addSegmentToDownload_countNeedAdd:%ld arrmSegmentToDownload_count:%ld", added,
                     static_cast<long>(arrmSegmentToDownload.size()));
    // A queue that had run dry has no finished report to come that would begin the next segment,
    // so it is started here. Otherwise the new ones wait their turn behind those pending.
    if (nothingWasPending && !arrmSegmentToDownload.empty()) {
        retries_ = 0;
        startCurrent();
    }
}

// ---- local playlists --------------------------------------------------------

std::vector<download::LocalPlaylistEntry> ZVM3U8SegmentListDownload::finishedEntries() const {
    std::vector<download::LocalPlaylistEntry> entries;
    entries.reserve(arrmSegmentDownloaded.size());
    // Gives the local name a key or section was planned under, or an empty string when the segment
    // has none.
    auto auxName = [&](const std::string& url, const std::optional<net::ByteWindow>& range = std::nullopt) {
        auto it = auxNames_.find(fetchIdOf(url, range));
        return url.empty() || it == auxNames_.end() ? std::string() : it->second;
    };
    for (const auto& d : arrmSegmentDownloaded) {
        const auto& info = d->segmentInfoDownload;
        if (info && info->index < 0) continue;  // a key or a section, no entry of its own
        download::LocalPlaylistEntry e{info ? info->duration : 0.0, d->fileName};
        if (info) {
            e.mapFile = auxName(info->mapUrl, info->mapRange);
            e.keyFile = auxName(info->keyUrl);
            if (!e.keyFile.empty()) e.keyIV = info->keyIV;
            e.audio = info->audio;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Returns false when the folder or a write fails. Entries come from the finished list alone, so
// pending segments and holes do not appear.
bool ZVM3U8SegmentListDownload::createLocalM3U8File() {
    if (!segmentList) return false;
    auto folder = getFolderPathWithVideoId(vid, nullptr);
    if (!folder) return false;
    auto entries = finishedEntries();
    // Without audio segments movie.m3u8 is the media playlist itself; with them it becomes the
    // master over two separate playlists.
    if (std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.audio; })) {
        std::string text = download::movieM3U8Text(localBaseUrl, vid, entries);
        return core::files::writeFileAtomic(core::files::join(*folder, "movie.m3u8"), text);
    }
    // The sound is a playlist of its own, as it was at the source.
    std::vector<download::LocalPlaylistEntry> pictures, sound;
    for (auto& e : entries) (e.audio ? sound : pictures).push_back(std::move(e));
    // The && chain stops at the first failed write, so the master is written last and only when
    // both media playlists are in place.
    return core::files::writeFileAtomic(core::files::join(*folder, download::kVideoPlaylist),
                                        download::movieM3U8Text(localBaseUrl, vid, pictures)) &&
           core::files::writeFileAtomic(core::files::join(*folder, download::kAudioPlaylist),
                                        download::movieM3U8Text(localBaseUrl, vid, sound)) &&
           core::files::writeFileAtomic(core::files::join(*folder, "movie.m3u8"),
                                        download::masterM3U8Text(localBaseUrl, vid));
}

// The URL is returned even when nothing could be written; the caller cannot tell the difference
// from the result.
std::string ZVM3U8SegmentListDownload::createLocalLiveM3U8File() {
    std::string liveUrl = download::localFileUrl(localBaseUrl, vid, "live.m3u8");
    auto folder = getFolderPathWithVideoId(vid, nullptr);
    if (!folder) return liveUrl;
    std::string text = download::liveM3U8Text(localBaseUrl, vid, finishedEntries());
    bool ok = core::files::writeFileAtomic(core::files::join(*folder, "live.m3u8"), text);
    core::log::infof("live_m3u8_write_sucess:%d", ok ? 1 : 0);
    createLocalM3U8File();
    return liveUrl;
}

// ---- segment reports --------------------------------------------------------

void ZVM3U8SegmentListDownload::M3U8SegmentDownloadFinished(ZVM3U8SegmentDownload& download) {
    // Holds the list for the whole call, since a delegate may drop the last outside reference to
    // it.
    auto self = shared_from_this();
    auto it = std::find_if(arrmSegmentToDownload.begin(), arrmSegmentToDownload.end(),
                           [&](const ZVM3U8SegmentDownloadPtr& d) { return d.get() == &download; });
    if (it == arrmSegmentToDownload.end()) return;
    // Keeps the segment alive across the erase, as the list may hold the only other reference and
    // `download` refers to the same object.
    ZVM3U8SegmentDownloadPtr finished = *it;
    arrmSegmentToDownload.erase(it);
    arrmSegmentDownloaded.push_back(finished);
    if (typeHLSDownload == ZVHLSDownloadTypeVod) {
        // A hole filled on a later try takes its place in the programme.
        auto indexOf = [](const ZVM3U8SegmentDownloadPtr& d) {
            return d->segmentInfoDownload ? d->segmentInfoDownload->index : 0;
        };
        // Walks the new arrival back past higher indexes: 0, 1, 3 with 2 arriving becomes 0, 1, 2,
        // 3. Equal indexes keep their order of arrival. A key or section, at -1, moves ahead of
        // the segments, which does not matter because finishedEntries leaves it out.
        for (size_t i = arrmSegmentDownloaded.size() - 1;
             i > 0 && indexOf(arrmSegmentDownloaded[i - 1]) > indexOf(arrmSegmentDownloaded[i]); --i)
            std::swap(arrmSegmentDownloaded[i - 1], arrmSegmentDownloaded[i]);
    }
    // The count belongs to the segment in hand, so the next one begins with no retry used.
    retries_ = 0;
    notDurable_.push_back(finished->destinationPath());
    checkpointIfDue();

    if (typeHLSDownload == ZVHLSDownloadTypeVod) {
        // The last pending file is in but holes remain, so the run ends as failed and no playlist
        // is written.
        if (arrmSegmentToDownload.empty() && !missing_.empty()) {
            endFailed();
        } else if (arrmSegmentToDownload.empty()) {
            // Files are flushed first, then the playlist is written, and the resume point goes
            // last, so a run cut off in between can still resume.
            checkpoint();
            createLocalM3U8File();
            isDownloading = false;
            // The finished programme's lists, state and resume point in one write.
            download::PreferenceBatch batch;
            if (auto d = delegateSegmentListDownload.lock()) d->M3U8SegmentListDownloadFinished(*this);
            removeUserDefaultsSegmentUrlWithVideoId(vid);
        } else if (isDownloading) {
            startCurrent();
        }
        return;
    }
    // The next transfers are set going before the playlists are written. A live programme has no
    // known last segment, so its playlists are written again after each one.
    if (!arrmSegmentToDownload.empty() && isDownloading) startCurrent();
    std::string liveUrl = createLocalLiveM3U8File();
    // Reported once, when the finished count first reaches the live window.
    if (!liveReadyReported_ && arrmSegmentDownloaded.size() >= download::kLiveWindow) {
        liveReadyReported_ = true;
        if (auto d = delegateSegmentListDownload.lock())
            d->M3U8SegmentListDownload_localLiveUrlIsReadyToPlay(*this, liveUrl);
    }
}

void ZVM3U8SegmentListDownload::M3U8SegmentDownloadFailed(ZVM3U8SegmentDownload& download) {
    auto self = shared_from_this();
    // Only the front segment is retried or given up. A report for another one, or one that arrives
    // after a pause or cancel, changes nothing.
    if (arrmSegmentToDownload.empty() || arrmSegmentToDownload.front().get() != &download) return;
    if (!isDownloading) return;
    if (retries_ < maxSegmentRetries) {
        // With maxSegmentRetries at 3, retries_ of 0, 1 and 2 gives 1, 2 and 4 seconds; the fourth
        // failure finds retries_ at 3 and gives the segment up.
        double delay = static_cast<double>(1 << retries_);
        ++retries_;
        std::weak_ptr<ZVM3U8SegmentListDownload> weak = self;
        // Only compared by address, never dereferenced, so it may outlive its object. If another
        // segment is at the front when the timer fires, the retry is dropped.
        ZVM3U8SegmentDownload* expected = &download;
        cancelRetry();
        retryTimer_ = core::RunLoop::main().schedule(delay, false, [weak, expected](core::Timer&) {
            auto list = weak.lock();
            if (!list || !list->isDownloading || list->arrmSegmentToDownload.empty() ||
                list->arrmSegmentToDownload.front().get() != expected)
                return;
            list->retryTimer_.reset();
            // Starts this segment alone; the ones behind it are queued again by the startCurrent
            // that follows its success.
            list->arrmSegmentToDownload.front()->start();
        });
        return;
    }
    retries_ = 0;
    ZVM3U8SegmentDownloadPtr failed = arrmSegmentToDownload.front();
    core::log::errorf("segment %lld of %s not fetched after %d tries: %s",
                      static_cast<long long>(failed->segmentInfoDownload ? failed->segmentInfoDownload->index : -1),
                      vid.c_str(), maxSegmentRetries + 1, failed->lastFailure.c_str());
    // A live programme skips this branch: its failed segment stays at the front, and the next
    // start tries it first.
    if (typeHLSDownload == ZVHLSDownloadTypeVod) {
        // A hole does not stop the programme: the segments after it are
        // fetched, and it ends as failed with everything else kept.
        arrmSegmentToDownload.erase(arrmSegmentToDownload.begin());
        // Segments are given up from the front of the pending list, which is what keeps missing_
        // in its order.
        missing_.push_back(failed);
        if (!arrmSegmentToDownload.empty()) {
            startCurrent();
            return;
        }
    }
    endFailed();
}

// The delegate is told last, with isDownloading already cleared and the files flushed, so a start
// made from its callback is not undone here.
void ZVM3U8SegmentListDownload::endFailed() {
    isDownloading = false;
    checkpoint();
    // The next run (also after a restart) goes on from the first hole; the
    // files after it are checked by Range, not fetched anew.
    if (!missing_.empty()) setUserDefaultsSegmentUrl(missing_.front()->fetchId(), vid);
    if (auto d = delegateSegmentListDownload.lock()) d->M3U8SegmentListDownloadFailed(*this);
}

// Transfers are told to stop before the thread is shut down, so that the join has no whole segment
// to wait for.
void ZVM3U8SegmentListDownload::shutdown() {
    cancelRetry();
    if (!arrmSegmentToDownload.empty()) arrmSegmentToDownload.front()->pause();
    withdrawQueued();
    isDownloading = false;
    if (transfers_) transfers_->shutdown();
}

void ZVM3U8SegmentListDownload::M3U8SegmentDownload(ZVM3U8SegmentDownload& /*download*/, double progress,
                                                    int64_t totalBytesWritten) {
    size_t n = segmentList ? segmentList->count() : 0;
    if (n == 0) return;
    // The segment in hand is still in the pending list and counts as not done; its part comes in
    // through progress. Holes count as not done too.
    size_t r = arrmSegmentToDownload.size() + missing_.size();
    int64_t bytes = totalBytesWritten;
    for (const auto& d : arrmSegmentDownloaded) bytes += d->totalLengthBytes;
    // Pending keys and sections can make r larger than n, and min keeps the unsigned subtraction
    // from wrapping. With n 10, r 4 and progress 0.5, done is 0.6 and overall 0.05 + 0.6 = 0.65.
    float done = static_cast<float>(n - std::min(r, n)) / static_cast<float>(n);
    double overall = progress / static_cast<double>(n) + static_cast<double>(done);
    if (auto d = delegateSegmentListDownload.lock()) d->M3U8SegmentListDownload_Progress(*this, overall, bytes);
}
