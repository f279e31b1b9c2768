#pragma once
// The live player: a player, its current item with observed properties, and
// the layer view that shows it. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Session.h"
#include "platform/media/VideoSurface.h"

namespace media {

class LivePlayer;

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    enum Status { StatusUnknown = 0, StatusReadyToPlay = 1, StatusFailed = 2 };

    static std::shared_ptr<PlayerItem> create(std::string url);
    ~PlayerItem();

    // The asset's absolute URL, as given.
    const std::string& url() const { return url_; }
    // The appendix carried to nested requests of the URL's origin.
    void setNestedRequestQuery(std::string q) { nestedQuery_ = std::move(q); }
    const std::string& nestedRequestQuery() const { return nestedQuery_; }

    int status() const;
    std::string error() const;
    std::vector<TimeRange> seekableTimeRanges() const;
    bool playbackBufferEmpty() const;
    bool playbackBufferFull() const;
    bool playbackLikelyToKeepUp() const;
    double currentTime() const;
    double duration() const;

    // An observation lasts as long as its token and never outlives the item.
    class Observation {
    public:
        ~Observation();
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;

    private:
        friend class PlayerItem;
        Observation(std::weak_ptr<PlayerItem> item, uint64_t id) : item_(std::move(item)), id_(id) {}
        std::weak_ptr<PlayerItem> item_;
        uint64_t id_;
    };
    using Observer = std::function<void(PlayerItem& item, const std::string& keyPath)>;
    // Key paths: "status", "seekableTimeRanges", "playbackBufferEmpty",
    // "playbackBufferFull", "playbackLikelyToKeepUp". The current value is
    // reported at once, before this returns.
    [[nodiscard]] std::unique_ptr<Observation> observe(const std::string& keyPath, Observer observer);
    size_t observationCount() const { return observers_.size(); }

private:
    friend class LivePlayer;
    explicit PlayerItem(std::string url) : url_(std::move(url)) {}
    void attach(const std::shared_ptr<Backend>& backend, VideoOutputs outputs);
    void detach();
    void onEvent(const SessionEvent& e);
    void notifyChanges(const SessionSnapshot& before, const SessionSnapshot& after);
    SessionSnapshot current() const;

    std::string url_;
    std::string nestedQuery_;
    std::unique_ptr<Session> session_;
    SessionSnapshot last_;  // the latest report
    bool failed_ = false;
    std::string error_;
    struct Entry {
        std::string keyPath;
        std::shared_ptr<Observer> observer;
    };
    std::map<uint64_t, Entry> observers_;
    uint64_t nextId_ = 1;
    LivePlayer* player_ = nullptr;
};

class LivePlayer : public std::enable_shared_from_this<LivePlayer> {
public:
    static std::shared_ptr<LivePlayer> create(std::shared_ptr<PlayerItem> item = nullptr);
    ~LivePlayer();

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
    // The old item's playback stops; the new one opens.
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item);
    void play();
    void pause();
    double rate() const { return rate_; }
    std::string error() const;
    // Whole seconds, truncated.
    void seekToTime(double seconds);
    double currentTime() const;
    void setAllowsExternalPlayback(bool v) { allowsExternalPlayback_ = v; }
    bool allowsExternalPlayback() const { return allowsExternalPlayback_; }

    const std::shared_ptr<VideoSurface>& surface() const { return surface_; }
    void setProbe(std::shared_ptr<ProbeVideoSink> probe);
    // Null: Backend::current().
    void setBackend(std::shared_ptr<Backend> b) { backend_ = std::move(b); }

private:
    LivePlayer() = default;
    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<VideoSurface> surface_ = std::make_shared<VideoSurface>();
    std::shared_ptr<ProbeVideoSink> probe_;
    std::shared_ptr<Backend> backend_;
    double rate_ = 0;
    bool allowsExternalPlayback_ = true;
};

// Shows a player's picture. Gravity names are the ones the screens compare.
class PlayerLayerView : public VideoSurfaceView {
public:
    static constexpr const char* kResizeAspect = "AVLayerVideoGravityResizeAspect";
    static constexpr const char* kResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
    std::string className() const override { return "PlayerLayerView"; }
    void setPlayer(std::shared_ptr<LivePlayer> player);
    const std::shared_ptr<LivePlayer>& player() const { return player_; }
    void setVideoGravity(const std::string& gravity);
    const std::string& videoGravity() const { return gravity_; }

private:
    std::shared_ptr<LivePlayer> player_;
    std::string gravity_ = kResizeAspect;
};

// The process's audio session: records the category asked for.
class AudioSession {
public:
    static AudioSession& shared();
    void setCategory(const std::string& category) { category_ = category; }
    const std::string& category() const { return category_; }

private:
    std::string category_;
};

}  // namespace media
