#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/System/ObservationToken.hpp"
#include "VindrelPlatform/System/RunningApplicationInfo.hpp"
#include "VindrelPlatform/System/WindowServerInterface.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/X11/DesktopEntryIconLocator.hpp"
#include "VindrelPlatform/X11/X11Connection.hpp"
#include "VindrelPlatform/X11/X11WindowManagerWatch.hpp"
#include "VindrelPlatform/X11/X11WindowTable.hpp"

namespace vindrel::x11 {

class X11ProcessExitWatch;

// The X11 desktop behind every system interface: an event connection on its own thread that keeps the live
// window table and turns X events into window-server notifications (to the sink, on that thread) and
// Accessibility, workspace and display notices (posted to the main executor); a request connection any
// thread may use for what the table does not answer; and a connection of its own for activations, so they
// never wait behind other reads. A connection's events are read by its own thread only: any thread that waits
// for a reply may take them off the socket, so one that waits for an event on a shared connection can miss its
// wake-up. No thread reads events on the request and activation connections; a fresh server time is read on a
// connection of its own.
class X11Desktop : public std::enable_shared_from_this<X11Desktop> {
public:
    // Connects to the display (DISPLAY when empty); a display that cannot be reached gives a desktop whose
    // isConnected() is false.
    static std::shared_ptr<X11Desktop> create(const std::string& display, MainExecutor& mainExecutor);
    ~X11Desktop();
    // Ends the event thread and waits for it; nothing is dispatched afterwards. Safe to call more than once, from
    // the thread that made the desktop.
    void stopEventThread();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool isConnected() const;
    // Connected and managed by an EWMH window manager; while the event thread follows the manager, asks nothing.
    bool isUsable();
    // The running window manager's name as it states it, once the event thread has read it; empty when none runs.
    std::optional<std::string> windowManagerName() const;
    X11Connection& connection() { return *requests_; }
    // For the requests that bring a window forward (desktop switch, activation, restack).
    X11Connection& activationConnection() { return *activation_; }
    // Requests sent so far on all of this desktop's connections (for tests and benchmarks).
    std::uint64_t requestsSent();
    MainExecutor& mainExecutor() { return mainExecutor_; }
    std::int32_t ownProcessIdentifier() const { return ownPid_; }
    // Unique for the life of the process, unlike the object's address.
    std::uint64_t instanceID() const { return instanceID_; }

    // The desktop as a whole: from the live table when it is current (or once the event thread has caught
    // up with the server, one round trip), else read from the server.
    X11DesktopState state();
    // Managed clients with their facts and processes (front-to-back order is the caller's business).
    std::vector<X11ClientWindow> clients(bool withClass);
    // One entry per window asked about, in order (a vanished window has `exists` false).
    std::vector<X11ClientWindow> describe(const std::vector<xcb_window_t>& windows, bool withClass);
    // The same against a state already taken: windows the table knows cost nothing, the others are read.
    std::vector<X11ClientWindow> describe(const std::vector<xcb_window_t>& windows, bool withClass,
                                          const X11DesktopState& state);
    // The process of each window (0 where none is known).
    std::map<xcb_window_t, std::int32_t> processIdentifiers(const std::vector<xcb_window_t>& windows,
                                                            const X11DesktopState& state);
    // The managed clients of a process, front to back.
    std::vector<X11ClientWindow> processWindows(std::int32_t processIdentifier, bool withClass);
    std::vector<X11ClientWindow> processWindows(std::int32_t processIdentifier, bool withClass,
                                                const X11DesktopState& state);

    // Classification shared by the interfaces.
    bool isNormalLevel(const X11WindowFacts& facts) const;
    std::int32_t level(const X11WindowFacts& facts) const;
    bool isHiddenOrIconic(const X11WindowFacts& facts) const;
    bool isSticky(const X11WindowFacts& facts) const;
    bool isOnCurrentDesktopOrSticky(const X11WindowFacts& facts, std::uint32_t currentDesktop) const;
    // The subrole the Accessibility interface reports for the window's type.
    std::string subrole(const X11WindowFacts& facts) const;
    bool isSkipTaskbar(const X11WindowFacts& facts) const;

