#include "VindrelPlatform/X11/X11Desktop.hpp"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "VindrelPlatform/X11/X11DesktopDetail.hpp"
#include "VindrelPlatform/X11/X11ProcessExitWatch.hpp"

namespace vindrel::x11 {

using namespace desktop_detail;

// Table upkeep, on the event thread: the first read of the desktop, each batch of events read into the table
// (root lists once per batch, a window's changed facts and no others), the windows watched, and the handlers
// that turn what changed into notifications.

void X11Desktop::watchNow(const std::vector<xcb_window_t>& asked) {
    // A window in the table is one the event thread listens to already, its state current there: reading every
    // such window again made the first subscription after a start cost a full read of the desktop.
    std::vector<xcb_window_t> fresh;
    for (const xcb_window_t window : asked) {
        if (!table_.contains(window)) fresh.push_back(window);
    }
    if (fresh.empty() || !isConnected()) return;
    // Windows this program just made on the other connection must exist at the server before this one
    // selects their events: a round trip there first.
    std::free(xcb_get_input_focus_reply(requests_->raw(), xcb_get_input_focus(requests_->raw()), nullptr));
    // Listen at once, so that what the window does right after subscribing is heard even before the
    // event thread sees the manager list it; its state now is what later changes compare against. The event
    // thread selects and makes the round trip after which the server has taken the selection, before anything
    // the caller sends next on the other connection: only that thread reads its connection, so no event is
    // taken into its queue while it waits (there it would wait, unheard, for the next event to wake that thread).
    if (isEventThread()) {
        for (const xcb_window_t window : fresh) {
            xcb_change_window_attributes(events_->raw(), window, XCB_CW_EVENT_MASK, &clientEventMask);
        }
        std::free(xcb_get_input_focus_reply(events_->raw(), xcb_get_input_focus(events_->raw()), nullptr));
    } else {
        {
            std::lock_guard lock(mutex_);
            toSelect_.insert(toSelect_.end(), fresh.begin(), fresh.end());
        }
        if (catchUp() == CatchUp::late) {
            // Late: the selection goes out now all the same, and the event thread still makes its round trip for
            // it when it comes back. Even a flush reads what the socket holds into the connection's queue, where
            // an event thread asleep in poll would not see it until the next event: it is woken to handle it.
            for (const xcb_window_t window : fresh) {
                xcb_change_window_attributes(events_->raw(), window, XCB_CW_EVENT_MASK, &clientEventMask);
            }
            events_->flush();
            std::lock_guard lock(mutex_);
            if (eventThreadLive_) wakeEventThread();
        }
    }
    const auto facts = requests_->windowFacts(fresh);
    const auto pids = requests_->processIdentifiers(fresh);
    std::lock_guard lock(mutex_);
    for (const auto& fact : facts) {
        if (!fact.exists) continue;
        Watched watched;
        watched.pid = pids.count(fact.window) ? pids.at(fact.window) : 0;
        watched.position = fact.clientFrame;
        watched.desktop = fact.desktop;
        watched.hidden = isHiddenOrIconic(fact);
        pendingWatches_.emplace(fact.window, watched);
    }
}

void X11Desktop::readDesktop() {
    auto& e = *events_;
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(e.raw(), e.root(), XCB_CW_EVENT_MASK, &rootMask);
    if (const auto* randr = xcb_get_extension_data(e.raw(), &xcb_randr_id); randr != nullptr && randr->present) {
        randrEventBase_ = randr->first_event;
        xcb_randr_select_input(e.raw(), e.root(), XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
    }
    workAreaAtom_ = e.internAtom("_NET_WORKAREA");
    managerWatch_.read(e);
    // Everything below is read after the selection, so no change made meanwhile goes unheard.
    auto root = e.rootProperties({true, true, true, true, true});
    lastClients_ = *root.clients;
    lastActive_ = *root.active;
    lastCurrentDesktop_ = *root.currentDesktop;
    lastDesktopCount_ = *root.desktopCount;
    table_.setClients(lastClients_);
    table_.setStacking(std::move(*root.stacking));
    table_.setActive(lastActive_);
    table_.setCurrentDesktop(lastCurrentDesktop_);
    table_.setDesktopCount(lastDesktopCount_);
    {
        std::lock_guard lock(monitorsMutex_);
        table_.setMonitors(e.monitors());
    }
    watchClients(lastClients_);
    for (const xcb_window_t window : lastClients_) {
        if (const auto found = watched_.find(window); found != watched_.end()) found->second.listedBefore = true;
    }
    if (lastActive_ != XCB_NONE) lastActivePid_ = pidOfWatched(lastActive_);
    publishFocus(lastActive_, e.focusedClient(lastClients_));
    e.flush();
    {
        std::lock_guard lock(mutex_);
        tableRead_ = true;
    }
    synced_.notify_all();
    // X tells of no application that quits: the workspace's notice comes from the processes themselves.
    for (const auto& application : applicationRecords())
        exitWatch_->windowsShown(application.processIdentifier, [&application] { return std::optional(application); });
}

void X11Desktop::drainEvents() {
    auto& e = *events_;
    std::vector<xcb_generic_event_t*> batch;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(e.raw())) batch.push_back(event);
        {
            std::lock_guard lock(mutex_);
            if (!pendingWatches_.empty()) forgetUnframedWindows();
            for (auto& [window, watched] : pendingWatches_) watched_.emplace(window, watched);
            pendingWatches_.clear();
        }
        // Round trips made while handling may have queued events the socket no longer signals.
        if (batch.empty()) return;
        readRootChanges(batch);
        // Focus first: a waiter hears of it before the rest of what arrived with it is handled, which may take
        // round trips of its own.
        for (xcb_generic_event_t* event : batch) noteFocus(event);
        refreshChangedWindows(batch);
        // A window read while handling this batch is read after every event in it arrived, so the one read
        // answers its other events too: a manager taking a window in sends several at once.
        readInBatch_.clear();
        inBatch_ = true;
        for (xcb_generic_event_t* event : batch) {
            handleEvent(event);
            std::free(event);
        }
        inBatch_ = false;
        readInBatch_.clear();
        goneInBatch_.clear();
        batch.clear();
    }
}

