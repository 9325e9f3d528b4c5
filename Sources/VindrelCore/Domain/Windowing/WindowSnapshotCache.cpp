/*
 * Hands out snapshot copies while counting open sessions, with the count held between zero and the
 * 64-bit maximum.
 */
#include "VindrelCore/Domain/Windowing/WindowSnapshotCache.hpp"

#include <limits>

namespace vindrel {

WindowIndexSnapshot WindowSnapshotCache::beginSession() {
    if (activeSessionCount_ < std::numeric_limits<std::int64_t>::max()) ++activeSessionCount_;
    return currentSnapshot_;
}

void WindowSnapshotCache::receive(WindowIndexSnapshot snapshot) {
    currentSnapshot_ = std::move(snapshot);
    hasLoadedSnapshot_ = true;
}

void WindowSnapshotCache::endSession() {
    if (activeSessionCount_ > 0) --activeSessionCount_;
}

void WindowSnapshotCache::abortSessions(WindowIndexSnapshot receiving) {
    // Zeroed, not decremented, so a late endSession from an aborted session cannot push it below
    // zero.
    activeSessionCount_ = 0;
    receive(std::move(receiving));
}

}  // namespace vindrel
