/*
 * Times WindowActivationCoordinator from opening a request to its outcome, without real windows or
 * real waiting. A registry with preset answers takes the place of the window system, and a manual
 * executor runs the coroutines on the benchmark's own thread. runActivations wires these together,
 * and the two benchmarks differ only in the answers they preset: focus reported by the first call,
 * or only by the verification that follows.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;

namespace {

// A registry that answers every call at once, without suspending.
class InstantActivationRegistry final : public WindowActivationRegistry {
public:
    explicit InstantActivationRegistry(const Clock& clock) : requests_(clock) {}

    // Both answers are set before the loop and copied on each call, so every iteration sees the
    // same ones.
    WindowActivationResult activation;
    WindowFocusVerificationResult verification;

    RequestPointer beginActivationRequest(const WindowItem& item) override { return requests_.begin(item); }
    RequestPointer continueActivationRequest(const RequestPointer& previous, const WindowItem& item) override {
        return requests_.continueActivation(previous, item);
    }
    void cancelActivationRequest() override { requests_.cancelCurrent(WindowActivationCancellationReason::superseded); }
    void finishActivationRequest(const RequestPointer& request) override { requests_.finish(request); }
    // Keeps just the fact of confirmation on the request; the date and the interval are ignored.
    void recordVerifiedFocus(const RequestPointer& request, Date, TimeInterval) override {
        request->hasConfirmedFocus = true;
    }
    Task<WindowActivationResult> activateWindow(RequestPointer request) override {
        WindowActivationResult result = activation;
        // The preset answer has no window of its own, so the requested item is filled in to make
        // the result name the right target.
        result.item = request->item();
        return answer(std::move(result));
    }
    Task<WindowFocusVerificationResult> verifyFocusedWindowWithoutBlocking(RequestPointer) override {
        return answer(verification);
    }
    Task<WindowActivationResult> finalizeActivationFailure(RequestPointer, WindowActivationResult result) override {
        return answer(std::move(result));
    }

private:
    // Takes the value by copy or move so that it lives in the coroutine's frame; a reference to a
    // caller's local could dangle by the time the task runs.
    template <class T>
    static Task<T> answer(T value) {
        co_return value;
    }
    WindowActivationRequests requests_;
};

// Finishes without regard to the duration, so a retry delay costs no time and needs no clock
// advance.
Task<void> noWait(WindowActivationRetryPolicy::Duration) { co_return; }

WindowItem targetItem() {
    WindowItem item;
    item.identity.bundleIdentifier = "org.example.editor";
    item.identity.processIdentifier = 4242;
    item.identity.windowNumber = 17;
    item.applicationName = "Editor";
    item.title = "Report.txt";
    return item;
}

// Trust and the raise are reported either way; success, the focus flags, the evidence and the
// message follow the argument. With false, the window was raised but its focus is unproven.
WindowActivationResult acceptedResult(bool focused) {
    WindowActivationResult result;
    result.success = focused;
    result.accessibilityTrusted = true;
    result.usedAccessibility = true;
    result.raisedWindow = true;
    result.setFocusedWindow = focused;
    result.targetWindowFocused = focused;
    result.focusVerificationEvidence =
        focused ? WindowFocusVerificationEvidence::accessibilityFocusedWindow : WindowFocusVerificationEvidence::none;
    result.message = focused ? "Activated window." : "Could not activate the app.";
    return result;
}

// One choice from its request to its outcome, on a manual executor: opening the request, the coordinated
// activation (its own log lines included, written to a sink that drops them) and finishing the request.
void runActivations(benchmark::State& state, bool focusedAtOnce, WindowFocusVerificationResult verification) {
    class NullSink final : public LogSink {
    public:
        void write(LogLevel, std::string_view, std::string_view, std::string_view) override {}
    };
    // The sink is shared by the whole process, so the earlier one is kept and put back after the
    // loop; otherwise later benchmarks would log into the null sink.
    const auto previousSink = Logger::sink();
    Logger::setSink(std::make_shared<NullSink>());

    ManualExecutor executor;
    auto registry = std::make_shared<InstantActivationRegistry>(executor.clock());
    registry->activation = acceptedResult(focusedAtOnce);
    registry->verification = verification;
    WindowActivationCoordinator::Operations operations;
    // The same process as the target item's, which makes its application the frontmost one from
    // the start.
    operations.frontmostProcessIdentifier = [] { return std::optional<std::int32_t>(4242); };
    operations.sleep = [](WindowActivationRetryPolicy::Duration duration) { return noWait(duration); };
    // This and the date read the executor's clock through a reference, so the executor must
    // outlive the coordinator; declaring it first ensures that.
    operations.uptime = [&executor] { return executor.clock().now(); };
    operations.date = [&executor] { return executor.clock().date(); };
    // An empty optional means no own window was activated, which leaves the choice to the
    // registry.
    operations.activateOwnWindow = [](const WindowItem&) { return std::optional<WindowActivationResult>(); };
    const WindowActivationCoordinator coordinator(registry, std::move(operations));
    const WindowItem item = targetItem();
    int confirmations = 0;

    for (auto _ : state) {
        auto request = registry->beginActivationRequest(item);
        auto handle = spawn(executor, coordinator.activate(std::move(request), {}, [&](const WindowItem&) { ++confirmations; }));
        // Nothing waits on real time, so draining the queue carries the activation to its end
        // before its value is read.
        executor.runUntilIdle();
        benchmark::DoNotOptimize(handle.value());
    }
    // Keeps the counting in the callback from being optimised away.
    benchmark::DoNotOptimize(confirmations);
    Logger::setSink(previousSink);
}

// The target's application was in front and the first call reports the window focused: decided at once.
void BM_CoordinatedActivationDecidedAtOnce(benchmark::State& state) {
    runActivations(state, true, {});
}
BENCHMARK(BM_CoordinatedActivationDecidedAtOnce);

// The first call cannot prove the window; the first passive check settles on it (waits cost nothing here).
void BM_CoordinatedActivationSettledAtTheFirstCheck(benchmark::State& state) {
    runActivations(state, false,
                   {WindowFocusVerificationStatus::matched, WindowFocusVerificationEvidence::accessibilityFocusedWindow});
}
BENCHMARK(BM_CoordinatedActivationSettledAtTheFirstCheck);

}  // namespace