std::vector<X11ClientWindow> X11Desktop::readIntoTable(const std::vector<xcb_window_t>& asked) {
    auto& e = *events_;
    std::vector<xcb_window_t> windows;
    for (const xcb_window_t window : asked) {
        if (!inBatch_ || readInBatch_.count(window) == 0) windows.push_back(window);
    }
    std::vector<xcb_window_t> unknownProcess;
    for (const xcb_window_t window : windows) {
        if (!table_.processOf(window)) unknownProcess.push_back(window);
    }
    auto facts = windows.empty() ? std::vector<X11WindowFacts>{} : e.windowFactsInParts(windows, true);
    const auto pids = e.processIdentifiers(unknownProcess);
    std::vector<X11ClientWindow> result;
    for (auto& fact : facts) {
        X11ClientWindow window;
        if (const auto pid = pids.find(fact.window); pid != pids.end()) {
            window.processIdentifier = pid->second;
        } else {
            window.processIdentifier = table_.processOf(fact.window).value_or(0);
        }
        window.facts = std::move(fact);
        if (window.facts.exists) {
            table_.put(window);
        } else {
            table_.erase(window.facts.window);
        }
        if (inBatch_) readInBatch_.insert_or_assign(window.facts.window, window);
        result.push_back(std::move(window));
    }
    if (result.size() == asked.size()) return result;
    // Some were read earlier in this batch: answered in the order asked.
    std::map<xcb_window_t, X11ClientWindow> fresh;
    for (auto& window : result) fresh.insert_or_assign(window.facts.window, std::move(window));
    std::vector<X11ClientWindow> ordered;
    ordered.reserve(asked.size());
    for (const xcb_window_t window : asked) {
        const auto found = fresh.find(window);
        ordered.push_back(found != fresh.end() ? found->second : readInBatch_.at(window));
    }
    return ordered;
}

std::optional<X11WindowFacts> X11Desktop::readWatched(xcb_window_t window, X11FactField field) {
    if (goneInBatch_.count(window) != 0) return std::nullopt;
    // The table's windows were read again for this batch's changes before its events are handled.
    if (auto known = table_.lookup({window}).front()) return std::move(known->facts);
    // A watched window the manager does not list: the one fact the event changed, not all of them.
    std::vector<X11WindowFacts> facts(1);
    facts[0].window = window;
    facts[0].exists = true;
    events_->refreshFacts(facts, {static_cast<X11FactFields>(field)});
    if (!facts[0].exists) return std::nullopt;
    return std::move(facts[0]);
}

