/*
 * Answers the program's window server, accessibility, workspace, display and window list calls
 * from the state of an X11 desktop. The usual path reads one desktop state, describes windows
 * against that same state and translates the facts into the caller's terms; changes to other
 * programs' windows go out through X11WindowActions. An inventory is expected to ask for the
 * spaces, then the window lists, then the query on one thread, because these share a thread-local
 * listing. Front process calls and new choice monitors ask the loader for its current desktop,
 * while the other classes keep the one they were given.
 */
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "VindrelPlatform/X11/X11PointerEventSource.hpp"
#include "VindrelPlatform/X11/X11ProcessInfo.hpp"
#include "VindrelPlatform/X11/X11WindowActions.hpp"

namespace vindrel::x11 {

namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
// Element identifiers above the 32-bit window ids name a window's close button.
constexpr std::uint64_t closeButtonFlag = 1ULL << 32;

// An inventory reads the desktops, lists each one, then queries every listed window. The facts read with the
// desktops serve the lists and that one query on the same thread, so an inventory costs a fixed few round
// trips; any other query reads afresh.
struct DesktopListing {
    // The instance the facts came from, so that a listing read through an earlier desktop is not
    // taken for the present one's.
    std::uint64_t desktop = 0;
    std::chrono::steady_clock::time_point readAt;
    std::uint32_t currentDesktop = 0;
    std::vector<X11ClientWindow> described;
    // Set once a query was answered from this listing; the next query then reads afresh, however
    // young the listing is.
    bool queried = false;
};
// One listing a thread, so it needs no lock. A query on a different thread from the lists does not
// see what they read.
thread_local DesktopListing listing;

DesktopListing readListing(X11Desktop& desktop, const X11DesktopState& state) {
    DesktopListing result;
    result.desktop = desktop.instanceID();
    // Taken before the windows are described, so the listing's age includes the time spent reading
    // it.
    result.readAt = std::chrono::steady_clock::now();
    result.currentDesktop = state.currentDesktop;
    for (auto& window : desktop.describe(state.clients, false, state)) {
        if (window.facts.exists) result.described.push_back(std::move(window));
    }
    return result;
}

// A listing serves for less than one second: at 999 ms it is still used, at 1000 ms it is read
// again.
bool isFresh(const DesktopListing& cached, const X11Desktop& desktop) {
    return cached.desktop == desktop.instanceID() &&
           std::chrono::steady_clock::now() - cached.readAt < std::chrono::seconds(1);
}

// The pointer leads into the given vector and is good only while that vector lives unchanged; null
// when the window is not in it.
const X11ClientWindow* findWindow(const std::vector<X11ClientWindow>& windows, xcb_window_t id) {
    for (const auto& window : windows) {
        if (window.facts.window == id) return &window;
    }
    return nullptr;
}

// The active window wins if it belongs to the process. Otherwise it is the frontmost window at
// normal level that is neither hidden nor iconic nor kept out of the taskbar, and none when no
// window passes.
std::optional<xcb_window_t> mainWindowOf(X11Desktop& desktop, std::int32_t pid) {
    const auto state = desktop.state();
    const auto frontToBack = desktop.processWindows(pid, false, state);
    if (findWindow(frontToBack, state.active) != nullptr) return state.active;
    for (const auto& window : frontToBack) {
        if (desktop.isNormalLevel(window.facts) && !desktop.isHiddenOrIconic(window.facts) &&
            !desktop.isSkipTaskbar(window.facts)) {
            return window.facts.window;
        }
    }
    return std::nullopt;
}

// The window behind a window element (or behind its close button), when it still exists and still belongs to
// the element's process: an id the server handed to another process since is another window.
struct ResolvedElement {
    AXError error = AXErrorCode::success;
    X11ClientWindow window;
    bool isCloseButton = false;
};

ResolvedElement resolveWindowElement(X11Desktop& desktop, const AXElement& element, bool withClass,
                                     const X11DesktopState* state = nullptr) {
    ResolvedElement result;
    // Above the 32-bit window id only the close button flag may be set: 0x100000005 names the
    // close button of window 5, while 0x200000005 is refused.
    if (element.identifier > 0xFFFFFFFFULL && element.identifier != (closeButtonFlag | (element.identifier & 0xFFFFFFFF))) {
        result.error = AXErrorCode::invalidUIElement;
        return result;
    }
    result.isCloseButton = (element.identifier & closeButtonFlag) != 0;
    const auto windowID = static_cast<xcb_window_t>(element.identifier & 0xFFFFFFFFULL);
    // A caller that passes its state gets the window described against it, so the window's facts
    // and the caller's current desktop belong together.
    auto described = state ? desktop.describe({windowID}, withClass, *state) : desktop.describe({windowID}, withClass);
    if (described.empty() || !described[0].facts.exists || described[0].processIdentifier != element.processIdentifier) {
        result.error = AXErrorCode::invalidUIElement;
        return result;
    }
    result.window = std::move(described[0]);
    return result;
}

AXAttributeRead value(AXValue content) { return AXAttributeRead{AXErrorCode::success, std::move(content)}; }
AXAttributeRead failure(AXError error) { return AXAttributeRead{error, std::nullopt}; }

}  // namespace

// MARK: - Window server

std::uint32_t X11WindowServer::mainConnectionID() { return desktop_->isUsable() ? 1 : 0; }

std::optional<nlohmann::json> X11WindowServer::copyManagedDisplaySpaces(std::uint32_t) {
    if (!desktop_->isConnected()) return std::nullopt;
    const auto state = desktop_->state();
    // At least one desktop is reported even when the state counts none. This also keeps `count -
    // 1` below from wrapping round to a huge number.
    const std::uint32_t count = std::max<std::uint32_t>(1, state.desktopCount);
    // An inventory starts here, so the listing is replaced even if the old one is still fresh. The
    // lists and the query that follow draw on it.
    listing = readListing(*desktop_, state);
    nlohmann::json spaces = nlohmann::json::array();
    // Space numbers are desktop numbers plus one: desktop 0 is space 1.
    // copyWindowsWithOptionsAndTags shifts by the same one, and the two must stay in step.
    for (std::uint32_t index = 0; index < count; ++index) {
        spaces.push_back({{"ManagedSpaceID", index + 1}, {"id64", index + 1}, {"type", 0}});
    }
    // A current desktop beyond the count is reported as the last one: with 2 desktops, a current
    // desktop of 5 gives space 2.
    const std::uint32_t current = std::min(listing.currentDesktop, count - 1);
    return nlohmann::json::array(
        {{{"Display Identifier", "Main"}, {"Spaces", spaces}, {"Current Space", {{"ManagedSpaceID", current + 1}}}}});
}

