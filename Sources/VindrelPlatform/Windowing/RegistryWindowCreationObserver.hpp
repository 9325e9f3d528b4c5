#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"

namespace vindrel {

// A second, independent hint that some watched application created a window: one Accessibility observer
// of "AXWindowCreated" per watched process, and one `changed` handler for all. It carries no window data;
// its owner answers with an inventory soon.
//
// Installing an observer is a blocking call into the other process, so it runs on an Accessibility
// executor while processes come, go and relaunch: each watched process carries a generation, and a late
// result or callback of another generation has no effect. Main thread only; shared ownership, as its
// tasks and handlers hold it weakly.
class RegistryWindowCreationObserver : public std::enable_shared_from_this<RegistryWindowCreationObserver> {
public:
    // One run of a process: a reused pid with another launch date is another process.
    struct Process {
        std::int32_t pid = 0;
        std::optional<Date> launchedAt;
        bool operator==(const Process&) const = default;
    };

    // An installed observer. Cleaning up runs at most once; dropping it without cleaning up cleans nothing.
    class Subscription {
    public:
        explicit Subscription(std::function<void()> cleanup) : cleanup_(std::move(cleanup)) {}
        void cleanup();

    private:
        std::function<void()> cleanup_;
    };
    using SubscriptionRef = std::shared_ptr<Subscription>;

    // Installs the observer of one process, calling `changed` on every window it creates; null on failure.
    using Install = std::function<Task<SubscriptionRef>(std::int32_t pid, std::function<void()> changed)>;

    enum class EntryState { installing, installed };

    // The observers of the Accessibility interface, installed on `executor` (which must outlive them).
    static std::shared_ptr<RegistryWindowCreationObserver> make(MainExecutor& executor,
                                                                std::shared_ptr<AccessibilityInterface> accessibility,
                                                                RegistryBlockingAXExecutor& axExecutor,
                                                                std::function<void()> changed);
    // With another installation, for tests.
    static std::shared_ptr<RegistryWindowCreationObserver> make(MainExecutor& executor, Install install,
                                                                std::function<void()> changed);
    static Install nativeInstall(std::shared_ptr<AccessibilityInterface> accessibility,
                                 RegistryBlockingAXExecutor& axExecutor);

    // Stops every observer it installed.
    ~RegistryWindowCreationObserver();
    RegistryWindowCreationObserver(const RegistryWindowCreationObserver&) = delete;
    RegistryWindowCreationObserver& operator=(const RegistryWindowCreationObserver&) = delete;

    // Makes the watched processes these (for a repeated pid the later one counts): a process no longer
    // wanted, or relaunched, is torn down; a new one is installed.
    void reconcile(const std::vector<Process>& processes);
    // Forgets every process; the observer can be reconciled again afterwards.
    void stop();

    std::optional<EntryState> entryState(std::int32_t pid) const;
    std::size_t entryCount() const { return entries_.size(); }
    // How many observers of any instance have a handler in the shared callback table.
    static std::size_t callbackCount();

private:
    struct Entry {
        Process process;
        std::uint64_t generation = 0;
        std::optional<TaskHandle<void>> task;
        SubscriptionRef subscription;
    };

    RegistryWindowCreationObserver(MainExecutor& executor, Install install, std::function<void()> changed);

    void removeEntry(std::int32_t pid);
    static Task<void> runInstallation(std::weak_ptr<RegistryWindowCreationObserver> weakSelf, Install install,
                                      std::int32_t pid, std::uint64_t generation);
    static Task<SubscriptionRef> installNative(std::shared_ptr<AccessibilityInterface> accessibility,
                                               RegistryBlockingAXExecutor* axExecutor, std::int32_t pid,
                                               std::function<void()> changed);

    MainExecutor& executor_;
    Install install_;
    std::function<void()> changed_;
    std::map<std::int32_t, Entry> entries_;
    std::uint64_t nextGeneration_ = 1;
};

}  // namespace vindrel
