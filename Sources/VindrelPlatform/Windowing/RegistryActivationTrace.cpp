/*
 * Writes one log line for each step of an activation request and reads the environment switches
 * that turn this on. The switches are parsed once per process into a shared value, and each trace
 * reaches its switches through a pointer. The recording methods test that pointer first, then
 * render the request, process and window fields followed by their own. Watching for the activation
 * notice is the one part that outlives its call: an observer and a timeout race, and a shared flag
 * lets only one of them write.
 */
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"

#include <cstdlib>

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace {

constexpr std::string_view traceVariable = "VINDREL_TRACE_ACTIVATION";
constexpr std::string_view disableFrontmostVariable = "VINDREL_TRACE_DISABLE_AX_FRONTMOST";
constexpr std::string_view directedActivationVariable = "VINDREL_TRACE_ENABLE_DIRECTED_ACTIVATION";

// Built on first use, so a process that never traces never constructs the logger.
const Logger& traceLogger() {
    static const Logger logger("ActivationTiming");
    return logger;
}

// A missing variable counts as off, and so does any other text, such as "true" or "01".
bool isOne(const std::map<std::string, std::string>& environment, std::string_view name) {
    const auto found = environment.find(std::string(name));
    return found != environment.end() && found->second == "1";
}

}  // namespace

RegistryActivationTraceSwitches RegistryActivationTraceSwitches::fromEnvironment(
    const std::map<std::string, std::string>& environment) {
    RegistryActivationTraceSwitches switches;
    switches.isEnabled = isOne(environment, traceVariable);
    // Both experiments are combined with the main switch, so setting only an experiment's variable
    // to "1" changes nothing.
    switches.disablesAXFrontmostFallback = switches.isEnabled && isOne(environment, disableFrontmostVariable);
    switches.enablesDirectedTargetActivation = switches.isEnabled && isOne(environment, directedActivationVariable);
    return switches;
}

const RegistryActivationTraceSwitches& RegistryActivationTraceSwitches::process() {
    // Initialisation of a local static runs once even when several threads arrive together, so
    // callers can keep the returned reference.
    static const RegistryActivationTraceSwitches switches = [] {
        std::map<std::string, std::string> environment;
        for (const std::string_view name : {traceVariable, disableFrontmostVariable, directedActivationVariable}) {
            // getenv needs a terminated string, which a string_view does not promise. An unset
            // variable gives null and is left out of the map.
            const std::string key(name);
            if (const char* value = std::getenv(key.c_str())) environment.emplace(key, value);
        }
        return fromEnvironment(environment);
    }();
    return switches;
}

// Uptimes are in seconds and are logged as milliseconds. With requestedAt 10.0, since 10.2 and
// endedAt 10.25, elapsedMS is 250 and durationMS is 50.
void RegistryActivationTrace::record(std::string_view stage, TimeInterval since, TimeInterval endedAt) const {
    if (!tracing()) return;
    traceLogger().info(LogFormat::render(
        "request=%{public}s pid=%d window=%ld stage=%{public}s elapsedMS=%f durationMS=%f",
        {requestID.uuidString(), processIdentifier, windowNumber, stage, (endedAt - requestedAt) * 1000,
         (endedAt - since) * 1000}));
}

void RegistryActivationTrace::recordSelection(const WindowFocusVerificationResult& result,
                                              const std::optional<RegistryWindowFocusSnapshot>& snapshot) const {
    if (!tracing()) return;
    // Takes a pointer to member so that one lambda serves both windows. A missing snapshot, a
    // missing candidate and a candidate without a number all give -1.
    auto numberOf = [&](const std::optional<RegistryWindowFocusCandidate> RegistryWindowFocusSnapshot::*candidate) {
        if (!snapshot || !((*snapshot).*candidate)) return std::int64_t{-1};
        return ((*snapshot).*candidate)->nativeWindowNumber.value_or(-1);
    };
    traceLogger().info(LogFormat::render(
        "request=%{public}s pid=%d window=%ld stage=preselection status=%{public}s mainAX=%ld focusedAX=%ld",
        {requestID.uuidString(), processIdentifier, windowNumber, toString(result.status),
         numberOf(&RegistryWindowFocusSnapshot::mainWindow), numberOf(&RegistryWindowFocusSnapshot::focusedWindow)}));
}

