/*
 * Checks the activation trace: which environment values switch it on, the exact lines it writes,
 * and that it leaves clock, workspace and executor alone when it is off. The helper trace() builds
 * the trace under test and line() the start that its messages share, while a log capture collects
 * what is written. Time comes from a manual clock, so the milliseconds can be compared exactly. An
 * observation ends with the matching activation notice or with its timeout, whichever comes first,
 * and writes one line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatformTests/Support/FakeWorkspace.hpp"

using namespace vindrel;
using test_support::FakeWorkspace;

namespace {

const RegistryActivationTraceSwitches tracingOn{true, false, false};
const RegistryActivationTraceSwitches tracingOff{};

// Counts its readings so that a test can require that none was made. The counter is mutable
// because both reading methods are const.
class CountingClock final : public Clock {
public:
    TimeInterval now() const override {
        ++reads;
        return 0;
    }
    Date date() const override {
        ++reads;
        return {};
    }
    mutable std::atomic<int> reads{0};
};

// Keeps the addresses of both arguments, so neither may be a temporary and both have to outlive
// the returned trace.
RegistryActivationTrace trace(const RegistryActivationTraceSwitches& switches, const Clock& clock) {
    RegistryActivationTrace t;
    t.requestID = Uuid::fromInteger(0xAB);
    t.requestedAt = 100;
    t.processIdentifier = 42;
    t.switches = &switches;
    t.clock = &clock;
    return t;
}

// A whole trace line of the test's request (kept out of line: g++ 12 misreports inlined concatenations).
[[gnu::noinline]] std::string line(std::string_view rest) {
    // Mirrors trace(): 0xAB gives the last digits of the request, the process is 42, and the
    // window number that trace() leaves unset is written as -1.
    std::string text = "request=00000000-0000-0000-0000-0000000000AB pid=42 window=-1 ";
    text.append(rest);
    return text;
}

}  // namespace

TEST(RegistryActivationTraceTests, SwitchesAreOnOnlyForTheExactValueOne) {
    using Env = std::map<std::string, std::string>;
    const Env experiments{{"VINDREL_TRACE_DISABLE_AX_FRONTMOST", "1"}, {"VINDREL_TRACE_ENABLE_DIRECTED_ACTIVATION", "1"}};
    // None of these near misses may count as on, and without the main switch the two experiments
    // in the same environment stay off too.
    for (const char* value : {"", "true", "01", "1 "}) {
        Env environment = experiments;
        environment["VINDREL_TRACE_ACTIVATION"] = value;
        EXPECT_EQ(RegistryActivationTraceSwitches::fromEnvironment(environment), RegistryActivationTraceSwitches{})
            << '"' << value << '"';
    }
    EXPECT_EQ(RegistryActivationTraceSwitches::fromEnvironment(experiments), RegistryActivationTraceSwitches{});
    Env tracing = experiments;
    tracing["VINDREL_TRACE_ACTIVATION"] = "1";
    EXPECT_EQ(RegistryActivationTraceSwitches::fromEnvironment(tracing), (RegistryActivationTraceSwitches{true, true, true}));
    EXPECT_EQ(RegistryActivationTraceSwitches::fromEnvironment({{"VINDREL_TRACE_ACTIVATION", "1"}}),
              (RegistryActivationTraceSwitches{true, false, false}));

    // The process switches are read once: a later change of the environment is not seen.
    const RegistryActivationTraceSwitches first = RegistryActivationTraceSwitches::process();
    const char* previous = std::getenv("VINDREL_TRACE_ACTIVATION");
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    ::setenv("VINDREL_TRACE_ACTIVATION", first.isEnabled ? "0" : "1", 1);
    EXPECT_EQ(RegistryActivationTraceSwitches::process(), first);
    // Puts the environment back for the other tests in this process; a variable that was not set
    // before is removed again.
    if (previous) ::setenv("VINDREL_TRACE_ACTIVATION", saved.c_str(), 1);
    else ::unsetenv("VINDREL_TRACE_ACTIVATION");
}

TEST(RegistryActivationTraceTests, WritesExactLinesWithMissingValuesAsMinusOne) {
    ScopedLogCapture log;
    ManualClock clock(100.25);
    const RegistryActivationTrace t = trace(tracingOn, clock);
    // The request time is 100, so the elapsed time is 100.5 - 100 = 0.5 s or 500 ms, and the
    // duration is 100.5 - 100.125 = 0.375 s or 375 ms. The end time is passed in, so the clock's
    // 100.25 plays no part.
    t.record("prepare.worker", 100.125, 100.5);
    t.recordSelection({WindowFocusVerificationStatus::differentWindow, WindowFocusVerificationEvidence::none}, std::nullopt);
    RegistryWindowFocusSnapshot snapshot;
    snapshot.mainWindow = RegistryWindowFocusCandidate{};
    snapshot.mainWindow->nativeWindowNumber = 7;
    // This candidate exists but has no number. It is written as -1, the same as when the whole
    // snapshot is missing.
    snapshot.focusedWindow = RegistryWindowFocusCandidate{};
    t.recordSelection({WindowFocusVerificationStatus::matched, WindowFocusVerificationEvidence::none}, snapshot);
    t.recordNativePresence(RegistryNativeWindowPresence::absent);
    // Only the start of the wait is passed; the clock supplies its end. From 100.0 to 100.25 makes
    // 250 ms, and the next call starts at 100.25 and gives 0.
    t.recordApplicationDecision("timedOut", std::nullopt, false, "disabledByExperiment", 100.0);
    t.recordApplicationDecision("activated", 9, true, "notNeeded", 100.25);

    const std::vector<std::string> expected{
        line("stage=prepare.worker elapsedMS=500.000000 durationMS=375.000000"),
        line("stage=preselection status=differentWindow mainAX=-1 focusedAX=-1"),
        line("stage=preselection status=matched mainAX=7 focusedAX=-1"),
        line("stage=failed-target-native presence=absent"),
        line("stage=application.decision wait=timedOut waitMS=250.000000 frontmostPID=-1 "
             "activateAccepted=false frontmostFallback=disabledByExperiment"),
        line("stage=application.decision wait=activated waitMS=0.000000 frontmostPID=9 "
             "activateAccepted=true frontmostFallback=notNeeded"),
    };
    EXPECT_EQ(log.sink().messages(), expected);
    for (const auto& entry : log.sink().entries()) {
        EXPECT_EQ(entry.category, "ActivationTiming");
        EXPECT_EQ(entry.level, LogLevel::info);
    }
}

TEST(RegistryActivationTraceTests, ObservationWritesOneActivationLineOrOneTimeout) {
    ScopedLogCapture log;
    auto clock = std::make_shared<ManualClock>(100);
    ManualExecutor executor(clock);
    auto workspace = std::make_shared<FakeWorkspace>();
    const RegistryActivationTrace t = trace(tracingOn, *clock);

    // Another process's activation is ignored; the matching one is timed and ends the observation.
    t.observeApplicationActivation(100, 1.0, workspace, executor);
    executor.advance(0.2);
    workspace->send(WorkspaceNotice::didActivateApplication, FakeWorkspace::application(7));
    // A notice that names no application is ignored as well.
    workspace->send(WorkspaceNotice::didActivateApplication, std::nullopt);
    executor.advance(0.1);
    // The clock has moved by 0.2 and 0.1 s since the start at 100, which gives the 300 ms in the
    // expected line.
    workspace->send(WorkspaceNotice::didActivateApplication, FakeWorkspace::application(42));
    EXPECT_EQ(workspace->observerCount(), 0u);
    // Runs well past the timeout of 1 s: after a match, no timeout line may follow.
    executor.advance(2);
    EXPECT_EQ(log.sink().messages(),
              std::vector<std::string>{line("stage=application.didActivate elapsedMS=300.000000 durationMS=300.000000")});
    log.sink().clear();

    // Nothing within the timeout: the frontmost process at that moment, then silence.
    t.observeApplicationActivation(clock->now(), 1.0, workspace, executor);
    // Set only after the observation began. The line below names process 5, so the frontmost
    // process is read when the timeout strikes.
    workspace->frontmost = FakeWorkspace::application(5);
    // One millisecond short of the timeout, nothing may be written yet.
    executor.advance(0.999);
    EXPECT_TRUE(log.sink().messages().empty());
    executor.advance(0.001);
    EXPECT_EQ(workspace->observerCount(), 0u);
    // Even a matching notice comes too late now, since the timeout has removed the observer.
    workspace->send(WorkspaceNotice::didActivateApplication, FakeWorkspace::application(42));
    EXPECT_EQ(log.sink().messages(), std::vector<std::string>{line("stage=application.didActivate.timeout frontmostPID=5")});
    log.sink().clear();

    workspace->frontmost.reset();
    t.observeApplicationActivation(clock->now(), 1.0, workspace, executor);
    executor.advance(1);
    EXPECT_EQ(log.sink().messages(), std::vector<std::string>{line("stage=application.didActivate.timeout frontmostPID=-1")});
}

TEST(RegistryActivationTraceTests, TracingOffWritesNothingAndReadsNoClock) {
    ScopedLogCapture log;
    CountingClock clock;
    ManualExecutor executor;
    auto workspace = std::make_shared<FakeWorkspace>();
    const RegistryActivationTrace t = trace(tracingOff, clock);
    t.record("attempt", 1, 2);
    t.recordSelection({}, std::nullopt);
    t.recordNativePresence(RegistryNativeWindowPresence::present);
    t.recordApplicationDecision("alreadyActive", 1, true, "notNeeded", 0);
    t.observeApplicationActivation(0, 1, workspace, executor);
    // With tracing off, neither an observer nor a timer is set up, so nothing is left to clean up
    // later.
    EXPECT_EQ(workspace->observerCount(), 0u);
    EXPECT_EQ(executor.pendingCount(), 0u);
    EXPECT_EQ(clock.reads.load(), 0);
    EXPECT_TRUE(log.sink().messages().empty());
}
