// The screen-edge watch on a private virtual display, driven through XTest: a pointer that reaches the last
// column to the reveal callback on the main loop, and the cost of one tick's reads (pointer, buttons) with the
// hit test.
#include <benchmark/benchmark.h>

#include <xcb/xtest.h>

#include <memory>
#include <vector>

#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarEdgeRevealHitTest.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"
#include "VindrelPlatform/X11/X11PointerEventSource.hpp"
#include "VindrelPlatform/X11/X11Screens.hpp"
#include "X11BenchmarkDisplay.hpp"
#include "X11/X11TestPointer.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::benchmarks;

namespace {

struct PointerRig {
    PointerRig()
        : pointer(benchmarkDisplay().display),
          desktop(x11::X11Desktop::create(benchmarkDisplay().display, loop)),
          screens(std::make_shared<x11::X11Screens>(desktop)),
          source(x11::X11PointerEventSource::create(benchmarkDisplay().display, loop)) {}

    ScopedLogCapture quiet;
    EventLoopExecutor loop;
    X11TestPointer pointer;
    std::shared_ptr<x11::X11Desktop> desktop;
    std::shared_ptr<x11::X11Screens> screens;
    std::shared_ptr<x11::X11PointerEventSource> source;
};

// Each iteration moves the pointer away (and waits for a tick to see it), then sends it to the last column
// without waiting for the server and times until the reveal callback runs on the main loop.
void BM_X11PointerEdgeToReveal(benchmark::State& state) {
    if (skipWithoutDisplay(state)) return;
    PointerRig rig;
    int reveals = 0;
    bool atEdge = false;
    TimeInterval revealedAt = 0;
    auto coordinator = SidebarEdgeRevealCoordinator::create({&rig.loop, rig.screens, rig.source, nullptr});
    coordinator->configure(AppSettings{}, nullptr, [&](bool isAtEdge, ScreenPoint) { atEdge = isAtEdge; }, nullptr, [&] {
        revealedAt = SystemClock::shared().now();
        ++reveals;
    });
    if (!coordinator->monitor()->hasEventTap()) return state.SkipWithError("no pointer tap");
    const auto lastColumn = static_cast<std::int16_t>(coordinator->monitor()->displayFrames().front().width - 1);
    std::vector<double> samples;
    for (auto _ : state) {
        rig.pointer.moveTo(900, 500);
        if (!rig.loop.runUntil([&] { return !atEdge; }, 5)) return state.SkipWithError("the pointer never left the edge");
        const int expected = reveals + 1;
        const TimeInterval sent = SystemClock::shared().now();
        xcb_test_fake_input(rig.pointer.connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rig.pointer.root(), lastColumn, 500, 0);
        xcb_flush(rig.pointer.connection());
        if (!rig.loop.runUntil([&] { return reveals == expected; }, 5)) return state.SkipWithError("no reveal");
        samples.push_back(revealedAt - sent);
        state.SetIterationTime(revealedAt - sent);
    }
    report(state, samples);
}
BENCHMARK(BM_X11PointerEdgeToReveal)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// What one tick reads of the server, and its hit test.
void BM_X11EdgeTick(benchmark::State& state) {
    if (skipWithoutDisplay(state)) return;
    PointerRig rig;
    const auto screens = rig.screens->screens();
    std::vector<WindowFrame> frames;
    for (const auto& screen : screens) frames.push_back(screen.frame);
    for (auto _ : state) {
        const ScreenPoint location = rig.screens->pointerLocation();
        const bool pressed = rig.screens->isAnyMouseButtonPressed();
        benchmark::DoNotOptimize(pressed);
        benchmark::DoNotOptimize(
            SidebarEdgeRevealHitTest::isAtOuterEdge(location.x, location.y, frames, 4, SidebarScreenEdge::right));
    }
}
BENCHMARK(BM_X11EdgeTick)->Unit(benchmark::kMicrosecond);

}  // namespace
