/*
 * Keeps a desktop in memory, with processes, windows, spaces, displays and a stacking order, and
 * answers the platform interfaces from it. Each interface is an object in Facets with a plain
 * pointer back to the desktop, and interfaces() hands them out as shared pointers that own the
 * desktop. A typical call logs a line, looks for a scripted fault, then reads or changes state
 * under the one mutex. Window-server events wait in a queue until deliverNotifications, while
 * accessibility callbacks and notices are posted to the executor. Methods ending in Locked expect
 * the mutex to be held; record and takeFault lock it themselves and are called before it is taken.
 */
#include "SimulatedDesktop/SimulatedDesktop.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <tuple>

#include "VindrelCore/Support/SimulatedCallCost.hpp"
#include "VindrelPlatform/Windowing/WindowServerEvent.hpp"

namespace vindrel::test_support {
namespace {

// The one connection the window-server facet accepts: its calls that take a connection answer any
// other with -1 or no value.
constexpr std::uint32_t connectionNumber = 0x5a;
// Window numbers have 32 bits, so bit 40 is free to mark a close button: window 7 has the button 7
// | 2^40. Casting the identifier to 32 bits drops the mark, so code that must tell the two apart
// tests the bit first.
constexpr std::uint64_t closeButtonBit = 1ull << 40;
// Set by queryWindows in the tags of a minimized window, on top of the window's own extraTags.
constexpr std::uint64_t minimisedTag = 1ull << 60;
// The messaging timeout of an element nobody set one on, as the platform has it.
constexpr float defaultMessagingTimeout = 6.0f;

namespace Raw {
using Kind = WindowServerEvent::Kind;
// These numbers are computed by WindowServerEvent itself, so the events emitted here cannot drift
// from the numbering that type defines.
constexpr std::uint32_t destroyed = WindowServerEvent::notificationNumber(Kind::windowDestroyed);
constexpr std::uint32_t moved = WindowServerEvent::notificationNumber(Kind::windowMoved);
constexpr std::uint32_t resized = WindowServerEvent::notificationNumber(Kind::windowResized);
constexpr std::uint32_t focused = WindowServerEvent::notificationNumber(Kind::windowFocused);
constexpr std::uint32_t created = WindowServerEvent::notificationNumber(Kind::windowCreated);
constexpr std::uint32_t orderedIn = WindowServerEvent::notificationNumber(Kind::windowOrderedIn);
constexpr std::uint32_t orderedOut = WindowServerEvent::notificationNumber(Kind::windowOrderedOut);
constexpr std::uint32_t addedToSpace = WindowServerEvent::notificationNumber(Kind::windowAddedToSpace);
constexpr std::uint32_t removedFromSpace = WindowServerEvent::notificationNumber(Kind::windowRemovedFromSpace);
constexpr std::uint32_t spaceCurrentChanged = WindowServerEvent::notificationNumber(Kind::spaceCurrentChanged);
constexpr std::uint32_t activeSpaceChanged = WindowServerEvent::notificationNumber(Kind::activeSpaceChanged);
}

// Four bytes in the machine's byte order: on a little-endian machine window 258 becomes 02 01 00
// 00.
std::vector<std::uint8_t> windowPayload(std::uint32_t window) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &window, 4);
    return bytes;
}

// Bytes 0 to 7 hold the space and 8 to 11 the window. They are copied one by one because a struct
// of the two would usually be padded to 16 bytes.
std::vector<std::uint8_t> membershipPayload(std::uint64_t space, std::uint32_t window) {
    std::vector<std::uint8_t> bytes(12);
    std::memcpy(bytes.data(), &space, 8);
    std::memcpy(bytes.data() + 8, &window, 4);
    return bytes;
}

// Gives text such as pid=501 element=7 for the log. A close button prints its whole identifier,
// with the high bit included.
std::string describe(const AXElement& element) {
    return "pid=" + std::to_string(element.processIdentifier) + " element=" + std::to_string(element.identifier);
}

}  // namespace

// A registration is the triple of process, element and notification, so inserting it twice into
// the set reveals a duplicate. Until inRunLoop is set, callbacks posted for the observer are
// dropped when they come to run.
struct SimulatedDesktop::Observer {
    std::int32_t pid = 0;
    AXObserverCallback callback;
    std::set<std::tuple<std::int32_t, std::uint64_t, std::string>> registrations;
    bool inRunLoop = false;
};

// ---------------------------------------------------------------------------------------------------------
// The facets: one object per interface over the one desktop.

struct SimulatedDesktop::Facets {
    // Elements are not stored anywhere: one is just a process and an identifier, looked up afresh
    // at each call. An element kept by the caller therefore turns invalid by itself once its
    // window closes or changes owner.
    struct Accessibility final : AccessibilityInterface {
        SimulatedDesktop* d;
        explicit Accessibility(SimulatedDesktop* desktop) : d(desktop) {}

        // The common start of every call on an element: log, fault, timeout. A value is the call's answer.
        std::optional<AXError> prologue(const std::string& call, const AXElement& element, const std::string& argument,
                                        std::optional<SimulatedFault>& fault) {
            // Logged before the fault is looked up, so calls that fail or hang appear in the log
            // too.
            d->record(call + " " + describe(element) + (argument.empty() ? "" : " " + argument));
            // The button bit is masked out, so a fault set on a window also hits calls on its
            // close button.
            fault = d->takeFault(call, argument, element.processIdentifier, element.identifier & ~closeButtonBit);
            // The desktop changes before the call is answered: if the fault destroys the window
            // and names no error, this very call finds the element invalid.
            if (fault) d->applyStructuralFault(*fault);
            std::lock_guard lock(d->mutex_);
            float timeout = defaultMessagingTimeout;
            // The element's own timeout wins, then that of its application, then the default. With
            // 0.5 set on the application and none on the window, a window call uses 0.5.
            if (auto found = d->timeouts_.find(element); found != d->timeouts_.end()) timeout = found->second;
            else if (auto app = d->timeouts_.find(AXElement::application(element.processIdentifier)); app != d->timeouts_.end())
                timeout = app->second;
            // Decided before latency is compared with the limit, so the messaging timeout plays no
            // part in a hang.
            if (fault && fault->hang) {
                SimulatedCallCost::hangUntilCancelled();
                return AXErrorCode::cannotComplete;
            }
            // The timeout is set as a float; 0.2f means 0.2 s, not 0.2000000029 s.
            const TimeInterval limit = std::round(static_cast<double>(timeout) * 1e6) / 1e6;
            // A call slower than the limit costs the limit and fails: with a limit of 0.2, latency
            // 0.3 is charged as 0.2. Latency of exactly 0.2 is charged in full and the call goes
            // on.
            if (fault && fault->latency > limit) {
                SimulatedCallCost::charge(limit);
                return AXErrorCode::cannotComplete;
            }
            if (fault) SimulatedCallCost::charge(fault->latency);
            // Trust comes after the cost and before the scripted error, so an untrusted caller
            // still pays the latency and gets apiDisabled whatever error was scripted.
            if (!d->trusted_) return AXErrorCode::apiDisabled;
            if (fault && fault->error) return *fault->error;
            // No value means the caller goes on; the fault stays in the out parameter because
            // copyAttributeValue may still need its value.
            return std::nullopt;
        }

        // The window behind an element, when the element is still valid.
        WindowState* windowLocked(const AXElement& element) {
            // With the bit masked out, a close button finds the window it belongs to; callers that
            // treat buttons differently test the bit themselves.
            auto found = d->windows_.find(static_cast<std::uint32_t>(element.identifier & ~closeButtonBit));
            // The process must match as well, so an element made for a former owner is refused.
            // Windows marked not accessible look as if they did not exist.
            if (found == d->windows_.end() || !found->second.window.accessible || found->second.window.pid != element.processIdentifier)
                return nullptr;
            // Points into the map, so it may be used only while the mutex is held and the window
            // is not erased.
            return &found->second;
        }

        // A terminated process keeps its record, so finding the pid is not enough.
        bool processAliveLocked(std::int32_t pid) {
            auto found = d->processes_.find(pid);
            return found != d->processes_.end() && !found->second.terminated;
        }

        bool isProcessTrusted() override {
            d->record("isProcessTrusted");
            std::lock_guard lock(d->mutex_);
            return d->trusted_;
        }
        // The prompt flag appears in the log only; the answer is the same either way.
        bool isProcessTrustedWithOptions(bool prompt) override {
            d->record(std::string("isProcessTrustedWithOptions prompt=") + (prompt ? "true" : "false"));
            std::lock_guard lock(d->mutex_);
            return d->trusted_;
        }
        AXElement createApplication(std::int32_t pid) override {
            d->record("createApplication pid=" + std::to_string(pid));
            // The pid is not checked here. For an unknown process the failure comes with the first
            // call on the element.
            return AXElement::application(pid);
        }

