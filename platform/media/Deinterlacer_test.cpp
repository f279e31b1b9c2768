// The deinterlacer on pictures made here: what passes, what is held, in what
// order, and that a woven picture comes out without its combs.
#include "platform/media/Deinterlacer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

namespace media {
namespace {

// A 4:2:0 picture of a vertical edge moving right by 4 pixels a field:
// woven, its two fields show the edge at two places (combs between them);
// progressive, a smooth ramp.
AVFrame* picture(int64_t frameNumber, bool interlaced, int width = 64, int height = 64) {
    AVFrame* f = av_frame_alloc();
    f->width = width;
    f->height = height;
    f->format = AV_PIX_FMT_YUV420P;
    f->pts = frameNumber * 3600;
    f->best_effort_timestamp = f->pts;
    EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v = x * 3;
            if (interlaced) {
                int edge = static_cast<int>(4 * (2 * frameNumber + y % 2)) % width;
                v = x < edge ? 235 : 16;
            }
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(v);
        }
    for (int p : {1, 2})
        for (int y = 0; y < height / 2; ++y) std::memset(f->data[p] + y * f->linesize[p], 128, width / 2);
    f->interlaced_frame = interlaced ? 1 : 0;
    f->top_field_first = 1;
    return f;
}

struct Out {
    std::vector<AVFrame*> frames;
    ~Out() {
        for (AVFrame*& f : frames) av_frame_free(&f);
    }
    std::vector<int64_t> pts() const {
        std::vector<int64_t> v;
        for (auto* f : frames) v.push_back(f->pts);
        return v;
    }
};

TEST(Deinterlacer, ProgressivePicturesPassAtOnceAndUntouched) {
    Deinterlacer d;
    Out out;
    for (int64_t k : {0, 1}) {
        AVFrame* in = picture(k, false);
        const uint8_t* data = in->data[0];
        d.push(in, out.frames);
        ASSERT_EQ(out.frames.size(), k + 1u) << "nothing held back";
        EXPECT_EQ(out.frames.back()->data[0], data) << "the decoder's own buffer";
        av_frame_free(&in);
    }
    EXPECT_FALSE(d.active());
}

TEST(Deinterlacer, WovenPicturesComeOutCombFreeOncePerFrameInOrder) {
    Deinterlacer d;
    Out out;
    AVFrame* probe = picture(1, true);
    EXPECT_GT(testing::combing(probe), 3.0) << "the fixture is combed";
    av_frame_free(&probe);
    for (int64_t k = 0; k < 5; ++k) {
        AVFrame* in = picture(k, true);
        d.push(in, out.frames);
        av_frame_free(&in);
    }
    EXPECT_TRUE(d.active());
    EXPECT_EQ(out.frames.size(), 4u) << "one held back for the next field";
    // A progressive picture after an interlaced one keeps its place behind it.
    AVFrame* in = picture(5, false);
    d.push(in, out.frames);
    av_frame_free(&in);
    d.push(nullptr, out.frames);
    EXPECT_EQ(out.pts(), (std::vector<int64_t>{0, 3600, 7200, 10800, 14400, 18000}));
    for (size_t i = 0; i + 1 < out.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(testing::combing(out.frames[i]), 1.0);
        EXPECT_FALSE(out.frames[i]->interlaced_frame);
    }
    EXPECT_FALSE(d.active()) << "the end empties it";
}

TEST(Deinterlacer, ANewSizeOrAResetDealsWithWhatIsHeld) {
    Deinterlacer d;
    Out out;
    AVFrame* a = picture(0, true);
    d.push(a, out.frames);
    EXPECT_TRUE(out.frames.empty());
    // A new picture size gives the held picture first.
    AVFrame* b = picture(1, true, 32, 32);
    d.push(b, out.frames);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0]->width, 64);
    // A reset (a seek) drops what is held: it never comes out after the next picture.
    d.reset();
    AVFrame* c = picture(2, false, 32, 32);
    d.push(c, out.frames);
    EXPECT_EQ(out.pts(), (std::vector<int64_t>{0, 7200}));
    for (AVFrame** f : {&a, &b, &c}) av_frame_free(f);
}

}  // namespace
}  // namespace media
