#pragma once
// The ordered work list of one HLS download; live re-analyses append to it.
#include <cstddef>
#include <memory>
#include <vector>

#include "download/ZVM3U8SegmentInfo.h"

class ZVM3U8SegmentList {
public:
    using Segments = std::vector<ZVM3U8SegmentInfoPtr>;

    static std::shared_ptr<ZVM3U8SegmentList> initWithSegments(Segments segments);

    void addWithSegments(const Segments& more);
    // nullptr when the index is out of range.
    ZVM3U8SegmentInfoPtr getSegmentWithIndex(size_t index) const;
    size_t count() const { return segments.size(); }

    Segments segments;
};

using ZVM3U8SegmentListPtr = std::shared_ptr<ZVM3U8SegmentList>;
