#pragma once
// Where decoded sound goes: S16, 2 channels, 48 kHz, as a device takes it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace media {

// The process-wide output volume (platform/media/VolumeView.h), 0 to 1.
double outputVolume();

class AudioSink {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    virtual ~AudioSink() = default;
    int rate() const { return kRate; }
    int channels() const { return kChannels; }
    // Interleaved S16 sample frames, written when their time has come.
    virtual void write(const int16_t* samples, size_t frames) = 0;
    // Sample frames played (consumed) so far.
    virtual int64_t playedFrames() const = 0;
    virtual void setPaused(bool paused) { (void)paused; }
    virtual void flush() {}
    void setGain(double g) { gain_ = g < 0 ? 0 : (g > 1 ? 1 : g); }
    // The sink's own gain times the output volume.
    double gain() const { return gain_ * outputVolume(); }

    // The sink the setting "media.audioOutput" asks for: "device" opens an SDL
    // device when one is there; anything else, or no device, is silent. A
    // device is looked for once a run: after a search that found none, every
    // later sink is silent at once, and the absence is logged that once.
    static std::unique_ptr<AudioSink> makeDefault();
    // Forgets an earlier search that found no device (tests).
    static void forgetDeviceSearch();

private:
    std::atomic<double> gain_{1.0};
};

// Takes the samples a device would, and plays nothing. The presenter hands it
// each buffer at its time, so what it has consumed is what a device would
// have played.
class SilentAudioSink final : public AudioSink {
public:
    void write(const int16_t* samples, size_t frames) override;
    int64_t playedFrames() const override { return played_.load(); }
    void flush() override {}

private:
    std::atomic<int64_t> played_{0};
    std::atomic<int64_t> checksum_{0};  // keeps the samples read, as a device would
};

// An SDL2 audio device fed by queueing.
class SdlAudioSink final : public AudioSink {
public:
    // nullptr when SDL opens no device.
    static std::unique_ptr<SdlAudioSink> open();
    ~SdlAudioSink() override;
    void write(const int16_t* samples, size_t frames) override;
    int64_t playedFrames() const override;
    void setPaused(bool paused) override;
    void flush() override;

private:
    SdlAudioSink() = default;
    uint32_t device_ = 0;
    std::atomic<int64_t> queued_{0};
};

}  // namespace media
