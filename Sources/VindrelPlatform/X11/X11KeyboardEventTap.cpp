#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"

#include <xcb/xinput.h>
// The XKB header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11Connection.hpp"
#include "VindrelPlatform/X11/X11HeldModifierKeys.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"
#include "VindrelPlatform/X11/X11KeyCodeTable.hpp"
#include "VindrelPlatform/X11/X11KeyboardGrab.hpp"
#include "VindrelPlatform/X11/X11KeyboardGrabPlan.hpp"
#include "VindrelPlatform/X11/X11ModifierMapping.hpp"

namespace vindrel::x11 {

class X11KeyboardEventTapHandle;

namespace {

namespace Flags = KeyboardModifierFlags;

using Combination = std::pair<std::uint32_t, std::uint32_t>;

void selectRawKeys(xcb_connection_t* connection, xcb_window_t root, bool on) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           on ? static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
}

// XKB's base modifiers as event flags; the core pointer state where XKB does not answer.
std::uint64_t sessionFlags(xcb_connection_t* connection, const X11ModifierMapping& mapping) {
    if (auto state = reply(xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr)))
        return mapping.flags(state->baseMods);
    if (auto pointer = reply(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, rootOf(connection)), nullptr)))
        return mapping.flags(static_cast<std::uint16_t>(pointer->mask & 0xff));
    return 0;
}

bool useXkb(xcb_connection_t* connection) {
    auto use = reply(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    return use && use->supported;
}

// The tap whose hold last took the whole keyboard: a panel of ours that wants it asks that one to hand it over.
std::mutex holderMutex;
std::weak_ptr<X11KeyboardEventTapHandle> holder;

}  // namespace

struct X11KeyboardEventTap::Shared {
    Shared(std::string displayName, const Clock& timeSource) : display(std::move(displayName)), clock(timeSource) {}
    ~Shared() {
        if (query) xcb_disconnect(query);
    }

    const std::string display;
    const Clock& clock;
    const Logger logger{"GlobalKeyboardRouter"};

    std::mutex mutex;
    KeyboardCaptureRequest request;
    std::set<Combination> refused;
    bool secureInput = false;
    X11ServerTimeConverter converter;
    std::weak_ptr<X11KeyboardEventTapHandle> live;
    std::atomic<std::uint32_t> lastKeyTime{0};

    // For the session's modifiers asked from any thread but a tap's own: no thread reads its events.
    std::mutex queryMutex;
    xcb_connection_t* query = nullptr;
};

