#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/System/DisplayInterface.hpp"
#include "VindrelPlatform/System/FrontProcessInterface.hpp"
#include "VindrelPlatform/System/OwnApplicationInterface.hpp"
#include "VindrelPlatform/System/ProbePanelInterface.hpp"
#include "VindrelPlatform/System/SystemInterfaces.hpp"
#include "VindrelPlatform/System/WindowListInterface.hpp"
#include "VindrelPlatform/System/WindowServerInterface.hpp"
#include "VindrelPlatform/System/WindowServerLoader.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"

namespace vindrel::x11 {

// The window server's tracking calls answered from X: EWMH desktops as the display's spaces, managed
// clients as windows, X events as notifications.
class X11WindowServer final : public WindowServerInterface {
public:
    explicit X11WindowServer(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::uint32_t mainConnectionID() override;
    std::optional<nlohmann::json> copyManagedDisplaySpaces(std::uint32_t connection) override;
    std::optional<std::vector<std::optional<std::uint64_t>>> copyWindowsWithOptionsAndTags(
        std::uint32_t connection, std::uint32_t owner, const std::vector<std::uint64_t>& spaces, std::uint32_t options,
        std::uint64_t setTags, std::uint64_t clearTags) override;
    std::optional<std::vector<WindowServerQueryRow>> queryWindows(std::uint32_t connection,
                                                                  const std::vector<std::uint32_t>& windows) override;
    std::int32_t registerConnectionNotifyProc(std::uint32_t connection, std::uint32_t notification) override;
    std::int32_t requestNotificationsForWindows(std::uint32_t connection, const std::uint32_t* windows,
                                                std::int32_t count) override;
    void setNotificationSink(WindowServerNotificationSink sink) override;

private:
    std::shared_ptr<X11Desktop> desktop_;
};

// Opens the X11 window server: reconnects while the display is unreachable, so a later start finds it.
class X11WindowServerLoader final : public WindowServerLoader {
public:
    X11WindowServerLoader(std::string display, MainExecutor& mainExecutor,
                          std::shared_ptr<X11Desktop> desktop = nullptr);
    WindowServerLoad load() override;
    std::shared_ptr<X11Desktop> desktop();

private:
    std::string display_;
    MainExecutor& mainExecutor_;
    std::mutex mutex_;
    std::shared_ptr<X11Desktop> desktop_;
};

// The Accessibility interface answered from X: the application element is the pid, a window element its XID.
class X11Accessibility final : public AccessibilityInterface {
public:
    explicit X11Accessibility(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}

    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(bool prompt) override;
    AXElement createApplication(std::int32_t processIdentifier) override;
    AXAttributeRead copyAttributeValue(const AXElement& element, const std::string& attribute) override;
    AXError setAttributeValue(const AXElement& element, const std::string& attribute, const AXValue& value) override;
    AXError performAction(const AXElement& element, const std::string& action) override;
    AXError setMessagingTimeout(const AXElement& element, float seconds) override;
    std::optional<AXWindowNumberFunction> windowNumberFunction() override;
    AXObserverCreation createObserver(std::int32_t processIdentifier, AXObserverCallback callback) override;
    AXError addObserverNotification(AXObserverID observer, const AXElement& element,
                                    const std::string& notification) override;
    void addObserverToRunLoop(AXObserverID observer) override;
    void removeObserverFromRunLoop(AXObserverID observer) override;
    void releaseObserver(AXObserverID observer) override;

private:
    AXAttributeRead applicationAttribute(std::int32_t pid, const std::string& attribute);
    AXAttributeRead windowAttribute(const AXElement& element, const std::string& attribute);
    std::shared_ptr<X11Desktop> desktop_;
};

// Running applications are the owners of managed clients, plus this program.
class X11Workspace final : public WorkspaceInterface {
public:
    explicit X11Workspace(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}

    std::vector<RunningApplicationInfo> runningApplications() override;
    std::optional<RunningApplicationInfo> runningApplication(std::int32_t processIdentifier) override;
    std::optional<RunningApplicationInfo> frontmostApplication() override;
    bool activate(std::int32_t processIdentifier, bool ignoringOtherApplications) override;
    bool hide(std::int32_t processIdentifier) override;
    bool unhide(std::int32_t processIdentifier) override;
    bool terminate(std::int32_t processIdentifier) override;
    ObservationToken addObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler) override;
    void removeObserver(ObservationToken token) override;

private:
    std::shared_ptr<X11Desktop> desktop_;
};

// Directed activation answered from X: connection 1 while the display works and the server states client
// processes; a window's owner is its X client as the server knows it (XRes), that client's process is its
// pid and its serial number (0, pid); the front call is the window's activation, switching desktop first
// where needed (the options mean nothing here). Follows the loader's desktop, so a display that comes back
// later is used.
class X11FrontProcess final : public FrontProcessInterface {
public:
    explicit X11FrontProcess(std::shared_ptr<X11WindowServerLoader> loader) : loader_(std::move(loader)) {}

