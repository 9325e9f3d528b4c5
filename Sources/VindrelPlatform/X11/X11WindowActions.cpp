#include "VindrelPlatform/X11/X11WindowActions.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <set>

namespace vindrel::x11 {

namespace {
constexpr std::uint32_t iconicState = 3;
constexpr std::uint32_t stackAbove = 0;
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
}  // namespace

bool X11WindowActions::activate(xcb_window_t window, X11ActivationSource source) {
    if (window == XCB_NONE || !desktop_->isConnected()) return false;
    // On a connection of its own, so nothing another thread reads goes out before it.
    return activate(window, source, desktop_->activationConnection().placement(window));
}

bool X11WindowActions::activate(xcb_window_t window, X11ActivationSource source, const X11WindowPlacement& placement) {
    if (window == XCB_NONE || !desktop_->isConnected() || !placement.exists) return false;
    return activate(window, source, placement, desktop_->userTime());
}

bool X11WindowActions::activate(xcb_window_t window, X11ActivationSource source, const X11WindowPlacement& placement,
                                std::uint32_t time) {
    auto& c = desktop_->activationConnection();
    const bool sticky = placement.desktop == allDesktops ||
                        std::find(placement.states.begin(), placement.states.end(), c.atom(Atom::netWmStateSticky)) !=
                            placement.states.end();
    if (placement.desktop && !sticky && *placement.desktop != placement.currentDesktop) {
        c.sendRootMessage(c.root(), c.atom(Atom::netCurrentDesktop), {*placement.desktop, time, 0, 0, 0});
    }
    desktop_->noteOwnActivationRequest(window, time);
    c.sendRootMessage(window, c.atom(Atom::netActiveWindow), {static_cast<std::uint32_t>(source), time, XCB_NONE, 0, 0});
    c.flush();
    return true;
}

bool X11WindowActions::activateOwnWindow(xcb_window_t window) {
    if (window == XCB_NONE || !desktop_->isConnected()) return false;
    auto& c = desktop_->activationConnection();
    X11WindowPlacement placement = c.placement(window);
    if (!placement.exists) return false;
    // A window of ours comes to the desktop the user is on; it never takes the user to another one (asked to
    // activate a window elsewhere, managers switch there: awesome changes the tag and marks the others urgent).
    const bool sticky = placement.desktop == allDesktops ||
                        std::find(placement.states.begin(), placement.states.end(), c.atom(Atom::netWmStateSticky)) !=
                            placement.states.end();
    if (placement.desktop && !sticky && *placement.desktop != placement.currentDesktop) {
        c.sendRootMessage(window, c.atom(Atom::netWmDesktop),
                          {placement.currentDesktop, static_cast<std::uint32_t>(X11ActivationSource::application), 0, 0, 0});
    }
    placement.desktop.reset();
    const std::uint32_t time = desktop_->userTime();
    if (!activate(window, X11ActivationSource::application, placement, time)) return false;
    if (time != XCB_CURRENT_TIME) {
        // Managers that prevent focus stealing weigh the window's own user time against the last one the user gave
        // another window; the toolkit wrote the last event it saw, older than a shortcut that went to our keyboard
        // tap. Where the toolkit keeps that time on a window of its own, it is written there. After the request,
        // not before: a manager reads the property when it gets to its change, by which time the keys the panel
        // took since would have moved it past the request's time, and mutter and metacity refuse a request older
        // than the last user time they saw.
        const auto holder = c.cardinal(window, c.internAtom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
        const xcb_window_t target = holder && *holder != XCB_NONE ? *holder : window;
        c.dropErrorOf(xcb_change_property_checked(c.raw(), XCB_PROP_MODE_REPLACE, target, c.atom(Atom::netWmUserTime),
                                                  XCB_ATOM_CARDINAL, 32, 1, &time));
        c.flush();
    }
    return true;
}

bool X11WindowActions::exists(xcb_window_t window) {
    if (window == XCB_NONE || !desktop_->isConnected()) return false;
    const auto facts = desktop_->describe({window}, false);
    return !facts.empty() && facts.front().facts.exists;
}

bool X11WindowActions::raise(xcb_window_t window) {
    if (!exists(window)) return false;
    auto& c = desktop_->activationConnection();
    if (desktop_->managerSupports(Atom::netRestackWindow)) {
        c.sendRootMessage(window, c.atom(Atom::netRestackWindow),
                          {static_cast<std::uint32_t>(X11ActivationSource::pager), XCB_NONE, stackAbove, 0, 0});
    } else {
        // The manager redirects the request and restacks the frame.
        const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
        c.dropErrorOf(xcb_configure_window_checked(c.raw(), window, XCB_CONFIG_WINDOW_STACK_MODE, &mode));
    }
    c.flush();
    return true;
}

bool X11WindowActions::minimise(xcb_window_t window) {
    if (!exists(window)) return false;
    auto& c = desktop_->connection();
    c.sendRootMessage(window, c.atom(Atom::wmChangeState), {iconicState, 0, 0, 0, 0});
    c.flush();
    return true;
}

bool X11WindowActions::requestClose(xcb_window_t window) {
    if (!exists(window) || !desktop_->managerSupports(Atom::netCloseWindow)) return false;
    auto& c = desktop_->connection();
    c.sendRootMessage(window, c.atom(Atom::netCloseWindow),
                      {desktop_->userTime(), static_cast<std::uint32_t>(X11ActivationSource::pager), 0, 0, 0});
    c.flush();
    return true;
}

bool X11WindowActions::sendDeleteWindow(xcb_window_t window) {
    if (!desktop_->isConnected()) return false;
    auto& c = desktop_->connection();
    const auto facts = c.windowFacts({window}, true);
    if (facts.empty() || !facts.front().exists || !facts.front().takesDeleteProtocol) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = c.atom(Atom::wmProtocols);
    message.data.data32[0] = c.atom(Atom::wmDeleteWindow);
    message.data.data32[1] = desktop_->userTime();
    // No event mask: the message goes to the client that made the window.
    c.dropErrorOf(
        xcb_send_event_checked(c.raw(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
    c.flush();
    return true;
}

std::vector<X11ClientWindow> X11WindowActions::applicationWindows(std::int32_t processIdentifier) {
    if (processIdentifier <= 0) return {};
    return desktop_->processWindows(processIdentifier, true);
}

std::optional<X11WindowFacts> X11WindowActions::activationTarget(std::int32_t processIdentifier) {
    if (processIdentifier <= 0) return std::nullopt;
    const auto state = desktop_->state();
    const auto windows = desktop_->processWindows(processIdentifier, true, state);
    if (windows.empty()) return std::nullopt;
    // The window just chosen for the process, while it is still the process's: the manager may not have shown its
    // desktop yet, and the frontmost window on the desktop being left would take the focus from it there.
    if (const auto chosen = desktop_->recentlyChosenWindow(processIdentifier)) {
        for (const auto& window : windows) {
            if (window.facts.window == *chosen) return window.facts;
        }
    }
    const std::uint32_t current = state.currentDesktop;
    const auto ordinary = [&](const X11ClientWindow& window) {
        return desktop_->isNormalLevel(window.facts) && !desktop_->isSkipTaskbar(window.facts);
    };
    // Front to back: the first ordinary window on this desktop, else the first ordinary one anywhere, else the
    // first of any kind.
    for (const auto& window : windows) {
        if (ordinary(window) && desktop_->isOnCurrentDesktopOrSticky(window.facts, current)) return window.facts;
    }
    for (const auto& window : windows) {
        if (ordinary(window)) return window.facts;
    }
    return windows.front().facts;
}

bool X11WindowActions::activateApplication(std::int32_t processIdentifier, X11ActivationSource source) {
    const auto target = activationTarget(processIdentifier);
    return target && activate(target->window, source);
}

bool X11WindowActions::hideApplication(std::int32_t processIdentifier) {
    auto hidden = desktop_->hiddenWindows(processIdentifier);
    const bool wasHidden = !hidden.empty();
    bool sent = false;
    auto& c = desktop_->connection();
    for (const auto& window : applicationWindows(processIdentifier)) {
        // Windows minimised beforehand stay minimised when the application is shown again.
        if (desktop_->isHiddenOrIconic(window.facts)) continue;
        hidden.insert(window.facts.window);
        c.sendRootMessage(window.facts.window, c.atom(Atom::wmChangeState), {iconicState, 0, 0, 0, 0});
        sent = true;
    }
    if (!sent && !wasHidden) return false;
    // Recorded before the manager acts, so its state changes read as this hide, not as the user's restore.
    desktop_->setHiddenWindows(processIdentifier, hidden);
    c.flush();
    if (!wasHidden) {
        RunningApplicationInfo info;
        info.processIdentifier = processIdentifier;
        info.isHidden = true;
        desktop_->postWorkspaceNotice(WorkspaceNotice::didHideApplication, info);
    }
    return true;
}

bool X11WindowActions::unhideApplication(std::int32_t processIdentifier) {
    const auto hidden = desktop_->hiddenWindows(processIdentifier);
    if (hidden.empty() || !desktop_->isConnected()) return false;
    // Dropped first, so the restores below are not taken for the user's.
    desktop_->setHiddenWindows(processIdentifier, {});
    auto& c = desktop_->connection();
    // Back to front, so the frontmost window ends on top. Mapping an iconic window is the ICCCM way back
    // to the normal state.
    auto windows = applicationWindows(processIdentifier);
    std::reverse(windows.begin(), windows.end());
    for (const auto& window : windows) {
        if (hidden.count(window.facts.window) != 0) c.dropErrorOf(xcb_map_window_checked(c.raw(), window.facts.window));
    }
    c.flush();
    RunningApplicationInfo info;
    info.processIdentifier = processIdentifier;
    desktop_->postWorkspaceNotice(WorkspaceNotice::didUnhideApplication, info);
    return true;
}

bool X11WindowActions::quitApplication(std::int32_t processIdentifier) {
    if (!desktop_->isConnected()) return false;
    const bool managerCloses = desktop_->managerSupports(Atom::netCloseWindow);
    bool sent = false;
    for (const auto& window : applicationWindows(processIdentifier)) {
        // A window without the protocol would be forced off, which a quit never does.
        if (!window.facts.takesDeleteProtocol) continue;
        sent = (managerCloses ? requestClose(window.facts.window) : sendDeleteWindow(window.facts.window)) || sent;
    }
    return sent;
}

}  // namespace vindrel::x11