std::int32_t X11Desktop::pidOfWatched(std::uint32_t window) {
    const auto found = watched_.find(window);
    return found == watched_.end() ? 0 : found->second.pid;
}

void X11Desktop::watchClients(const std::vector<xcb_window_t>& clients) {
    auto& e = *events_;
    std::vector<xcb_window_t> fresh;
    std::vector<xcb_window_t> untabled;
    for (const xcb_window_t window : clients) {
        if (watched_.count(window) == 0) fresh.push_back(window);
        if (!table_.contains(window)) untabled.push_back(window);
    }
    for (const xcb_window_t window : fresh) xcb_change_window_attributes(e.raw(), window, XCB_CW_EVENT_MASK, &clientEventMask);
    // Windows listened to before the manager listed them keep the state they are compared against.
    for (const auto& window : readIntoTable(untabled)) {
        const auto& fact = window.facts;
        // A window already gone sends no DestroyNotify any more: watched, it would never leave.
        if (!fact.exists || watched_.count(fact.window) != 0) continue;
        Watched watched;
        watched.pid = window.processIdentifier;
        watched.position = fact.clientFrame;
        watched.desktop = fact.desktop;
        watched.hidden = fact.hasState(e.atom(Atom::netWmStateHidden));
        watched_[fact.window] = watched;
        forgetUnframedWindows();
    }
    if (fresh.empty()) return;
    // The manager may have focused a new window before we listened to it: read the focus once now that we
    // do, so later changes come as events and none is lost in between.
    const xcb_window_t focused = e.focusedClient(lastClients_);
    if (focused != XCB_NONE && std::find(fresh.begin(), fresh.end(), focused) != fresh.end()) {
        publishFocus(std::nullopt, focused);
    }
}

// The client-list diff. A window the manager starts listing for the first time is created (and a launch, when it
// is its process's only window); one it stops listing is withdrawn, hidden and still watched, and listed again
// it is the same window: only its DestroyNotify ends it. A tray application hiding its window, or a manager
// restarting, keeps what is known of every window.
void X11Desktop::clientListChanged() {
    if (!rootRead_.clients) return;
    const auto clients = *rootRead_.clients;
    const std::set<xcb_window_t> now(clients.begin(), clients.end());
    const std::set<xcb_window_t> before(lastClients_.begin(), lastClients_.end());
    std::vector<xcb_window_t> added;
    for (const xcb_window_t window : clients) {
        if (before.count(window) == 0) added.push_back(window);
    }
    std::vector<xcb_window_t> removed;
    for (const xcb_window_t window : lastClients_) {
        if (now.count(window) == 0) removed.push_back(window);
    }
    lastClients_ = clients;
    table_.setClients(clients);
    for (const xcb_window_t window : removed) table_.erase(window);
    watchClients(added);
    std::set<std::int32_t> launched;
    for (const xcb_window_t window : added) {
        const auto found = watched_.find(window);
        // Gone before it could be read: nothing to tell.
        if (found == watched_.end()) continue;
        auto& watched = found->second;
        if (watched.listedBefore) {
            deliverWindow(windowOrderedIn, window, true);
            continue;
        }
        watched.listedBefore = true;
        deliverWindow(windowCreated, window, false);
        notifyObservers(window, watched.pid, "AXWindowCreated");
        if (watched.pid != ownPid_) launched.insert(watched.pid);
    }
    for (const xcb_window_t window : removed) {
        if (watched_.count(window) != 0) deliverWindow(windowOrderedOut, window, true);
    }
    // A process seen with its first window launched, as far as this desktop can tell.
    for (const std::int32_t pid : launched) {
        if (pid <= 0) continue;
        if (windowCount(pid) == 1) {
            RunningApplicationInfo info;
            info.processIdentifier = pid;
            postWorkspaceNotice(WorkspaceNotice::didLaunchApplication, info);
        }
        // Its record now, while X and /proc still know the process.
        exitWatch_->windowsShown(pid, [this, pid] { return applicationRecord(pid); });
    }
}

std::ptrdiff_t X11Desktop::windowCount(std::int32_t pid) const {
    return std::count_if(watched_.begin(), watched_.end(), [&](const auto& entry) { return entry.second.pid == pid; });
}

void X11Desktop::windowLeft(std::int32_t pid) {
    // A process whose last window went may have quit; the watch tells once it has.
    if (pid > 0 && windowCount(pid) == 0) exitWatch_->windowsGone(pid);
}

