/*
 * Runs the trust check as a job on a serial worker and posts the answer to the main executor,
 * where the completion is called.
 */
#include "VindrelApp/AppLifecycle/AccessibilityTrustWorker.hpp"

namespace vindrel {

AccessibilityTrustWorker::AccessibilityTrustWorker(std::function<bool()> isTrusted,
                                                   std::shared_ptr<MainExecutor> mainExecutor, SerialWorker::Mode mode)
    : isTrusted_(std::move(isTrusted)), mainExecutor_(std::move(mainExecutor)), worker_("AccessibilityTrustWorker", mode) {}

void AccessibilityTrustWorker::read(std::function<void(bool)> completion) {
    // The job carries copies and not `this`; an empty check counts as not trusted.
    worker_.submit([check = isTrusted_, executor = mainExecutor_, completion = std::move(completion)] {
        const bool trusted = check && check();
        executor->post([completion, trusted] {
            if (completion) completion(trusted);
        });
    });
}

}  // namespace vindrel