std::optional<std::vector<std::optional<std::uint64_t>>> X11WindowServer::copyWindowsWithOptionsAndTags(
    std::uint32_t, std::uint32_t, const std::vector<std::uint64_t>& spaces, std::uint32_t, std::uint64_t,
    std::uint64_t) {
    if (!desktop_->isConnected()) return std::nullopt;
    // Normally the listing read by copyManagedDisplaySpaces is still fresh and no request is made.
    // The lists for several spaces then come from one reading, so a window that moves meanwhile is
    // not missed by one and doubled by the next.
    if (!isFresh(listing, *desktop_)) listing = readListing(*desktop_, desktop_->state());
    std::set<std::uint64_t> wanted(spaces.begin(), spaces.end());
    std::vector<std::optional<std::uint64_t>> result;
    for (const auto& window : listing.described) {
        const auto& desktop = window.facts.desktop;
        // A window that states no desktop counts as being on the current one. The sum is 64 bits
        // wide, so even the value for all desktops does not wrap to 0; such a window is returned
        // whichever spaces are asked for.
        const std::uint64_t space = !desktop ? listing.currentDesktop + 1ULL : *desktop + 1ULL;
        if ((desktop && *desktop == allDesktops) || wanted.count(space)) result.push_back(window.facts.window);
    }
    return result;
}