    // Window-server notifications.
    void setNotificationSink(WindowServerNotificationSink sink);
    void registerNotification(std::uint32_t notification);
    void setSubscribedWindows(std::set<std::uint32_t> windows);

    // Accessibility observers.
    AXObserverCreation createObserver(std::int32_t processIdentifier, AXObserverCallback callback);
    AXError addObserverNotification(AXObserverID observer, const AXElement& element, const std::string& notification);
    void setObserverInRunLoop(AXObserverID observer, bool inRunLoop);
    void releaseObserver(AXObserverID observer);

    // Workspace and display notices.
    ObservationToken addWorkspaceObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler);
    // Monitors were added, removed or moved, or the work area changed.
    ObservationToken addDisplayObserver(std::function<void()> handler);
    // The monitors as the server states them now; when they differ from the table's, they replace them there
    // and the display observers hear of it. Any thread. The server announces no monitor a client sets or deletes
    // (RandR 1.5), only changes of outputs and of the screen: whoever needs the list current (a placement, the
    // pointer at a monitor's edge) asks for it here.
    std::vector<X11Monitor> refreshMonitors();
    // Another client asked the manager to activate a window (a _NET_ACTIVE_WINDOW message to the root, which our
    // selection there lets us see): the handler runs on the main executor with the window and the clock's time
    // when the event thread read it. Requests this program sent, and those for its own windows, are left out.
    ObservationToken addActivationRequestObserver(std::function<void(xcb_window_t window, TimeInterval at)> handler);
    // Said just before this program sends an activation request, so that its copy is not taken for another's.
    void noteOwnActivationRequest(xcb_window_t window, std::uint32_t time);
    // The window of a process this program just made its focused or main one: bringing the process forward
    // within a few seconds brings that window, as an application brings its own main window, and not whichever
    // of its windows the manager would pick (on the desktop being left, say).
    void noteChosenWindow(std::int32_t processIdentifier, xcb_window_t window);
    std::optional<xcb_window_t> recentlyChosenWindow(std::int32_t processIdentifier) const;
    void removeObserver(ObservationToken token);
    // Lets interfaces that act (hide, unhide) post the notices the system would.
    void postWorkspaceNotice(WorkspaceNotice notice, const std::optional<RunningApplicationInfo>& application);
    // The application record the workspace reports for a process (built from its windows and /proc).
    std::optional<RunningApplicationInfo> applicationRecord(std::int32_t processIdentifier);
    // The record of the active window's process, as the event thread last heard of it once it has read the
    // desktop: a front application is what the manager last announced, so this does not wait for that thread
    // to catch up with changes still in flight (our own panel hiding as a window is chosen, say).
    std::optional<RunningApplicationInfo> frontmostApplication();
    // The process of the active window, asked of the server for that window alone: never waits for the event
    // thread, whose first read of a large desktop may still be under way.
    std::optional<std::int32_t> activeProcessIdentifierNow();
    std::vector<RunningApplicationInfo> applicationRecords();
    // Where application names come from (the process's standard locator until set; none: window classes).
    void setDesktopEntries(std::shared_ptr<DesktopEntryIconLocator> entries);

    // Processes whose windows this layer minimised for a hide, and which windows.
    std::set<xcb_window_t> hiddenWindows(std::int32_t processIdentifier) const;
    void setHiddenWindows(std::int32_t processIdentifier, std::set<xcb_window_t> windows);

    // The server time requests that act for the user carry: the later of the input layer's last user-event time
    // (0 = none yet) and the last user request noted, else a fresh one read from the server.
    void setUserTimeSource(std::function<std::uint32_t()> source);
    std::uint32_t userTime();
    // A request of the user's that reached us by no key of ours (another start's hand-over): a fresh server time
    // stands for its moment, so what it shows is not taken by the window manager for focus stealing.
    void noteUserRequest();
    // Whether the window manager lists the atom among what it supports (_NET_SUPPORTED).
    bool managerSupports(Atom which);