        AXAttributeRead copyAttributeValue(const AXElement& element, const std::string& attribute) override {
            std::optional<SimulatedFault> fault;
            if (auto error = prologue("copyAttributeValue", element, attribute, fault)) return {*error, std::nullopt};
            // A scripted value is returned ahead of the lookups below, so it is given even for a
            // window that has closed.
            if (fault && fault->value) return {AXErrorCode::success, fault->value};
            std::lock_guard lock(d->mutex_);
            // The two failures differ: noValue is for an attribute the element has but that is
            // empty now, unsupported for one it does not have.
            const auto noValue = AXAttributeRead{AXErrorCode::noValue, std::nullopt};
            const auto unsupported = AXAttributeRead{AXErrorCode::attributeUnsupported, std::nullopt};
            const std::int32_t pid = element.processIdentifier;
            // Application elements have no window behind them, so they must be answered before
            // windowLocked is asked.
            if (element.isApplication()) {
                if (!processAliveLocked(pid)) return {AXErrorCode::invalidUIElement, std::nullopt};
                const auto& process = d->processes_.at(pid);
                if (attribute == "AXWindows") {
                    std::vector<AXElement> list;
                    // The list follows the stacking order, front window first, and includes
                    // minimized windows and those of hidden applications.
                    for (auto number : d->stacking_) {
                        // Relies on each number in stacking_ having an entry in windows_; at()
                        // throws otherwise. Code that erases a window must remove it from both.
                        const auto& state = d->windows_.at(number);
                        if (state.window.pid == pid && state.window.accessible) list.push_back({pid, number});
                    }
                    return {AXErrorCode::success, AXValue{list}};
                }
                if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
                    for (auto number : d->stacking_) {
                        const auto& state = d->windows_.at(number);
                        // The flags are kept within each process, so an application in the
                        // background still reports its own focused and main window.
                        if (state.window.pid == pid && state.window.accessible &&
                            (attribute == "AXFocusedWindow" ? state.focused : state.main))
                            return {AXErrorCode::success, AXValue{AXElement{pid, number}}};
                    }
                    return noValue;
                }
                // With no frontmost process the comparison is false for every pid, so the
                // attribute still has a value.
                if (attribute == "AXFrontmost") return {AXErrorCode::success, AXValue{d->frontmost_ == pid}};
                if (attribute == "AXHidden") return {AXErrorCode::success, AXValue{process.hidden}};
                if (attribute == "AXRole") return {AXErrorCode::success, AXValue{std::string("AXApplication")}};
                if (attribute == "AXTitle") return process.localizedName ? AXAttributeRead{AXErrorCode::success, AXValue{*process.localizedName}} : noValue;
                return unsupported;
            }
            auto* state = windowLocked(element);
            if (!state) return {AXErrorCode::invalidUIElement, std::nullopt};
            // A close button answers its role and nothing else, although windowLocked has found
            // the window around it.
            if (element.identifier & closeButtonBit) {
                if (attribute == "AXRole") return {AXErrorCode::success, AXValue{std::string("AXButton")}};
                return unsupported;
            }
            const auto& window = state->window;
            // An empty role or subrole reads as no value, while the title below is returned even
            // when empty.
            auto text = [&](const std::string& value) {
                return value.empty() ? noValue : AXAttributeRead{AXErrorCode::success, AXValue{value}};
            };
            if (attribute == "AXTitle") return {AXErrorCode::success, AXValue{window.title}};
            if (attribute == "AXRole") return text(window.role);
            if (attribute == "AXSubrole") return text(window.subrole);
            if (attribute == "AXModal") return {AXErrorCode::success, AXValue{window.modal}};
            if (attribute == "AXMinimized") return {AXErrorCode::success, AXValue{window.minimized}};
            if (attribute == "AXMain") return {AXErrorCode::success, AXValue{state->main}};
            if (attribute == "AXFocused") return {AXErrorCode::success, AXValue{state->focused}};
            // The button is derived from the window number, so reading it twice gives equal
            // elements.
            if (attribute == "AXCloseButton") return {AXErrorCode::success, AXValue{AXElement{pid, window.number | closeButtonBit}}};
            return unsupported;
        }

        AXError setAttributeValue(const AXElement& element, const std::string& attribute, const AXValue& value) override {
            std::optional<SimulatedFault> fault;
            if (auto error = prologue("setAttributeValue", element, attribute, fault)) return *error;
            // Null when the value is not a bool. That is rejected as an illegal argument before
            // the attribute name is looked at.
            const bool* flag = std::get_if<bool>(&value);
            // A unique_lock, because the minimize case has to release it early.
            std::unique_lock lock(d->mutex_);
            const std::int32_t pid = element.processIdentifier;
            if (element.isApplication()) {
                if (!processAliveLocked(pid)) return AXErrorCode::invalidUIElement;
                if (!flag) return AXErrorCode::illegalArgument;
                if (attribute == "AXFrontmost") {
                    // Setting false, or true for the process already in front, succeeds without a
                    // change or a notice. Unlike Workspace::activate, this does not unhide the
                    // application.
                    if (*flag && d->frontmost_ != pid) {
                        d->frontmost_ = pid;
                        d->postWorkspaceLocked(WorkspaceNotice::didActivateApplication, d->applicationInfoLocked(pid));
                    }
                    return AXErrorCode::success;
                }
                if (attribute == "AXHidden") {
                    // The notice follows each successful write, even one that leaves the hidden
                    // state as it was.
                    d->processes_.at(pid).hidden = *flag;
                    d->postWorkspaceLocked(*flag ? WorkspaceNotice::didHideApplication : WorkspaceNotice::didUnhideApplication,
                                           d->applicationInfoLocked(pid));
                    return AXErrorCode::success;
                }
                return AXErrorCode::attributeUnsupported;
            }
            auto* state = windowLocked(element);
            if (!state || (element.identifier & closeButtonBit)) return state ? AXErrorCode::attributeUnsupported : AXErrorCode::invalidUIElement;
            if (!flag) return AXErrorCode::illegalArgument;
            // Copied while the lock is held, because state may dangle once the lock is released.
            const std::uint32_t number = state->window.number;
            if (attribute == "AXMinimized") {
                // setMinimized locks the mutex itself. If the window closes in between, it changes
                // nothing and the call still reports success.
                lock.unlock();
                d->setMinimized(number, *flag);
                return AXErrorCode::success;
            }
            if (attribute == "AXMain" || attribute == "AXFocused") {
                // Clearing main or focus is accepted and ignored; a window loses either flag when
                // another of its process takes it.
                if (!*flag) return AXErrorCode::success;
                // Setting AXMain on window 4 makes 4 main and clears main on the other windows of
                // the process, leaving the focused flags alone. No event is emitted and the
                // stacking order stays, unlike focusLocked.
                for (auto& [other, otherState] : d->windows_) {
                    if (otherState.window.pid != pid) continue;
                    if (attribute == "AXMain") otherState.main = other == number;
                    else otherState.focused = other == number;
                }
                return AXErrorCode::success;
            }
            return AXErrorCode::attributeUnsupported;
        }

        AXError performAction(const AXElement& element, const std::string& action) override {
            std::optional<SimulatedFault> fault;
            if (auto error = prologue("performAction", element, action, fault)) return *error;
            std::unique_lock lock(d->mutex_);
            // No action works on an application element, so the window lookup is skipped for it.
            auto* state = element.isApplication() ? nullptr : windowLocked(element);
            if (!state) return element.isApplication() ? AXErrorCode::actionUnsupported : AXErrorCode::invalidUIElement;
            // Kept apart from state, which is gone after closeWindowLocked.
            const std::uint32_t number = state->window.number;
            const bool closeButton = element.identifier & closeButtonBit;
            // Pressing the close button and the close action on the window itself end the same
            // way; neither works on the other element.
            if ((action == "AXPress" && closeButton) || (action == "AXClose" && !closeButton)) {
                d->closeWindowLocked(number);
                return AXErrorCode::success;
            }
            if (action == "AXRaise" && !closeButton) {
                // Raising 7 in the order 5, 3, 7 gives 7, 5, 3. Only the order changes: focus,
                // main and the frontmost process stay, and no event is emitted.
                auto& order = d->stacking_;
                order.erase(std::remove(order.begin(), order.end(), number), order.end());
                order.insert(order.begin(), number);
                return AXErrorCode::success;
            }
            return AXErrorCode::actionUnsupported;
        }

        AXError setMessagingTimeout(const AXElement& element, float seconds) override {
            d->record("setMessagingTimeout " + describe(element) + " " + std::to_string(seconds));
            std::lock_guard lock(d->mutex_);
            // Zero or less removes the element's own timeout, so prologue falls back to the
            // application's or the default.
            if (seconds <= 0) d->timeouts_.erase(element);
            else d->timeouts_[element] = seconds;
            return AXErrorCode::success;
        }

