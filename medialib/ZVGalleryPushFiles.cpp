/*
 * Counts the pushes still under way for each picture index and removes a released picture at once,
 * or when its last push ends.
 */
#include "medialib/ZVGalleryPushFiles.h"

#include "mediapush/ZVPushImageUtil.h"

ZVGalleryPushFiles& ZVGalleryPushFiles::shared() {
    static ZVGalleryPushFiles files;
    return files;
}

void ZVGalleryPushFiles::endPush(long index) {
    auto it = pending_.find(index);
    if (it == pending_.end()) return;
    // With two pushes of index 7 under way, the first end leaves 1 and stops here.
    if (--it->second > 0) return;
    pending_.erase(it);
    if (releaseAfterPush_.erase(index)) removeNow(index);
}

void ZVGalleryPushFiles::releaseAll() {
    // Loops over a copy because removeNow erases from written_.
    for (long index : std::set<long>(written_)) {
        if (isPending(index)) releaseAfterPush_.insert(index);
        else removeNow(index);
    }
}

void ZVGalleryPushFiles::removeNow(long index) {
    written_.erase(index);
    ZVPushImageUtil::sharedSingleton()->removeImageWithImageIndex(index);
}

void ZVGalleryPushFiles::resetForTests() {
    written_.clear();
    pending_.clear();
    releaseAfterPush_.clear();
}
