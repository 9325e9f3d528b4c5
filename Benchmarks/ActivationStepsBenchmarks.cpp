/*
 * Times the window activation transaction and the application activation with the desktop
 * operations replaced by functions that answer at once. The timing loop sits inside a coroutine,
 * because each attempt has to be awaited. Each benchmark spawns one such coroutine on a
 * ManualExecutor and drains it, which carries it through the rounds. A result that does not fit
 * the expected path ends the run with an error, so no time is reported for different work.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryApplicationActivation.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowActivationTransaction.hpp"

using namespace vindrel;

namespace {

// What our own steps cost around a desktop that answers at once: the desktop's time is not ours.
Task<WindowFocusVerificationResult> readingAtOnce(WindowFocusVerificationStatus status) {
    co_return WindowFocusVerificationResult{status, WindowFocusVerificationEvidence::accessibilityFocusedWindow};
}
Task<RegistryAXElementRef> elementAtOnce(RegistryAXElementRef element) { co_return element; }
Task<RegistryWindowPreparationResult> preparationAtOnce() { co_return RegistryWindowPreparationResult{false, true, false, true}; }
Task<bool> trueAtOnce() { co_return true; }
Task<std::optional<RegistryApplicationActivationResult>> applicationAtOnce() {
    co_return RegistryApplicationActivationResult{true, false, false};
}
Task<void> nothingAtOnce() { co_return; }

// The common path: focus elsewhere, the element resolves, the selection holds, one raise, the application
// request, the final reading.
RegistryWindowActivationTransaction::Operations commonPathOperations() {
    using Status = WindowFocusVerificationStatus;
    // The reference shares ownership of the int, while its pointer only has the element's type. No
    // RegistryAXElement lies behind it: it is a non-null token that the operations here pass along
    // and must not read through.
    auto standIn = std::make_shared<int>(0);
    const RegistryAXElementRef element(standIn, reinterpret_cast<RegistryAXElement*>(standIn.get()));
    // Held by shared pointer so that copies of the operations go on counting together.
    auto focusReads = std::make_shared<int>(0);
    RegistryWindowActivationTransaction::Operations operations;
    operations.isCurrent = [] { return true; };
    operations.isApplicationFrontmost = [] { return false; };
    // Even reads answer differentWindow and odd reads matched: read 0 differs, read 1 matches,
    // read 2 differs again. An attempt must therefore make an even number of focus reads, or the
    // next one would start with the focus already matched.
    operations.verifyFocus = [focusReads](RegistryAXElementRef) {
        return readingAtOnce((*focusReads)++ % 2 == 0 ? Status::differentWindow : Status::matched);
    };
    operations.resolveTarget = [element] { return elementAtOnce(element); };
    operations.selectTarget = [](RegistryAXElementRef, std::shared_ptr<RegistryFrontmostFallbackPermit>) {
        return preparationAtOnce();
    };
    // Does not touch the focus counter, so checking the selection cannot shift the alternation
    // above.
    operations.verifySelection = [](RegistryAXElementRef) { return readingAtOnce(Status::matched); };
    operations.raiseTarget = [](RegistryAXElementRef) { return trueAtOnce(); };
    operations.activateApplication = [] { return applicationAtOnce(); };
    operations.waitForSelectionRetry = [] { return nothingAtOnce(); };
    operations.activateTarget = [] { return false; };
    operations.claimPreviewRecovery = [] { return std::shared_ptr<RegistryFrontmostFallbackPermit>(); };
    operations.validateUnresolvedTarget = [] { return trueAtOnce(); };
    return operations;
}

// The operations are taken by value, which keeps them in the coroutine's frame after the caller's
// temporary is gone. The state is only pointed to and must outlive the task.
Task<void> attemptRepeatedly(benchmark::State* state, RegistryWindowActivationTransaction::Operations operations) {
    WindowItem item;
    item.identity.bundleIdentifier = "org.example.editor";
    item.identity.processIdentifier = 4242;
    item.identity.windowNumber = 7;
    item.applicationName = "Editor";
    item.title = "Notes";
    for (auto _ : *state) {
        auto attempt = RegistryWindowActivationTransaction::run(item, false, false, WindowActivationRetryPolicy::standard(),
                                                                operations);
        const auto result = co_await std::move(attempt);
        // The empty result is tested first because the other tests dereference it. Success without
        // a raise also counts as leaving the path.
        if (!result || !result->success || !result->raisedWindow) {
            state->SkipWithError("the attempt left the common path");
            // SkipWithError records the error but does not leave the loop, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_ActivationTransactionCommonPath(benchmark::State& state) {
    ManualExecutor executor;
    auto task = spawn(executor, attemptRepeatedly(&state, commonPathOperations()));
    executor.runUntilIdle();
}
BENCHMARK(BM_ActivationTransactionCommonPath);

Task<void> activateRepeatedly(benchmark::State* state, RegistryApplicationActivation::Operations operations) {
    for (auto _ : *state) {
        // The arguments are the same in each round, and the operations are read again from the
        // frame's own copy.
        auto activation = RegistryApplicationActivation::run(std::chrono::milliseconds(120), false, operations);
        const auto result = co_await std::move(activation);
        if (!result || !result->activated) {
            state->SkipWithError("the application was not taken as active");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_ApplicationActivationAlreadyFrontmost(benchmark::State& state) {
    // Only three readings are filled in, with the application in front and not hidden from the
    // start. If the run came to use another operation on this path, it would meet that member's
    // default.
    RegistryApplicationActivation::Operations operations;
    operations.isCancelled = [] { return false; };
    operations.isFrontmost = [] { return true; };
    operations.isHidden = [] { return false; };
    ManualExecutor executor;
    auto task = spawn(executor, activateRepeatedly(&state, operations));
    executor.runUntilIdle();
}
BENCHMARK(BM_ApplicationActivationAlreadyFrontmost);

}  // namespace