    // The active window and the managed client holding the input focus (which may sit in a child of it),
    // as the latest events state them.
    struct FocusFacts {
        xcb_window_t active = XCB_NONE;
        xcb_window_t focused = XCB_NONE;
        bool operator==(const FocusFacts&) const = default;
    };
    FocusFacts focusFacts() const;
    // Blocks until both facts name the window, woken by the events that change them; false at the deadline.
    // Never call it on the main thread.
    bool waitForFocus(xcb_window_t window, std::chrono::steady_clock::time_point deadline);

    // Reads answer from the table as it stands, without waiting for the event thread. Where this program has
    // just acted itself and must read the outcome, this waits (up to the catch-up deadline) until the event
    // thread has handled everything the server sent before now; false when it is late or has ended.
    bool catchUpWithServer();
    // How long a catch-up, or a reader at start waiting for the first read of the desktop, waits.
    void setCatchUpDeadline(std::chrono::milliseconds deadline);

private:
    // The same with each window's process already read.
    std::vector<X11ClientWindow> describe(const std::vector<xcb_window_t>& windows, bool withClass,
                                          const std::map<xcb_window_t, std::int32_t>& processes);
    // Keeps the windows of one process, by the processes read for them (a window read without one counts as 0).
    static void keepWindowsOf(std::int32_t processIdentifier, const std::map<xcb_window_t, std::int32_t>& processes,
                              std::vector<xcb_window_t>& windows);
    // What names and ranks an application, for each window: from the table, else the light facts read afresh.
    std::vector<X11ClientWindow> namingFacts(const std::vector<xcb_window_t>& windows, const X11DesktopState& state);
    // The record of a process from its described client windows; none when /proc no longer knows it.
    std::optional<RunningApplicationInfo> applicationRecord(std::int32_t processIdentifier, const X11DesktopState& current);
    std::optional<RunningApplicationInfo> applicationRecord(std::int32_t pid, const std::vector<const X11WindowFacts*>& windows,
                                                            xcb_window_t active);
    X11Desktop(const std::string& display, MainExecutor& mainExecutor);
    // The event thread's whole life: started by create(), stopped by stopEventThread() or the destructor.
    void startEventThread();
    // The first full read, on the event thread, then its loop.
    void readDesktop();
    void eventLoop();
    // Handles every event the connection holds, until none is left.
    void drainEvents();
    enum class CatchUp { caughtUp, late, ended };
    CatchUp catchUp();
    bool isEventThread() const;
    // Whether reads answer from the table: once the event thread has read the desktop (or is late with that
    // first read past the deadline); false only when that thread has ended.
    bool tableAnswers();
    void wakeEventThread();
    // Reads windows into the table (facts with class and protocols, and each new window's process); those
    // gone are taken out. Answers every window asked about. Event thread only.
    std::vector<X11ClientWindow> readIntoTable(const std::vector<xcb_window_t>& windows);
    // The facts of a watched window now, through the table where the window is managed; elsewhere only the
    // given fact is read (the rest of what is answered says nothing).
    std::optional<X11WindowFacts> readWatched(xcb_window_t window, X11FactField field);
    void handleEvent(xcb_generic_event_t* event);
    // A property of the root, or of a watched window, changed: each kind has its handler, which updates its fact.
    void rootPropertyChanged(xcb_atom_t property);
    void currentDesktopChanged();
    void desktopCountChanged();
    void windowPropertyChanged(xcb_window_t window, xcb_atom_t property);
    // Reads the root properties the batch's events say changed, each once and all in one round trip, after every
    // event of the batch arrived: several notices of one property, and the focus noted before the rest, cost
    // no more.
    void readRootChanges(const std::vector<xcb_generic_event_t*>& batch);
    // Reads again, for the table's windows the batch's events say changed, the facts those events alter and no
    // others, all in one round trip, before the events are handled: each handler then finds the table current.
    void refreshChangedWindows(const std::vector<xcb_generic_event_t*>& batch);
    // The fact a property of a client window states, or none for a property the table does not keep.
    std::optional<X11FactField> factField(xcb_atom_t property) const;
    // The watched client a ConfigureNotify moves or resizes (its own, or its frame's), or none.
    xcb_window_t movedClient(const xcb_configure_notify_event_t& configure);
    // A watched window moved or changed size: read where it lies and tell.
    void placementChanged(xcb_window_t window);
    // The watched client a manager's frame holds, or none.
    xcb_window_t clientOfFrame(xcb_window_t frame);
    void forgetUnframedWindows();
    void displaysChanged();
    std::vector<X11Monitor> refreshMonitors(X11Connection& connection);
    // The focus facts an event states, noted before the events that came with it are handled.
    void noteFocus(xcb_generic_event_t* event);
    void watchClients(const std::vector<xcb_window_t>& clients);
    // Any thread: starts listening to windows at once.
    void watchNow(const std::vector<xcb_window_t>& windows);
    void clientListChanged();
    void activeWindowChanged();
    // One of this program's panels (the switcher and the sidebar), read from the event connection.
    bool isOwnPanel(xcb_window_t window);
    void focusEvent(xcb_window_t window, bool in, std::uint8_t detail, std::uint8_t mode);
    void activationRequested(const xcb_client_message_event_t& message);
    void publishFocus(std::optional<xcb_window_t> active, std::optional<xcb_window_t> focused);
    // A hidden window seen minimised since its hide, then restored by the user, ends that hide.
    void hiddenWindowChanged(std::int32_t pid, xcb_window_t window, bool iconic);
    void deliver(std::uint32_t notification, const void* data, std::ptrdiff_t length, std::uint32_t window);
    void deliverWindow(std::uint32_t notification, std::uint32_t window, bool onlySubscribed);
    void notifyObservers(std::uint32_t window, std::int32_t pid, const std::string& notification);
    std::int32_t pidOfWatched(std::uint32_t window);

