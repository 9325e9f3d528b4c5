/*
 * Answers a focus read by queueing one blocking Accessibility snapshot on the executor under the
 * process's identifier, then handing back the sample that the snapshot resolves to. The member
 * function only forwards to a free coroutine, which takes its own copies of both interfaces.
 */
#include "VindrelPlatform/Windowing/WindowServerFocusedWindowWorker.hpp"

#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"

namespace vindrel {
namespace {

// A free coroutine, so its frame owns both shared pointers and never touches the worker object,
// which may be destroyed while a read is suspended. The executor is only a raw pointer and has to
// outlive the read.
Task<std::optional<RegistryFocusedWindowSample>> readFocusOn(RegistryBlockingAXExecutor* executor,
                                                             std::shared_ptr<AccessibilityInterface> accessibility,
                                                             std::shared_ptr<WindowListInterface> windowList,
                                                             std::int32_t processIdentifier,
                                                             NativeWindowIDProvider provider) {
    auto read = [accessibility, windowList, processIdentifier,
                 provider](RegistryAXCancellation& cancellation) -> std::optional<RegistryFocusedWindowSample> {
        // Captures the cancellation by reference, so this callback must not be kept beyond the
        // snapshot call.
        const RegistryAXShouldContinue shouldContinue = [&cancellation] { return cancellation.shouldContinue(); };
        const auto focus = RegistryAccessibilityBridge::readFocusSnapshot(
            *accessibility, *windowList, processIdentifier, std::nullopt, nullptr, provider, shouldContinue);
        if (!focus) return std::nullopt;
        return focus->observedSample();
    };
    // The executor's default cancellation: the awaiting task's own.
    auto sample = co_await executor->run(processIdentifier, read);
    // Two layers can be empty: the outer when the executor gives no result, the inner when the
    // snapshot finds no focus. Callers see none for both.
    if (!sample) co_return std::nullopt;
    co_return *sample;
}

}  // namespace

WindowServerFocusedWindowWorker::WindowServerFocusedWindowWorker(RegistryBlockingAXExecutor& executor,
                                                                 std::shared_ptr<AccessibilityInterface> accessibility,
                                                                 std::shared_ptr<WindowListInterface> windowList)
    : executor_(&executor), accessibility_(std::move(accessibility)), windowList_(std::move(windowList)) {}

Task<std::optional<RegistryFocusedWindowSample>> WindowServerFocusedWindowWorker::readFocus(
    std::int32_t processIdentifier, NativeWindowIDProvider provider) {
    return readFocusOn(executor_, accessibility_, windowList_, processIdentifier, std::move(provider));
}

}  // namespace vindrel