void RegistryActivationTrace::recordNativePresence(RegistryNativeWindowPresence presence) const {
    if (!tracing()) return;
    traceLogger().info(LogFormat::render(
        "request=%{public}s pid=%d window=%ld stage=failed-target-native presence=%{public}s",
        {requestID.uuidString(), processIdentifier, windowNumber, toString(presence)}));
}

void RegistryActivationTrace::recordApplicationDecision(std::string_view wait, std::optional<std::int32_t> frontmostPID,
                                                        bool activateAccepted, std::string_view frontmostFallback,
                                                        TimeInterval since) const {
    if (!tracing()) return;
    // Read once the tracing check has passed; waitMS covers the time from `since` to this moment.
    const TimeInterval now = clock->now();
    traceLogger().info(LogFormat::render(
        "request=%{public}s pid=%d window=%ld stage=application.decision wait=%{public}s waitMS=%f frontmostPID=%d "
        "activateAccepted=%{bool}d frontmostFallback=%{public}s",
        {requestID.uuidString(), processIdentifier, windowNumber, wait, (now - since) * 1000, frontmostPID.value_or(-1),
         activateAccepted, frontmostFallback}));
}

void RegistryActivationTrace::observeApplicationActivation(TimeInterval since, TimeInterval timeout,
                                                           const std::shared_ptr<WorkspaceInterface>& workspace,
                                                           MainExecutor& executor) const {
    if (!tracing() || !workspace) return;
    // Shared by the observer and the timeout, both on the main thread: the first to run ends the other.
    struct Box {
        ObservationToken token = 0;
        bool done = false;
    };
    auto box = std::make_shared<Box>();
    // Both closures hold the workspace weakly, so a pending observer or timeout does not keep it
    // alive.
    const std::weak_ptr<WorkspaceInterface> weakWorkspace = workspace;
    // The closures run after this call has returned, so they take a copy of the trace instead of
    // `this`. The copy still points to the same switches and clock, which must outlive the
    // timeout.
    const RegistryActivationTrace trace = *this;
    box->token = workspace->addObserver(
        WorkspaceNotice::didActivateApplication,
        [box, weakWorkspace, trace, since](const std::optional<RunningApplicationInfo>& application) {
            // Notices without an application or for another process leave the observer in place,
            // so a later notice for the target can still end the race.
            if (!application || application->processIdentifier != trace.processIdentifier || box->done) return;
            box->done = true;
            if (auto live = weakWorkspace.lock()) live->removeObserver(box->token);
            trace.record("application.didActivate", since, trace.clock->now());
        });
    // Nobody keeps or cancels the timeout; it ends by itself.
    (void)executor.schedule(timeout, [box, weakWorkspace, trace] {
        // The activation stage was already written, so the timeout adds no second line.
        if (box->done) return;
        box->done = true;
        auto live = weakWorkspace.lock();
        if (live) live->removeObserver(box->token);
        trace.writeTimeout(live);
    });
}

// Makes no tracing check of its own, because the timeout that calls it is scheduled only after
// that check. A workspace that is gone, or has no frontmost application, is logged as -1.
void RegistryActivationTrace::writeTimeout(const std::shared_ptr<WorkspaceInterface>& workspace) const {
    std::int32_t frontmost = -1;
    if (workspace) {
        if (auto application = workspace->frontmostApplication()) frontmost = application->processIdentifier;
    }
    traceLogger().info(LogFormat::render(
        "request=%{public}s pid=%d window=%ld stage=application.didActivate.timeout frontmostPID=%d",
        {requestID.uuidString(), processIdentifier, windowNumber, frontmost}));
}

}  // namespace vindrel
