/*
 * Builds the recipes of the test streams and makes them on demand in a cache shared between
 * processes. makeForms() writes each recipe as literal files plus shell commands, composed from
 * the option strings above it. cachedForm() hashes the recipe and the ffmpeg version into a folder
 * name and returns at once when that folder is complete. Otherwise it writes the files, runs the
 * commands in a private folder and renames that into place. Any change to a file or command string
 * therefore leads to a new folder and a new making.
 */
#include "testing/streams/MatrixForms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/core/FileLocations.h"
#include "testing/streams/TestMedia.h"

#ifndef ZV_STREAM_CACHE_DIR
#define ZV_STREAM_CACHE_DIR ""
#endif

namespace zvtest {

namespace {

const std::string kFfmpeg = "ffmpeg -nostdin -y -loglevel error";
const std::string kSeconds = std::to_string(kMatrixSeconds);
const std::string kHalf = std::to_string(kMatrixSeconds / 2);
// Frames in half the clip at 25 fps: 6 / 2 * 25 = 75. The integer division needs kMatrixSeconds to
// be even, or the two halves would not add up to the clip.
const std::string kHalfFrames = std::to_string(kMatrixSeconds / 2 * 25);

// The text in after joins the filter graph inside the same shell quotes, so it has to begin with a
// comma.
std::string pictures(const std::string& after = "") {
    return "-f lavfi -i " + shellQuote(std::string(counterFilter()) + after);
}
std::string tone(int hz = 1000) { return "-f lavfi -i sine=frequency=" + std::to_string(hz) + ":sample_rate=48000"; }

// A fixed distance of 25 frames with scene cuts off puts a keyframe exactly at each second. The
// HLS muxer can cut only at keyframes, so the one-second segments depend on this.
const std::string kH264 = "-c:v libx264 -preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p";
const std::string kHevc =
    "-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=25:min-keyint=25:scenecut=0 -pix_fmt yuv420p";
const std::string kMpeg2 = "-c:v mpeg2video -q:v 2 -g 25";
const std::string kAac = "-c:a aac -ac 2 -ar 48000";

// A list size of 0 keeps every segment in the playlist instead of only the latest few. The names
// are relative because cachedForm runs the commands inside the form's folder.
std::string hls(const std::string& segments, const std::string& playlist, const std::string& extra = "",
                const std::string& type = "vod") {
    return "-f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type " + type + " " + extra + " -hls_segment_filename " +
           segments + " " + playlist;
}

// Turns each pair of hex digits into one byte. openssl takes a key as hex text, but the key file a
// player fetches must hold the 16 raw bytes, so both come from the same constant.
std::string bytesOf(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

const std::string kKey1 = "00112233445566778899aabbccddeeff", kKey2 = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const std::string kIv = "000000000000000000000000000000a1";

std::string playlistHead() { return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"; }

std::vector<MatrixForm> makeForms() {
    // Pictures are input 0 and the tone input 1; both generators are endless, so -t is what ends
    // the clip.
    const std::string clip = pictures() + " " + tone() + " -t " + kSeconds;
    const std::string ts = hls("seg%d.ts", "playlist.m3u8");
    std::vector<MatrixForm> forms;
    forms.push_back({"h264-aac", "playlist.m3u8", {}, {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " " + ts}});
    forms.push_back(
        {"hevc-ac3", "playlist.m3u8", {}, {kFfmpeg + " " + clip + " " + kHevc + " -c:a ac3 -ar 48000 " + ts}});
    forms.push_back(
        {"mpeg2-mp2", "playlist.m3u8", {}, {kFfmpeg + " " + clip + " " + kMpeg2 + " -c:a mp2 -ar 48000 " + ts}});
    forms.push_back({"h264-eac3-51",
                     "playlist.m3u8",
                     {},
                     {kFfmpeg + " " + clip + " " + kH264 + " -c:a eac3 -ac 6 -ar 48000 -b:a 384k " + ts}});
    const std::string fmp4 = "-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4";
    forms.push_back(
        {"fmp4-h264",
         "playlist.m3u8",
         {},
         {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " " + hls("seg%d.m4s", "playlist.m3u8", fmp4)}});
    forms.push_back({"fmp4-hevc",
                     "playlist.m3u8",
                     {},
                     {kFfmpeg + " " + clip + " " + kHevc + " -tag:v hvc1 " + kAac + " " +
                      hls("seg%d.m4s", "playlist.m3u8", fmp4)}});

    // Encrypted: the clear segments first, then each one encrypted by openssl.
    const std::string clear = kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " " + hls("p%d.ts", "clear.m3u8");
    std::string all, first, second;
    // Builds the shell word lists " 0 1 2" for the first key, " 3 4 5" for the second and all six
    // for the single-key form.
    for (int k = 0; k < kMatrixSeconds; ++k)
        (k < 3 ? first : second) += " " + std::to_string(k), all += " " + std::to_string(k);
    // $k is expanded by the shell. Without the "exit 1", the loop would report only the status of
    // its last round and an earlier failure would go unnoticed.
    auto encrypt = [](const std::string& segments, const std::string& key, const std::string& iv) {
        return "for k in" + segments + "; do openssl aes-128-cbc -e -in p$k.ts -out seg$k.ts -K " + key + " -iv " + iv +
               " || exit 1; done";
    };
    // The IV in the playlist has to be the one given to openssl, or the first block of each
    // segment decrypts wrongly.
    std::string aesIv = playlistHead() + "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x" + kIv + "\n";
    // With no IV attribute a player takes the media sequence number as a 128-bit value. The
    // sequence starts at 0, so segment k has the IV k, which the commands print as 32 hex digits.
    std::string aesTwo = playlistHead() + "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-KEY:METHOD=AES-128,URI=\"key1.bin\"\n";
    for (int k = 0; k < kMatrixSeconds; ++k) {
        aesIv += "#EXTINF:1.000000,\nseg" + std::to_string(k) + ".ts\n";
        // A key tag applies to the segments after it until the next one, so this 3 must agree with
        // the split of the word lists above.
        if (k == 3) aesTwo += "#EXT-X-KEY:METHOD=AES-128,URI=\"key2.bin\"\n";
        aesTwo += "#EXTINF:1.000000,\nseg" + std::to_string(k) + ".ts\n";
    }
    // The clear segments are removed last, which leaves only the encrypted ones in the folder.
    forms.push_back({"aes-iv",
                     "playlist.m3u8",
                     {{"key.bin", bytesOf(kKey1)}, {"playlist.m3u8", aesIv + "#EXT-X-ENDLIST\n"}},
                     {clear, encrypt(all, kKey1, kIv), "rm p*.ts clear.m3u8"}});
    forms.push_back(
        {"aes-two-keys-no-iv",
         "playlist.m3u8",
         {{"key1.bin", bytesOf(kKey1)}, {"key2.bin", bytesOf(kKey2)}, {"playlist.m3u8", aesTwo + "#EXT-X-ENDLIST\n"}},
         {clear, encrypt(first, kKey1, "$(printf %032x $k)"), encrypt(second, kKey2, "$(printf %032x $k)"),
          "rm p*.ts clear.m3u8"}});

    // Each half coded on its own, so the second one's timestamps start again.
    std::string joined = playlistHead();
    for (int k = 0; k < kMatrixSeconds; ++k) {
        if (k == kMatrixSeconds / 2) joined += "#EXT-X-DISCONTINUITY\n";
        // Numbering restarts in the second half: k = 4 becomes b1.ts.
        joined += "#EXTINF:1.000000,\n" + std::string(k < kMatrixSeconds / 2 ? "a" : "b") +
                  std::to_string(k % (kMatrixSeconds / 2)) + ".ts\n";
    }
    // The second command drops the first 75 frames and sets the timestamps back to zero, so the
    // pictures carry on from the first half while the clock does not.
    forms.push_back({"discontinuity",
                     "playlist.m3u8",
                     {{"playlist.m3u8", joined + "#EXT-X-ENDLIST\n"}},
                     {kFfmpeg + " " + pictures() + " " + tone() + " -t " + kHalf + " " + kH264 + " " + kAac + " " +
                          hls("a%d.ts", "a.m3u8"),
                      kFfmpeg + " " + pictures(",trim=start_frame=" + kHalfFrames + ",setpts=PTS-STARTPTS") + " " +
                          tone() + " -t " + kHalf + " " + kH264 + " " + kAac + " " + hls("b%d.ts", "b.m3u8")}});

    // The master playlist is written by hand, and mkdir has to come before the commands that write
    // into the subfolders. The two sound tracks differ in pitch, 1000 Hz for en and 440 Hz for zh,
    // so a listener can tell which one plays.
    forms.push_back(
        {"rendition",
         "master.m3u8",
         {{"master.m3u8",
           "#EXTM3U\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,"
           "URI=\"en/playlist.m3u8\"\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Chinese\",LANGUAGE=\"zh\",AUTOSELECT=YES,"
           "URI=\"zh/playlist.m3u8\"\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=400000,AUDIO=\"aud\"\nvideo/playlist.m3u8\n"}},
         {"mkdir -p video en zh",
          kFfmpeg + " " + pictures() + " -t " + kSeconds + " " + kH264 + " -an " +
              hls("video/seg%d.ts", "video/playlist.m3u8"),
          kFfmpeg + " " + tone() + " -t " + kSeconds + " " + kAac + " " + hls("en/seg%d.ts", "en/playlist.m3u8"),
          kFfmpeg + " " + tone(440) + " -t " + kSeconds + " " + kAac + " " + hls("zh/seg%d.ts", "zh/playlist.m3u8")}});
    forms.push_back(
        {"audio-only", "playlist.m3u8", {}, {kFfmpeg + " " + tone() + " -t " + kSeconds + " " + kAac + " " + ts}});
    // setfield only marks the frames as top field first; the ilme and ildct flags make the encoder
    // use interlaced motion estimation and transforms.
    forms.push_back(
        {"interlaced",
         "playlist.m3u8",
         {},
         {kFfmpeg + " " + clip +
          " -vf setfield=tff -c:v mpeg2video -flags +ilme+ildct -top 1 -b:v 2M -g 25 -c:a mp2 -ar 48000 " + ts}});
    forms.push_back(
        {"event",
         "playlist.m3u8",
         {},
         {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " " + hls("seg%d.ts", "playlist.m3u8", "", "event")}});
    // Keyframes still come every second, so cuts fall on every second one and the 6 s clip gives
    // three segments.
    forms.push_back({"pdt-2s",
                     "playlist.m3u8",
                     {},
                     {kFfmpeg + " " + clip + " " + kH264 + " " + kAac +
                      " -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod -hls_flags program_date_time"
                      " -hls_segment_filename seg%d.ts playlist.m3u8"}});
    // The 10 s target is longer than the clip, so no cut is ever due.
    forms.push_back({"one-segment",
                     "playlist.m3u8",
                     {},
                     {kFfmpeg + " " + clip + " " + kH264 + " " + kAac +
                      " -f hls -hls_time 10 -hls_list_size 0 -hls_playlist_type vod"
                      " -hls_segment_filename seg%d.ts playlist.m3u8"}});
    // Single files, as VOD origins also hand them out.
    forms.push_back({"mp4-faststart",
                     "movie.mp4",
                     {},
                     {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " -movflags +faststart movie.mp4"}});
    // Without faststart the muxer leaves the index where it writes it, after the media data.
    forms.push_back(
        {"mp4-index-last", "movie.mp4", {}, {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " movie.mp4"}});
    forms.push_back({"mp4-fragmented",
                     "movie.mp4",
                     {},
                     {kFfmpeg + " " + clip + " " + kH264 + " " + kAac +
                      " -movflags frag_keyframe+empty_moov+default_base_moof movie.mp4"}});
    forms.push_back({"mkv", "movie.mkv", {}, {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " movie.mkv"}});
    forms.push_back({"webm",
                     "movie.webm",
                     {},
                     {kFfmpeg + " " + clip +
                      " -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 10 -b:v 0 -g 25 -pix_fmt yuv420p"
                      " -c:a libopus -ac 2 -ar 48000 movie.webm"}});
    // sed turns the line "seg0.ts" into "seg0.ts?tok=k0&exp=9". The ampersand is escaped because a
    // bare one would insert the whole match. Only the playlist changes; the files keep their plain
    // names, so a server has to ignore the query when it looks them up.
    forms.push_back({"tokens",
                     "playlist.m3u8",
                     {},
                     {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " " + ts,
                      "sed -i -E 's/^seg([0-9]+)\\.ts$/seg\\1.ts?tok=k\\1\\&exp=9/' playlist.m3u8"}});
    forms.push_back({"byterange",
                     "playlist.m3u8",
                     {},
                     {kFfmpeg + " " + clip + " " + kH264 + " " + kAac + " " +
                      hls("all.ts", "playlist.m3u8", "-hls_flags single_file")}});
    return forms;
}

const std::string& ffmpegVersion() {
    // The command runs once per process, and only the first line of its output is kept.
    static const std::string version = [] {
        std::string v = zvtest::commandOutput("ffmpeg -version 2>/dev/null");
        return v.substr(0, v.find('\n'));
    }();
    return version;
}

// FNV-1a: the same key for the same text on every run and machine.
std::string key(const MatrixForm& form) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;  // a separator, so that pieces cannot merge
    };
    // Hashing the version gives every form a new key after an ffmpeg upgrade.
    add(ffmpegVersion());
    add(form.entry);
    for (const auto& [name, bytes] : form.files) add(name), add(bytes);
    for (const auto& c : form.commands) add(c);
    // Sixteen hex digits and the terminating zero; the cleanup in cachedForm relies on this
    // length.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

}  // namespace

const std::vector<MatrixForm>& matrixForms() {
    // Built on the first call and kept until the program ends, so references and the pointers from
    // matrixForm stay valid.
    static const std::vector<MatrixForm> forms = makeForms();
    return forms;
}

const MatrixForm* matrixForm(const std::string& name) {
    for (const auto& f : matrixForms())
        if (f.name == name) return &f;
    return nullptr;
}

std::string formCacheFolder() {
    // A variable that is set but empty counts as unset, here and for TMPDIR.
    if (const char* env = std::getenv("ZV_STREAM_CACHE"); env && *env) return env;
    if (*ZV_STREAM_CACHE_DIR) return ZV_STREAM_CACHE_DIR;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/zv-stream-cache";
}

std::string cachedForm(const MatrixForm& form) {
    const std::string base = formCacheFolder();
    const std::string name = form.name + "-" + key(form);
    const std::string folder = base + "/" + name;
    // The marker is written after all commands have succeeded, so its presence means the form is
    // complete.
    if (core::files::exists(folder + "/.made")) return name;
    if (!haveFfmpeg() || !run("mkdir -p " + shellQuote(base))) return {};
    // Made aside and moved in whole, so a reader never sees half a form.
    const std::string making = base + "/.making-" + name + "-" + std::to_string(::getpid());
    // Clears what an interrupted run with the same process id may have left, since the mkdir below
    // fails on an existing folder.
    run("rm -rf " + shellQuote(making));
    if (::mkdir(making.c_str(), 0755) != 0) return {};
    bool ok = true;
    for (const auto& [file, bytes] : form.files) {
        std::ofstream out(making + "/" + file, std::ios::binary);
        ok = ok && static_cast<bool>(out << bytes);
    }
    // Each command gets a new shell, hence the cd every time. After a failure the remaining ones
    // are skipped.
    for (const auto& c : form.commands) ok = ok && run("cd " + shellQuote(making) + " && " + c);
    ok = ok && static_cast<bool>(std::ofstream(making + "/.made") << ffmpegVersion() << "\n");
    // rename cannot replace a folder that has content, so of two programs finishing together the
    // second fails here. It discards its own making and uses the finished one.
    if (!ok || ::rename(making.c_str(), folder.c_str()) != 0) {
        // Another program may have made it meanwhile.
        run("rm -rf " + shellQuote(making));
        return core::files::exists(folder + "/.made") ? name : std::string();
    }
    // Makings of the same form from another recipe or ffmpeg are of no more use.
    for (const auto& entry : core::files::list(base)) {
        const std::string prefix = form.name + "-";
        // Only the form's name, a hyphen and exactly 16 hex digits match. That spares the folder
        // just made, forms whose longer names begin the same way, and the ".making-" folders of
        // other programs.
        if (entry != name && entry.size() == prefix.size() + 16 && entry.rfind(prefix, 0) == 0 &&
            entry.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos)
            run("rm -rf " + shellQuote(base + "/" + entry));
    }
    return name;
}

}  // namespace zvtest