        std::optional<AXWindowNumberFunction> windowNumberFunction() override {
            d->record("windowNumberFunction");
            // Any matching fault makes the function unavailable, whatever else the fault holds.
            if (d->takeFault("windowNumberFunction", "", std::nullopt, std::nullopt)) return std::nullopt;
            // The caller may keep the function for long; a weak pointer stops it from keeping the
            // desktop alive, and later calls then report failure.
            std::weak_ptr<SimulatedDesktop> weak = d->weak_from_this();
            return AXWindowNumberFunction([weak](const AXElement& element) -> AXWindowNumberRead {
                auto desktop = weak.lock();
                if (!desktop) return {AXErrorCode::failure, 0};
                desktop->record("getWindowNumber " + describe(element));
                auto fault = desktop->takeFault("getWindowNumber", "", element.processIdentifier, element.identifier);
                // Only the scripted error counts here; latency and hang are not applied.
                if (fault && fault->error) return {*fault->error, 0};
                std::lock_guard lock(desktop->mutex_);
                auto found = desktop->windows_.find(static_cast<std::uint32_t>(element.identifier));
                // The cast above drops the button bit, so without the explicit test a close button
                // would be answered with its window's number.
                if (element.isApplication() || (element.identifier & closeButtonBit) || found == desktop->windows_.end() ||
                    found->second.window.pid != element.processIdentifier)
                    return {AXErrorCode::invalidUIElement, 0};
                return {AXErrorCode::success, found->first};
            });
        }

        AXObserverCreation createObserver(std::int32_t pid, AXObserverCallback callback) override {
            d->record("createObserver pid=" + std::to_string(pid));
            if (auto fault = d->takeFault("createObserver", "", pid, std::nullopt); fault && fault->error)
                return {*fault->error, std::nullopt};
            std::lock_guard lock(d->mutex_);
            // Tested under the same lock that stores the observer, so the process cannot end
            // between the two steps.
            if (!processAliveLocked(pid)) return {AXErrorCode::invalidUIElement, std::nullopt};
            auto observer = std::make_shared<Observer>();
            observer->pid = pid;
            observer->callback = std::move(callback);
            // Ids are counted up and not reused, so work posted for a released observer cannot
            // reach a newer one.
            const AXObserverID id = d->nextObserver_++;
            d->observers_[id] = observer;
            return {AXErrorCode::success, id};
        }

        AXError addObserverNotification(AXObserverID id, const AXElement& element, const std::string& notification) override {
            d->record("addObserverNotification observer=" + std::to_string(id) + " " + describe(element) + " " + notification);
            if (auto fault = d->takeFault("addObserverNotification", notification, element.processIdentifier, element.identifier);
                fault && fault->error)
                return *fault->error;
            std::lock_guard lock(d->mutex_);
            auto found = d->observers_.find(id);
            if (found == d->observers_.end()) return AXErrorCode::invalidUIElementObserver;
            const bool application = element.isApplication();
            // The element must exist at registration time: a live process for an application, an
            // accessible window of that process otherwise.
            if (application ? !processAliveLocked(element.processIdentifier) : !windowLocked(element)) return AXErrorCode::invalidUIElement;
            // These are the notifications notifyObserversLocked is called with: a new window is
            // announced on the application, title changes and closing on the window.
            const bool supported = application ? notification == "AXWindowCreated"
                                               : notification == "AXTitleChanged" || notification == "AXUIElementDestroyed";
            if (!supported) return AXErrorCode::notificationUnsupported;
            if (!found->second->registrations.insert({element.processIdentifier, element.identifier, notification}).second) return AXErrorCode::notificationAlreadyRegistered;
            return AXErrorCode::success;
        }