std::optional<std::vector<WindowServerQueryRow>> X11WindowServer::queryWindows(
    std::uint32_t, const std::vector<std::uint32_t>& windows) {
    if (!desktop_->isConnected()) return std::nullopt;
    auto& c = desktop_->connection();
    std::vector<X11ClientWindow> described;
    std::uint32_t current = 0;
    // Windows the manager does not list are withdrawn: hidden, not on screen (the inventory lists only listed ones).
    std::optional<std::set<xcb_window_t>> listed;
    // The inventory's own query, right after its lists, is answered from what the lists read.
    bool answered = false;
    // The listing answers only if it holds each window asked for. A single unknown id sends the
    // whole query to the desktop, so that one answer never mixes facts of two moments.
    if (!listing.queried && isFresh(listing, *desktop_)) {
        std::map<xcb_window_t, const X11ClientWindow*> byID;
        // The map points into the listing, which must not be replaced while the map is in use.
        for (const auto& window : listing.described) byID[window.facts.window] = &window;
        if (std::all_of(windows.begin(), windows.end(), [&](std::uint32_t id) { return byID.count(id) != 0; })) {
            // Copied rather than moved out, because the listing may still serve further window
            // lists on this thread.
            for (const std::uint32_t id : windows) described.push_back(*byID[id]);
            current = listing.currentDesktop;
            listing.queried = true;
            answered = true;
        }
    }
    if (!answered) {
        const auto state = desktop_->state();
        current = state.currentDesktop;
        // Filled only for a fresh read. The listing's windows were themselves taken from the
        // client list, so there the withdrawn test below has nothing to find.
        listed.emplace(state.clients.begin(), state.clients.end());
        described = desktop_->describe(std::vector<xcb_window_t>(windows.begin(), windows.end()), false, state);
    }
    std::vector<WindowServerQueryRow> rows;
    rows.reserve(described.size());
    for (const auto& window : described) {
        const auto& facts = window.facts;
        // A window gone before its query is simply not reported.
        if (!facts.exists) continue;
        WindowServerQueryRow row;
        row.windowID = facts.window;
        const WindowFrame frame = facts.frame();
        row.bounds = {frame.x, frame.y, frame.width, frame.height};
        // Only a modal window names the window it is transient for as its parent; other transient
        // windows are reported without one.
        if (facts.hasState(c.atom(Atom::netWmStateModal))) row.parentWindowID = facts.transientFor;
        row.processIdentifier = window.processIdentifier;
        row.level = desktop_->level(facts);
        const bool hidden = desktop_->isHiddenOrIconic(facts);
        const bool withdrawn = listed && listed->count(facts.window) == 0;
        // The on-screen attribute needs three things together: not hidden or iconic, not
        // withdrawn, and on the current desktop or sticky. A withdrawn window therefore lacks it,
        // yet does not get bit 60 below, which goes by the hidden state alone.
        if (!hidden && !withdrawn && desktop_->isOnCurrentDesktopOrSticky(facts, current)) row.attributes |= 0x2;
        if (hidden) row.tags |= 1ULL << 60;
        if (desktop_->isSkipTaskbar(facts)) row.tags |= 0x2;
        row.title = facts.title;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int32_t X11WindowServer::registerConnectionNotifyProc(std::uint32_t, std::uint32_t notification) {
    if (!desktop_->isConnected()) return -1;
    // The sink itself is set apart, through setNotificationSink; this only tells the desktop which
    // notification is wanted.
    desktop_->registerNotification(notification);
    return 0;
}

std::int32_t X11WindowServer::requestNotificationsForWindows(std::uint32_t, const std::uint32_t* windows,
                                                             std::int32_t count) {
    if (!desktop_->isConnected()) return -1;
    std::set<std::uint32_t> subscribed;
    // A null list, or a count of zero or less, hands over an empty set. Duplicate ids collapse
    // into one, and the range is copied, so the caller's array need not outlive the call.
    if (windows != nullptr && count > 0) subscribed.insert(windows, windows + count);
    desktop_->setSubscribedWindows(std::move(subscribed));
    return 0;
}

void X11WindowServer::setNotificationSink(WindowServerNotificationSink sink) {
    desktop_->setNotificationSink(std::move(sink));
}

X11WindowServerLoader::X11WindowServerLoader(std::string display, MainExecutor& mainExecutor,
                                             std::shared_ptr<X11Desktop> desktop)
    : display_(std::move(display)), mainExecutor_(mainExecutor), desktop_(std::move(desktop)) {}

// The lock is held while a connection is made, so two threads cannot both open one; the second
// waits and gets the first one's desktop. A desktop that is replaced here lives on for as long as
// somebody still holds it.
std::shared_ptr<X11Desktop> X11WindowServerLoader::desktop() {
    std::lock_guard lock(mutex_);
    // A display that could not be reached, or that dropped the connection, is tried again.
    if (!desktop_ || !desktop_->isConnected()) desktop_ = X11Desktop::create(display_, mainExecutor_);
    return desktop_;
}

WindowServerLoad X11WindowServerLoader::load() {
    WindowServerLoad result;
    result.systemMajorVersion = hostMajorVersion();
    // No X11 version has proven events: every start runs the compatibility probe.
    auto current = desktop();
    // Without X-Resource 1.2 the load names what is missing and hands out no interface. A desktop
    // that is not connected skips this test and does get an interface, whose calls then answer
    // with none or -1.
    if (current->isConnected() && !current->connection().hasResourcePids()) {
        result.missingNames = {"X-Resource 1.2"};
        return result;
    }
    result.interface = std::make_shared<X11WindowServer>(current);
    return result;
}

// MARK: - Accessibility

bool X11Accessibility::isProcessTrusted() { return desktop_->isUsable(); }
// The flag makes no difference: a usable desktop is all that is needed either way.
bool X11Accessibility::isProcessTrustedWithOptions(bool) { return desktop_->isUsable(); }

AXElement X11Accessibility::createApplication(std::int32_t processIdentifier) {
    return AXElement::application(processIdentifier);
}

// The connection is checked before the element, so a bad process number on a broken connection
// reads as cannotComplete, not as illegalArgument.
AXAttributeRead X11Accessibility::copyAttributeValue(const AXElement& element, const std::string& attribute) {
    if (!desktop_->isConnected()) return failure(AXErrorCode::cannotComplete);
    if (element.processIdentifier <= 0) return failure(AXErrorCode::illegalArgument);
    if (element.isApplication()) return applicationAttribute(element.processIdentifier, attribute);
    return windowAttribute(element, attribute);
}

AXAttributeRead X11Accessibility::applicationAttribute(std::int32_t pid, const std::string& attribute) {
    // A process whose facts cannot be read counts as gone, except our own, which passes even then.
    if (!readProcessFacts(pid) && pid != desktop_->ownProcessIdentifier()) return failure(AXErrorCode::invalidUIElement);
    if (attribute == "AXRole") return value(std::string("AXApplication"));
    if (attribute == "AXWindows") {
        std::vector<AXElement> elements;
        for (const auto& window : desktop_->processWindows(pid, false)) {
            // Minimised windows are listed; windows kept out of the taskbar are not the application's own.
            if (desktop_->isSkipTaskbar(window.facts)) continue;
            elements.push_back(AXElement{pid, window.facts.window});
        }
        return value(std::move(elements));
    }
    if (attribute == "AXFocusedWindow") {
        const auto state = desktop_->state();
        const xcb_window_t focused = state.focused;
        // No focus, and focus held by another process, both come out as noValue: this process has
        // no focused window either way.
        if (focused == XCB_NONE) return failure(AXErrorCode::noValue);
        if (desktop_->processIdentifiers({focused}, state)[focused] != pid) return failure(AXErrorCode::noValue);
        return value(AXElement{pid, focused});
    }
    if (attribute == "AXMainWindow") {
        const auto main = mainWindowOf(*desktop_, pid);
        if (!main) return failure(AXErrorCode::noValue);
        return value(AXElement{pid, *main});
    }
    if (attribute == "AXFrontmost") {
        const auto state = desktop_->state();
        // With no active window, no process is frontmost, so the answer is a plain false and not
        // an error.
        if (state.active == XCB_NONE) return value(false);
        return value(desktop_->processIdentifiers({state.active}, state)[state.active] == pid);
    }
    // Hidden means that the desktop holds at least one window as hidden for this process.
    // setAttributeValue compares against the same test, so reading and writing agree.
    if (attribute == "AXHidden") return value(!desktop_->hiddenWindows(pid).empty());
    if (attribute == "AXTitle") {
        const auto record = desktop_->applicationRecord(pid);
        if (!record || !record->localizedName) return failure(AXErrorCode::noValue);
        return value(*record->localizedName);
    }
    return failure(AXErrorCode::attributeUnsupported);
}

AXAttributeRead X11Accessibility::windowAttribute(const AXElement& element, const std::string& attribute) {
    const auto resolved = resolveWindowElement(*desktop_, element, true);
    if (resolved.error != AXErrorCode::success) return failure(resolved.error);
    const auto& facts = resolved.window.facts;
    const xcb_window_t windowID = facts.window;
    auto& c = desktop_->connection();
    // The close button's window was resolved like any other, so a button whose window is gone has
    // already failed above. Here it answers for its role and subrole alone.
    if (resolved.isCloseButton) {
        if (attribute == "AXRole") return value(std::string("AXButton"));
        if (attribute == "AXSubrole") return value(std::string("AXCloseButton"));
        return failure(AXErrorCode::attributeUnsupported);
    }
    if (attribute == "AXTitle") {
        if (!facts.title) return failure(AXErrorCode::noValue);
        return value(*facts.title);
    }
    if (attribute == "AXRole") return value(std::string("AXWindow"));
    if (attribute == "AXSubrole") return value(desktop_->subrole(facts));
    if (attribute == "AXModal") return value(facts.hasState(c.atom(Atom::netWmStateModal)));
    if (attribute == "AXMinimized") {
        // Windows minimised for a hide read as hidden with their application, not as minimised.
        return value(desktop_->isHiddenOrIconic(facts) &&
                     desktop_->hiddenWindows(element.processIdentifier).count(windowID) == 0);
    }
    if (attribute == "AXFocused") return value(desktop_->state().focused == windowID);
    // Goes through the same choice as the application's AXMainWindow, so the two cannot name
    // different windows for the same state.
    if (attribute == "AXMain") {
        const auto main = mainWindowOf(*desktop_, element.processIdentifier);
        return value(main && *main == windowID);
    }
    if (attribute == "AXCloseButton") {
        // Only a window that takes the delete protocol has a close button, since pressing the
        // button sends that very message.
        if (!facts.takesDeleteProtocol) return failure(AXErrorCode::noValue);
        // Window 5 gives 0x100000005, which resolveWindowElement splits back into the flag and the
        // window id.
        return value(AXElement{element.processIdentifier, closeButtonFlag | windowID});
    }
    return failure(AXErrorCode::attributeUnsupported);
}

AXError X11Accessibility::setAttributeValue(const AXElement& element, const std::string& attribute, const AXValue& value) {
    if (!desktop_->isConnected()) return AXErrorCode::cannotComplete;
    if (element.processIdentifier <= 0) return AXErrorCode::illegalArgument;
    // Null when the value is not a bool. Both branches look at the attribute's name first, so an
    // unknown attribute is reported as unsupported whatever value came with it.
    const auto* flag = std::get_if<bool>(&value);
    X11WindowActions actions(desktop_);
    if (element.isApplication()) {
        const std::int32_t pid = element.processIdentifier;
        if (attribute != "AXFrontmost" && attribute != "AXHidden") return AXErrorCode::attributeUnsupported;
        if (flag == nullptr) return AXErrorCode::illegalArgument;
        if (!readProcessFacts(pid) && pid != desktop_->ownProcessIdentifier()) return AXErrorCode::invalidUIElement;
        if (attribute == "AXHidden") {
            // Already as asked, so nothing is sent: unhiding an application that has no hidden
            // windows succeeds at once.
            if (*flag == !desktop_->hiddenWindows(pid).empty()) return AXErrorCode::success;
            return (*flag ? actions.hideApplication(pid) : actions.unhideApplication(pid)) ? AXErrorCode::success
                                                                                             : AXErrorCode::cannotComplete;
        }
        // A process cannot be sent to the back, only brought forward.
        if (!*flag) return AXErrorCode::illegalArgument;
        return actions.activateApplication(pid, X11ActivationSource::pager) ? AXErrorCode::success
                                                                            : AXErrorCode::cannotComplete;
    }
    if (attribute != "AXFocused" && attribute != "AXMain" && attribute != "AXMinimized") {
        return AXErrorCode::attributeUnsupported;
    }
    if (flag == nullptr) return AXErrorCode::illegalArgument;
    // The window and the current desktop from one state: an activation then needs no round trip before its
    // message.
    const X11DesktopState state = desktop_->state();
    const auto resolved = resolveWindowElement(*desktop_, element, false, &state);
    if (resolved.error != AXErrorCode::success) return resolved.error;
    if (resolved.isCloseButton) return AXErrorCode::attributeUnsupported;
    const auto& facts = resolved.window.facts;
    const X11WindowPlacement placement{true, facts.desktop, facts.states, state.currentDesktop};
    // Focused or main: the window the process is brought forward with from now on.
    if (*flag && attribute != "AXMinimized") desktop_->noteChosenWindow(element.processIdentifier, facts.window);
    bool sent = false;
    if (attribute == "AXMinimized") {
        // Restoring goes through activation, which every EWMH manager honours for an iconic window.
        sent = *flag ? actions.minimise(facts.window) : actions.activate(facts.window, X11ActivationSource::pager, placement);
    } else if (!*flag) {
        // Focus and main status are taken by another window, never given away.
        return AXErrorCode::illegalArgument;
    } else if (attribute == "AXFocused") {
        sent = actions.activate(facts.window, X11ActivationSource::pager, placement);
    } else {
        // AXMain goes through raise where AXFocused goes through activate, so making a window main
        // is not a request for activation.
        sent = actions.raise(facts.window);
    }
    return sent ? AXErrorCode::success : AXErrorCode::invalidUIElement;
}

AXError X11Accessibility::performAction(const AXElement& element, const std::string& action) {
    if (!desktop_->isConnected()) return AXErrorCode::cannotComplete;
    // Applications offer no actions here. Windows take AXRaise and AXClose, and a window's close
    // button takes AXPress.
    if (element.processIdentifier <= 0 || element.isApplication()) return AXErrorCode::actionUnsupported;
    const auto resolved = resolveWindowElement(*desktop_, element, false);
    if (resolved.error != AXErrorCode::success) return resolved.error;
    X11WindowActions actions(desktop_);
    const xcb_window_t window = resolved.window.facts.window;
    if (resolved.isCloseButton) {
        if (action != "AXPress") return AXErrorCode::actionUnsupported;
        // A press that cannot be delivered reads as a window that is gone, whereas a failed
        // AXClose below reads as unsupported. The difference lets a caller fall back on the close
        // button in the second case.
        return actions.sendDeleteWindow(window) ? AXErrorCode::success : AXErrorCode::invalidUIElement;
    }
    if (action == "AXRaise") return actions.raise(window) ? AXErrorCode::success : AXErrorCode::invalidUIElement;
    if (action == "AXClose") {
        // As the window's own close button would: the manager asks politely where the window takes the
        // protocol, and may force it off where it does not. Where the manager offers no close request, the
        // close button (WM_DELETE_WINDOW) is the way.
        return actions.requestClose(window) ? AXErrorCode::success : AXErrorCode::actionUnsupported;
    }
    return AXErrorCode::actionUnsupported;
}

AXError X11Accessibility::setMessagingTimeout(const AXElement&, float seconds) {
    // Replies come from the X server, not from the other program, so there is nothing to time out.
    return seconds < 0 ? AXErrorCode::illegalArgument : AXErrorCode::success;
}

std::optional<AXWindowNumberFunction> X11Accessibility::windowNumberFunction() {
    // The number is read out of the element itself with no request, so success does not say that
    // the window still exists. Applications and close buttons, whose identifiers lie above 32
    // bits, have no window number.
    return AXWindowNumberFunction([](const AXElement& element) {
        if (element.isApplication() || element.identifier > 0xFFFFFFFFULL) {
            return AXWindowNumberRead{AXErrorCode::illegalArgument, 0};
        }
        return AXWindowNumberRead{AXErrorCode::success, static_cast<std::uint32_t>(element.identifier)};
    });
}

// Observers are kept by the desktop. The calls below pass the observer's ID on to it, and joining
// or leaving the run loop is one setting turned on or off.
AXObserverCreation X11Accessibility::createObserver(std::int32_t processIdentifier, AXObserverCallback callback) {
    return desktop_->createObserver(processIdentifier, std::move(callback));
}

AXError X11Accessibility::addObserverNotification(AXObserverID observer, const AXElement& element,
                                                  const std::string& notification) {
    return desktop_->addObserverNotification(observer, element, notification);
}

void X11Accessibility::addObserverToRunLoop(AXObserverID observer) { desktop_->setObserverInRunLoop(observer, true); }
void X11Accessibility::removeObserverFromRunLoop(AXObserverID observer) {
    desktop_->setObserverInRunLoop(observer, false);
}
void X11Accessibility::releaseObserver(AXObserverID observer) { desktop_->releaseObserver(observer); }

// MARK: - Workspace

std::vector<RunningApplicationInfo> X11Workspace::runningApplications() { return desktop_->applicationRecords(); }

std::optional<RunningApplicationInfo> X11Workspace::runningApplication(std::int32_t processIdentifier) {
    return desktop_->applicationRecord(processIdentifier);
}

std::optional<RunningApplicationInfo> X11Workspace::frontmostApplication() { return desktop_->frontmostApplication(); }

// The same request as setting AXFrontmost to true on the application element, so both routes
// behave alike. The second argument has no effect.
bool X11Workspace::activate(std::int32_t processIdentifier, bool) {
    return X11WindowActions(desktop_).activateApplication(processIdentifier, X11ActivationSource::pager);
}
bool X11Workspace::hide(std::int32_t processIdentifier) { return X11WindowActions(desktop_).hideApplication(processIdentifier); }
bool X11Workspace::unhide(std::int32_t processIdentifier) {
    return X11WindowActions(desktop_).unhideApplication(processIdentifier);
}
bool X11Workspace::terminate(std::int32_t processIdentifier) {
    return X11WindowActions(desktop_).quitApplication(processIdentifier);
}

ObservationToken X11Workspace::addObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler) {
    return desktop_->addWorkspaceObserver(notice, std::move(handler));
}
void X11Workspace::removeObserver(ObservationToken token) { desktop_->removeObserver(token); }

// MARK: - Front process

namespace {
// The number mainConnectionID gives out and the only one getWindowOwner accepts.
constexpr std::int32_t onlyConnection = 1;
constexpr std::int32_t failed = -1;
}  // namespace

// The loader is asked at each call, so a desktop opened after a lost connection is picked up. Zero
// is returned as well when the server cannot tell the processes behind windows, because finding
// owners rests on that.
std::int32_t X11FrontProcess::mainConnectionID() {
    const auto desktop = loader_->desktop();
    return desktop->isUsable() && desktop->connection().hasResourcePids() ? onlyConnection : 0;
}

// Gives the owner of a window a small number, which connectionGetPID and getConnectionPSN later
// turn back into the process. This call has to come first: they know only the numbers handed out
// here.
WindowServerStatusValue<std::int32_t> X11FrontProcess::getWindowOwner(std::int32_t connection, std::uint32_t window) {
    const auto desktop = loader_->desktop();
    if (connection != onlyConnection || window == XCB_NONE || !desktop->isConnected()) return {failed, 0};
    auto& c = desktop->connection();
    // A managed window's process is in the table. Otherwise the server names the client by the id's client
    // bits alone, so whether the window still exists is asked beside it (the two requests travel together).
    // A client whose process the server cannot tell has none.
    std::int32_t pid = 0;
    const auto state = desktop->state();
    // The shortcut holds only when the state comes from the live table and the window is found to
    // exist; in other cases the server is asked.
    if (const auto known = desktop->describe({window}, false, state); state.fromTable && !known.empty() &&
                                                                       known.front().facts.exists) {
        pid = known.front().processIdentifier;
    } else {
        const auto exists = xcb_get_window_attributes(c.raw(), window);
        pid = c.processIdentifiers({window}).at(window);
        auto* attributes = xcb_get_window_attributes_reply(c.raw(), exists, nullptr);
        const bool found = attributes != nullptr;
        // XCB leaves a reply to be freed by its caller. A null reply means the window is gone, and
        // freeing null does nothing.
        std::free(attributes);
        if (!found) return {failed, 0};
    }
    if (pid <= 0) return {failed, 0};
    // Clearing the resource bits leaves the part the server gave the client: with a mask of
    // 0x1FFFFF, windows 0x2400007 and 0x2400010 both give 0x2400000 and so share one owner.
    const std::uint32_t client = window & ~xcb_get_setup(c.raw())->resource_id_mask;
    std::lock_guard lock(mutex_);
    // The process is part of the key because the server can give a departed client's id range to a
    // new one, which must not inherit the old number. A known pair keeps its number; a new one
    // gets the size before insertion plus one, so the first is 1.
    auto [entry, added] = ownerByClient_.try_emplace({client, pid}, static_cast<std::int32_t>(ownerByClient_.size() + 1));
    if (added) pidByOwner_[entry->second] = pid;
    return {0, entry->second};
}

// The argument is an owner's number from getWindowOwner, not the caller's own connection; a number
// that was not handed out there fails.
WindowServerStatusValue<std::int32_t> X11FrontProcess::connectionGetPID(std::int32_t connection) {
    std::lock_guard lock(mutex_);
    const auto found = pidByOwner_.find(connection);
    if (found == pidByOwner_.end()) return {failed, 0};
    return {0, found->second};
}

WindowServerStatusValue<ProcessSerialNumber> X11FrontProcess::getConnectionPSN(std::int32_t connection) {
    const auto pid = connectionGetPID(connection);
    if (pid.status != 0) return {failed, {}};
    // The serial number is the process identifier in the low word with zero in the high one. A
    // value of zero in both words thus names no process, and setFrontProcessWithOptions refuses
    // it.
    return {0, ProcessSerialNumber{0, static_cast<std::uint32_t>(pid.value)}};
}

// The window alone decides what is brought forward. The process is checked only for being nonzero,
// not for owning the window, and the last argument is not used.
std::int32_t X11FrontProcess::setFrontProcessWithOptions(const ProcessSerialNumber& process, std::uint32_t window,
                                                         std::uint32_t) {
    if (process.high == 0 && process.low == 0) return failed;
    const bool sent = X11WindowActions(loader_->desktop()).activate(window, X11ActivationSource::pager);
    return sent ? 0 : failed;
}

// MARK: - Own application

void X11OwnApplication::registerWindow(std::uint32_t windowNumber) {
    std::lock_guard lock(mutex_);
    // A window registered twice is kept once, so windows() does not report it twice.
    if (std::find(registered_.begin(), registered_.end(), windowNumber) == registered_.end()) {
        registered_.push_back(windowNumber);
    }
}

void X11OwnApplication::unregisterWindow(std::uint32_t windowNumber) {
    std::lock_guard lock(mutex_);
    std::erase(registered_, windowNumber);
}

std::vector<OwnWindowInfo> X11OwnApplication::windows() {
    std::vector<std::uint32_t> registered;
    {
        // The list is copied so that the lock is free again before the desktop is asked;
        // registering a window never waits for the server.
        std::lock_guard lock(mutex_);
        registered = registered_;
    }
    std::vector<OwnWindowInfo> result;
    if (registered.empty() || !desktop_->isConnected()) return result;
    const auto state = desktop_->state();
    const std::set<xcb_window_t> managed(state.clients.begin(), state.clients.end());
    // Windows made iconic by hiding the application are told apart from those the user minimised.
    const auto hidden = desktop_->hiddenWindows(desktop_->ownProcessIdentifier());
    for (const auto& window : desktop_->describe({registered.begin(), registered.end()}, false, state)) {
        const auto& facts = window.facts;
        if (!facts.exists) continue;
        OwnWindowInfo info;
        info.windowNumber = facts.window;
        info.title = facts.title.value_or("");
        // A window the manager does not list is withdrawn: closed as far as the user can tell.
        const bool listed = managed.count(facts.window) != 0;
        const bool iconic = desktop_->isHiddenOrIconic(facts);
        info.isVisible = listed && !iconic;
        // A window that went iconic with a hide is neither visible nor miniaturised, and a
        // withdrawn one is neither as well. Only a listed, iconic window outside the hidden set
        // counts as miniaturised.
        info.isMiniaturized = listed && iconic && hidden.count(facts.window) == 0;
        result.push_back(std::move(info));
    }
    return result;
}

bool X11OwnApplication::isHidden() { return !desktop_->hiddenWindows(desktop_->ownProcessIdentifier()).empty(); }

void X11OwnApplication::unhideWithoutActivation() {
    X11WindowActions(desktop_).unhideApplication(desktop_->ownProcessIdentifier());
}

void X11OwnApplication::deminiaturize(std::uint32_t windowNumber) {
    // Sent with the application as its source, unlike the activations above, which use the pager.
    // A window manager may weigh the two differently, for instance to keep an application from
    // taking the focus.
    X11WindowActions(desktop_).activate(windowNumber, X11ActivationSource::application);
}

void X11OwnApplication::makeKeyAndOrderFront(std::uint32_t windowNumber) {
    X11WindowActions(desktop_).activateOwnWindow(windowNumber);
}

// MARK: - Displays

X11DisplayLayout displayLayout(const std::vector<X11Monitor>& monitors) {
    X11DisplayLayout layout;
    // An empty list has to leave here, because front() below needs at least one monitor.
    if (monitors.empty()) return layout;
    const auto main = std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    // Frames are measured from this monitor's corner: with it at root x 1920, it starts at 0 and a
    // monitor at root x 0 starts at -1920. The vertical direction stays that of root pixels,
    // downwards.
    const X11Monitor& mainMonitor = main != monitors.end() ? *main : monitors.front();
    layout.mainDisplay = displayIdentifier(mainMonitor.name);
    for (const auto& monitor : monitors) {
        layout.displays.emplace_back(
            displayIdentifier(monitor.name),
            WindowFrame{static_cast<double>(monitor.x - mainMonitor.x), static_cast<double>(monitor.y - mainMonitor.y),
                        static_cast<double>(monitor.width), static_cast<double>(monitor.height)});
    }
    return layout;
}

ActiveDisplayList X11Displays::activeDisplayList() {
    if (!desktop_->isConnected()) return ActiveDisplayList{-1, {}};
    ActiveDisplayList list;
    for (const auto& [id, frame] : displayLayout(desktop_->state().monitors).displays) list.displays.push_back(id);
    return list;
}

std::uint32_t X11Displays::mainDisplayID() {
    if (!desktop_->isConnected()) return 0;
    return displayLayout(desktop_->state().monitors).mainDisplay;
}

// An unknown display and a broken connection both give a default frame, so the caller cannot tell
// the two apart by the result.
WindowFrame X11Displays::displayBounds(std::uint32_t display) {
    if (!desktop_->isConnected()) return {};
    for (const auto& [id, frame] : displayLayout(desktop_->state().monitors).displays) {
        if (id == display) return frame;
    }
    return {};
}

ObservationToken X11Displays::addDisplayChangeObserver(std::function<void()> handler) {
    return desktop_->addDisplayObserver(std::move(handler));
}
void X11Displays::removeObserver(ObservationToken token) { desktop_->removeObserver(token); }

// MARK: - Window list

std::optional<nlohmann::json> X11WindowList::copyWindowInfo(std::uint32_t options, std::uint32_t) {
    if (!desktop_->isConnected()) return std::nullopt;
    auto& c = desktop_->connection();
    const auto state = desktop_->state();
    const std::uint32_t current = state.currentDesktop;
    // The state keeps the stacking order bottom first; reversed, the front window leads, and the
    // list below is built in that order.
    auto stacking = state.stacking;
    std::reverse(stacking.begin(), stacking.end());
    // Bounds are measured from the main monitor, chosen as in displayLayout, so that windows and
    // displays share one coordinate system. With no monitors the origin is (0, 0) and root
    // coordinates pass unchanged.
    const auto mainOrigin = [&] {
        const auto& monitors = state.monitors;
        const auto main = std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
        if (main != monitors.end()) return std::make_pair(main->x, main->y);
        return monitors.empty() ? std::make_pair(0, 0) : std::make_pair(monitors.front().x, monitors.front().y);
    }();
    if ((options & optionOnScreenOnly) && !state.fromTable) {
        // Whether a window is shown needs only its state and desktop: windows elsewhere are not described.
        std::vector<xcb_window_t> shown;
        for (const auto& facts : c.lightFacts(stacking, false)) {
            if (facts.exists && !desktop_->isHiddenOrIconic(facts) && desktop_->isOnCurrentDesktopOrSticky(facts, current))
                shown.push_back(facts.window);
        }
        stacking = std::move(shown);
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& window : desktop_->describe(stacking, false, state)) {
        const auto& facts = window.facts;
        if (!facts.exists) continue;
        // Tested here as well: the narrowing above is skipped when the state comes from the table,
        // and when it did run, a window may have changed between the two readings.
        if ((options & optionOnScreenOnly) &&
            (desktop_->isHiddenOrIconic(facts) || !desktop_->isOnCurrentDesktopOrSticky(facts, current))) {
            continue;
        }
        if ((options & optionExcludeDesktopElements) && facts.hasType(c.atom(Atom::netWmWindowTypeDesktop))) continue;
        const WindowFrame frame = facts.frame();
        list.push_back({{"kCGWindowNumber", facts.window},
                        {"kCGWindowOwnerPID", window.processIdentifier},
                        {"kCGWindowLayer", desktop_->level(facts)},
                        {"kCGWindowIsOnscreen", true},
                        {"kCGWindowBounds",
                         {{"X", frame.x - mainOrigin.first},
                          {"Y", frame.y - mainOrigin.second},
                          {"Width", frame.width},
                          {"Height", frame.height}}}});
    }
    // The window with the keyboard focus is the front one of its application. X's stacking says nothing of
    // focus: managers focus without raising, and a tiling one stacks its windows side by side.
    const xcb_window_t focused = state.focused != XCB_NONE ? state.focused : state.active;
    // Nothing is found when the focused window was left out above or is not in the stacking list;
    // the order then stays as it is.
    const auto holder = std::find_if(list.begin(), list.end(), [focused](const nlohmann::json& entry) {
        return entry.at("kCGWindowNumber") == focused;
    });
    if (holder != list.end()) {
        const nlohmann::json pid = holder->at("kCGWindowOwnerPID");
        // The search stops short of the focused window. If no earlier window belongs to its
        // process, the result is the focused window itself and the rotation changes nothing.
        const auto front = std::find_if(list.begin(), holder, [&pid](const nlohmann::json& entry) {
            return entry.at("kCGWindowOwnerPID") == pid;
        });
        // The focused window takes the place of its application's front window, and those between
        // move back by one. With B1, A1, A2 and the focus on A2 the order becomes B1, A2, A1: B1,
        // of another application, stays in front.
        std::rotate(front, holder, holder + 1);
    }
    return list;
}

std::vector<std::int64_t> X11WindowList::frontToBackWindowNumbers() {
    if (!desktop_->isConnected()) return {};
    // The live table's stacking order: no request where it is current.
    const auto stacking = desktop_->state().stacking;
    // Read backwards because the stacking order is stored bottom first.
    return std::vector<std::int64_t>(stacking.rbegin(), stacking.rend());
}

// MARK: - Probe panels

ProbePanelID X11ProbePanels::createPanel(const ProbePanelOptions& options) {
    if (!desktop_->isConnected()) return 0;
    auto& c = desktop_->connection();
    // The id is made on the client side, so the panel's number is returned without waiting for the
    // server to confirm the window.
    const xcb_window_t window = xcb_generate_id(c.raw());
    // Positions travel as signed 16-bit values and sizes as unsigned ones, and the server refuses
    // a size of zero. The clamp must come before the cast, as converting a double outside the
    // target's range is undefined: 40000 becomes 32767, and a width of 0 becomes 1.
    const auto clampCoordinate = [](double value) {
        return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
    };
    const auto clampSize = [](double value) { return static_cast<std::uint16_t>(std::clamp(value, 1.0, 32767.0)); };
    // No attributes are set, so the window is not override-redirect and stays under the window
    // manager. It is not mapped yet: the properties that follow are in place before the manager
    // first looks at them.
    xcb_create_window(c.raw(), XCB_COPY_FROM_PARENT, window, c.root(), clampCoordinate(options.contentRect.x),
                      clampCoordinate(options.contentRect.y), clampSize(options.contentRect.width),
                      clampSize(options.contentRect.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, c.atom(Atom::netWmName), c.atom(Atom::utf8String), 8,
                        static_cast<std::uint32_t>(options.title.size()), options.title.data());
    // Writing the state property directly works only before mapping. Once a window is mapped, EWMH
    // has clients ask the manager for state changes by message.
    const xcb_atom_t states[] = {c.atom(Atom::netWmStateSkipTaskbar), c.atom(Atom::netWmStateSkipPager)};
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, c.atom(Atom::netWmState), XCB_ATOM_ATOM, 32, 2, states);
    const xcb_atom_t type = c.atom(Atom::netWmWindowTypeUtility);
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, c.atom(Atom::netWmWindowType), XCB_ATOM_ATOM, 32, 1,
                        &type);
    // WM_HINTS with the input hint false, and a user time of 0: the manager never gives it focus.
    const std::uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // WM_NORMAL_HINTS: the program itself chose the position and size (USPosition, USSize), and any size down
    // to one pixel is fine (PMinSize), so the manager honours the moves and resizes the probe makes.
    std::uint32_t normalHints[18] = {};
    // The flags add up to 19. Words 1 to 4 then carry the position and size, and words 5 and 6 the
    // least width and height.
    normalHints[0] = 1 | 2 | 16;
    // A negative position keeps its sign in the 32-bit word: -10 becomes 0xFFFFFFF6, which reads
    // back as -10.
    normalHints[1] = static_cast<std::uint32_t>(clampCoordinate(options.contentRect.x));
    normalHints[2] = static_cast<std::uint32_t>(clampCoordinate(options.contentRect.y));
    normalHints[3] = clampSize(options.contentRect.width);
    normalHints[4] = clampSize(options.contentRect.height);
    normalHints[5] = 1;
    normalHints[6] = 1;
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, normalHints);
    const std::uint32_t userTime = 0;
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, c.atom(Atom::netWmUserTime), XCB_ATOM_CARDINAL, 32, 1,
                        &userTime);
    // XCB gathers requests in a buffer. Without the flush they could wait there, since nothing
    // above asks for a reply.
    c.flush();
    return window;
}

