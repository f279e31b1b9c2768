/*
 * The constructor installs a full set of lambdas, each of which turns its arguments into one line
 * of text and passes it to record; tests compare the lines from calls. The lambdas hold a raw
 * this, so the recorder must outlive any code that may still call a neighbour, and its destructor
 * installs an empty set in their place. One mutex guards the list, so calls may arrive on several
 * threads.
 */
#pragma once
// For tests: installs neighbours that record every call with its arguments
// and presenter, in order, and hand back plain placeholder screens.
#include <mutex>
#include <string>
#include <vector>

#include "homeui/ZVHomeNeighbours.h"

namespace zvhometest {

class HomeNeighboursRecorder {
public:
    HomeNeighboursRecorder() {
        ZVHomeNeighbours n;
        // Channel c1 at 12.7 with a presenter is logged as "playerForLive c1 12 by presenter": the
        // cast drops the fraction. A missing channel or ID leaves an empty text, so two spaces
        // follow the name.
        n.playerForLive = [this](const ZVLiveInfoWithCurrentEpgPtr& c, double at, const ZVHomeNeighbours::Screen& p) {
            record("playerForLive " + (c && c->liveInfo ? c->liveInfo->channelID.value_or("") : "") + " " +
                   std::to_string(static_cast<long long>(at)) + presenter(p));
            return screen("player");
        };
        // The programme is left out of the line, so two calls that differ only in it look the
        // same.
        n.playerForPlayback = [this](const ZVLiveInfoPtr& c, const ZVEpgPtr&, double start,
                                     const ZVHomeNeighbours::Screen& p) {
            record("playerForPlayback " + (c ? c->channelID.value_or("") : "") + " " +
                   std::to_string(static_cast<long long>(start)) + presenter(p));
            return screen("player");
        };
        n.vodDetailWithProgramId = [this](const std::string& id) {
            record("vodDetail id " + id);
            return screen("vodDetail");
        };
        n.vodDetailWithProgram = [this](const ZVVodInfoPtr& v) {
            record("vodDetail program " + (v ? v->programID.value_or("") : ""));
            return screen("vodDetail");
        };
        n.partnerSiteBrowser = [this](const std::string& url) {
            record("partnerSite " + url);
            return screen("partnerSite");
        };
        // Nothing is returned here, unlike the neighbours above; only the line in the log shows
        // that the call came.
        n.vodColumn = [this](const std::string& id, const ZVHomeNeighbours::Screen& p) {
            record("vodColumn " + id + presenter(p));
        };
        n.liveVcs = [this](const std::string& vcs) { record("liveVcs " + vcs); };
        n.businessBrowser = [this](const std::string& url) {
            record("businessBrowser " + url);
            return screen("businessBrowser");
        };
        n.voicePanel = [this] { record("voicePanel"); };
        ZVHomeNeighbours::install(std::move(n));
    }
    ~HomeNeighboursRecorder() { ZVHomeNeighbours::install({}); }

    // Hands out a copy made under the lock, so a test can walk through it while further calls are
    // being recorded.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    static std::string presenter(const ZVHomeNeighbours::Screen& p) { return p ? " by presenter" : ""; }
    static ZVHomeNeighbours::Screen screen(const std::string& name) {
        return ui::create<ZVHomePlaceholderViewController>(name, "");
    }
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace zvhometest