        // An unknown id is ignored, so removing a released observer from the run loop does no
        // harm.
        void setInRunLoop(AXObserverID id, bool in) {
            std::lock_guard lock(d->mutex_);
            if (auto found = d->observers_.find(id); found != d->observers_.end()) found->second->inRunLoop = in;
        }
        void addObserverToRunLoop(AXObserverID id) override {
            d->record("addObserverToRunLoop observer=" + std::to_string(id));
            setInRunLoop(id, true);
        }
        void removeObserverFromRunLoop(AXObserverID id) override {
            d->record("removeObserverFromRunLoop observer=" + std::to_string(id));
            setInRunLoop(id, false);
        }
        void releaseObserver(AXObserverID id) override {
            d->record("releaseObserver observer=" + std::to_string(id));
            std::lock_guard lock(d->mutex_);
            // Callbacks already posted look the observer up by id when they run, so releasing it
            // silences those too.
            d->observers_.erase(id);
        }
    };

    struct WindowServer final : WindowServerInterface {
        SimulatedDesktop* d;
        explicit WindowServer(SimulatedDesktop* desktop) : d(desktop) {}

        std::optional<SimulatedFault> fault(const std::string& call, std::optional<std::uint64_t> element = std::nullopt) {
            // No process or argument is passed, so a fault that names either one does not match a
            // window-server call.
            auto found = d->takeFault(call, "", std::nullopt, element);
            if (found) {
                // Changes the desktop first, then charges the latency, then hangs; a scripted
                // error is left to the caller, since the calls report failure in different ways.
                d->applyStructuralFault(*found);
                SimulatedCallCost::charge(found->latency);
                if (found->hang) SimulatedCallCost::hangUntilCancelled();
            }
            return found;
        }

        std::uint32_t mainConnectionID() override {
            d->record("mainConnectionID");
            auto bent = fault("mainConnectionID");
            // A fault with an error yields connection 0, which the other calls then reject as a
            // wrong connection.
            return bent && bent->error ? 0 : connectionNumber;
        }

        std::optional<nlohmann::json> copyManagedDisplaySpaces(std::uint32_t connection) override {
            d->record("copyManagedDisplaySpaces connection=" + std::to_string(connection));
            auto bent = fault("copyManagedDisplaySpaces");
            if ((bent && bent->error) || connection != connectionNumber) return std::nullopt;
            std::lock_guard lock(d->mutex_);
            nlohmann::json displays = nlohmann::json::array();
            for (const auto& display : d->displays_) {
                nlohmann::json spaces = nlohmann::json::array();
                // The space id is written under both keys, so a reader may use either.
                for (const auto& space : display.spaces) spaces.push_back({{"ManagedSpaceID", space.id}, {"id64", space.id}, {"type", space.type}});
                // The identifier is the display number as text, so display 1 is listed as "1".
                displays.push_back({{"Display Identifier", std::to_string(display.id)},
                                    {"Spaces", spaces},
                                    {"Current Space", {{"ManagedSpaceID", display.currentSpace}, {"id64", display.currentSpace}}}});
            }
            return displays;
        }

        std::optional<std::vector<std::optional<std::uint64_t>>> copyWindowsWithOptionsAndTags(
            std::uint32_t connection, std::uint32_t owner, const std::vector<std::uint64_t>& spaces, std::uint32_t options,
            std::uint64_t setTags, std::uint64_t clearTags) override {
            std::ostringstream line;
            // Each list entry ends in a comma, so spaces 1 and 2 are logged as spaces=1,2, and a
            // test matching the line must include the last one.
            line << "copyWindowsWithOptionsAndTags connection=" << connection << " owner=" << owner << " spaces=";
            for (auto space : spaces) line << space << ",";
            line << " options=" << options << " setTags=" << setTags << " clearTags=" << clearTags;
            d->record(line.str());
            auto bent = fault("copyWindowsWithOptionsAndTags");
            if ((bent && bent->error) || connection != connectionNumber) return std::nullopt;
            std::lock_guard lock(d->mutex_);
            std::vector<std::optional<std::uint64_t>> result;
            // The result runs from front to back. Options and tags are logged above but do not
            // filter the list.
            for (auto number : d->stacking_) {
                const auto& window = d->windows_.at(number).window;
                // Owner 0 stands for all processes; any other value is compared with the window's
                // pid.
                if (owner != 0 && static_cast<std::int32_t>(owner) != window.pid) continue;
                for (auto space : spaces)
                    if (window.spaces.count(space)) {
                        // Leaving the inner loop after the first match lists a window on several
                        // of the requested spaces once.
                        result.push_back(number);
                        break;
                    }
            }
            return result;
        }

        std::optional<std::vector<WindowServerQueryRow>> queryWindows(std::uint32_t connection,
                                                                      const std::vector<std::uint32_t>& numbers) override {
            std::string line = "queryWindows connection=" + std::to_string(connection) + " windows=";
            for (auto number : numbers) line += std::to_string(number) + ",";
            d->record(line);
            // A fault with an error on one window fails the whole query, not just that window's
            // row. The lookup does not depend on the window existing.
            for (auto number : numbers) {
                if (auto bent = fault("queryWindows", number); bent && bent->error) return std::nullopt;
            }
            if (auto bent = fault("queryWindows"); (bent && bent->error) || connection != connectionNumber) return std::nullopt;
            std::lock_guard lock(d->mutex_);
            std::vector<WindowServerQueryRow> rows;
            for (auto number : numbers) {
                auto found = d->windows_.find(number);
                // Unknown numbers get no row, so the answer can be shorter than the request and
                // must be matched by windowID, not by position.
                if (found == d->windows_.end()) continue;
                const auto& window = found->second.window;
                WindowServerQueryRow row;
                row.windowID = number;
                row.bounds = {window.frame.x, window.frame.y, window.frame.width, window.frame.height};
                row.parentWindowID = window.parent;
                row.processIdentifier = window.pid;
                row.level = window.level;
                // The 0x2 bit follows isOnScreenLocked, so it is clear for a minimized window, a
                // hidden application or a window on no current space.
                row.attributes = d->isOnScreenLocked(found->second) ? 0x2 : 0;
                row.tags = window.extraTags | (window.minimized ? minimisedTag : 0);
                row.spaceTypeMask = 0;
                // An empty title leaves the field unset, whereas the accessibility side returns an
                // empty string for the same window.
                if (!window.title.empty()) row.title = window.title;
                rows.push_back(row);
            }
            return rows;
        }

        std::int32_t registerConnectionNotifyProc(std::uint32_t connection, std::uint32_t notification) override {
            d->record("registerConnectionNotifyProc connection=" + std::to_string(connection) + " notification=" + std::to_string(notification));
            // The notification number takes the element's place in the lookup, so a fault can
            // refuse one notification and let the others register.
            if (auto bent = fault("registerConnectionNotifyProc", notification); bent && bent->error) return *bent->error;
            if (connection != connectionNumber) return -1;
            std::lock_guard lock(d->mutex_);
            // emitLocked drops events whose number is not in this set, so what happens before the
            // registration is lost and not queued.
            d->registeredNotifications_.insert(notification);
            return 0;
        }

        std::int32_t requestNotificationsForWindows(std::uint32_t connection, const std::uint32_t* windows, std::int32_t count) override {
            std::string line = "requestNotificationsForWindows connection=" + std::to_string(connection) + " windows=";
            if (!windows) line += "null";
            for (std::int32_t i = 0; windows && i < count; ++i) line += std::to_string(windows[i]) + ",";
            line += " count=" + std::to_string(count);
            d->record(line);
            if (auto bent = fault("requestNotificationsForWindows"); bent && bent->error) return *bent->error;
            if (connection != connectionNumber) return -1;
            std::lock_guard lock(d->mutex_);
            // Each call replaces the whole subscription: after 3 and 4, asking for 4 and 5 stops
            // the events of 3. A null list clears it.
            d->subscribedWindows_.clear();
            for (std::int32_t i = 0; windows && i < count; ++i) d->subscribedWindows_.insert(windows[i]);
            return 0;
        }

        void setNotificationSink(WindowServerNotificationSink sink) override {
            d->record("setNotificationSink");
            std::lock_guard lock(d->mutex_);
            // The sink is read when events are delivered, so those already queued go to whichever
            // sink is set by then.
            d->sink_ = std::move(sink);
        }
    };

    struct WindowServerLoaderFacet final : WindowServerLoader {
        SimulatedDesktop* d;
        explicit WindowServerLoaderFacet(SimulatedDesktop* desktop) : d(desktop) {}
        WindowServerLoad load() override;
    };

    struct FrontProcess final : FrontProcessInterface {
        SimulatedDesktop* d;
        explicit FrontProcess(SimulatedDesktop* desktop) : d(desktop) {}
        // Applies a change to the desktop and passes on the error; latency and hang have no effect
        // on the front-process calls.
        std::optional<std::int32_t> failure(const std::string& call, std::optional<std::uint64_t> element = std::nullopt) {
            auto bent = d->takeFault(call, "", std::nullopt, element);
            if (bent) d->applyStructuralFault(*bent);
            return bent && bent->error ? bent->error : std::nullopt;
        }
        std::int32_t mainConnectionID() override {
            d->record("front.mainConnectionID");
            return failure("front.mainConnectionID") ? 0 : static_cast<std::int32_t>(connectionNumber);
        }
        WindowServerStatusValue<std::int32_t> getWindowOwner(std::int32_t connection, std::uint32_t window) override {
            d->record("getWindowOwner connection=" + std::to_string(connection) + " window=" + std::to_string(window));
            if (auto error = failure("getWindowOwner", window)) return {*error, 0};
            std::lock_guard lock(d->mutex_);
            auto found = d->windows_.find(window);
            if (found == d->windows_.end()) return {-1, 0};
            // Connections are encoded as 1000 plus the pid. Pid 501 owns connection 1501, which
            // connectionGetPID turns back into 501 and getConnectionPSN into {0, 501}; the three
            // must use the same offset.
            return {0, 1000 + found->second.window.pid};
        }
        WindowServerStatusValue<std::int32_t> connectionGetPID(std::int32_t connection) override {
            d->record("connectionGetPID connection=" + std::to_string(connection));
            if (auto error = failure("connectionGetPID")) return {*error, 0};
            // Pure arithmetic, with no check that such a process exists.
            return {0, connection - 1000};
        }
        WindowServerStatusValue<ProcessSerialNumber> getConnectionPSN(std::int32_t connection) override {
            d->record("getConnectionPSN connection=" + std::to_string(connection));
            if (auto error = failure("getConnectionPSN")) return {*error, {}};
            return {0, ProcessSerialNumber{0, static_cast<std::uint32_t>(connection - 1000)}};
        }
        std::int32_t setFrontProcessWithOptions(const ProcessSerialNumber& process, std::uint32_t window, std::uint32_t options) override {
            d->record("setFrontProcessWithOptions psn=" + std::to_string(process.high) + "," + std::to_string(process.low) +
                      " window=" + std::to_string(window) + " options=" + std::to_string(options));
            if (auto error = failure("setFrontProcessWithOptions", window)) return *error;
            std::lock_guard lock(d->mutex_);
            auto found = d->windows_.find(window);
            // The low half of the serial number is the pid, so a window that no longer belongs to
            // that process is refused, as is one that has closed.
            if (found == d->windows_.end() || static_cast<std::uint32_t>(found->second.window.pid) != process.low) return -1;
            d->focusLocked(window);
            return 0;
        }
    };

    struct FrontProcessLoaderFacet final : FrontProcessLoader {
        SimulatedDesktop* d;
        FrontProcess* front;
        FrontProcessLoaderFacet(SimulatedDesktop* desktop, FrontProcess* facet) : d(desktop), front(facet) {}
        std::shared_ptr<FrontProcessInterface> load() override {
            d->record("loadFrontProcess");
            std::lock_guard lock(d->mutex_);
            if (!d->frontProcessAvailable_) return nullptr;
            // This aliasing pointer points at the facet but owns the desktop, so a caller holding
            // only this interface keeps both alive.
            return std::shared_ptr<FrontProcessInterface>(d->shared_from_this(), front);
        }
    };

    struct Workspace final : WorkspaceInterface {
        SimulatedDesktop* d;
        explicit Workspace(SimulatedDesktop* desktop) : d(desktop) {}
        std::vector<RunningApplicationInfo> runningApplications() override {
            d->record("runningApplications");
            std::lock_guard lock(d->mutex_);
            std::vector<RunningApplicationInfo> list;
            // Listed by ascending pid, the order of the map. The info always exists here because
            // the pid comes from that same map.
            for (const auto& [pid, process] : d->processes_)
                if (!process.terminated) list.push_back(*d->applicationInfoLocked(pid));
            return list;
        }
        std::optional<RunningApplicationInfo> runningApplication(std::int32_t pid) override {
            d->record("runningApplication pid=" + std::to_string(pid));
            std::lock_guard lock(d->mutex_);
            auto found = d->processes_.find(pid);
            if (found == d->processes_.end() || found->second.terminated) return std::nullopt;
            return d->applicationInfoLocked(pid);
        }
        std::optional<RunningApplicationInfo> frontmostApplication() override {
            d->record("frontmostApplication");
            std::lock_guard lock(d->mutex_);
            // Empty as well when the process in front has no record, as can happen when a window
            // with an unlaunched pid is focused.
            return d->frontmost_ ? d->applicationInfoLocked(*d->frontmost_) : std::nullopt;
        }
        // A refused request answers false; a late one takes effect after the fault's latency.
        bool request(const std::string& call, std::int32_t pid, std::function<void()> effect) {
            d->record(call + " pid=" + std::to_string(pid));
            auto bent = d->takeFault(call, "", pid, std::nullopt);
            // Only a scripted error refuses the request; one with latency alone is accepted and
            // carried out later.
            if (bent && bent->error) return false;
            {
                // The lock ends with this block because the effects take the mutex themselves.
                std::lock_guard lock(d->mutex_);
                auto found = d->processes_.find(pid);
                if (found == d->processes_.end() || found->second.terminated) return false;
            }
            // The caller gets true at once and the change comes latency seconds later on the
            // executor, so success means accepted, not done.
            if (bent && bent->latency > 0) {
                // The effect captures the facet's plain this, which lives only as long as the
                // desktop does.
                std::weak_ptr<SimulatedDesktop> weak = d->weak_from_this();
                d->executor_.schedule(bent->latency, [weak, effect] {
                    if (weak.lock()) effect();
                });
            } else {
                effect();
            }
            return true;
        }
        bool activate(std::int32_t pid, bool ignoringOtherApplications) override {
            // The flag picks the name used for both the log and the fault lookup, so a fault on
            // "activate" leaves the ignoring variant alone.
            return request(ignoringOtherApplications ? "activate(ignoringOtherApps)" : "activate", pid, [this, pid] {
                std::lock_guard lock(d->mutex_);
                // For the process already in front nothing happens: no notice, and a hidden
                // application stays hidden.
                if (d->frontmost_ == pid) return;
                // at() finds the record even if the process ended before a late effect ran, since
                // terminate marks records and does not remove them.
                d->processes_.at(pid).hidden = false;
                d->frontmost_ = pid;
                d->postWorkspaceLocked(WorkspaceNotice::didActivateApplication, d->applicationInfoLocked(pid));
            });
        }
        bool setHidden(const std::string& call, std::int32_t pid, bool hidden) {
            return request(call, pid, [this, pid, hidden] {
                std::lock_guard lock(d->mutex_);
                // No comparison with the old state, so hiding an application twice posts two
                // notices.
                d->processes_.at(pid).hidden = hidden;
                d->postWorkspaceLocked(hidden ? WorkspaceNotice::didHideApplication : WorkspaceNotice::didUnhideApplication,
                                       d->applicationInfoLocked(pid));
            });
        }
        bool hide(std::int32_t pid) override { return setHidden("hide", pid, true); }
        bool unhide(std::int32_t pid) override { return setHidden("unhide", pid, false); }
        bool terminate(std::int32_t pid) override {
            return request("terminate", pid, [this, pid] { d->terminate(pid); });
        }
        ObservationToken addObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler) override {
            d->record("addWorkspaceObserver");
            std::lock_guard lock(d->mutex_);
            // Workspace, display, session and pointer observers draw from one counter, so a token
            // belongs to one of them only.
            const auto token = d->nextToken_++;
            // Only the workspace notice is filled in, which keeps display and session events from
            // reaching this handler.
            d->registrations_[token] = Registration{notice, std::nullopt, false, std::move(handler)};
            return token;
        }
        void removeObserver(ObservationToken token) override {
            d->record("removeWorkspaceObserver");
            std::lock_guard lock(d->mutex_);
            d->registrations_.erase(token);
        }
    };

    struct Displays final : DisplayInterface {
        SimulatedDesktop* d;
        explicit Displays(SimulatedDesktop* desktop) : d(desktop) {}
        ActiveDisplayList activeDisplayList() override {
            d->record("activeDisplayList");
            // A scripted error returns its code with an empty display list.
            if (auto bent = d->takeFault("activeDisplayList", "", std::nullopt, std::nullopt); bent && bent->error)
                return {*bent->error, {}};
            std::lock_guard lock(d->mutex_);
            ActiveDisplayList list;
            for (const auto& display : d->displays_) list.displays.push_back(display.id);
            return list;
        }
        std::uint32_t mainDisplayID() override {
            d->record("mainDisplayID");
            std::lock_guard lock(d->mutex_);
            return d->mainDisplay_;
        }
        WindowFrame displayBounds(std::uint32_t id) override {
            d->record("displayBounds display=" + std::to_string(id));
            std::lock_guard lock(d->mutex_);
            for (const auto& display : d->displays_)
                if (display.id == id) return display.frame;
            // An unknown display gets a default frame and not an error.
            return {};
        }
        ObservationToken addDisplayChangeObserver(std::function<void()> handler) override {
            d->record("addDisplayChangeObserver");
            std::lock_guard lock(d->mutex_);
            const auto token = d->nextToken_++;
            // The handler takes no argument, so it is wrapped to fit the shared handler type and
            // the application info is dropped.
            d->registrations_[token] = Registration{std::nullopt, std::nullopt, true,
                                                    [handler = std::move(handler)](const auto&) { handler(); }};
            return token;
        }
        void removeObserver(ObservationToken token) override {
            d->record("removeDisplayChangeObserver");
            std::lock_guard lock(d->mutex_);
            d->registrations_.erase(token);
        }
    };

    struct WindowList final : WindowListInterface {
        SimulatedDesktop* d;
        explicit WindowList(SimulatedDesktop* desktop) : d(desktop) {}
        std::optional<nlohmann::json> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) override {
            // The reference window appears in the log but does not affect the list.
            d->record("copyWindowInfo options=" + std::to_string(options) + " relativeTo=" + std::to_string(relativeToWindow));
            auto bent = d->takeFault("copyWindowInfo", "", std::nullopt, std::nullopt);
            if (bent) {
                d->applyStructuralFault(*bent);
                // The latency is charged before the error is looked at, so a failing call takes
                // its time too.
                SimulatedCallCost::charge(bent->latency);
                if (bent->error) return std::nullopt;
            }
            std::lock_guard lock(d->mutex_);
            nlohmann::json list = nlohmann::json::array();
            for (auto number : d->stacking_) {
                const auto& state = d->windows_.at(number);
                // Without the on-screen option all windows are listed, including minimized and
                // hidden ones and those on other spaces.
                if ((options & optionOnScreenOnly) && !d->isOnScreenLocked(state)) continue;
                const auto& window = state.window;
                // Keys follow the platform's window dictionaries. The title is present even when
                // empty.
                list.push_back({{"kCGWindowNumber", number},
                                {"kCGWindowOwnerPID", window.pid},
                                {"kCGWindowLayer", window.level},
                                {"kCGWindowName", window.title},
                                {"kCGWindowBounds", {{"X", window.frame.x}, {"Y", window.frame.y}, {"Width", window.frame.width}, {"Height", window.frame.height}}}});
            }
            return list;
        }
    };

    struct OwnApplication final : OwnApplicationInterface {
        SimulatedDesktop* d;
        explicit OwnApplication(SimulatedDesktop* desktop) : d(desktop) {}
        std::int32_t processIdentifier() override {
            // Read without a log line, as isHidden is, so these two lookups do not show up in a
            // test's log.
            std::lock_guard lock(d->mutex_);
            return d->ownPid_;
        }
        std::vector<OwnWindowInfo> windows() override {
            d->record("ownWindows");
            std::lock_guard lock(d->mutex_);
            std::vector<OwnWindowInfo> list;
            // The application's own pid may have no process record, and at() would then throw, so
            // count is asked first. Without a record it counts as not hidden.
            const bool hidden = d->processes_.count(d->ownPid_) && d->processes_.at(d->ownPid_).hidden;
            for (auto number : d->stacking_) {
                const auto& window = d->windows_.at(number).window;
                // Visible means neither minimized nor hidden; a window on a space that is not
                // current still counts as visible.
                if (window.pid == d->ownPid_) list.push_back({number, window.title, !window.minimized && !hidden, window.minimized});
            }
            return list;
        }
        bool isHidden() override {
            std::lock_guard lock(d->mutex_);
            return d->processes_.count(d->ownPid_) && d->processes_.at(d->ownPid_).hidden;
        }
        void unhideWithoutActivation() override {
            d->record("unhideWithoutActivation");
            std::lock_guard lock(d->mutex_);
            // No unhide notice is posted and the frontmost process stays as it is.
            if (d->processes_.count(d->ownPid_)) d->processes_.at(d->ownPid_).hidden = false;
        }
        void setActivationPolicy(ApplicationActivationPolicy policy) override {
            d->record("setActivationPolicy " + std::to_string(static_cast<int>(policy)));
            std::lock_guard lock(d->mutex_);
            if (d->processes_.count(d->ownPid_)) d->processes_.at(d->ownPid_).policy = policy;
        }
        void activateIgnoringOtherApps() override {
            d->record("activateIgnoringOtherApps");
            std::lock_guard lock(d->mutex_);
            // Changes the frontmost process only: no notice is posted, and window focus and
            // stacking stay as they were.
            d->frontmost_ = d->ownPid_;
        }
        void deminiaturize(std::uint32_t number) override {
            d->record("deminiaturize window=" + std::to_string(number));
            // Called without the lock, which setMinimized takes; a window that is not minimized
            // gives no event.
            d->setMinimized(number, false);
        }
        void makeKeyAndOrderFront(std::uint32_t number) override {
            d->record("makeKeyAndOrderFront window=" + std::to_string(number));
            std::lock_guard lock(d->mutex_);
            // focusLocked throws on an unknown number, so a window that has closed is skipped
            // here.
            if (d->windows_.count(number)) d->focusLocked(number);
        }
    };

    struct Session final : SessionNotices {
        SimulatedDesktop* d;
        explicit Session(SimulatedDesktop* desktop) : d(desktop) {}
        ObservationToken addObserver(SessionNotice notice, std::function<void()> handler) override {
            d->record("addSessionObserver");
            std::lock_guard lock(d->mutex_);
            const auto token = d->nextToken_++;
            // Fills in the session slot only, so postSessionNotice finds it and the workspace and
            // display loops pass it by.
            d->registrations_[token] = Registration{std::nullopt, notice, false, [handler = std::move(handler)](const auto&) { handler(); }};
            return token;
        }
        void removeObserver(ObservationToken token) override {
            d->record("removeSessionObserver");
            std::lock_guard lock(d->mutex_);
            d->registrations_.erase(token);
        }
    };

    struct Pointer final : PointerMonitorInterface {
        SimulatedDesktop* d;
        explicit Pointer(SimulatedDesktop* desktop) : d(desktop) {}
        ObservationToken addGlobalMouseDownMonitor(std::function<void(MouseButton, TimeInterval)> handler) override {
            d->record("addGlobalMouseDownMonitor");
            // Any matching fault makes the call answer token 0, and no monitor is stored.
            if (d->takeFault("addGlobalMouseDownMonitor", "", std::nullopt, std::nullopt)) return 0;
            std::lock_guard lock(d->mutex_);
            const auto token = d->nextToken_++;
            // Monitors have their own map because their handlers take a button and a time, not an
            // application.
            d->pointerMonitors_[token] = std::move(handler);
            return token;
        }
        void removeMonitor(ObservationToken token) override {
            d->record("removeMonitor");
            std::lock_guard lock(d->mutex_);
            d->pointerMonitors_.erase(token);
        }
    };

    // A panel is an ordinary window of the application's own process, and its id is the window
    // number. Opening, moving and closing one therefore produces the same window-server events as
    // any other window.
    struct ProbePanels final : ProbePanelInterface {
        SimulatedDesktop* d;
        explicit ProbePanels(SimulatedDesktop* desktop) : d(desktop) {}
        ProbePanelID createPanel(const ProbePanelOptions& options) override {
            d->record("createPanel " + options.title);
            std::int32_t pid;
            {
                // The lock covers only the pid; openWindow below takes it again.
                std::lock_guard lock(d->mutex_);
                pid = d->ownPid_;
            }
            Window window;
            window.pid = pid;
            window.title = options.title;
            window.frame = options.contentRect;
            // Hides the panel from the accessibility side: it is in no AXWindows list and its
            // opening posts no AXWindowCreated.
            window.accessible = false;
            return d->openWindow(window);
        }
        std::uint32_t windowNumber(ProbePanelID panel) override { return static_cast<std::uint32_t>(panel); }
        void orderFrontRegardless(ProbePanelID panel) override {
            d->record("orderFrontRegardless panel=" + std::to_string(panel));
            std::lock_guard lock(d->mutex_);
            // Only the event is produced, and only for a subscribed window; the stacking order
            // stays as it is.
            d->emitWindowLocked(Raw::orderedIn, static_cast<std::uint32_t>(panel));
        }
        void setFrameOrigin(ProbePanelID panel, double x, double y) override {
            d->record("setFrameOrigin panel=" + std::to_string(panel));
            auto window = d->window(static_cast<std::uint32_t>(panel));
            // After the panel is closed, moving or resizing it does nothing.
            if (!window) return;
            // The size is carried over from the current frame, so at most the moved event is
            // emitted; setContentSize keeps the origin the same way.
            d->move(window->number, WindowFrame{x, y, window->frame.width, window->frame.height});
        }
        void setContentSize(ProbePanelID panel, double width, double height) override {
            d->record("setContentSize panel=" + std::to_string(panel));
            auto window = d->window(static_cast<std::uint32_t>(panel));
            if (!window) return;
            d->move(window->number, WindowFrame{window->frame.x, window->frame.y, width, height});
        }
        void orderOut(ProbePanelID panel) override {
            d->record("orderOut panel=" + std::to_string(panel));
            std::lock_guard lock(d->mutex_);
            // The panel stays in the window list until close; only the event says that it was
            // ordered out.
            d->emitWindowLocked(Raw::orderedOut, static_cast<std::uint32_t>(panel));
        }
        void close(ProbePanelID panel) override {
            d->record("closePanel panel=" + std::to_string(panel));
            d->closeWindow(static_cast<std::uint32_t>(panel));
        }
    };

    // The loader is given the address of the frontProcess member beside it, so the Facets object
    // must not be copied or moved.
    explicit Facets(SimulatedDesktop* d)
        : accessibility(d), windowServer(d), windowServerLoader(d), frontProcess(d), frontProcessLoader(d, &frontProcess), workspace(d),
          displays(d), windowList(d), ownApplication(d), session(d), pointer(d), probePanels(d) {}

    Accessibility accessibility;
    WindowServer windowServer;
    WindowServerLoaderFacet windowServerLoader;
    FrontProcess frontProcess;
    FrontProcessLoaderFacet frontProcessLoader;
    Workspace workspace;
    Displays displays;
    WindowList windowList;
    OwnApplication ownApplication;
    Session session;
    Pointer pointer;
    ProbePanels probePanels;
};

