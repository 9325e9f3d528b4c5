/*
 * Answers questions about windows and applications from a snapshot of the desktop, taken from the
 * live table or read afresh over the request connection. The snapshot's fromTable flag then steers
 * the calls made with it: when set, windows and processes are looked up in the table and the rest
 * are read; when clear, they are all read. Lists are narrowed to one process before window facts
 * are fetched, and application records join those facts with what readProcessFacts reports.
 */
#include "VindrelPlatform/X11/X11Desktop.hpp"

#include <algorithm>
#include <set>

#include "VindrelPlatform/X11/X11DesktopDetail.hpp"
#include "VindrelPlatform/X11/X11ProcessInfo.hpp"

namespace vindrel::x11 {

using namespace desktop_detail;

// Readers: what any thread asks of the desktop, answered from the live table as it stands (never waiting for the
// event thread), the windows it does not know read on the request connection; and the records of applications.

X11DesktopState X11Desktop::state() {
    if (tableAnswers()) {
        auto state = table_.state();
        const xcb_window_t focused = focusFacts().focused;
        // The focus published by the event thread is taken over if it names a listed client;
        // otherwise the value from the table stands.
        if (std::find(state.clients.begin(), state.clients.end(), focused) != state.clients.end()) {
            state.focused = focused;
        }
        return state;
    }
    X11DesktopState state;
    if (!isConnected()) return state;
    auto& c = *requests_;
    // All five flags stay true because each of the five optional fields is dereferenced below.
    auto root = c.rootProperties({true, true, true, true, true});
    state.clients = std::move(*root.clients);
    state.stacking = std::move(*root.stacking);
    state.active = *root.active;
    state.focused = c.focusedClient(state.clients);
    state.currentDesktop = *root.currentDesktop;
    state.desktopCount = *root.desktopCount;
    state.monitors = c.monitors();
    return state;
}

std::vector<X11ClientWindow> X11Desktop::describe(const std::vector<xcb_window_t>& windows, bool withClass) {
    if (!isConnected()) return {};
    if (tableAnswers()) {
        // A blank state is enough here, since the overload called looks at nothing in it but
        // fromTable.
        X11DesktopState current;
        current.fromTable = true;
        return describe(windows, withClass, current);
    }
    return describe(windows, withClass, requests_->processIdentifiers(windows));
}

std::vector<X11ClientWindow> X11Desktop::describe(const std::vector<xcb_window_t>& windows, bool withClass,
                                                  const X11DesktopState& state) {
    if (!isConnected()) return {};
    if (!state.fromTable) return describe(windows, withClass, requests_->processIdentifiers(windows));
    // The table answers with what it holds: withClass affects just the windows that have to be
    // read.
    auto known = table_.lookup(windows);
    // Windows the manager does not list (yet, or any more) are read, and only those.
    std::vector<xcb_window_t> unknown;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (!known[index]) unknown.push_back(windows[index]);
    }
    std::vector<X11ClientWindow> read;
    if (!unknown.empty()) read = describe(unknown, withClass, requests_->processIdentifiers(unknown));
    std::vector<X11ClientWindow> result;
    result.reserve(windows.size());
    // known shares its indexes with windows, and read follows the order of unknown, so filling the
    // gaps in turn restores the caller's order: for {A, B, C} with B unknown, read holds B, which
    // goes between A and C. This relies on windowFacts answering in the order asked. If read runs
    // out, the gap is left out and the result is shorter than windows.
    auto next = read.begin();
    for (auto& window : known) {
        if (window) {
            result.push_back(std::move(*window));
        } else if (next != read.end()) {
            result.push_back(std::move(*next++));
        }
    }
    return result;
}

std::map<xcb_window_t, std::int32_t> X11Desktop::processIdentifiers(const std::vector<xcb_window_t>& windows,
                                                                    const X11DesktopState& state) {
    if (!isConnected()) return {};
    if (!state.fromTable) return requests_->processIdentifiers(windows);
    std::map<xcb_window_t, std::int32_t> result;
    std::vector<xcb_window_t> unknown;
    for (const xcb_window_t window : windows) {
        if (const auto pid = table_.processOf(window)) {
            result[window] = *pid;
        } else {
            unknown.push_back(window);
        }
    }
    // One call covers the unknown windows together, and merge does not overwrite an entry the
    // table has already given.
    if (!unknown.empty()) result.merge(requests_->processIdentifiers(unknown));
    return result;
}