// One tap: its connection, its grabs and the thread that runs it.
class X11KeyboardEventTapHandle final : public KeyboardEventTapHandle,
                                        public std::enable_shared_from_this<X11KeyboardEventTapHandle> {
public:
    X11KeyboardEventTapHandle(std::shared_ptr<X11KeyboardEventTap::Shared> shared, KeyboardTapCallback callback,
                              xcb_connection_t* connection, int wakeFd)
        : shared_(std::move(shared)), callback_(std::move(callback)), connection_(connection), wakeFd_(wakeFd),
          root_(rootOf(connection)) {}

    ~X11KeyboardEventTapHandle() override {
        for (auto* event : queued_) std::free(event);
        close(wakeFd_);
        xcb_disconnect(connection_);
    }

    // On the creating thread, before anyone else sees the handle.
    void prepare() {
        inputOpcode_ = inputExtension(connection_);
        if (!inputOpcode_) shared_->logger.error("XInput 2.2 is unavailable: modifier releases are seen only under our grabs");
        if (useXkb(connection_)) {
            xkbEventBase_ = xcb_get_extension_data(connection_, &xcb_xkb_id)->first_event;
            const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
            const std::uint16_t parts = 0xff;
            xcb_xkb_select_events(connection_, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
        }
        // Asked now, so handing a key to the program that grabbed it waits on nothing.
        xcb_prefetch_extension_data(connection_, &xcb_test_id);
        const auto time = freshServerTime(connection_, root_);
        converter_ = time ? X11ServerTimeConverter::calibrated(*time, shared_->clock.now()) : X11ServerTimeConverter{};
        if (converter_.isRemote())
            shared_->logger.notice("X server clock differs from ours by " + std::to_string(converter_.offsetMilliseconds()) +
                                   " ms; event times are mapped by that offset");
        loadMapping();
    }

    X11ServerTimeConverter converter() const { return converter_; }

    bool isValid() const override { return valid_.load() && !xcb_connection_has_error(connection_); }
    bool isEnabled() const override { return enabled_.load() && isValid(); }

    void setEnabled(bool enabled) override {
        {
            std::lock_guard sync(syncMutex_);
            if (!isValid()) {
                enabled_ = false;
                return;
            }
            if (enabled) {
                if (inputOpcode_) selectRawKeys(connection_, root_, true);
                syncGrabs();
                enabled_ = !xcb_connection_has_error(connection_);
                reseed_ = true;
            } else {
                release();
            }
        }
        wake();
    }

    void run() override {
        runningThread_ = std::this_thread::get_id();
        {
            std::lock_guard sync(syncMutex_);
            loopRunning_ = true;
        }
        const int fd = xcb_get_file_descriptor(connection_);
        while (!stopped_.load()) {
            processEvents();
            if (stopped_.load() || xcb_connection_has_error(connection_)) break;
            pollfd entries[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            // A refused hold's grab is asked for again every few milliseconds.
            const int timeout = holdGrab_.load() == HoldGrab::retrying || pendingHandOver_ != XCB_NONE
                                    ? static_cast<int>(X11KeyboardGrab::retryInterval * 1000)
                                    : (queued_.empty() ? -1 : 0);
            if (poll(entries, 2, timeout) < 0 && errno != EINTR) break;
            if (entries[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto got = read(wakeFd_, &count, sizeof count);
            }
        }
        // A broken connection ends the loop; the owner sees an invalid tap and recovers.
        if (xcb_connection_has_error(connection_)) valid_ = false;
        // From here on no thread reads the connection: another thread gives the hold's grab back itself.
        std::lock_guard sync(syncMutex_);
        loopRunning_ = false;
        if (holdReleaseRequested_.exchange(false)) releaseHoldGrab(false);
    }

    void stop() override {
        stopped_ = true;
        wake();
    }

    void invalidate() override {
        {
            std::lock_guard sync(syncMutex_);
            if (valid_.exchange(false) && !xcb_connection_has_error(connection_)) release();
            enabled_ = false;
        }
        wake();
    }

    bool isTapThread() const { return runningThread_.load() == std::this_thread::get_id(); }

    // Whether the tap holds the whole keyboard for a hold now.
    bool holdsKeyboard() const { return holdGrab_.load() == HoldGrab::held; }

    // From any thread: a panel of ours wants the keyboard the hold's grab holds; the tap's thread hands it over.
    void requestHandOver(xcb_window_t window) {
        handOverTo_ = window;
        wake();
    }

    // Requests sent on the tap's connection so far: a no-op's sequence number, less the no-ops asked for this.
    std::uint32_t requestsSent() {
        const std::uint32_t sequence = xcb_no_operation(connection_).sequence;
        return sequence - ++countingRequests_;
    }

    // From setCapture: the tap's thread brings the grabs in line with the request at its next turn, so the
    // caller never waits on a round trip, nor on the lock a sync in progress holds.
    void resyncOnTapThread() {
        syncRequested_ = true;
        wake();
    }

    // From setCapture on any thread: brings the grabs in line with the owner's request. Asked inside the tap's
    // own callback for a press, by a caller that may wait for the thaw, it is done once the callback has
    // returned, before the keyboard thaws: the press reaches its owner without waiting for the grabs, and no
    // key typed after it arrives before they are in place.
    void resync(bool mayWaitForThaw) {
        if (mayWaitForThaw && inPressCallback_ && isTapThread()) {
            syncBeforeThaw_ = true;
            return;
        }
        syncGrabsIfEnabled();
        wake();
    }

    // The tap's thread alone asks on the tap's connection: it is the one reader of that connection's events.
    std::uint64_t sessionModifierFlags() {
        const auto flags = sessionFlags(connection_, *mapping());
        noteSessionFlags(flags);
        return flags;
    }

    std::shared_ptr<const X11ModifierMapping> mapping() {
        std::lock_guard state(stateMutex_);
        return mapping_;
    }

    // The owner's view of the modifiers is seeded with what it was last answered.
    void noteSessionFlags(std::uint64_t flags) {
        reportedFlags_ = flags & (Flags::shift | Flags::control | Flags::option | Flags::command);
    }

private:
    // Under syncMutex_ (or before the handle is shared).
    void loadMapping() {
        auto mapping = std::make_shared<const X11ModifierMapping>(X11ModifierMapping::read(connection_));
        auto keys = std::make_shared<const X11KeyCodeTable>(X11KeyCodeTable::read(connection_));
        std::lock_guard state(stateMutex_);
        mapping_ = std::move(mapping);
        keys_ = std::move(keys);
    }

    // Under syncMutex_: ungrabs everything of ours and stops the raw events.
    void release() {
        releaseHoldGrab(false);
        xcb_ungrab_key(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        if (inputOpcode_) selectRawKeys(connection_, root_, false);
        xcb_flush(connection_);
        applied_.clear();
        enabled_ = false;
        std::lock_guard state(stateMutex_);
        plan_ = std::make_shared<const X11KeyboardGrabPlan>();
    }

    // Under syncMutex_: grabs what the plan adds (and what was refused before), ungrabs what it drops.
    void syncGrabs() {
        KeyboardCaptureRequest request;
        std::shared_ptr<const X11ModifierMapping> mapping;
        std::shared_ptr<const X11KeyCodeTable> keys;
        {
            std::lock_guard guard(shared_->mutex);
            request = shared_->request;
        }
        {
            std::lock_guard state(stateMutex_);
            mapping = mapping_;
            keys = keys_;
        }
        // The keys of a hold that takes typing come through one grab of the whole keyboard (whatever is typed into
        // it is the search's); a grab refused for good falls back on a grab of each of them. A hold that takes no
        // typing grabs its few keys one by one: every other key, and any other program's shortcut, goes on as
        // without it (a key handed on from a grab on the root would skip every other grab there). Keys the hold
        // still asks for once typing is no longer asked for (while its switch completes) are grabbed one by one too,
        // so a key typed meanwhile reaches its window.
        const bool holdKeys = !request.keyDowns.empty() || !request.interceptedKeys.empty();
        if (!holdKeys) holdModifiersUp_ = false;
        const bool holdUnderWay = !request.interceptedKeys.empty();
        if (!holdUnderWay) releaseHoldGrab(true);
        else if (holdGrab_.load() == HoldGrab::released) holdGrab_ = HoldGrab::held;
        else if (holdGrab_.load() == HoldGrab::none || holdGrab_.load() == HoldGrab::retrying) takeHoldGrab();
        // Given back once the keys it delivered are answered; the grabs are brought in line then.
        if (holdGrab_.load() == HoldGrab::released) return;
        KeyboardCaptureRequest passive = request;
        if (holdGrab_.load() == HoldGrab::held || holdGrab_.load() == HoldGrab::handedOver) {
            passive.keyDowns.clear();
            passive.interceptedKeys.clear();
            passive.interceptedModifiers.clear();
        }
        const int locks = locks_.load();
        auto plan = std::make_shared<const X11KeyboardGrabPlan>(X11KeyboardGrabPlan::make(
            passive, *keys, *mapping, locks < 0 ? std::nullopt : std::optional(static_cast<std::uint16_t>(locks))));
        auto routing = passive == request ? plan
                                          : std::make_shared<const X11KeyboardGrabPlan>(X11KeyboardGrabPlan::make(request, *keys, *mapping));

        const auto dropping = static_cast<std::size_t>(std::count_if(applied_.begin(), applied_.end(), [&](const auto& applied) {
            return plan->find(applied.first.first, applied.first.second) == nullptr;
        }));
        if (dropping > 2 * (applied_.size() - dropping)) {
            // The end of a hold drops hundreds of typing grabs, and the server searches every grab on the root
            // for each one it drops, while the activation waits behind them: one request drops them all, and
            // the few kept are taken again below.
            xcb_ungrab_key(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
            applied_.clear();
        }
        for (auto it = applied_.begin(); it != applied_.end();) {
            if (plan->find(it->first.first, it->first.second)) {
                ++it;
                continue;
            }
            xcb_ungrab_key(connection_, it->first.first, root_, it->first.second);
            it = applied_.erase(it);
        }
        std::vector<std::pair<std::size_t, xcb_void_cookie_t>> cookies;
        for (std::size_t index = 0; index < plan->grabs.size(); ++index) {
            const auto& grab = plan->grabs[index];
            auto found = applied_.find({grab.keyCode, grab.modifiers});
            if (found != applied_.end() && found->second == grab.synchronous) continue;
            cookies.emplace_back(index, xcb_grab_key_checked(connection_, 1, root_, grab.modifiers, grab.keyCode,
                                                             XCB_GRAB_MODE_ASYNC,
                                                             grab.synchronous ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC));
        }
        std::vector<bool> refusedGrabs(plan->grabs.size(), false);
        for (const auto& [index, cookie] : cookies) {
            const auto& grab = plan->grabs[index];
            if (auto error = reply(xcb_request_check(connection_, cookie))) {
                applied_.erase({grab.keyCode, grab.modifiers});
                refusedGrabs[index] = error->error_code == XCB_ACCESS;
            } else {
                applied_[{grab.keyCode, grab.modifiers}] = grab.synchronous;
            }
        }
        std::set<Combination> refused;
        for (const auto& hotKey : plan->hotKeys)
            for (auto index : hotKey.grabs)
                if (refusedGrabs[index]) refused.insert({hotKey.combination.keyCode, hotKey.combination.modifiers});
        std::vector<Combination> newlyRefused;
        {
            std::lock_guard guard(shared_->mutex);
            for (const auto& combination : refused)
                if (!shared_->refused.count(combination)) newlyRefused.push_back(combination);
            shared_->refused = refused;
        }
        for (const auto& [keyCode, modifiers] : newlyRefused)
            shared_->logger.error("Could not grab hotkey " + shortcutNaming().combinationText(keyCode, modifiers) +
                                  ": another program uses this combination");
        xcb_flush(connection_);
        std::lock_guard state(stateMutex_);
        plan_ = std::move(plan);
        routing_ = std::move(routing);
    }

    // Under syncMutex_: takes the whole keyboard for a hold, synchronously, so that a key the owner declines can be
    // handed on as if never grabbed. Refused while another client holds it: tried again at every turn of the tap's
    // thread (every few milliseconds) until the limit on the clock has passed, then given up for this hold.
    void takeHoldGrab() {
        // A press of a passive grab of ours that the tap has not read yet would be taken over by this grab, and, if
        // declined, handed on by no one: the loop's next turn answers it, then takes the grab. Inside a press's
        // callback the keyboard is frozen on that press, which this grab takes over.
        if (isTapThread() && !inPressCallback_ && !handlingPress_ && holdGrabDeferrals_ < 8 &&
            !xcb_connection_has_error(connection_) && keysAwaitingAnswer()) {
            ++holdGrabDeferrals_;
            syncRequested_ = true;
            wake();
            return;
        }
        holdGrabDeferrals_ = 0;
        const TimeInterval now = shared_->clock.now();
        if (holdGrab_.load() != HoldGrab::retrying) {
            holdGrabSince_ = now;
            holdGrabAttempts_ = 0;
            holdGrabRefusalLogged_ = false;
        }
        ++holdGrabAttempts_;
        const auto cookie =
            xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
        auto answer = reply(xcb_grab_keyboard_reply(connection_, cookie, nullptr));
        if (answer && answer->status == XCB_GRAB_STATUS_SUCCESS) {
            holdGrabFrom_ = cookie.sequence;
            holdGrab_ = HoldGrab::held;
            {
                std::lock_guard guard(holderMutex);
                holder = weak_from_this();
            }
            // The keyboard froze with the grab: the first key comes once asked for, and every later one once the
            // one before is answered.
            xcb_allow_events(connection_, XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(connection_);
            if (holdGrabRefusalLogged_)
                shared_->logger.notice("Took the keyboard for the hold after " + std::to_string(holdGrabAttempts_) + " tries");
            return;
        }
        if (!answer) {
            // The display went away, and every grab with it.
            holdGrab_ = HoldGrab::refused;
            return;
        }
        const std::string reason = X11KeyboardGrab::describeRefusal(answer->status);
        const std::string limit = std::to_string(static_cast<int>(X11KeyboardGrab::retryLimit * 1000)) + " ms";
        if (now - holdGrabSince_ >= X11KeyboardGrab::refusalWorthLogging - 1e-9 && !holdGrabRefusalLogged_) {
            holdGrabRefusalLogged_ = true;
            shared_->logger.notice("The keyboard is not free for the hold (" + reason + "); trying again for " + limit +
                                   ", its keys grabbed one by one meanwhile");
        }
        if (now - holdGrabSince_ > X11KeyboardGrab::retryLimit + 1e-9) {
            holdGrab_ = HoldGrab::refused;
            shared_->logger.error("Could not take the keyboard for the hold within " + limit + ": " + reason +
                                  "; its keys are grabbed one by one");
            return;
        }
        holdGrab_ = HoldGrab::retrying;
    }

    // Under syncMutex_: gives the keyboard back. The request goes out at once: a keyboard left grabbed locks the
    // user out. When `mayWait`, on the tap's thread, keys the grab delivered and the tap has not answered are
    // answered first (the loop's next turn does it, then comes back here): answered by no one, a declined key could
    // not be handed on. A tap turned off or invalidated never waits.
    void releaseHoldGrab(bool mayWait) {
        // The tap's thread alone reads the keys the grab delivered: given back from another thread, a key it has not
        // read yet would be handed on by the server and routed by the tap as well. Others ask it to.
        if (loopRunning_ && !isTapThread() &&
            (holdGrab_.load() == HoldGrab::held || holdGrab_.load() == HoldGrab::released)) {
            holdReleaseRequested_ = true;
            wake();
            return;
        }
        // Keys typed without a pause could keep it waiting: after a few turns it goes, handing on the key in hand.
        const bool waited = holdGrab_.load() == HoldGrab::released;
        if (mayWait && (holdGrab_.load() == HoldGrab::held || (waited && releaseWaits_ < 8)) && isTapThread() &&
            !xcb_connection_has_error(connection_) && keysAwaitingAnswer()) {
            releaseWaits_ = waited ? releaseWaits_ + 1 : 0;
            holdGrab_ = HoldGrab::released;
            syncRequested_ = true;
            wake();
            return;
        }
        const bool held = holdGrab_.load() == HoldGrab::held || holdGrab_.load() == HoldGrab::released;
        handOverTo_ = XCB_NONE;
        pendingHandOver_ = XCB_NONE;
        keptForHandOver_.reset();
        holdGrab_ = HoldGrab::none;
        replayed_.clear();
        if (held && !xcb_connection_has_error(connection_)) {
            // A key sent since the last answer goes on to where it would have gone, rather than nowhere; read after
            // this, it is left alone (handedOnAtRelease).
            releasedFrom_ = holdGrabFrom_.load();
            releasedUntil_ = xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME).sequence;
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            xcb_flush(connection_);
        }
    }

    // On the tap's thread, under syncMutex_: gives the hold's grab up to a panel of ours that takes the keyboard
    // itself (on the toolkit's connection, which cannot take it while we hold it). The panel gets the focus first,
    // in the same stream of requests, so the keys typed before its own grab is in place reach it, whether or not
    // the window manager would have focused it. A key the grab delivered that the tap has not answered yet is
    // handed on with the grab's end (to the panel, which has the focus by then) and left alone when the tap reads
    // it. A panel the window manager has not shown yet is waited for, looked at every few milliseconds, as long as
    // the panel keeps asking for the keyboard (X11KeyboardGrab::handOverLimit); a key the owner declines meanwhile waits, the keyboard frozen, and
    // goes to the panel with the grab's end.
    void handOver(xcb_window_t window) {
        if (holdGrab_.load() != HoldGrab::held || xcb_connection_has_error(connection_)) {
            pendingHandOver_ = XCB_NONE;
            return;
        }
        const TimeInterval now = shared_->clock.now();
        if (pendingHandOver_ != window) {
            pendingHandOver_ = window;
            pendingHandOverSince_ = now;
        }
        auto attributes =
            reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            if (attributes && now - pendingHandOverSince_ <= X11KeyboardGrab::handOverLimit + 1e-9) return;
            // Gone, or never shown: the kept key goes where it would have gone.
            pendingHandOver_ = XCB_NONE;
            if (const auto kept = std::exchange(keptForHandOver_, std::nullopt))
                answerUnderHoldGrabLocked(*kept, true, false);
            return;
        }
        pendingHandOver_ = XCB_NONE;
        keptForHandOver_.reset();
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        holdGrabUntil_ = xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME).sequence;
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        holdGrab_ = HoldGrab::handedOver;
        replayed_.clear();
    }

    // A key event the hold's grab delivered before it was handed over to a panel: the panel has it.
    bool handedOverAlready(const xcb_generic_event_t& event) const {
        return holdGrab_.load() == HoldGrab::handedOver &&
               static_cast<std::int32_t>(event.full_sequence - holdGrabFrom_.load()) >= 0 &&
               static_cast<std::int32_t>(event.full_sequence - holdGrabUntil_) < 0;
    }

    // A key event the hold's grab delivered and its release handed on unanswered: where it went has it. The tap's
    // thread only (a release elsewhere happens only once no thread reads the connection).
    bool handedOnAtRelease(const xcb_generic_event_t& event) const {
        return releasedUntil_ != 0 && static_cast<std::int32_t>(event.full_sequence - releasedFrom_) >= 0 &&
               static_cast<std::int32_t>(event.full_sequence - releasedUntil_) < 0;
    }

    // On the tap's thread: whether the server has sent key events the tap has not yet handled. A round trip
    // brings all it sent before into the queue, which the tap's thread reads from next.
    bool keysAwaitingAnswer() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (auto* event = xcb_poll_for_queued_event(connection_)) queued_.push_back(event);
        return std::any_of(queued_.begin(), queued_.end(), [](const xcb_generic_event_t* event) {
            const std::uint8_t type = event->response_type & 0x7f;
            return type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
        });
    }

    // Whether the key event came through the hold's grab of the whole keyboard (sent after the grab was taken).
    bool underHoldGrab(const xcb_generic_event_t& event) const {
        const HoldGrab grab = holdGrab_.load();
        return (grab == HoldGrab::held || grab == HoldGrab::released) &&
               static_cast<std::int32_t>(event.full_sequence - holdGrabFrom_.load()) >= 0;
    }

    // On the tap's thread: answers a key event the hold's grab delivered, so the keyboard sends the next. A key the
    // owner declined (and the release of one) is handed on to where it would have gone without the grab, which the
    // server does by ending the grab, at once sending on the keys typed behind it too: for the rest of the hold
    // its keys are grabbed one by one, as when the grab was refused.
    // `handOnRelease`: a release that ends the hold goes on too, as the end of the grab.
    void answerUnderHoldGrab(std::uint8_t keyCode, bool press, bool swallow, bool handOnRelease = false) {
        std::lock_guard sync(syncMutex_);
        // A panel of ours waits to be shown to take the keyboard over: a key the owner declines goes to it then.
        if (press && !swallow && pendingHandOver_ != XCB_NONE && holdGrab_.load() == HoldGrab::held &&
            !keptForHandOver_) {
            keptForHandOver_ = keyCode;
            return;
        }
        answerUnderHoldGrabLocked(keyCode, press, swallow, handOnRelease);
    }

    // On the tap's thread, the keyboard frozen on a press the hold's grab delivered and the owner declined: a key
    // another program grabbed (a volume or mute key, Print, a drop-down terminal's key) goes to that program, and
    // the hold takes the keyboard back at once.
    bool handOnToItsProgram(std::uint8_t keyCode, std::uint16_t state) {
        std::lock_guard sync(syncMutex_);
        if (holdGrab_.load() != HoldGrab::held) return false;
        // A shortcut of ours the owner declined this time: the probe would take our own grab's place.
        if (applied_.count({keyCode, static_cast<std::uint16_t>(state & 0xff)})) return false;
        if (!handKeyToItsGrabber(connection_, root_, keyCode, state)) return false;
        holdGrab_ = HoldGrab::none;
        if (enabled_.load() && isValid()) syncGrabs();
        xcb_flush(connection_);
        return true;
    }

    // Under syncMutex_.
    void answerUnderHoldGrabLocked(std::uint8_t keyCode, bool press, bool swallow, bool handOnRelease = false) {
        const bool replay = press ? !swallow : (replayed_.erase(keyCode) > 0 || handOnRelease);
        const HoldGrab grab = holdGrab_.load();
        if (!replay || (grab != HoldGrab::held && grab != HoldGrab::released)) {
            xcb_allow_events(connection_, XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(connection_);
            return;
        }
        if (press) replayed_.insert(keyCode);
        xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        holdGrab_ = grab == HoldGrab::held ? HoldGrab::handedOn : HoldGrab::none;
        if (enabled_.load() && isValid()) syncGrabs();
    }

    // Brings the grabs in line with the request while the tap is on.
    void syncGrabsIfEnabled() {
        std::lock_guard sync(syncMutex_);
        if (enabled_.load() && isValid()) syncGrabs();
    }

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
    }

    // The tap thread's work.

    void processEvents() {
        // Keys a release of the hold's grab found waiting are answered before it is tried again.
        if (!queued_.empty()) drain();
        if (holdReleaseRequested_.exchange(false)) {
            std::lock_guard sync(syncMutex_);
            // A tap still on brings its grabs in line (the release waits for the keys not answered yet); one turned
            // off routes no key, so none is delivered twice.
            if (enabled_.load() && isValid()) syncGrabs();
            else releaseHoldGrab(false);
        }
        // A hold's grab refused by another client is tried again at each turn.
        if (holdGrab_.load() == HoldGrab::retrying) syncRequested_ = true;
        if (syncRequested_.exchange(false)) syncGrabsIfEnabled();
        if (xcb_window_t window = handOverTo_.exchange(XCB_NONE); window != XCB_NONE || pendingHandOver_ != XCB_NONE) {
            std::lock_guard sync(syncMutex_);
            handOver(window != XCB_NONE ? window : pendingHandOver_);
        }
        if (reseed_.exchange(false)) seedHeldKeys(false);
        drain();
        // A press of one of our combinations seen raw must also come through our grab, unless another
        // program holds the keyboard. A round trip proves that the server has sent all it will for it.
        while (pendingRawPress_) {
            const auto pending = pendingRawPress_;
            std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
            drain();
            if (pendingRawPress_ == pending) {
                pendingRawPress_.reset();
                // A grab of this program's own (a panel taking typed input) is not another program's.
                if (!X11KeyboardGrab::heldByThisProcess()) setSecureInput(true);
            }
        }
        if (mappingChanged_) {
            mappingChanged_ = false;
            {
                std::lock_guard sync(syncMutex_);
                loadMapping();
                // The plan's states follow the new mapping; grabs of the old one are dropped by the diff.
                if (enabled_.load() && isValid()) syncGrabs();
            }
            seedHeldKeys(true);
            drain();
        }
    }

    void drain() {
        while (!queued_.empty()) {
            auto* event = queued_.front();
            queued_.pop_front();
            handle(event);
            std::free(event);
        }
        while (auto* event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
    }

    void handle(xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7f;
        std::shared_ptr<const X11ModifierMapping> mapping;
        {
            std::lock_guard state(stateMutex_);
            mapping = mapping_;
        }
        switch (type) {
            case XCB_KEY_PRESS: {
                auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                handlingPress_ = true;
                struct EndOfPress {
                    bool& handling;
                    ~EndOfPress() { handling = false; }
                } endOfPress{handlingPress_};
                if (handedOverAlready(*event) || handedOnAtRelease(*event)) {
                    if (mapping->isModifierKey(key->detail)) updateHeld(key->detail, true, key->time, *mapping);
                    return;
                }
                const bool underHold = underHoldGrab(*event);
                noteLocks(key->state, *mapping);
                pendingRawPress_.reset();
                setSecureInput(false);
                // A press of ours with the modifiers down again may start the next hold: its keys come through the
                // whole keyboard again, taken before this press is answered. Only a press that froze the keyboard:
                // after one that did not (a hold key grabbed on its own), the modifiers may already be up, and no
                // release would come through the grab to end it.
                if (!underHold && holdModifiersUp_.load() && holdsModifier(key->state, *mapping) && froze(*key)) {
                    holdModifiersUp_ = false;
                    syncBeforeThaw_ = true;
                }
                bool swallow = true;
                if (mapping->isModifierKey(key->detail)) updateHeld(key->detail, true, key->time, *mapping);
                else if (underHold && !routes(key->detail, key->state, *mapping)) swallow = false;
                else {
                    inPressCallback_ = true;
                    swallow = deliverKeyDown(*key, *mapping);
                    inPressCallback_ = false;
                }
                if (std::exchange(syncBeforeThaw_, false)) syncGrabsIfEnabled();
                if (underHold) {
                    if (!swallow && handOnToItsProgram(key->detail, key->state)) return;
                    // With Super, Alt or Control held, in a hold that takes typing, the key is a shortcut typed
                    // during the hold: no other program's. A hold that takes no typing lets it go on, as if never
                    // grabbed.
                    answerUnderHoldGrab(key->detail, true,
                                        swallow || (holdsModifier(key->state, *mapping) && typingAskedFor()));
                    return;
                }
                // A hold's grab taken meanwhile took over the freeze of this press: nothing is left to answer.
                if (holdsKeyboard()) return;
                // Thaws the keyboard a synchronous grab froze; a declined press goes on to the focused window.
                xcb_allow_events(connection_, swallow ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, key->time);
                xcb_flush(connection_);
                return;
            }
            case XCB_KEY_RELEASE: {
                auto* key = reinterpret_cast<xcb_key_release_event_t*>(event);
                if (handedOverAlready(*event) || handedOnAtRelease(*event)) {
                    if (mapping->isModifierKey(key->detail)) updateHeld(key->detail, false, key->time, *mapping);
                    return;
                }
                const bool underHold = underHoldGrab(*event);
                noteLocks(key->state, *mapping);
                bool endsHold = false;
                if (mapping->isModifierKey(key->detail)) {
                    updateHeld(key->detail, false, key->time, *mapping);
                    endsHold = underHold && holdsModifier(key->state, *mapping) &&
                               !holdsModifier(mapping->stateOfHeldKeys(heldKeys_.held()), *mapping);
                }
                if (endsHold) holdModifiersUp_ = true;
                // The last of the hold's modifiers let go: unless its typing is still asked for, the grab ends here,
                // and the release goes on to the window that had the press.
                if (underHold) answerUnderHoldGrab(key->detail, false, true, endsHold && !typingAskedFor());
                return;
            }
            case XCB_MAPPING_NOTIFY:
                mappingChanged_ = true;
                return;
            case XCB_GE_GENERIC: {
                auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                if (!inputOpcode_ || generic->extension != inputOpcode_) return;
                if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
                auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
                const bool press = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
                if (raw->detail > 255) return;
                const auto keyCode = static_cast<std::uint8_t>(raw->detail);
                if (mapping->isModifierKey(keyCode)) {
                    updateHeld(keyCode, press, raw->time, *mapping);
                    return;
                }
                // Any other key matters only when it is one of our combinations; nothing of it is kept.
                if (!press) return;
                std::shared_ptr<const X11KeyboardGrabPlan> plan;
                {
                    std::lock_guard state(stateMutex_);
                    plan = plan_;
                }
                const auto state = mapping->stateOfHeldKeys(heldKeys_.held());
                if (plan->covers(keyCode, state, *mapping) && !heldByAnotherProgram(keyCode, state, *mapping, *plan))
                    pendingRawPress_ = keyCode;
                return;
            }
            default:
                if (xkbEventBase_ && type == xkbEventBase_) {
                    const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
                    if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) mappingChanged_ = true;
                }
                return;
        }
    }

    // Whether the press is of a combination whose grab another program holds (ours was refused): that program has
    // it, which says nothing of the keyboard being held, and the user may press it before freeing it.
    bool heldByAnotherProgram(std::uint8_t keyCode, std::uint16_t state, const X11ModifierMapping& mapping,
                              const X11KeyboardGrabPlan& plan) {
        const auto relevant = mapping.hotKeyMaskOfState(state);
        std::lock_guard guard(shared_->mutex);
        for (const auto& hotKey : plan.hotKeys) {
            if (!shared_->refused.count({hotKey.combination.keyCode, hotKey.combination.modifiers})) continue;
            for (const auto index : hotKey.grabs)
                if (plan.grabs[index].keyCode == keyCode && mapping.hotKeyMaskOfState(plan.grabs[index].modifiers) == relevant)
                    return true;
        }
        return false;
    }

    // Whether the state has Super, Alt or Control down: the modifiers a hold is held by.
    static bool holdsModifier(std::uint16_t state, const X11ModifierMapping& mapping) {
        return (mapping.flags(static_cast<std::uint16_t>(state & 0xff)) & (Flags::command | Flags::option | Flags::control)) != 0;
    }

    // Whether the press came through one of our synchronous grabs, the keyboard frozen until it is answered.
    bool froze(const xcb_key_press_event_t& key) {
        std::lock_guard state(stateMutex_);
        const X11KeyGrab* grab = plan_->find(key.detail, static_cast<std::uint16_t>(key.state & 0xff));
        return grab != nullptr && grab->synchronous;
    }

    bool typingAskedFor() {
        std::lock_guard guard(shared_->mutex);
        return !shared_->request.interceptedKeys.empty();
    }

    // Whether a key the hold's grab delivered is one the owner asked for; any other goes on as if never grabbed.
    bool routes(std::uint8_t keyCode, std::uint16_t state, const X11ModifierMapping& mapping) {
        std::shared_ptr<const X11KeyboardGrabPlan> routing;
        {
            std::lock_guard guard(stateMutex_);
            routing = routing_;
        }
        return routing->covers(keyCode, state, mapping);
    }

    bool deliverKeyDown(const xcb_key_press_event_t& key, const X11ModifierMapping& mapping) {
        if (!isEnabled() || !callback_) return false;
        std::shared_ptr<const X11KeyCodeTable> keys;
        {
            std::lock_guard state(stateMutex_);
            keys = keys_;
        }
        const auto virtualKeyCode = keys->virtualKeyCode(key.detail);
        if (!virtualKeyCode) return false;
        shared_->lastKeyTime = key.time;
        return callback_({KeyboardTapEventType::keyDown, static_cast<std::uint32_t>(*virtualKeyCode),
                          mapping.flags(static_cast<std::uint16_t>(key.state & 0xff)),
                          converter_.seconds(key.time, shared_->clock.now())});
    }

    // The Lock and Num Lock state a key event of ours was sent in: a hold's keys are grabbed in that state
    // alone, and grabbed again should it change meanwhile.
    void noteLocks(std::uint16_t state, const X11ModifierMapping& mapping) {
        const int locks = state & (XCB_MOD_MASK_LOCK | mapping.numLockMask());
        const int before = locks_.exchange(locks);
        if (before >= 0 && before != locks) syncRequested_ = true;
    }

    void updateHeld(std::uint8_t keyCode, bool down, std::uint32_t time, const X11ModifierMapping& mapping) {
        // Off, the owner hears nothing: the change waits for the reseed on enabling.
        if (!isEnabled() || !callback_) {
            heldKeys_.follow(keyCode, down);
            return;
        }
        const auto flags = heldKeys_.update(keyCode, down, mapping);
        if (!flags) return;
        shared_->lastKeyTime = time;
        callback_({KeyboardTapEventType::flagsChanged, 0, *flags, converter_.seconds(time, shared_->clock.now())});
    }

    // The modifier keys held right now, so the next change is judged against the truth. The owner's view is
    // the session flags it asked for when the tap was enabled, and everything this tap reported after a mapping
    // change. The server's keymap is ahead of the events still queued for us: a key pressed or let go since the
    // owner's view is reported as a change now, so the owner's view and ours agree from here on.
    void seedHeldKeys(bool afterMappingChange) {
        std::shared_ptr<const X11ModifierMapping> mapping;
        {
            std::lock_guard state(stateMutex_);
            mapping = mapping_;
        }
        std::bitset<256> keysDown;
        if (auto keymap = reply(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr)))
            for (std::size_t key = 0; key < 256; ++key) keysDown[key] = (keymap->keys[key / 8] >> (key % 8)) & 1;
        // The first enabling is judged against the session flags the owner seeded its view with; a later one (a
        // reset: the grabs and raw events were off for a moment) against what the owner last heard from this
        // tap, so a modifier let go meanwhile is reported rather than taken as never held.
        const bool againstLastReport = afterMappingChange || enabledBefore_;
        if (!afterMappingChange) enabledBefore_ = true;
        const auto flags = againstLastReport ? heldKeys_.reseedAgainstLastReport(keysDown, *mapping)
                                             : heldKeys_.reseedOnEnabling(keysDown, reportedFlags_.load(), *mapping);
        if (flags && isEnabled() && callback_)
            callback_({KeyboardTapEventType::flagsChanged, 0, *flags, shared_->clock.now()});
    }

    void setSecureInput(bool active) {
        std::lock_guard guard(shared_->mutex);
        shared_->secureInput = active;
    }

    const std::shared_ptr<X11KeyboardEventTap::Shared> shared_;
    const KeyboardTapCallback callback_;
    xcb_connection_t* const connection_;
    const int wakeFd_;
    const xcb_window_t root_;
    std::uint8_t inputOpcode_ = 0;
    std::uint8_t xkbEventBase_ = 0;
    X11ServerTimeConverter converter_;

    std::atomic<bool> valid_{true};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> reseed_{false};
    std::atomic<bool> syncRequested_{false};
    std::atomic<std::thread::id> runningThread_{};
    // Whether this tap was enabled and seeded once; the tap's thread only.
    bool enabledBefore_ = false;
    // The Shift, Control, Option and Command flags of the last session state the owner asked for.
    std::atomic<std::uint64_t> reportedFlags_{0};

    // Serialises grabbing and ungrabbing, from whichever thread asks.
    std::mutex syncMutex_;
    std::map<std::pair<std::uint8_t, std::uint16_t>, bool> applied_;
    // The hold's grab of the whole keyboard: none, held, being asked for again after a refusal, refused for this
    // hold, no longer wanted but kept until the keys it delivered are answered, or handed over to a panel of ours.
    // A grab that handed a key on is not taken again for the same hold (handedOn).
    enum class HoldGrab { none, held, retrying, refused, released, handedOver, handedOn };
    std::atomic<xcb_window_t> handOverTo_{XCB_NONE};
    // The tap's thread's: a panel waited for to be shown, since when, and the declined key kept for it.
    xcb_window_t pendingHandOver_ = XCB_NONE;
    TimeInterval pendingHandOverSince_ = 0;
    std::optional<std::uint8_t> keptForHandOver_;
    std::atomic<HoldGrab> holdGrab_{HoldGrab::none};
    // The hold's Super, Alt and Control were let go under its grab; cleared by the next press of ours with one down,
    // and once the hold's keys are no longer asked for.
    std::atomic<bool> holdModifiersUp_{false};
    // The sequence number of the request that took it: key events sent after it came through it.
    std::atomic<std::uint32_t> holdGrabFrom_{0};
    // The sequence number of the request that handed it over to a panel.
    std::uint32_t holdGrabUntil_ = 0;
    // The sequence numbers of the request that took the last grab given back, and of the one that gave it back.
    std::uint32_t releasedFrom_ = 0;
    std::uint32_t releasedUntil_ = 0;
    // Turns a release waited for keys not yet answered, and turns taking it waited for them.
    int releaseWaits_ = 0;
    int holdGrabDeferrals_ = 0;
    // While the tap's thread runs its loop (under syncMutex_), and whether another thread asked it to give the
    // hold's grab back.
    bool loopRunning_ = false;
    std::atomic<bool> holdReleaseRequested_{false};
    TimeInterval holdGrabSince_ = 0;
    std::size_t holdGrabAttempts_ = 0;
    bool holdGrabRefusalLogged_ = false;
    // Keys whose press the hold's grab handed on: their release follows it.
    std::set<std::uint8_t> replayed_;
    std::atomic<std::uint32_t> countingRequests_{0};

    // What the tap thread reads while routing.
    std::mutex stateMutex_;
    std::shared_ptr<const X11ModifierMapping> mapping_ = std::make_shared<const X11ModifierMapping>();
    std::shared_ptr<const X11KeyCodeTable> keys_ = std::make_shared<const X11KeyCodeTable>(X11KeyCodeTable::evdev());
    std::shared_ptr<const X11KeyboardGrabPlan> plan_ = std::make_shared<const X11KeyboardGrabPlan>();
    // What the owner asked for, whether grabbed key by key or through the hold's grab.
    std::shared_ptr<const X11KeyboardGrabPlan> routing_ = std::make_shared<const X11KeyboardGrabPlan>();

    // The tap thread's own.
    X11HeldModifierKeys heldKeys_;
    // Events read while a release of the hold's grab looked for keys not yet answered; handled first.
    std::deque<xcb_generic_event_t*> queued_;
    std::optional<std::uint8_t> pendingRawPress_;
    bool mappingChanged_ = false;
    // The Lock and Num Lock bits of the last key event of ours; -1 before the first.
    std::atomic<int> locks_{-1};
    // While a press's callback runs, and whether it asked for grabs to be brought in line before the thaw.
    bool inPressCallback_ = false;
    bool syncBeforeThaw_ = false;
    // While a press is handled: the keyboard is frozen on it.
    bool handlingPress_ = false;
};

X11KeyboardEventTap::X11KeyboardEventTap(std::string display, const Clock& clock)
    : shared_(std::make_shared<Shared>(std::move(display), clock)) {}

X11KeyboardEventTap::~X11KeyboardEventTap() = default;

std::shared_ptr<X11KeyboardEventTap> X11KeyboardEventTap::create(std::string display, const Clock& clock) {
    return std::shared_ptr<X11KeyboardEventTap>(new X11KeyboardEventTap(std::move(display), clock));
}

std::shared_ptr<KeyboardEventTapHandle> X11KeyboardEventTap::create(KeyboardTapCallback callback) {
    xcb_connection_t* connection = connectToDisplay(shared_->display);
    if (!connection) return nullptr;
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    auto handle = std::make_shared<X11KeyboardEventTapHandle>(shared_, std::move(callback), connection, wakeFd);
    handle->prepare();
    if (!handle->isValid()) return nullptr;
    std::lock_guard guard(shared_->mutex);
    shared_->secureInput = false;
    shared_->converter = handle->converter();
    shared_->live = handle;
    return handle;
}

void X11KeyboardEventTap::setCapture(KeyboardCaptureRequest request) {
    std::shared_ptr<X11KeyboardEventTapHandle> live;
    bool hotKeysChanged = false;
    {
        std::lock_guard guard(shared_->mutex);
        hotKeysChanged = shared_->request.hotKeys != request.hotKeys;
        shared_->request = std::move(request);
        live = shared_->live.lock();
    }
    if (!live) return;
    // Shortcuts are grabbed before this returns: their owner reports a combination another program holds, and
    // "Hotkeys registered" means they work. Keys asked for inside the tap's own callback are grabbed before the
    // keyboard thaws (after a press's callback has returned). The keys of a hold (its navigation keys, its
    // typing) come and go on every hold: the tap's thread grabs and drops them, while the hold goes on without
    // waiting.
    if (hotKeysChanged) live->resync(false);
    else if (live->isTapThread()) live->resync(true);
    else live->resyncOnTapThread();
}

void X11KeyboardEventTap::retryRefusedHotKeys() {
    std::shared_ptr<X11KeyboardEventTapHandle> live;
    {
        std::lock_guard guard(shared_->mutex);
        if (shared_->refused.empty()) return;
        live = shared_->live.lock();
    }
    // A sync asks again for every grab not in place, the refused ones among them, and notes what is still refused.
    if (live) live->resync(false);
}

bool X11KeyboardEventTap::isHotKeyRefused(KeyboardHotKeyCombination combination) {
    std::lock_guard guard(shared_->mutex);
    return shared_->refused.count({combination.keyCode, combination.modifiers}) > 0;
}

std::uint64_t X11KeyboardEventTap::sessionModifierFlags() {
    std::shared_ptr<X11KeyboardEventTapHandle> live;
    {
        std::lock_guard guard(shared_->mutex);
        live = shared_->live.lock();
    }
    if (live && !live->isValid()) live.reset();
    if (live && live->isTapThread()) return live->sessionModifierFlags();
    // Any other thread asks on a connection no thread waits on. A round trip on the tap's own connection would read
    // whatever arrives meanwhile into xcb's queue, where the tap's thread, asleep on the emptied socket, never looks:
    // a press under a synchronous grab would then keep the whole keyboard frozen until some other event came.
    std::lock_guard guard(shared_->queryMutex);
    if (shared_->query && xcb_connection_has_error(shared_->query)) {
        xcb_disconnect(shared_->query);
        shared_->query = nullptr;
    }
    if (!shared_->query) {
        shared_->query = connectToDisplay(shared_->display);
        if (!shared_->query) return 0;
        useXkb(shared_->query);
    }
    const auto mapping = live ? live->mapping()
                              : std::make_shared<const X11ModifierMapping>(X11ModifierMapping::read(shared_->query));
    const auto flags = sessionFlags(shared_->query, *mapping);
    if (live) live->noteSessionFlags(flags);
    return flags;
}

bool X11KeyboardEventTap::isSecureInputActive() {
    std::lock_guard guard(shared_->mutex);
    return shared_->secureInput;
}

bool X11KeyboardEventTap::canCreateKeyboardCaptureTap() { return canCreateKeyboardCaptureTap(shared_->display); }

bool X11KeyboardEventTap::canCreateKeyboardCaptureTap(const std::string& display) {
    xcb_connection_t* connection = connectToDisplay(display);
    if (!connection) return false;
    bool succeeded = inputExtension(connection) != 0;
    if (succeeded) {
        // The last key code with a combination no one uses: grabbing it tells whether grabs work at all.
        const xcb_window_t root = rootOf(connection);
        const xcb_keycode_t key = xcb_get_setup(connection)->max_keycode;
        const std::uint16_t modifiers =
            XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
        auto error = reply(xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        succeeded = !error;
        if (succeeded) xcb_ungrab_key(connection, key, root, modifiers);
    }
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return succeeded;
}

std::uint32_t X11KeyboardEventTap::lastKeyServerTime() const { return shared_->lastKeyTime.load(); }

bool X11KeyboardEventTap::handKeyboardTo(std::uint32_t window) {
    std::shared_ptr<X11KeyboardEventTapHandle> holding;
    {
        std::lock_guard guard(holderMutex);
        holding = holder.lock();
    }
    if (!holding || !holding->holdsKeyboard()) return false;
    holding->requestHandOver(window);
    return true;
}

std::uint32_t X11KeyboardEventTap::requestsSent() {
    std::shared_ptr<X11KeyboardEventTapHandle> live;
    {
        std::lock_guard guard(shared_->mutex);
        live = shared_->live.lock();
    }
    return live ? live->requestsSent() : 0;
}

X11ServerTimeConverter X11KeyboardEventTap::timeConverter() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->converter;
}

}  // namespace vindrel::x11
