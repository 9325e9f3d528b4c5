#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/PointerEventSource.hpp"
#include "VindrelPlatform/System/PointerMonitorInterface.hpp"
#include "VindrelPlatform/X11/X11RawPointerReader.hpp"

namespace vindrel::x11 {

// The pointer on an X server, from XInput2 raw events: listen-only taps for the edge watch, each with a
// reader of its own, and the global mouse-down monitor, whose presses (left and right, in seconds of the
// clock) are dropped when the window under the pointer belongs to this process. Without XInput2 2.2 there is
// no tap and no monitor.
class X11PointerEventSource final : public PointerEventSource, public PointerMonitorInterface {
public:
    // The display to open ("" for $DISPLAY); monitor handlers run on the executor, which must outlive this.
    static std::shared_ptr<X11PointerEventSource> create(std::string display, MainExecutor& mainExecutor,
                                                         const Clock& clock = SystemClock::shared());
    ~X11PointerEventSource() override;
    X11PointerEventSource(const X11PointerEventSource&) = delete;
    X11PointerEventSource& operator=(const X11PointerEventSource&) = delete;

    std::shared_ptr<PointerEventTap> createTap(PointerEventCallback callback) override;

    ObservationToken addGlobalMouseDownMonitor(std::function<void(MouseButton button, TimeInterval timestamp)> handler) override;
    // Every key pressed, in any window (ours too), with its time on the clock; heard by the mouse-down monitor's
    // reader. The handler runs on the executor.
    ObservationToken addGlobalKeyDownMonitor(std::function<void(TimeInterval timestamp)> handler);
    void removeMonitor(ObservationToken token) override;

    // Presses the monitor dropped because they were on a window of this process.
    std::uint64_t ownWindowPressCount() const { return ownWindowPresses_.load(); }
    // What every reader of this source (taps and the monitor) has seen of the pointer.
    std::shared_ptr<const X11PointerActivity> activity() const { return activity_; }

    // Whether a window of this process is under the pointer now (the window and every window it lies in).
    static bool isOwnWindowUnderPointer(xcb_connection_t* connection);

private:
    X11PointerEventSource(std::string display, MainExecutor& mainExecutor, const Clock& clock);
    void deliverMouseDown(MouseButton button, TimeInterval time);
    void deliverKeyDown(TimeInterval time);
    // Starts the monitors' reader unless it runs; false when it cannot. Under mutex_.
    bool startMonitorReaderLocked();

    const std::string display_;
    MainExecutor& mainExecutor_;
    const Clock& clock_;
    std::mutex mutex_;
    std::map<ObservationToken, std::shared_ptr<std::function<void(MouseButton, TimeInterval)>>> monitors_;
    std::map<ObservationToken, std::shared_ptr<std::function<void(TimeInterval)>>> keyMonitors_;
    ObservationToken nextToken_ = 1;
    std::unique_ptr<X11RawPointerReader> monitorReader_;
    std::atomic<std::uint64_t> ownWindowPresses_{0};
    const std::shared_ptr<X11PointerActivity> activity_ = std::make_shared<X11PointerActivity>();
};

}  // namespace vindrel::x11
