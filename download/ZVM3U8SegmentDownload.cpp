#include "download/ZVM3U8SegmentDownload.h"

#include <algorithm>
#include <chrono>

#include "download/EnginePreferences.h"
#include "download/HlsLocalFiles.h"
#include "download/ZVHLSAnalyse.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"

#include "platform/core/Settings.h"

namespace {
// How long a transfer may wait for its connection or its next bytes before it
// counts as failed (and is retried): an origin that stalls mid-body must not
// hold the programme for ever.
constexpr double kDefaultStallSeconds = 30;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
}  // namespace

std::shared_ptr<ZVM3U8SegmentDownload> ZVM3U8SegmentDownload::initWithUrl(const std::string& url,
                                                                          const std::string& filePath,
                                                                          const std::string& fileName) {
    auto d = std::make_shared<ZVM3U8SegmentDownload>();
    for (char c : url)
        if (c != '\n') d->fileUrl += c;
    d->filePath = filePath;
    d->fileName = fileName;
    return d;
}

std::string ZVM3U8SegmentDownload::destinationPath() const { return core::files::join(filePath, fileName); }

std::string ZVM3U8SegmentDownload::fetchId() const {
    return fetchIdOf(fileUrl, segmentInfoDownload ? segmentInfoDownload->range : std::nullopt);
}

std::string ZVM3U8SegmentDownload::resumeDataKey(const std::string& url) {
    return "com.brenwick.resumeData." + download::sha256Hex(url);
}

void ZVM3U8SegmentDownload::setUserDefaultsResumeData(const std::string& data, const std::string& url) {
    if (url.empty()) return;
    auto& prefs = core::Preferences::shared();
    prefs.setData(resumeDataKey(url), data);
    download::synchronize();
}

std::optional<std::string> ZVM3U8SegmentDownload::getUserDefaultsResumeDataWithUrl(const std::string& url) {
    if (url.empty()) return std::nullopt;
    return core::Preferences::shared().dataForKey(resumeDataKey(url));
}

void ZVM3U8SegmentDownload::removeUserDefaultsResumeDataWithUrl(const std::string& url) {
    if (url.empty()) return;
    auto& prefs = core::Preferences::shared();
    if (!prefs.hasKey(resumeDataKey(url))) return;
    prefs.removeObjectForKey(resumeDataKey(url));
    download::synchronize();
}

void ZVM3U8SegmentDownload::start() {
    if (task_) {
        // A pause or cancel still winding down: go again once it has ended.
        if (task_->stop != Stop::None) startWhenStopped_ = true;
        return;
    }
    launch(false);
}

void ZVM3U8SegmentDownload::startAfterCurrent() {
    if (task_ || !transferThread) return;
    launch(true);
}

void ZVM3U8SegmentDownload::launch(bool behindCurrent) {
    startWhenStopped_ = false;
    auto task = std::make_shared<Task>();
    task->queuedBehind = behindCurrent;
    task_ = task;
    std::string dest = destinationPath();
    std::string url = fileUrl;
    // The record beside the partial file decides; this entry only says a pause stored one.
    if (auto stored = getUserDefaultsResumeDataWithUrl(fetchId())) {
        auto record = net::ResumeRecord::fromData(*stored);
        if (record && record->url == fileUrl)
            core::log::infof("restart_hls_download_with_resumeData:%lld bytes", (long long)record->bytesOnDisk);
    }

    std::weak_ptr<ZVM3U8SegmentDownload> weak = weak_from_this();
    if (!ZVHLSAnalyse::isHttpUrl(url)) {
        net::DownloadResult refused;
        refused.error =
            std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::UnsupportedURL, "scheme refused");
        core::dispatch::main().async([weak, task, refused] {
            if (auto self = weak.lock()) self->onEnded(task, refused);
        });
        return;
    }
    bool continueFinished = continueFinishedFile;
    auto window = segmentInfoDownload ? segmentInfoDownload->range : std::nullopt;
    bool batched = transferThread != nullptr;
    auto chain = chainOk;
    auto lastPost = lastProgressPost ? lastProgressPost : std::make_shared<std::atomic<int64_t>>(0);
    const double stallSeconds =
        std::max(0.1, core::settings::number("download.stallTimeoutSeconds", kDefaultStallSeconds));
    auto job = [stallSeconds, weak, task, url, dest, window, continueFinished, batched, behindCurrent, chain,
                lastPost] {
        if (behindCurrent && (task->cancel->load() || (chain && !chain->load()))) {
            // The one before did not end well (or this was taken back): not begun.
            task->skipped = true;
            net::DownloadResult skipped;
            skipped.error =
                std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::Cancelled, "not begun");
            core::dispatch::main().async([weak, task, skipped] {
                if (auto self = weak.lock()) self->onEnded(task, skipped);
            });
            return;
        }
        net::DownloadOptions options;
        options.resume = true;
        options.timeoutSeconds = stallSeconds;
        options.cancel = task->cancel;
        // The list download makes its finished segments durable in batches.
        options.durable = !batched;
        options.continueExistingFile = continueFinished;
        // The files of a programme go straight to their names: the list
        // download continues any file from its resume point on by Range.
        options.inPlace = batched;
        // A segment of a programme kept in one file is its window of that file.
        options.window = window;
        options.progress = [weak, task, lastPost](int64_t received, int64_t total) {
            task->received = received;
            task->total = total;
            // Reports are coalesced: one at a time on the main queue, about
            // every kProgressInterval; the last bytes go with the end report.
            const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
            if (now - lastPost->load(std::memory_order_relaxed) <
                std::chrono::duration_cast<std::chrono::nanoseconds>(kProgressInterval).count())
                return;
            if (task->progressQueued.exchange(true)) return;
            lastPost->store(now, std::memory_order_relaxed);
            core::dispatch::main().async([weak, task] {
                task->progressQueued = false;
                if (auto self = weak.lock()) self->onProgress(task);
            });
        };
        net::DownloadResult result = net::HttpClient::download(url, dest, options);
        if (chain) chain->store(result.ok);
        core::dispatch::main().async([weak, task, result] {
            auto self = weak.lock();
            if (!self) return;
            // A whole file's last bytes are reported before its end, as they came.
            if (result.ok && task->reported != task->received) self->onProgress(task);
            self->onEnded(task, result);
        });
    };
    if (transferThread) transferThread->post(std::move(job));
    else core::dispatch::global().async(std::move(job));
}

