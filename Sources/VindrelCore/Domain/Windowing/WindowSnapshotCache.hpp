#pragma once

#include <cstdint>

#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"

namespace vindrel {

// The last published snapshot and the count of open switcher sessions. A session keeps the copy it was
// handed; later snapshots change the cache only.
class WindowSnapshotCache {
public:
    explicit WindowSnapshotCache(WindowIndexSnapshot initial, bool hasLoadedSnapshot)
        : currentSnapshot_(std::move(initial)), hasLoadedSnapshot_(hasLoadedSnapshot) {}

    const WindowIndexSnapshot& currentSnapshot() const { return currentSnapshot_; }
    bool hasLoadedSnapshot() const { return hasLoadedSnapshot_; }
    std::int64_t activeSessionCount() const { return activeSessionCount_; }

    WindowIndexSnapshot beginSession();
    void receive(WindowIndexSnapshot snapshot);
    // An end without an open session is ignored.
    void endSession();
    void abortSessions(WindowIndexSnapshot receiving);

private:
    WindowIndexSnapshot currentSnapshot_;
    bool hasLoadedSnapshot_;
    std::int64_t activeSessionCount_ = 0;
};

}  // namespace vindrel
