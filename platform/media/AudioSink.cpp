#include "platform/media/AudioSink.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace media {

namespace {
// The driver (SDL_AUDIODRIVER, or SDL's own choice) whose search found no
// device; another driver is searched afresh.
std::mutex searchMutex;
std::optional<std::string> searchedInVain;

std::string audioDriverAsked() {
    const char* d = std::getenv("SDL_AUDIODRIVER");
    return d ? d : "";
}

// The sound library's own complaints (one per device it tries) say nothing a
// person needs: that no device opened is logged once, below.
extern "C" void dropSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

void quietSoundLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
            set(&dropSoundLibraryError);
        // Kept loaded: the handler must stay where the library finds it.
    });
}
}  // namespace

std::unique_ptr<AudioSink> AudioSink::makeDefault() {
    if (core::settings::text("media.audioOutput", "silent") == "device") {
        const std::string driver = audioDriverAsked();
        {
            std::lock_guard lock(searchMutex);
            if (searchedInVain == driver) return std::make_unique<SilentAudioSink>();
        }
        quietSoundLibrary();
        if (auto sdl = SdlAudioSink::open()) return sdl;
        bool first = false;
        {
            std::lock_guard lock(searchMutex);
            first = searchedInVain != driver;
            searchedInVain = driver;
        }
        if (first) core::log::warning("media: no audio device opened, playing silently");
    }
    return std::make_unique<SilentAudioSink>();
}

void AudioSink::forgetDeviceSearch() {
    std::lock_guard lock(searchMutex);
    searchedInVain.reset();
}

void SilentAudioSink::write(const int16_t* samples, size_t frames) {
    int64_t sum = 0;
    for (size_t i = 0; i < frames * kChannels; ++i) sum += samples[i];
    checksum_ += sum;
    played_ += static_cast<int64_t>(frames);
}

namespace {
std::mutex sdlMutex;
int sdlUsers = 0;

// Ends only the sound part: a desktop window may be using SDL's video on the
// main thread. SDL itself goes when nothing else of it is left.
void quitAudio() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}
}  // namespace

std::unique_ptr<SdlAudioSink> SdlAudioSink::open() {
    std::lock_guard lock(sdlMutex);
    if (sdlUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        quitAudio();  // frees what the failed start kept
        SDL_TLSCleanup();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = 1024;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        if (sdlUsers == 0) quitAudio();
        SDL_TLSCleanup();
        return nullptr;
    }
    ++sdlUsers;
    auto sink = std::unique_ptr<SdlAudioSink>(new SdlAudioSink());
    sink->device_ = dev;
    SDL_PauseAudioDevice(dev, 0);
    // SDL keeps per-thread state (its error text) that it frees only for its
    // own threads; the playback threads are ours.
    SDL_TLSCleanup();
    return sink;
}

SdlAudioSink::~SdlAudioSink() {
    std::lock_guard lock(sdlMutex);
    SDL_CloseAudioDevice(device_);
    if (--sdlUsers == 0) quitAudio();
    SDL_TLSCleanup();
}

void SdlAudioSink::write(const int16_t* samples, size_t frames) {
    double g = gain();
    if (g >= 1.0) {
        SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * kChannels * sizeof(int16_t)));
    } else {
        std::vector<int16_t> scaled(samples, samples + frames * kChannels);
        for (auto& s : scaled) s = static_cast<int16_t>(s * g);
        SDL_QueueAudio(device_, scaled.data(), static_cast<Uint32>(scaled.size() * sizeof(int16_t)));
    }
    queued_ += static_cast<int64_t>(frames);
}

int64_t SdlAudioSink::playedFrames() const {
    int64_t pending = SDL_GetQueuedAudioSize(device_) / (kChannels * sizeof(int16_t));
    return queued_.load() - pending;
}

void SdlAudioSink::setPaused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

void SdlAudioSink::flush() {
    int64_t pending = SDL_GetQueuedAudioSize(device_) / (kChannels * sizeof(int16_t));
    SDL_ClearQueuedAudio(device_);
    queued_ -= pending;
}

}  // namespace media
