#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/X11/X11ProcessExitWatch.hpp"
#include "VindrelPlatform/X11/X11ProcessInfo.hpp"

using namespace vindrel;
using namespace vindrel::x11;

namespace {

// A /proc of the test's own, where a process is a stat line with its start time.
class ProcFolder {
public:
    ProcFolder() { std::ofstream(folder_.path() / "stat") << "cpu 1 2 3\nbtime 1700000000\n"; }
    std::string root() const { return folder_.path().string(); }
    void start(std::int32_t pid, unsigned long long startTicks) {
        std::filesystem::create_directories(folder_.path() / std::to_string(pid));
        std::ofstream(folder_.path() / std::to_string(pid) / "stat")
            << pid << " (app) S 1 " << pid << " " << pid << " 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " << startTicks
            << " 0 0\n";
    }
    void end(std::int32_t pid) { std::filesystem::remove_all(folder_.path() / std::to_string(pid)); }
    RunningApplicationInfo record(std::int32_t pid, const std::string& bundle) const {
        RunningApplicationInfo info;
        info.processIdentifier = pid;
        info.bundleIdentifier = bundle;
        info.launchDate = readProcessFacts(pid, root())->launchDate;
        return info;
    }

private:
    test_support::TemporaryDirectory folder_;
};

// What the watch told, from whichever thread.
struct Told {
    std::vector<RunningApplicationInfo> applications() {
        std::lock_guard lock(mutex);
        return told;
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return told.size() >= count; });
    }
    X11ProcessExitWatch::Exited exited() {
        return [this](const RunningApplicationInfo& application) {
            std::lock_guard lock(mutex);
            told.push_back(application);
            changed.notify_all();
        };
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RunningApplicationInfo> told;
};

}  // namespace

TEST(X11ProcessExitWatchTests, AProcessIsToldOnceWhenItsWindowsHaveGoneAndItHasEnded) {
    ProcFolder proc;
    proc.start(41, 500);
    proc.start(42, 700);
    Told told;
    X11ProcessExitWatch watch(told.exited(), proc.root());
    int descriptions = 0;
    const auto describe = [&](std::int32_t pid, const std::string& bundle) {
        return [&, pid, bundle] {
            ++descriptions;
            return std::optional(proc.record(pid, bundle));
        };
    };
    watch.windowsShown(41, describe(41, "Quitter"));
    watch.windowsShown(42, describe(42, "Bystander"));
    // A second window of a process already held is not described again.
    watch.windowsShown(41, describe(41, "Quitter"));
    EXPECT_EQ(descriptions, 2);
    // Unknown to /proc, or not a process at all: nothing to hold.
    watch.windowsShown(43, [] { return std::optional<RunningApplicationInfo>(); });
    watch.windowsShown(0, describe(0, "None"));
    EXPECT_FALSE(watch.isWatching(43));
    EXPECT_FALSE(watch.isWatching(0));

    // Ended with its windows still listed: nothing yet, its windows may just be slow to go.
    proc.end(41);
    watch.windowsGone(42);
    EXPECT_TRUE(watch.isWatching(41));
    watch.windowsGone(41);
    ASSERT_TRUE(told.waitFor(1));
    const auto applications = told.applications();
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].processIdentifier, 41);
    EXPECT_EQ(applications[0].bundleIdentifier, std::optional<std::string>("Quitter"));
    EXPECT_TRUE(applications[0].isTerminated);
    EXPECT_FALSE(watch.isWatching(41));
    // Windowless but running: still held, and told nothing.
    EXPECT_TRUE(watch.isWatching(42));
    watch.windowsGone(41);
    EXPECT_EQ(told.applications().size(), 1u);
}

TEST(X11ProcessExitWatchTests, APidReusedByAnotherProcessTellsTheEndOfTheFirst) {
    ProcFolder proc;
    proc.start(42, 700);
    Told told;
    X11ProcessExitWatch watch(told.exited(), proc.root());
    watch.windowsShown(42, [&] { return std::optional(proc.record(42, "First")); });
    // The first quit unseen (its windows' removal and its end went by together) and the pid came back.
    proc.start(42, 900);
    watch.windowsShown(42, [&] { return std::optional(proc.record(42, "Second")); });
    auto applications = told.applications();
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].bundleIdentifier, std::optional<std::string>("First"));
    EXPECT_TRUE(watch.isWatching(42));

    // The second one is held now: its own end is told with its own record.
    proc.end(42);
    watch.windowsGone(42);
    ASSERT_TRUE(told.waitFor(2));
    applications = told.applications();
    EXPECT_EQ(applications[1].bundleIdentifier, std::optional<std::string>("Second"));
}
