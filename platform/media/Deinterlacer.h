#pragma once
// Interlaced pictures (a cable operator's 1080i and 576i channels) woven from
// two fields show combs on every motion: they go through a deinterlacer that
// makes one progressive picture per frame, at the frame's own time.
// Progressive pictures pass untouched. One decoding thread only.
#include <vector>

struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;

namespace media {

class Deinterlacer {
public:
    Deinterlacer() = default;
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Takes the picture's reference (`frame` comes back empty) and appends
    // what is ready to `out`, oldest first; the caller frees those frames. A
    // null `frame` is the end of the stream: what is held comes out. The
    // filter holds one picture back (it looks at the next field), so once an
    // interlaced picture has been seen every later one goes through it, in
    // order.
    void push(AVFrame* frame, std::vector<AVFrame*>& out);
    // Forgets what is held (a seek, a flush, a new stream).
    void reset();
    bool active() const { return graph_ != nullptr; }

private:
    bool build(const AVFrame* frame);
    void drain(std::vector<AVFrame*>& out);

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0, height_ = 0, format_ = -1;
    bool refused_ = false;  // the filter cannot take this picture format
};

namespace testing {
// How woven a picture looks: the mean luma difference between neighbouring
// lines (of opposite fields) over that between lines two apart (of the same
// field) plus one level. Far above 1 on a combed picture with motion, about 1
// or below on a progressive one, 0 on a flat one.
double combing(const AVFrame* frame);
}  // namespace testing

}  // namespace media
