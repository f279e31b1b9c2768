/*
 * Asks the default sink factory for three sinks under a driver name that SDL does not offer, and
 * checks through a captured log that the failed search is remembered between calls.
 */
#include "platform/media/AudioSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace {

// Where no sound device opens, each play is silent and the search is made,
// and told, once a run.
TEST(AudioSinkTest, AMissingDeviceIsLookedForAndLoggedOnce) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    core::settings::set("media.audioOutput", "device");
    // The remembered driver outlives a test: had this name already failed in the process, the
    // warning expected below would not be logged.
    media::AudioSink::forgetDeviceSearch();
    std::vector<std::string> warnings;
    core::log::setSink([&](core::log::Level level, std::string_view line) {
        if (level != core::log::Level::Info) warnings.emplace_back(line);
    });
    for (int play = 0; play < 3; ++play) {
        auto sink = media::AudioSink::makeDefault();
        ASSERT_TRUE(sink);
        EXPECT_TRUE(dynamic_cast<media::SilentAudioSink*>(sink.get())) << "play " << play;
    }
    core::log::resetSink();
    EXPECT_EQ(warnings, std::vector<std::string>{"media: no audio device opened, playing silently"});
    // Later tests in this process search afresh.
    media::AudioSink::forgetDeviceSearch();
    core::settings::reset();
    if (kept) setenv("SDL_AUDIODRIVER", kept->c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