void X11ProbePanels::orderFrontRegardless(ProbePanelID panel) {
    auto& c = desktop_->connection();
    // Under a window manager mapping is a request that the manager carries out, so the panel need
    // not be on screen yet when this returns.
    xcb_map_window(c.raw(), static_cast<xcb_window_t>(panel));
    c.flush();
}

void X11ProbePanels::setFrameOrigin(ProbePanelID panel, double x, double y) {
    auto& c = desktop_->connection();
    // The step through a signed integer is needed because converting a negative double straight to
    // an unsigned type is undefined. A position of -5 travels as 0xFFFFFFFB, and the server reads
    // it as signed.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(x, -32768.0, 32767.0))),
                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(y, -32768.0, 32767.0)))};
    xcb_configure_window(c.raw(), static_cast<xcb_window_t>(panel), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    c.flush();
}

void X11ProbePanels::setContentSize(ProbePanelID panel, double width, double height) {
    auto& c = desktop_->connection();
    // The lower bound of 1 keeps the value positive, so it can be cast directly. Fractions are cut
    // off: 300.7 becomes 300.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(std::clamp(width, 1.0, 32767.0)),
                                    static_cast<std::uint32_t>(std::clamp(height, 1.0, 32767.0))};
    xcb_configure_window(c.raw(), static_cast<xcb_window_t>(panel), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    c.flush();
}

