#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationPhase.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationResult.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContext.hpp"

namespace vindrel {

// One switcher source preparation in flight: what it started from, what it waits for, and the one-shot
// completion its caller awaits. It finishes once; the first value stands. Main thread.
class RegistrySwitcherPreparation {
public:
    using ProgressHandler = std::function<void(WindowSwitcherPreparationPhase)>;
    using Completion = OneShotResolver<std::optional<WindowSwitcherPreparationResult>>;

    explicit RegistrySwitcherPreparation(ProgressHandler onProgress);
    RegistrySwitcherPreparation(const RegistrySwitcherPreparation&) = delete;
    RegistrySwitcherPreparation& operator=(const RegistrySwitcherPreparation&) = delete;

    // Set and read by the focus coordinator.
    // The read revision from which a focus read counts; the largest value while no read was scheduled.
    std::uint64_t minimumRevision = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t expectedEpoch = 0;
    std::optional<RegistrySourcePreparationState> sourceBaseline;
    // Present only when the starting state had a current inventory with at least one current desktop.
    std::optional<RegistrySourcePreparationContext> expectedSourceContext;
    std::optional<WindowIdentity> sourceAnchor;
    std::optional<WindowIdentity> recoveryAnchor;
    std::optional<ApplicationRecord> sourceApplication;
    bool requiresFreshSource = false;
    bool isRecoveringSourceContext = false;
    ProgressHandler onProgress;

    // True at most once per distinct context and twice per preparation, and never while the state has a
    // current inventory with desktops; the caller then asks for a source inventory.
    bool claimSourceInventoryRequest(const RegistrySourcePreparationState& state);
    // Once, before any finish.
    void install(Completion completion);
    // The preparation's running work; work handed over after the finish is cancelled at once.
    void adoptTask(TaskHandle<void> task);
    // Cancels the work and resumes the awaiting caller with the value; later calls do nothing.
    void finish(std::optional<WindowSwitcherPreparationResult> value);

    const std::vector<RegistrySourcePreparationContext>& requestedInventoryContexts() const {
        return requestedInventoryContexts_;
    }
    const TaskHandle<void>& task() const { return task_; }
    bool hasCompletion() const { return completion_.has_value(); }
    bool isFinished() const { return isFinished_; }

private:
    std::vector<RegistrySourcePreparationContext> requestedInventoryContexts_;
    std::optional<Completion> completion_;
    TaskHandle<void> task_;
    bool isFinished_ = false;
};

// What a preparation that ended with an outcome leaves behind, to test its result against later.
struct RegistrySwitcherPreparationReceipt {
    WindowSwitcherPreparationResult result;
    std::uint64_t epoch = 0;
    std::uint64_t revision = 0;
    // Present only when the state at finishing had a current inventory with at least one current desktop.
    std::optional<RegistrySourcePreparationContext> context;
    std::optional<WindowIdentity> anchor;
    std::optional<std::int32_t> foregroundPID;
    std::optional<ApplicationRecord> application;
    // Compared by identity.
    RegistryAXElementRef element;

    bool operator==(const RegistrySwitcherPreparationReceipt&) const = default;
};

}  // namespace vindrel
