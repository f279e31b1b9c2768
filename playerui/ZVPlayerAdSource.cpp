/*
 * Keeps one ZVPlayerAdSource for the whole process behind a mutex and answers the advert questions
 * through it. Installing and resetting change the source and its installed flag under the same
 * lock, so the two agree. Each question copies the source under the lock, releases it and calls
 * the matching member on the copy, so a slow member does not block other callers. A member that
 * was left empty gives false or an empty list, because calling an empty std::function would throw.
 */
#include "playerui/ZVPlayerAdSource.h"

#include <mutex>

namespace {

std::mutex& sourceMutex() {
    // A function-local static is built on first use, so it is ready even for a caller that runs
    // during static initialisation.
    static std::mutex m;
    return m;
}

ZVPlayerAdSource& stored() {
    static ZVPlayerAdSource s;
    return s;
}

bool& installedFlag() {
    static bool b = false;
    return b;
}

// A copy, so a member runs outside the lock (the members are called on global queues).
ZVPlayerAdSource snapshot() {
    std::lock_guard lock(sourceMutex());
    return stored();
}

}  // namespace

void ZVPlayerAdSource::install(ZVPlayerAdSource source) {
    std::lock_guard lock(sourceMutex());
    stored() = std::move(source);
    installedFlag() = true;
}

// A question that already took its copy finishes with the old source, so objects captured by its
// members may live on after this returns.
void ZVPlayerAdSource::reset() {
    std::lock_guard lock(sourceMutex());
    stored() = {};
    installedFlag() = false;
}

bool ZVPlayerAdSource::isInstalled() {
    std::lock_guard lock(sourceMutex());
    return installedFlag();
}

bool ZVPlayerAdSource::sourceIsGotVideoAd() {
    auto s = snapshot();
    return s.isGotVideoAd ? s.isGotVideoAd() : false;
}

ZVPlayerAdSource::List ZVPlayerAdSource::beginList() {
    auto s = snapshot();
    return s.getAdPlayerBeginList ? s.getAdPlayerBeginList() : List{};
}

ZVPlayerAdSource::List ZVPlayerAdSource::pauseList() {
    auto s = snapshot();
    return s.getAdPlayerPauseList ? s.getAdPlayerPauseList() : List{};
}

ZVPlayerAdSource::List ZVPlayerAdSource::videoBeginList() {
    auto s = snapshot();
    return s.getVideoAdPlayerBeginList ? s.getVideoAdPlayerBeginList() : List{};
}

ZVPlayerAdSource::List ZVPlayerAdSource::listWithChannelId(const std::string& channelId, const std::string& type) {
    auto s = snapshot();
    int err = 0;
    return s.getAdvertisementListWithChannelId ? s.getAdvertisementListWithChannelId(channelId, type, &err) : List{};
}

ZVPlayerAdSource::List ZVPlayerAdSource::listWithColumnId(const std::string& columnId, const std::string& type) {
    auto s = snapshot();
    int err = 0;
    return s.getAdvertisementListWithColumnId ? s.getAdvertisementListWithColumnId(columnId, type, &err) : List{};
}

ZVPlayerAdSource::List ZVPlayerAdSource::listWithAbsTime(const std::string& absTime, const std::string& channelId,
                                                        const std::string& type) {
    auto s = snapshot();
    int err = 0;
    return s.getAdvertisementListWithAbsTime ? s.getAdvertisementListWithAbsTime(absTime, channelId, type, &err)
                                             : List{};
}
