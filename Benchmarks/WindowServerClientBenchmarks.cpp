/*
 * Times two paths through the window-server client code: building a full inventory, and taking one
 * raw notification to a handler. The inventory case fills a fake server first and hands it to the
 * client through a loader, so the loop measures the client working on data that is already in
 * memory. The notification case calls the callback directly and goes through the process-wide
 * bridge, which has to be installed before the loop and uninstalled after it.
 */
#include <benchmark/benchmark.h>

#include <map>

#include "AllocationCounter.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"

using namespace vindrel;

namespace {

// A window server that answers from prepared lists, so that only the client's own work is measured.
class PreparedWindowServer final : public WindowServerInterface {
public:
    nlohmann::json displays = nlohmann::json::array();
    std::map<std::uint64_t, std::vector<std::optional<std::uint64_t>>> listed;
    std::vector<WindowServerQueryRow> rows;

    std::uint32_t mainConnectionID() override { return 1; }
    std::optional<nlohmann::json> copyManagedDisplaySpaces(std::uint32_t) override { return displays; }
    std::optional<std::vector<std::optional<std::uint64_t>>> copyWindowsWithOptionsAndTags(
        std::uint32_t, std::uint32_t, const std::vector<std::uint64_t>& spaces, std::uint32_t, std::uint64_t,
        std::uint64_t) override {
        // Only the first space of the query picks the list. An empty space list throws from at(),
        // while an unlisted space gets an empty answer.
        return listed[spaces.at(0)];
    }
    std::optional<std::vector<WindowServerQueryRow>> queryWindows(std::uint32_t,
                                                                  const std::vector<std::uint32_t>&) override {
        return rows;
    }
    std::int32_t registerConnectionNotifyProc(std::uint32_t, std::uint32_t) override { return 0; }
    std::int32_t requestNotificationsForWindows(std::uint32_t, const std::uint32_t*, std::int32_t) override { return 0; }
    void setNotificationSink(WindowServerNotificationSink) override {}
};

class PreparedLoader final : public WindowServerLoader {
public:
    // Shared with the client, so the benchmark can fill the server through this pointer before
    // load() hands out the same object.
    std::shared_ptr<PreparedWindowServer> server = std::make_shared<PreparedWindowServer>();
    WindowServerLoad load() override { return {server, {}, 15, {14, 15, 26}}; }
};

void BM_InventoryOfThousandWindowsOnEightDesktops(benchmark::State& state) {
    PreparedLoader loader;
    auto& server = *loader.server;
    nlohmann::json spaces = nlohmann::json::array();
    for (std::uint64_t space = 1; space <= 8; ++space) spaces.push_back({{"ManagedSpaceID", space}, {"type", 0}});
    server.displays = nlohmann::json::array({{{"Spaces", spaces}, {"Current Space", {{"ManagedSpaceID", 1}}}}});
    for (std::uint32_t window = 1; window <= 1000; ++window) {
        // Spreads the windows evenly, 125 to a space: window 1 lands in space 2, and window 8
        // wraps round to space 1.
        server.listed[1 + window % 8].push_back(window);
        WindowServerQueryRow row;
        row.windowID = window;
        row.processIdentifier = static_cast<std::int32_t>(100 + window % 50);
        row.bounds = {10, 20, 800, 600};
        row.title = "Window title number " + std::to_string(window);
        server.rows.push_back(row);
    }
    WindowServerClient client(loader, {});
    for (auto _ : state) benchmark::DoNotOptimize(client.inventory());
}
BENCHMARK(BM_InventoryOfThousandWindowsOnEightDesktops)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndDispatchOneNotification(benchmark::State& state) {
    auto& bridge = WindowServerCallbackBridge::shared();
    std::uint64_t handled = 0;
    // The handler holds a reference to a local, so the bridge must be uninstalled before this
    // function returns.
    bridge.install(WindowServerEventProfile::profile(15), [&handled](const WindowServerEvent& event) {
        handled += event.windowID;
    }, SystemClock::shared());
    const std::uint32_t window = 1234;
    // Read after the installation, so that its allocations stay out of the ratio.
    const auto before = benchmarks::threadAllocationCount();
    for (auto _ : state) windowServerNotificationCallback(808, &window, 4, nullptr, 1);
    state.counters["allocations/notification"] =
        static_cast<double>(benchmarks::threadAllocationCount() - before) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(handled);
    bridge.uninstall();
}
BENCHMARK(BM_DecodeAndDispatchOneNotification);

}  // namespace