WindowServerLoad SimulatedDesktop::Facets::WindowServerLoaderFacet::load() {
    d->record("loadWindowServer");
    std::lock_guard lock(d->mutex_);
    WindowServerLoad result;
    result.systemMajorVersion = d->systemMajorVersion_;
    // This list is fixed, while the version itself is set by the test; a version outside it, such
    // as 13, therefore counts as unproven.
    result.versionsWithProvenEvents = {14, 15, 26};
    result.missingNames = d->missingWindowServerNames_;
    // A single missing name leaves the interface empty, and the names tell the caller why. The
    // pointer set below shares ownership of the desktop.
    if (result.missingNames.empty())
        result.interface = std::shared_ptr<WindowServerInterface>(d->shared_from_this(), &d->facets_->windowServer);
    return result;
}

// ---------------------------------------------------------------------------------------------------------

SimulatedDesktop::SimulatedDesktop(MainExecutor& executor) : executor_(executor), facets_(std::make_shared<Facets>(this)) {
    // Starts with one display and four spaces, the first of them current, so a window opened
    // without a space lands on space 1.
    displays_.push_back(Display{1, WindowFrame{0, 0, 1920, 1080}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1});
}

SimulatedDesktop::~SimulatedDesktop() = default;

SystemInterfaces SimulatedDesktop::interfaces() {
    // The desktop must already be owned by a shared pointer, or this throws. Each interface below
    // shares that ownership, so keeping any one of them keeps the desktop and the other facets
    // alive.
    auto self = shared_from_this();
    auto& f = *facets_;
    return SystemInterfaces{
        std::shared_ptr<AccessibilityInterface>(self, &f.accessibility),
        std::shared_ptr<WindowServerLoader>(self, &f.windowServerLoader),
        std::shared_ptr<FrontProcessLoader>(self, &f.frontProcessLoader),
        std::shared_ptr<WorkspaceInterface>(self, &f.workspace),
        std::shared_ptr<DisplayInterface>(self, &f.displays),
        std::shared_ptr<WindowListInterface>(self, &f.windowList),
        std::shared_ptr<OwnApplicationInterface>(self, &f.ownApplication),
        std::shared_ptr<SessionNotices>(self, &f.session),
        std::shared_ptr<PointerMonitorInterface>(self, &f.pointer),
        std::shared_ptr<ProbePanelInterface>(self, &f.probePanels),
        // The simulated applications state no icons.
        nullptr,
        // Choices are not told apart from focus changes here: any focus change may supersede an activation.
        nullptr,
    };
}

