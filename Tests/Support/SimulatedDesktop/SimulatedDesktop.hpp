#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SimulatedDesktop/SimulatedFault.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/SystemInterfaces.hpp"

namespace vindrel::test_support {

// A whole desktop in memory behind every system interface: processes, windows, desktops, displays, focus,
// stacking and trust, with a fault table that bends any call. Thread-safe; time is the executor's clock;
// callbacks are posted to the executor; window-server notifications wait in a queue until
// deliverNotifications() hands them to the sink (as the window server's own thread would). Every call is logged.
class SimulatedDesktop : public std::enable_shared_from_this<SimulatedDesktop> {
public:
    struct Process {
        std::int32_t pid = 0;
        std::string bundleIdentifier;
        // Absent when the process reports no name.
        std::optional<std::string> localizedName;
        ApplicationActivationPolicy policy = ApplicationActivationPolicy::regular;
        bool hidden = false;
        std::optional<std::string> bundleURL;
        // Absent: the clock's date at launch.
        std::optional<Date> launchDate;
        bool terminated = false;
    };

    struct Window {
        // 0: the next free number.
        std::uint32_t number = 0;
        std::int32_t pid = 0;
        std::string title;
        WindowFrame frame{100, 100, 400, 300};
        // Empty: the current desktop.
        std::set<std::uint64_t> spaces;
        std::string role = "AXWindow";
        std::string subrole = "AXStandardWindow";
        bool modal = false;
        bool minimized = false;
        std::int32_t level = 0;
        std::uint32_t parent = 0;
        // Tag bits beyond the minimised one (the low two bits mark a phantom window when they read 2).
        std::uint64_t extraTags = 0;
        // False: the window server lists it but the Accessibility interface does not.
        bool accessible = true;
    };

    struct Space {
        std::uint64_t id = 0;
        // 0 an ordinary desktop, 4 full screen.
        int type = 0;
    };

    struct Display {
        std::uint32_t id = 0;
        WindowFrame frame;
        std::vector<Space> spaces;
        std::uint64_t currentSpace = 0;
    };

    // One display of 1920x1080 with four desktops (ids 1 to 4), the first current.
    explicit SimulatedDesktop(MainExecutor& executor);
    ~SimulatedDesktop();

    // Everything, as the platform logic receives it.
    SystemInterfaces interfaces();

    // The desktop's own changes (never logged, never faulted).
    std::int32_t launch(Process process);
    void terminate(std::int32_t pid);
    std::uint32_t openWindow(Window window);
    void closeWindow(std::uint32_t number);
    void retitle(std::uint32_t number, const std::string& title);
    void move(std::uint32_t number, const WindowFrame& frame);
    void setMinimized(std::uint32_t number, bool minimized);
    // Moves the window from every desktop it is on to this one.
    void moveToSpace(std::uint32_t number, std::uint64_t space);
    // Brings the window's process to the front with the window focused, main and on top.
    void focus(std::uint32_t number);
    void setTrusted(bool trusted);
    void setDisplays(std::vector<Display> displays, std::uint32_t mainDisplay);
    void switchToSpace(std::uint64_t space);
    void setSystemMajorVersion(int version);
    void setWindowServerMissingNames(std::vector<std::string> names);
    void setFrontProcessAvailable(bool available);
    void setOwnProcessIdentifier(std::int32_t pid);
    // Session, wake and lock notices, and a mouse-down (ignored on this program's own windows).
    void postSessionNotice(SessionNotice notice);
    void mouseDown(MouseButton button, TimeInterval timestamp, bool onOwnWindow = false);

    void addFault(SimulatedFault fault);
    void addNotificationFault(SimulatedNotificationFault fault);
    void clearFaults();

    // Hands every queued notification that is due to the sink, on the calling thread. Returns how many.
    std::size_t deliverNotifications();
    std::optional<TimeInterval> nextNotificationTime() const;

    std::vector<std::string> log() const;
    void clearLog();

    // State as the desktop sees it, for assertions.
    std::optional<std::int32_t> frontmostProcess() const;
    std::optional<std::uint32_t> focusedWindow(std::int32_t pid) const;
    bool hasWindow(std::uint32_t number) const;
    std::optional<Window> window(std::uint32_t number) const;
    std::vector<std::uint32_t> stackingOrder() const;

    struct Facets;

private:
    friend struct Facets;
    struct Observer;
    struct Notification {
        std::uint32_t number = 0;
        std::vector<std::uint8_t> bytes;
        bool nullData = false;
        TimeInterval due = 0;
        std::uint64_t order = 0;
    };
    struct WindowState {
        Window window;
        bool main = false;
        bool focused = false;
    };

    // The applicable fault for a call, with its remaining count taken; none when no entry matches.
    std::optional<SimulatedFault> takeFault(const std::string& call, const std::string& argument,
                                            std::optional<std::int32_t> pid, std::optional<std::uint64_t> element);
    void applyStructuralFault(const SimulatedFault& fault);
    void record(const std::string& line);
    void emitLocked(std::uint32_t number, std::vector<std::uint8_t> bytes);
    void emitWindowLocked(std::uint32_t number, std::uint32_t window);
    void closeWindowLocked(std::uint32_t number);
    void focusLocked(std::uint32_t number);
    void notifyObserversLocked(std::int32_t pid, const AXElement& element, const std::string& notification);
    void postRegistrationLocked(ObservationToken token, std::optional<RunningApplicationInfo> application);
    void postWorkspaceLocked(WorkspaceNotice notice, std::optional<RunningApplicationInfo> application);
    std::optional<RunningApplicationInfo> applicationInfoLocked(std::int32_t pid) const;
    std::set<std::uint64_t> currentSpacesLocked() const;
    bool isOnScreenLocked(const WindowState& state) const;

    MainExecutor& executor_;
    mutable std::mutex mutex_;
    std::map<std::int32_t, Process> processes_;
    std::map<std::uint32_t, WindowState> windows_;
    std::vector<std::uint32_t> stacking_;  // front to back
    std::optional<std::int32_t> frontmost_;
    std::vector<Display> displays_;
    std::uint32_t mainDisplay_ = 1;
    std::uint32_t nextWindowNumber_ = 100;
    bool trusted_ = true;
    int systemMajorVersion_ = 15;
    std::vector<std::string> missingWindowServerNames_;
    bool frontProcessAvailable_ = true;
    std::int32_t ownPid_ = 1;
    std::unordered_map<AXElement, float> timeouts_;

    std::vector<SimulatedFault> faults_;
    std::vector<SimulatedNotificationFault> notificationFaults_;
    std::vector<std::string> log_;

    std::set<std::uint32_t> registeredNotifications_;
    std::set<std::uint32_t> subscribedWindows_;
    WindowServerNotificationSink sink_;
    std::deque<Notification> notifications_;
    std::uint64_t notificationOrder_ = 0;

    std::map<AXObserverID, std::shared_ptr<Observer>> observers_;
    AXObserverID nextObserver_ = 1;
    struct Registration {
        std::optional<WorkspaceNotice> workspace;
        std::optional<SessionNotice> session;
        bool display = false;
        std::function<void(const std::optional<RunningApplicationInfo>&)> handler;
    };
    std::map<ObservationToken, Registration> registrations_;
    std::map<ObservationToken, std::function<void(MouseButton, TimeInterval)>> pointerMonitors_;
    ObservationToken nextToken_ = 1;

    std::shared_ptr<Facets> facets_;
};

}  // namespace vindrel::test_support