std::vector<X11ClientWindow> X11Desktop::describe(const std::vector<xcb_window_t>& windows, bool withClass,
                                                  const std::map<xcb_window_t, std::int32_t>& processes) {
    std::vector<X11ClientWindow> result;
    auto facts = requests_->windowFacts(windows, withClass);
    result.reserve(facts.size());
    for (auto& fact : facts) {
        X11ClientWindow client;
        const auto pid = processes.find(fact.window);
        // A window without a known process gets 0, which applicationRecords takes as having no
        // local application.
        client.processIdentifier = pid == processes.end() ? 0 : pid->second;
        client.facts = std::move(fact);
        result.push_back(std::move(client));
    }
    return result;
}

// Filters in place and keeps the order. A window missing from processes counts as process 0, so it
// is dropped for any real process identifier.
void X11Desktop::keepWindowsOf(std::int32_t processIdentifier, const std::map<xcb_window_t, std::int32_t>& processes,
                               std::vector<xcb_window_t>& windows) {
    std::erase_if(windows, [&](xcb_window_t window) {
        const auto found = processes.find(window);
        return (found == processes.end() ? 0 : found->second) != processIdentifier;
    });
}

std::vector<X11ClientWindow> X11Desktop::clients(bool withClass) {
    if (!isConnected()) return {};
    const auto current = state();
    return describe(current.clients, withClass, current);
}

std::vector<X11ClientWindow> X11Desktop::processWindows(std::int32_t processIdentifier, bool withClass) {
    if (!isConnected()) return {};
    return processWindows(processIdentifier, withClass, state());
}

std::vector<X11ClientWindow> X11Desktop::processWindows(std::int32_t processIdentifier, bool withClass,
                                                        const X11DesktopState& state) {
    if (!isConnected()) return {};
    // The manager lists a new window in its stacking order a moment before it lists it as a client; only
    // clients count, so these lists agree with inventories.
    const std::set<xcb_window_t> managed(state.clients.begin(), state.clients.end());
    auto stacking = state.stacking;
    // EWMH gives the stacking order from bottom to top; reversed, the topmost window comes first.
    // Stacking {1, 2, 3} with clients {1, 3} ends as {3, 1}.
    std::reverse(stacking.begin(), stacking.end());
    std::erase_if(stacking, [&](xcb_window_t window) { return managed.count(window) == 0; });
    // Every window's process first: only this process's windows are described, not the desktop's.
    const auto processes = processIdentifiers(stacking, state);
    keepWindowsOf(processIdentifier, processes, stacking);
    std::vector<X11ClientWindow> result;
    // When the state is not from the table, the processes just read are handed on, which spares a
    // second query for them.
    const auto described = state.fromTable ? describe(stacking, withClass, state) : describe(stacking, withClass, processes);
    for (const auto& window : described) {
        // A window can be destroyed between being listed and being read, so those found gone are
        // left out.
        if (window.facts.exists) result.push_back(window);
    }
    return result;
}

bool X11Desktop::isNormalLevel(const X11WindowFacts& facts) const { return level(facts) == 0; }

// Maps the window type to a level, with 0 for ordinary windows, which is what isNormalLevel tests.
// Just the first type listed counts, and a window stating none is treated as ordinary. Desktops
// rank below ordinary windows; above them come toolbars and the like at 3, docks at 20, then
// notifications and tooltips at 25.
std::int32_t X11Desktop::level(const X11WindowFacts& facts) const {
    auto& c = *requests_;
    if (facts.types.empty()) return 0;
    const xcb_atom_t type = facts.types.front();
    if (type == c.atom(Atom::netWmWindowTypeNormal) || type == c.atom(Atom::netWmWindowTypeDialog) ||
        type == c.atom(Atom::netWmWindowTypeUtility)) {
        return 0;
    }
    if (type == c.atom(Atom::netWmWindowTypeDesktop)) return -2147483623;
    if (type == c.atom(Atom::netWmWindowTypeDock)) return 20;
    if (type == c.atom(Atom::netWmWindowTypeNotification) || type == c.atom(Atom::netWmWindowTypeTooltip)) return 25;
    // Toolbars, menus, splash screens and unknown types float above ordinary windows.
    return 3;
}

bool X11Desktop::isHiddenOrIconic(const X11WindowFacts& facts) const {
    // EWMH managers state iconic windows as hidden.
    return facts.hasState(requests_->atom(Atom::netWmStateHidden));
}

bool X11Desktop::isSticky(const X11WindowFacts& facts) const {
    // An empty desktop compares unequal to allDesktops, so a window that states none is sticky
    // just by its state atom.
    return facts.desktop == allDesktops || facts.hasState(requests_->atom(Atom::netWmStateSticky));
}

