#include "testing/streams/LoopedTs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "testing/PortalTestEnvironment.h"
#include "testing/streams/TestMedia.h"

namespace {

// Three loops of a two-second source read as one stream by ffmpeg's own
// demuxer and decoder: the timestamps keep rising across the seams and the
// counters keep counting, so nothing is dropped or reported.
TEST(LoopedSegments, ThreeLoopsReadAsOneRisingStream) {
    if (!zvtest::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    zvtest::PortalTestEnvironment env;
    zvtest::CounterMedia media;
    ASSERT_TRUE(zvtest::makeCounterMedia(env.home(), 2, media));
    zvtest::LoopedSegments looped;
    ASSERT_TRUE(looped.load(env.home() + "/" + media.vodDir, 2, 1.0));
    const std::string joined = env.home() + "/joined.ts";
    {
        std::ofstream out(joined, std::ios::binary);
        for (uint64_t k = 0; k < 6; ++k) {
            auto segment = looped.segment(k);
            ASSERT_TRUE(segment) << k;
            out << *segment;
        }
    }
    const std::string pts = zvtest::commandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + joined + "'");
    std::vector<double> times;
    for (size_t at = 0; at < pts.size();) {
        size_t end = pts.find('\n', at);
        if (end == std::string::npos) end = pts.size();
        if (end > at) times.push_back(std::stod(pts.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_EQ(times.size(), 150u);  // 6 s at 25 fps
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // One picture every 40 ms; at a seam a few milliseconds more, where the
    // loop waits for the end of its sound.
    for (size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_GE(sorted[i] - sorted[i - 1], 0.0399) << i;
        EXPECT_LE(sorted[i] - sorted[i - 1], i % 50 == 0 ? 0.07 : 0.0401) << i;
    }

    const std::string complaints =
        zvtest::commandOutput("ffmpeg -nostdin -v warning -i '" + joined + "' -f null - 2>&1");
    EXPECT_EQ(complaints, "");
}

TEST(LoopedSegments, StampsWrapAt33BitsAndForeignBytesStay) {
    // One packet of PID 0x100 starting a PES with PTS and DTS, and a PCR.
    std::string packet(188, '\xff');
    auto* p = reinterpret_cast<unsigned char*>(&packet[0]);
    p[0] = 0x47, p[1] = 0x41, p[2] = 0x00, p[3] = 0x35;  // unit start, adaptation + payload, counter 5
    p[4] = 7, p[5] = 0x10;                               // adaptation field with a PCR
    const int64_t near = (int64_t{1} << 33) - 90000;     // one second before the wrap
    auto pcr = [&](int64_t base) {
        p[6] = static_cast<unsigned char>(base >> 25), p[7] = static_cast<unsigned char>(base >> 17);
        p[8] = static_cast<unsigned char>(base >> 9), p[9] = static_cast<unsigned char>(base >> 1);
        p[10] = static_cast<unsigned char>(((base & 1) << 7) | 0x7E), p[11] = 0;
    };
    pcr(near);
    unsigned char* pes = p + 12;
    const unsigned char header[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0xC0, 10};
    std::copy(std::begin(header), std::end(header), pes);
    auto stamp = [](unsigned char* b, int prefix, int64_t v) {
        b[0] = static_cast<unsigned char>((prefix << 4) | (((v >> 30) & 7) << 1) | 1);
        b[1] = static_cast<unsigned char>(v >> 22), b[2] = static_cast<unsigned char>(((v >> 15) & 0x7F) << 1 | 1);
        b[3] = static_cast<unsigned char>(v >> 7), b[4] = static_cast<unsigned char>((v & 0x7F) << 1 | 1);
    };
    stamp(pes + 9, 3, near);
    stamp(pes + 14, 1, near - 3600);
    std::string ts = packet + "not a packet";

    zvtest::shiftTransportStream(ts, 2 * 90000, {{0x100, 14}});

    std::string expected = packet;
    p = reinterpret_cast<unsigned char*>(&expected[0]);
    pes = p + 12;
    p[3] = 0x33;  // 5 + 14 = 19 → 3
    pcr(90000);
    stamp(pes + 9, 3, 90000);
    stamp(pes + 14, 1, 90000 - 3600);
    EXPECT_EQ(ts, expected + "not a packet");
}

}  // namespace
