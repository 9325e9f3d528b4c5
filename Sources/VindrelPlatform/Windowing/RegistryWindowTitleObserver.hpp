#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistryAXObserver.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"

namespace vindrel {

// Follows the Accessibility windows matched to registry windows: per process one observer of
// "AXTitleChanged" and "AXUIElementDestroyed" on each followed element, reporting `changed(node)` and
// `destroyed(node, element)` for the node the element stands for.
//
// Registration is a blocking call into the other process, so it runs on an Accessibility executor under a
// per-process generation; a late registration of another generation is dropped. Main thread only; shared
// ownership, as its tasks and callbacks hold it weakly.
class RegistryWindowTitleObserver : public std::enable_shared_from_this<RegistryWindowTitleObserver> {
public:
    // The elements to follow in one process, by the node each stands for.
    using Bindings = std::unordered_map<WindowNodeID, RegistryAXElementRef>;
    using Changed = std::function<void(const WindowNodeID&)>;
    using Destroyed = std::function<void(const WindowNodeID&, const RegistryAXElementRef&)>;

    // Registers on `axExecutor` (which must outlive the observer's work).
    static std::shared_ptr<RegistryWindowTitleObserver> make(MainExecutor& executor,
                                                             std::shared_ptr<AccessibilityInterface> accessibility,
                                                             RegistryBlockingAXExecutor& axExecutor, Changed changed,
                                                             Destroyed destroyed);
    // Forgets every process.
    ~RegistryWindowTitleObserver();
    RegistryWindowTitleObserver(const RegistryWindowTitleObserver&) = delete;
    RegistryWindowTitleObserver& operator=(const RegistryWindowTitleObserver&) = delete;

    // Makes the followed elements these: a process left out is torn down, one with other bindings (or an
    // invalidated element) registered again, one with the same bindings left alone.
    void reconcile(const std::map<std::int32_t, Bindings>& bindingsByPID);
    // Forgets every process.
    void stop();

    // Same nodes, and for each the same element with neither invalidated. No current bindings are never
    // the same.
    static bool hasSameBindings(const Bindings* current, const Bindings& next);

    // What is asked for a process, or what was registered once registration succeeded.
    const Bindings* desired(std::int32_t pid) const;
    bool isRegistering(std::int32_t pid) const { return tasks_.contains(pid); }
    bool isRegisteringAny() const { return !tasks_.empty(); }
    bool isRegistered(std::int32_t pid) const { return registrations_.contains(pid); }
    // How many observers of any instance the shared owner table names.
    static std::size_t ownerCount();

private:
    struct Registration {
        std::shared_ptr<RegistryAXObserver> observer;
        // The bindings for which at least one notification was registered.
        Bindings elements;
    };
    using RegistrationRef = std::shared_ptr<Registration>;

    RegistryWindowTitleObserver(MainExecutor& executor, std::shared_ptr<AccessibilityInterface> accessibility,
                                RegistryBlockingAXExecutor& axExecutor, Changed changed, Destroyed destroyed);

    void remove(std::int32_t pid);
    static void receive(const RegistryAXObserver::Key& key, const AXElement& element, bool destroyed);
    static Task<void> runRegistration(std::weak_ptr<RegistryWindowTitleObserver> weakSelf,
                                      std::shared_ptr<AccessibilityInterface> accessibility,
                                      RegistryBlockingAXExecutor* axExecutor, std::int32_t pid, Bindings bindings,
                                      std::uint64_t generation);

    MainExecutor& executor_;
    std::shared_ptr<AccessibilityInterface> accessibility_;
    RegistryBlockingAXExecutor& axExecutor_;
    Changed changed_;
    Destroyed destroyed_;
    std::map<std::int32_t, RegistrationRef> registrations_;
    std::map<std::int32_t, TaskHandle<void>> tasks_;
    std::map<std::int32_t, std::uint64_t> generations_;
    std::map<std::int32_t, Bindings> desired_;
    std::uint64_t nextGeneration_ = 1;
};

}  // namespace vindrel