bool X11Desktop::isOnCurrentDesktopOrSticky(const X11WindowFacts& facts, std::uint32_t currentDesktop) const {
    // A window that states no desktop is taken as present. With current desktop 0, a window on
    // desktop 2 fails unless it has the sticky state, while one on 0xFFFFFFFF passes.
    return isSticky(facts) || !facts.desktop || *facts.desktop == currentDesktop;
}

bool X11Desktop::isSkipTaskbar(const X11WindowFacts& facts) const {
    return facts.hasState(requests_->atom(Atom::netWmStateSkipTaskbar));
}

// Looks at the first type alone, as level does, but groups differently: a utility window has level
// 0 yet is floating here. Desktop, dock, notification, tooltip and unrecognised types end as
// AXUnknown.
std::string X11Desktop::subrole(const X11WindowFacts& facts) const {
    auto& c = *requests_;
    if (facts.types.empty()) return "AXStandardWindow";
    const xcb_atom_t type = facts.types.front();
    if (type == c.atom(Atom::netWmWindowTypeNormal)) return "AXStandardWindow";
    if (type == c.atom(Atom::netWmWindowTypeDialog)) return "AXDialog";
    if (type == c.atom(Atom::netWmWindowTypeUtility) || type == c.atom(Atom::netWmWindowTypeToolbar) ||
        type == c.atom(Atom::netWmWindowTypeMenu) || type == c.atom(Atom::netWmWindowTypeSplash)) {
        return "AXFloatingWindow";
    }
    return "AXUnknown";
}

// Builds the record from the given windows and the process facts, and gives none if those facts
// cannot be read. A single window at the normal level that does not skip the taskbar makes the
// application regular; without one, or without any windows, it is accessory.
std::optional<RunningApplicationInfo> X11Desktop::applicationRecord(std::int32_t pid,
                                                                   const std::vector<const X11WindowFacts*>& windows,
                                                                   xcb_window_t active) {
    const auto facts = readProcessFacts(pid);
    if (!facts) return std::nullopt;
    RunningApplicationInfo info;
    info.processIdentifier = pid;
    bool regular = false;
    const X11WindowFacts* named = nullptr;
    for (const auto* window : windows) {
        // The first window with a class names the application, so the caller's order decides
        // between differing classes.
        if (named == nullptr && window->wmClassClass) named = window;
        if (isNormalLevel(*window) && !isSkipTaskbar(*window)) regular = true;
        if (window->window == active) info.isActive = true;
    }
    const std::string fallbackName = facts->executableName.empty() ? facts->commandName : facts->executableName;
    if (named != nullptr) {
        info.bundleIdentifier = named->wmClassClass;
        info.localizedName = named->wmClassClass;
        // The application's name is its desktop entry's, as the desktop shows it; the class names it otherwise.
        std::shared_ptr<DesktopEntryIconLocator> entries;
        {
            // The pointer is copied under the lock so that the lookup below runs without it, and
            // the locator stays alive even if setDesktopEntries replaces it meanwhile.
            std::lock_guard lock(mutex_);
            entries = desktopEntries_;
        }
        if (entries) {
            const auto entry = entries->application(*named->wmClassClass, named->wmClassInstance.value_or(""));
            if (entry && entry->keys.name) info.localizedName = entry->keys.name;
        }
    } else {
        // Without a class, the identifier prefers the executable's name while the displayed name
        // is the command name, so the two can differ.
        if (!fallbackName.empty()) info.bundleIdentifier = fallbackName;
        if (!facts->commandName.empty()) info.localizedName = facts->commandName;
    }
    info.activationPolicy = regular ? ApplicationActivationPolicy::regular : ApplicationActivationPolicy::accessory;
    // hiddenWindows locks mutex_ itself, so the lock taken above has to be released by now.
    info.isHidden = !hiddenWindows(pid).empty();
    info.launchDate = facts->launchDate;
    return info;
}

void X11Desktop::setDesktopEntries(std::shared_ptr<DesktopEntryIconLocator> entries) {
    std::lock_guard lock(mutex_);
    desktopEntries_ = std::move(entries);
}

std::vector<X11ClientWindow> X11Desktop::namingFacts(const std::vector<xcb_window_t>& windows,
                                                     const X11DesktopState& state) {
    if (state.fromTable) return describe(windows, true, state);
    // Read afresh, records need only what names and ranks an application: the light facts of each client.
    const auto processes = requests_->processIdentifiers(windows);
    std::vector<X11ClientWindow> result;
    for (auto& facts : requests_->lightFacts(windows, true)) {
        const auto found = processes.find(facts.window);
        result.push_back(X11ClientWindow{std::move(facts), found == processes.end() ? 0 : found->second});
    }
    return result;
}