void SimulatedDesktop::record(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
}

std::vector<std::string> SimulatedDesktop::log() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so a test can read it while further calls are logged.
    return log_;
}

void SimulatedDesktop::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::optional<SimulatedFault> SimulatedDesktop::takeFault(const std::string& call, const std::string& argument,
                                                          std::optional<std::int32_t> pid, std::optional<std::uint64_t> element) {
    std::lock_guard lock(mutex_);
    // The first match in the order added wins. Two faults for the same call, each with times 1,
    // are therefore used one after the other.
    for (auto& fault : faults_) {
        // Zero means used up and a negative count never runs out: with times 2, the third call
        // finds no fault.
        if (fault.times == 0 || fault.call != call) continue;
        if (!fault.argument.empty() && fault.argument != argument) continue;
        // A fault that names a process does not match a call that passes none; the element test
        // below works the same way.
        if (fault.processIdentifier && fault.processIdentifier != pid) continue;
        if (fault.element && fault.element != element) continue;
        if (fault.times > 0) --fault.times;
        // Returned as a copy, because the caller uses it after the lock is released.
        return fault;
    }
    return std::nullopt;
}

void SimulatedDesktop::applyStructuralFault(const SimulatedFault& fault) {
    // The element names the window to change, so a fault without one leaves the desktop alone.
    if (!fault.element) return;
    const auto number = static_cast<std::uint32_t>(*fault.element);
    std::lock_guard lock(mutex_);
    auto found = windows_.find(number);
    if (found == windows_.end()) return;
    // The owner changes before the window is destroyed, so with both set the closing is announced
    // to the new owner's observers.
    if (fault.newOwner) found->second.window.pid = *fault.newOwner;
    if (fault.destroysWindow) closeWindowLocked(number);
}

void SimulatedDesktop::addFault(SimulatedFault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void SimulatedDesktop::addNotificationFault(SimulatedNotificationFault fault) {
    std::lock_guard lock(mutex_);
    notificationFaults_.push_back(fault);
}

void SimulatedDesktop::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    // Notifications already queued keep what a fault did to them, such as a delay or a cut
    // payload.
    notificationFaults_.clear();
}

