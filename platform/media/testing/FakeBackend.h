#pragma once
// A scripted backend for engine tests: each URL plays as scripted, on the main
// run loop's (virtual) clock, and no thread is started. It reports what the
// FFmpeg core reports for the same facts, which the shared contract table checks.
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/media/Session.h"

namespace media {

struct FakeScript {
    double readyAfter = 0;  // seconds from start() to the first frame, as the real core on a virtual clock
    double duration = std::numeric_limits<double>::quiet_NaN();  // NaN: a live window
    // Seekable ranges when ready; empty: [0, duration] when the duration is known.
    std::vector<TimeRange> seekable;
    // A live window moves its seekable range forward with time.
    bool slides = false;
    double stallAt = -1;     // position at which it runs dry until release()
    double endAt = -1;       // position of the end; < 0: the duration when known
    std::string failReason;  // fails with it, at failAt (< 0: at opening)
    double failAt = -1;
    bool hasVideo = true;
    bool hasAudio = true;
    int width = 160;
    int height = 90;
    double frameRate = 25;
};

class FakeBackend final : public Backend, public std::enable_shared_from_this<FakeBackend> {
public:
    // A URL is matched as given, then without its query; unscripted URLs fail
    // at opening as a missing playlist would.
    void script(const std::string& url, FakeScript s);
    std::unique_ptr<Session> createSession(MediaRequest request, SessionEventHandler handler) override;

    // Every request a session was made for, in order.
    const std::vector<MediaRequest>& requests() const { return requests_; }
    // Sessions made and not yet stopped or destroyed.
    size_t liveSessions() const { return live_; }
    // Lets every session of the URL that stalls go on.
    void release(const std::string& url);
    // Makes every open session of the URL fail now.
    void fail(const std::string& url, const std::string& reason);

private:
    friend class FakeSession;
    const FakeScript* find(const std::string& url) const;
    std::map<std::string, FakeScript> scripts_;
    std::vector<MediaRequest> requests_;
    std::vector<class FakeSession*> sessions_;
    size_t live_ = 0;
};

}  // namespace media
