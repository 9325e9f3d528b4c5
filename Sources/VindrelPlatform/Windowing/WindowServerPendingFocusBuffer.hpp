#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// Focus changes of windows the registry does not know yet, one per observed window number, held until
// target discovery names their owner and they can be replayed. Ordered and aged by uptime, so a step of the
// wall clock neither drops nor reorders them.
struct WindowServerPendingFocusBuffer {
    // How old a focus may be and still be replayed.
    static constexpr TimeInterval replayWindow = 2.0;

    struct Focus {
        // As observed, not folded onto a parent.
        std::uint32_t observedWindowID = 0;
        // Only what the registry's focus record keeps.
        Date observedAt;
        // What orders and ages it.
        TimeInterval observedAtUptime = 0;
        std::uint64_t clientGeneration = 0;
        // Absent until target discovery learned it.
        std::optional<std::int32_t> processIdentifier;
        std::string source;

        bool operator==(const Focus&) const = default;
    };

    std::map<std::uint32_t, Focus> focusByWindowID;

    bool operator==(const WindowServerPendingFocusBuffer&) const = default;

    // Stores the observation unless a later one of the same window is held; an owner already learned stays.
    // True when it stored.
    bool store(const Focus& focus);
    // Only for an entry of the same generation.
    void assignOwner(std::int32_t processIdentifier, std::uint32_t windowID, std::uint64_t clientGeneration);
    // Keeps only entries with an owner other than the process.
    void discardProcess(std::int32_t processIdentifier);
    // Prunes entries of other generations and older than the replay window, then returns the rest, earliest
    // first (equal times in window-number order); they stay in the buffer.
    std::vector<Focus> replayCandidates(std::uint64_t clientGeneration, TimeInterval nowUptime);
    void drop(std::uint32_t windowID) { focusByWindowID.erase(windowID); }
    const Focus* find(std::uint32_t windowID) const;
};

}  // namespace vindrel
