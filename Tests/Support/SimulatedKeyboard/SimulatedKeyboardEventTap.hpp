#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VindrelPlatform/System/KeyboardEventTap.hpp"

namespace vindrel::test_support {

class SimulatedKeyboardEventTap;

// One tap made by the simulated backend. Events reach its callback inline on the sender's thread, or
// through its run loop on the thread that runs it.
class SimulatedKeyboardEventTapHandle final : public KeyboardEventTapHandle {
public:
    SimulatedKeyboardEventTapHandle(KeyboardTapCallback callback, std::shared_ptr<SimulatedKeyboardEventTap> owner);

    bool isValid() const override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    void run() override;
    void stop() override;
    void invalidate() override;

    // The system takes the tap away (its port dies); the run loop keeps running.
    void loseTap();
    // The system turns delivery off and tells the callback why (a disabled notice).
    bool disableBy(KeyboardTapEventType notice, double time = 0);
    // Inline on the caller's thread: the swallow answer, or none when the tap is invalid or disabled.
    std::optional<bool> send(const KeyboardTapEvent& event);
    // Through the tap's own loop: resolves with the answer (false when the tap no longer delivers).
    std::future<bool> sendOnTapThread(const KeyboardTapEvent& event);

    bool isRunning() const;
    bool isStopped() const;
    std::thread::id creatingThread() const { return creatingThread_; }
    const std::string& creatingThreadName() const { return creatingThreadName_; }

private:
    struct Pending {
        KeyboardTapEvent event;
        std::promise<bool> answer;
    };
    std::optional<bool> deliver(const KeyboardTapEvent& event, bool evenWhenDisabled);

    KeyboardTapCallback callback_;
    std::weak_ptr<SimulatedKeyboardEventTap> owner_;
    std::thread::id creatingThread_;
    std::string creatingThreadName_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queue_;
    bool valid_ = true;
    bool enabled_ = false;
    bool stopped_ = false;
    bool running_ = false;
};

// The simulated keyboard backend: scripted creation failures, enabling failures, Secure Input, session
// modifiers, refused combinations and the probe's answer; records what it was asked to capture.
class SimulatedKeyboardEventTap final : public KeyboardEventTap,
                                        public std::enable_shared_from_this<SimulatedKeyboardEventTap> {
public:
    static std::shared_ptr<SimulatedKeyboardEventTap> create() { return std::make_shared<SimulatedKeyboardEventTap>(); }

    std::shared_ptr<KeyboardEventTapHandle> create(KeyboardTapCallback callback) override;
    void setCapture(KeyboardCaptureRequest request) override;
    bool isHotKeyRefused(KeyboardHotKeyCombination combination) override;
    std::uint64_t sessionModifierFlags() override;
    bool isSecureInputActive() override;
    bool canCreateKeyboardCaptureTap() override;

    // Script.
    void failCreations(int count);
    // While set, setEnabled(true) leaves a tap disabled.
    void setEnableRefused(bool refused);
    bool isEnableRefused() const;
    void setSecureInputActive(bool active);
    void setSessionModifierFlags(std::uint64_t flags);
    void setRefused(std::vector<KeyboardHotKeyCombination> combinations);
    void setProbeSucceeds(bool succeeds);
    // Creation waits until released, so a test can act while a tap thread is starting.
    void holdCreations();
    void releaseCreations();

    // Observation.
    int createCalls() const;
    int probeCalls() const;
    std::vector<std::shared_ptr<SimulatedKeyboardEventTapHandle>> handles() const;
    // The newest tap that is valid and not stopped, if any.
    std::shared_ptr<SimulatedKeyboardEventTapHandle> liveHandle() const;
    KeyboardCaptureRequest capture() const;
    int captureUpdates() const;
    int creationsWaiting() const;

    // Waits (with a deadline, polling) until the predicate holds.
    static bool waitUntil(const std::function<bool()>& predicate, double timeoutSeconds = 5);

private:
    mutable std::mutex mutex_;
    std::condition_variable creationReleased_;
    int failures_ = 0;
    bool enableRefused_ = false;
    bool secureInput_ = false;
    std::uint64_t sessionFlags_ = 0;
    std::vector<KeyboardHotKeyCombination> refused_;
    bool probeSucceeds_ = true;
    bool holdingCreations_ = false;
    int creationsWaiting_ = 0;
    int createCalls_ = 0;
    int probeCalls_ = 0;
    int captureUpdates_ = 0;
    KeyboardCaptureRequest capture_;
    std::vector<std::shared_ptr<SimulatedKeyboardEventTapHandle>> handles_;
};

}  // namespace vindrel::test_support
