#pragma once

#include <functional>
#include <memory>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"

namespace vindrel {

// Reads the Accessibility trust state off the main thread, one read at a time, for the periodic trust poll.
class AccessibilityTrustWorker {
public:
    AccessibilityTrustWorker(std::function<bool()> isTrusted, std::shared_ptr<MainExecutor> mainExecutor,
                             SerialWorker::Mode mode = SerialWorker::Mode::thread);

    // The answer reaches `completion` on the main executor.
    void read(std::function<void(bool)> completion);
    SerialWorker& worker() { return worker_; }

private:
    std::function<bool()> isTrusted_;
    std::shared_ptr<MainExecutor> mainExecutor_;
    SerialWorker worker_;
};

}  // namespace vindrel