bool X11Desktop::isOwnPanel(xcb_window_t window) {
    // The panels are our only utility windows; the settings and welcome windows are ordinary ones.
    const auto facts = events_->lightFacts({window}, false);
    return !facts.empty() && facts.front().exists && facts.front().hasType(events_->atom(Atom::netWmWindowTypeUtility));
}

void X11Desktop::activeWindowChanged() {
    auto& e = *events_;
    if (!rootRead_.active) return;
    const xcb_window_t active = *rootRead_.active;
    if (active == lastActive_) return;
    lastActive_ = active;
    table_.setActive(active);
    if (active == XCB_NONE) return;
    deliverWindow(windowFocused, active, false);
    std::int32_t pid = pidOfWatched(active);
    if (pid == 0) pid = e.processIdentifiers({active})[active];
    // A panel of ours takes the keyboard without making this program the active application (some managers focus
    // it when it maps): the user is still in the application behind it, whose source a hold goes on from. The
    // window focused after it is told of as activated, even in that same application, as what waits for an
    // activation reads the active application from the focus, which the panel had meanwhile.
    const bool afterOwnPanel = std::exchange(ownPanelActive_, false);
    if (pid == ownPid_ && isOwnPanel(active)) {
        ownPanelActive_ = true;
        return;
    }
    if (pid > 0 && (pid != lastActivePid_ || afterOwnPanel)) {
        lastActivePid_ = pid;
        RunningApplicationInfo info;
        info.processIdentifier = pid;
        info.isActive = true;
        postWorkspaceNotice(WorkspaceNotice::didActivateApplication, info);
    }
}

void X11Desktop::readRootChanges(const std::vector<xcb_generic_event_t*>& batch) {
    auto& e = *events_;
    X11Connection::RootPropertySet changed;
    for (const auto* event : batch) {
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window != e.root()) continue;
        changed.clients |= property->atom == e.atom(Atom::netClientList);
        changed.stacking |= property->atom == e.atom(Atom::netClientListStacking);
        changed.active |= property->atom == e.atom(Atom::netActiveWindow);
        changed.currentDesktop |= property->atom == e.atom(Atom::netCurrentDesktop);
        changed.desktopCount |= property->atom == e.atom(Atom::netNumberOfDesktops);
    }
    rootRead_ = e.rootProperties(changed);
}

std::vector<X11Monitor> X11Desktop::refreshMonitors() {
    if (!isConnected()) return {};
    return refreshMonitors(isEventThread() ? *events_ : *requests_);
}

std::vector<X11Monitor> X11Desktop::refreshMonitors(X11Connection& connection) {
    bool changed = false;
    std::vector<X11Monitor> monitors;
    {
        std::lock_guard lock(monitorsMutex_);
        monitors = connection.monitors();
        changed = table_.replaceMonitors(monitors);
    }
    if (changed) displaysChanged();
    return monitors;
}

std::optional<X11FactField> X11Desktop::factField(xcb_atom_t property) const {
    const auto& e = *events_;
    if (property == e.atom(Atom::netWmName) || property == XCB_ATOM_WM_NAME) return X11FactField::title;
    if (property == e.atom(Atom::netWmWindowType)) return X11FactField::types;
    if (property == e.atom(Atom::netWmState) || property == e.atom(Atom::wmState)) return X11FactField::states;
    if (property == e.atom(Atom::netWmDesktop)) return X11FactField::desktop;
    if (property == XCB_ATOM_WM_TRANSIENT_FOR) return X11FactField::transientFor;
    if (property == e.atom(Atom::netFrameExtents)) return X11FactField::frameExtents;
    if (property == XCB_ATOM_WM_CLASS) return X11FactField::wmClass;
    if (property == e.atom(Atom::wmProtocols)) return X11FactField::protocols;
    return std::nullopt;
}

xcb_window_t X11Desktop::movedClient(const xcb_configure_notify_event_t& configure) {
    // The client's own: resized, or the manager's synthetic notice of a move.
    if (configure.event == configure.window) return watched_.count(configure.window) != 0 ? configure.window : XCB_NONE;
    // A frame moved: its client moved with it, whether or not the manager says so.
    if (configure.event == events_->root() && watched_.count(configure.window) == 0 && !configure.override_redirect) {
        return clientOfFrame(configure.window);
    }
    return XCB_NONE;
}

