#pragma once
// The stream forms of the stream matrix: the counter clip (TestMedia.h) in
// the packagings, codecs and encryptions an operator's origins hand out, each
// made by the ffmpeg command (and openssl) from its recipe and kept in a cache
// folder of the build tree. A form is made once per build tree and made again
// only when its recipe or the ffmpeg version changes: both are hashed into its
// folder's name. Test programs running at once may ask for the same form; one
// making wins and the others use it.
#include <string>
#include <utility>
#include <vector>

namespace zvtest {

// Every form's programme: the counter clip's pictures at 25 fps, one keyframe
// a second, with a 1 kHz tone, this many seconds long, in one-second segments
// unless its recipe says otherwise.
constexpr int kMatrixSeconds = 6;

struct MatrixForm {
    std::string name;   // its cache folder is "<name>-<key>"
    std::string entry;  // what a player opens, relative to that folder
    // The recipe: files written first (name, bytes), then the shell commands
    // run in the folder, in order.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> commands;
};

// The forms the matrix knows. Names:
//   "h264-aac", "hevc-ac3", "mpeg2-mp2", "h264-eac3-51"  MPEG-TS segments;
//   "fmp4-h264", "fmp4-hevc"   fragmented MP4 behind an #EXT-X-MAP;
//   "aes-iv"                   AES-128, one key with its IV;
//   "aes-two-keys-no-iv"       AES-128, a second key from segment 3, no IV
//                              (the sequence number is the IV);
//   "discontinuity"            the clip cut in two at 3 s, each half coded
//                              apart (timestamps start again), joined by an
//                              #EXT-X-DISCONTINUITY: the counter runs on;
//   "rendition"                "master.m3u8": a picture-only variant whose
//                              sound is an #EXT-X-MEDIA rendition (en and zh);
//   "audio-only"               AAC alone;
//   "interlaced"               MPEG-2 coded as fields, top field first, MP2;
//   "event"                    an EVENT playlist, ended;
//   "pdt-2s"                   two-second segments with PROGRAM-DATE-TIME;
//   "one-segment"              a ten-second target: the programme in one segment;
//   "tokens"                   every segment URI carries its own token;
//   "byterange"                one file cut by #EXT-X-BYTERANGE;
//   "mp4-faststart", "mp4-index-last", "mp4-fragmented"  single MP4 files
//                              (H.264 + AAC) with the index first, last, and
//                              in fragments;
//   "mkv"                      H.264 + AAC in Matroska;
//   "webm"                     VP9 + Opus in WebM.
const std::vector<MatrixForm>& matrixForms();
// The form of that name; nullptr when there is none.
const MatrixForm* matrixForm(const std::string& name);

// Where the forms are kept: $ZV_STREAM_CACHE, else the build tree's cache
// folder, else one under the temporary folder.
std::string formCacheFolder();
// The form's folder name under formCacheFolder(), made when it is missing;
// empty when ffmpeg or openssl is missing or failed.
std::string cachedForm(const MatrixForm& form);

}  // namespace zvtest
