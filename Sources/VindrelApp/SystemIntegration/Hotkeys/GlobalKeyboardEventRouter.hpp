#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseTimeline.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"
#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/KeyboardEventTap.hpp"

namespace vindrel {

// The identifiers of every live registration of the router, of every kind; the tap is wanted exactly while
// there is one.
struct GlobalKeyboardEventTapDemand {
    std::set<Uuid> registrationIDs;

    bool operator==(const GlobalKeyboardEventTapDemand&) const = default;
};

// The application's single keyboard event tap, shared by every consumer of global keyboard input: hot keys
// (exact modifiers), key-downs (at least the required modifiers), modifier changes and one text-input
// interceptor. The tap runs on a thread of its own, only while a registration exists; handlers run on that
// thread, outside the router's lock, so they may register and unregister. Every operation is safe from any
// thread.
class GlobalKeyboardEventRouter : public std::enable_shared_from_this<GlobalKeyboardEventRouter> {
public:
    using HotkeyHandler = std::function<void(const GlobalHotkeyEventContext&)>;
    using KeyDownHandler = std::function<void()>;
    // The event's flags and its time in seconds.
    using ModifierFlagsHandler = std::function<void(std::uint64_t flags, TimeInterval time)>;
    // The key code and the flags; answers whether it consumed the key.
    using TextInputHandler = std::function<bool(std::uint32_t keyCode, std::uint64_t flags)>;
    // Told, on the tap's thread, that a press armed the standby interceptor.
    using ArmedHandler = std::function<void()>;

    struct HotkeyRegistration {
        std::uint32_t keyCode = 0;
        // Hot-key modifier mask: exactly these modifiers.
        std::uint32_t modifiers = 0;
        std::shared_ptr<const HotkeyHandler> handler;
        // A press arms the standby text-input interceptor.
        bool armsTextInput = false;
    };
    struct KeyDownRegistration {
        std::uint32_t keyCode = 0;
        std::vector<HotkeyModifier> requiredModifiers;
        std::shared_ptr<const KeyDownHandler> handler;
    };
    struct ModifierFlagsRegistration {
        std::shared_ptr<const ModifierFlagsHandler> handler;
    };
    struct TextInputInterceptor {
        Uuid identifier;
        // X11 cannot watch a key without grabbing it, so the interceptor names the keys it wants.
        std::vector<std::uint32_t> keyCodes;
        std::shared_ptr<const TextInputHandler> handler;
        // Standby interceptors only.
        std::shared_ptr<const ArmedHandler> armed;
        // The modifiers its keys can be text with (Shift aside); none names every combination.
        std::vector<HotkeyModifier> modifiers;
    };

    struct Dependencies {
        // None: the router never creates a tap (start() answers false); registrations still route.
        std::shared_ptr<KeyboardEventTap> tap;
        std::shared_ptr<ModifierReleaseTimeline> timeline = ModifierReleaseTimeline::shared();
    };

    static constexpr const char* threadName = "keyboard-router";

    static std::shared_ptr<GlobalKeyboardEventRouter> create(Dependencies dependencies);
    // The application's router, installed at launch over the X11 tap; none before that.
    static std::shared_ptr<GlobalKeyboardEventRouter> shared();
    static void installShared(std::shared_ptr<GlobalKeyboardEventRouter> router);

    // Stops the tap and joins every tap thread (but the calling one, when the last owner lets go on it).
    ~GlobalKeyboardEventRouter();
    GlobalKeyboardEventRouter(const GlobalKeyboardEventRouter&) = delete;
    GlobalKeyboardEventRouter& operator=(const GlobalKeyboardEventRouter&) = delete;

    // `armsTextInput`: a press of it arms the standby text-input interceptor.
    Uuid registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyHandler handler,
                        bool armsTextInput = false);
    void unregisterHotkey(const Uuid& identifier);
    Uuid registerKeyDown(std::uint32_t keyCode, std::vector<HotkeyModifier> requiredModifiers, KeyDownHandler handler);
    void unregisterKeyDown(const Uuid& identifier);
    Uuid registerModifierFlagsChanged(ModifierFlagsHandler handler);
    void unregisterModifierFlagsChanged(const Uuid& identifier);
    // Replaces any earlier interceptor; it is offered only unclaimed key-downs of the given keys.
    Uuid registerTextInputInterceptor(std::vector<std::uint32_t> keyCodes, TextInputHandler handler);
    // An interceptor that waits, its keys not captured, until a press of an arming hot key makes it the
    // interceptor. That happens on the tap's thread, before the press is answered, so the keys typed right
    // after the press are offered to it however late the main thread learns of the press; `armed` is then
    // called on that thread, after the press's hot-key handlers. Replaces any earlier standby. A standby
    // wants no tap of its own until armed.
    // `modifiers`, when given, are the only ones (with Shift) its keys need be watched with: a key typed with
    // any other is a shortcut, never text.
    Uuid registerStandbyTextInputInterceptor(std::vector<std::uint32_t> keyCodes, TextInputHandler handler,
                                             ArmedHandler armed, std::vector<HotkeyModifier> modifiers = {});
    // Arms the standby now, unless a press did already; false when it is neither waiting nor the interceptor.
    bool armStandbyTextInputInterceptor(const Uuid& identifier);
    // Clears the interceptor, or the standby, only when it is this one.
    void unregisterTextInputInterceptor(const Uuid& identifier);