void X11Desktop::refreshChangedWindows(const std::vector<xcb_generic_event_t*>& batch) {
    auto& e = *events_;
    std::map<xcb_window_t, X11FactFields> changed;
    const auto mark = [&](xcb_window_t window, X11FactField field) {
        if (window != XCB_NONE && table_.contains(window)) changed[window] |= static_cast<X11FactFields>(field);
    };
    for (auto* event : batch) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == e.root()) continue;
            if (const auto field = factField(property->atom)) mark(property->window, *field);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            mark(movedClient(*reinterpret_cast<xcb_configure_notify_event_t*>(event)), X11FactField::placement);
        } else if (type == XCB_REPARENT_NOTIFY) {
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (reparent->event == reparent->window) mark(reparent->window, X11FactField::placement);
        }
    }
    if (changed.empty()) return;
    std::vector<xcb_window_t> windows;
    std::vector<X11FactFields> fields;
    for (const auto& [window, field] : changed) {
        windows.push_back(window);
        fields.push_back(field);
    }
    auto known = table_.lookup(windows);
    std::vector<X11WindowFacts> facts;
    for (auto& window : known) facts.push_back(window->facts);
    e.refreshFacts(facts, fields);
    for (std::size_t index = 0; index < facts.size(); ++index) {
        if (facts[index].exists) {
            table_.put(X11ClientWindow{std::move(facts[index]), known[index]->processIdentifier});
        } else {
            table_.erase(windows[index]);
            goneInBatch_.insert(windows[index]);
        }
    }
}

void X11Desktop::placementChanged(xcb_window_t window) {
    const auto found = watched_.find(window);
    if (found == watched_.end()) return;
    const auto facts = readWatched(window, X11FactField::placement);
    if (!facts) return;
    const WindowFrame now = facts->clientFrame;
    const WindowFrame before = found->second.position;
    found->second.position = now;
    if (now.x != before.x || now.y != before.y) deliverWindow(windowMoved, window, true);
    if (now.width != before.width || now.height != before.height) deliverWindow(windowResized, window, true);
}

void X11Desktop::forgetUnframedWindows() {
    // A window watched now may sit in one of them.
    std::erase_if(clientOfFrame_, [](const auto& entry) { return entry.second == XCB_NONE; });
}

xcb_window_t X11Desktop::clientOfFrame(xcb_window_t frame) {
    if (const auto found = clientOfFrame_.find(frame); found != clientOfFrame_.end()) return found->second;
    // Framed before this desktop listened: its client is found among its children once, and remembered (as none
    // for a window that frames no watched client).
    auto& e = *events_;
    xcb_window_t client = XCB_NONE;
    if (auto* tree = xcb_query_tree_reply(e.raw(), xcb_query_tree(e.raw(), frame), nullptr)) {
        const auto* children = xcb_query_tree_children(tree);
        for (int index = 0; index < xcb_query_tree_children_length(tree) && client == XCB_NONE; ++index) {
            if (watched_.count(children[index]) != 0) client = children[index];
        }
        std::free(tree);
    }
    clientOfFrame_[frame] = client;
    return client;
}

// One handler for each root property the table keeps, each after readRootChanges() read the batch's changed
// properties once.
void X11Desktop::rootPropertyChanged(xcb_atom_t property) {
    const auto& e = *events_;
    if (property == e.atom(Atom::netClientList)) {
        clientListChanged();
    } else if (property == e.atom(Atom::netClientListStacking)) {
        if (rootRead_.stacking) table_.setStacking(*rootRead_.stacking);
    } else if (property == e.atom(Atom::netActiveWindow)) {
        activeWindowChanged();
    } else if (property == e.atom(Atom::netCurrentDesktop)) {
        currentDesktopChanged();
    } else if (workAreaAtom_ != XCB_ATOM_NONE && property == workAreaAtom_) {
        displaysChanged();
    } else if (property == e.atom(Atom::netNumberOfDesktops)) {
        desktopCountChanged();
    }
}

void X11Desktop::currentDesktopChanged() {
    // Each notice is a change, even when a quick switch back reads the same desktop again.
    if (rootRead_.currentDesktop) lastCurrentDesktop_ = *rootRead_.currentDesktop;
    table_.setCurrentDesktop(lastCurrentDesktop_);
    deliver(activeSpaceChanged, nullptr, 0, 0);
}

