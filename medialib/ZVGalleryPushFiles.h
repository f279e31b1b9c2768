#pragma once
// The served picture files that gallery pushes leave in the push server's
// folder. A file exists only for a push: written just before the push is
// sent, and removed when its grid closes, or, when a push of it is still
// waiting for the box's answer then, as soon as that answer (or its time-out)
// has come. Main thread only.
#include <map>
#include <set>

class ZVGalleryPushFiles {
public:
    static ZVGalleryPushFiles& shared();

    void noteWritten(long index) { written_.insert(index); }
    void beginPush(long index) { ++pending_[index]; }
    void endPush(long index);
    // The grid is closing: remove every file no push waits for; the others go at their end.
    void releaseAll();
    // Removes one file now (a push that cannot go out).
    void removeNow(long index);

    bool isPending(long index) const { return pending_.count(index) != 0; }
    const std::set<long>& written() const { return written_; }
    void resetForTests();

private:
    std::set<long> written_;
    std::map<long, int> pending_;
    std::set<long> releaseAfterPush_;
};
