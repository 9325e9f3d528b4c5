/*
 * Guards the desktop state and the window map with one mutex held for a single call, so each call
 * sees a consistent table, but two calls in a row may straddle an update. The setters replace one
 * part of the state at a time, while put() and erase() touch just the map. The client list can
 * therefore name a window that the map does not hold, or the reverse.
 */
#include "VindrelPlatform/X11/X11WindowTable.hpp"

#include <utility>

namespace vindrel::x11 {

X11DesktopState X11WindowTable::state() const {
    std::lock_guard lock(mutex_);
    X11DesktopState copy = state_;
    copy.fromTable = true;
    return copy;
}

std::vector<std::optional<X11ClientWindow>> X11WindowTable::lookup(const std::vector<xcb_window_t>& windows) const {
    // Sized before the search, so a position stays none unless its window is found.
    std::vector<std::optional<X11ClientWindow>> result(windows.size());
    std::lock_guard lock(mutex_);
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (const auto found = windows_.find(windows[index]); found != windows_.end()) result[index] = found->second;
    }
    return result;
}

std::optional<std::int32_t> X11WindowTable::processOf(xcb_window_t window) const {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(window);
    if (found == windows_.end()) return std::nullopt;
    return found->second.processIdentifier;
}

bool X11WindowTable::contains(xcb_window_t window) const {
    std::lock_guard lock(mutex_);
    return windows_.count(window) != 0;
}

void X11WindowTable::setClients(std::vector<xcb_window_t> clients) {
    std::lock_guard lock(mutex_);
    state_.clients = std::move(clients);
}

void X11WindowTable::setStacking(std::vector<xcb_window_t> stacking) {
    std::lock_guard lock(mutex_);
    state_.stacking = std::move(stacking);
}

void X11WindowTable::setActive(xcb_window_t active) {
    std::lock_guard lock(mutex_);
    state_.active = active;
}

void X11WindowTable::setCurrentDesktop(std::uint32_t desktop) {
    std::lock_guard lock(mutex_);
    state_.currentDesktop = desktop;
}

void X11WindowTable::setDesktopCount(std::uint32_t count) {
    std::lock_guard lock(mutex_);
    state_.desktopCount = count;
}

void X11WindowTable::setMonitors(std::vector<X11Monitor> monitors) {
    std::lock_guard lock(mutex_);
    state_.monitors = std::move(monitors);
}

bool X11WindowTable::replaceMonitors(std::vector<X11Monitor> monitors) {
    std::lock_guard lock(mutex_);
    // Compared and replaced under one lock, so the answer fits the swap that was made. Equal
    // monitors leave the table untouched.
    if (state_.monitors == monitors) return false;
    state_.monitors = std::move(monitors);
    return true;
}

void X11WindowTable::put(X11ClientWindow window) {
    std::lock_guard lock(mutex_);
    // Copied out first, so that the key does not refer into the window being moved from.
    const xcb_window_t id = window.facts.window;
    windows_.insert_or_assign(id, std::move(window));
}

void X11WindowTable::erase(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
}

}  // namespace vindrel::x11
