#pragma once

#include <memory>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelCore/Diagnostics/WindowSwitchFeedbackTally.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

// Counts every switching problem since launch, logs one line for it, and records it as a short
// interaction while a capture runs. Main thread only.
class WindowSwitchFeedbackDiagnostics {
public:
    // With no controller, the application's shared one is used, whenever it is installed.
    explicit WindowSwitchFeedbackDiagnostics(std::shared_ptr<DiagnosticCaptureController> capture = nullptr);

    static WindowSwitchFeedbackDiagnostics& shared();
    static const Logger& logger();

    const WindowSwitchFeedbackTally& tally() const { return tally_; }
    void record(const WindowSwitchFeedbackEvent& event);

private:
    std::shared_ptr<DiagnosticCaptureController> capture_;
    WindowSwitchFeedbackTally tally_;
};

}  // namespace vindrel
