#pragma once
// Test media made by the ffmpeg command in a test's own temporary folder.
//
// The counter clip: 160×90 at 25 fps, a 1 kHz stereo tone at 48 kHz, one
// keyframe a second. Each frame carries its number visibly and as a 16-bit
// strip in the top 12 rows (one bit per 10-pixel block, white = 1), which
// media::testing::readFrameCounter reads back.
#include <string>

namespace zvtest {

bool haveFfmpeg();

struct CounterMedia {
    std::string folder;
    std::string mp4;         // <folder>/counter.mp4
    std::string vodDir;      // "vod": <folder>/vod/playlist.m3u8 + seg<k>.ts, one-second segments
    int seconds = 0;
};

// Makes the clip and its VOD programme; false when ffmpeg is missing or failed.
bool makeCounterMedia(const std::string& folder, int seconds, CounterMedia& out);
// The same picture without a sound track.
bool makeSilentClip(const std::string& folder, int seconds, std::string& mp4);
// An MP4 whose index is at its end, cut in half: it cannot be opened.
bool makeTruncatedClip(const CounterMedia& media, std::string& path);
// A master playlist "<folder>/master.m3u8" naming the VOD programme at two levels.
bool makeMasterPlaylist(const CounterMedia& media, std::string& path);
// A larger clip for benchmarks (H.264 + AAC).
bool makeBenchClip(const std::string& path, int width, int height, int seconds);

}  // namespace zvtest