    MainExecutor& mainExecutor_;
    std::unique_ptr<X11Connection> requests_;
    std::unique_ptr<X11Connection> events_;
    std::unique_ptr<X11Connection> activation_;
    std::int32_t ownPid_ = 0;
    std::uint64_t instanceID_ = 0;
    int stopFd_ = -1;
    int wakeFd_ = -1;
    std::thread eventThread_;
    // Set by the event thread itself, so that other threads never read eventThread_ while it is joined.
    std::atomic<std::thread::id> eventThreadId_{};
    X11WindowTable table_;
    X11WindowManagerWatch managerWatch_;
    // Under mutex_: the event thread's first read of the desktop is in the table.
    bool tableRead_ = false;
    // Catching up: tickets asked for and served, under mutex_.
    std::uint64_t syncAsked_ = 0;
    std::uint64_t syncServed_ = 0;
    // Under mutex_: the event thread runs and takes requests (false once it is being stopped or has ended).
    bool eventThreadLive_ = false;
    bool eventThreadEnded_ = false;
    std::chrono::milliseconds catchUpDeadline_{5000};
    // Windows to listen to, selected by the event thread before its next round trip.
    std::vector<xcb_window_t> toSelect_;
    std::condition_variable synced_;

    mutable std::mutex mutex_;
    WindowServerNotificationSink sink_;
    std::set<std::uint32_t> registered_;
    std::set<std::uint32_t> subscribed_;
    std::optional<std::chrono::steady_clock::time_point> managerSeenAt_;

    struct Observer {
        std::int32_t pid = 0;
        AXObserverCallback callback;
        std::vector<std::pair<AXElement, std::string>> notifications;
        std::atomic<bool> inRunLoop{false};
    };
    std::map<AXObserverID, std::shared_ptr<Observer>> observers_;
    AXObserverID nextObserver_ = 1;