std::vector<RunningApplicationInfo> X11Desktop::applicationRecords() {
    std::vector<RunningApplicationInfo> result;
    if (!isConnected()) return result;
    const auto current = state();
    const auto described = namingFacts(current.clients, current);
    // The map holds pointers into described, which must outlive it and stay unchanged. The
    // separate order list keeps processes as first met, since the map sorts them by number.
    std::map<std::int32_t, std::vector<const X11WindowFacts*>> byPid;
    std::vector<std::int32_t> order;
    for (const auto& window : described) {
        const std::int32_t pid = window.processIdentifier;
        // A remote client has no local process and so no application; a window gone meanwhile says nothing.
        if (pid <= 0 || !window.facts.exists) continue;
        if (byPid.count(pid) == 0) order.push_back(pid);
        byPid[pid].push_back(&window.facts);
    }
    // This program is reported even without windows; byPid[pid] below then creates an empty list,
    // which makes it accessory.
    if (byPid.count(ownPid_) == 0) order.push_back(ownPid_);
    for (const std::int32_t pid : order) {
        if (auto info = applicationRecord(pid, byPid[pid], current.active)) result.push_back(std::move(*info));
    }
    return result;
}

// Reads the active window over the request connection even when the table could answer, so the
// result does not depend on how far the event thread has got.
std::optional<std::int32_t> X11Desktop::activeProcessIdentifierNow() {
    if (!isConnected()) return std::nullopt;
    auto& c = *requests_;
    const xcb_window_t active = c.activeWindow();
    if (active == XCB_NONE) return std::nullopt;
    // A missing entry reads as 0 through the map's operator[], and so gives no result.
    const std::int32_t pid = c.processIdentifiers({active})[active];
    return pid > 0 ? std::optional(pid) : std::nullopt;
}

std::optional<RunningApplicationInfo> X11Desktop::applicationRecord(std::int32_t processIdentifier) {
    if (processIdentifier <= 0) return std::nullopt;
    // Without a connection an empty state is passed, and the record comes from the process facts
    // alone.
    return applicationRecord(processIdentifier, isConnected() ? state() : X11DesktopState{});
}

std::optional<RunningApplicationInfo> X11Desktop::frontmostApplication() {
    if (!isConnected()) return std::nullopt;
    bool tableLive = false;
    {
        std::lock_guard lock(mutex_);
        tableLive = tableRead_ && eventThreadLive_;
    }
    // With the table read and the event thread live, the table is used directly, past the
    // tableAnswers test and the focus lookup in state(); the focused client plays no part here.
    const X11DesktopState current = tableLive ? table_.state() : state();
    if (current.active == XCB_NONE) return std::nullopt;
    const std::int32_t pid = processIdentifiers({current.active}, current)[current.active];
    if (pid <= 0) return std::nullopt;
    auto record = applicationRecord(pid, current);
    // Set here because a record built without the active window among its windows, such as one
    // from the process facts alone, does not have it set.
    if (record) record->isActive = true;
    return record;
}

std::optional<RunningApplicationInfo> X11Desktop::applicationRecord(std::int32_t processIdentifier,
                                                                   const X11DesktopState& current) {
    if (isConnected()) {
        // Every client's process first, then only this process's windows are read: asked for one
        // application, the desktop's other windows cost nothing.
        auto mine = current.clients;
        keepWindowsOf(processIdentifier, processIdentifiers(mine, current), mine);
        // This process takes the path even without windows, so that it comes out accessory, as in
        // applicationRecords, and not prohibited.
        if (!mine.empty() || processIdentifier == ownPid_) {
            const auto described = namingFacts(mine, current);
            std::vector<const X11WindowFacts*> windows;
            for (const auto& window : described)
                if (window.facts.exists) windows.push_back(&window.facts);
            if (auto info = applicationRecord(processIdentifier, windows, current.active)) return info;
        }
    }
    // A process without windows still runs: report what /proc says.
    const auto facts = readProcessFacts(processIdentifier);
    if (!facts) return std::nullopt;
    RunningApplicationInfo info;
    info.processIdentifier = processIdentifier;
    const std::string name = facts->executableName.empty() ? facts->commandName : facts->executableName;
    if (!name.empty()) info.bundleIdentifier = name;
    if (!facts->commandName.empty()) info.localizedName = facts->commandName;
    // A process with no listed client, or asked about without a connection, is marked prohibited,
    // which tells it apart from an accessory application that has windows. isActive and isHidden
    // keep their defaults.
    info.activationPolicy = ApplicationActivationPolicy::prohibited;
    info.launchDate = facts->launchDate;
    return info;
}

}  // namespace vindrel::x11
