#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Sidebar/SidebarListBuilder.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarSpaceGrouping.hpp"

namespace {

using namespace vindrel;

struct SidebarInput {
    std::vector<ApplicationRecord> applications;
    std::vector<WindowItem> windows;
    std::vector<SpaceInfo> spaces;
};

// 500 windows of 80 applications spread over 8 desktops and two displays, in a scrambled snapshot order.
SidebarInput sidebarInput() {
    constexpr int applicationCount = 80;
    constexpr int windowCount = 500;
    constexpr int desktopCount = 8;
    SidebarInput input;
    for (int i = 0; i < desktopCount; ++i)
        input.spaces.push_back({static_cast<std::uint64_t>(100 + i), SpaceInfo::Kind::desktop, i + 1});
    for (int i = 0; i < applicationCount; ++i) {
        const int scrambled = (i * 37) % applicationCount;
        ApplicationRecord application;
        application.bundleIdentifier = "org.example.application" + std::to_string(scrambled);
        application.processIdentifier = 1000 + scrambled;
        application.localizedName = (scrambled % 2 ? "Editor " : "viewer ") + std::to_string(scrambled);
        application.isRegular = true;
        input.applications.push_back(application);
    }
    for (int i = 0; i < windowCount; ++i) {
        const int scrambled = (i * 211) % windowCount;
        WindowItem item;
        item.identity.processIdentifier = 1000 + scrambled % applicationCount;
        item.identity.bundleIdentifier = "org.example.application" + std::to_string(scrambled % applicationCount);
        item.identity.windowNumber = 5000 + scrambled;
        item.identity.fallbackTitle = "Document " + std::to_string(scrambled);
        item.applicationName = "Application";
        item.title = item.identity.fallbackTitle;
        item.discoverySequence = static_cast<std::uint64_t>(windowCount - scrambled);
        item.display = DisplayInfo{static_cast<std::uint32_t>(1 + scrambled % 2), WindowFrame{0, 0, 1920, 1080},
                                   scrambled % 2 == 0};
        item.spaceIDs.insert(static_cast<std::uint64_t>(100 + scrambled % desktopCount));
        if (scrambled % 50 == 0) item.spaceIDs.insert(101);  // a few windows on every desktop
        input.windows.push_back(std::move(item));
    }
    return input;
}

void BM_SidebarRowsFor500WindowsOn8Desktops(benchmark::State& state) {
    const SidebarInput input = sidebarInput();
    const std::unordered_set<std::int32_t> excluded{1003};
    for (auto _ : state) {
        const auto groups = SidebarListBuilder::applicationGroups(input.applications, input.windows, 1u,
                                                                  SidebarDisplayScope::allDisplays, excluded);
        auto rows = SidebarSpaceGrouping::rows(groups, input.spaces);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SidebarRowsFor500WindowsOn8Desktops)->Unit(benchmark::kMicrosecond);

}  // namespace