    struct WorkspaceObserver {
        WorkspaceNotice notice;
        WorkspaceNoticeHandler handler;
    };
    std::map<ObservationToken, std::shared_ptr<WorkspaceObserver>> workspaceObservers_;
    std::map<ObservationToken, std::shared_ptr<std::function<void()>>> displayObservers_;
    std::map<ObservationToken, std::shared_ptr<std::function<void(xcb_window_t, TimeInterval)>>> activationObservers_;
    // Activation requests this program sent and has not yet seen come back, under mutex_.
    struct OwnActivationRequest {
        xcb_window_t window = XCB_NONE;
        std::uint32_t time = 0;
        std::chrono::steady_clock::time_point sentAt;
    };
    std::vector<OwnActivationRequest> ownActivationRequests_;
    // The window last chosen for each process and when, under mutex_.
    struct ChosenWindow {
        xcb_window_t window = XCB_NONE;
        std::chrono::steady_clock::time_point chosenAt;
    };
    std::map<std::int32_t, ChosenWindow> chosenWindows_;
    ObservationToken nextToken_ = 1;
    struct HiddenApplication {
        std::set<xcb_window_t> windows;
        // Those the event thread has seen minimised since the hide: only their restores are the user's, not
        // the late news of an earlier unhide.
        std::set<xcb_window_t> seenMinimised;
    };
    std::map<std::int32_t, HiddenApplication> hiddenByPid_;
    std::function<std::uint32_t()> userTimeSource_;
    std::uint32_t userRequestTime_ = 0;
    std::string display_;
    std::optional<std::uint32_t> freshTime();
    // Made at the first fresh server time asked for; one reader at a time, under timeMutex_.
    std::unique_ptr<X11Connection> time_;
    std::mutex timeMutex_;
    std::optional<std::chrono::steady_clock::time_point> supportedReadAt_;
    std::set<xcb_atom_t> supported_;
    FocusFacts focus_;
    std::condition_variable focusChanged_;
    std::shared_ptr<DesktopEntryIconLocator> desktopEntries_ = DesktopEntryIconLocator::standard();

    // Only the event thread touches these.
    struct Watched {
        std::int32_t pid = 0;
        WindowFrame position;
        std::optional<std::uint32_t> desktop;
        bool hidden = false;
        // Listed by the manager at some time: withdrawn and listed again, it is the same window.
        bool listedBefore = false;
    };
    std::map<xcb_window_t, Watched> watched_;
    // The windows read into the table while handling the current batch of events, and whether one is handled.
    std::map<xcb_window_t, X11ClientWindow> readInBatch_;
    // The table's windows found gone when read again for the current batch.
    std::set<xcb_window_t> goneInBatch_;
    bool inBatch_ = false;
    // Windows subscribed before the event thread saw them managed, with their state at subscription time;
    // the event thread takes them in before its next event.
    std::map<xcb_window_t, Watched> pendingWatches_;
    // Frames (root children a manager made) and the watched client each holds, remembered at ReparentNotify;
    // none for a root child found to frame no watched client.
    std::map<xcb_window_t, xcb_window_t> clientOfFrame_;
    // What readRootChanges() read for the batch being handled.
    X11RootProperties rootRead_;
    std::vector<xcb_window_t> lastClients_;
    xcb_window_t lastActive_ = XCB_NONE;
    std::int32_t lastActivePid_ = 0;
    // The active window is one of our panels, which activated no application.
    bool ownPanelActive_ = false;
    std::uint32_t lastCurrentDesktop_ = 0;
    std::uint32_t lastDesktopCount_ = 0;
    std::uint8_t randrEventBase_ = 0;
    // Reading the monitors and replacing the table's is one step, so that an older reading never wins.
    std::mutex monitorsMutex_;
    // A panel or tray that starts or stops reserving space changes the screens' visible frames.
    xcb_atom_t workAreaAtom_ = XCB_ATOM_NONE;
    // Last, so it goes first: its thread posts through the members above.
    std::unique_ptr<X11ProcessExitWatch> exitWatch_;
    void windowStateChanged(xcb_window_t window, Watched& watched);
    void windowDesktopChanged(xcb_window_t window, Watched& watched);
    // The watched windows of a process; the watch hears when the last one has gone. The event thread only.
    std::ptrdiff_t windowCount(std::int32_t pid) const;
    void windowLeft(std::int32_t pid);
};

}  // namespace vindrel::x11