void SimulatedDesktop::emitLocked(std::uint32_t number, std::vector<std::uint8_t> bytes) {
    // Checked first, so an unregistered event neither enters the queue nor uses up a fault.
    if (!registeredNotifications_.count(number)) return;
    Notification notification{number, std::move(bytes), false, executor_.clock().now(), 0};
    int copies = 1;
    bool reordered = false;
    // Only the first matching fault applies. A fault without a notification number matches every
    // event.
    for (auto& fault : notificationFaults_) {
        if (fault.times == 0 || (fault.notification && *fault.notification != number)) continue;
        // Counted down even when the event is then dropped, so a drop with times 1 loses exactly
        // one event.
        if (fault.times > 0) --fault.times;
        using Kind = SimulatedNotificationFault::Kind;
        switch (fault.kind) {
            case Kind::dropped: return;
            case Kind::duplicated: copies = 2; break;
            // The delay is added to the present time, so the event waits until the clock has moved
            // that far.
            case Kind::late: notification.due += fault.delay; break;
            case Kind::reordered: reordered = true; break;
            case Kind::malformed:
                // An empty payload cannot be shortened, so it becomes a null pointer; otherwise
                // the last byte goes, turning 4 bytes into 3 or 12 into 11.
                if (notification.bytes.empty()) notification.nullData = true;
                else notification.bytes.pop_back();
                break;
        }
        // Ends the loop over the faults; the breaks above only leave the switch.
        break;
    }
    // Orders are spaced by two so that a reordered notification can slip behind the next one.
    notificationOrder_ += 2;
    // If the counter reaches 6, a reordered event gets 9. The next one gets 8 and overtakes it,
    // and the one after gets 10 and stays behind. This shows only between events due at the same
    // time, since the due time is compared first.
    notification.order = notificationOrder_ + (reordered ? 3 : 0);
    // Both copies have the same due time and order, so the stable sort keeps them together.
    for (int i = 0; i < copies; ++i) notifications_.push_back(notification);
}

// The subscription is tested when the event is made, not when it is delivered, so subscribing
// later does not bring back earlier events.
void SimulatedDesktop::emitWindowLocked(std::uint32_t number, std::uint32_t window) {
    // Per-window notifications come only for subscribed windows; creation and focus come for every window.
    if (number != Raw::created && number != Raw::focused && !subscribedWindows_.count(window)) return;
    emitLocked(number, windowPayload(window));
}

// Tells a test how far the clock must advance before deliverNotifications has something to hand
// over; empty when nothing is queued.
std::optional<TimeInterval> SimulatedDesktop::nextNotificationTime() const {
    std::lock_guard lock(mutex_);
    std::optional<TimeInterval> next;
    for (const auto& notification : notifications_)
        if (!next || notification.due < *next) next = notification.due;
    return next;
}

std::size_t SimulatedDesktop::deliverNotifications() {
    std::vector<Notification> due;
    WindowServerNotificationSink sink;
    {
        // The lock covers only taking the events and the sink. The sink runs without it, so it can
        // call back into the desktop.
        std::lock_guard lock(mutex_);
        const TimeInterval now = executor_.clock().now();
        for (auto it = notifications_.begin(); it != notifications_.end();) {
            // Later events stay queued. Ones emitted by the sink during delivery also wait, for
            // the next call.
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = notifications_.erase(it);
            } else {
                ++it;
            }
        }
        sink = sink_;
    }
    // Earlier due time first, then the order number: (due 5, order 9) comes before (due 6, order
    // 8).
    std::stable_sort(due.begin(), due.end(), [](const Notification& a, const Notification& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (const auto& notification : due) {
        // With no sink set, the events are discarded but still counted in the result.
        if (!sink) continue;
        const void* data = notification.nullData ? nullptr : notification.bytes.data();
        // A null payload is announced with length 4, so the receiver has to check the pointer and
        // cannot rely on the length.
        sink(notification.number, data, notification.nullData ? 4 : static_cast<std::ptrdiff_t>(notification.bytes.size()), connectionNumber);
    }
    return due.size();
}

// One space per display, in ascending order; openWindow takes the smallest as its default.
std::set<std::uint64_t> SimulatedDesktop::currentSpacesLocked() const {
    std::set<std::uint64_t> current;
    for (const auto& display : displays_) current.insert(display.currentSpace);
    return current;
}

bool SimulatedDesktop::isOnScreenLocked(const WindowState& state) const {
    const auto& window = state.window;
    auto process = processes_.find(window.pid);
    // A process without a record counts as not hidden, so its windows can still be on screen.
    if (window.minimized || (process != processes_.end() && process->second.hidden)) return false;
    // One shared space is enough, so a window on several spaces is on screen when any of them is
    // current.
    for (auto space : currentSpacesLocked())
        if (window.spaces.count(space)) return true;
    return false;
}

std::optional<RunningApplicationInfo> SimulatedDesktop::applicationInfoLocked(std::int32_t pid) const {
    auto found = processes_.find(pid);
    // Only an unknown pid gives nothing. A terminated process is still described, which its
    // termination notice needs.
    if (found == processes_.end()) return std::nullopt;
    const auto& process = found->second;
    RunningApplicationInfo info;
    info.processIdentifier = pid;
    // An empty identifier is reported as missing, not as an empty string.
    if (!process.bundleIdentifier.empty()) info.bundleIdentifier = process.bundleIdentifier;
    info.localizedName = process.localizedName;
    info.bundleURL = process.bundleURL;
    info.activationPolicy = process.policy;
    info.isHidden = process.hidden;
    info.isActive = frontmost_ == pid;
    info.isTerminated = process.terminated;
    info.launchDate = process.launchDate;
    return info;
}

void SimulatedDesktop::postRegistrationLocked(ObservationToken token, std::optional<RunningApplicationInfo> application) {
    // The handler is looked up when the work runs, so a registration removed meanwhile hears nothing.
    std::weak_ptr<SimulatedDesktop> weak = weak_from_this();
    // The application info is captured by value and shows the state when the notice was posted,
    // even if the process changes before the handler runs.
    executor_.post([weak, token, application] {
        auto desktop = weak.lock();
        if (!desktop) return;
        std::function<void(const std::optional<RunningApplicationInfo>&)> handler;
        {
            std::lock_guard lock(desktop->mutex_);
            auto found = desktop->registrations_.find(token);
            if (found == desktop->registrations_.end()) return;
            // Copied out and called after the lock ends, so the handler may use the desktop or
            // remove its own registration.
            handler = found->second.handler;
        }
        handler(application);
    });
}

void SimulatedDesktop::postWorkspaceLocked(WorkspaceNotice notice, std::optional<RunningApplicationInfo> application) {
    for (const auto& [token, registration] : registrations_) {
        // Display and session registrations have no workspace notice, so they never equal the one
        // posted.
        if (registration.workspace != notice) continue;
        postRegistrationLocked(token, application);
    }
}

void SimulatedDesktop::notifyObserversLocked(std::int32_t pid, const AXElement& element, const std::string& notification) {
    for (const auto& [id, observer] : observers_) {
        // The observer must belong to the process and hold this exact triple, so registering on
        // one window does not bring news of another.
        if (observer->pid != pid || !observer->registrations.count({element.processIdentifier, element.identifier, notification})) continue;
        std::weak_ptr<SimulatedDesktop> weak = weak_from_this();
        executor_.post([weak, id = id, element, notification] {
            auto desktop = weak.lock();
            if (!desktop) return;
            AXObserverCallback callback;
            {
                std::lock_guard lock(desktop->mutex_);
                auto found = desktop->observers_.find(id);
                // Run-loop membership counts when the work runs, not when the event happened: an
                // observer removed meanwhile hears nothing, and one added meanwhile does.
                if (found == desktop->observers_.end() || !found->second->inRunLoop) return;
                callback = found->second->callback;
            }
            callback(id, element, notification);
        });
    }
}

std::int32_t SimulatedDesktop::launch(Process process) {
    std::lock_guard lock(mutex_);
    // A test that gives no launch date gets the clock's present date.
    if (!process.launchDate) process.launchDate = executor_.clock().date();
    // Reusing a pid without moving the clock would give two processes the same pid and date. The
    // new one is dated a second later, D + 1 after D, so the pair still tells them apart.
    if (auto found = processes_.find(process.pid); found != processes_.end() && found->second.launchDate == process.launchDate)
        process.launchDate = process.launchDate->addingTimeInterval(1);
    process.terminated = false;
    const auto pid = process.pid;
    // Replaces any earlier record of the pid, including a terminated one.
    processes_[pid] = std::move(process);
    // Comes after the record is stored, because the info is read from the map.
    postWorkspaceLocked(WorkspaceNotice::didLaunchApplication, applicationInfoLocked(pid));
    return pid;
}

void SimulatedDesktop::terminate(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    auto found = processes_.find(pid);
    if (found == processes_.end()) return;
    // Numbers are collected first, since closing a window erases it from the map being walked.
    std::vector<std::uint32_t> owned;
    for (const auto& [number, state] : windows_)
        if (state.window.pid == pid) owned.push_back(number);
    for (auto number : owned) closeWindowLocked(number);
    // The record is kept and marked, so late effects and the notice below can still look it up.
    found->second.terminated = true;
    if (frontmost_ == pid) frontmost_.reset();
    postWorkspaceLocked(WorkspaceNotice::didTerminateApplication, applicationInfoLocked(pid));
    // Destroyed callbacks posted while the windows closed look up their observer when they run,
    // and it is gone by then. The process's end is therefore heard through the workspace notice
    // and the window-server events only.
    for (auto it = observers_.begin(); it != observers_.end();) it = it->second->pid == pid ? observers_.erase(it) : std::next(it);
}

std::uint32_t SimulatedDesktop::openWindow(Window window) {
    std::lock_guard lock(mutex_);
    // Number 0 asks for the next free one.
    if (window.number == 0) window.number = nextWindowNumber_++;
    // Keeps the counter above numbers a test picks itself: after an explicit 40, the next
    // automatic number is at least 41.
    nextWindowNumber_ = std::max(nextWindowNumber_, window.number + 1);
    // Takes the smallest current space, so at least one display must exist.
    if (window.spaces.empty()) window.spaces = {*currentSpacesLocked().begin()};
    // These are copied out because the window is moved into the map below.
    const auto number = window.number;
    const auto pid = window.pid;
    const bool accessible = window.accessible;
    // A new window has neither focus nor main status, although it goes to the front of the
    // stacking order; focusing it is a separate step.
    windows_[number] = WindowState{std::move(window), false, false};
    stacking_.insert(stacking_.begin(), number);
    emitWindowLocked(Raw::created, number);
    // A window that is not accessible is announced by the window server alone.
    if (accessible) notifyObserversLocked(pid, AXElement::application(pid), "AXWindowCreated");
    return number;
}

void SimulatedDesktop::closeWindowLocked(std::uint32_t number) {
    auto found = windows_.find(number);
    if (found == windows_.end()) return;
    // Read before the erase below, which invalidates found.
    const auto pid = found->second.window.pid;
    // The subscription is left as it is, so the number stays subscribed until the next request
    // replaces the list.
    emitWindowLocked(Raw::destroyed, number);
    notifyObserversLocked(pid, AXElement{pid, number}, "AXUIElementDestroyed");
    windows_.erase(found);
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), number), stacking_.end());
}

