/*
 * Checks a cache that holds one current window snapshot and a count of open sessions. The count
 * stops at zero, a snapshot handed out by beginSession keeps its value when receive replaces the
 * current one, and aborting resets the count while still storing the snapshot it is given.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Windowing/WindowSnapshotCache.hpp"

using namespace vindrel;

TEST(WindowSnapshotCacheTests, CountsSessionsAndKeepsHandedCopies) {
    WindowIndexSnapshot initial;
    initial.generatedAt = Date{1};
    WindowSnapshotCache cache(initial, false);
    EXPECT_FALSE(cache.hasLoadedSnapshot());
    cache.endSession();
    EXPECT_EQ(cache.activeSessionCount(), 0);

    const WindowIndexSnapshot handed = cache.beginSession();
    cache.beginSession();
    cache.endSession();
    EXPECT_EQ(cache.activeSessionCount(), 1);

    WindowIndexSnapshot later = initial;
    later.generatedAt = Date{2};
    cache.receive(later);
    EXPECT_EQ(cache.currentSnapshot(), later);
    EXPECT_EQ(handed.generatedAt, Date{1});
    EXPECT_TRUE(cache.hasLoadedSnapshot());
    EXPECT_EQ(cache.activeSessionCount(), 1);

    WindowSnapshotCache aborted(initial, false);
    // Two sessions are opened so that a count of zero shows abortSessions ending both at once,
    // where endSession takes off one.
    aborted.beginSession();
    aborted.beginSession();
    aborted.abortSessions(later);
    EXPECT_EQ(aborted.activeSessionCount(), 0);
    EXPECT_EQ(aborted.currentSnapshot(), later);
    EXPECT_TRUE(aborted.hasLoadedSnapshot());
    EXPECT_TRUE(WindowSnapshotCache(initial, true).hasLoadedSnapshot());
}