    bool hasRegistrations() const;
    // The tap is running, valid and enabled.
    bool isCaptureAvailable() const;
    // Whether the tap reports this hot-key registration's combination held by another program.
    bool isHotkeyRefused(const Uuid& identifier) const;
    // Asks the tap again for the combinations another program held; isHotkeyRefused answers anew afterwards.
    void retryRefusedHotkeys();

    // Asks for the tap's thread; answers whether capture is (or will be) on the way.
    bool start();
    // Waits, at most `timeout`, until the tap of the latest start is enabled (its grabs are in place), failed or
    // was torn down; answers whether it is enabled.
    bool waitUntilStarted(std::chrono::milliseconds timeout);
    // Resets a tap after the session became active again or Secure Input ended, or restarts a lost one;
    // true means nothing is left to recover.
    bool recoverAfterSessionActivation();
    // Whether a capturing tap can be created at all (the --verify-keyboard-capture check).
    bool canCreateKeyboardCaptureTap() const;

    // The backend's answers, false and 0 without a tap.
    bool isSecureInputActive() const;
    std::uint64_t sessionModifierFlags() const;
    const std::shared_ptr<ModifierReleaseTimeline>& timeline() const { return timeline_; }

    // The tap's callback: routes one event and answers whether it must be swallowed.
    bool handle(const KeyboardTapEvent& event);

    // Tap threads that have not finished yet, and the generation of the latest start or teardown.
    std::size_t runningThreadCount() const;
    std::uint64_t startGeneration() const;

private:
    struct TapThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    explicit GlobalKeyboardEventRouter(Dependencies dependencies);
    // Stops the tap and joins every tap thread but the calling one; the router stays usable (a registration starts
    // a new one).
    void stopTapThreads();

    static void runEventTap(std::weak_ptr<GlobalKeyboardEventRouter> weakRouter, std::uint64_t generation,
                            std::shared_ptr<KeyboardEventTap> tap, std::shared_ptr<ModifierReleaseTimeline> timeline);
    // The thread's steps that need the router's fields.
    void clearFailedStart(std::uint64_t generation);
    bool publish(std::uint64_t generation, const std::shared_ptr<KeyboardEventTapHandle>& handle);
    void clearAfterRun(std::uint64_t generation);
    void settleStart(std::uint64_t generation);

    // Adds or removes one registration with its identifier, then starts or stops the tap as needed.
    template <class Record>
    Uuid addRegistration(std::unordered_map<Uuid, Record>& registrations, Record record, bool capturesKeys);
    template <class Record>
    void removeRegistration(std::unordered_map<Uuid, Record>& registrations, const Uuid& identifier, bool capturesKeys);

    bool routeKeyDown(const KeyboardTapEvent& event);
    // Under lock_: makes the standby the interceptor; answers its armed handler.
    std::shared_ptr<const ArmedHandler> armStandbyLocked();
    void routeModifierFlagsChanged(const KeyboardTapEvent& event);
    void reenableEventTapIfNeeded(const char* source);
    void stopIfUnused();
    // Tells the tap what to capture now; serialised so that the latest state always wins.
    void publishCapture();
    void joinFinishedThreads();

    const std::shared_ptr<KeyboardEventTap> tap_;
    const std::shared_ptr<ModifierReleaseTimeline> timeline_;
    const bool usesSystemEventTap_;
    const Logger logger_{"GlobalKeyboardRouter"};

    mutable std::mutex lock_;
    // Told whenever a start ends its setting up, one way or another.
    std::condition_variable startSettled_;
    bool startRequested_ = false;
    std::uint64_t startGeneration_ = 0;
    // The generation whose tap was last enabled by its thread.
    std::uint64_t enabledGeneration_ = 0;
    std::shared_ptr<KeyboardEventTapHandle> eventTap_;
    bool isEventTapRunning_ = false;
    bool secureInputRecoveryDeferred_ = false;
    GlobalKeyboardEventTapDemand demand_;
    std::unordered_map<Uuid, HotkeyRegistration> hotkeyRegistrations_;
    std::unordered_map<Uuid, KeyDownRegistration> keyDownRegistrations_;
    std::unordered_map<Uuid, ModifierFlagsRegistration> modifierFlagsRegistrations_;
    std::optional<TextInputInterceptor> textInputInterceptor_;
    std::optional<TextInputInterceptor> standbyTextInputInterceptor_;

    std::mutex captureLock_;
    mutable std::mutex threadsLock_;
    std::vector<TapThread> threads_;
};

}  // namespace vindrel
