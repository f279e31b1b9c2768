/*
 * Makes the media for the stream tests by running ffmpeg and openssl through the shell.
 * makeCounterMedia() comes first for most of it: the clip and the one-second segments it writes
 * are the input of the truncated clip, the master playlist, the other stream forms and the audio
 * renditions. The remaining makers build their pictures and sound from ffmpeg's own test sources.
 * Success is judged by exit codes, written files or both, and the makers that reuse earlier
 * results look only for a file's presence.
 */
#include "testing/streams/TestMedia.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/core/FileLocations.h"

namespace zvtest {

namespace {

// Waits for the command to end. A tool that is not installed makes the shell return a non-zero
// code, so it counts as a failure like any other.
bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Inside single quotes the shell leaves everything alone except the quote itself, which has to be
// closed, escaped and opened again: a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Besides the printed number, the top 12 rows carry the frame number in binary, one bit per 10
// pixels with the lowest bit at the left. Frame 5 is 101, so columns 0-9 are bright, 10-19 dark
// and 20-29 bright. The width of 160 holds 16 bits, enough for frames up to 65535. The other rows
// keep their brightness.
const char* kCounterFilter =
    "testsrc2=size=160x90:rate=25,"
    "drawtext=text='%{frame_num}':x=70:y=40:fontsize=16:fontcolor=white,"
    "geq=lum='if(lt(Y,12),255*mod(floor(N/pow(2,floor(X/10))),2),lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)'";

}  // namespace

bool haveFfmpeg() { return haveTool("ffmpeg"); }

const char* counterFilter() { return kCounterFilter; }

std::string shellQuote(const std::string& s) { return quote(s); }

// Changing into the folder first lets the output names be plain, relative ones. At 10 frames a
// second, "-g 10" gives a keyframe every second, where the one-second segments can be cut.
bool makeVodStream(const std::string& folder) {
    return run("cd " + quote(folder) +
               " && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=4:size=160x120:rate=10 "
               "-f lavfi -i sine=duration=4 -c:v mpeg2video -g 10 -c:a mp2 -f hls -hls_time 1 "
               "-hls_playlist_type vod -hls_segment_filename 'vod%d.ts' vod.m3u8") &&
           core::files::exists(folder + "/vod.m3u8");
}

// "+faststart" moves the index to the front, so a player can begin before it has the end of the
// file.
bool makeVodMp4(const std::string& folder) {
    return run("cd " + quote(folder) +
               " && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=4:size=320x240:rate=25 "
               "-f lavfi -i sine=duration=4 -c:v mpeg4 -q:v 2 -c:a aac -movflags +faststart vod.mp4") &&
           core::files::exists(folder + "/vod.mp4");
}

// The folder must exist already. The fields of out are filled before anything runs, so they are
// set even when false is returned.
bool makeCounterMedia(const std::string& folder, int seconds, CounterMedia& out) {
    out.folder = folder;
    out.mp4 = folder + "/counter.mp4";
    out.vodDir = "vod";
    out.seconds = seconds;
    std::string t = std::to_string(seconds);
    // At 25 frames a second, these options put a keyframe on every 25th frame and on no scene
    // change, so each second begins with one. The segment step relies on that.
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i " + quote(kCounterFilter) +
                      " -f lavfi -i sine=frequency=1000:sample_rate=48000 -t " + t +
                      " -c:v libx264 -preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p"
                      " -c:a aac -ac 2 -ar 48000 -movflags +faststart " +
                      quote(out.mp4);
    if (!run(cmd)) return false;
    std::string vod = folder + "/vod";
    ::mkdir(vod.c_str(), 0755);
    // Copying can split only at keyframes, which gives one segment per second, seg0.ts onwards.
    // List size 0 keeps all of them in the playlist instead of just the latest.
    cmd = "ffmpeg -nostdin -y -loglevel error -i " + quote(out.mp4) +
          " -c copy -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod -hls_segment_filename " +
          quote(vod + "/seg%d.ts") + " " + quote(vod + "/playlist.m3u8");
    return run(cmd) && core::files::exists(vod + "/playlist.m3u8");
}

bool makeSilentClip(const std::string& folder, int seconds, std::string& mp4) {
    mp4 = folder + "/silent.mp4";
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i " + quote(kCounterFilter) + " -t " +
                      std::to_string(seconds) +
                      " -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -an -movflags +faststart " + quote(mp4);
    return run(cmd);
}

// The copy is made without "+faststart", so its index is written last. Keeping only the first half
// of the bytes therefore gives a file that has media data but no index.
bool makeTruncatedClip(const CounterMedia& media, std::string& path) {
    std::string whole = media.folder + "/indexlast.mp4";
    path = media.folder + "/truncated.mp4";
    if (!run("ffmpeg -nostdin -y -loglevel error -i " + quote(media.mp4) + " -c copy " + quote(whole))) return false;
    auto data = core::files::readFile(whole);
    if (!data) return false;
    std::ofstream(path, std::ios::binary) << data->substr(0, data->size() / 2);
    return true;
}

// Both variants lead to the same playlist and differ only in the stated bandwidth, so switching
// between them does not change the picture. The relative paths need the vod folder beside this
// file.
bool makeMasterPlaylist(const CounterMedia& media, std::string& path) {
    path = media.folder + "/master.m3u8";
    std::ofstream o(path);
    o << "#EXTM3U\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x90\n"
      << media.vodDir << "/playlist.m3u8\n"
      << "#EXT-X-STREAM-INF:BANDWIDTH=600000,RESOLUTION=160x90\n"
      << media.vodDir << "/playlist.m3u8\n";
    return static_cast<bool>(o);
}

// Pairs of frames from a 50-per-second source are woven into 25 interlaced frames, top field
// first. The scrolling makes the two fields of a frame differ, as they show different moments.
bool makeInterlacedClip(const std::string& path, int width, int height, int seconds) {
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                      std::to_string(height) +
                      ":rate=50,scroll=horizontal=0.01 -f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
                      std::to_string(seconds) +
                      " -vf tinterlace=mode=interleave_top,setfield=tff -c:v mpeg2video -flags +ilme+ildct -top 1"
                      " -b:v 4M -g 12 -c:a mp2 -ar 48000 -f mpegts " +
                      quote(path);
    return run(cmd);
}

bool makeStreamForms(const CounterMedia& media) {
    const std::string& f = media.folder;
    // This playlist is written last, so its presence means that the earlier steps went through.
    // Forms made from another clip in the same folder would be kept as well.
    if (core::files::exists(f + "/aes/playlist.m3u8")) return true;
    for (const char* dir : {"fmp4", "hevc", "joined", "aes"}) ::mkdir((f + "/" + dir).c_str(), 0755);
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -i " + quote(media.mp4) +
                      " -c copy -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod -hls_segment_type fmp4"
                      " -hls_fmp4_init_filename init.mp4 -hls_segment_filename " +
                      quote(f + "/fmp4/seg%d.m4s") + " " + quote(f + "/fmp4/playlist.m3u8");
    if (!run(cmd)) return false;
    // The video is encoded anew with a keyframe every 25 frames, to get the same one-second
    // segments as the original; the sound is copied.
    cmd = "ffmpeg -nostdin -y -loglevel error -i " + quote(media.mp4) +
          " -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=25:min-keyint=25:scenecut=0 -pix_fmt "
          "yuv420p"
          " -c:a copy -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod -hls_segment_filename " +
          quote(f + "/hevc/seg%d.ts") + " " + quote(f + "/hevc/playlist.m3u8");
    if (!run(cmd)) return false;
    // The programme twice, joined.
    std::string joined = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int round = 0; round < 2; ++round) {
        // The second round starts again at seg0.ts, so its timestamps jump back, and the tag
        // announces that. For 3 seconds the list is 0, 1, 2, the tag, then 0, 1, 2.
        if (round) joined += "#EXT-X-DISCONTINUITY\n";
        for (int k = 0; k < media.seconds; ++k) joined += "#EXTINF:1.000000,\n../vod/seg" + std::to_string(k) + ".ts\n";
    }
    std::ofstream(f + "/joined/playlist.m3u8") << joined << "#EXT-X-ENDLIST\n";
    // Two keys: the first with an explicit IV, the second with the segment's
    // sequence number as its IV (the rule when none is given).
    const std::string key1 = "00112233445566778899aabbccddeeff", key2 = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    const std::string iv1 = "000000000000000000000000000000a1";
    // Players fetch the key as 16 raw bytes while openssl takes it as hex digits, so each pair of
    // digits becomes one byte here.
    auto writeKey = [&](const std::string& hex, const std::string& path) {
        std::string bytes;
        for (size_t i = 0; i < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        std::ofstream(path, std::ios::binary) << bytes;
    };
    writeKey(key1, f + "/aes/key.bin");
    writeKey(key2, f + "/aes/key2.bin");
    std::string aes =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MEDIA-SEQUENCE:0\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x" +
        iv1 + "\n";
    for (int k = 0; k < media.seconds; ++k) {
        char iv[40];
        // The playlist starts at sequence 0, so k is the segment's sequence number. Segment 5 gets
        // 31 zeros and a 5, the 128-bit form a player works out for itself.
        std::snprintf(iv, sizeof iv, "%032x", k);
        bool second = k >= 5;
        // A key tag holds for all segments after it until the next one, so it is written once,
        // before segment 5. A clip of 5 seconds or less uses the first key alone.
        if (k == 5) aes += "#EXT-X-KEY:METHOD=AES-128,URI=\"key2.bin\"\n";
        std::string src = f + "/vod/seg" + std::to_string(k) + ".ts";
        std::string dst = f + "/aes/seg" + std::to_string(k) + ".ts";
        if (!run("openssl aes-128-cbc -e -in " + quote(src) + " -out " + quote(dst) + " -K " + (second ? key2 : key1) +
                 " -iv " + (second ? std::string(iv) : iv1)))
            return false;
        aes += "#EXTINF:1.000000,\nseg" + std::to_string(k) + ".ts\n";
    }
    std::ofstream(f + "/aes/playlist.m3u8") << aes << "#EXT-X-ENDLIST\n";
    return core::files::exists(f + "/aes/playlist.m3u8");
}

bool makeAudioRenditionForm(const CounterMedia& media) {
    const std::string f = media.folder + "/renditions";
    if (core::files::exists(f + "/master.m3u8")) return true;
    // The empty name comes first because it makes the parent folder that the other three need.
    for (const char* dir : {"", "/video", "/en", "/zh"}) ::mkdir((f + dir).c_str(), 0755);
    auto hls = [&](const std::string& input, const std::string& codec, const std::string& dir) {
        return run("ffmpeg -nostdin -y -loglevel error " + input + " " + codec +
                   " -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod -hls_segment_filename " +
                   quote(f + "/" + dir + "/seg%d.ts") + " " + quote(f + "/" + dir + "/playlist.m3u8"));
    };
    const std::string t = std::to_string(media.seconds);
    // The "en" sound is the clip's own 1000 Hz tone and "zh" is a 440 Hz one of equal length, so a
    // test can hear which rendition is playing. The video has no sound of its own.
    if (!hls("-i " + quote(media.mp4), "-an -c:v copy", "video") ||
        !hls("-i " + quote(media.mp4), "-vn -c:a copy", "en") ||
        !hls("-f lavfi -i sine=frequency=440:sample_rate=48000 -t " + t, "-c:a aac -ac 2 -ar 48000", "zh"))
        return false;
    std::ofstream(f + "/master.m3u8")
        << "#EXTM3U\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,"
           "URI=\"en/playlist.m3u8\"\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Chinese\",LANGUAGE=\"zh\",AUTOSELECT=YES,"
           "URI=\"zh/playlist.m3u8\"\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=400000,AUDIO=\"aud\"\nvideo/playlist.m3u8\n";
    return core::files::exists(f + "/master.m3u8");
}

// An existing file is returned whatever its size or length, so each combination needs its own
// path.
bool makeBenchClip(const std::string& path, int width, int height, int seconds) {
    if (core::files::exists(path)) return true;
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                      std::to_string(height) + ":rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
                      std::to_string(seconds) +
                      " -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -ac 2 -ar 48000 "
                      "-movflags +faststart " +
                      quote(path);
    return run(cmd);
}

}  // namespace zvtest