    std::int32_t mainConnectionID() override;
    WindowServerStatusValue<std::int32_t> getWindowOwner(std::int32_t connection, std::uint32_t window) override;
    WindowServerStatusValue<std::int32_t> connectionGetPID(std::int32_t connection) override;
    WindowServerStatusValue<ProcessSerialNumber> getConnectionPSN(std::int32_t connection) override;
    std::int32_t setFrontProcessWithOptions(const ProcessSerialNumber& process, std::uint32_t window,
                                            std::uint32_t options) override;

private:
    std::shared_ptr<X11WindowServerLoader> loader_;
    std::mutex mutex_;
    // Owner numbers handed out, one per X client and process: a client slot the server reuses for another
    // process gets a new number, so a window destroyed and its id reused reads as another owner.
    std::map<std::pair<std::uint32_t, std::int32_t>, std::int32_t> ownerByClient_;
    std::map<std::int32_t, std::int32_t> pidByOwner_;
};

// Every X display offers the five calls; whether one works right now is the connection's answer.
class X11FrontProcessLoader final : public FrontProcessLoader {
public:
    explicit X11FrontProcessLoader(std::shared_ptr<X11WindowServerLoader> loader)
        : frontProcess_(std::make_shared<X11FrontProcess>(std::move(loader))) {}
    std::shared_ptr<FrontProcessInterface> load() override { return frontProcess_; }

private:
    std::shared_ptr<X11FrontProcess> frontProcess_;
};

// This program's own top-level windows, as the application layer registers them (settings window, panels),
// brought forward through the window manager like anyone's, as their own application.
class X11OwnApplication final : public OwnApplicationInterface {
public:
    explicit X11OwnApplication(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}

    // Registered windows are listed in registration order; unknown or vanished ones are left out.
    void registerWindow(std::uint32_t windowNumber);
    void unregisterWindow(std::uint32_t windowNumber);

    std::int32_t processIdentifier() override { return desktop_->ownProcessIdentifier(); }
    std::vector<OwnWindowInfo> windows() override;
    bool isHidden() override;
    void unhideWithoutActivation() override;
    // X has no activation policy: which windows are listed is each window's own business.
    void setActivationPolicy(ApplicationActivationPolicy) override {}
    // X has no application-wide activation: the window call that follows brings the window, and with it
    // the application, forward.
    void activateIgnoringOtherApps() override {}
    void deminiaturize(std::uint32_t windowNumber) override;
    void makeKeyAndOrderFront(std::uint32_t windowNumber) override;

private:
    std::shared_ptr<X11Desktop> desktop_;
    std::mutex mutex_;
    std::vector<std::uint32_t> registered_;
};

// RandR monitors in window space (y down, origin at the main monitor's top-left).
class X11Displays final : public DisplayInterface {
public:
    explicit X11Displays(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}

    ActiveDisplayList activeDisplayList() override;
    std::uint32_t mainDisplayID() override;
    WindowFrame displayBounds(std::uint32_t display) override;
    ObservationToken addDisplayChangeObserver(std::function<void()> handler) override;
    void removeObserver(ObservationToken token) override;

private:
    std::shared_ptr<X11Desktop> desktop_;
};

// The on-screen windows, front to back: stacking reversed, mapped, not hidden, on this desktop or sticky.
class X11WindowList final : public WindowListInterface {
public:
    explicit X11WindowList(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}
    std::optional<nlohmann::json> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) override;
    // _NET_CLIENT_LIST_STACKING read backwards: one property read.
    std::vector<std::int64_t> frontToBackWindowNumbers() override;

private:
    std::shared_ptr<X11Desktop> desktop_;
};

// Tiny own windows that never take focus, for the event compatibility probe.
class X11ProbePanels final : public ProbePanelInterface {
public:
    explicit X11ProbePanels(std::shared_ptr<X11Desktop> desktop) : desktop_(std::move(desktop)) {}
    ProbePanelID createPanel(const ProbePanelOptions& options) override;
    std::uint32_t windowNumber(ProbePanelID panel) override { return static_cast<std::uint32_t>(panel); }
    void orderFrontRegardless(ProbePanelID panel) override;
    void setFrameOrigin(ProbePanelID panel, double x, double y) override;
    void setContentSize(ProbePanelID panel, double width, double height) override;
    void orderOut(ProbePanelID panel) override;
    void close(ProbePanelID panel) override;

private:
    std::shared_ptr<X11Desktop> desktop_;
};

class X11PointerEventSource;

// The choices X tells apart from focus changes: key presses (XInput2 raw events, through the pointer source's
// monitor reader) and other clients' _NET_ACTIVE_WINDOW requests (through the desktop's root selection).
class X11ChoiceMonitor final : public ChoiceMonitorInterface {
public:
    X11ChoiceMonitor(std::shared_ptr<X11WindowServerLoader> loader, std::shared_ptr<X11PointerEventSource> pointer)
        : loader_(std::move(loader)), pointer_(std::move(pointer)) {}
    ObservationToken addChoiceMonitor(std::function<void(const ObservedChoice& choice)> handler) override;
    void removeMonitor(ObservationToken token) override;

private:
    struct Monitor {
        ObservationToken keys = 0;
        std::shared_ptr<X11Desktop> desktop;
        ObservationToken requests = 0;
    };
    std::shared_ptr<X11WindowServerLoader> loader_;
    std::shared_ptr<X11PointerEventSource> pointer_;
    std::mutex mutex_;
    std::map<ObservationToken, Monitor> monitors_;
    ObservationToken nextToken_ = 1;
};

// The window-space frame of every monitor, with the main one first in line for the origin.
struct X11DisplayLayout {
    std::vector<std::pair<std::uint32_t, WindowFrame>> displays;
    std::uint32_t mainDisplay = 0;
};
X11DisplayLayout displayLayout(const std::vector<X11Monitor>& monitors);

// Every interface the X11 desktop offers, over one desktop connection (DISPLAY when `display` is empty).
SystemInterfaces makeX11SystemInterfaces(const std::string& display, MainExecutor& mainExecutor);

}  // namespace vindrel::x11
