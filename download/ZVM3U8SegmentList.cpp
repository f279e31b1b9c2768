/*
 * Builds the segment list and appends to it as given, duplicates included; lookups share the
 * stored pointers, so a change to a segment shows in the list.
 */
#include "download/ZVM3U8SegmentList.h"

std::shared_ptr<ZVM3U8SegmentList> ZVM3U8SegmentList::initWithSegments(Segments segments) {
    auto list = std::make_shared<ZVM3U8SegmentList>();
    list->segments = std::move(segments);
    return list;
}

void ZVM3U8SegmentList::addWithSegments(const Segments& more) {
    segments.insert(segments.end(), more.begin(), more.end());
}

ZVM3U8SegmentInfoPtr ZVM3U8SegmentList::getSegmentWithIndex(size_t index) const {
    return index < segments.size() ? segments[index] : nullptr;
}
