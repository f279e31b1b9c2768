#pragma once
// Test media made by the ffmpeg command in a test's own temporary folder.
//
// The counter clip: 160×90 at 25 fps, a 1 kHz stereo tone at 48 kHz, one
// keyframe a second. Each frame carries its number visibly and as a 16-bit
// strip in the top 12 rows (one bit per 10-pixel block, white = 1), which
// media::testing::readFrameCounter reads back.
#include <string>

// haveTool and commandOutput, which the media makers' callers use beside them.
#include "platform/core/testing/CommandTestSupport.h"

namespace zvtest {

bool haveFfmpeg();
// The lavfi source of the counter clip's pictures (without its length).
const char* counterFilter();
// `s` quoted for the shell.
std::string shellQuote(const std::string& s);

struct CounterMedia {
    std::string folder;
    std::string mp4;     // <folder>/counter.mp4
    std::string vodDir;  // "vod": <folder>/vod/playlist.m3u8 + seg<k>.ts, one-second segments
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
// The counter programme in the packagings an operator's origins use, each a
// VOD playlist "<folder>/<dir>/playlist.m3u8" of one-second segments:
//   "fmp4"   fragmented MP4 segments behind an #EXT-X-MAP (H.264 + AAC);
//   "hevc"   HEVC + AAC in MPEG-TS;
//   "joined" the programme twice, the second after an #EXT-X-DISCONTINUITY
//            (its timestamps start again), as ad insertion and joins do;
//   "aes"    the MPEG-TS segments encrypted with AES-128 (key "aes/key.bin",
//            one IV for all, and a second key from segment 5 on without an IV).
// False when ffmpeg or openssl is missing or failed.
bool makeStreamForms(const CounterMedia& media);
// An interlaced clip as a cable channel sends it: MPEG-2 video coded as
// fields (top field first), 25 frames a second woven from 50 fields of a
// picture panning across the screen (combs wherever it has edges), MP2 sound, in MPEG-TS, `seconds` long and
// `width`×`height`.
bool makeInterlacedClip(const std::string& path, int width, int height, int seconds);
// The counter programme with its sound apart, as audio renditions:
// "<folder>/renditions/master.m3u8" names one picture-only variant
// ("video/") of audio group "aud" with two renditions of their own, English
// ("en/", DEFAULT and AUTOSELECT, the clip's 1 kHz tone) and Chinese ("zh/",
// AUTOSELECT, a 440 Hz tone), one-second segments in MPEG-TS.
bool makeAudioRenditionForm(const CounterMedia& media);
// A 4-second VOD programme in 1-second MPEG-TS segments (MPEG-2 + MP2,
// 160x120 at 10 fps), as `folder`/vod.m3u8 + vod<i>.ts.
bool makeVodStream(const std::string& folder);
// A 4-second MP4 of a few hundred KiB (MPEG-4 part 2 + AAC, 320x240), as
// `folder`/vod.mp4, so a download of it reports progress in several steps.
bool makeVodMp4(const std::string& folder);
// A larger clip for benchmarks (H.264 + AAC).
bool makeBenchClip(const std::string& path, int width, int height, int seconds);

}  // namespace zvtest