void X11ProbePanels::orderOut(ProbePanelID panel) {
    auto& c = desktop_->connection();
    // Unmapping keeps the window and its properties, so orderFrontRegardless can show the same
    // panel again; after close its id must not be used any more.
    xcb_unmap_window(c.raw(), static_cast<xcb_window_t>(panel));
    c.flush();
}

void X11ProbePanels::close(ProbePanelID panel) {
    // Zero is what createPanel returns without a connection, so there is no window to destroy.
    if (panel == 0) return;
    auto& c = desktop_->connection();
    xcb_destroy_window(c.raw(), static_cast<xcb_window_t>(panel));
    c.flush();
}

// MARK: - Choices

ObservationToken X11ChoiceMonitor::addChoiceMonitor(std::function<void(const ObservedChoice&)> handler) {
    // Both callbacks below hold a share of the handler, so it lives until the last of them is
    // dropped, whichever is removed first.
    auto shared = std::make_shared<std::function<void(const ObservedChoice&)>>(std::move(handler));
    Monitor monitor;
    monitor.keys = pointer_->addGlobalKeyDownMonitor([shared](TimeInterval time) {
        (*shared)(ObservedChoice{ObservedChoice::Kind::keyPress, time, 0});
    });
    // The desktop is kept with the monitor because the loader may hand out another one later, and
    // the observer has to be removed from the desktop that registered it.
    monitor.desktop = loader_->desktop();
    monitor.requests = monitor.desktop->addActivationRequestObserver([shared](xcb_window_t window, TimeInterval time) {
        (*shared)(ObservedChoice{ObservedChoice::Kind::activationRequest, time, window});
    });
    // Only the token and the table are guarded. Both registrations are done by now, so neither
    // runs while the mutex is held.
    std::lock_guard lock(mutex_);
    const ObservationToken token = nextToken_++;
    monitors_.emplace(token, std::move(monitor));
    return token;
}

