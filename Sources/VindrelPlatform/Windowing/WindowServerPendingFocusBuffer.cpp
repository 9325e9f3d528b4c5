/*
 * Holds the latest focus observation of each window number until its owner is known and it can be
 * replayed. Observations are stored first, owners are filled in later, and replay prunes stale
 * entries before listing the rest. Replaying does not remove an entry, so the caller drops it once
 * it is dealt with.
 */
#include "VindrelPlatform/Windowing/WindowServerPendingFocusBuffer.hpp"

#include <algorithm>
#include <iterator>

namespace vindrel {

bool WindowServerPendingFocusBuffer::store(const Focus& focus) {
    std::optional<std::int32_t> owner;
    if (const auto existing = focusByWindowID.find(focus.observedWindowID); existing != focusByWindowID.end()) {
        // Equal times replace the held entry; only a strictly later one is kept against the new
        // arrival.
        if (existing->second.observedAtUptime > focus.observedAtUptime) return false;
        owner = existing->second.processIdentifier;
    }
    Focus stored = focus;
    // The owner carried by the argument is ignored: it comes from the replaced entry, or stays
    // absent for a new window.
    stored.processIdentifier = owner;
    focusByWindowID.insert_or_assign(focus.observedWindowID, std::move(stored));
    return true;
}

void WindowServerPendingFocusBuffer::assignOwner(std::int32_t processIdentifier, std::uint32_t windowID,
                                                 std::uint64_t clientGeneration) {
    const auto found = focusByWindowID.find(windowID);
    // An answer that belongs to another client generation must not name the owner of a newer
    // observation of the same number.
    if (found == focusByWindowID.end() || found->second.clientGeneration != clientGeneration) return;
    found->second.processIdentifier = processIdentifier;
}

void WindowServerPendingFocusBuffer::discardProcess(std::int32_t processIdentifier) {
    std::erase_if(focusByWindowID, [processIdentifier](const auto& entry) {
        return !entry.second.processIdentifier || *entry.second.processIdentifier == processIdentifier;
    });
}

std::vector<WindowServerPendingFocusBuffer::Focus> WindowServerPendingFocusBuffer::replayCandidates(
    std::uint64_t clientGeneration, TimeInterval nowUptime) {
    const TimeInterval cutoff = nowUptime - replayWindow;
    std::erase_if(focusByWindowID, [&](const auto& entry) {
        // With a current uptime of 100.0 the cutoff is 98.0, so 98.0 stays and 97.9 goes. The
        // negated comparison also removes a time that is not a number, which would upset the sort
        // below.
        return entry.second.clientGeneration != clientGeneration || !(entry.second.observedAtUptime >= cutoff);
    });
    std::vector<Focus> candidates;
    candidates.reserve(focusByWindowID.size());
    for (const auto& [windowID, focus] : focusByWindowID) candidates.push_back(focus);
    // The map yields ascending window numbers, and the stable sort keeps that order among equal
    // times.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Focus& a, const Focus& b) { return a.observedAtUptime < b.observedAtUptime; });
    return candidates;
}

const WindowServerPendingFocusBuffer::Focus* WindowServerPendingFocusBuffer::find(std::uint32_t windowID) const {
    const auto found = focusByWindowID.find(windowID);
    return found == focusByWindowID.end() ? nullptr : &found->second;
}

}  // namespace vindrel