void X11Desktop::desktopCountChanged() {
    const std::uint32_t count = rootRead_.desktopCount.value_or(lastDesktopCount_);
    if (count == lastDesktopCount_) return;
    lastDesktopCount_ = count;
    table_.setDesktopCount(count);
    deliver(spaceCurrentChanged, nullptr, 0, 0);
}

// One handler for each property of a watched window that something hears of; each reads that fact alone.
void X11Desktop::windowPropertyChanged(xcb_window_t window, xcb_atom_t property) {
    const auto found = watched_.find(window);
    if (found == watched_.end()) return;
    const auto field = factField(property);
    if (field == X11FactField::title) {
        // The table has the new title already, so whoever asks for it on hearing this gets it.
        notifyObservers(window, found->second.pid, "AXTitleChanged");
    } else if (field == X11FactField::states) {
        windowStateChanged(window, found->second);
    } else if (field == X11FactField::desktop) {
        windowDesktopChanged(window, found->second);
    }
}

void X11Desktop::windowStateChanged(xcb_window_t window, Watched& watched) {
    const auto facts = readWatched(window, X11FactField::states);
    if (!facts) return;
    const bool hidden = isHiddenOrIconic(*facts);
    if (hidden == watched.hidden) return;
    watched.hidden = hidden;
    deliverWindow(hidden ? windowOrderedOut : windowOrderedIn, window, true);
    hiddenWindowChanged(watched.pid, window, hidden);
}

void X11Desktop::windowDesktopChanged(xcb_window_t window, Watched& watched) {
    const auto facts = readWatched(window, X11FactField::desktop);
    if (!facts) return;
    const auto desktop = facts->desktop;
    if (desktop == watched.desktop) return;
    const auto previous = watched.desktop;
    watched.desktop = desktop;
    bool subscribed = false;
    {
        std::lock_guard lock(mutex_);
        subscribed = subscribed_.count(window) != 0;
    }
    if (!subscribed) return;
    unsigned char payload[12];
    if (previous && *previous != allDesktops) {
        const std::uint64_t space = *previous + 1ULL;
        std::memcpy(payload, &space, 8);
        std::memcpy(payload + 8, &window, 4);
        deliver(windowRemovedFromSpace, payload, sizeof payload, window);
    }
    if (desktop && *desktop != allDesktops) {
        const std::uint64_t space = *desktop + 1ULL;
        std::memcpy(payload, &space, 8);
        std::memcpy(payload + 8, &window, 4);
        deliver(windowAddedToSpace, payload, sizeof payload, window);
    }
}

void X11Desktop::handleEvent(xcb_generic_event_t* event) {
    auto& e = *events_;
    const std::uint8_t type = event->response_type & 0x7F;
    if (managerWatch_.concerns(event, e)) managerWatch_.read(e);
    if (randrEventBase_ != 0 && type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
        {
            std::lock_guard lock(monitorsMutex_);
            table_.setMonitors(e.monitors());
        }
        displaysChanged();
        return;
    }
    switch (type) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == e.root()) {
                rootPropertyChanged(property->atom);
            } else {
                windowPropertyChanged(property->window, property->atom);
            }
            return;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->format == 32 && message->type == e.atom(Atom::netActiveWindow)) activationRequested(*message);
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (const xcb_window_t client = movedClient(*configure); client != XCB_NONE) placementChanged(client);
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event == map->window && watched_.count(map->window)) deliverWindow(windowOrderedIn, map->window, true);
            return;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (unmap->event == unmap->window && watched_.count(unmap->window)) {
                deliverWindow(windowOrderedOut, unmap->window, true);
            }
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            // Framed or unframed: where the client lies was read with the batch; its frame is remembered, whose
            // moves move it.
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (reparent->event != reparent->window) return;
            if (watched_.count(reparent->window) != 0) {
                std::erase_if(clientOfFrame_, [&](const auto& entry) { return entry.second == reparent->window; });
                if (reparent->parent != e.root()) clientOfFrame_[reparent->parent] = reparent->window;
            }
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroy = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (destroy->event == e.root()) clientOfFrame_.erase(destroy->window);
            const auto found = watched_.find(destroy->window);
            if (found == watched_.end()) return;
            const std::int32_t pid = found->second.pid;
            watched_.erase(found);
            table_.erase(destroy->window);
            deliverWindow(windowDestroyed, destroy->window, false);
            notifyObservers(destroy->window, pid, "AXUIElementDestroyed");
            windowLeft(pid);
            return;
        }
        default:
            return;
    }
}

}  // namespace vindrel::x11