void X11ChoiceMonitor::removeMonitor(ObservationToken token) {
    Monitor monitor;
    {
        std::lock_guard lock(mutex_);
        const auto found = monitors_.find(token);
        if (found == monitors_.end()) return;
        // The entry leaves the table under the lock and is unregistered after it, so no outside
        // call is made with the mutex held. A second removal of the same token finds nothing and
        // returns.
        monitor = std::move(found->second);
        monitors_.erase(found);
    }
    // Zero means that no key monitor was registered, leaving only the activation observer to
    // remove.
    if (monitor.keys != 0) pointer_->removeMonitor(monitor.keys);
    monitor.desktop->removeObserver(monitor.requests);
}

// MARK: - Bundle

SystemInterfaces makeX11SystemInterfaces(const std::string& display, MainExecutor& mainExecutor) {
    auto loader = std::make_shared<X11WindowServerLoader>(display, mainExecutor);
    // The desktop opened here is shared by the classes built on it below, and they stay with it.
    // Those given the loader instead can move on to a new desktop after the connection was lost.
    auto desktop = loader->desktop();
    SystemInterfaces interfaces;
    interfaces.windowServerLoader = loader;
    interfaces.frontProcessLoader = std::make_shared<X11FrontProcessLoader>(loader);
    interfaces.ownApplication = std::make_shared<X11OwnApplication>(desktop);
    interfaces.accessibility = std::make_shared<X11Accessibility>(desktop);
    interfaces.workspace = std::make_shared<X11Workspace>(desktop);
    interfaces.displays = std::make_shared<X11Displays>(desktop);
    interfaces.windowList = std::make_shared<X11WindowList>(desktop);
    interfaces.probePanels = std::make_shared<X11ProbePanels>(desktop);
    // One pointer source serves both the pointer monitor and the choice monitor, which takes its
    // key presses from it.
    auto pointer = X11PointerEventSource::create(display, mainExecutor);
    interfaces.pointerMonitor = pointer;
    interfaces.choiceMonitor = std::make_shared<X11ChoiceMonitor>(loader, pointer);
    return interfaces;
}

}  // namespace vindrel::x11