void ZVM3U8SegmentDownload::withdraw() {
    if (!task_ || !task_->queuedBehind || task_->stop != Stop::None) return;
    task_->stop = Stop::Withdraw;
    startWhenStopped_ = false;
    task_->cancel->store(true);
}

void ZVM3U8SegmentDownload::pause() {
    if (!task_ || task_->stop != Stop::None) return;
    task_->stop = Stop::Pause;
    startWhenStopped_ = false;
    task_->cancel->store(true);
}

void ZVM3U8SegmentDownload::cancel() {
    startWhenStopped_ = false;
    if (!task_) {
        resumeData.clear();
        return;
    }
    task_->stop = Stop::Cancel;
    task_->cancel->store(true);
}

void ZVM3U8SegmentDownload::onProgress(const std::shared_ptr<Task>& task) {
    if (task != task_ || task->stop != Stop::None) return;
    int64_t written = task->received;
    int64_t expected = task->total;
    task->reported = written;
    if (expected > 0) totalLengthBytes = expected;
    double progress = expected > 0 ? static_cast<double>(written) / static_cast<double>(expected) : 0.0;
    if (auto d = delegateSegmentDownload.lock()) d->M3U8SegmentDownload(*this, progress, written);
}

void ZVM3U8SegmentDownload::onEnded(const std::shared_ptr<Task>& task, const net::DownloadResult& result) {
    if (task != task_) return;
    task_.reset();
    auto self = shared_from_this();  // the delegate may drop its last reference
    bool httpError = result.status >= 300;
    // Whatever the status (416: the partial already held the whole file; none:
    // a window already whole on disk), a call that ended well left the file.
    bool complete = result.ok;

    if (task->stop == Stop::Cancel) {
        core::log::info("URLSession:didCompleteWithError:cancelled");
        removeUserDefaultsResumeDataWithUrl(fetchId());
        net::HttpClient::discardPartial(destinationPath());
        resumeData.clear();
        if (auto d = delegateSegmentDownload.lock()) d->M3U8SegmentDownloadCancelled(*this);
        return;
    }
    if (task->stop == Stop::Withdraw && !complete) {
        // Taken back before its turn: the bytes it wrote, if any, stay for the next start.
        if (result.resumeRecord && !httpError) {
            resumeData = result.resumeRecord->toData();
            setUserDefaultsResumeData(resumeData, fetchId());
        }
        if (startWhenStopped_) start();
        return;
    }
    if (task->skipped && task->stop == Stop::None) {
        // Not begun because the one before failed: as if never started.
        if (startWhenStopped_) start();
        return;
    }
    if (task->stop == Stop::Pause && !complete) {
        core::log::info("URLSession:didCompleteWithError:paused");
        if (result.resumeRecord && !httpError) {
            resumeData = result.resumeRecord->toData();
            setUserDefaultsResumeData(resumeData, fetchId());
        } else {
            removeUserDefaultsResumeDataWithUrl(fetchId());
        }
        if (startWhenStopped_) start();
        return;
    }
    if (complete) {
        core::log::info("URLSession:didFinishDownloadingToURL");
        removeUserDefaultsResumeDataWithUrl(fetchId());
        resumeData.clear();
        totalLengthBytes = result.bytes;
        if (auto d = delegateSegmentDownload.lock()) d->M3U8SegmentDownloadFinished(*this);
        return;
    }
    long code = result.error ? result.error->code : 0;
    core::log::infof("URLSession:didCompleteWithError:%ld status %d", code, result.status);
    lastFailure = result.status >= 300 ? "HTTP " + std::to_string(result.status)
                  : result.error       ? result.error->localizedDescription
                                       : "no reply";
    // A transfer cut mid-way keeps what arrived, so a retry continues by Range;
    // an error page is never kept as the start of a segment.
    if (result.resumeRecord && !httpError) {
        resumeData = result.resumeRecord->toData();
        setUserDefaultsResumeData(resumeData, fetchId());
    } else {
        removeUserDefaultsResumeDataWithUrl(fetchId());
        net::HttpClient::discardPartial(destinationPath());
    }
    if (auto d = delegateSegmentDownload.lock()) d->M3U8SegmentDownloadFailed(*this);
}