void SimulatedDesktop::closeWindow(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    closeWindowLocked(number);
}

void SimulatedDesktop::retitle(std::uint32_t number, const std::string& title) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(number);
    if (found == windows_.end()) return;
    found->second.window.title = title;
    // Only accessibility observers hear of a new title; no window-server event is emitted for it.
    notifyObserversLocked(found->second.window.pid, AXElement{found->second.window.pid, number}, "AXTitleChanged");
}

void SimulatedDesktop::move(std::uint32_t number, const WindowFrame& frame) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(number);
    if (found == windows_.end()) return;
    auto& current = found->second.window.frame;
    // Both comparisons must come before the frame is overwritten, because current refers to the
    // stored one.
    const bool moved = current.x != frame.x || current.y != frame.y;
    const bool resized = current.width != frame.width || current.height != frame.height;
    current = frame;
    // A change of origin and size gives both events, moved first; an equal frame gives none.
    if (moved) emitWindowLocked(Raw::moved, number);
    if (resized) emitWindowLocked(Raw::resized, number);
}

void SimulatedDesktop::setMinimized(std::uint32_t number, bool minimized) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(number);
    // An unchanged state is not announced, so repeated calls give one event.
    if (found == windows_.end() || found->second.window.minimized == minimized) return;
    found->second.window.minimized = minimized;
    // Minimizing is reported as ordered out and restoring as ordered in.
    emitWindowLocked(minimized ? Raw::orderedOut : Raw::orderedIn, number);
}

void SimulatedDesktop::moveToSpace(std::uint32_t number, std::uint64_t space) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(number);
    if (found == windows_.end()) return;
    // Tested here because the membership payload goes straight to emitLocked, past the
    // subscription test in emitWindowLocked.
    const bool subscribed = subscribedWindows_.count(number) > 0;
    // From spaces 1 and 2 to 2, only the removal from 1 is announced. From 1 to 3, the removal
    // from 1 comes first and then the addition to 3.
    for (auto old : found->second.window.spaces)
        if (old != space && subscribed) emitLocked(Raw::removedFromSpace, membershipPayload(old, number));
    // Has to be worked out before the old spaces are replaced.
    const bool added = !found->second.window.spaces.count(space);
    found->second.window.spaces = {space};
    if (added && subscribed) emitLocked(Raw::addedToSpace, membershipPayload(space, number));
}

void SimulatedDesktop::focusLocked(std::uint32_t number) {
    // Throws for an unknown window, so callers make sure that it exists first.
    auto& state = windows_.at(number);
    const auto pid = state.window.pid;
    // Focus and main move together and only within the process; windows of other processes keep
    // their flags.
    for (auto& [other, otherState] : windows_) {
        if (otherState.window.pid != pid) continue;
        otherState.focused = other == number;
        otherState.main = other == number;
    }
    // Restores a minimized window silently, without the ordered-in event that setMinimized would
    // give.
    state.window.minimized = false;
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), number), stacking_.end());
    stacking_.insert(stacking_.begin(), number);
    // Moving between two windows of the frontmost process posts no activation notice.
    if (frontmost_ != pid) {
        frontmost_ = pid;
        if (processes_.count(pid)) processes_.at(pid).hidden = false;
        // Posted after the changes above, so the info describes the application as active and no
        // longer hidden.
        postWorkspaceLocked(WorkspaceNotice::didActivateApplication, applicationInfoLocked(pid));
    }
    // Emitted on each call, also when the window already had focus, and needs no per-window
    // subscription.
    emitWindowLocked(Raw::focused, number);
}

void SimulatedDesktop::focus(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    if (windows_.count(number)) focusLocked(number);
}

void SimulatedDesktop::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void SimulatedDesktop::setDisplays(std::vector<Display> displays, std::uint32_t mainDisplay) {
    std::lock_guard lock(mutex_);
    // Windows keep their spaces, so one whose spaces are on no new display is no longer on screen.
    displays_ = std::move(displays);
    mainDisplay_ = mainDisplay;
    for (const auto& [token, registration] : registrations_) {
        if (!registration.display) continue;
        // The display handlers run later from the executor and by then read the new arrangement.
        postRegistrationLocked(token, std::nullopt);
    }
}

void SimulatedDesktop::switchToSpace(std::uint64_t space) {
    std::lock_guard lock(mutex_);
    for (auto& display : displays_)
        for (const auto& candidate : display.spaces)
            if (candidate.id == space) display.currentSpace = space;
    // Both events have an empty payload, so a malformed fault turns it into a null pointer.
    emitLocked(Raw::spaceCurrentChanged, {});
    emitLocked(Raw::activeSpaceChanged, {});
}

void SimulatedDesktop::setSystemMajorVersion(int version) {
    std::lock_guard lock(mutex_);
    systemMajorVersion_ = version;
}

void SimulatedDesktop::setWindowServerMissingNames(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    // Any name in the list makes later loads return no interface; an interface already handed out
    // goes on working.
    missingWindowServerNames_ = std::move(names);
}

void SimulatedDesktop::setFrontProcessAvailable(bool available) {
    std::lock_guard lock(mutex_);
    frontProcessAvailable_ = available;
}

void SimulatedDesktop::setOwnProcessIdentifier(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    // Panels take the pid when they are created, so it should be set before the first one is made.
    ownPid_ = pid;
}

void SimulatedDesktop::postSessionNotice(SessionNotice notice) {
    std::lock_guard lock(mutex_);
    for (const auto& [token, registration] : registrations_) {
        // Registrations of the other kinds have no session notice, so they never match.
        if (registration.session != notice) continue;
        postRegistrationLocked(token, std::nullopt);
    }
}

void SimulatedDesktop::mouseDown(MouseButton button, TimeInterval timestamp, bool onOwnWindow) {
    // Global monitors hear only clicks that go to other applications, so a click on an own window
    // reaches none of them.
    if (onOwnWindow) return;
    std::lock_guard lock(mutex_);
    for (const auto& [token, handler] : pointerMonitors_) {
        std::weak_ptr<SimulatedDesktop> weak = weak_from_this();
        executor_.post([weak, token = token, button, timestamp] {
            auto desktop = weak.lock();
            if (!desktop) return;
            std::function<void(MouseButton, TimeInterval)> call;
            {
                std::lock_guard inner(desktop->mutex_);
                // Looked up by token when the work runs, so a monitor removed after the click is
                // not called.
                auto found = desktop->pointerMonitors_.find(token);
                if (found == desktop->pointerMonitors_.end()) return;
                call = found->second;
            }
            // Called with the lock released, so the handler may remove its monitor or change the
            // desktop.
            call(button, timestamp);
        });
    }
}

std::optional<std::int32_t> SimulatedDesktop::frontmostProcess() const {
    std::lock_guard lock(mutex_);
    return frontmost_;
}

std::optional<std::uint32_t> SimulatedDesktop::focusedWindow(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    // Reads the flag within the process, so it answers for an application in the background too,
    // and for a focused window that was minimized later.
    for (const auto& [number, state] : windows_)
        if (state.window.pid == pid && state.focused) return number;
    return std::nullopt;
}

bool SimulatedDesktop::hasWindow(std::uint32_t number) const {
    std::lock_guard lock(mutex_);
    return windows_.count(number) > 0;
}

std::optional<SimulatedDesktop::Window> SimulatedDesktop::window(std::uint32_t number) const {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(number);
    if (found == windows_.end()) return std::nullopt;
    // A copy, so changing it does not affect the desktop; setFrameOrigin relies on this to build a
    // new frame without the lock.
    return found->second.window;
}

std::vector<std::uint32_t> SimulatedDesktop::stackingOrder() const {
    std::lock_guard lock(mutex_);
    // The first number is the window in front.
    return stacking_;
}

}  // namespace vindrel::test_support
