/*
 * Keeps a record per process of the windows hidden together and of those among them since reported
 * iconic, guarded by mutex_. One window of the record reported as no longer iconic ends the whole
 * process's hide.
 */
#include "VindrelPlatform/X11/X11Desktop.hpp"

namespace vindrel::x11 {

// Hide bookkeeping: which windows this layer minimised to hide an application, and the restore by the user that
// ends such a hide.

std::set<xcb_window_t> X11Desktop::hiddenWindows(std::int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    const auto found = hiddenByPid_.find(processIdentifier);
    return found == hiddenByPid_.end() ? std::set<xcb_window_t>{} : found->second.windows;
}

void X11Desktop::setHiddenWindows(std::int32_t processIdentifier, std::set<xcb_window_t> windows) {
    std::lock_guard lock(mutex_);
    if (windows.empty()) {
        hiddenByPid_.erase(processIdentifier);
    } else {
        auto& entry = hiddenByPid_[processIdentifier];
        // A window that stays keeps its mark: with A and B seen minimised, setting {B, C} leaves
        // just B marked.
        std::erase_if(entry.seenMinimised, [&](xcb_window_t window) { return windows.count(window) == 0; });
        entry.windows = std::move(windows);
    }
}

void X11Desktop::hiddenWindowChanged(std::int32_t pid, xcb_window_t window, bool iconic) {
    {
        std::lock_guard lock(mutex_);
        const auto found = hiddenByPid_.find(pid);
        if (found == hiddenByPid_.end() || found->second.windows.count(window) == 0) return;
        if (iconic) {
            found->second.seenMinimised.insert(window);
            return;
        }
        // A non-iconic report that comes before the iconic one must not count as a restore.
        if (found->second.seenMinimised.count(window) == 0) return;
        hiddenByPid_.erase(found);
    }
    RunningApplicationInfo info;
    info.processIdentifier = pid;
    postWorkspaceNotice(WorkspaceNotice::didUnhideApplication, info);
}

}  // namespace vindrel::x11
